/*
 * Checks a rail's settings, finds the guides the airframe rides on and its aft end, and places the
 * vehicle on the pad. Guides::of supplies the aft end that travel_to_exit_m and start both measure
 * from.
 */
#include "qel_sim/rail.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace qel_sim::rail {

std::expected<void, SimError> Rail::validate() const {
  // Each test is a negated comparison so that NaN fails it; the order is length, friction,
  // elevation, azimuth, roll.
  if (!std::isfinite(length_m) || !(length_m > 0)) {
    return std::unexpected(SimError::domain("rail length", length_m));
  }
  if (!std::isfinite(friction_coefficient) || !(friction_coefficient >= 0)) {
    return std::unexpected(SimError::domain("rail friction coefficient", friction_coefficient));
  }
  if (!std::isfinite(elevation_rad) || !(elevation_rad > 0) || !(elevation_rad <= std::numbers::pi / 2)) {
    return std::unexpected(SimError::domain("rail elevation", elevation_rad));
  }
  if (!std::isfinite(azimuth_rad)) return std::unexpected(SimError::domain("rail azimuth", azimuth_rad));
  if (!std::isfinite(roll_rad)) return std::unexpected(SimError::domain("rail roll", roll_rad));
  return {};
}

namespace {

// Keeps a guide station; a NaN loses to a number either way.
void add_guide(Guides& guides, double station_m) {
  guides.forward_guide_m = guides.forward_guide_m ? std::fmin(*guides.forward_guide_m, station_m) : station_m;
  guides.aft_guide_m = guides.aft_guide_m ? std::fmax(*guides.aft_guide_m, station_m) : station_m;
}

void add_guides(Guides& guides, double station_m, double extent_m, std::uint32_t count, double spacing_m) {
  for (std::uint32_t k = 0; k < count; ++k) {
    add_guide(guides, station_m + extent_m + static_cast<double>(k) * spacing_m);
  }
}

}  // namespace

Guides Guides::of(const qel_design::config::Assembly& assembly) {
  Guides guides;
  guides.aft_end_m = assembly.layout.length_m;
  for (const auto& motor : assembly.motors) {
    // A motor's station is its position's negated third coordinate; it moves the aft end only if
    // it lies further aft.
    guides.aft_end_m = std::fmax(guides.aft_end_m, -motor.position_m[2]);
  }
  for (const auto& component : assembly.layout.components) {
    if (const auto* lug = component.part.as<qel_design::parts::LaunchLug>()) {
      add_guides(guides, component.station_m, lug->length_m, lug->count, lug->spacing_m);
    } else if (const auto* button = component.part.as<qel_design::parts::RailButton>()) {
      add_guides(guides, component.station_m, button->outer_diameter_m, button->count, button->spacing_m);
    }
  }
  return guides;
}

double Guides::travel_to_exit_m(double rail_length_m) const {
  if (!aft_guide_m) return rail_length_m;
  // The travel is the rail less the overhang aft of the last guide: a 2 m rail, aft end 1.5 m, aft
  // guide 1.2 m give 1.7 m.
  return rail_length_m - (aft_end_m - *aft_guide_m);
}

RailStart start(const Rail& rail, const Guides& guides) {
  const qel_core::attitude::Quaternion q0 = rail.angles().to_quaternion();
  RailStart s;
  // The body's +z axis turned by the launch attitude gives the rail axis. The position lies
  // aft_end_m along it, which puts the aft end at the origin.
  s.axis_enu = qel_core::attitude::rotate(q0, Eigen::Vector3d(0.0, 0.0, 1.0));
  s.state.attitude = state::from_core(q0);
  s.state.position_enu_m = guides.aft_end_m * s.axis_enu;
  return s;
}

}  // namespace qel_sim::rail
