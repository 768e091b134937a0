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

// The component being finished, as read before its placed entry can move: the list of placed
// components grows while its children are placed.
struct Parent {
  const Component& component;
  std::size_t index = 0;
  Part part;
  PartKind kind;
  double station_m = 0.0;
  double length_m = 0.0;
  std::size_t stage = 0;
  std::array<double, 2> centre{};
  Room room{};
  std::vector<Placement> repeat{};    // of what it holds (cluster tubes, pods)
  std::vector<Placement> contents{};  // where what it holds stands: its copies times `repeat`
};

// What a component holds in placement order: its children, then the parallel stages it carries.
// The parts are copies whose automatic dimensions are set here; the stored tree keeps its values.
struct Children {
  std::vector<const Component*> members;
  std::vector<std::optional<std::size_t>> parallel_stage;  // the parallel stage a pod set is
  std::vector<Part> parts;
  std::vector<double> station_m;
  std::vector<double> length_m;

  std::size_t size() const { return members.size(); }
};

// The station of a child of length `length_m` by its position in the parent; `previous_end_m`
// is where the child before it ends (the parent's fore end for the first).
double station_by_position(const Position& position, const Parent& parent, double length_m,
                           double previous_end_m) {
  const double t_m = parent.station_m;
  return std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, Position::Top>) {
          return t_m + p.aft_offset_m;
        } else if constexpr (std::is_same_v<P, Position::Middle>) {
          return t_m + 0.5 * (parent.length_m - length_m) + p.aft_offset_m;
        } else if constexpr (std::is_same_v<P, Position::Bottom>) {
          return t_m + parent.length_m - length_m + p.aft_offset_m;
        } else if constexpr (std::is_same_v<P, Position::After>) {
          return previous_end_m + p.aft_offset_m;
        } else {
          return p.station_m;
        }
      },
      position.value);
}

std::unexpected<DesignError> no_bore(const Parent& parent, const std::string& id) {
  return std::unexpected(tree(id, "an automatic radius needs a tube's inner radius, and a " +
                                      std::string(tag(parent.kind)) + " has none"));
}

// The radius child i has room for inside the parent, over its span.
std::expected<double, DesignError> room_radius(const Parent& parent, const Children& children,
                                               std::size_t i) {
  const Room& room = parent.room;
  if (room.outer && room.shell_m) {
    const double p = room.outer->length_m();
    const double s = children.station_m[i];
    const double f1 = std::clamp((s - parent.station_m) / p, 0.0, 1.0);
    const double f2 = std::clamp((s + children.length_m[i] - parent.station_m) / p, 0.0, 1.0);
    const double r = std::min(room.outer->radius_m(f1 * p), room.outer->radius_m(f2 * p)) - *room.shell_m;
    return r < 0.0 ? 0.0 : r;
  }
  if (room.bore_m) return *room.bore_m;
  return no_bore(parent, children.members[i]->id);
}

class Placer {
 public:
  Placer(std::vector<PlacedComponent>& placed, const ParallelByCarrier& parallel,
         std::vector<ParallelRecord>& records)
      : placed_(placed), parallel_(parallel), records_(records) {}

  std::expected<MassProperties, DesignError> finish(std::size_t x, const Component& c);

 private:
  std::expected<Parent, DesignError> parent_of(std::size_t x, const Component& c) const;
  Children children_of(const Component& c) const;
  static std::expected<MassProperties, DesignError> overridden(const Parent& parent, const MassProperties& m);
  static std::expected<void, DesignError> set_spans(const Parent& parent, Children& children);
  static std::expected<void, DesignError> resolve_pod_stack(const Parent& parent, Children& children);
  static std::expected<void, DesignError> set_outer_radii(const Parent& parent, Children& children);
  static void set_ring_inner_radius(Children& children, std::size_t i);
  static std::expected<void, DesignError> set_packed_radius(const Parent& parent, Children& children,
                                                            std::size_t i);
  static std::expected<std::optional<double>, DesignError> body_radius_of(const Parent& parent,
                                                                          const Children& children,
                                                                          std::size_t i);
  std::expected<MassProperties, DesignError> place_child(const Parent& parent, Children& children,
                                                         std::size_t i);
  std::expected<MassProperties, DesignError> close(const Parent& parent, const MassProperties& own,
                                                   std::span<const MassProperties> masses);

  std::vector<PlacedComponent>& placed_;
  const ParallelByCarrier& parallel_;
  std::vector<ParallelRecord>& records_;
};

std::expected<MassProperties, DesignError> Placer::finish(std::size_t x, const Component& c) {
  Children children = children_of(c);
  QEL_TRY(parent, parent_of(x, c));

  // The component's own mass, after its own overrides when they leave the children out.
  MassProperties own = placed_[x].own;
  if (!c.overrides_include_children) {
    QEL_TRY(applied, overridden(parent, own));
    own = applied;
  }

  QEL_TRY_VOID(set_spans(parent, children));
  QEL_TRY_VOID(resolve_pod_stack(parent, children));
  QEL_TRY_VOID(set_outer_radii(parent, children));

  std::vector<MassProperties> masses;
  masses.reserve(children.size() + 1);
  masses.push_back(own);
  for (std::size_t i = 0; i < children.size(); ++i) {
    QEL_TRY(result, place_child(parent, children, i));
    if (children.parallel_stage[i]) {
      records_.push_back({*children.parallel_stage[i], result, children.station_m[i],
                          children.station_m[i] + children.length_m[i]});
    } else {
      masses.push_back(result);
    }
  }
  return close(parent, own, masses);
}

Children Placer::children_of(const Component& c) const {
  Children out;
  const auto add = [&](const Component& child, std::optional<std::size_t> parallel_stage) {
    out.members.push_back(&child);
    out.parallel_stage.push_back(parallel_stage);
  };
  for (const Component& child : c.children) add(child, std::nullopt);
  if (const auto found = parallel_.find(c.id); found != parallel_.end()) {
    for (const ParallelPod& pod : found->second) add(pod.component, pod.stage);
  }
  return out;
}

std::expected<Parent, DesignError> Placer::parent_of(std::size_t x, const Component& c) const {
  const PlacedComponent& entry = placed_[x];
  Parent out{c, x, entry.part, entry.part.kind()};
  out.station_m = entry.station_m;
  out.length_m = entry.length_m;
  out.stage = entry.stage;
  out.centre = out.part.lateral_m();
  if (const auto* tube = out.part.as<parts::BodyTube>()) {
    out.room.bore_m = tube->outer_radius_m - tube->thickness_m;
  }
  if (const auto* tube = out.part.as<parts::InnerTube>()) {
    out.room.bore_m = tube->outer_radius_m - tube->thickness_m;
  }

  auto repeat = repeats(out.part);
  if (!repeat) return fail_within(c.id, std::move(repeat));
  out.repeat = std::move(*repeat);
  auto contents = entry.contents_copies();
  if (!contents) return fail_within(c.id, std::move(contents));
  out.contents = std::move(*contents);

  if (const auto* nose = out.part.as<parts::NoseCone>()) {
    auto profile = nose->profile();
    if (!profile) return fail_within(c.id, std::move(profile));
    out.room.outer = *profile;
    out.room.shell_m = shell_of(nose->wall);
  } else if (const auto* transition = out.part.as<parts::Transition>()) {
    auto profile = transition->profile();
    if (!profile) return fail_within(c.id, std::move(profile));
    out.room.outer = *profile;
    out.room.shell_m = shell_of(transition->wall);
  }
  return out;
}

// The component's overrides applied to `m`: a packed part's packing refilled, then the stated values.
std::expected<MassProperties, DesignError> Placer::overridden(const Parent& parent, const MassProperties& m) {
  const Component& c = parent.component;
  auto packed = packed_for_override(parent.part, c.overrides.mass_kg, m, parent.station_m);
  if (!packed) return fail_within(c.id, std::move(packed));
  auto applied = c.overrides.apply(*packed, parent.station_m);
  if (!applied) return fail_within(c.id, std::move(applied));
  return *applied;
}

// Stations and lengths of the children.
std::expected<void, DesignError> Placer::set_spans(const Parent& parent, Children& children) {
  const std::size_t n = children.size();
  children.station_m.resize(n);
  children.length_m.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Component& child = *children.members[i];
    const double l = child.length_m();
    if (!(std::isfinite(l) && l >= 0.0)) {
      return std::unexpected(within(child.id, DesignError::domain("attached part length", l)));
    }
    const double previous_end =
        i == 0 ? parent.station_m : children.station_m[i - 1] + children.length_m[i - 1];
    double s = 0.0;
    if (parent.kind == PartKind::PodSet) {
      s = previous_end;  // the pod's body stack stacks; positions are not read
    } else {
      if (!child.position) return std::unexpected(tree(child.id, "an attached part needs a position"));
      s = station_by_position(*child.position, parent, l, previous_end);
    }
    if (!std::isfinite(s)) {
      return std::unexpected(within(child.id, DesignError::domain("attached part position (m)", s)));
    }
    children.station_m[i] = s;
    children.length_m[i] = l;
  }
  return {};
}

// The parts copied; a pod set's children are a body stack of their own.
std::expected<void, DesignError> Placer::resolve_pod_stack(const Parent& parent, Children& children) {
  children.parts.reserve(children.size());
  for (const Component* child : children.members) children.parts.push_back(child->part);
  if (parent.kind == PartKind::PodSet) {
    QEL_TRY_VOID(resolve_body_radii(children.parts, children.members));
    QEL_TRY_VOID(resolve_shoulders(children.parts, children.members));
  }
  return {};
}

// The automatic outer radii: inner tubes and rings fill the room inside the parent, tube fins
// ring the body tube.
std::expected<void, DesignError> Placer::set_outer_radii(const Parent& parent, Children& children) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Component& member = *children.members[i];
    if (!member.is_auto(AutoDimension::OuterRadius)) continue;
    Part& child_part = children.parts[i];
    if (auto* tube = child_part.as<parts::InnerTube>()) {
      QEL_TRY(r, room_radius(parent, children, i));
      tube->outer_radius_m = r;
      tube->thickness_m = std::min(tube->thickness_m, r);
    } else if (auto* ring = child_part.as<parts::CenteringRing>()) {
      QEL_TRY(r, room_radius(parent, children, i));
      ring->outer_radius_m = r;
    } else if (auto* tube_fins = child_part.as<fins::TubeFinSet>()) {
      const auto* carrier = parent.part.as<parts::BodyTube>();
      if (carrier == nullptr) {
        return std::unexpected(tree(member.id, "an automatic tube fin radius needs a body tube to ring"));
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
  return {};
}

// An automatic ring inner radius: the widest centred inner tube beside it that it rings.
void Placer::set_ring_inner_radius(Children& children, std::size_t i) {
  auto* ring = children.parts[i].as<parts::CenteringRing>();
  if (ring == nullptr || !children.members[i]->is_auto(AutoDimension::InnerRadius)) return;
  std::optional<double> widest;
  for (std::size_t j = 0; j < children.size(); ++j) {
    const auto* tube = children.parts[j].as<parts::InnerTube>();
    if (j == i || tube == nullptr || tube->radial_offset_m != 0.0) continue;
    if (!(tube->outer_radius_m < ring->outer_radius_m)) continue;
    const double fore = std::max(children.station_m[i], children.station_m[j]);
    const double aft =
        std::min(children.station_m[i] + children.length_m[i], children.station_m[j] + children.length_m[j]);
    if (!(fore < aft)) continue;
    if (!widest || tube->outer_radius_m > *widest) widest = tube->outer_radius_m;
  }
  ring->inner_radius_m = widest.value_or(0.0);
}

// An automatic packed radius: what the parent's bore leaves beside the part's offset.
std::expected<void, DesignError> Placer::set_packed_radius(const Parent& parent, Children& children,
                                                           std::size_t i) {
  const Component& child = *children.members[i];
  Part& child_part = children.parts[i];
  if (!is_packed(child_part.kind()) || !child.is_auto(AutoDimension::PackedRadius)) return {};
  if (!parent.room.bore_m) return no_bore(parent, child.id);
  const std::array<double, 2> at = child_part.lateral_m();
  const double r = *parent.room.bore_m - std::hypot(at[0] - parent.centre[0], at[1] - parent.centre[1]);
  if (!(std::isfinite(r) && r > 0.0)) {
    return std::unexpected(
        tree(child.id, "an automatic packed radius needs a radial offset inside the parent's bore"));
  }
  packing_of(child_part)->radius_m = r;
  return {};
}

// The radius of the body an external part sits on; nothing for the others.
std::expected<std::optional<double>, DesignError> Placer::body_radius_of(const Parent& parent,
                                                                         const Children& children,
                                                                         std::size_t i) {
  const Component& child = *children.members[i];
  const Part& child_part = children.parts[i];
  if (part_class(child_part.kind()) != PartClass::External) return std::nullopt;
  const auto* fin_set = child_part.as<fins::FinSet>();
  if (fin_set && parent.room.outer) {
    auto r = fin_set->root_radius_on(*parent.room.outer, children.station_m[i] - parent.station_m);
    if (!r) return fail_within(child.id, std::move(r));
    return *r;
  }
  if (fin_set) {
    auto level = fin_set->check_level_root();
    if (!level) return fail_within(child.id, std::move(level));
  }
  const auto* carrier = parent.part.as<parts::BodyTube>();
  if (carrier == nullptr) return std::unexpected(tree(child.id, "external parts attach to a body tube"));
  return carrier->outer_radius_m;
}

// Child i's automatic radii set, its entry appended and what it holds finished: its mass with
// everything attached over the parent's repeats.
std::expected<MassProperties, DesignError> Placer::place_child(const Parent& parent, Children& children,
                                                               std::size_t i) {
  const Component& child = *children.members[i];
  set_ring_inner_radius(children, i);
  QEL_TRY_VOID(set_packed_radius(parent, children, i));
  QEL_TRY(body_radius, body_radius_of(parent, children, i));

  const Part& child_part = children.parts[i];
  auto m = child_part.mass_properties(body_radius);
  if (!m) return fail_within(child.id, std::move(m));
  m->cg_m[2] -= children.station_m[i];

  PlacedComponent entry;
  entry.parent = parent.index;
  entry.body_radius_m = body_radius;
  entry.motor_mount = child.motor_mount;
  entry.part = child_part;
  entry.finish = child.finish.value_or(finish::default_finish);
  entry.id = child.id;
  entry.name = child.name;
  entry.copies = parent.contents;
  entry.drag_override = child.drag_override;
  entry.stage = children.parallel_stage[i].value_or(parent.stage);
  entry.station_m = children.station_m[i];
  entry.length_m = children.length_m[i];
  entry.own = *m;
  entry.total = *m;
  entry.cg_stated = child.overrides.cg_aft_m.has_value();
  placed_.push_back(std::move(entry));

  QEL_TRY(result, finish(placed_.size() - 1, child));
  // Repeats of this component (cluster tubes, pods) are copies of the summed subtree.
  return result.placed(parent.repeat);
}

// The component's total after overrides that cover its children; its entry's own and total
// masses over its copies.
std::expected<MassProperties, DesignError> Placer::close(const Parent& parent, const MassProperties& own,
                                                         std::span<const MassProperties> masses) {
  MassProperties total = MassProperties::combine(masses);
  if (parent.component.overrides_include_children) {
    QEL_TRY(applied, overridden(parent, total));
    total = applied;
  }
  PlacedComponent& self = placed_[parent.index];
  self.own = own.placed(self.copies);
  self.total = total.placed(self.copies);
  // Each part is finite on its own, but its copies far off the axis or the sum of huge parts may
  // not be.
  for (const MassProperties* m : {&self.own, &self.total}) {
    if (auto finite = m->check_finite(); !finite) return fail_within(parent.component.id, std::move(finite));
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

std::expected<MassProperties, DesignError> packed_for_override(const Part& part,
                                                               std::optional<double> mass_kg,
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
                                                  const Component& component,
                                                  const ParallelByCarrier& parallel,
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
      return std::unexpected(
          tree(stage.id, "a parallel stage is placed along the tube it hangs on, not after a sibling"));
    }
    if (stages[carrier.stage].overrides.any() || (tube.overrides.any() && tube.overrides_include_children)) {
      return std::unexpected(
          tree(stage.id, "a parallel stage hangs on `" + tube.id +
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
