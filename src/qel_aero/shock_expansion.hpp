#pragma once
// The supersonic normal force of a body of revolution by the second-order shock-expansion
// method: the body as a chain of tangent cones, Taylor–Maccoll flow on the first, a
// Prandtl–Meyer turn at each corner and the surface pressure relaxing along each element
// toward that of its own tangent cone. A blunt tip carries a Newtonian loading up to the
// station where its slope falls to what an attached shock can turn.
//
// Everything here is a pure function of its arguments: a built body is read-only and may be
// queried from many threads at once. Pressures are ratios to the free-stream static pressure.
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "qel_aero/error.hpp"
#include "qel_design/shapes.hpp"

namespace qel_aero::shock_expansion {

using error::AeroError;

// ---- Conical flow ----

struct ConeFlow {
  double shock_angle_rad = 0;
  double surface_mach = 0;
  double surface_pressure = 0;
  friend bool operator==(const ConeFlow&, const ConeFlow&) = default;
};

// What a conical shock leaves on the cone it stands on.
struct ConeBehindShock {
  double half_angle_rad = 0;
  double surface_speed = 0;  // a fraction of the limiting speed
  friend bool operator==(const ConeBehindShock&, const ConeBehindShock&) = default;
};

// Half-angles up to this use the slender-cone forms; up to twice it the two are blended.
inline constexpr double slender_cone_limit_rad = 5e-4;

// The inviscid flow over a sharp cone of half-angle θc at zero incidence at Mach M.
std::expected<ConeFlow, AeroError> cone_flow(double mach, double half_angle_rad);
// The cone half-angle that a conical shock at σ produces, and the speed on its surface, by
// Taylor–Maccoll integration from the shock to the surface. NaN for both when it never ends.
ConeBehindShock cone_behind_shock(double mach, double shock_angle_rad);
// The slender-cone approximation: the shock on the Mach cone.
ConeFlow slender_cone_flow(double mach, double half_angle_rad);

// Normal-force slope per radian on the cone's base area, by Mach number (columns) and
// half-angle in degrees (rows).
inline constexpr std::array<double, 6> cone_slope_mach = {3, 4, 5, 6, 8, 10};
inline constexpr std::array<double, 22> cone_slope_half_angle_deg = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 25, 27.5, 30};
inline constexpr std::array<std::array<double, 6>, 22> cone_slope_table = {{
    {2.0, 2.0, 2.0, 2.0, 2.0, 2.0},
    {1.976, 1.963, 1.958, 1.95, 1.926, 1.904},
    {1.953, 1.935, 1.927, 1.917, 1.891, 1.885},
    {1.931, 1.912, 1.904, 1.89, 1.883, 1.887},
    {1.911, 1.893, 1.885, 1.878, 1.884, 1.897},
    {1.892, 1.877, 1.873, 1.874, 1.89, 1.908},
    {1.874, 1.865, 1.865, 1.874, 1.899, 1.916},
    {1.858, 1.856, 1.863, 1.876, 1.904, 1.921},
    {1.843, 1.849, 1.863, 1.879, 1.907, 1.924},
    {1.831, 1.844, 1.862, 1.88, 1.908, 1.924},
    {1.82, 1.838, 1.859, 1.877, 1.905, 1.921},
    {1.81, 1.831, 1.853, 1.872, 1.899, 1.916},
    {1.799, 1.823, 1.847, 1.865, 1.891, 1.907},
    {1.776, 1.805, 1.828, 1.847, 1.87, 1.884},
    {1.75, 1.782, 1.805, 1.822, 1.843, 1.855},
    {1.721, 1.753, 1.775, 1.79, 1.811, 1.819},
    {1.687, 1.718, 1.74, 1.754, 1.771, 1.779},
    {1.648, 1.678, 1.699, 1.713, 1.727, 1.734},
    {1.605, 1.634, 1.652, 1.666, 1.678, 1.684},
    {1.5798551, 1.6096523, 1.6272149, 1.6381839, 1.6503536, 1.6564935},
    {1.5174588, 1.5454397, 1.5613461, 1.571054, 1.5816157, 1.5868584},
    {1.4497109, 1.4756774, 1.4900257, 1.4986224, 1.5078364, 1.5123524},
}};

// The cone's normal-force slope from the table, bilinear, the Mach number held to [3, 10];
// half-angles up to a hair past the table's last row are read at that row.
std::expected<double, AeroError> cone_normal_force_slope(double mach, double half_angle_rad);

// ---- The body ----

// A nose or transition profile.
struct Curved {
  qel_design::shapes::Profile profile;
  friend bool operator==(const Curved&, const Curved&) = default;
};
struct Cylinder {
  double length_m = 0;
  double radius_m = 0;
  friend bool operator==(const Cylinder&, const Cylinder&) = default;
};
// A blunt tip's cap of radius R, `length_m` of it (at most R) from its front.
struct SphericalCap {
  double radius_m = 0;
  double length_m = 0;
  friend bool operator==(const SphericalCap&, const SphericalCap&) = default;
};
using BodySegment = std::variant<Curved, Cylinder, SphericalCap>;

struct PreparedSegment {
  double start_m = 0;  // aft of the body's front
  BodySegment segment;
  friend bool operator==(const PreparedSegment&, const PreparedSegment&) = default;
};

// One tangent cone of the chain; its half-angle is negative where the body narrows.
struct Element {
  double station_m = 0;
  double radius_m = 0;
  double half_angle_rad = 0;
  friend bool operator==(const Element&, const Element&) = default;
};

// The flow on one element: just behind its corner, and on its own tangent cone.
struct ElementFlow {
  double station_m = 0;
  double radius_m = 0;
  double half_angle_rad = 0;
  double pressure = 0;           // just behind the corner
  double pressure_gradient = 0;  // along the surface just behind the corner, per metre
  double loading = 0;            // just behind the corner
  double cone_pressure = 0;
  double cone_slope = 0;  // normal-force slope of the tangent cone on its base area
  friend bool operator==(const ElementFlow&, const ElementFlow&) = default;
};

// Where a blunt tip's Newtonian loading hands over to the tangent cones, and its Cp,max.
struct Handover {
  double station_m = 0;
  double newtonian_k = 0;
  friend bool operator==(const Handover&, const Handover&) = default;
};

struct BodyFlows {
  std::optional<Handover> handover;  // blunt bodies only
  std::vector<ElementFlow> elements;
  double total_pressure = 0;  // behind the nose shock, the same all along the body
};

struct SegmentSlope {
  double normal_force_slope = 0;  // per radian on the reference area
  double moment_m = 0;            // about the body's front
  friend bool operator==(const SegmentSlope&, const SegmentSlope&) = default;
};

struct AftFlow {
  double surface_mach = 0;
  double half_angle_rad = 0;
  double surface_pressure = 0;
  double pressure_gradient = 0;
  double loading = 0;
  double free_stream_mach = 0;
  double radius_m = 0;
  friend bool operator==(const AftFlow&, const AftFlow&) = default;
};

// The loading integrated between two neighbouring breakpoints: [∫ r·λ dx, ∫ x·r·λ dx].
struct Window {
  double left_m = 0;
  std::array<double, 2> integrals{};
  friend bool operator==(const Window&, const Window&) = default;
};

// The handover slope is never steeper than this, whatever an attached shock could turn.
inline constexpr double handover_slope_cap_deg = 24.0;

class ShockExpansionBody {
 public:
  // `segments` front to back; `elements_per_curved_segment` from 1 to 1000. A pointed body
  // lays out its tangent cones here; a blunt one at each Mach number, from its handover.
  static std::expected<ShockExpansionBody, AeroError> create(std::span<const BodySegment> segments,
                                                             std::size_t elements_per_curved_segment);

  // Normal-force slope and moment of each segment, in segment order.
  std::expected<std::vector<SegmentSlope>, AeroError> segment_slopes(double mach,
                                                                     double reference_area_m2) const;
  std::expected<AftFlow, AeroError> aft_flow(double mach) const;
  std::expected<std::vector<Window>, AeroError> windows(double mach, double reference_area_m2) const;
  std::expected<BodyFlows, AeroError> flows(double mach) const;
  // Absent for a pointed body.
  std::expected<std::optional<double>, AeroError> handover_m(double mach) const;
  // Radius and dr/dx at station x.
  qel_design::shapes::WithSlope radius_and_slope_m(double x_m) const noexcept;

  const std::vector<PreparedSegment>& segments() const noexcept { return segments_; }
  const std::vector<Element>& elements() const noexcept { return elements_; }
  double length_m() const noexcept { return length_m_; }
  std::size_t elements_per_curved_segment() const noexcept { return elements_per_curved_segment_; }
  double handover_slope_cap_rad() const noexcept { return handover_slope_cap_rad_; }
  bool blunt() const noexcept { return blunt_; }

 private:
  ShockExpansionBody() = default;

  std::vector<PreparedSegment> segments_;
  std::vector<Element> elements_;
  double length_m_ = 0;
  std::size_t elements_per_curved_segment_ = 0;
  double handover_slope_cap_rad_ = 0;
  bool blunt_ = false;
};

// The tangent-cone elements from station `start_m` to the body's end `length_m`.
std::expected<std::vector<Element>, AeroError> lay_out(std::span<const PreparedSegment> segments,
                                                       std::size_t elements_per_curved_segment,
                                                       double length_m, double start_m);
// How many leading segments form the nose: more than one only behind a spherical cap.
std::size_t nose_segments(std::span<const PreparedSegment> segments);

}  // namespace qel_aero::shock_expansion
