// The JSON rules of what a component or a stage states over its computed values (mass, centre,
// inertia, drag) and of a component's motor mount, compiled once.
#include "qel_design/config/motors.hpp"
#include "qel_design/tree.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::tree {

// The products of inertia may be left out (0); the diagonal may not.
static auto json_rule(qel_json::typed::For<InertiaOverride>) {
  using namespace qel_json::typed;
  using I = InertiaOverride;
  return record<I>("struct InertiaOverride", required("xx_kg_m2", &I::xx_kg_m2),
                   required("yy_kg_m2", &I::yy_kg_m2), required("zz_kg_m2", &I::zz_kg_m2),
                   defaulted("xy_kg_m2", &I::xy_kg_m2), defaulted("xz_kg_m2", &I::xz_kg_m2),
                   defaulted("yz_kg_m2", &I::yz_kg_m2));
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
  return record<DragOverride>(
      "struct DragOverride", required("coefficient", &DragOverride::coefficient),
      defaulted("include_children", &DragOverride::include_children).skip_if_default());
}

}  // namespace qel_design::tree

namespace qel_design::config {

// A component's motor mount: {} and [] are an overhang of 0, which is still written.
static auto json_rule(qel_json::typed::For<MotorMount>) {
  using namespace qel_json::typed;
  return record<MotorMount>("struct MotorMount", defaulted("overhang_m", &MotorMount::overhang_m));
}

}  // namespace qel_design::config

QEL_JSON_RULE_DEFINE(qel_design::tree::InertiaOverride)
QEL_JSON_RULE_DEFINE(qel_design::tree::Overrides)
QEL_JSON_RULE_DEFINE(qel_design::tree::DragOverride)
QEL_JSON_RULE_DEFINE(qel_design::config::MotorMount)
