#pragma once
// The state of the air at a height, and the atmosphere interface the flight asks for it.
#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "qel_atmos/error.hpp"
#include "qel_atmos/profile.hpp"
#include "qel_atmos/ussa76.hpp"
#include "qel_core/interp.hpp"

namespace qel_atmos::air {

using error::AtmosError;
using qel_core::interp::Coverage;

struct Air {
  double temperature_k = 0;
  double pressure_pa = 0;
  double density_kg_m3 = 0;
  double speed_of_sound_m_s = 0;
  double viscosity_pa_s = 0;
  Coverage coverage = Coverage::Inside;  // against the model's range of validity
};

// Implementations are immutable and shared between flights (and threads).
class Atmosphere {
 public:
  virtual ~Atmosphere() = default;
  // For diagnostics only.
  virtual std::string debug_text() const = 0;
  // The air at a height above sea level (m).
  virtual std::expected<Air, AtmosError> air(double height_msl_m) const = 0;
};

// The standard atmosphere or a sounding.
class AtmosphereModel final : public Atmosphere {
 public:
  using Variant = std::variant<ussa76::Ussa76, profile::SoundingProfile>;

  // The standard atmosphere with no offset and 101325 Pa at sea level.
  AtmosphereModel() = default;
  AtmosphereModel(ussa76::Ussa76 standard) : model_(std::move(standard)) {}
  AtmosphereModel(profile::SoundingProfile sounding) : model_(std::move(sounding)) {}

  std::string debug_text() const override;
  std::expected<Air, AtmosError> air(double height_msl_m) const override;

  const Variant& variant() const { return model_; }

 private:
  Variant model_;
};

}  // namespace qel_atmos::air
