#pragma once
// A set of tube fins: short tubes standing side by side around a body tube, lifting as a ring
// of channels at low speed.
#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "qel_aero/error.hpp"
#include "qel_aero/fins.hpp"
#include "qel_design/fins.hpp"
#include "qel_design/tree.hpp"
#include "qel_design/tree/layout.hpp"

namespace qel_aero::tube_fins {

using error::AeroError;
using fins::Loading;

struct TubeFinSetAero {
  std::string name;
  double station_m = 0;  // aft of the nose tip
  double length_m = 0;
  double mean_diameter_m = 0;  // outer plus inner radius
  double axis_radius_m = 0;    // of each tube's axis from the rocket's
  double area_ratio = 0;       // L·D over the reference area
  std::uint32_t count = 0;

  // Three or more tubes with a wall, no shorter than a third of their mean diameter, not
  // overlapping, on a body tube.
  static std::expected<TubeFinSetAero, AeroError> create(const qel_design::tree::PlacedComponent& component,
                                                         const qel_design::fins::TubeFinSet& set,
                                                         double reference_area_m2);

  // The set's normal-force slope and centre-of-pressure station (m aft of the nose tip) below
  // Mach 0.8; the caller refuses higher Mach numbers. Allocates nothing.
  Loading loading_at(double mach) const;
  // The set's roll damping, −2·N·ρ²/d², at a Mach number below 0.8 for a reference
  // diameter d the caller checked.
  double roll_damping_at(double mach, double reference_diameter_m) const;
};

// The tubes' centre of pressure as a fraction of their length from their fore end, against
// β·D/L.
inline constexpr std::array<double, 5> pressure_centre_knots = {0.0, 2.0 / 3.0, 1.0, 1.5, 3.0};
inline constexpr std::array<double, 5> pressure_centre_fraction = {0.0, 0.143, 0.203, 0.253, 0.355};

}  // namespace qel_aero::tube_fins
