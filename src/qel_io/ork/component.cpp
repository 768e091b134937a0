/*
 * Reads an OpenRocket `rocket` element into a design `Rocket`. `walk` goes through each `stage`,
 * and hands each nose cone, body tube or transition to `body`. `body` builds the part, reads the
 * parts nested inside it through `attached::children`, reads a motor mount for body tubes, and
 * takes an id. One `Ids` is shared by the whole walk: it hands out unique ids and collects mounts,
 * separations, part locations and the parallel stages found under a body tube (`pending`). `walk`
 * appends those parallel stages right after the stage that held them. Last, automatic radii that
 * nothing resolves are given the default radius, and skipped tags are reported once as a tally.
 */
#include "qel_io/ork/component.hpp"

#include <algorithm>
#include <map>

#include "qel_io/ork/attached.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_motor/text.hpp"
#include "qel_text/number.hpp"

namespace qel_io::ork::component {

namespace {

namespace kind = warning::kind;
using document::Element;
using qel_design::material::Material;
using qel_design::tree::AutoDimension;
using qel_design::tree::Component;
using qel_design::tree::Rocket;
using qel_design::tree::Stage;
using value::Dimension;
using value::Values;

// A tube with nothing to take its radius from is given OpenRocket's default.
constexpr double default_radius_m = 0.025;

using detail::cardboard;
using detail::for_each_element;
using detail::ticked;
std::string plain(double v) { return qel_text::number::plain(v); }

// The first element child of this tag, found without noting the ask.
const Element* first_child(const Element& e, std::string_view tag) { return e.child(tag); }

// Maps an automatic dimension to the tag the file writes it under. A nose cone's base radius is
// written as `aftradius`. Other dimensions fall back to the dimension's own name.
std::string_view tag_of(AutoDimension d) {
  switch (d) {
    case AutoDimension::BaseRadius:
    case AutoDimension::AftRadius:
      return "aftradius";
    case AutoDimension::OuterRadius:
      return "radius";
    case AutoDimension::ForeRadius:
      return "foreradius";
    default:
      return qel_design::tree::name(d);
  }
}

// A body tube's radius record, for the walk's last step.
struct RadiusRecord {
  std::string at;
  std::optional<qel_design::solids::Wall> tube_wall;
};

qel_design::parts::NoseCone nose_cone(const Values& view, double length, Autos& autos,
                                      const StatedRadius& base) {
  qel_design::parts::NoseCone out;
  out.length_m = length;
  out.base_radius_m = base.radius;
  out.wall = wall(view, base.stated.has_value(), base.stated.value_or(0.0));
  out.shape = shape(view);
  out.shoulder = shoulder(view, "aft", AutoDimension::ShoulderRadius, autos);
  out.material = material_or(view, {"material"}, "bulk", cardboard());
  return out;
}

// A flipped nose becomes a transition with a zero aft radius. The file's `aftradius` and aft
// shoulder become its fore radius and fore shoulder.
qel_design::tree::Part nose_part(const Values& view, Autos& autos) {
  const double length = view.number({"length"}).value_or(0.0);
  const bool flipped = view.flag({"isflipped"}).value_or(false);
  if (!flipped) {
    const StatedRadius base = stated_radius(view, {"aftradius"}, AutoDimension::BaseRadius, autos);
    return nose_cone(view, length, autos, base);
  }
  // Turned round, its base forward: a transition narrowing to a point.
  const StatedRadius fore = stated_radius(view, {"aftradius"}, AutoDimension::ForeRadius, autos);
  qel_design::parts::Transition out;
  out.clipped = false;
  out.length_m = length;
  out.fore_radius_m = fore.radius;
  out.aft_radius_m = 0.0;
  out.wall = wall(view, fore.stated.has_value(), fore.stated.value_or(0.0));
  out.shape = shape(view);
  out.fore_shoulder = shoulder(view, "aft", AutoDimension::ForeShoulderRadius, autos);
  out.material = material_or(view, {"material"}, "bulk", cardboard());
  return out;
}

qel_design::tree::Part tube_part(const Values& view, Autos& autos,
                                 std::optional<qel_design::solids::Wall>& tube_wall) {
  qel_design::parts::BodyTube out;
  out.length_m = view.number({"length"}).value_or(0.0);
  const StatedRadius r = stated_radius(view, {"radius"}, AutoDimension::OuterRadius, autos);
  const qel_design::solids::Wall w = wall(view, r.stated.has_value(), r.stated.value_or(0.0));
  tube_wall = w;
  // Thickness: a shell gives its own thickness. A filled wall gives the stated radius, else the
  // cached radius with a warning, else 0 with a warning and the thickness forgotten.
  // `fill_default_radii` may replace the two warned cases.
  if (const auto* shell = std::get_if<qel_design::solids::Shell>(&w)) {
    out.thickness_m = shell->thickness_m;
  } else if (r.stated) {
    out.thickness_m = *r.stated;
  } else if (r.radius > 0.0) {
    view.warn_at(kind::ignored, std::string(filled_stale));
    out.thickness_m = r.radius;
  } else {
    view.warn_at(kind::left_out, std::string(filled_uncached));
    reads::forget(view.holder(), "thickness");
    out.thickness_m = 0.0;
  }
  out.material = material_or(view, {"material"}, "bulk", cardboard());
  out.outer_radius_m = r.radius;
  return out;
}

qel_design::tree::Part transition_part(const Values& view, Autos& autos) {
  qel_design::parts::Transition out;
  out.length_m = view.number({"length"}).value_or(0.0);
  const StatedRadius fore = stated_radius(view, {"foreradius"}, AutoDimension::ForeRadius, autos);
  const StatedRadius aft = stated_radius(view, {"aftradius"}, AutoDimension::AftRadius, autos);
  out.fore_radius_m = fore.radius;
  out.aft_radius_m = aft.radius;
  const bool both = fore.stated && aft.stated;
  // The wall counts as stated only when both radii are; the larger one is used, so a thickness
  // that reaches it reads as filled.
  out.wall = wall(view, both, both ? std::max(*fore.stated, *aft.stated) : 0.0);
  out.shape = shape(view);
  // A transition missing `shapeclipped` is read as clipped.
  out.clipped = view.flag({"shapeclipped"}).value_or(true);
  out.fore_shoulder = shoulder(view, "fore", AutoDimension::ForeShoulderRadius, autos);
  out.aft_shoulder = shoulder(view, "aft", AutoDimension::AftShoulderRadius, autos);
  out.material = material_or(view, {"material"}, "bulk", cardboard());
  return out;
}

// Gives each automatic body radius with nothing to take OpenRocket's default, and says so.
void fill_default_radii(Rocket& rocket, const std::vector<std::vector<RadiusRecord>>& records,
                        std::vector<warning::Warning>& warnings) {
  const auto filled = rocket.fill_unresolvable_body_radii(default_radius_m);
  for (const auto& u : filled) {
    // The indexes from `fill_unresolvable_body_radii` are matched to records by stage and
    // position. Parallel stages have empty record lists, so their components get no note or
    // thickness change.
    if (u.stage >= records.size() || u.component >= records[u.stage].size()) continue;
    const RadiusRecord& record = records[u.stage][u.component];
    Component& c = rocket.stages[u.stage].components[u.component];
    if (auto* tube = c.part.as<qel_design::parts::BodyTube>()) {
      const auto* shell =
          record.tube_wall ? std::get_if<qel_design::solids::Shell>(&*record.tube_wall) : nullptr;
      const bool filled_wall = record.tube_wall && shell == nullptr;
      // A filled tube, or a shell at least 25 mm thick, takes the default radius as its thickness.
      // A 0.03 m shell becomes 0.025 m.
      if (filled_wall || (shell != nullptr && shell->thickness_m >= default_radius_m))
        tube->thickness_m = default_radius_m;
      // The stale or uncached thickness warnings are dropped, because the default radius now sets
      // the thickness.
      std::erase_if(warnings, [&](const warning::Warning& w) {
        return w.at == record.at && (w.message == filled_stale || w.message == filled_uncached);
      });
    }
    warnings.push_back(warning::Warning::create(
        record.at, kind::note,
        "an automatic radius with no fixed radius anywhere along its chain to take, its " +
            ticked(tag_of(u.dimension)) + "; it was given " +
            qel_text::number::fixed(default_radius_m * 1000.0, 0) +
            " mm, OpenRocket's default radius for a tube with nothing to take"));
  }
}

}  // namespace

// A single static instance, used as the fallback for every part that states no material.
const Material& detail::cardboard() {
  static const Material m{"Cardboard", qel_design::material::Bulk{680.0}};
  return m;
}

// ("openrocket/rocket", "stage", 0) gives "openrocket/rocket/stage[0]".
std::string detail::child_at(std::string_view at, std::string_view tag, std::size_t index) {
  std::string out(at);
  out += '/';
  out += tag;
  out += '[';
  out += qel_text::number::integer(std::uint64_t{index});
  out += ']';
  return out;
}

std::string Ids::take(const Values& view, std::string_view fallback) {
  // `count` rises on every call, even when the file states an id, so fallback ids such as
  // "bodytube-3" follow the call order.
  ++count;
  std::string base;
  if (auto w = view.word({"id"}); w && !w->empty())
    base = *w;
  else
    base = std::string(fallback) + "-" + qel_text::number::integer(count);
  if (taken.insert(base).second) return base;
  // Every suffix below the one kept for this base was taken when tried, and taken ids stay
  // taken: starting there gives the first free suffix without trying them all again.
  std::uint64_t& next = next_suffix.try_emplace(base, 2).first->second;
  // With id "a" taken, a second "a" becomes "a-2" and a third starts at 3. If "a-3" was taken by a
  // component's own id, that one moves on to "a-4".
  for (std::uint64_t n = next;; ++n) {
    std::string renamed = base + "-" + qel_text::number::integer(n);
    if (!taken.insert(renamed).second) continue;
    next = n + 1;
    view.warn_at(kind::note, ticked(base) + " is already the id of another component; this one was called " +
                                 ticked(renamed));
    reads::forget(view.holder(), "id");
    return renamed;
  }
}

StatedRadius stated_radius(const Values& view, Values::Names names, AutoDimension dimension, Autos& autos) {
  // Returns the stated value (if any) and the radius to use. A stated value fills both. An
  // automatic one adds `dimension` to `autos` and uses its cached number or 0.
  if (const auto d = view.dimension(names)) {
    if (const auto* s = std::get_if<Dimension::Stated>(&d->value)) return {s->value, s->value};
    autos.push_back(dimension);
    return {std::nullopt, std::get<Dimension::Automatic>(d->value).cached.value_or(0.0)};
  }
  const bool present = std::any_of(names.begin(), names.end(),
                                   [&](std::string_view n) { return view.holder().child(n) != nullptr; });
  // The zero-with-warning message is given only when no element of these names exists at all.
  if (!present) view.warn_at(kind::ignored, "no " + ticked(*names.begin()) + ", so it was read as zero");
  return {std::nullopt, 0.0};
}

// The word "filled" gives a filled wall. With no thickness, the wall is a 2 mm shell, or filled
// when the stated radius is at most 2 mm. A thickness that reaches the stated radius is filled:
// 0.012 on a 0.01 radius gives Filled. Adding 0.0 turns -0.0 into 0.0.
qel_design::solids::Wall wall(const Values& view, bool stated, double radius_m) {
  using qel_design::solids::Filled;
  using qel_design::solids::Shell;
  if (view.word({"thickness"}) == "filled") return Filled{};
  const auto t = view.number({"thickness"});
  if (!t) {
    if (stated && radius_m <= 0.002) return Filled{};
    return Shell{0.002};
  }
  if (stated && *t >= radius_m) return Filled{};
  if (*t >= 0.0) return Shell{*t + 0.0};
  view.warn_at(kind::ignored, "a wall " + plain(*t) + " m thick is no wall; it was read as none");
  reads::forget(view.holder(), "thickness");
  return Shell{0.0};
}

qel_design::shapes::NoseShape shape(const Values& view) {
  namespace sh = qel_design::shapes;
  const std::string s = view.word({"shape"}).value_or("");
  const auto p = view.number({"shapeparameter"});
  if (s == "conical") return sh::Conical{};
  // The ogive takes the reciprocal of the parameter: 0.5 gives `Ogive{2}`, no parameter gives
  // `Ogive{1}`, and a parameter of zero or below gives a cone.
  if (s == "ogive") {
    if (!p) return sh::Ogive{1.0};
    if (*p > 0.0) return sh::Ogive{1.0 / *p};
    return sh::Conical{};
  }
  if (s == "ellipsoid") return sh::Elliptical{};
  if (s == "haack") return sh::Haack{p.value_or(0.0)};
  if (s == "power" || s == "parabolic") {
    if (p) {
      if (s == "power") return sh::PowerSeries{*p};
      return sh::ParabolicSeries{*p};
    }
    view.warn_at(
        kind::note,
        "a " + ticked(s) +
            " nose states no shape parameter, and this reader has no sourced default for one; it was "
            "read as a cone");
    reads::forget(view.holder(), "shape");
    return sh::Conical{};
  }
  view.warn_at(kind::note, ticked(s) + " is not a shape this reader knows; it was read as a cone");
  reads::forget(view.holder(), "shape");
  reads::forget(view.holder(), "shapeparameter");
  return sh::Conical{};
}

std::optional<qel_design::parts::Shoulder> shoulder(const Values& view, std::string_view side,
                                                    AutoDimension dimension, Autos& autos) {
  const std::string s(side);
  const auto length = view.number({s + "shoulderlength"});
  // A shoulder exists only with a positive length. Its wall is clamped to a stated radius: a 0.03
  // wall on a 0.02 radius gives 0.02, which is solid, so `capped` is not read.
  if (!length || !(*length > 0.0)) return std::nullopt;
  const StatedRadius r = stated_radius(view, {s + "shoulderradius"}, dimension, autos);
  const std::string thickness_tag = s + "shoulderthickness";
  double t = 0.0;
  if (const auto n = view.number({thickness_tag})) {
    if (*n > 0.0) {
      t = r.stated ? std::min(*n, *r.stated) : *n;
    } else if (*n < 0.0) {
      view.warn_at(kind::ignored, "the " + s + " shoulder's wall is " + plain(*n) +
                                      " m thick, which is no wall; it was read as none");
      reads::forget(view.holder(), thickness_tag);
    }
  }
  bool capped = false;
  const bool solid = r.stated && t >= *r.stated;
  if (t != 0.0 && !solid) capped = view.flag({s + "shouldercapped"}).value_or(false);
  return qel_design::parts::Shoulder{*length, r.radius, t, capped};
}

Material material_or(const Values& view, Values::Names names, std::string_view kind,
                     const Material& fallback) {
  const Element* e = view.element(names);
  // A missing element gives the fallback with no warning. A mismatched `type` warns, but its
  // number is still used as the requested kind.
  if (e == nullptr) return fallback;
  const std::string name = e->text();
  reads::note_attribute(*e, "type");
  if (const auto type = e->attribute("type"); type && *type != kind) {
    view.warn_at(warning::kind::ignored,
                 "the material " + ticked(name) + " is declared " + ticked(*type) + " where a " +
                     ticked(kind) + " density is needed; its number was taken as a " + ticked(kind) + " one");
    reads::forget(*e, "@type");
  }
  reads::note_attribute(*e, "density");
  double density = 0.0;
  const auto written = e->attribute("density");
  const auto v = written ? qel_motor::text::read_number(*written) : std::nullopt;
  // A density must be finite and not negative; anything else, an absent one included, weighs zero.
  if (v && std::isfinite(*v) && !(*v < 0.0)) {
    density = *v + 0.0;
  } else {
    view.warn_at(warning::kind::ignored,
                 "the material " + ticked(name) + " states no density; it weighs nothing");
    reads::forget(*e, "@density");
  }
  if (kind == "line") return Material{name, qel_design::material::Line{density}};
  if (kind == "surface") return Material{name, qel_design::material::Surface{density}};
  return Material{name, qel_design::material::Bulk{density}};
}

ReadOverrides overrides(const Values& view) {
  const value::Overrides o = view.overrides();
  const bool mass_flag = o.mass_children.value_or(false);
  const bool cg_flag = o.cg_children.value_or(false);
  // When both overrides are present and their child flags differ, the mass flag wins.
  if (o.mass && o.cg && mass_flag != cg_flag) {
    view.warn_at(kind::ignored,
                 std::string("the mass override covers the parts inside this one (") +
                     (mass_flag ? "true" : "false") +
                     ") and the center-of-gravity override does not agree; QEL Sim states it once, so the "
                     "mass flag was taken");
    for (std::string_view tag : {"overridesubcomponents", "overridesubcomponentsmass",
                                 "overridesubcomponentscg", "overridesubcomponentscd"})
      reads::forget(view.holder(), tag);
  }
  ReadOverrides out;
  out.overrides.mass_kg = o.mass;
  out.overrides.cg_aft_m = o.cg;
  // Coverage follows the mass flag when mass is overridden, else the cg flag when cg is, else the
  // mass flag.
  out.include_children = o.mass ? mass_flag : o.cg ? cg_flag : mass_flag;
  if (o.cd) out.drag = qel_design::tree::DragOverride{*o.cd, o.cd_children.value_or(false)};
  return out;
}

BodyRead body(const Element& element, std::string_view at, Ids& ids, std::vector<std::string>& left_out,
              std::vector<warning::Warning>& warnings) {
  const Values view(element, at, warnings);
  BodyRead out;
  Component& c = out.component;
  c.name = view.word({"name"}).value_or("");
  const ReadOverrides o = overrides(view);
  c.finish = attached::finish(view);
  if (element.name == "nosecone")
    c.part = nose_part(view, c.auto_dimensions);
  else if (element.name == "bodytube")
    c.part = tube_part(view, c.auto_dimensions, out.tube_wall);
  else
    c.part = transition_part(view, c.auto_dimensions);
  // Parallel stages queued while this component's children are read get this component's id as the
  // part they hang on.
  const std::size_t pending_before = ids.pending.size();
  // Children are read before the id is taken, so their fallback numbers come first.
  c.children = attached::children(element, c.part, c.auto_dimensions, at, ids, warnings, left_out);
  std::optional<motors::MountRead> mount;
  if (element.name == "bodytube") mount = motors::mount(element, at, warnings);
  c.id = ids.take(view, element.name);
  if (mount) {
    c.motor_mount = qel_design::config::MotorMount{mount->overhang_m};
    ids.mounts.emplace_back(c.id, std::move(*mount));
  }
  for (std::size_t i = pending_before; i < ids.pending.size(); ++i)
    if (ids.pending[i].parallel) ids.pending[i].parallel->on = c.id;
  ids.part_locations.emplace(at);
  c.overrides = o.overrides;
  c.overrides_include_children = o.include_children;
  c.drag_override = o.drag;
  return out;
}

namespace {

// Searches children recursively, at any depth.
bool holds_id(const std::vector<Component>& components, std::string_view id) {
  return std::any_of(components.begin(), components.end(),
                     [&](const Component& c) { return c.id == id || holds_id(c.children, id); });
}

}  // namespace

// Returns the index of the first stage holding the id at any depth.
std::optional<std::uint64_t> stage_of(const Rocket& rocket, std::string_view id) {
  for (std::size_t i = 0; i < rocket.stages.size(); ++i)
    if (holds_id(rocket.stages[i].components, id)) return i;
  return std::nullopt;
}

Walked walk(const Element& root) {
  Walked out;
  std::vector<warning::Warning>& warnings = out.rocket.warnings;
  Rocket& rocket = out.rocket.value;
  rocket.reference_diameter = qel_design::tree::ReferenceDiameter::Maximum{};
  const Element* r = first_child(root, "rocket");
  if (r == nullptr) {
    warnings.push_back(warning::Warning::create("openrocket", kind::left_out,
                                                "no `rocket` element, so the document holds no design"));
    return out;
  }
  constexpr std::string_view rocket_at = "openrocket/rocket";
  const Values view(*r, rocket_at, warnings);
  rocket.name = view.word({"name"}).value_or("");
  if (const auto reference = view.word({"referencetype"}); reference && *reference != "maximum") {
    view.warn_at(kind::ignored, "a reference diameter chosen by " + ticked(*reference) +
                                    " is not read yet; the widest body component was used");
    reads::forget(*r, "referencetype");
  }
  const Element* subs = first_child(*r, "subcomponents");
  std::size_t stage_elements = 0;
  bool any = false;
  if (subs != nullptr) {
    for_each_element(*subs, [&](const Element& c, std::size_t) {
      any = true;
      if (c.name == "stage") ++stage_elements;
    });
  }
  if (!any) {
    view.warn_at(kind::note,
                 "the `rocket` holds no stage or component of any kind, so the document holds no design");
  }
  Ids ids;
  // Counts `stage` elements, and `parallel_stage` refuses unless there is exactly one.
  ids.one_axial_stage = stage_elements == 1;
  std::vector<std::string> left_out;
  std::vector<std::vector<RadiusRecord>> records;  // one list per design stage
  if (subs != nullptr) {
    for_each_element(*subs, [&](const Element& s, std::size_t i) {
      if (s.name != "stage") {
        left_out.push_back(s.name);
        return;
      }
      const std::string at = detail::child_at(rocket_at, "stage", i);
      const Values sv(s, at, warnings);
      Stage stage;
      stage.name = sv.word({"name"}).value_or("");
      const ReadOverrides o = overrides(sv);
      stage.overrides = o.overrides;
      stage.drag_override = o.drag;
      stage.id = ids.take(sv, "stage");
      if (auto sep = recovery::separation(s, at, warnings))
        ids.separations.emplace_back(stage.id, std::move(*sep));
      ids.part_locations.insert(at);
      std::vector<RadiusRecord> stage_records;
      if (const Element* parts = first_child(s, "subcomponents")) {
        for_each_element(*parts, [&](const Element& p, std::size_t j) {
          if (p.name != "nosecone" && p.name != "bodytube" && p.name != "transition") {
            left_out.push_back(p.name);
            return;
          }
          const std::string part_at = detail::child_at(at, p.name, j);
          BodyRead read = body(p, part_at, ids, left_out, warnings);
          stage.components.push_back(std::move(read.component));
          stage_records.push_back(RadiusRecord{part_at, read.tube_wall});
        });
      }
      rocket.stages.push_back(std::move(stage));
      records.push_back(std::move(stage_records));
      // Parallel stages found in this stage follow it directly, each with an empty record list.
      for (Stage& p : ids.pending) {
        rocket.stages.push_back(std::move(p));
        records.emplace_back();
      }
      ids.pending.clear();
    });
  }
  if (!left_out.empty()) {
    std::map<std::string, std::uint64_t> tally;
    // `std::map` sorts the tally by tag, giving for example "2 `x`, 1 `y` were left out".
    for (const std::string& tag : left_out) ++tally[tag];
    std::string listed;
    for (const auto& [tag, n] : tally) {
      if (!listed.empty()) listed += ", ";
      listed += qel_text::number::integer(n) + " " + ticked(tag);
    }
    view.warn_at(kind::left_out,
                 listed +
                     " were left out: tags QEL Sim does not read where they are written (a parallel "
                     "stage is read only inside a body tube)");
  }
  // Runs last, once every stage, parallel ones included, is in the rocket.
  fill_default_radii(rocket, records, warnings);
  out.mounts = std::move(ids.mounts);
  out.devices = std::move(ids.devices);
  out.separations = std::move(ids.separations);
  out.part_locations = std::move(ids.part_locations);
  return out;
}

}  // namespace qel_io::ork::component
