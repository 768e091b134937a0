// The JSON rules of nose shapes, walls and shoulders, compiled once.
#include "qel_design/shapes.hpp"

#include <expected>
#include <string>
#include <utility>

#include "qel_design/parts.hpp"
#include "qel_design/solids.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::shapes {

// Tagged by "kind"; the shapes without a parameter are records without fields, so
// {"kind": "conical"} and ["conical"] read but the bare string does not.
static auto json_rule(qel_json::typed::For<NoseShape>) {
  using namespace qel_json::typed;
  // The "kind" key picks the variant. ogive, power_series, parabolic_series and haack each carry
  // one required number (radius_ratio, exponent, parameter, parameter), while conical and
  // elliptical carry none. On reading, the converted rule below wraps whatever variant was read
  // into a NoseShape and never returns an error; on writing, it takes the variant back through
  // variant() by reference.
  auto variants = internally_tagged<NoseShape::Variant>(
      "internally tagged enum NoseShape", "kind",
      variant_of<Conical>("conical", record<Conical>("struct variant NoseShape::Conical")),
      variant_of<Ogive>("ogive", record<Ogive>("struct variant NoseShape::Ogive",
                                               required("radius_ratio", &Ogive::radius_ratio))),
      variant_of<Elliptical>("elliptical", record<Elliptical>("struct variant NoseShape::Elliptical")),
      variant_of<PowerSeries>("power_series",
                              record<PowerSeries>("struct variant NoseShape::PowerSeries",
                                                  required("exponent", &PowerSeries::exponent))),
      variant_of<ParabolicSeries>(
          "parabolic_series", record<ParabolicSeries>("struct variant NoseShape::ParabolicSeries",
                                                      required("parameter", &ParabolicSeries::parameter))),
      variant_of<Haack>("haack", record<Haack>("struct variant NoseShape::Haack",
                                               required("parameter", &Haack::parameter))));
  // The variant is NoseShape's own; any variant makes a shape.
  return converted<NoseShape>(
      std::move(variants),
      [](NoseShape::Variant v) { return std::expected<NoseShape, std::string>(NoseShape(std::move(v))); },
      [](const NoseShape& shape) -> const NoseShape::Variant& { return shape.variant(); });
}

}  // namespace qel_design::shapes

namespace qel_design::solids {

// The rule is built on Wall itself, with no wrapped or converted step. {"kind": "filled"} has no
// field, and {"kind": "shell", "thickness_m": 0.002} must give its thickness.
static auto json_rule(qel_json::typed::For<Wall>) {
  using namespace qel_json::typed;
  return internally_tagged<Wall>(
      "internally tagged enum Wall", "kind",
      variant_of<Filled>("filled", record<Filled>("struct variant Wall::Filled")),
      variant_of<Shell>("shell", record<Shell>("struct variant Wall::Shell",
                                               required("thickness_m", &Shell::thickness_m))));
}

}  // namespace qel_design::solids

namespace qel_design::parts {

// capped is last and defaulted, so an array may end at thickness_m. Length, outer radius and
// thickness must all be given.
static auto json_rule(qel_json::typed::For<Shoulder>) {
  using namespace qel_json::typed;
  return record<Shoulder>("struct Shoulder", required("length_m", &Shoulder::length_m),
                          required("outer_radius_m", &Shoulder::outer_radius_m),
                          required("thickness_m", &Shoulder::thickness_m),
                          defaulted("capped", &Shoulder::capped));
}

}  // namespace qel_design::parts

QEL_JSON_RULE_DEFINE(qel_design::shapes::NoseShape)
QEL_JSON_RULE_DEFINE(qel_design::solids::Wall)
QEL_JSON_RULE_DEFINE(qel_design::parts::Shoulder)
