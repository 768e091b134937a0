// The structural checks of a design tree, the carriers of parallel stages, and the automatic
// body and shoulder radii of a body stack.
#include <map>

#include "qel_design/tree/internal.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_design::tree {

namespace {

// check_node refuses any component whose depth reaches this value, so nesting stops at 32 levels
// counted from the depth the caller starts with.
constexpr std::size_t max_depth = 32;

std::string kind_text(PartKind kind) { return std::string(tag(kind)); }

// Internal parts may sit only inside these four kinds; check_node refuses one under any other
// parent.
bool can_hold_internal(PartKind parent) {
  return parent == PartKind::NoseCone || parent == PartKind::BodyTube || parent == PartKind::Transition ||
         parent == PartKind::InnerTube;
}

// The body radii of a stack as far as fixed values and neighbours determine them.
struct Radii {
  // The radius at each member's forward end, indexed like the stack; a nose cone's is always 0 and
  // a body tube's always equals its aft value.
  std::vector<std::optional<double>> fore;
  std::vector<std::optional<double>> aft;
};

Radii settle(std::span<const Part> parts, std::span<const Component* const> members) {
  const std::size_t n = parts.size();
  Radii r{std::vector<std::optional<double>>(n), std::vector<std::optional<double>>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const Component& c = *members[i];
    if (const auto* nose = parts[i].as<parts::NoseCone>()) {
      r.fore[i] = 0.0;  // the tip
      // The nose's base is its aft radius, known only when not automatic.
      if (!c.is_auto(AutoDimension::BaseRadius)) r.aft[i] = nose->base_radius_m;
    } else if (const auto* tube = parts[i].as<parts::BodyTube>()) {
      // A body tube has one radius, so both ends are set together.
      if (!c.is_auto(AutoDimension::OuterRadius)) r.fore[i] = r.aft[i] = tube->outer_radius_m;
    } else if (const auto* t = parts[i].as<parts::Transition>()) {
      if (!c.is_auto(AutoDimension::ForeRadius)) r.fore[i] = t->fore_radius_m;
      if (!c.is_auto(AutoDimension::AftRadius)) r.aft[i] = t->aft_radius_m;
    }
  }
  // Passes run fore to aft until nothing moves; only then may a body tube take its radius from
  // the aft side. Each pass or step sets at least one radius, so this ends.
  while (true) {
    bool changed = true;
    while (changed) {
      changed = false;
      for (std::size_t i = 0; i < n; ++i) {
        const PartKind kind = parts[i].kind();
        // Reads the current state, so a value set for member i-1 earlier in the same pass already
        // reaches member i; one pass can carry a radius all the way aft.
        const std::optional<double> next_fore = i + 1 < n ? r.fore[i + 1] : std::nullopt;
        const std::optional<double> prev_aft = i > 0 ? r.aft[i - 1] : std::nullopt;
        // A nose cone only ever takes its base from the member behind it.
        if (kind == PartKind::NoseCone) {
          if (!r.aft[i] && next_fore) {
            r.aft[i] = next_fore;
            changed = true;
          }
        } else if (kind == PartKind::BodyTube) {
          if (!r.fore[i] && prev_aft) {
            r.fore[i] = r.aft[i] = prev_aft;
            changed = true;
          }
        } else if (kind == PartKind::Transition) {
          if (!r.fore[i] && prev_aft) {
            r.fore[i] = prev_aft;
            changed = true;
          }
          if (!r.aft[i] && next_fore) {
            r.aft[i] = next_fore;
            changed = true;
          }
        }
      }
    }
    // Only the first such tube takes the aft neighbour's radius before the forward passes run
    // again, so values from the fore side win wherever they can reach.
    bool stepped = false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (parts[i].kind() == PartKind::BodyTube && !r.fore[i] && r.fore[i + 1]) {
        r.fore[i] = r.aft[i] = r.fore[i + 1];
        stepped = true;
        break;
      }
    }
    // Nothing more can be settled; radii still unset stay empty for for_each_unset to report.
    if (!stepped) return r;
  }
}

// Calls `each` for every radius left unset, in stack order, with the member's index and the
// dimension concerned.
template <class F>
void for_each_unset(std::span<const Part> parts, const Radii& r, F&& each) {
  // Any kind other than the three body shapes has no body radius and is skipped.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    switch (parts[i].kind()) {
      case PartKind::NoseCone:
        if (!r.aft[i]) each(i, AutoDimension::BaseRadius);
        break;
      case PartKind::BodyTube:
        // Testing aft suffices: settle always sets a tube's two ends together.
        if (!r.aft[i]) each(i, AutoDimension::OuterRadius);
        break;
      case PartKind::Transition:
        if (!r.fore[i]) each(i, AutoDimension::ForeRadius);
        if (!r.aft[i]) each(i, AutoDimension::AftRadius);
        break;
      default:
        break;
    }
  }
}

// For a transition, any dimension other than ForeRadius writes the aft radius; parts of other
// kinds are left unchanged.
void set_radius(Part& part, AutoDimension dimension, double radius_m) {
  if (auto* nose = part.as<parts::NoseCone>()) {
    nose->base_radius_m = radius_m;
  } else if (auto* tube = part.as<parts::BodyTube>()) {
    tube->outer_radius_m = radius_m;
  } else if (auto* t = part.as<parts::Transition>()) {
    (dimension == AutoDimension::ForeRadius ? t->fore_radius_m : t->aft_radius_m) = radius_m;
  }
}

// The axial body stack of the rocket: every axial stage's components, with their places.
struct StackMember {
  // Indices into rocket.stages and that stage's components.
  std::size_t stage;
  std::size_t component;
};

// Stages are taken in list order with parallel ones left out, so the last component of one axial
// stage neighbours the first of the next.
std::vector<StackMember> axial_stack(const Rocket& rocket) {
  std::vector<StackMember> out;
  for (std::size_t s = 0; s < rocket.stages.size(); ++s) {
    if (rocket.stages[s].parallel) continue;
    for (std::size_t c = 0; c < rocket.stages[s].components.size(); ++c) out.push_back({s, c});
  }
  return out;
}

// Settles copies of the parts, so the rocket is not changed, and reports each unset radius with
// its component's id, place and dimension.
std::vector<UnresolvableRadius> unresolvable(const Rocket& rocket) {
  const auto stack = axial_stack(rocket);
  std::vector<Part> parts;
  std::vector<const Component*> members;
  for (const auto& m : stack) {
    members.push_back(&rocket.stages[m.stage].components[m.component]);
    parts.push_back(members.back()->part);
  }
  const Radii r = settle(parts, members);
  std::vector<UnresolvableRadius> out;
  for_each_unset(parts, r, [&](std::size_t i, AutoDimension d) {
    out.push_back(UnresolvableRadius{members[i]->id, stack[i].stage, stack[i].component, d});
  });
  return out;
}

}  // namespace

std::expected<void, DesignError> unique(std::set<std::string, std::less<>>& ids, std::string_view id) {
  // An empty id is refused the same way as a repeated one; the id is recorded only when accepted.
  if (id.empty() || ids.contains(id)) return std::unexpected(DesignError::ids(std::string(id)));
  ids.emplace(id);
  return {};
}

// Checks one component, then its children recursively, each child getting this kind as parent,
// depth+1 and the pod flag. The first failure is returned, and ids recorded before it stay in the
// set.
std::expected<void, DesignError> check_node(std::set<std::string, std::less<>>& ids, const Component& c,
                                            std::optional<PartKind> parent, std::size_t depth,
                                            bool inside_pod) {
  // The id is recorded before the depth check, so an over-deep component still claims its id.
  QEL_TRY_VOID(unique(ids, c.id));
  if (c.finish) {
    if (auto valid = c.finish->validate(); !valid)
      return std::unexpected(within(c.id, std::move(valid).error()));
  }
  if (depth >= max_depth) {
    return std::unexpected(
        tree(c.id, "components nest more than " + qel_text::number::integer(max_depth) + " deep"));
  }
  const PartKind kind = c.part.kind();
  const std::string k = kind_text(kind);
  const PartClass cls = part_class(kind);
  if (cls == PartClass::Body) {
    // Body parts stand either at the top, with no parent, or directly in a pod set.
    if (parent && *parent != PartKind::PodSet) {
      return std::unexpected(tree(c.id, "a " + k + " is a body component; list it in a stage"));
    }
    if (c.position) return std::unexpected(tree(c.id, "a body component stacks and takes no position"));
  } else {
    if (!parent)
      return std::unexpected(tree(c.id, "a " + k + " can't be a body component; attach it to one"));
    if (*parent == PartKind::PodSet) {
      return std::unexpected(tree(c.id, "a pod holds body components; attach a " + k + " to one of them"));
    }
    if (cls == PartClass::Internal) {
      if (!can_hold_internal(*parent)) {
        return std::unexpected(tree(c.id, "a " + k + " can't go inside a " + kind_text(*parent)));
      }
    } else {
      // Fin sets may also attach to a nose cone or transition; every other external part only to a
      // body tube.
      const bool fins = kind == PartKind::FinSet;
      const bool fits = *parent == PartKind::BodyTube ||
                        (fins && (*parent == PartKind::NoseCone || *parent == PartKind::Transition));
      if (!fits) {
        return std::unexpected(tree(c.id, "a " + k + " attaches to a body tube" +
                                              (fins ? ", a nose cone or a transition" : "") + ", not a " +
                                              kind_text(*parent)));
      }
    }
    if (!c.position) return std::unexpected(tree(c.id, "an attached part needs a position"));
  }
  for (AutoDimension d : c.auto_dimensions) {
    if (!accepts(kind, d)) {
      return std::unexpected(
          tree(c.id, "a " + k + " has no automatic " + std::string(name(d)) + " dimension"));
    }
  }
  if (kind == PartKind::PodSet) {
    if (inside_pod) return std::unexpected(tree(c.id, "a pod set can't hang from a pod"));
    // A pod set carries no mass of its own, so any override must reach its children.
    if (c.overrides.any() && !c.overrides_include_children) {
      return std::unexpected(
          tree(c.id,
               "a pod set weighs nothing of its own, so an override on it must cover its pods "
               "(`overrides_include_children`)"));
    }
  }
  if (c.motor_mount && kind != PartKind::BodyTube && kind != PartKind::InnerTube) {
    return std::unexpected(tree(c.id, "a " + k + " can't be a motor mount"));
  }
  // Children are allowed only under body parts, inner tubes and pod sets.
  if (!c.children.empty() && cls != PartClass::Body && kind != PartKind::InnerTube &&
      kind != PartKind::PodSet) {
    return std::unexpected(tree(c.id, "a " + k + " can't have attached parts"));
  }
  for (const Component& child : c.children) {
    QEL_TRY_VOID(check_node(ids, child, kind, depth + 1, inside_pod || kind == PartKind::PodSet));
  }
  return {};
}

// Gives one entry per stage: empty for an axial stage, or the stage and component index of the
// body tube a parallel stage names. Tubes are collected while walking, so only tubes of earlier
// axial stages can be found. With repeated ids, emplace keeps the first.
std::expected<std::vector<std::optional<Carrier>>, DesignError> Rocket::carriers() const {
  std::map<std::string, Carrier, std::less<>> tubes;
  std::vector<std::optional<Carrier>> out;
  out.reserve(stages.size());
  for (std::size_t s = 0; s < stages.size(); ++s) {
    const Stage& stage = stages[s];
    if (!stage.parallel) {
      for (std::size_t c = 0; c < stage.components.size(); ++c) {
        if (stage.components[c].part.kind() == PartKind::BodyTube) {
          tubes.emplace(stage.components[c].id, Carrier{s, c});
        }
      }
      out.emplace_back();
      continue;
    }
    const auto found = tubes.find(stage.parallel->on);
    if (found == tubes.end()) {
      return std::unexpected(
          tree(stage.id, "a parallel stage hangs on a body tube of an axial stage before it, and `" +
                             stage.parallel->on + "` is none"));
    }
    out.emplace_back(found->second);
  }
  return out;
}

// All or nothing: if any radius stays unset, the first in stack order is reported and no part is
// written. Otherwise every body radius is written, fixed ones again with their own values.
std::expected<void, DesignError> resolve_body_radii(std::span<Part> parts,
                                                    std::span<const Component* const> members) {
  const Radii r = settle(parts, members);
  std::optional<std::size_t> unset;
  for_each_unset(parts, r, [&](std::size_t i, AutoDimension) {
    if (!unset) unset = i;
  });
  if (unset) {
    return std::unexpected(
        tree(members[*unset]->id, "an automatic radius has no fixed radius among its neighbours to take"));
  }
  // Every optional read here is set, since for_each_unset found none empty.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (auto* nose = parts[i].as<parts::NoseCone>()) {
      nose->base_radius_m = *r.aft[i];
    } else if (auto* tube = parts[i].as<parts::BodyTube>()) {
      tube->outer_radius_m = *r.aft[i];
    } else if (auto* t = parts[i].as<parts::Transition>()) {
      t->fore_radius_m = *r.fore[i];
      t->aft_radius_m = *r.aft[i];
    }
  }
  return {};
}

// Each automatic shoulder is fitted to the inner radius of the adjoining body tube. For example,
// outer 0.05 m with wall 0.002 m gives 0.048 m. It reads the tube's outer radius as it stands in
// parts, so an automatic tube radius counts only once written.
std::expected<void, DesignError> resolve_shoulders(std::span<Part> parts,
                                                   std::span<const Component* const> members) {
  const std::size_t n = parts.size();
  // Fits the shoulder into the body tube on one side (`neighbour`, null at the stack's end).
  auto fit = [&](std::size_t i, std::optional<parts::Shoulder>& shoulder, const Part* neighbour,
                 std::string_view side) -> std::expected<void, DesignError> {
    const std::string& id = members[i]->id;
    if (!shoulder) {
      return std::unexpected(
          tree(id, "an automatic " + std::string(side) + " shoulder radius needs a shoulder"));
    }
    const parts::BodyTube* tube = neighbour != nullptr ? neighbour->as<parts::BodyTube>() : nullptr;
    if (tube == nullptr) {
      return std::unexpected(
          tree(id, "an automatic " + std::string(side) + " shoulder radius needs a body tube there"));
    }
    // Outer radius minus wall thickness is the tube's bore, which the shoulder slides into.
    shoulder->outer_radius_m = tube->outer_radius_m - tube->thickness_m;
    return {};
  };
  for (std::size_t i = 0; i < n; ++i) {
    const Component& c = *members[i];
    const Part* prev = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < n ? &parts[i + 1] : nullptr;
    if (auto* nose = parts[i].as<parts::NoseCone>()) {
      if (c.is_auto(AutoDimension::ShoulderRadius)) {
        // A nose cone's shoulder faces aft, so it fits the next member.
        QEL_TRY_VOID(fit(i, nose->shoulder, next, "aft"));
      }
    } else if (auto* t = parts[i].as<parts::Transition>()) {
      if (c.is_auto(AutoDimension::ForeShoulderRadius)) {
        QEL_TRY_VOID(fit(i, t->fore_shoulder, prev, "forward"));
      }
      if (c.is_auto(AutoDimension::AftShoulderRadius)) {
        QEL_TRY_VOID(fit(i, t->aft_shoulder, next, "aft"));
      }
    }
  }
  return {};
}

// Reports without changing the rocket.
std::vector<UnresolvableRadius> Rocket::unresolvable_body_radii() const { return unresolvable(*this); }

// The list is computed once before any write, so every listed radius gets radius_m even where
// filling one would have let a neighbour settle. Removing the auto dimension makes each filled
// radius count as fixed in later settling.
std::vector<UnresolvableRadius> Rocket::fill_unresolvable_body_radii(double radius_m) {
  auto listed = unresolvable(*this);
  for (const UnresolvableRadius& u : listed) {
    Component& c = stages[u.stage].components[u.component];
    set_radius(c.part, u.dimension, radius_m);
    std::erase(c.auto_dimensions, u.dimension);
  }
  return listed;
}

}  // namespace qel_design::tree
