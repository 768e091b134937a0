// The JSON rules of the body parts and the parts that stand on or inside them, compiled once.
// Keys are listed in the writers' order, which is also the array form's; an array may stop
// before a defaulted key only where every key after it is defaulted too, so a missing
// material names its own place.
#include "qel_design/parts.hpp"

#include "qel_json/typed.hpp"

namespace qel_design::parts {

// In the array form the keys run shape, length_m, base_radius_m, wall, shoulder, material. The
// defaulted shoulder is followed by the required material, so an array cannot stop before
// shoulder.
static auto json_rule(qel_json::typed::For<NoseCone>) {
  using namespace qel_json::typed;
  // Of the six keys, only shoulder may be left out of an object.
  return record<NoseCone>(
      "struct NoseCone", required("shape", &NoseCone::shape), required("length_m", &NoseCone::length_m),
      required("base_radius_m", &NoseCone::base_radius_m), required("wall", &NoseCone::wall),
      defaulted("shoulder", &NoseCone::shoulder), required("material", &NoseCone::material));
}

// clipped sits between shape and length_m. It is defaulted but followed by required keys, so an
// object may leave it out while an array must still hold its place.
static auto json_rule(qel_json::typed::For<Transition>) {
  using namespace qel_json::typed;
  // The two shoulders are separate defaulted keys, so an object may give the fore one, the aft
  // one, both or neither.
  return record<Transition>(
      "struct Transition", required("shape", &Transition::shape), defaulted("clipped", &Transition::clipped),
      required("length_m", &Transition::length_m), required("fore_radius_m", &Transition::fore_radius_m),
      required("aft_radius_m", &Transition::aft_radius_m), required("wall", &Transition::wall),
      defaulted("fore_shoulder", &Transition::fore_shoulder),
      defaulted("aft_shoulder", &Transition::aft_shoulder), required("material", &Transition::material));
}

// Every key is required, so an array must give exactly length, outer radius, thickness and
// material, in that order.
static auto json_rule(qel_json::typed::For<BodyTube>) {
  using namespace qel_json::typed;
  return record<BodyTube>("struct BodyTube", required("length_m", &BodyTube::length_m),
                          required("outer_radius_m", &BodyTube::outer_radius_m),
                          required("thickness_m", &BodyTube::thickness_m),
                          required("material", &BodyTube::material));
}

// radial_offset_m and angle_rad are defaulted but come before the required material, so they keep
// their places in an array. cluster_m comes last, so an array may end at material.
static auto json_rule(qel_json::typed::For<InnerTube>) {
  using namespace qel_json::typed;
  // cluster_m is skipped on writing while it is empty; the other defaulted keys here have no skip
  // condition.
  return record<InnerTube>("struct InnerTube", required("length_m", &InnerTube::length_m),
                           required("outer_radius_m", &InnerTube::outer_radius_m),
                           required("thickness_m", &InnerTube::thickness_m),
                           defaulted("radial_offset_m", &InnerTube::radial_offset_m),
                           defaulted("angle_rad", &InnerTube::angle_rad),
                           required("material", &InnerTube::material),
                           defaulted("cluster_m", &InnerTube::cluster_m).skip_if_empty());
}

// Four required keys and no defaults: the inner radius must be given along with the outer one.
static auto json_rule(qel_json::typed::For<CenteringRing>) {
  using namespace qel_json::typed;
  return record<CenteringRing>("struct CenteringRing", required("length_m", &CenteringRing::length_m),
                               required("outer_radius_m", &CenteringRing::outer_radius_m),
                               required("inner_radius_m", &CenteringRing::inner_radius_m),
                               required("material", &CenteringRing::material));
}

// `count` defaults to the one lug or button that the record's own value holds.
static auto json_rule(qel_json::typed::For<LaunchLug>) {
  using namespace qel_json::typed;
  // angle_rad, count and spacing_m are defaulted but precede the required material, so an object
  // may drop them while an array names them all.
  return record<LaunchLug>(
      "struct LaunchLug", required("length_m", &LaunchLug::length_m),
      required("outer_radius_m", &LaunchLug::outer_radius_m),
      required("thickness_m", &LaunchLug::thickness_m), defaulted("angle_rad", &LaunchLug::angle_rad),
      defaulted("count", &LaunchLug::count), defaulted("spacing_m", &LaunchLug::spacing_m),
      required("material", &LaunchLug::material));
}

// Five required dimensions come first. screw_height_m, angle_rad, count and spacing_m are
// defaulted but still come before the required material, so they keep their array places.
static auto json_rule(qel_json::typed::For<RailButton>) {
  using namespace qel_json::typed;
  return record<RailButton>(
      "struct RailButton", required("outer_diameter_m", &RailButton::outer_diameter_m),
      required("inner_diameter_m", &RailButton::inner_diameter_m),
      required("height_m", &RailButton::height_m), required("base_height_m", &RailButton::base_height_m),
      required("flange_height_m", &RailButton::flange_height_m),
      defaulted("screw_height_m", &RailButton::screw_height_m),
      defaulted("angle_rad", &RailButton::angle_rad), defaulted("count", &RailButton::count),
      defaulted("spacing_m", &RailButton::spacing_m), required("material", &RailButton::material));
}

}  // namespace qel_design::parts

QEL_JSON_RULE_DEFINE(qel_design::parts::NoseCone)
QEL_JSON_RULE_DEFINE(qel_design::parts::Transition)
QEL_JSON_RULE_DEFINE(qel_design::parts::BodyTube)
QEL_JSON_RULE_DEFINE(qel_design::parts::InnerTube)
QEL_JSON_RULE_DEFINE(qel_design::parts::CenteringRing)
QEL_JSON_RULE_DEFINE(qel_design::parts::LaunchLug)
QEL_JSON_RULE_DEFINE(qel_design::parts::RailButton)
