// The JSON rules of where a component stands, the rocket's reference diameter and the dimensions
// set automatically, compiled once.
#include <cstddef>
#include <utility>

#include "qel_design/tree.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::tree {

// The "from" key inside the object picks the variant. top, middle, bottom and after each carry a
// defaulted aft_offset_m, so {"from": "after"} alone reads. absolute requires station_m, so
// {"from": "absolute"} without it fails.
static auto json_rule(qel_json::typed::For<Position>) {
  using namespace qel_json::typed;
  using P = Position;
  // The rule reads and writes the variant held in Position's value member.
  return wrapped(
      &P::value,
      internally_tagged<P::Variant>(
          "internally tagged enum Position", "from",
          variant_of<P::Top>("top", record<P::Top>("struct variant Position::Top",
                                                   defaulted("aft_offset_m", &P::Top::aft_offset_m))),
          variant_of<P::Middle>("middle",
                                record<P::Middle>("struct variant Position::Middle",
                                                  defaulted("aft_offset_m", &P::Middle::aft_offset_m))),
          variant_of<P::Bottom>("bottom",
                                record<P::Bottom>("struct variant Position::Bottom",
                                                  defaulted("aft_offset_m", &P::Bottom::aft_offset_m))),
          variant_of<P::After>("after", record<P::After>("struct variant Position::After",
                                                         defaulted("aft_offset_m", &P::After::aft_offset_m))),
          variant_of<P::Absolute>("absolute",
                                  record<P::Absolute>("struct variant Position::Absolute",
                                                      required("station_m", &P::Absolute::station_m)))));
}

// The "kind" key picks the variant. maximum and nose_base carry no field, while custom requires
// diameter_m, as in {"kind": "custom", "diameter_m": 0.05}.
static auto json_rule(qel_json::typed::For<ReferenceDiameter>) {
  using namespace qel_json::typed;
  using D = ReferenceDiameter;
  return wrapped(
      &D::value,
      internally_tagged<D::Variant>(
          "internally tagged enum ReferenceDiameter", "kind",
          variant_of<D::Maximum>("maximum", record<D::Maximum>("struct variant ReferenceDiameter::Maximum")),
          variant_of<D::NoseBase>("nose_base",
                                  record<D::NoseBase>("struct variant ReferenceDiameter::NoseBase")),
          variant_of<D::Custom>("custom",
                                record<D::Custom>("struct variant ReferenceDiameter::Custom",
                                                  required("diameter_m", &D::Custom::diameter_m)))));
}

namespace {

// Builds a unit enum with one entry for each enumerator whose underlying value is in the sequence;
// each entry is written as the string that name() returns for it.
template <std::size_t... I>
auto auto_dimension_rule(std::index_sequence<I...>) {
  using namespace qel_json::typed;
  return unit_enum<AutoDimension>(
      unit_value(name(static_cast<AutoDimension>(I)), static_cast<AutoDimension>(I))...);
}

}  // namespace

// Each dimension by its name; a list may repeat one.
static auto json_rule(qel_json::typed::For<AutoDimension>) {
  // This count assumes PackedRadius is the last enumerator and that the values run without gaps
  // from 0; an enumerator valued past PackedRadius gets no entry. With a PackedRadius of 3, count
  // is 4 and the sequence is 0, 1, 2, 3.
  constexpr auto count = static_cast<std::size_t>(AutoDimension::PackedRadius) + 1;
  return auto_dimension_rule(std::make_index_sequence<count>{});
}

}  // namespace qel_design::tree

QEL_JSON_RULE_DEFINE(qel_design::tree::Position)
QEL_JSON_RULE_DEFINE(qel_design::tree::ReferenceDiameter)
QEL_JSON_RULE_DEFINE(qel_design::tree::AutoDimension)
