// The laid-out form's queries; the staged layout: stage masses with their overrides, the structural
// mass and the reference diameter; laying a rocket out once for all its configurations.
#include <cmath>
#include <memory>

#include "qel_design/config.hpp"
#include "qel_design/tree/internal.hpp"
#include "qel_text/try.hpp"

namespace qel_design::tree {

// Queries on the laid-out form, the staged layout, and laying a rocket out once for all its
// configurations. A placed component's content copies compose each of its own copies with each
// repeat of its part. Layout lookups go by list index: find by id, the nearest pod-set ancestor
// through parent indices, the parentless body stack, and the pod sets holding motor mounts.
// staged_layout turns per-stage masses into placed stages with overrides, sums them into the
// structural mass and picks the reference diameter. lay_out and into_laid_out check configuration
// ids, place, stage, then wrap the rocket with the layout and shared stage masses.
std::expected<std::vector<Placement>, DesignError> PlacedComponent::contents_copies() const {
  QEL_TRY(inner, repeats(part));
  std::vector<Placement> out;
  // The result has copies × repeats entries, outer-major: two copies of a pod set with three pods
  // give six placements.
  out.reserve(copies.size() * inner.size());
  for (const Placement& outer : copies) {
    for (const Placement& q : inner) out.push_back(compose(outer, q));
  }
  return out;
}

std::pair<std::size_t, const PlacedComponent*> Layout::find(std::string_view id) const {
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (components[i].id == id) return {i, &components[i]};
  }
  // Not found gives the list's size as the index, with a null pointer.
  return {components.size(), nullptr};
}

// Each pod set is listed once, in the order of the first motor mount found under it; mounts
// outside any pod set add nothing.
std::vector<std::size_t> Layout::motor_pod_sets() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!components[i].motor_mount) continue;
    const std::optional<std::size_t> pod_set = pod_set_of(i);
    if (pod_set && std::find(out.begin(), out.end(), *pod_set) == out.end()) out.push_back(*pod_set);
  }
  return out;
}

std::optional<std::size_t> Layout::pod_set_of(std::size_t component) const {
  if (component >= components.size()) return std::nullopt;
  // Parents stand before their children, so the walk ends within the list's length.
  std::optional<std::size_t> at = components[component].parent;
  // The step bound also stops a parent chain that loops, and an out-of-range parent ends the walk.
  for (std::size_t steps = 0; at && *at < components.size() && steps < components.size(); ++steps) {
    if (components[*at].part.kind() == PartKind::PodSet) return at;
    at = components[*at].parent;
  }
  return std::nullopt;
}

std::vector<std::size_t> Layout::body() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!components[i].parent) out.push_back(i);
  }
  return out;
}

std::expected<Layout, DesignError> Rocket::staged_layout(std::vector<PlacedComponent> components,
                                                         const StageMasses& stage_masses) const {
  // Carriers are resolved first, so a faulty parallel stage fails before any mass is used.
  QEL_TRY(carrier_of, carriers());
  Layout out;
  // Stages, masses or extents beyond the shortest of the three lists are ignored.
  const std::size_t n = std::min({stages.size(), stage_masses.masses.size(), stage_masses.extents.size()});
  out.stages.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Stage& stage = stages[i];
    const auto& extent = stage_masses.extents[i];
    // A stage with no extent takes station 0 for both ends and for its overrides.
    const double fore = extent ? extent->first : 0.0;
    const double aft = extent ? extent->second : 0.0;
    const MassProperties m = MassProperties::combine(stage_masses.masses[i]);
    // Overrides apply at the stage's fore station, so cg_aft_m is measured from it.
    auto applied = stage.overrides.apply(m, fore);
    if (!applied) return std::unexpected(within(stage.id, std::move(applied).error()));
    // Finite parts may still sum to more than a double holds.
    if (auto finite = applied->check_finite(); !finite) {
      return std::unexpected(within(stage.id, std::move(finite).error()));
    }
    PlacedStage placed;
    // Left unset for axial stages.
    if (carrier_of[i]) placed.carrier_stage = carrier_of[i]->stage;
    placed.id = stage.id;
    placed.drag_override = stage.drag_override;
    placed.fore_station_m = fore;
    placed.aft_station_m = aft;
    placed.mass = *applied;
    placed.cg_stated = stage.overrides.cg_aft_m.has_value();
    out.stages.push_back(std::move(placed));
  }
  std::vector<MassProperties> stage_mass;
  stage_mass.reserve(out.stages.size());
  for (const PlacedStage& s : out.stages) stage_mass.push_back(s.mass);
  // The structural mass sums the overridden stage masses, so stage overrides reach it.
  out.structural = MassProperties::combine(stage_mass);
  if (auto finite = out.structural.check_finite(); !finite) {
    return std::unexpected(within(name, std::move(finite).error()));
  }

  double d = 0.0;
  // Only parentless components count, and kinds without a largest radius are skipped: radii 0.03
  // and 0.05 give d = 0.1.
  if (std::holds_alternative<ReferenceDiameter::Maximum>(reference_diameter.value)) {
    double largest = 0.0;
    for (const PlacedComponent& c : components) {
      if (c.parent) continue;
      QEL_TRY(r, c.part.max_radius_m());
      if (r && *r > largest) largest = *r;  // a NaN radius never wins
    }
    d = 2.0 * largest;
  } else if (std::holds_alternative<ReferenceDiameter::NoseBase>(reference_diameter.value)) {
    const parts::NoseCone* nose = nullptr;
    for (const PlacedComponent& c : components) {
      // The first parentless nose cone in component order is used.
      if (!c.parent && (nose = c.part.as<parts::NoseCone>()) != nullptr) break;
    }
    if (nose == nullptr) {
      return std::unexpected(
          tree(name, "the reference diameter is the nose base, but there is no nose cone"));
    }
    d = 2.0 * nose->base_radius_m;
  } else {
    d = std::get<ReferenceDiameter::Custom>(reference_diameter.value).diameter_m;
  }
  // Whichever choice was made, the diameter must be finite and positive; a stack with no radius
  // leaves d at 0 and fails here.
  if (!(std::isfinite(d) && d > 0.0))
    return std::unexpected(DesignError::domain("reference diameter (m)", d));

  // Components are moved in only after every check has passed.
  out.components = std::move(components);
  out.length_m = stage_masses.length_m;
  out.reference_diameter_m = d;
  return out;
}

std::expected<Layout, DesignError> Rocket::layout() const {
  QEL_TRY(placed, placed_components());
  // Unlike staged below, this does not check configuration ids.
  return staged_layout(std::move(placed.components), placed.stage_masses);
}

namespace {

struct Staged {
  Layout layout;
  std::shared_ptr<const StageMasses> stage_masses;
};

// The configuration ids checked, the rocket placed and staged, the rocket itself neither copied
// nor taken: a tree too deep to place is refused here, before a recursive copy could exhaust the
// stack.
std::expected<Staged, DesignError> staged(const Rocket& rocket) {
  QEL_TRY_VOID(config::check_configuration_ids(rocket.configurations));
  QEL_TRY(placed, rocket.placed_components());
  QEL_TRY(layout, rocket.staged_layout(std::move(placed.components), placed.stage_masses));
  // The stage masses go behind a const shared pointer so the laid-out rocket can keep them without
  // copying.
  return Staged{std::move(layout), std::make_shared<const StageMasses>(std::move(placed.stage_masses))};
}

}  // namespace

std::expected<config::LaidOut, DesignError> Rocket::lay_out() const {
  QEL_TRY(done, staged(*this));
  return config::LaidOut{*this, std::move(done.layout), std::move(done.stage_masses)};
}

std::expected<config::LaidOut, DesignError> Rocket::into_laid_out() && {
  // Staging runs on the rocket before it is handed over by move, so placement sees it intact.
  QEL_TRY(done, staged(*this));
  return config::LaidOut{std::move(*this), std::move(done.layout), std::move(done.stage_masses)};
}

}  // namespace qel_design::tree
