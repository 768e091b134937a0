// The JSON rules of the design tree's records (a part of any kind, components, stages, the
// rocket), compiled once, and a rocket's `.json` entry points. Where a component stands and what
// it states over its computed values are read by placement.cpp and overrides.cpp.
//
// Reading recurses once per level of the tree (components hold components). From text the
// reader's nesting limit bounds it (127 arrays and objects, two per level of children); the
// parsed-value reader sees only values parsed under the same limit, so it is bounded too.
#include "qel_design/tree.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qel_design/config/motors.hpp"
#include "qel_design/fins.hpp"
#include "qel_design/parts.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::tree {

namespace {

// Overrides are written only when one of their values is set.
constexpr auto no_override_set = [](const Overrides& o) { return !o.any(); };

template <std::size_t... I>
auto part_rule(std::index_sequence<I...>) {
  using namespace qel_json::typed;
  return externally_tagged<Part::Variant>(
      newtype_variant<std::variant_alternative_t<I, Part::Variant>>(tag(static_cast<PartKind>(I)))...);
}

}  // namespace

// One key, the kind's tag, over the kind's payload; a bare tag is refused, every kind
// carrying a payload.
static auto json_rule(qel_json::typed::For<Part>) {
  using namespace qel_json::typed;
  return wrapped(&Part::value, part_rule(std::make_index_sequence<std::variant_size_v<Part::Variant>>{}));
}

static auto json_rule(qel_json::typed::For<Component>) {
  using namespace qel_json::typed;
  using C = Component;
  return record<C>("struct Component", required("id", &C::id), defaulted("name", &C::name),
                   required("part", &C::part), defaulted("position", &C::position).skip_if_none(),
                   defaulted("auto", &C::auto_dimensions).skip_if_empty(),
                   defaulted("motor_mount", &C::motor_mount).skip_if_none(),
                   defaulted("finish", &C::finish).skip_if_none(),
                   defaulted("overrides", &C::overrides).skip_if(no_override_set),
                   defaulted("overrides_include_children", &C::overrides_include_children).skip_if_default(),
                   defaulted("drag_override", &C::drag_override).skip_if_none(),
                   defaulted("children", &C::children).skip_if_empty());
}

static auto json_rule(qel_json::typed::For<ParallelStage>) {
  using namespace qel_json::typed;
  using P = ParallelStage;
  return record<P>("struct ParallelStage", required("on", &P::on), required("position", &P::position),
                   required("pods", &P::pods));
}

static auto json_rule(qel_json::typed::For<Stage>) {
  using namespace qel_json::typed;
  return record<Stage>("struct Stage", required("id", &Stage::id), defaulted("name", &Stage::name),
                       required("components", &Stage::components),
                       defaulted("overrides", &Stage::overrides).skip_if(no_override_set),
                       defaulted("drag_override", &Stage::drag_override).skip_if_none(),
                       defaulted("parallel", &Stage::parallel).skip_if_none());
}

static auto json_rule(qel_json::typed::For<Rocket>) {
  using namespace qel_json::typed;
  return record<Rocket>("struct Rocket", defaulted("name", &Rocket::name),
                        required("stages", &Rocket::stages),
                        defaulted("reference_diameter", &Rocket::reference_diameter),
                        defaulted("configurations", &Rocket::configurations));
}

qel_json::Result<Rocket> read_json(std::string_view bytes) {
  return qel_json::typed::from_bytes<Rocket>(bytes);
}

qel_json::Result<std::string> design_json(const Rocket& rocket) {
  auto text = qel_json::typed::to_pretty_checked(rocket);
  if (!text)
    return std::unexpected(
        qel_json::JsonError{"the design can't be written as JSON: " + text.error().to_string()});
  return std::move(*text);
}

}  // namespace qel_design::tree

QEL_JSON_RULE_DEFINE(qel_design::tree::Part)
QEL_JSON_RULE_DEFINE(qel_design::tree::Component)
QEL_JSON_RULE_DEFINE(qel_design::tree::ParallelStage)
QEL_JSON_RULE_DEFINE(qel_design::tree::Stage)
QEL_JSON_RULE_DEFINE(qel_design::tree::Rocket)
