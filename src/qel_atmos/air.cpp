/*
 * Forwards both calls to whichever model the variant holds. It checks for the standard atmosphere
 * first and otherwise reads the sounding profile, wrapping the model's own text in Standard(…) or
 * Sounding(…).
 */
#include "qel_atmos/air.hpp"

namespace qel_atmos::air {

std::string AtmosphereModel::debug_text() const {
  if (const auto* standard = std::get_if<ussa76::Ussa76>(&model_)) {
    return "Standard(" + standard->to_string() + ")";
  }
  return "Sounding(" + std::get<profile::SoundingProfile>(model_).to_string() + ")";
}

std::expected<Air, AtmosError> AtmosphereModel::air(double height_msl_m) const {
  if (const auto* standard = std::get_if<ussa76::Ussa76>(&model_)) {
    return standard->sample(height_msl_m);
  }
  return std::get<profile::SoundingProfile>(model_).sample(height_msl_m);
}

}  // namespace qel_atmos::air
