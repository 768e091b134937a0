// The JSON rules of the design tree's records, compiled once, and a rocket's `.json` entry
// points.
//
// Reading recurses once per level of the tree (components hold components). From text the
// reader's nesting limit bounds it (127 arrays and objects, two per level of children); the
// parsed-value reader sees only values parsed under the same limit, so it is bounded too.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qel_design/config/motors.hpp"
#include "qel_design/fins.hpp"
#include "qel_design/parts.hpp"
#include "qel_design/tree.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::tree {

static auto json_rule(qel_json::typed::For<Position>) {
  using namespace qel_json::typed;
  using P = Position;
  return wrapped(
      &P::value,
      internally_tagged<P::Variant>(
          "internally tagged enum Position", "from",
          variant_of<P::Top>("top", record<P::Top>("struct variant Position::Top",
                                                   defaulted("aft_offset_m", &P::Top::aft_offset_m))),
          variant_of<P::Middle>("middle", record<P::Middle>("struct variant Position::Middle",
                                                            defaulted("aft_offset_m", &P::Middle::aft_offset_m))),
          variant_of<P::Bottom>("bottom", record<P::Bottom>("struct variant Position::Bottom",
                                                            defaulted("aft_offset_m", &P::Bottom::aft_offset_m))),
          variant_of<P::After>("after", record<P::After>("struct variant Position::After",
                                                         defaulted("aft_offset_m", &P::After::aft_offset_m))),
          variant_of<P::Absolute>("absolute", record<P::Absolute>("struct variant Position::Absolute",
                                                                  required("station_m", &P::Absolute::station_m)))));
}

static auto json_rule(qel_json::typed::For<ReferenceDiameter>) {
  using namespace qel_json::typed;
  using D = ReferenceDiameter;
  return wrapped(&D::value,
                 internally_tagged<D::Variant>(
                     "internally tagged enum ReferenceDiameter", "kind",
                     variant_of<D::Maximum>("maximum", record<D::Maximum>("struct variant ReferenceDiameter::Maximum")),
                     variant_of<D::NoseBase>("nose_base",
                                             record<D::NoseBase>("struct variant ReferenceDiameter::NoseBase")),
                     variant_of<D::Custom>("custom", record<D::Custom>("struct variant ReferenceDiameter::Custom",
                                                                       required("diameter_m", &D::Custom::diameter_m)))));
}

namespace {

template <std::size_t... I>
auto auto_dimension_rule(std::index_sequence<I...>) {
  using namespace qel_json::typed;
  return unit_enum<AutoDimension>(unit_value(name(static_cast<AutoDimension>(I)), static_cast<AutoDimension>(I))...);
}

}  // namespace

// Each dimension by its name; a list may repeat one.
static auto json_rule(qel_json::typed::For<AutoDimension>) {
  constexpr auto count = static_cast<std::size_t>(AutoDimension::PackedRadius) + 1;
  return auto_dimension_rule(std::make_index_sequence<count>{});
}

// The products of inertia may be left out (0); the diagonal may not.
static auto json_rule(qel_json::typed::For<InertiaOverride>) {
  using namespace qel_json::typed;
  using I = InertiaOverride;
  return record<I>("struct InertiaOverride", required("xx_kg_m2", &I::xx_kg_m2), required("yy_kg_m2", &I::yy_kg_m2),
                   required("zz_kg_m2", &I::zz_kg_m2), defaulted("xy_kg_m2", &I::xy_kg_m2),
                   defaulted("xz_kg_m2", &I::xz_kg_m2), defaulted("yz_kg_m2", &I::yz_kg_m2));
}

// An object only, each field left out when not set.
static auto json_rule(qel_json::typed::For<Overrides>) {
  using namespace qel_json::typed;
  using O = Overrides;
  return record<O>("an object", optional("mass_kg", &O::mass_kg).skip_if_none(),
                   optional("cg_aft_m", &O::cg_aft_m).skip_if_none(),
                   optional("cg_xy_m", &O::cg_xy_m).skip_if_none(),
                   optional("inertia", &O::inertia).skip_if_none())
      .object_only();
}

static auto json_rule(qel_json::typed::For<DragOverride>) {
  using namespace qel_json::typed;
  return record<DragOverride>("struct DragOverride", required("coefficient", &DragOverride::coefficient),
                              defaulted("include_children", &DragOverride::include_children).skip_if_default());
}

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
  return record<Rocket>("struct Rocket", defaulted("name", &Rocket::name), required("stages", &Rocket::stages),
                        defaulted("reference_diameter", &Rocket::reference_diameter),
                        defaulted("configurations", &Rocket::configurations));
}

qel_json::Result<Rocket> read_json(std::string_view bytes) { return qel_json::typed::from_bytes<Rocket>(bytes); }

qel_json::Result<std::string> design_json(const Rocket& rocket) {
  auto text = qel_json::typed::to_pretty_checked(rocket);
  if (!text) return std::unexpected(qel_json::JsonError{"the design can't be written as JSON: " + text.error().to_string()});
  return std::move(*text);
}

}  // namespace qel_design::tree

namespace qel_design::config {

// A component's motor mount: {} and [] are an overhang of 0, which is still written.
static auto json_rule(qel_json::typed::For<MotorMount>) {
  using namespace qel_json::typed;
  return record<MotorMount>("struct MotorMount", defaulted("overhang_m", &MotorMount::overhang_m));
}

}  // namespace qel_design::config

QEL_JSON_RULE_DEFINE(qel_design::tree::Position)
QEL_JSON_RULE_DEFINE(qel_design::tree::ReferenceDiameter)
QEL_JSON_RULE_DEFINE(qel_design::tree::AutoDimension)
QEL_JSON_RULE_DEFINE(qel_design::tree::InertiaOverride)
QEL_JSON_RULE_DEFINE(qel_design::tree::Overrides)
QEL_JSON_RULE_DEFINE(qel_design::tree::DragOverride)
QEL_JSON_RULE_DEFINE(qel_design::config::MotorMount)
QEL_JSON_RULE_DEFINE(qel_design::tree::Part)
QEL_JSON_RULE_DEFINE(qel_design::tree::Component)
QEL_JSON_RULE_DEFINE(qel_design::tree::ParallelStage)
QEL_JSON_RULE_DEFINE(qel_design::tree::Stage)
QEL_JSON_RULE_DEFINE(qel_design::tree::Rocket)
