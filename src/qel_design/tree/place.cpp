// Placement: the checked tree's body stack stacked fore to aft, every attached part placed by
// its position, clusters and pods repeated, masses computed once and summed up the tree.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "qel_design/tree/internal.hpp"
#include "qel_text/try.hpp"

namespace qel_design::tree {

namespace {

template <class T>
std::unexpected<DesignError> fail_within(const std::string& id, std::expected<T, DesignError>&& result) {
  return std::unexpected(within(id, std::move(result).error()));
}

// What a parent offers the radii of what it holds: a bore, or the outer profile of a shell
// nose cone or transition with its wall thickness.
struct Room {
  std::optional<double> bore_m;
  std::optional<shapes::Profile> outer;  // nose cone or transition
  std::optional<double> shell_m;         // the shell's thickness, when the wall is a shell
};

std::optional<double> shell_of(const solids::Wall& wall) {
  if (const auto* shell = std::get_if<solids::Shell>(&wall)) return shell->thickness_m;
  return std::nullopt;
}

class Placer {
 public:
  Placer(std::vector<PlacedComponent>& placed, const ParallelByCarrier& parallel,
         std::vector<ParallelRecord>& records)
      : placed_(placed), parallel_(parallel), records_(records) {}

  std::expected<MassProperties, DesignError> finish(std::size_t x, const Component& c);

 private:
  std::vector<PlacedComponent>& placed_;
  const ParallelByCarrier& parallel_;
  std::vector<ParallelRecord>& records_;
};

std::expected<MassProperties, DesignError> Placer::finish(std::size_t x, const Component& c) {
  struct Child {
    const Component* component;
    std::optional<std::size_t> parallel_stage;
  };
  std::vector<Child> children;
  children.reserve(c.children.size());
  for (const Component& child : c.children) children.push_back({&child, std::nullopt});
  if (const auto found = parallel_.find(c.id); found != parallel_.end()) {
    for (const ParallelPod& pod : found->second) children.push_back({&pod.component, pod.stage});
  }

  // The placed entry grows the list below, so what is needed of it is copied now.
  const Part part = placed_[x].part;
  const PartKind kind = part.kind();
  const double t_m = placed_[x].station_m;
  const double l_m = placed_[x].length_m;
  const std::size_t stage = placed_[x].stage;
  const std::array<double, 2> centre = part.lateral_m();

  Room room;
  if (const auto* tube = part.as<parts::BodyTube>()) room.bore_m = tube->outer_radius_m - tube->thickness_m;
  if (const auto* tube = part.as<parts::InnerTube>()) room.bore_m = tube->outer_radius_m - tube->thickness_m;

  auto repeat = repeats(part);
  if (!repeat) return fail_within(c.id, std::move(repeat));
  auto contents = placed_[x].contents_copies();
  if (!contents) return fail_within(c.id, std::move(contents));

  if (const auto* nose = part.as<parts::NoseCone>()) {
    auto profile = nose->profile();
    if (!profile) return fail_within(c.id, std::move(profile));
    room.outer = *profile;
    room.shell_m = shell_of(nose->wall);
  } else if (const auto* transition = part.as<parts::Transition>()) {
    auto profile = transition->profile();
    if (!profile) return fail_within(c.id, std::move(profile));
    room.outer = *profile;
    room.shell_m = shell_of(transition->wall);
  }

  // The component's overrides applied to `m`: a packed part's packing refilled, then the stated values.
  auto overridden = [&](const MassProperties& m) -> std::expected<MassProperties, DesignError> {
    auto packed = packed_for_override(part, c.overrides.mass_kg, m, t_m);
    if (!packed) return fail_within(c.id, std::move(packed));
    auto applied = c.overrides.apply(*packed, t_m);
    if (!applied) return fail_within(c.id, std::move(applied));
    return *applied;
  };

  // The component's own mass, after its own overrides when they leave the children out.
  MassProperties own = placed_[x].own;
  if (!c.overrides_include_children) {
    QEL_TRY(applied, overridden(own));
    own = applied;
  }

  // Stations and lengths of the children.
  const std::size_t n = children.size();
  std::vector<double> station(n);
  std::vector<double> length(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Component& child = *children[i].component;
    const double l = child.length_m();
    if (!(std::isfinite(l) && l >= 0.0)) {
      return std::unexpected(within(child.id, DesignError::domain("attached part length", l)));
    }
    const double previous_end = i == 0 ? t_m : station[i - 1] + length[i - 1];
    double s = 0.0;
    if (kind == PartKind::PodSet) {
      s = previous_end;  // the pod's body stack stacks; positions are not read
    } else {
      if (!child.position) return std::unexpected(tree(child.id, "an attached part needs a position"));
      s = std::visit(
          [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Position::Top>) {
              return t_m + p.aft_offset_m;
            } else if constexpr (std::is_same_v<P, Position::Middle>) {
              return t_m + 0.5 * (l_m - l) + p.aft_offset_m;
            } else if constexpr (std::is_same_v<P, Position::Bottom>) {
              return t_m + l_m - l + p.aft_offset_m;
            } else if constexpr (std::is_same_v<P, Position::After>) {
              return previous_end + p.aft_offset_m;
            } else {
              return p.station_m;
            }
          },
          child.position->value);
    }
    if (!std::isfinite(s)) {
      return std::unexpected(within(child.id, DesignError::domain("attached part position (m)", s)));
    }
    station[i] = s;
    length[i] = l;
  }

  std::vector<Part> child_parts;
  std::vector<const Component*> members;
  child_parts.reserve(n);
  members.reserve(n);
  for (const Child& child : children) {
    child_parts.push_back(child.component->part);
    members.push_back(child.component);
  }
  if (kind == PartKind::PodSet) {
    QEL_TRY_VOID(resolve_body_radii(child_parts, members));
    QEL_TRY_VOID(resolve_shoulders(child_parts, members));
  }

  auto no_bore = [&](const std::string& id) {
    return std::unexpected(
        tree(id, "an automatic radius needs a tube's inner radius, and a " + std::string(tag(kind)) + " has none"));
  };

  // The radius a child has room for inside this component, over its span.
  auto room_radius = [&](std::size_t i) -> std::expected<double, DesignError> {
    if (room.outer && room.shell_m) {
      const double p = room.outer->length_m();
      const double f1 = std::clamp((station[i] - t_m) / p, 0.0, 1.0);
      const double f2 = std::clamp((station[i] + length[i] - t_m) / p, 0.0, 1.0);
      const double r = std::min(room.outer->radius_m(f1 * p), room.outer->radius_m(f2 * p)) - *room.shell_m;
      return r < 0.0 ? 0.0 : r;
    }
    if (room.bore_m) return *room.bore_m;
    return no_bore(members[i]->id);
  };

  for (std::size_t i = 0; i < n; ++i) {
    if (!members[i]->is_auto(AutoDimension::OuterRadius)) continue;
    if (auto* tube = child_parts[i].as<parts::InnerTube>()) {
      QEL_TRY(r, room_radius(i));
      tube->outer_radius_m = r;
      tube->thickness_m = std::min(tube->thickness_m, r);
    } else if (auto* ring = child_parts[i].as<parts::CenteringRing>()) {
      QEL_TRY(r, room_radius(i));
      ring->outer_radius_m = r;
    } else if (auto* tube_fins = child_parts[i].as<fins::TubeFinSet>()) {
      const auto* carrier = part.as<parts::BodyTube>();
      if (carrier == nullptr) {
        return std::unexpected(tree(members[i]->id, "an automatic tube fin radius needs a body tube to ring"));
      }
      const double big_r = carrier->outer_radius_m;
      double r = big_r;
      if (tube_fins->count >= 3) {
        // Tubes that touch the body and each other.
        const double s = std::sin(std::numbers::pi / tube_fins->count);
        r = big_r * s / (1.0 - s);
      }
      tube_fins->outer_radius_m = r;
      tube_fins->thickness_m = std::min(tube_fins->thickness_m, r);
    }
  }

  std::vector<MassProperties> masses;
  masses.reserve(n + 1);
  masses.push_back(own);
  for (std::size_t i = 0; i < n; ++i) {
    const Component& child = *members[i];
    Part& child_part = child_parts[i];
    const PartKind child_kind = child_part.kind();

    if (auto* ring = child_part.as<parts::CenteringRing>(); ring && child.is_auto(AutoDimension::InnerRadius)) {
      // The widest centred inner tube beside it that it rings.
      std::optional<double> widest;
      for (std::size_t j = 0; j < n; ++j) {
        const auto* tube = child_parts[j].as<parts::InnerTube>();
        if (j == i || tube == nullptr || tube->radial_offset_m != 0.0) continue;
        if (!(tube->outer_radius_m < ring->outer_radius_m)) continue;
        const double fore = std::max(station[i], station[j]);
        const double aft = std::min(station[i] + length[i], station[j] + length[j]);
        if (!(fore < aft)) continue;
        if (!widest || tube->outer_radius_m > *widest) widest = tube->outer_radius_m;
      }
      ring->inner_radius_m = widest.value_or(0.0);
    }
    if (is_packed(child_kind) && child.is_auto(AutoDimension::PackedRadius)) {
      if (!room.bore_m) return no_bore(child.id);
      const std::array<double, 2> at = child_part.lateral_m();
      const double r = *room.bore_m - std::hypot(at[0] - centre[0], at[1] - centre[1]);
      if (!(std::isfinite(r) && r > 0.0)) {
        return std::unexpected(
            tree(child.id, "an automatic packed radius needs a radial offset inside the parent's bore"));
      }
      packing_of(child_part)->radius_m = r;
    }

    std::optional<double> body_radius;
    if (part_class(child_kind) == PartClass::External) {
      const auto* fin_set = child_part.as<fins::FinSet>();
      if (fin_set && room.outer) {
        auto r = fin_set->root_radius_on(*room.outer, station[i] - t_m);
        if (!r) return fail_within(child.id, std::move(r));
        body_radius = *r;
      } else {
        if (fin_set) {
          auto level = fin_set->check_level_root();
          if (!level) return fail_within(child.id, std::move(level));
        }
        const auto* carrier = part.as<parts::BodyTube>();
        if (carrier == nullptr) return std::unexpected(tree(child.id, "external parts attach to a body tube"));
        body_radius = carrier->outer_radius_m;
      }
    }

    auto m = child_part.mass_properties(body_radius);
    if (!m) return fail_within(child.id, std::move(m));
    m->cg_m[2] -= station[i];

    PlacedComponent entry;
    entry.parent = x;
    entry.body_radius_m = body_radius;
    entry.motor_mount = child.motor_mount;
    entry.part = child_part;
    entry.finish = child.finish.value_or(finish::default_finish);
    entry.id = child.id;
    entry.name = child.name;
    entry.copies = *contents;
    entry.drag_override = child.drag_override;
    entry.stage = children[i].parallel_stage.value_or(stage);
    entry.station_m = station[i];
    entry.length_m = length[i];
    entry.own = *m;
    entry.total = *m;
    entry.cg_stated = child.overrides.cg_aft_m.has_value();
    placed_.push_back(std::move(entry));

    QEL_TRY(result, finish(placed_.size() - 1, child));
    // Repeats of this component (cluster tubes, pods) are copies of the summed subtree.
    result = result.placed(*repeat);
    if (children[i].parallel_stage) {
      records_.push_back({*children[i].parallel_stage, result, station[i], station[i] + length[i]});
    } else {
      masses.push_back(result);
    }
  }

  MassProperties total = MassProperties::combine(masses);
  if (c.overrides_include_children) {
    QEL_TRY(applied, overridden(total));
    total = applied;
  }
  PlacedComponent& self = placed_[x];
  self.own = own.placed(self.copies);
  self.total = total.placed(self.copies);
  // Each part is finite on its own, but its copies far off the axis or the sum of huge parts may
  // not be.
  for (const MassProperties* m : {&self.own, &self.total}) {
    if (auto finite = m->check_finite(); !finite) return fail_within(c.id, std::move(finite));
  }
  return total;
}

}  // namespace

Placement compose(const Placement& outer, const Placement& inner) {
  const double c = std::cos(outer.roll_rad);
  const double s = std::sin(outer.roll_rad);
  return Placement{outer.x_m + (inner.x_m * c - inner.y_m * s), outer.y_m + (inner.x_m * s + inner.y_m * c),
                   outer.roll_rad + inner.roll_rad};
}

std::vector<Placement> one_copy() { return {Placement{}}; }

std::expected<std::vector<Placement>, DesignError> repeats(const Part& part) {
  if (const auto* tube = part.as<parts::InnerTube>()) {
    QEL_TRY(offsets, tube->tubes_m());
    std::vector<Placement> out;
    out.reserve(offsets.size());
    for (const auto& o : offsets) out.push_back(Placement{o[0], o[1], 0.0});
    return out;
  }
  if (const auto* pods = part.as<parts::PodSet>()) return pods->pods();
  return one_copy();
}

std::expected<MassProperties, DesignError> place(const Part& part, std::string_view id, double station_m) {
  auto m = part.mass_properties(std::nullopt);
  if (!m) return std::unexpected(within(std::string(id), std::move(m).error()));
  m->cg_m[2] -= station_m;
  return *m;
}

std::expected<MassProperties, DesignError> packed_for_override(const Part& part, std::optional<double> mass_kg,
                                                               const MassProperties& m, double station_m) {
  const parts::Packing* packing = packing_of(part);
  if (packing == nullptr || !mass_kg) return m;
  if (!(std::isfinite(*mass_kg) && *mass_kg >= 0.0)) {
    return std::unexpected(DesignError::domain("mass override (kg)", *mass_kg));
  }
  QEL_TRY(packed, packing->place(*mass_kg));
  packed.cg_m[2] -= station_m;
  return packed;
}

std::expected<MassProperties, DesignError> finish(std::vector<PlacedComponent>& placed, std::size_t index,
                                                  const Component& component, const ParallelByCarrier& parallel,
                                                  std::vector<ParallelRecord>& records) {
  return Placer(placed, parallel, records).finish(index, component);
}

std::expected<Placed, DesignError> Rocket::placed_components() const {
  if (stages.empty()) return std::unexpected(tree(name, "a rocket needs at least one stage"));
  std::set<std::string, std::less<>> ids;
  for (const Stage& stage : stages) {
    if (stage.components.empty()) {
      return std::unexpected(tree(stage.id, "a stage needs at least one body component"));
    }
    if (stage.parallel) continue;
    QEL_TRY_VOID(unique(ids, stage.id));
    for (const Component& c : stage.components) {
      QEL_TRY_VOID(check_node(ids, c, std::nullopt, 0, false));
    }
  }
  QEL_TRY(carrier_of, carriers());

  ParallelByCarrier parallel;
  for (std::size_t s = 0; s < stages.size(); ++s) {
    const Stage& stage = stages[s];
    if (!stage.parallel || !carrier_of[s]) continue;
    const Carrier& carrier = *carrier_of[s];
    const Component& tube = stages[carrier.stage].components[carrier.component];
    if (std::holds_alternative<Position::After>(stage.parallel->position.value)) {
      return std::unexpected(tree(stage.id, "a parallel stage is placed along the tube it hangs on, not after a sibling"));
    }
    if (stages[carrier.stage].overrides.any() || (tube.overrides.any() && tube.overrides_include_children)) {
      return std::unexpected(tree(stage.id, "a parallel stage hangs on `" + tube.id +
                                                "`, under a mass override that covers what the tube or its stage "
                                                "holds, which doesn't say whether it covers the parallel stage"));
    }
    Component pod;
    pod.id = stage.id;
    pod.name = stage.name;
    pod.part = stage.parallel->pods;
    pod.position = stage.parallel->position;
    // The pod set and the stage's components are checked as check_node would check the pod set
    // holding them, but before the components are copied into it: a tree too deep to place must be
    // refused before a recursive copy could exhaust the stack.
    QEL_TRY_VOID(check_node(ids, pod, PartKind::BodyTube, 1, false));
    for (const Component& c : stage.components) {
      QEL_TRY_VOID(check_node(ids, c, PartKind::PodSet, 2, true));
    }
    pod.children = stage.components;
    parallel[tube.id].push_back(ParallelPod{s, std::move(pod)});
  }

  // The axial body stack, its parts copied so that the stored tree keeps its values.
  std::vector<const Component*> members;
  std::vector<std::size_t> member_stage;
  std::vector<Part> parts;
  for (std::size_t s = 0; s < stages.size(); ++s) {
    if (stages[s].parallel) continue;
    for (const Component& c : stages[s].components) {
      members.push_back(&c);
      member_stage.push_back(s);
      parts.push_back(c.part);
    }
  }
  QEL_TRY_VOID(resolve_body_radii(parts, members));
  QEL_TRY_VOID(resolve_shoulders(parts, members));

  Placed out;
  out.stage_masses.masses.resize(stages.size());
  out.stage_masses.extents.resize(stages.size());
  std::vector<ParallelRecord> records;
  double s = 0.0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Component& c = *members[i];
    const double l = parts[i].length_m();
    if (!(std::isfinite(l) && l > 0.0)) {
      return std::unexpected(within(c.id, DesignError::domain("body component length", l)));
    }
    QEL_TRY(m, place(parts[i], c.id, s));
    PlacedComponent entry;
    entry.motor_mount = c.motor_mount;
    entry.part = parts[i];
    entry.finish = c.finish.value_or(finish::default_finish);
    entry.id = c.id;
    entry.name = c.name;
    entry.copies = one_copy();
    entry.drag_override = c.drag_override;
    entry.stage = member_stage[i];
    entry.station_m = s;
    entry.length_m = l;
    entry.own = m;
    entry.total = m;
    entry.cg_stated = c.overrides.cg_aft_m.has_value();
    out.components.push_back(std::move(entry));
    QEL_TRY(total, finish(out.components, out.components.size() - 1, c, parallel, records));
    out.stage_masses.masses[member_stage[i]].push_back(total);
    auto& extent = out.stage_masses.extents[member_stage[i]];
    if (!extent) extent = std::pair{s, s};
    extent->second = s + l;
    s += l;
  }
  for (const ParallelRecord& r : records) {
    out.stage_masses.masses[r.stage].push_back(r.mass);
    out.stage_masses.extents[r.stage] = std::pair{r.fore_m, r.aft_m};
  }
  out.stage_masses.length_m = s;
  return out;
}

}  // namespace qel_design::tree
