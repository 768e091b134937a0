#pragma once
// An atmosphere from a measured sounding: levels of height and temperature, optionally
// pressure, humidity and wind. Between levels the air is filled hydrostatically with moist-air
// properties; beneath and above them, standard atmospheres fitted to the end levels.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qel_atmos/error.hpp"
#include "qel_atmos/ussa76.hpp"
#include "qel_atmos/wind.hpp"

namespace qel_atmos::air {
struct Air;
}

namespace qel_atmos::profile {

using error::AtmosError;
using ussa76::Ussa76;
using wind::LayeredWind;
using wind::WindInterpolation;

struct SoundingLevel {
  double height_msl_m = 0;
  double temperature_k = 0;
  std::optional<double> pressure_pa;
  std::optional<double> relative_humidity;  // fraction
  std::optional<double> wind_speed_m_s;
  std::optional<double> wind_direction_from_rad;  // clockwise from true north
};

// Moist air (Magnus form over water; ideal mixture of dry air and vapour).
double saturation_vapour_pressure_pa(double temperature_k);
air::Air moist_air(double temperature_k, double pressure_pa, double vapour_pressure_pa,
                   qel_core::interp::Coverage coverage);

class SoundingProfile {
 public:
  // Checks, in order: at least one level; the latitude; each level's values; heights
  // strictly increasing; the lowest level's pressure; humidity and wind given on every level
  // or none; given pressures strictly decreasing upward. Missing pressures are filled
  // hydrostatically (temperature linear in geopotential height between levels).
  static std::expected<SoundingProfile, AtmosError> create(
      std::vector<SoundingLevel> levels, double latitude_rad,
      WindInterpolation wind_interpolation = WindInterpolation::SpeedDirection);

  // The air at a height above sea level (m).
  std::expected<air::Air, AtmosError> sample(double height_msl_m) const;

  const std::vector<SoundingLevel>& levels() const { return levels_; }
  double latitude_rad() const { return latitude_rad_; }
  WindInterpolation wind_interpolation() const { return wind_interpolation_; }
  double gravity_ratio() const { return gravity_ratio_; }
  double radius_m() const { return radius_m_; }
  const std::vector<double>& heights_m() const { return heights_m_; }
  const std::vector<double>& geopotentials_m() const { return geopotentials_m_; }
  const std::vector<double>& temperatures_k() const { return temperatures_k_; }
  const std::vector<double>& pressures_pa() const { return pressures_pa_; }
  const std::vector<double>& humidities() const { return humidities_; }
  const Ussa76& below() const { return below_; }
  const Ussa76& above() const { return above_; }
  double top_vapour_fraction() const { return top_vapour_fraction_; }
  const std::optional<LayeredWind>& wind() const { return wind_; }

  std::string to_string() const;

 private:
  SoundingProfile() = default;

  // The standard atmosphere beyond the end levels, sampled at geopotential height H.
  std::expected<air::Air, AtmosError> beyond(const Ussa76& model, double geopotential_m, bool above) const;

  std::vector<SoundingLevel> levels_;
  double latitude_rad_ = 0;
  WindInterpolation wind_interpolation_ = WindInterpolation::SpeedDirection;
  double gravity_ratio_ = 1;
  double radius_m_ = ussa76::earth_radius_m;
  std::vector<double> heights_m_;
  std::vector<double> geopotentials_m_;
  std::vector<double> temperatures_k_;
  std::vector<double> pressures_pa_;
  std::vector<double> humidities_;
  Ussa76 below_;
  Ussa76 above_;
  double top_vapour_fraction_ = 0;
  std::optional<LayeredWind> wind_;
};

}  // namespace qel_atmos::profile
