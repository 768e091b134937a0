/*
 * Computes each part kind's mass properties in that part's frame. The mass methods check their
 * fields in a fixed order and stop at the first failure. They then read the needed density kind
 * from the material, build closed-form cylinders or revolved solids, and join them with
 * MassProperties::combine. Tubes, rings, lugs and shoulders use hollow_cylinder, while recovery
 * parts and loose masses reduce to one mass that Packing::place puts into a solid cylinder.
 * Side-mounted parts are built on the +x side, rolled to their angle, then repeated aft or across
 * a cluster.
 */
#include "qel_design/parts.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_design::parts {

using detail::finite_non_negative;
using detail::finite_positive;
using detail::require;
using Eigen::Vector3d;
using error::DesignError;
using mass::MassProperties;
using qel_text::number::plain;

namespace {

constexpr double pi = std::numbers::pi;

// A wall no thicker than the tube's outer radius; `label` names the tube.
std::expected<void, DesignError> wall_fits(std::string_view label, double thickness, double outer) {
  // Equality passes and gives a solid cylinder, one whose inner radius is zero.
  if (thickness <= outer) return {};
  return std::unexpected(DesignError::geometry(std::string(label) + ": wall thickness " + plain(thickness) +
                                               " m exceeds the outer radius " + plain(outer) + " m"));
}

// A solid cylinder along the axis: mass m, length a, radius b, fore end at z = 0.
MassProperties packed_cylinder(double m, double a, double b, double radial_offset) {
  MassProperties out;
  out.mass_kg = m;
  // The centre sits at x = radial_offset, halfway down the length. The tensor about the centre
  // does not depend on that offset.
  out.cg_m = Vector3d(radial_offset, 0.0, -a / 2.0);
  // These are the solid-cylinder moments: transverse m(a²+3b²)/12 and axial mb²/2. For example, m
  // = 1, a = 0.3, b = 0.05 gives transverse 0.0975/12 = 0.008125 and axial 0.00125.
  const double transverse = m * (a * a + 3.0 * (b * b)) / 12.0;
  out.inertia_kg_m2.diagonal() = Vector3d(transverse, transverse, m * (b * b) / 2.0);
  return out;
}

// A solid of revolution with its mass terms per unit density, as a body of density rho.
MassProperties revolved_body(const solids::Revolved& r, double rho) {
  MassProperties out;
  // The solid's volume and moments are per unit density, so each is scaled by rho. centroid_m is a
  // station, so it is negated to give z.
  out.mass_kg = rho * r.volume_m3;
  out.cg_m = Vector3d(0.0, 0.0, -r.centroid_m);
  const double transverse = rho * r.transverse_moment_m5;
  out.inertia_kg_m2.diagonal() = Vector3d(transverse, transverse, rho * r.axial_moment_m5);
  return out;
}

// A solid cylinder standing radially on the body (axis along x): diameter d, height h, its foot
// at radial height a above a body of radius rb, its centre plane at z = −plane.
MassProperties radial_cylinder(double rho, double d, double h, double a, double rb, double plane) {
  const double r = d / 2.0;
  MassProperties out;
  // The cylinder's own axis is x. So the axial term mr²/2 goes into the xx entry, and the side
  // term goes into yy and zz.
  out.mass_kg = rho * h * pi * (r * r);
  const double m = out.mass_kg;
  // The foot is at height a above the surface of radius rb, and the centre lies half the height h
  // above the foot.
  out.cg_m = Vector3d(rb + a + h / 2.0, 0.0, -plane);
  const double side = m * (h * h + 3.0 * (r * r)) / 12.0;
  out.inertia_kg_m2.diagonal() = Vector3d(m * (r * r) / 2.0, side, side);
  return out;
}

// A pod set's fields, checked alike for its placements and its (empty) mass.
std::expected<void, DesignError> check_pod_set(const PodSet& pods) {
  // Besides bounding the count, requiring at least 1 keeps pods() from dividing by zero.
  QEL_TRY_VOID(
      require(pods.count >= 1 && pods.count <= 64, "pod count (1 to 64)", static_cast<double>(pods.count)));
  QEL_TRY_VOID(require(finite_non_negative(pods.radial_offset_m), "pod radial offset", pods.radial_offset_m));
  QEL_TRY_VOID(require(std::isfinite(pods.angle_rad), "pod angle", pods.angle_rad));
  return {};
}

}  // namespace

MassResult hollow_cylinder(std::string_view label, double rho, double length, double outer,
                           double thickness) {
  // Length and outer radius must be strictly positive, so a tube of zero length or zero radius is
  // an error here. Thickness may be zero.
  QEL_TRY_VOID(require(finite_positive(length), "length", length));
  QEL_TRY_VOID(require(finite_positive(outer), "outer radius", outer));
  QEL_TRY_VOID(require(finite_non_negative(thickness), "wall thickness", thickness));
  QEL_TRY_VOID(wall_fits(label, thickness, outer));
  const double inner = outer - thickness;
  MassProperties out;
  // Mass is rho·length·π(R²−r²). For example, rho = 1000, length 1, R = 0.05 and thickness 0.01
  // give π·0.0009 ≈ 0.002827 m², so m ≈ 2.827 kg.
  out.mass_kg = rho * length * pi * (outer * outer - inner * inner);
  const double m = out.mass_kg;
  out.cg_m = Vector3d(0.0, 0.0, -length / 2.0);
  const double squares = outer * outer + inner * inner;
  // The thick-walled moments are transverse m(L²/12 + (R²+r²)/4) and axial m(R²+r²)/2. With r = 0
  // they reduce to the solid cylinder's.
  const double transverse = m * (length * length / 12.0 + squares / 4.0);
  out.inertia_kg_m2.diagonal() = Vector3d(transverse, transverse, m * squares / 2.0);
  return out;
}

// Each copy keeps its tensor about its own centre, and combine adds the parallel-axis terms. Zero
// spacing stacks the copies in one place, giving count times the mass and count times the tensor.
MassResult instances(const MassProperties& one, std::uint32_t count, double spacing) {
  QEL_TRY_VOID(require(count >= 1 && count <= 64, "instance count (1 to 64)", static_cast<double>(count)));
  QEL_TRY_VOID(require(finite_non_negative(spacing), "instance spacing", spacing));
  std::vector<MassProperties> copies;
  copies.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    MassProperties copy = one;
    // For example, count 3 and spacing 0.1 put the copies at z, z−0.1 and z−0.2, so the combined
    // centre is at z−0.1. Copy 0 stays exactly where it was.
    copy.cg_m[2] = one.cg_m[2] + -spacing * static_cast<double>(i);
    copies.push_back(copy);
  }
  return MassProperties::combine(copies);
}

MassResult Shoulder::mass_properties(ShoulderDirection direction, double rho, double z0) const {
  const bool aft = direction == ShoulderDirection::Aft;
  // hollow_cylinder places the tube from 0 to −length. Only its centre's z is then moved, which
  // leaves the tensor about the centre unchanged.
  QEL_TRY(tube, hollow_cylinder("shoulder", rho, length_m, outer_radius_m, thickness_m));
  tube.cg_m[2] = aft ? z0 - length_m / 2.0 : z0 + length_m / 2.0;
  if (!capped) return tube;
  const double t = thickness_m;
  // The cap, as thick as the wall, must fit in the length and leave a positive radius.
  // hollow_cylinder rejects a cap outer radius that is not positive. NaN fails these tests too.
  if (!(t <= length_m && outer_radius_m > t)) {
    return std::unexpected(
        DesignError::geometry("a capped shoulder needs a hollow tube at least as long as its wall is thick"));
  }
  // The cap is as thick as the wall: with a wall of no thickness there is no cap to weigh.
  if (t == 0.0) return tube;
  const double cap_radius = outer_radius_m - t;
  // Passing thickness equal to the radius makes the cap a solid disc, t thick, that fills the
  // bore.
  QEL_TRY(cap, hollow_cylinder("shoulder cap", rho, t, cap_radius, cap_radius));
  // The cap sits at the shoulder's far end, with its centre t/2 inside it.
  cap.cg_m[2] = aft ? z0 - length_m + t / 2.0 : z0 + length_m - t / 2.0;
  return MassProperties::combine(tube, cap);
}

MassResult Packing::place(double mass) const {
  QEL_TRY_VOID(require(finite_non_negative(mass), "mass", mass));
  QEL_TRY_VOID(require(finite_non_negative(length_m), "packed length", length_m));
  QEL_TRY_VOID(require(finite_non_negative(radius_m), "packed radius", radius_m));
  QEL_TRY_VOID(require(finite_non_negative(radial_offset_m), "radial offset", radial_offset_m));
  QEL_TRY_VOID(require(std::isfinite(angle_rad), "packing angle", angle_rad));
  // A zero length and zero radius are allowed and give a point mass with zero moments. The
  // cylinder is built on +x and then rolled to angle_rad.
  return packed_cylinder(mass, length_m, radius_m, radial_offset_m).rolled(angle_rad);
}

std::expected<shapes::Profile, DesignError> NoseCone::profile() const {
  return shapes::Profile::nose(shape, length_m, base_radius_m);
}

MassResult NoseCone::mass_properties() const {
  // The density is read before the profile is built, so a wrong-kind material is reported ahead of
  // any geometry error.
  QEL_TRY(rho, material.bulk_kg_m3("nose cone"));
  // The profile checks the base radius first.
  QEL_TRY(outline, profile());
  QEL_TRY(solid, solids::revolve(outline, wall));
  const MassProperties body = revolved_body(solid, rho);
  if (!shoulder) return body;
  // The shoulder starts at the base, z = −length, and runs further aft.
  QEL_TRY(tube, shoulder->mass_properties(ShoulderDirection::Aft, rho, -length_m));
  return MassProperties::combine(body, tube);
}

MassResult BodyTube::mass_properties() const {
  QEL_TRY(rho, material.bulk_kg_m3("body tube"));
  // Any nonzero length, including a negative one or NaN, goes to hollow_cylinder, which accepts
  // only positive lengths.
  if (length_m != 0.0) return hollow_cylinder("body tube", rho, length_m, outer_radius_m, thickness_m);
  // A tube of no length weighs nothing, but its wall must still fit its radius.
  QEL_TRY_VOID(require(finite_non_negative(outer_radius_m), "outer radius", outer_radius_m));
  QEL_TRY_VOID(require(finite_non_negative(thickness_m), "wall thickness", thickness_m));
  QEL_TRY_VOID(wall_fits("body tube", thickness_m, outer_radius_m));
  // This is the zero value: mass, centre and tensor are all zero.
  return MassProperties{};
}

std::expected<shapes::Profile, DesignError> Transition::profile() const {
  return shapes::Profile::transition(shape, clipped, length_m, fore_radius_m, aft_radius_m);
}

MassResult Transition::mass_properties() const {
  QEL_TRY(rho, material.bulk_kg_m3("transition"));
  QEL_TRY(outline, profile());
  QEL_TRY(solid, solids::revolve(outline, wall));
  // The body comes first, then the fore shoulder, then the aft one. combine sums the pieces in
  // that order.
  std::vector<MassProperties> pieces{revolved_body(solid, rho)};
  if (fore_shoulder) {
    // The fore shoulder starts at the fore end, z = 0, and runs toward +z.
    QEL_TRY(fore, fore_shoulder->mass_properties(ShoulderDirection::Forward, rho, 0.0));
    pieces.push_back(fore);
  }
  if (aft_shoulder) {
    QEL_TRY(aft, aft_shoulder->mass_properties(ShoulderDirection::Aft, rho, -length_m));
    pieces.push_back(aft);
  }
  return MassProperties::combine(pieces);
}

std::expected<std::vector<std::array<double, 2>>, DesignError> InnerTube::tubes_m() const {
  // Every coordinate is checked before the empty case is handled. An empty list then yields one
  // offset at the origin, so a lone tube keeps its own place.
  for (const auto& offset : cluster_m) {
    for (const double v : offset) {
      QEL_TRY_VOID(require(std::isfinite(v), "inner tube cluster offset (m)", v));
    }
  }
  if (cluster_m.empty()) return std::vector<std::array<double, 2>>{{0.0, 0.0}};
  return cluster_m;
}

MassResult InnerTube::mass_properties() const {
  QEL_TRY_VOID(require(finite_non_negative(radial_offset_m), "inner tube radial offset", radial_offset_m));
  QEL_TRY_VOID(require(std::isfinite(angle_rad), "inner tube angle", angle_rad));
  QEL_TRY(rho, material.bulk_kg_m3("inner tube"));
  QEL_TRY(tube, hollow_cylinder("inner tube", rho, length_m, outer_radius_m, thickness_m));
  // Only x is set, so the axis stays at y = 0 until the roll turns it to angle_rad.
  tube.cg_m[0] = radial_offset_m;
  const MassProperties turned = tube.rolled(angle_rad);
  QEL_TRY(offsets, tubes_m());
  // After the roll, each cluster offset shifts a copy laterally, and the copies are combined.
  return turned.copied(offsets);
}

MassResult CenteringRing::mass_properties() const {
  QEL_TRY_VOID(require(finite_non_negative(inner_radius_m), "ring inner radius", inner_radius_m));
  // The bore must lie strictly inside the outer radius. A NaN outer radius also fails this test,
  // before the material is read.
  if (!(inner_radius_m < outer_radius_m)) {
    return std::unexpected(DesignError::geometry("a centering ring's bore (" + plain(inner_radius_m) +
                                                 " m) reaches its outer radius (" + plain(outer_radius_m) +
                                                 " m), leaving no ring"));
  }
  QEL_TRY(rho, material.bulk_kg_m3("centering ring"));
  // The wall is outer − inner, so hollow_cylinder's inner radius comes out as the bore.
  return hollow_cylinder("centering ring", rho, length_m, outer_radius_m, outer_radius_m - inner_radius_m);
}

MassResult LaunchLug::mass_properties(double body_radius_m) const {
  QEL_TRY_VOID(require(finite_non_negative(body_radius_m), "body radius", body_radius_m));
  QEL_TRY_VOID(require(std::isfinite(angle_rad), "launch lug angle", angle_rad));
  QEL_TRY(rho, material.bulk_kg_m3("launch lug"));
  QEL_TRY(tube, hollow_cylinder("launch lug", rho, length_m, outer_radius_m, thickness_m));
  // The lug lies on the body surface.
  tube.cg_m[0] = body_radius_m + outer_radius_m;
  // The lug is rolled first and repeated aft second, so every copy shares the same angle.
  return instances(tube.rolled(angle_rad), count, spacing_m);
}

MassResult RailButton::mass_properties(double body_radius_m) const {
  QEL_TRY_VOID(require(finite_non_negative(body_radius_m), "body radius", body_radius_m));
  QEL_TRY_VOID(require(finite_positive(outer_diameter_m), "rail button outer diameter", outer_diameter_m));
  QEL_TRY_VOID(require(finite_positive(inner_diameter_m), "rail button inner diameter", inner_diameter_m));
  QEL_TRY_VOID(require(finite_positive(height_m), "rail button height", height_m));
  QEL_TRY_VOID(require(finite_non_negative(base_height_m), "rail button base height", base_height_m));
  QEL_TRY_VOID(require(finite_non_negative(flange_height_m), "rail button flange height", flange_height_m));
  QEL_TRY_VOID(require(finite_non_negative(screw_height_m), "rail button screw height", screw_height_m));
  QEL_TRY_VOID(require(std::isfinite(angle_rad), "rail button angle", angle_rad));
  // Beyond the field checks, the waist may be no wider than the flange, and base plus flange must
  // fit in the height. That keeps the waist height non-negative.
  if (!(outer_diameter_m >= inner_diameter_m && base_height_m + flange_height_m <= height_m)) {
    return std::unexpected(DesignError::geometry(
        "a rail button's base and flange must fit in its height, and its waist in its flange"));
  }
  QEL_TRY(rho, material.bulk_kg_m3("rail button"));
  const double d = outer_diameter_m;
  const double rb = body_radius_m;
  // Every piece is centred on the plane z = −D/2, so the button's fore edge touches z = 0.
  const double plane = d / 2.0;
  const double waist = height_m - base_height_m - flange_height_m;
  // Base, waist and flange stack outward, with their feet at 0, base and base + waist above the
  // body surface.
  std::vector<MassProperties> pieces{
      radial_cylinder(rho, d, base_height_m, 0.0, rb, plane),
      radial_cylinder(rho, inner_diameter_m, waist, base_height_m, rb, plane),
      radial_cylinder(rho, d, flange_height_m, base_height_m + waist, rb, plane),
  };
  const double e = screw_height_m;
  if (e > 0.0) {
    // A half spheroid of base radius D/2 and height e on the flange.
    const double r = d / 2.0;
    MassProperties head;
    // The half-spheroid volume is (2/3)πr²e. Its centroid lies 3e/8 above the flange top, which is
    // at the full height.
    head.mass_kg = rho * (2.0 / 3.0) * pi * (r * r) * e;
    const double m = head.mass_kg;
    head.cg_m = Vector3d(rb + height_m + 3.0 * e / 8.0, 0.0, -plane);
    // For example, with e = r the side moment is m·83r²/320. The axial moment 2mr²/5 goes into xx,
    // because the head's axis is x.
    const double side = m * ((r * r) / 5.0 + 19.0 * (e * e) / 320.0);
    head.inertia_kg_m2.diagonal() = Vector3d((2.0 / 5.0) * m * (r * r), side, side);
    pieces.push_back(head);
  }
  // The pieces are combined, rolled about the body axis, and then repeated aft.
  return instances(MassProperties::combine(pieces).rolled(angle_rad), count, spacing_m);
}

std::expected<std::vector<mass::Placement>, DesignError> PodSet::pods() const {
  // The same checks run in mass_properties, so both calls report the same first failure.
  QEL_TRY_VOID(check_pod_set(*this));
  std::vector<mass::Placement> out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // For example, count 4 and angle 0 give rolls of 0, π/2, π and 3π/2, each offset (r cos θ, r
    // sin θ).
    const double theta = angle_rad + 2.0 * pi * static_cast<double>(i) / static_cast<double>(count);
    out.push_back({radial_offset_m * std::cos(theta), radial_offset_m * std::sin(theta), theta});
  }
  return out;
}

MassResult PodSet::mass_properties() const {
  QEL_TRY_VOID(check_pod_set(*this));
  // Only the checks run; the set itself yields the zero value.
  return MassProperties{};
}

// place checks the mass along with the packing's own fields.
MassResult MassComponent::mass_properties() const { return packing.place(mass_kg); }

MassResult Parachute::mass_properties() const {
  QEL_TRY_VOID(require(finite_non_negative(diameter_m), "parachute diameter", diameter_m));
  QEL_TRY_VOID(require(finite_non_negative(line_length_m), "shroud line length", line_length_m));
  // The canopy material is read before the line material, so its kind error comes first.
  QEL_TRY(sigma, canopy_material.surface_kg_m2("parachute canopy"));
  QEL_TRY(lambda, line_material.line_kg_m("shroud line"));
  // The canopy is a flat disc, π d²σ/4, plus the lines. For example, d = 1 and σ = 0.05 give
  // 0.0393 kg, and 8 lines of 1 m at 0.002 kg/m add 0.016, for ≈ 0.0553 kg. A line count of zero
  // leaves only the canopy.
  const double mass =
      pi * (diameter_m * diameter_m) * sigma / 4.0 + lambda * line_length_m * static_cast<double>(line_count);
  return packing.place(mass);
}

MassResult Streamer::mass_properties() const {
  QEL_TRY_VOID(require(finite_non_negative(length_m), "streamer length", length_m));
  QEL_TRY_VOID(require(finite_non_negative(width_m), "streamer width", width_m));
  QEL_TRY(sigma, material.surface_kg_m2("streamer"));
  // The mass is area times σ. For example, 2 m by 0.1 m at 0.05 kg/m² gives 0.01 kg.
  return packing.place(width_m * length_m * sigma);
}

MassResult ShockCord::mass_properties() const {
  QEL_TRY_VOID(require(finite_non_negative(length_m), "shock cord length", length_m));
  QEL_TRY(lambda, material.line_kg_m("shock cord"));
  // The mass is length times the line density, placed like any packed mass.
  return packing.place(length_m * lambda);
}

}  // namespace qel_design::parts
