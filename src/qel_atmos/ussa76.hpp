#pragma once
// The US Standard Atmosphere 1976 from −5 km to 86 km, continued beyond both ends by its own
// formulas (the first layer downwards, an isothermal layer upwards) so that a flight always
// gets finite, physical air; the coverage says when a height left the standard's range.
#include <array>
#include <expected>
#include <string>

#include "qel_atmos/error.hpp"

namespace qel_atmos::air {
struct Air;
}

namespace qel_atmos::ussa76 {

using error::AtmosError;

// Constants of the standard.
inline constexpr double earth_radius_m = 6356766.0;                       // r0
inline constexpr double hydrostatic_k_per_m = 0.03416319473631037;        // g0·M0/R*
inline constexpr double gas_constant = 287.05307204706463;                // R, J/(kg·K)
inline constexpr double gamma_r = 401.87430086589046;                     // γ·R with γ = 1.4
inline constexpr double sutherland_beta = 1.458e-6;                       // kg/(m·s·K^½)
inline constexpr double sutherland_s = 110.4;                             // K
inline constexpr double standard_top_geopotential_m = 84852.04584490575;  // 86 km geometric
inline constexpr int layers = 7;
inline constexpr std::array<double, layers> base_geopotential_m = {0,     11000, 20000, 32000,
                                                                   47000, 51000, 71000};
inline constexpr std::array<double, layers> lapse_k_per_m = {-0.0065, 0, 0.001, 0.0028, 0, -0.0028, -0.002};

// Sutherland's law of dynamic viscosity (Pa·s) at temperature T (K).
double sutherland_viscosity_pa_s(double temperature_k);

class Ussa76 {
 public:
  // The standard itself: no temperature offset, 101325 Pa at sea level.
  Ussa76();

  // The standard with every temperature raised by an offset and every pressure scaled to
  // the given sea-level pressure.
  static std::expected<Ussa76, AtmosError> create(double temperature_offset_k, double sea_level_pressure_pa);

  // The air at a geometric altitude (m).
  std::expected<air::Air, AtmosError> sample(double altitude_m) const;

  double temperature_offset_k() const { return temperature_offset_k_; }
  double sea_level_pressure_pa() const { return sea_level_pressure_pa_; }
  const std::array<double, layers>& base_temperatures_k() const { return base_temperatures_k_; }
  const std::array<double, layers>& base_pressures_pa() const { return base_pressures_pa_; }
  double top_geopotential_m() const { return top_geopotential_m_; }
  double top_temperature_k() const { return top_temperature_k_; }
  double top_pressure_pa() const { return top_pressure_pa_; }

  std::string to_string() const;

 private:
  Ussa76(double temperature_offset_k, double sea_level_pressure_pa);

  double temperature_offset_k_ = 0;
  double sea_level_pressure_pa_ = 101325.0;
  std::array<double, layers> base_temperatures_k_{};
  std::array<double, layers> base_pressures_pa_{};
  double top_geopotential_m_ = standard_top_geopotential_m;
  double top_temperature_k_ = 0;
  double top_pressure_pa_ = 0;
};

}  // namespace qel_atmos::ussa76
