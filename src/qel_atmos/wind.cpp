/*
 * Implements the constant wind. create validates speed and direction and folds the direction into
 * one turn; the constructor computes the velocity vector once. wind() returns that vector, marked
 * Inside, for any finite height.
 */
#include "qel_atmos/wind.hpp"

#include <cmath>
#include <numbers>

#include "qel_text/number.hpp"

namespace qel_atmos::wind {

namespace {
constexpr double two_pi = 2.0 * std::numbers::pi;
}

std::string to_string(WindInterpolation interpolation) {
  return interpolation == WindInterpolation::Components ? "Components" : "SpeedDirection";
}

ConstantWind::ConstantWind(double speed_m_s, double direction_from_rad)
    : speed_m_s_(speed_m_s),
      direction_from_rad_(direction_from_rad),
      velocity_enu_m_s_(-speed_m_s * std::sin(direction_from_rad), -speed_m_s * std::cos(direction_from_rad),
                        0.0) {}

std::expected<ConstantWind, AtmosError> ConstantWind::create(double speed_m_s, double direction_from_rad) {
  if (!std::isfinite(speed_m_s) || speed_m_s < 0.0) {
    return std::unexpected(AtmosError::Domain{"wind speed (m/s)", speed_m_s});
  }
  if (!std::isfinite(direction_from_rad)) {
    return std::unexpected(AtmosError::Domain{"wind direction (rad)", direction_from_rad});
  }
  // fmod keeps the dividend's sign, so a negative remainder gets a full turn added. For example,
  // −π/2 becomes 3π/2.
  double d = std::fmod(direction_from_rad, two_pi);
  if (d < 0.0) d += two_pi;
  if (d == two_pi) d = 0.0;  // a tiny negative direction rounds up to a full turn
  return ConstantWind(speed_m_s, d);
}

std::string ConstantWind::debug_text() const {
  return "ConstantWind { speed_m_s: " + qel_text::number::debug(speed_m_s_) +
         ", direction_from_rad: " + qel_text::number::debug(direction_from_rad_) + " }";
}

std::expected<WindVelocity, AtmosError> ConstantWind::wind(double height_msl_m) const {
  // Only finiteness is checked; every finite height gets the same velocity.
  if (!std::isfinite(height_msl_m)) {
    return std::unexpected(AtmosError::Domain{"height (m)", height_msl_m});
  }
  return WindVelocity{velocity_enu_m_s_, Coverage::Inside};
}

}  // namespace qel_atmos::wind
