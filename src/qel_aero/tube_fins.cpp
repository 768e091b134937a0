/*
 * Checks a tube fin set against the body tube it stands on and turns it into the figures the
 * flight model asks for at each Mach number. create refuses anything the model cannot cover, or
 * reports a layout error, and stores the geometry with the derived mean diameter, axis radius and
 * area ratio. loading_at derives the normal-force slope and centre of pressure from those fields,
 * and roll_damping_at builds on loading_at; neither checks its inputs again.
 */
#include "qel_aero/tube_fins.hpp"

#include <cmath>
#include <numbers>

#include "qel_aero/crossflow.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_aero::tube_fins {

namespace {

constexpr double pi = std::numbers::pi;
using error::finite_non_negative;
using error::finite_positive;
using error::require;

}  // namespace

std::expected<TubeFinSetAero, AeroError> TubeFinSetAero::create(
    const qel_design::tree::PlacedComponent& component, const qel_design::fins::TubeFinSet& set,
    double reference_area_m2) {
  const auto unmodelled = [](std::string text) {
    return std::unexpected(AeroError::unmodelled(std::move(text)));
  };
  // Two or fewer tubes are refused before any geometry is read, so a count of 0 never reaches the
  // division by count below.
  if (set.count <= 2) {
    return unmodelled(
        qel_text::number::integer(set.count) +
        " tube fins (the model needs three or more, evenly spaced, for the body's flow to cancel "
        "around them)");
  }
  if (!component.body_radius_m) {
    return std::unexpected(AeroError::layout("a tube fin set needs the radius of the body tube it is on"));
  }
  const double rb = *component.body_radius_m;
  const double length = set.length_m;
  const double outer = set.outer_radius_m;
  const double wall = set.thickness_m;
  QEL_TRY_VOID(require(finite_positive(rb), "body radius", rb));
  QEL_TRY_VOID(require(finite_positive(length), "tube fin length", length));
  QEL_TRY_VOID(require(finite_positive(outer), "tube fin outer radius", outer));
  QEL_TRY_VOID(require(finite_non_negative(wall), "tube fin thickness", wall));
  QEL_TRY_VOID(require(finite_positive(reference_area_m2), "reference area", reference_area_m2));
  if (outer - wall <= 0.0) return unmodelled("solid tube fins (a wall as thick as the tube's radius)");
  // Mean diameter is outer plus inner radius: outer 0.02 m with a 0.002 m wall gives 0.02 + 0.018
  // = 0.038 m.
  const double diameter = outer + (outer - wall);
  if (diameter > 3.0 * length) {
    return unmodelled("tube fins shorter than a third of their diameter (past Fletcher's measured rings)");
  }
  // Tubes that just touch pass despite the rounding of sin(π/n).
  if (std::sin(pi / static_cast<double>(set.count)) * (rb + outer) < 0.999999999 * outer) {
    // The test above compares half the chord between neighbouring axes, (rb + outer)·sin(π/n),
    // with one tube's outer radius; three tubes with rb 0.05 m and outer 0.02 m give 0.07 × 0.866
    // = 0.0606, which passes.
    return unmodelled("tube fins that overlap their neighbours");
  }
  // area_ratio is the tubes' L·D over the reference area.
  return TubeFinSetAero{component.name, component.station_m, length,
                        diameter,       rb + outer,          length * diameter / reference_area_m2,
                        set.count};
}

Loading TubeFinSetAero::loading_at(double mach) const {
  // This is real only below Mach 1; the caller's limit of Mach 0.8 keeps it so.
  const double beta = std::sqrt(1.0 - mach * mach);
  const double k = (length_m / mean_diameter_m) / beta;
  // At Mach 0 with L equal to D, k is 1, the denominator is 1 + 1.571 + atan(1.2) ≈ 3.447, and the
  // slope is area_ratio × n × 9.870 / 3.447 ≈ 2.863 × area_ratio × n.
  const double slope = area_ratio * (static_cast<double>(count) / beta) * (pi * pi) /
                       (1.0 + (pi / 2.0) * k + k * std::atan(1.2 * k));
  // The fraction of the length is read from the header's knots against β·D/L: at Mach 0 with D
  // equal to L it is 0.203, so the centre of pressure lies 0.203·L aft of the set's station.
  const double g = crossflow::held_linear(pressure_centre_knots, pressure_centre_fraction,
                                          beta * mean_diameter_m / length_m);
  return {slope, station_m + length_m * g};
}

double TubeFinSetAero::roll_damping_at(double mach, double d) const {
  // Each tube's slope acts at its axis radius, which is why that radius is squared; dividing by d²
  // puts the result on the reference diameter.
  return -2.0 * loading_at(mach).normal_slope * (axis_radius_m * axis_radius_m) / (d * d);
}

}  // namespace qel_aero::tube_fins
