// The JSON rules of fin planforms, cross-sections, tabs, fillets and both fin sets, compiled once.
#include "qel_design/fins.hpp"

#include <expected>
#include <string>
#include <utility>

#include "qel_design/material.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::fins {

// The planform's variant is its own; the rule reads and writes the std::variant it holds.
static auto json_rule(qel_json::typed::For<FinPlanform>) {
  using namespace qel_json::typed;
  // The tag lives in the object's own "kind" field beside the variant's fields rather than
  // wrapping them. Every dimension of a trapezoidal or elliptical fin is required; a freeform fin
  // needs its outline.
  auto variants = internally_tagged<FinPlanform::Variant>(
      "internally tagged enum FinPlanform", "kind",
      variant_of<Trapezoidal>("trapezoidal",
                              record<Trapezoidal>("struct variant FinPlanform::Trapezoidal",
                                                  required("root_chord_m", &Trapezoidal::root_chord_m),
                                                  required("tip_chord_m", &Trapezoidal::tip_chord_m),
                                                  required("span_m", &Trapezoidal::span_m),
                                                  required("sweep_m", &Trapezoidal::sweep_m))),
      variant_of<Elliptical>("elliptical",
                             record<Elliptical>("struct variant FinPlanform::Elliptical",
                                                required("root_chord_m", &Elliptical::root_chord_m),
                                                required("span_m", &Elliptical::span_m))),
      variant_of<Freeform>(
          "freeform",
          record<Freeform>("struct variant FinPlanform::Freeform", required("points_m", &Freeform::points_m),
                           defaulted("root_m", &Freeform::root_m).skip_if_empty())));
  // converted joins the variant rule to the class: reading builds a FinPlanform from the variant
  // read, and writing passes back a reference to the variant the planform holds.
  return converted<FinPlanform>(
      std::move(variants),
      [](FinPlanform::Variant v) -> std::expected<FinPlanform, std::string> {
        // This conversion never returns an error, so any variant that reads becomes a planform
        // unchanged.
        return FinPlanform(std::move(v));
      },
      [](const FinPlanform& p) -> const FinPlanform::Variant& { return p.variant(); });
}

static auto json_rule(qel_json::typed::For<FinCrossSection>) {
  using namespace qel_json::typed;
  // A cross-section is written as one of these three names.
  return unit_enum<FinCrossSection>(unit_value("square", FinCrossSection::Square),
                                    unit_value("rounded", FinCrossSection::Rounded),
                                    unit_value("airfoil", FinCrossSection::Airfoil));
}

static auto json_rule(qel_json::typed::For<FinTab>) {
  using namespace qel_json::typed;
  // All three tab dimensions must be present; none has a default.
  return record<FinTab>("struct FinTab", required("height_m", &FinTab::height_m),
                        required("length_m", &FinTab::length_m), required("offset_m", &FinTab::offset_m));
}

static auto json_rule(qel_json::typed::For<FinFillet>) {
  using namespace qel_json::typed;
  // A fillet needs both its radius and its material.
  return record<FinFillet>("struct FinFillet", required("radius_m", &FinFillet::radius_m),
                           required("material", &FinFillet::material));
}

// An absent tab is written null, an absent fillet left out: files written either way read back.
static auto json_rule(qel_json::typed::For<FinSet>) {
  using namespace qel_json::typed;
  // count, planform, thickness_m and material must be present; cross_section, tab, fillet,
  // cant_rad and base_angle_rad may be absent. Unlike fillet, tab has no skip, which is why an
  // absent tab is written null.
  return record<FinSet>(
      "struct FinSet", required("count", &FinSet::count), required("planform", &FinSet::planform),
      required("thickness_m", &FinSet::thickness_m), defaulted("cross_section", &FinSet::cross_section),
      defaulted("tab", &FinSet::tab), defaulted("fillet", &FinSet::fillet).skip_if_none(),
      defaulted("cant_rad", &FinSet::cant_rad), defaulted("base_angle_rad", &FinSet::base_angle_rad),
      required("material", &FinSet::material));
}

static auto json_rule(qel_json::typed::For<TubeFinSet>) {
  using namespace qel_json::typed;
  using T = TubeFinSet;
  // Only base_angle_rad may be absent; the count and the tube's length, outer radius and wall
  // thickness must all be present.
  return record<T>("struct TubeFinSet", required("count", &T::count), required("length_m", &T::length_m),
                   required("outer_radius_m", &T::outer_radius_m), required("thickness_m", &T::thickness_m),
                   defaulted("base_angle_rad", &T::base_angle_rad), required("material", &T::material));
}

}  // namespace qel_design::fins

// One define per rule above, matching the QEL_JSON_RULE declarations in fins.hpp.
QEL_JSON_RULE_DEFINE(qel_design::fins::FinPlanform)
QEL_JSON_RULE_DEFINE(qel_design::fins::FinCrossSection)
QEL_JSON_RULE_DEFINE(qel_design::fins::FinTab)
QEL_JSON_RULE_DEFINE(qel_design::fins::FinFillet)
QEL_JSON_RULE_DEFINE(qel_design::fins::FinSet)
QEL_JSON_RULE_DEFINE(qel_design::fins::TubeFinSet)
