/*
 * Wraps a shared base wind so one sample sees it turned and scaled. wind() rotates each horizontal
 * velocity with the cosine and sine fixed at construction and scales all three components;
 * direction_turns turns the reported directions by the same angle and wraps them into [0, 2π). A
 * null base gives zero velocity and no turns, whatever the scale and turn.
 */
#include "qel_analysis/montecarlo/dispersed_wind.hpp"

#include <cmath>
#include <utility>

#include "qel_text/number.hpp"

namespace qel_analysis::montecarlo {

namespace {

constexpr double two_pi = 6.283185307179586;

// std::fmod keeps the sign of its first argument, so a negative sum leaves a negative remainder to
// lift: direction 0.1 turned by −0.3 gives −0.2, then 6.0832.
double turned(double direction_rad, double turn_rad) {
  double d = std::fmod(direction_rad + turn_rad, two_pi);
  if (d < 0) d += two_pi;
  // A tiny negative remainder plus 2π rounds to 2π itself, which is north again.
  if (d >= two_pi) d = 0;
  return d;
}

}  // namespace

std::expected<DispersedWind, error::AnalysisError> DispersedWind::create(
    std::shared_ptr<const qel_atmos::wind::Wind> base, double speed_scale, double turn_rad) {
  using error::AnalysisError;
  // NaN fails the comparison and is refused; −0 equals 0 and passes.
  if (!(speed_scale >= 0 && std::isfinite(speed_scale))) {
    return std::unexpected(AnalysisError::OutOfRange{"wind-speed factor", speed_scale});
  }
  if (!std::isfinite(turn_rad))
    return std::unexpected(AnalysisError::OutOfRange{"wind turn (rad)", turn_rad});
  return DispersedWind(std::move(base), speed_scale, turn_rad);
}

DispersedWind::DispersedWind(std::shared_ptr<const qel_atmos::wind::Wind> base, double speed_scale,
                             double turn_rad)
    : base_(std::move(base)),
      speed_scale_(speed_scale),
      turn_rad_(turn_rad),
      cos_turn_(std::cos(turn_rad)),
      sin_turn_(std::sin(turn_rad)) {}

std::string DispersedWind::debug_text() const {
  return "DispersedWind { base: " + (base_ ? base_->debug_text() : std::string("calm")) +
         ", speed_scale: " + qel_text::number::debug(speed_scale_) +
         ", turn_rad: " + qel_text::number::debug(turn_rad_) + " }";
}

std::expected<qel_atmos::wind::WindVelocity, qel_atmos::error::AtmosError> DispersedWind::wind(
    double height_msl_m) const {
  // Calm air: a default velocity.
  if (!base_) return qel_atmos::wind::WindVelocity{};
  auto base = base_->wind(height_msl_m);
  // An error from the base is returned as it came.
  if (!base) return base;
  const double e = base->velocity_enu_m_s.x();
  const double n = base->velocity_enu_m_s.y();
  const double w = base->velocity_enu_m_s.z();
  // Turning by π/2 moves a wind blowing north (e 0, n 1) to one blowing east (e 1, n 0); the
  // vertical part is scaled but not turned.
  base->velocity_enu_m_s = Eigen::Vector3d((e * cos_turn_ + n * sin_turn_) * speed_scale_,
                                           (n * cos_turn_ - e * sin_turn_) * speed_scale_, w * speed_scale_);
  return base;
}

std::vector<qel_atmos::wind::DirectionTurn> DispersedWind::direction_turns() const {
  if (!base_) return {};
  auto turns = base_->direction_turns();
  for (auto& turn : turns) {
    turn.lower.direction_from_rad = turned(turn.lower.direction_from_rad, turn_rad_);
    turn.upper.direction_from_rad = turned(turn.upper.direction_from_rad, turn_rad_);
  }
  return turns;
}

}  // namespace qel_analysis::montecarlo
