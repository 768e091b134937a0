// The JSON rules of pod sets, mass components, packings and the recovery parts, compiled once.
#include "qel_design/material.hpp"
#include "qel_design/parts.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::parts {

// count and radial_offset_m are required, and angle_rad is last and defaulted, so a two-value
// array reads and angle_rad takes its default.
static auto json_rule(qel_json::typed::For<PodSet>) {
  using namespace qel_json::typed;
  return record<PodSet>("struct PodSet", required("count", &PodSet::count),
                        required("radial_offset_m", &PodSet::radial_offset_m),
                        defaulted("angle_rad", &PodSet::angle_rad));
}

// Only length_m and radius_m are required. The two placement keys after them are defaulted, so an
// array may end after radius_m or after radial_offset_m.
static auto json_rule(qel_json::typed::For<Packing>) {
  using namespace qel_json::typed;
  return record<Packing>(
      "struct Packing", required("length_m", &Packing::length_m), required("radius_m", &Packing::radius_m),
      defaulted("radial_offset_m", &Packing::radial_offset_m), defaulted("angle_rad", &Packing::angle_rad));
}

static auto json_rule(qel_json::typed::For<MassComponent>) {
  using namespace qel_json::typed;
  return record<MassComponent>("struct MassComponent", required("mass_kg", &MassComponent::mass_kg),
                               required("packing", &MassComponent::packing));
}

// All six keys are required, so an array must give every one, in this order.
static auto json_rule(qel_json::typed::For<Parachute>) {
  using namespace qel_json::typed;
  using P = Parachute;
  return record<P>("struct Parachute", required("diameter_m", &P::diameter_m),
                   required("canopy_material", &P::canopy_material), required("line_count", &P::line_count),
                   required("line_length_m", &P::line_length_m), required("line_material", &P::line_material),
                   required("packing", &P::packing));
}

// All four keys are required, as are the three of ShockCord below; none of the recovery records
// has a defaulted key.
static auto json_rule(qel_json::typed::For<Streamer>) {
  using namespace qel_json::typed;
  return record<Streamer>("struct Streamer", required("length_m", &Streamer::length_m),
                          required("width_m", &Streamer::width_m), required("material", &Streamer::material),
                          required("packing", &Streamer::packing));
}

static auto json_rule(qel_json::typed::For<ShockCord>) {
  using namespace qel_json::typed;
  return record<ShockCord>("struct ShockCord", required("length_m", &ShockCord::length_m),
                           required("material", &ShockCord::material),
                           required("packing", &ShockCord::packing));
}

}  // namespace qel_design::parts

QEL_JSON_RULE_DEFINE(qel_design::parts::PodSet)
QEL_JSON_RULE_DEFINE(qel_design::parts::Packing)
QEL_JSON_RULE_DEFINE(qel_design::parts::MassComponent)
QEL_JSON_RULE_DEFINE(qel_design::parts::Parachute)
QEL_JSON_RULE_DEFINE(qel_design::parts::Streamer)
QEL_JSON_RULE_DEFINE(qel_design::parts::ShockCord)
