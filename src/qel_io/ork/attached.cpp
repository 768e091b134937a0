/*
 * Reads the parts that sit inside or on a component of an .ork design. children walks a parent's
 * subcomponents, sending pod sets and parallel stages to their own readers and every other element
 * to attached_part. attached_part reads the part by its tag, refuses placements the design cannot
 * hold, converts its axial offset, and records its id, location, motor mount and recovery device
 * in the shared Ids. Each departure from the file becomes a warning, and the field behind it is
 * handed to reads::forget.
 */
#include "qel_io/ork/attached.hpp"

#include <algorithm>
#include <cmath>

#include "qel_core/angles.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_motor/text.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::attached {

namespace {

namespace kind = warning::kind;
using component::StatedRadius;
using component::detail::cardboard;
using component::detail::child_at;
using component::detail::for_each_element;
using component::detail::holds;
using component::detail::ticked;
using document::Element;
using qel_design::material::Material;
using qel_design::tree::AutoDimension;
using qel_design::tree::Component;
using qel_design::tree::Part;
using qel_design::tree::PartKind;
using value::Values;
namespace parts = qel_design::parts;
namespace fins = qel_design::fins;

constexpr double degree = qel_core::angles::radians_per_degree;

std::string plain(double v) { return qel_text::number::plain(v); }

const Material& delrin() {
  static const Material m{"Delrin", qel_design::material::Bulk{1420.0}};
  return m;
}
const Material& ripstop() {
  static const Material m{"Ripstop nylon", qel_design::material::Surface{0.067}};
  return m;
}
const Material& elastic_cord() {
  static const Material m{"Elastic cord (round 2 mm, 1/16 in)", qel_design::material::Line{0.0018}};
  return m;
}

// A missing or unreadable value reads as 0. Callers whose default is not zero look the value up
// themselves, as clusterscale and packedlength do.
double number_or_zero(const Values& v, std::string_view tag) { return v.number({tag}).value_or(0.0); }

// A part's own reading; none when it is left out (with its warning).
using Read = std::optional<Part>;

Read inner_tube(const Values& v, bool plain_inner_tube, Autos& autos) {
  parts::InnerTube t;
  t.length_m = number_or_zero(v, "length");
  // The size before the call lets the check below see whether stated_radius just added an
  // automatic outer radius.
  const std::size_t before = autos.size();
  StatedRadius r = component::stated_radius(v, {"outerradius"}, AutoDimension::OuterRadius, autos);
  if (plain_inner_tube && autos.size() > before) {
    // OpenRocket sizes an automatic inner tube for an 18 mm motor.
    r = StatedRadius{0.0095, 0.0095};
    // Drops the entry just added, so this tube no longer holds an automatic outer radius and
    // placement_refused's bore check skips it. Couplers and engine blocks keep theirs.
    autos.pop_back();
  }
  t.outer_radius_m = r.radius;
  // The wall can be clipped to the radius only when the radius was stated; see tube_wall.
  const auto thickness = tube_wall(v, r.stated.has_value(), r.radius);
  if (!thickness) return std::nullopt;
  t.thickness_m = *thickness;
  t.angle_rad = roll_angle(v);
  if (const auto word = v.word({"clusterconfiguration"})) {
    const auto pattern = cluster_pattern(*word);
    if (!pattern) {
      v.warn_at(kind::ignored,
                ticked(*word) +
                    " is not one of OpenRocket's cluster patterns, so the tube is read as one tube, as "
                    "OpenRocket reads it");
      reads::forget(v.holder(), "clusterconfiguration");
    } else {
      const double scale = v.number({"clusterscale"}).value_or(1.0);
      const double rotation = number_or_zero(v, "clusterrotation");
      // A single tube gets no offsets. Every other pattern point is rotated by the roll angle
      // minus the cluster rotation, then scaled by one tube diameter times the scale. With outer
      // radius 0.01, scale 1, phi 0 and point (0.5, 0), the offset is (0.01, 0).
      if (*word != "single") {
        const double phi = t.angle_rad - rotation * degree;
        const double k = 2.0 * t.outer_radius_m * scale;
        for (const auto& [x, y] : *pattern)
          t.cluster_m.push_back(
              {k * (x * std::cos(phi) - y * std::sin(phi)), k * (x * std::sin(phi) + y * std::cos(phi))});
      }
    }
  }
  t.radial_offset_m = number_or_zero(v, "radialposition");
  t.material = component::material_or(v, {"material"}, "bulk", cardboard());
  return t;
}

Read centering_ring(const Values& v, bool bulkhead, Autos& autos) {
  parts::CenteringRing ring;
  ring.length_m = number_or_zero(v, "length");
  ring.outer_radius_m =
      component::stated_radius(v, {"outerradius"}, AutoDimension::OuterRadius, autos).radius;
  // A bulkhead has no bore, so its inner radius stays as the part was constructed.
  if (!bulkhead)
    ring.inner_radius_m =
        component::stated_radius(v, {"innerradius"}, AutoDimension::InnerRadius, autos).radius;
  // While the outer radius is automatic it is not yet known, so the comparison is skipped.
  if (ring.inner_radius_m > ring.outer_radius_m && !holds(autos, AutoDimension::OuterRadius)) {
    v.warn_at(kind::left_out, "a ring whose bore is wider than the ring; it was left out");
    return std::nullopt;
  }
  // Both tags are forgotten, since the count may have come from either.
  if (const auto n = v.count({"instancecount", "fincount"}); n && *n >= 2) {
    v.warn_at(kind::ignored, "a row of more than one ring was read as the one it is written as");
    reads::forget(v.holder(), "instancecount");
    reads::forget(v.holder(), "fincount");
  }
  if (const auto offset = v.number({"radialposition"}); offset && *offset != 0.0) {
    v.warn_at(kind::ignored, "a ring off the body axis was read on it; QEL Sim keeps one on the axis");
    reads::forget(v.holder(), "radialposition");
  }
  ring.material = component::material_or(v, {"material"}, "bulk", cardboard());
  return ring;
}

std::optional<fins::FinPlanform> freeform(const Values& v) {
  const Element* outline = v.element({"finpoints"});
  if (outline == nullptr) {
    v.warn_at(kind::left_out, "a freeform fin set with no outline; it was left out");
    return std::nullopt;
  }
  reads::note(*outline, "point");
  fins::Freeform f;
  bool readable = true;
  for_each_element(*outline, [&](const Element& p, std::size_t) {
    // After the first unreadable point the rest are skipped. readable stays false, and the whole
    // outline is refused below.
    if (p.name != "point" || !readable) return;
    reads::note_attribute(p, "x");
    reads::note_attribute(p, "y");
    const auto coordinate = [&](std::string_view name) -> std::optional<double> {
      const auto text = p.attribute(name);
      const auto n = text ? qel_motor::text::read_number(*text) : std::nullopt;
      // NaN and infinite coordinates are refused just like missing ones.
      if (!n || !std::isfinite(*n)) return std::nullopt;
      return n;
    };
    const auto x = coordinate("x");
    const auto y = coordinate("y");
    if (!x || !y) {
      readable = false;
      return;
    }
    f.points_m.push_back({*x, *y});
  });
  if (!readable) {
    v.warn_at(kind::left_out, "a freeform fin outline with a point that is not two numbers; it was left out");
    return std::nullopt;
  }
  if (f.points_m.size() < 3) {
    v.warn_at(kind::left_out,
              "a freeform fin outline of fewer than three points, which encloses no fin; it was left out");
    return std::nullopt;
  }
  // The first point must be exactly (0, 0) and the last must have a positive x. The points between
  // them are not checked.
  if (f.points_m.front()[0] != 0.0 || f.points_m.front()[1] != 0.0 || !(f.points_m.back()[0] > 0.0)) {
    v.warn_at(
        kind::left_out,
        "a freeform fin outline that does not run from the root leading edge to the root trailing edge; it "
        "was left out rather than closed along a root it never touches");
    return std::nullopt;
  }
  return fins::FinPlanform(std::move(f));
}

Read fin_set(const Values& v, std::string_view tag) {
  fins::FinSet s;
  if (tag == "trapezoidfinset") {
    fins::Trapezoidal t;
    t.root_chord_m = number_or_zero(v, "rootchord");
    t.tip_chord_m = number_or_zero(v, "tipchord");
    t.span_m = number_or_zero(v, "height");
    t.sweep_m = number_or_zero(v, "sweeplength");
    s.planform = t;
  } else if (tag == "ellipticalfinset") {
    fins::Elliptical e;
    e.root_chord_m = number_or_zero(v, "rootchord");
    e.span_m = number_or_zero(v, "height");
    s.planform = e;
  } else {
    auto f = freeform(v);
    if (!f) return std::nullopt;
    s.planform = std::move(*f);
  }
  const auto count = instances(v, "fin set");
  if (!count) return std::nullopt;
  s.count = *count;
  // A zero or negative fillet radius gives no fillet; the fillet material is read only when there
  // is one.
  if (const auto fillet = v.number({"filletradius"}); fillet && *fillet > 0.0)
    s.fillet = fins::FinFillet{*fillet, component::material_or(v, {"filletmaterial"}, "bulk", cardboard())};
  s.thickness_m = number_or_zero(v, "thickness");
  // "square", or no section at all, leaves cross_section as constructed.
  if (const auto section = v.word({"crosssection"})) {
    if (*section == "rounded") {
      s.cross_section = fins::FinCrossSection::Rounded;
    } else if (*section == "airfoil") {
      s.cross_section = fins::FinCrossSection::Airfoil;
    } else if (*section != "square") {
      v.warn_at(kind::note,
                ticked(*section) + " is not a fin section this reader knows; it was read as square");
      reads::forget(v.holder(), "crosssection");
    }
  }
  if (const auto height = v.number({"tabheight"})) {
    const double length = number_or_zero(v, "tablength");
    std::string reference = "front";
    if (const Element* p = v.element({"tabposition"})) {
      reads::note_attribute(*p, "relativeto");
      if (const auto r = p->attribute("relativeto")) reference = std::string(*r);
    }
    // Converts the offset so it is measured from the root leading edge. With a 0.10 m root, a 0.04
    // m tab and offset 0, center gives 0.03 m and end gives 0.06 m.
    double offset = number_or_zero(v, "tabposition");
    const double root = s.planform.root_chord_m();
    if (reference == "center" || reference == "middle") {
      offset += (root - length) / 2.0;
    } else if (reference == "end" || reference == "bottom") {
      offset += root - length;
    } else if (reference != "front" && reference != "top") {
      v.warn_at(kind::note, "a fin tab measured from " + ticked(reference) +
                                ", which this reader does not know; it was read from the root leading edge");
      reads::forget(v.holder(), "tabposition");
    }
    // Without a positive height and length the set keeps no tab, even though the offset was worked
    // out.
    if (*height > 0.0 && length > 0.0) s.tab = fins::FinTab{*height, length, offset};
  }
  // Cant is written in degrees and stored in radians.
  s.cant_rad = number_or_zero(v, "cant") * degree;
  s.base_angle_rad = roll_angle(v);
  s.material = component::material_or(v, {"material"}, "bulk", cardboard());
  return s;
}

Read tube_fin_set(const Values& v, Autos& autos) {
  fins::TubeFinSet s;
  const StatedRadius r = component::stated_radius(v, {"radius"}, AutoDimension::OuterRadius, autos);
  s.outer_radius_m = r.radius;
  const auto thickness = tube_wall(v, r.stated.has_value(), r.radius);
  if (!thickness) return std::nullopt;
  s.thickness_m = *thickness;
  // A count that is present but refused reads as the default of an absent one.
  const std::uint32_t n = v.count({"instancecount", "fincount"}).value_or(1);
  // Unlike instances, a count above this limit is clipped with a warning rather than refusing the
  // set.
  constexpr std::uint32_t most = 8;
  if (n == 0) {
    v.warn_at(kind::left_out, "a tube fin set of none; it was left out");
    return std::nullopt;
  }
  s.count = n;
  if (n > most) {
    const std::string m = qel_text::number::integer(std::uint64_t{most});
    v.warn_at(kind::ignored, "a tube fin set of " + qel_text::number::integer(std::uint64_t{n}) +
                                 " tubes; OpenRocket 24.12 reads at most " + m + ", so it was read as " + m);
    reads::forget(v.holder(), "instancecount");
    reads::forget(v.holder(), "fincount");
    s.count = most;
  }
  s.length_m = number_or_zero(v, "length");
  s.base_angle_rad = roll_angle(v);
  s.material = component::material_or(v, {"material"}, "bulk", cardboard());
  return s;
}

Read launch_lug(const Values& v) {
  parts::LaunchLug lug;
  // A throwaway list: an automatic radius is refused just below, so nothing goes into the
  // component's own autos.
  Autos unrecorded;
  const StatedRadius r = component::stated_radius(v, {"radius"}, AutoDimension::OuterRadius, unrecorded);
  if (!r.stated) {
    v.warn_at(
        kind::left_out,
        "a launch lug whose radius OpenRocket works out for itself; QEL Sim does not resolve that, so it was "
        "left out");
    return std::nullopt;
  }
  lug.outer_radius_m = *r.stated;
  // The radius is always stated here, so the wall is clipped to it.
  const auto thickness = tube_wall(v, true, lug.outer_radius_m);
  if (!thickness) return std::nullopt;
  lug.thickness_m = *thickness;
  const auto count = instances(v, "row of launch lugs");
  if (!count) return std::nullopt;
  lug.count = *count;
  lug.spacing_m = number_or_zero(v, "instanceseparation");
  lug.length_m = number_or_zero(v, "length");
  lug.angle_rad = roll_angle(v);
  lug.material = component::material_or(v, {"material"}, "bulk", cardboard());
  return lug;
}

Read rail_button(const Values& v) {
  parts::RailButton b;
  const auto count = instances(v, "row of rail buttons");
  if (!count) return std::nullopt;
  b.count = *count;
  b.spacing_m = number_or_zero(v, "instanceseparation");
  b.outer_diameter_m = number_or_zero(v, "outerdiameter");
  b.inner_diameter_m = number_or_zero(v, "innerdiameter");
  b.height_m = number_or_zero(v, "height");
  b.base_height_m = number_or_zero(v, "baseheight");
  b.flange_height_m = number_or_zero(v, "flangeheight");
  b.screw_height_m = number_or_zero(v, "screwheight");
  b.angle_rad = roll_angle(v);
  // The same as the other parts except for the default material.
  b.material = component::material_or(v, {"material"}, "bulk", delrin());
  return b;
}

// The part of a tag this reader knows; none for a tag it does not, and `known` false then.
Read read_part(const Element& e, const Values& v, Autos& autos, bool& known) {
  known = true;
  const std::string& tag = e.name;
  // Couplers and engine blocks share the inner tube reader. Only the innertube tag gets the fixed
  // fallback radius.
  if (tag == "innertube" || tag == "tubecoupler" || tag == "engineblock")
    return inner_tube(v, tag == "innertube", autos);
  if (tag == "centeringring" || tag == "bulkhead") return centering_ring(v, tag == "bulkhead", autos);
  if (tag == "trapezoidfinset" || tag == "ellipticalfinset" || tag == "freeformfinset")
    return fin_set(v, tag);
  if (tag == "tubefinset") return tube_fin_set(v, autos);
  if (tag == "launchlug") return launch_lug(v);
  if (tag == "railbutton") return rail_button(v);
  if (tag == "masscomponent") {
    parts::MassComponent m;
    m.mass_kg = number_or_zero(v, "mass");
    m.packing = packing(v, autos);
    return m;
  }
  if (tag == "parachute") {
    parts::Parachute p;
    p.diameter_m = number_or_zero(v, "diameter");
    p.canopy_material = component::material_or(v, {"material"}, "surface", ripstop());
    p.line_count = v.count({"linecount"}).value_or(0);
    p.line_length_m = number_or_zero(v, "linelength");
    p.line_material = component::material_or(v, {"linematerial"}, "line", elastic_cord());
    p.packing = packing(v, autos);
    return p;
  }
  if (tag == "streamer") {
    parts::Streamer s;
    s.length_m = number_or_zero(v, "striplength");
    s.width_m = number_or_zero(v, "stripwidth");
    s.material = component::material_or(v, {"material"}, "surface", ripstop());
    s.packing = packing(v, autos);
    return s;
  }
  if (tag == "shockcord") {
    parts::ShockCord s;
    s.length_m = number_or_zero(v, "cordlength");
    s.material = component::material_or(v, {"material"}, "line", elastic_cord());
    s.packing = packing(v, autos);
    return s;
  }
  // Unknown tags raise no warning here; the caller records their names in left_out.
  known = false;
  return std::nullopt;
}

// Parts mounted on the outside of their parent. Every other kind sits inside it.
bool sits_outside(PartKind k) {
  return k == PartKind::FinSet || k == PartKind::TubeFinSet || k == PartKind::LaunchLug ||
         k == PartKind::RailButton;
}

// Only a nose cone or transition with a shell wall offers a bore. Solid ones and every other part
// do not.
bool has_shell(const Part& p) {
  if (const auto* n = p.as<parts::NoseCone>())
    return std::holds_alternative<qel_design::solids::Shell>(n->wall);
  if (const auto* t = p.as<parts::Transition>())
    return std::holds_alternative<qel_design::solids::Shell>(t->wall);
  return false;
}

// Why the part may not stand where it is written; none when it may. Notes an inner tube's
// offset on the way.
std::optional<std::string> placement_refused(const Element& e, const Values& v, const Part& part,
                                             const Autos& autos, const Part& parent) {
  const PartKind kind = part.kind();
  const PartKind pk = parent.kind();
  const std::string inside = and_what_was_inside(e);
  const auto on_body_only = [&] {
    return "a " + kind_name(kind) + " sits on a " + kind_name(pk) +
           ", and QEL Sim attaches one only to a body tube; it was left out" + inside;
  };
  // Fin sets alone may also sit on a nose cone or a transition.
  if (kind == PartKind::FinSet) {
    if (pk != PartKind::NoseCone && pk != PartKind::BodyTube && pk != PartKind::Transition)
      return on_body_only();
    return std::nullopt;
  }
  if (sits_outside(kind)) {
    if (pk != PartKind::BodyTube) return on_body_only();
    return std::nullopt;
  }
  // Packed items need a real tube bore. An automatic outer radius may also be taken from a nose
  // cone or transition shell.
  const bool tube_bore = pk == PartKind::BodyTube || pk == PartKind::InnerTube;
  const bool bore = tube_bore || has_shell(parent);
  if ((holds(autos, AutoDimension::OuterRadius) && !bore) ||
      (holds(autos, AutoDimension::PackedRadius) && !tube_bore))
    return "the " + kind_name(kind) + " takes an automatic radius from its parent's bore, and a " +
           kind_name(pk) + " has none; it was left out" + inside;
  // This case only adds a note. The part is still placed, and the function returns none below.
  if (const auto* tube = parent.as<parts::InnerTube>()) {
    // With a nonzero offset at least one of x and y is nonzero, and hypot recovers its size for
    // the message.
    const double x = tube->radial_offset_m * std::cos(tube->angle_rad);
    const double y = tube->radial_offset_m * std::sin(tube->angle_rad);
    if (x != 0.0 || y != 0.0) {
      const std::uint64_t n = nested(e);
      const std::string also = n == 0   ? std::string()
                               : n == 1 ? std::string("; so is the one part inside it")
                                        : "; so are the " + qel_text::number::integer(n) + " parts inside it";
      v.warn_at(
          warning::kind::note,
          "the " + kind_name(kind) + " sits inside a " + kind_name(pk) + " " + plain(std::hypot(x, y)) +
              " m off the body's axis: OpenRocket places it from that tube's axis, and QEL Sim from the "
              "body's axis (issue #181)" +
              also);
    }
  }
  return std::nullopt;
}

// Where OpenRocket places the first button's centre, the design places the row's fore end.
AxialOffset rail_button_offset(AxialOffset o, const parts::RailButton& b) {
  const double half = b.outer_diameter_m / 2.0;
  // The span from the first button's centre to the last one's. Three buttons 0.3 m apart give 0.6
  // m.
  const double row = b.spacing_m * static_cast<double>(b.count - 1);
  switch (o.method) {
    case Method::top:
      o.value_m = o.value_m - half;
      break;
    case Method::middle:
      o.value_m = o.value_m + row / 2.0;
      break;
    case Method::bottom:
      // With diameter 0.01, spacing 0.3 and three buttons, a bottom offset of 0 becomes 0.005 +
      // 0.6 = 0.605.
      o.value_m = o.value_m + half + row;
      break;
    case Method::after:
    case Method::absolute:
      o.value_m = o.value_m - half;
      break;
  }
  return o;
}

std::optional<Component> attached_part(const Element& e, const std::string& at, const Part& parent,
                                       const Autos& parent_autos, Ids& ids,
                                       std::vector<warning::Warning>& warnings,
                                       std::vector<std::string>& left_out) {
  const Values v(e, at, warnings);
  Component c;
  bool known = false;
  // Automatic dimensions found by the reader go straight into the component's own list, which
  // placement_refused then inspects.
  Read part = read_part(e, v, c.auto_dimensions, known);
  // Unknown tags only leave their name. A known tag that reads as none has already warned.
  if (!known) {
    left_out.push_back(e.name);
    return std::nullopt;
  }
  if (!part) return std::nullopt;
  if (auto refused = placement_refused(e, v, *part, c.auto_dimensions, parent)) {
    v.warn_at(kind::left_out, std::move(*refused));
    return std::nullopt;
  }
  c.name = v.word({"name"}).value_or("");
  AxialOffset offset = position(v);
  // Only rail buttons have their offset rewritten before conversion, so their stored position
  // refers to the row's fore end.
  if (const auto* b = part->as<parts::RailButton>()) offset = rail_button_offset(offset, *b);
  c.position = to_position(offset);
  // Fin sets are reshaped against their parent using the offset as read. On failure the set is
  // left out, and the returned reason becomes the warning.
  if (part->kind() == PartKind::FinSet) {
    auto followed = follow_the_body(*part, parent, parent_autos, offset);
    if (!followed) {
      v.warn_at(kind::left_out, std::move(followed.error()));
      return std::nullopt;
    }
    part = std::move(*followed);
  }
  c.finish = finish(v);
  const component::ReadOverrides o = component::overrides(v);
  c.overrides = o.overrides;
  c.overrides_include_children = o.include_children;
  c.drag_override = o.drag;
  // Only outside parts are checked for a standoff. A nonzero radiusoffset is dropped with a
  // warning.
  if (sits_outside(part->kind())) {
    if (const auto standoff = v.number({"radiusoffset"}); standoff && *standoff != 0.0) {
      v.warn_at(kind::ignored,
                "a " + kind_name(part->kind()) + " standing off the body was read sitting on it");
      reads::forget(e, "radiusoffset");
    }
  }
  c.part = std::move(*part);
  std::optional<motors::MountRead> mount;
  // Only inner tubes hold parts. Their subcomponents are read recursively with the tube as parent,
  // and they may carry a motor mount.
  if (c.part.kind() == PartKind::InnerTube) {
    c.children = children(e, c.part, c.auto_dimensions, at, ids, warnings, left_out);
    mount = motors::mount(e, at, warnings);
  } else if (const std::uint64_t n = nested(e); n > 0) {
    v.warn_at(kind::left_out, "a " + kind_name(c.part.kind()) +
                                  " holds no parts in QEL Sim; it was read without" +
                                  (n == 1 ? std::string(" the one part inside it")
                                          : " the " + qel_text::number::integer(n) + " parts inside it"));
  }
  std::optional<recovery::DeviceRead> device;
  if (c.part.kind() == PartKind::Parachute || c.part.kind() == PartKind::Streamer)
    device = recovery::device(e, at, warnings);
  // The id is taken only once the part is kept and after its children, so children take their ids
  // first and refused parts take none.
  c.id = ids.take(v, e.name);
  if (mount) {
    c.motor_mount = qel_design::config::MotorMount{mount->overhang_m};
    // Mount and device records are keyed by this id, for the motor and recovery readers to use
    // later.
    ids.mounts.emplace_back(c.id, std::move(*mount));
  }
  if (device) ids.devices.emplace_back(c.id, std::move(*device));
  ids.part_locations.emplace(at);
  return c;
}

}  // namespace

// Each underscore in the kind's tag becomes a space, for use in warning text.
std::string kind_name(PartKind kind) {
  std::string out(qel_design::tree::tag(kind));
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

std::vector<Component> children(const Element& parent, const Part& parent_part, const Autos& parent_autos,
                                std::string_view at, Ids& ids, std::vector<warning::Warning>& warnings,
                                std::vector<std::string>& left_out) {
  std::vector<Component> out;
  const Element* subs = parent.child("subcomponents");
  if (subs == nullptr) return out;
  const auto* tube = parent_part.as<parts::BodyTube>();
  // Pods and parallel stages get the parent's radius only when the parent is a body tube; any
  // other parent passes 0.
  const double parent_radius = tube != nullptr ? tube->outer_radius_m : 0.0;
  for_each_element(*subs, [&](const Element& e, std::size_t i) {
    const std::string child = child_at(at, e.name, i);
    if (e.name == "podset") {
      if (auto pods =
              pod_set(e, parent_part.kind(), parent_autos, parent_radius, child, ids, left_out, warnings))
        out.push_back(std::move(*pods));
    } else if (e.name == "parallelstage") {
      // A parallel stage is not a child of this part. It is queued in ids.pending for the caller.
      if (auto stage = parallel_stage(e, parent_part.kind(), parent_autos, parent_radius, child, ids,
                                      left_out, warnings))
        ids.pending.push_back(std::move(*stage));
    } else if (auto c = attached_part(e, child, parent_part, parent_autos, ids, warnings, left_out)) {
      out.push_back(std::move(*c));
    }
  });
  return out;
}

std::optional<qel_design::finish::Finish> finish(const Values& view) {
  const auto word = view.word({"finish"});
  if (!word) return std::nullopt;
  static constexpr std::pair<std::string_view, double> roughness[] = {
      {"rough", 0.0005},   {"unfinished", 0.00015}, {"normal", 0.00006},
      {"smooth", 0.00002}, {"polished", 0.000002},
  };
  // Matching is exact and case-sensitive. Any other word warns and returns none, so the part takes
  // the default.
  for (const auto& [w, height] : roughness)
    if (*word == w) return qel_design::finish::Finish::custom(height);
  view.warn_at(
      kind::note,
      ticked(*word) +
          " is not a surface finish this reader has a roughness for; the part took QEL Sim's default");
  reads::forget(view.holder(), "finish");
  return std::nullopt;
}

AxialOffset position(const Values& view) {
  const Element* e = view.element({"axialoffset", "position"});
  if (e == nullptr) {
    view.warn_at(kind::note, "no axial offset at all; the part was read flush with its parent's forward end");
    return {};
  }
  reads::note_attribute(*e, "method");
  std::string method;
  // method is preferred, then the type attribute, then top when neither is present.
  if (const auto m = e->attribute("method")) {
    method = std::string(*m);
  } else {
    reads::note_attribute(*e, "type");
    const auto t = e->attribute("type");
    method = t ? std::string(*t) : std::string("top");
  }
  AxialOffset out;
  const std::string text(qel_text::unicode::trim_white_space(e->text()));
  const auto v = qel_motor::text::read_number(text);
  // An unreadable or non-finite number leaves value_m as constructed and forgets both tags,
  // whichever one was present.
  if (v && std::isfinite(*v)) {
    out.value_m = *v;
  } else {
    view.warn_at(kind::ignored,
                 ticked(e->name) + " says " + ticked(text) + ", which is not a number; it was read as zero");
    reads::forget(view.holder(), "axialoffset");
    reads::forget(view.holder(), "position");
  }
  static constexpr std::pair<std::string_view, Method> methods[] = {
      {"top", Method::top},     {"middle", Method::middle},     {"bottom", Method::bottom},
      {"after", Method::after}, {"absolute", Method::absolute},
  };
  for (const auto& [w, m] : methods) {
    if (method == w) {
      out.method = m;
      return out;
    }
  }
  // An unknown method keeps the default method, but a value that was read is kept.
  view.warn_at(kind::note,
               "an axial offset measured from " + ticked(method) +
                   ", which this reader does not know; it was read from the parent's forward end");
  reads::forget(view.holder(), "axialoffset");
  reads::forget(view.holder(), "position");
  return out;
}

qel_design::tree::Position to_position(const AxialOffset& o) {
  using P = qel_design::tree::Position;
  switch (o.method) {
    case Method::top:
      return P::Top{o.value_m};
    case Method::middle:
      return P::Middle{o.value_m};
    case Method::bottom:
      return P::Bottom{o.value_m};
    case Method::after:
      return P::After{o.value_m};
    case Method::absolute:
      return P::Absolute{o.value_m};
  }
  // Reached only when method holds a value outside the enumerators; it falls back to Top.
  return P::Top{o.value_m};
}

double roll_angle(const Values& view) {
  const auto angle = view.number({"angleoffset"});
  // rotation wins over radialdirection when both older names are present.
  auto older = view.number({"rotation"});
  if (!older) older = view.number({"radialdirection"});
  if (angle && older && *angle != *older) {
    view.warn_at(kind::ignored, "`angleoffset` says `" + plain(*angle) + "` and the older name says `" +
                                    plain(*older) +
                                    "`; they are two names for one angle, so `angleoffset` was taken");
    reads::forget(view.holder(), "rotation");
    reads::forget(view.holder(), "radialdirection");
  }
  // In degrees. angleoffset 90 with rotation 90 agree and give pi/2 without a warning; 90 against
  // 45 warns and takes 90.
  return (angle ? *angle : older ? *older : 0.0) * degree;
}

std::optional<std::uint32_t> instances(const Values& view, std::string_view what) {
  // A count that is present but refused reads as the default of an absent one.
  const std::uint32_t n = view.count({"instancecount", "fincount"}).value_or(1);
  constexpr std::uint32_t most = 64;
  if (n == 0) {
    view.warn_at(kind::left_out, "a " + std::string(what) + " of none; it was left out");
    return std::nullopt;
  }
  // Above 64 the whole part is refused instead of clipped, unlike tube_fin_set.
  if (n > most) {
    view.warn_at(kind::left_out,
                 "a " + std::string(what) + " of " + qel_text::number::integer(std::uint64_t{n}) +
                     ", where QEL Sim builds each one and adds them up; it was left out rather than "
                     "asked for");
    return std::nullopt;
  }
  return n;
}

parts::Packing packing(const Values& view, Autos& autos) {
  parts::Packing p;
  // When absent, the radius is 0.0125 m and the length 0.025 m. A present packedradius may add an
  // automatic packed radius to autos.
  p.radius_m =
      view.element({"packedradius"}) != nullptr
          ? component::stated_radius(view, {"packedradius"}, AutoDimension::PackedRadius, autos).radius
          : 0.0125;
  p.length_m = view.element({"packedlength"}) != nullptr ? number_or_zero(view, "packedlength") : 0.025;
  p.radial_offset_m = number_or_zero(view, "radialposition");
  p.angle_rad = roll_angle(view);
  return p;
}

std::optional<double> tube_wall(const Values& view, bool stated, double outer_radius_m) {
  // A filled tube is a solid rod whose wall equals its radius, so it needs a stated radius.
  if (view.word({"thickness"}) == "filled") {
    if (stated) return outer_radius_m;
    view.warn_at(
        kind::left_out,
        "a filled tube whose outer radius is automatic; there is no radius to fill until the layout resolves "
        "one, so it was left out");
    return std::nullopt;
  }
  const auto t = view.number({"thickness"});
  if (!t) {
    view.warn_at(
        kind::ignored,
        "a tube with no wall thickness at all; it was read as a tube of no wall, which carries no mass, "
        "rather than as the solid rod a filled one would be");
    return 0.0;
  }
  // Exactly zero is accepted silently, unlike a missing thickness.
  if (*t == 0.0) return 0.0;
  if (*t < 0.0) {
    view.warn_at(kind::left_out, "a tube of negative wall thickness; it was left out");
    return std::nullopt;
  }
  // A stated radius clips the wall: outer 0.01 with thickness 0.02 gives 0.01. With an automatic
  // radius the thickness stays as written.
  return stated ? std::min(*t, outer_radius_m) : *t;
}

std::uint64_t nested(const Element& element) {
  const Element* subs = element.child("subcomponents");
  if (subs == nullptr) return 0;
  std::uint64_t n = 0;
  // Counts every descendant, not just direct children. A tube holding a ring that holds two parts
  // gives 3.
  for_each_element(*subs, [&](const Element& c, std::size_t) { n += 1 + nested(c); });
  return n;
}

std::string and_what_was_inside(const Element& element) {
  const std::uint64_t n = nested(element);
  if (n == 0) return {};
  if (n == 1) return ", and the one part inside it";
  return ", and the " + qel_text::number::integer(n) + " parts inside it";
}

}  // namespace qel_io::ork::attached
