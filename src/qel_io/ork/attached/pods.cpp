// Pod sets, parallel stages and the cluster patterns of inner tubes.
#include <algorithm>
#include <cmath>

#include "qel_core/angles.hpp"
#include "qel_io/ork/attached.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_text/number.hpp"

namespace qel_io::ork::attached {

namespace {

namespace kind = warning::kind;
using component::detail::child_at;
using component::detail::for_each_element;
using component::detail::holds;
using component::detail::ticked;
using document::Element;
using qel_design::tree::AutoDimension;
using qel_design::tree::Component;
using qel_design::tree::PartKind;
using value::Values;
namespace parts = qel_design::parts;

std::string plain(double v) { return qel_text::number::plain(v); }

// How many pod sets and parallel stages the location lies in, its own included.
std::size_t pod_depth(std::string_view at) {
  std::size_t n = 0;
  // Each occurrence of either mark counts, this location's own included. "…/bodytube[0]/podset[1]"
  // gives 1, while a pod set inside a pod's tube gives 2, which callers refuse as nested.
  for (std::string_view mark : {std::string_view("/podset["), std::string_view("/parallelstage[")}) {
    for (std::size_t i = at.find(mark); i != std::string_view::npos; i = at.find(mark, i + 1)) ++n;
  }
  return n;
}

// The fixed radii of a pod's body component; an automatic one does not count.
void fixed_radii(const Component& c, std::optional<double>& largest) {
  // Skips automatic dimensions. `largest` keeps the maximum over every call, so a caller that runs
  // this over all of a pod's parts gets the pod's widest fixed radius. An automatic nose base with
  // a fixed 0.03 m tube gives 0.03.
  const auto take = [&](AutoDimension d, double r) {
    if (c.is_auto(d)) return;
    largest = largest ? std::max(*largest, r) : r;
  };
  if (const auto* n = c.part.as<parts::NoseCone>()) take(AutoDimension::BaseRadius, n->base_radius_m);
  if (const auto* t = c.part.as<parts::BodyTube>()) take(AutoDimension::OuterRadius, t->outer_radius_m);
  if (const auto* t = c.part.as<parts::Transition>()) {
    take(AutoDimension::ForeRadius, t->fore_radius_m);
    take(AutoDimension::AftRadius, t->aft_radius_m);
  }
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again. Each "pod set" becomes "parallel stage" once.
  for (std::size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
    s.replace(i, from.size(), to);
}

// A ring of n points at radius rho, clockwise from theta0 (degrees).
void ring(std::vector<std::array<double, 2>>& out, int n, double rho, double theta0) {
  for (int i = 0; i < n; ++i) {
    // Each step subtracts 360/n degrees, so the points run clockwise. For n=4 from 135°, at rho 1:
    // (-0.707, 0.707), (0.707, 0.707), (0.707, -0.707), (-0.707, -0.707).
    const double theta = (theta0 - 360.0 * i / n) * qel_core::angles::radians_per_degree;
    out.push_back({rho * std::cos(theta), rho * std::sin(theta)});
  }
}

}  // namespace

// On success, returns a component whose children are the pod's stack of body parts and whose part
// is a `PodSet` of count, axis distance and roll angle. Each refusal warns and returns none, and
// that warning also names the parts nested inside, which are dropped along with the pod set.
std::optional<Component> pod_set(const Element& element, PartKind parent_kind, const Autos& parent_autos,
                                 double parent_radius_m, std::string_view at, Ids& ids,
                                 std::vector<std::string>& left_out,
                                 std::vector<warning::Warning>& warnings) {
  const Values view(element, at, warnings);
  const std::string inside = and_what_was_inside(element);
  const auto refuse = [&](std::string message) -> std::optional<Component> {
    view.warn_at(kind::left_out, std::move(message) + inside);
    return std::nullopt;
  };
  if (parent_kind != PartKind::BodyTube)
    return refuse("a pod set hangs from a " + kind_name(parent_kind) +
                  ", and QEL Sim hangs one only from a body tube; it was left out");
  if (pod_depth(at) > 1)
    return refuse("a pod set inside a pod, which QEL Sim does not nest; it was left out");
  // `instances` warns on its own for a bad count, so no further warning is given here.
  const auto count = instances(view, "pod set");
  if (!count) return std::nullopt;
  Component c;
  c.name = view.word({"name"}).value_or("");
  c.position = to_position(position(view));
  component::ReadOverrides o = component::overrides(view);
  const double angle = roll_angle(view);
  std::optional<std::string> method;
  // A `radiusoffset` with no `method` is read as relative. With no `radiusoffset` at all, `method`
  // stays empty and is settled below as surface.
  if (const Element* r = view.element({"radiusoffset"})) {
    reads::note_attribute(*r, "method");
    const auto m = r->attribute("method");
    method = m ? std::string(*m) : std::string("relative");
  }
  const auto offset = view.number({"radiusoffset"});
  const double v = offset.value_or(0.0);
  // The id is taken before the pods are read, so the pod set's fallback number comes before its
  // children's. `body` does this the other way round.
  c.id = ids.take(view, element.name);

  if (const Element* subs = element.child("subcomponents")) {
    for_each_element(*subs, [&](const Element& p, std::size_t i) {
      if (p.name == "nosecone" || p.name == "bodytube" || p.name == "transition") {
        // Each pod part is read as a full body component at its own location, such as
        // "…/podset[2]/bodytube[0]".
        c.children.push_back(component::body(p, child_at(at, p.name, i), ids, left_out, warnings).component);
        return;
      }
      view.warn_at(kind::left_out,
                   "a " + ticked(p.name) +
                       " directly inside a pod set, where QEL Sim's pod is a stack of nose cones, body "
                       "tubes and transitions; it was left out" +
                       and_what_was_inside(p));
    });
  }
  for (const Component& p : c.children) {
    const double length = p.part.length_m();
    // A body tube may have zero length, for instance one that only carries fins, but a nose cone
    // or transition must be longer than zero. Any negative length refuses.
    const bool fits = p.part.kind() == PartKind::BodyTube ? length >= 0.0 : length > 0.0;
    if (!fits)
      return refuse(
          "a pod with a nose cone or transition of no length, or a part of negative length, which QEL Sim "
          "cannot lay "
          "out; the pod set was left out");
  }
  // Only zero-length tubes get past the check above. Such a tube may carry fins, tube fins, lugs,
  // buttons or pod sets, which sit on its surface. Anything else inside it, such as a mass
  // component, refuses.
  for (const Component& p : c.children) {
    if (p.part.length_m() != 0.0) continue;
    for (const Component& inner : p.children) {
      const PartKind k = inner.part.kind();
      if (k != PartKind::FinSet && k != PartKind::TubeFinSet && k != PartKind::LaunchLug &&
          k != PartKind::RailButton && k != PartKind::PodSet)
        return refuse(
            "a pod's tube of no length with a part inside it, where it has no room; the pod set was left "
            "out");
    }
  }
  std::optional<double> largest;
  for (const Component& p : c.children) fixed_radii(p, largest);
  // A pod set with no pods gets r = 0 and is not refused here.
  if (!c.children.empty() && !largest)
    return refuse(
        "a pod whose radii are all automatic, with no fixed radius in the pod to take; the pod set was left "
        "out");
  const double r = largest.value_or(0.0);
  const double big_r = parent_radius_m;

  if (!method) {
    view.warn_at(kind::note, "no `radiusoffset`, so the pods were read touching the tube");
    method = "surface";
  } else if (*method != "surface" && *method != "relative" && *method != "free") {
    view.warn_at(
        kind::note,
        "a `radiusoffset` measured by " + ticked(*method) +
            ", which this reader does not know; it was read as `relative`, from the tube's surface to "
            "the pod's");
    reads::forget(element, "radiusoffset");
    method = "relative";
  }
  // `d` is the distance from the rocket's axis to each pod's axis. With R = 0.05, r = 0.02 and v =
  // 0.01: surface gives 0.07, relative gives 0.08, and free gives 0.01.
  double d = 0.0;
  if (*method == "surface") {
    d = big_r + r;
  } else if (*method == "relative") {
    d = big_r + r + v;
  } else {
    if (!offset)
      return refuse(
          "a `free` `radiusoffset` with no number, so where the pods sit is not known; the pod set was left "
          "out");
    d = v;
  }
  // A free offset is measured from the axis and so does not depend on the tube. The other methods
  // rest on the tube radius, which is frozen here at its cached value. The negated test also
  // refuses a NaN radius.
  if (*method != "free" && holds(parent_autos, AutoDimension::OuterRadius)) {
    if (!(big_r > 0.0))
      return refuse(
          "the tube's radius is automatic with no number cached, and QEL Sim places pods at a fixed distance "
          "from the "
          "axis, so where they sit is not known; the pod set was left out");
    view.warn_at(kind::note,
                 "the tube's radius is automatic, and QEL Sim places pods at a fixed distance from the axis: "
                 "they were placed " +
                     plain(d) + " m from it, by the tube radius OpenRocket cached, " + plain(big_r) + " m");
    reads::forget(element, "radiusoffset");
  }
  // This catches a negative or non-finite free offset, and a relative offset negative enough to
  // reach past the axis.
  if (!std::isfinite(d) || d < 0.0)
    return refuse("the pods would sit " + plain(d) +
                  " m from the axis, which is no distance; the pod set was left out");

  // These are the override-coverage tags dropped whenever the coverage read from the file is not
  // the one used.
  static constexpr std::string_view flags[] = {"overridesubcomponents", "overridesubcomponentsmass",
                                               "overridesubcomponentscg", "overridesubcomponentscd"};
  const bool overridden = o.overrides != qel_design::tree::Overrides{};
  if (c.children.empty()) {
    if (overridden || o.drag) {
      view.warn_at(
          kind::ignored,
          "an override on a pod set that holds nothing, which OpenRocket weighs at the rocket's tip; "
          "it was left out");
      for (std::string_view tag : {"overridemass", "overridecg", "overridecd"}) reads::forget(element, tag);
      for (std::string_view tag : flags) reads::forget(element, tag);
      o.overrides = {};
      o.drag.reset();
    }
  } else if (overridden && !o.include_children) {
    view.warn_at(kind::ignored,
                 "an override on a pod set that does not cover its pods; a pod set weighs nothing of its "
                 "own, so it was read as covering them");
    for (std::string_view tag : flags) reads::forget(element, tag);
  }
  c.overrides = o.overrides;
  c.drag_override = o.drag;
  c.overrides_include_children = true;

  // A fin tab on a zero-length pod tube is dropped when it is deeper than the tube's radius. With
  // a 0.01 m radius, a 0.015 m tab is dropped.
  for (Component& p : c.children) {
    const auto* tube = p.part.as<parts::BodyTube>();
    if (tube == nullptr || tube->length_m != 0.0) continue;
    for (Component& inner : p.children) {
      auto* fins = inner.part.as<qel_design::fins::FinSet>();
      if (fins == nullptr || !fins->tab || !(fins->tab->height_m > tube->outer_radius_m)) continue;
      fins->tab.reset();
      view.warn_at(kind::ignored, "a tab on the fins " + ticked(inner.id) +
                                      " on a pod's tube of no length, deeper than the tube's radius (" +
                                      plain(tube->outer_radius_m) +
                                      " m); the tab was left out, and the fins read without it");
    }
  }
  // The location is recorded only once the pod set is accepted.
  ids.part_locations.emplace(at);
  c.part = parts::PodSet{*count, d, angle};
  return c;
}

std::optional<qel_design::tree::Stage> parallel_stage(const Element& element, PartKind parent_kind,
                                                      const Autos& parent_autos, double parent_radius_m,
                                                      std::string_view at, Ids& ids,
                                                      std::vector<std::string>& left_out,
                                                      std::vector<warning::Warning>& warnings) {
  const auto refuse = [&](std::string_view reason) -> std::optional<qel_design::tree::Stage> {
    warnings.push_back(warning::Warning::create(std::string(at), kind::left_out,
                                                "a parallel stage " + std::string(reason) +
                                                    ", which QEL Sim does not read yet; it was left out" +
                                                    and_what_was_inside(element)));
    return std::nullopt;
  };
  // The checks run in this order: one axial stage, nesting depth, a body part inside, then
  // placement.
  if (!ids.one_axial_stage) return refuse("on a rocket of more than one axial stage");
  if (pod_depth(at) > 1) return refuse("inside a pod or another parallel stage");
  bool body = false;
  if (const Element* subs = element.child("subcomponents")) {
    for_each_element(*subs, [&](const Element& p, std::size_t) {
      body = body || p.name == "nosecone" || p.name == "bodytube" || p.name == "transition";
    });
  }
  if (!body) return refuse("with no nose cone, body tube or transition in it");
  std::vector<warning::Warning> discarded;
  // This position read feeds only the `after` check. Its warnings are discarded because `pod_set`
  // reads the position again and warns there.
  const AxialOffset offset = position(Values(element, at, discarded));
  if (offset.method == Method::after) return refuse("placed after the part before it");

  std::vector<warning::Warning> own;
  // The stage is read as a pod set. Warnings about the element itself have "pod set" renamed;
  // warnings about nested parts are passed on unchanged.
  auto pods = pod_set(element, parent_kind, parent_autos, parent_radius_m, at, ids, left_out, own);
  for (warning::Warning& w : own) {
    if (w.at == at) replace_all(w.message, "pod set", "parallel stage");
    warnings.push_back(std::move(w));
  }
  if (!pods) return std::nullopt;
  // Separation is read only for an accepted stage and is keyed by the pod set's id.
  if (auto sep = recovery::separation(element, at, warnings))
    ids.separations.emplace_back(pods->id, std::move(*sep));
  qel_design::tree::Stage stage;
  stage.id = pods->id;
  stage.name = pods->name;
  stage.components = std::move(pods->children);
  stage.overrides = pods->overrides;
  stage.drag_override = pods->drag_override;
  // `on` is left empty here. `body` fills it with the id of the body component these children came
  // from.
  stage.parallel = qel_design::tree::ParallelStage{"", *pods->position, *pods->part.as<parts::PodSet>()};
  return stage;
}

std::optional<std::vector<std::array<double, 2>>> cluster_pattern(std::string_view word) {
  std::vector<std::array<double, 2>> out;
  if (word == "single") {
    out = {{0.0, 0.0}};
  } else if (word == "double") {
    out = {{-0.5, 0.0}, {0.5, 0.0}};
  } else if (word == "3-row") {
    out = {{-1.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}};
  } else if (word == "4-row") {
    out = {{-1.5, 0.0}, {-0.5, 0.0}, {0.5, 0.0}, {1.5, 0.0}};
  } else if (word == "3-ring") {
    out = {{-0.5, -0.28867513459481287}, {0.5, -0.28867513459481287}, {0.0, 0.5773502691896257}};
  } else if (word == "3-star") {
    out = {{0.0, 0.0}};
    ring(out, 3, 1.0, 90.0);
  } else if (word == "4-ring") {
    out = {{-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, -0.5}};
  } else if (word == "4-star") {
    out = {{0.0, 0.0}};
    ring(out, 4, 1.0, 135.0);
  } else if (word == "5-ring") {
    ring(out, 5, 0.8506508083520399, 90.0);
  } else if (word == "5-star") {
    out = {{0.0, 0.0}};
    ring(out, 5, 1.0, 90.0);
  } else if (word == "6-ring") {
    ring(out, 6, 1.0, 90.0);
  } else if (word == "6-star") {
    out = {{0.0, 0.0}};
    ring(out, 6, 1.0, 90.0);
  } else if (word == "9-grid") {
    for (double y : {1.4, 0.0, -1.4})
      for (double x : {-1.4, 0.0, 1.4}) out.push_back({x, y});
  } else if (word == "9-star") {
    out = {{0.0, 0.0}};
    ring(out, 8, 1.4, 0.0);
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace qel_io::ork::attached
