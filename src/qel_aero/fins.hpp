#pragma once
// One fin's aerodynamics: its normal-force slope and centre of pressure at any Mach number
// below 5 (a lifting-surface formula up to Mach 0.8, linear supersonic theory with tip Mach
// cones from M* up, a straight blend between), its roll forcing and damping, the fin–body
// interference factors, and the rules by which a fin set adds up its fins.
//
// Fin coordinates: x aft from the root's leading edge, y outward from the root (m).
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qel_aero/error.hpp"
#include "qel_design/fins.hpp"

namespace qel_aero::fins {

using error::AeroError;
using qel_design::fins::FinPlanform;
using qel_design::fins::Point;

// The planform figures that the lifting-surface formula and the roll terms read.
struct FinGeometry {
  double span_m = 0;
  double area_m2 = 0;
  double mid_chord_sweep_rad = 0;
  double leading_edge_sweep_rad = 0;
  double trailing_edge_sweep_rad = 0;
  double mac_m = 0;  // mean aerodynamic chord
  double mac_leading_edge_x_m = 0;
  double mac_span_station_m = 0;  // y of the mean aerodynamic chord

  static std::expected<FinGeometry, AeroError> from_planform(const FinPlanform& planform);

  friend bool operator==(const FinGeometry&, const FinGeometry&) = default;
};

// A normal-force slope (per radian, on the reference area) and its centre of pressure.
struct Loading {
  double normal_slope = 0;
  double cp_x_m = 0;
  friend bool operator==(const Loading&, const Loading&) = default;
};

// The Mach line from a tip's leading edge (tip_x_m, span_m), running inboard and aft with
// dx/dy = −beta: g(x, y) = x − tip_x − beta·(span − y) is ≥ 0 behind it.
struct MachLine {
  double tip_x_m = 0;
  double span_m = 0;
  double beta = 0;
  double operator()(double x, double y) const { return x - tip_x_m - beta * (span_m - y); }
};

// Area and moments of a clipped region, in the side's own y' = side·y.
struct ClippedMoments {
  double area_m2 = 0;
  double first_x_m3 = 0;   // ∫x dA
  double first_y_m3 = 0;   // ∫y' dA
  double second_y_m4 = 0;  // ∫y'² dA
};

// The part of the closed polygon `points` (y taken as side·y, side ±1) behind `line`,
// summed as it is clipped: no polygon is built, nothing is allocated.
ClippedMoments clipped_moments(std::span<const Point> points, double side, const MachLine& line);

// The fin's outline as a closed polygon, with the figures of its tip and area.
struct FinOutline {
  std::vector<Point> points;  // the last joins the first
  double tip_x_m = 0;         // leading edge of the tip
  double span_m = 0;          // the largest y
  double tip_chord_m = 0;
  double area_m2 = 0;
  double centroid_x_m = 0;

  static std::expected<FinOutline, AeroError> from_planform(const FinPlanform& planform);

  // ∫(y + r) dA, ∫(y + r)² dA, ∫(y + r) dA again and ∫y dA over the outline, r the root's
  // offset from the rocket's axis.
  std::array<double, 4> axis_moments(double root_offset_m) const;
  // The fin's own tip Mach line at beta (for side −1 read as its mirror image's).
  MachLine tip_cone(double beta) const { return {tip_x_m, span_m, beta}; }
  // Linear supersonic theory at beta = √(M² − 1): half the lift inside both tip cones lost.
  Loading supersonic(double beta, double reference_area_m2) const;
};

// Roll forcing (per radian of cant) and damping of one fin, without body interference.
struct Roll {
  double forcing = 0;
  double damping = 0;
  friend bool operator==(const Roll&, const Roll&) = default;
};

// The roll figures of one fin about a root offset, fixed when the model is built.
struct FinRollTerms {
  double forcing_subsonic = 0;  // at Mach 0.8
  double damping_subsonic = 0;
  double forcing_supersonic = 0;  // at M*
  double damping_supersonic = 0;
  double root_offset_m = 0;
  double reference_diameter_m = 0;
  double first_moment_m3 = 0;   // ∫(y + r) dA
  double second_moment_m4 = 0;  // ∫(y + r)² dA
  friend bool operator==(const FinRollTerms&, const FinRollTerms&) = default;
};

class FinAero {
 public:
  static std::expected<FinAero, AeroError> create(const FinPlanform& planform, double reference_area_m2);

  // One fin's slope and centre of pressure; the Mach number is the caller's to check
  // (finite, 0 ≤ M < 5). Allocates nothing.
  Loading loading_at(double mach) const;

  std::expected<FinRollTerms, AeroError> roll_terms_about(double root_offset_m,
                                                          double reference_diameter_m) const;
  // Roll forcing and damping of one fin at a Mach number. Allocates nothing.
  Roll roll_with(const FinRollTerms& terms, double mach) const;

  const FinOutline& outline() const { return outline_; }
  const FinGeometry& geometry() const { return geometry_; }
  double reference_area_m2() const { return reference_area_m2_; }
  double supersonic_start_mach() const { return supersonic_start_; }
  const Loading& loading_subsonic() const { return at_subsonic_; }
  const Loading& loading_supersonic() const { return at_supersonic_start_; }

 private:
  FinAero() = default;

  Loading subsonic(double mach) const;
  Roll subsonic_roll(double slope, double root_offset_m, double reference_diameter_m,
                     double second_moment_m4) const;
  Roll supersonic_roll(double beta, double root_offset_m, double reference_diameter_m, double first_moment_m3,
                       double second_moment_m4) const;
  // Where Mach lies in the blend between 0.8 and M*.
  double blend_fraction(double mach) const;

  FinOutline outline_;
  FinGeometry geometry_;
  double reference_area_m2_ = 0;
  double chord_area_m2_ = 0;  // A·cos Γc, of the lifting-surface formula
  double supersonic_start_ = 0;
  double beta_start_ = 0;
  Loading at_subsonic_;
  Loading at_supersonic_start_;
};

// Interference factors of the body on the fins' roll forcing (Kf) and roll damping (Kd);
// 1 without a body.
std::expected<double, AeroError> roll_forcing_interference(double span_m, double body_radius_m);
std::expected<double, AeroError> roll_damping_interference(double span_m, double body_radius_m,
                                                           double taper_ratio);

// ---- How a fin set adds up its fins ----

// The loss of normal force of 5 to 8 fins crowding each other; 1 for up to 4.
std::expected<double, AeroError> count_factor(std::uint32_t count);
// KT = 1 + r/(s + r): the body's lift carried over to the fins.
double normal_force_interference(double span_m, double body_radius_m);

// How much of the fins' lift the crossflow at roll angle φ sees, and the side force it makes.
struct Orientation {
  double normal_sum = 0;
  double side_sum = 0;
};
// For three or more fins n/2 and 0 whatever the roll; for one or two, the sums over each fin's
// angle θ0 + 2πk/n − φ.
Orientation orientation_sums(std::uint32_t count, double base_angle_rad, double flow_roll_rad);

// A fin set's normal and side slopes, both acting at cp_x_m aft of the fins' root leading edge.
struct SetLoading {
  double normal_slope = 0;
  double side_slope = 0;
  double cp_x_m = 0;
};

// What a fin set keeps of its fins, checked once when the model is built.
struct FinSetTerms {
  FinAero fin;
  FinRollTerms roll_terms;  // about the body radius
  double count_factor = 1;
  double normal_interference = 1;   // KT
  double forcing_interference = 1;  // Kf
  double damping_interference = 1;  // Kd
  double cant_rad = 0;
  double body_radius_m = 0;
  double base_angle_rad = 0;
  std::uint32_t count = 0;

  // `body_radius_m` is the radius of the body under the fins' root, absent when unknown.
  static std::expected<FinSetTerms, AeroError> create(const qel_design::fins::FinSet& set,
                                                      std::optional<double> body_radius_m,
                                                      double reference_area_m2, double reference_diameter_m);

  // The set's slopes at a Mach number and flow roll angle. Allocates nothing.
  SetLoading loading_at(double mach, double flow_roll_rad) const;
  // The set's contributions to the roll forcing and roll damping coefficients.
  Roll roll_at(double mach) const;
};

}  // namespace qel_aero::fins
