#pragma once
// The launch rail, the guides by which the vehicle hangs on it, and where the flight starts.
#include <Eigen/Core>
#include <expected>
#include <optional>

#include "qel_core/frames.hpp"
#include "qel_design/config.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/state.hpp"

namespace qel_sim::rail {

using error::SimError;

struct Rail {
  double length_m = 0;              // from its foot, where the aft end stands, to its end
  double friction_coefficient = 0;  // Coulomb, between guides and rail
  double elevation_rad = 0;         // above the horizon; π/2 is vertical
  double azimuth_rad = 0;
  double roll_rad = 0;  // of the vehicle about its own axis

  // Length finite and > 0, friction finite and >= 0, elevation finite in (0, π/2], azimuth and
  // roll finite; the first failure names its value.
  std::expected<void, SimError> validate() const;

  qel_core::frames::LaunchAngles angles() const { return {azimuth_rad, elevation_rad, roll_rad}; }

  friend bool operator==(const Rail&, const Rail&) = default;
};

// What the airframe offers the rail; stations in m aft of the nose tip.
struct Guides {
  std::optional<double> forward_guide_m;  // both absent without lugs or buttons
  std::optional<double> aft_guide_m;
  double aft_end_m = 0;  // the airframe's aft end, or an overhanging motor's

  // The aft edges of every launch lug and rail button.
  static Guides of(const qel_design::config::Assembly& assembly);

  // How far the vehicle moves along a rail of this length until its last guide leaves the end;
  // the full length without guides. Not judged here: the set-up refuses a travel <= 0.
  double travel_to_exit_m(double rail_length_m) const;

  friend bool operator==(const Guides&, const Guides&) = default;
};

// The state on the pad, with the vehicle's aft end at the launch frame's origin, and the rail
// axis (the body's forward axis on the rail, in the launch frame).
struct RailStart {
  state::State state;
  Eigen::Vector3d axis_enu = Eigen::Vector3d::Zero();
};
RailStart start(const Rail& rail, const Guides& guides);

}  // namespace qel_sim::rail
