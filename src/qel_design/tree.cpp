// The design tree's values and the operations on one part: kinds, lengths, radii, reach,
// masses through the part kinds, and overrides.
#include "qel_design/tree.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qel_text/try.hpp"

namespace qel_design::tree {

namespace {

// tag() indexes this by the PartKind value, so entry i is the tag of the kind numbered i.
constexpr std::array<std::string_view, 14> tags = {
    "nose_cone",  "body_tube",   "transition", "inner_tube",     "centering_ring", "fin_set",  "tube_fin_set",
    "launch_lug", "rail_button", "pod_set",    "mass_component", "parachute",      "streamer", "shock_cord",
};

// name() indexes this by the AutoDimension value in the same way.
constexpr std::array<std::string_view, 9> dimension_names = {
    "base_radius",          "outer_radius",        "fore_radius",  "aft_radius",    "shoulder_radius",
    "fore_shoulder_radius", "aft_shoulder_radius", "inner_radius", "packed_radius",
};

// The Cartesian offset of a radius and angle: r = 0.01 at angle π/2 gives about (0, 0.01).
std::array<double, 2> polar(double r, double angle) { return {r * std::cos(angle), r * std::sin(angle)}; }

DesignError needs_body_radius(PartKind kind) {
  return DesignError::geometry("a " + std::string(tag(kind)) + " needs the radius of the body it sits on");
}

// The part's mass properties as its kind computes them.
std::expected<MassProperties, DesignError> kind_mass_properties(const Part& part,
                                                                std::optional<double> body_radius_m) {
  const auto& value = part.value;
  const PartKind k = part.kind();
  // Dispatches on kind() to the matching alternative. Fin sets, tube fin sets, launch lugs and
  // rail buttons size themselves against the body radius, and are refused without it.
  switch (k) {
    case PartKind::NoseCone:
      return std::get<parts::NoseCone>(value).mass_properties();
    case PartKind::BodyTube:
      return std::get<parts::BodyTube>(value).mass_properties();
    case PartKind::Transition:
      return std::get<parts::Transition>(value).mass_properties();
    case PartKind::InnerTube:
      return std::get<parts::InnerTube>(value).mass_properties();
    case PartKind::CenteringRing:
      return std::get<parts::CenteringRing>(value).mass_properties();
    case PartKind::FinSet:
      if (!body_radius_m) return std::unexpected(needs_body_radius(k));
      return std::get<fins::FinSet>(value).mass_properties(*body_radius_m);
    case PartKind::TubeFinSet:
      if (!body_radius_m) return std::unexpected(needs_body_radius(k));
      return std::get<fins::TubeFinSet>(value).mass_properties(*body_radius_m);
    case PartKind::LaunchLug:
      if (!body_radius_m) return std::unexpected(needs_body_radius(k));
      return std::get<parts::LaunchLug>(value).mass_properties(*body_radius_m);
    case PartKind::RailButton:
      if (!body_radius_m) return std::unexpected(needs_body_radius(k));
      return std::get<parts::RailButton>(value).mass_properties(*body_radius_m);
    case PartKind::PodSet:
      return std::get<parts::PodSet>(value).mass_properties();
    case PartKind::MassComponent:
      return std::get<parts::MassComponent>(value).mass_properties();
    case PartKind::Parachute:
      return std::get<parts::Parachute>(value).mass_properties();
    case PartKind::Streamer:
      return std::get<parts::Streamer>(value).mass_properties();
    case PartKind::ShockCord:
      return std::get<parts::ShockCord>(value).mass_properties();
  }
  // Reached only for a kind value outside the listed cases.
  return MassProperties{};
}

}  // namespace

DesignError tree(std::string id, std::string message) {
  return DesignError::tree(std::move(id), std::move(message));
}

DesignError within(std::string id, DesignError error) {
  return DesignError::within(std::move(id), std::move(error));
}

std::string_view tag(PartKind kind) { return tags[static_cast<std::size_t>(kind)]; }

// The four packed kinds each carry a packing; every other kind gives null.
const parts::Packing* packing_of(const Part& part) {
  if (const auto* p = part.as<parts::MassComponent>()) return &p->packing;
  if (const auto* p = part.as<parts::Parachute>()) return &p->packing;
  if (const auto* p = part.as<parts::Streamer>()) return &p->packing;
  if (const auto* p = part.as<parts::ShockCord>()) return &p->packing;
  return nullptr;
}

// The packing belongs to the non-const part passed in, so the const added by std::as_const is
// removed again to give write access.
parts::Packing* packing_of(Part& part) {
  return const_cast<parts::Packing*>(packing_of(std::as_const(part)));
}

// Nose cones, body tubes and transitions form the body. Fins, tube fins, lugs, rail buttons and
// pod sets sit outside it, and every other kind counts as internal.
PartClass part_class(PartKind kind) {
  switch (kind) {
    case PartKind::NoseCone:
    case PartKind::BodyTube:
    case PartKind::Transition:
      return PartClass::Body;
    case PartKind::FinSet:
    case PartKind::TubeFinSet:
    case PartKind::LaunchLug:
    case PartKind::RailButton:
    case PartKind::PodSet:
      return PartClass::External;
    default:
      return PartClass::Internal;
  }
}

// The same four kinds that packing_of recognises.
bool is_packed(PartKind kind) {
  return kind == PartKind::MassComponent || kind == PartKind::Parachute || kind == PartKind::Streamer ||
         kind == PartKind::ShockCord;
}

std::string_view name(AutoDimension dimension) {
  return dimension_names[static_cast<std::size_t>(dimension)];
}

// Lists the auto-sized dimensions each kind can take. Fin sets, launch lugs, rail buttons and pod
// sets take none.
bool accepts(PartKind kind, AutoDimension d) {
  using D = AutoDimension;
  switch (kind) {
    case PartKind::NoseCone:
      return d == D::BaseRadius || d == D::ShoulderRadius;
    case PartKind::BodyTube:
    case PartKind::InnerTube:
    case PartKind::TubeFinSet:
      return d == D::OuterRadius;
    case PartKind::Transition:
      return d == D::ForeRadius || d == D::AftRadius || d == D::ForeShoulderRadius ||
             d == D::AftShoulderRadius;
    case PartKind::CenteringRing:
      return d == D::OuterRadius || d == D::InnerRadius;
    case PartKind::MassComponent:
    case PartKind::Parachute:
    case PartKind::Streamer:
    case PartKind::ShockCord:
      return d == D::PackedRadius;
    default:
      return false;
  }
}

std::expected<MassProperties, DesignError> Part::mass_properties(std::optional<double> body_radius_m) const {
  // Sizes too large for a double give infinite or undefined masses; they are refused here rather
  // than carried into the layout's sums.
  QEL_TRY(m, kind_mass_properties(*this, body_radius_m));
  QEL_TRY_VOID(m.check_finite());
  return m;
}

double Part::length_m() const {
  // A count of 0 adds nothing; any other count adds its spacings, so that a spacing that is not
  // a number shows in the length even for one copy.
  auto repeated = [](double first, std::uint32_t count, double spacing) {
    // For example, a lug 0.05 m long with three copies spaced 0.1 m apart gives 0.05 + 0.1·2 =
    // 0.25 m.
    return count == 0 ? first : first + spacing * static_cast<double>(count - 1);
  };
  switch (kind()) {
    case PartKind::NoseCone:
      return std::get<parts::NoseCone>(value).length_m;
    case PartKind::BodyTube:
      return std::get<parts::BodyTube>(value).length_m;
    case PartKind::Transition:
      return std::get<parts::Transition>(value).length_m;
    case PartKind::InnerTube:
      return std::get<parts::InnerTube>(value).length_m;
    case PartKind::CenteringRing:
      return std::get<parts::CenteringRing>(value).length_m;
    case PartKind::FinSet:
      // A fin set's length along the body is its root chord.
      return std::get<fins::FinSet>(value).planform.root_chord_m();
    case PartKind::TubeFinSet:
      return std::get<fins::TubeFinSet>(value).length_m;
    case PartKind::LaunchLug: {
      const auto& lug = std::get<parts::LaunchLug>(value);
      return repeated(lug.length_m, lug.count, lug.spacing_m);
    }
    case PartKind::RailButton: {
      const auto& button = std::get<parts::RailButton>(value);
      // Measured from the first button's diameter: two 0.01 m buttons 0.3 m apart span 0.31 m.
      return repeated(button.outer_diameter_m, button.count, button.spacing_m);
    }
    case PartKind::PodSet:
      // A pod set has no length of its own; Component::length_m sums its children instead.
      return 0.0;
    default:
      // Of the kinds handled in this file, the ones left here are the four packed kinds, each of
      // which packing_of recognises.
      return packing_of(*this)->length_m;
  }
}

// Only body parts have a radius here. Every other kind gives nullopt, not an error, while a body
// tube's radius is returned as stored.
std::expected<std::optional<double>, DesignError> Part::max_radius_m() const {
  switch (kind()) {
    case PartKind::BodyTube:
      return std::get<parts::BodyTube>(value).outer_radius_m;
    case PartKind::NoseCone: {
      const auto& nose = std::get<parts::NoseCone>(value);
      // Checked before the profile is built, so a bad value is reported as the nose cone base
      // radius.
      if (!(std::isfinite(nose.base_radius_m) && nose.base_radius_m > 0.0)) {
        return std::unexpected(DesignError::domain("nose cone base radius", nose.base_radius_m));
      }
      QEL_TRY(profile, nose.profile());
      // An ogive that bulges can exceed its base radius.
      return profile.max_radius_m();
    }
    case PartKind::Transition: {
      QEL_TRY(profile, std::get<parts::Transition>(value).profile());
      return profile.max_radius_m();
    }
    default:
      return std::nullopt;
  }
}

std::array<double, 2> Part::lateral_m() const {
  // Inner tubes and packed parts sit off-axis at an offset and angle; every other part lies on the
  // axis.
  if (const auto* tube = as<parts::InnerTube>()) return polar(tube->radial_offset_m, tube->angle_rad);
  if (const auto* packing = packing_of(*this)) return polar(packing->radial_offset_m, packing->angle_rad);
  return {0.0, 0.0};
}

std::optional<double> Part::reach_from_m(double x_m, double y_m) const {
  // The farthest point of a circle from (x, y) is the centre distance plus the radius. A circle of
  // radius 0.01 centred at (0.02, 0) reaches 0.03 from the origin.
  auto reach = [&](std::array<double, 2> centre, double radius) {
    return std::hypot(centre[0] - x_m, centre[1] - y_m) + radius;
  };
  if (const auto* tube = as<parts::InnerTube>()) {
    const auto own = lateral_m();
    // Without a cluster, the tube stands alone at its own position. Otherwise each cluster offset
    // is added to that position, and the widest reach wins.
    if (tube->cluster_m.empty()) return reach(own, tube->outer_radius_m);
    double widest = -std::numeric_limits<double>::infinity();
    for (const auto& offset : tube->cluster_m) {
      const double r = reach({own[0] + offset[0], own[1] + offset[1]}, tube->outer_radius_m);
      if (std::isnan(r) || r > widest) widest = r;  // a NaN reach wins and stays, so it is not hidden
    }
    return widest;
  }
  // A centering ring is centred on the axis.
  if (const auto* ring = as<parts::CenteringRing>()) return reach({0.0, 0.0}, ring->outer_radius_m);
  if (const auto* packing = packing_of(*this)) return reach(lateral_m(), packing->radius_m);
  // Other kinds have no reach.
  return std::nullopt;
}

bool Component::is_auto(AutoDimension dimension) const {
  // A linear search, so a dimension listed twice counts once.
  return std::find(auto_dimensions.begin(), auto_dimensions.end(), dimension) != auto_dimensions.end();
}

double Component::length_m() const {
  if (part.kind() != PartKind::PodSet) return part.length_m();
  double sum = 0.0;
  // Sums the children's part lengths, so a nested pod set adds 0.
  for (const Component& child : children) sum += child.part.length_m();
  return sum;
}

std::expected<MassProperties, DesignError> Overrides::apply(const MassProperties& m, double station_m) const {
  // With no override, the input is returned unchanged and is not revalidated.
  if (!any()) return m;
  MassProperties out = m;
  if (mass_kg) {
    const double kg = *mass_kg;
    if (!(std::isfinite(kg) && kg >= 0.0))
      return std::unexpected(DesignError::domain("mass override (kg)", kg));
    // Inertia scales with mass at a fixed shape, so raising 2 kg to 3 kg multiplies it by 1.5. A
    // zero mass gives no shape to scale, so the inertia is zeroed.
    if (m.mass_kg > 0.0) {
      out.inertia_kg_m2 = m.inertia_kg_m2 * (kg / m.mass_kg);
    } else {
      out.inertia_kg_m2.setZero();
    }
    out.mass_kg = kg;
  }
  if (cg_aft_m) {
    const double c = *cg_aft_m;
    if (!std::isfinite(c)) return std::unexpected(DesignError::domain("center-of-mass override (m)", c));
    // Stored as a negative z: a station of 1.2 m with an offset of 0.1 m gives z = −1.3.
    out.cg_m[2] = -(station_m + c);
  }
  if (cg_xy_m) {
    const auto [x, y] = *cg_xy_m;
    // The value reported is a non-finite one: y when x is finite, otherwise x.
    if (!std::isfinite(x) || !std::isfinite(y)) {
      return std::unexpected(
          DesignError::domain("off-axis center-of-mass override (m)", std::isfinite(x) ? y : x));
    }
    out.cg_m[0] = x;
    out.cg_m[1] = y;
  }
  if (inertia) {
    const InertiaOverride& i = *inertia;
    // Fills the symmetric tensor row by row from six values, replacing the mass-scaled inertia set
    // above.
    out.inertia_kg_m2 << i.xx_kg_m2, i.xy_kg_m2, i.xz_kg_m2,  //
        i.xy_kg_m2, i.yy_kg_m2, i.yz_kg_m2,                   //
        i.xz_kg_m2, i.yz_kg_m2, i.zz_kg_m2;
  }
  // The combined result is validated once, after all overrides are in place.
  QEL_TRY_VOID(out.validate());
  return out;
}

const config::Configuration* Rocket::configuration(std::string_view id) const {
  // Returns the first configuration with a matching id, or null if there is none.
  for (const auto& c : configurations) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

}  // namespace qel_design::tree
