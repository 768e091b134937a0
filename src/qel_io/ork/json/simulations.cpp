// The JSON rules of the kept stored simulations and their launch conditions, compiled once.
// Every key is written, a none as null, so the document's array check sees every member.
#include "qel_io/ork/simulations.hpp"

#include "qel_json/typed.hpp"

namespace qel_io::ork::simulations {

// Every level field is optional, so a level can be written with only some values stated.
static auto json_rule(qel_json::typed::For<WindLevel>) {
  using namespace qel_json::typed;
  using W = WindLevel;
  return record<W>("struct WindLevel", optional("altitude_m", &W::altitude_m),
                   optional("speed_m_s", &W::speed_m_s), optional("from_rad", &W::from_rad),
                   optional("standard_deviation_m_s", &W::standard_deviation_m_s));
}

static auto json_rule(qel_json::typed::For<Atmosphere>) {
  using namespace qel_json::typed;
  using Isa = Atmosphere::Isa;
  using Extended = Atmosphere::Extended;
  using Other = Atmosphere::Other;
  // Tagged by "model". ISA has no fields, as `{"model":"isa"}`; extended may state temperature and
  // pressure; an unknown model must keep its name.
  return wrapped(&Atmosphere::value,
                 internally_tagged<Atmosphere::Variant>(
                     "internally tagged enum Atmosphere", "model",
                     variant_of<Isa>("isa", record<Isa>("struct variant Atmosphere::Isa")),
                     variant_of<Extended>(
                         "extended", record<Extended>("struct variant Atmosphere::Extended",
                                                      optional("temperature_k", &Extended::temperature_k),
                                                      optional("pressure_pa", &Extended::pressure_pa))),
                     variant_of<Other>("other", record<Other>("struct variant Atmosphere::Other",
                                                              required("name", &Other::name)))));
}

static auto json_rule(qel_json::typed::For<LaunchConditions>) {
  using namespace qel_json::typed;
  using L = LaunchConditions;
  // Only `wind_levels` is required; every other condition is optional and reads as none when
  // missing.
  return record<L>(
      "struct LaunchConditions", optional("configuration", &L::configuration),
      optional("rod_length_m", &L::rod_length_m), optional("rod_angle_rad", &L::rod_angle_rad),
      optional("rod_direction_rad", &L::rod_direction_rad), optional("into_wind", &L::into_wind),
      optional("wind_speed_m_s", &L::wind_speed_m_s), optional("wind_turbulence", &L::wind_turbulence),
      optional("wind_from_rad", &L::wind_from_rad), optional("wind_model", &L::wind_model),
      required("wind_levels", &L::wind_levels), optional("wind_levels_above", &L::wind_levels_above),
      optional("launch_altitude_m", &L::launch_altitude_m), optional("latitude_deg", &L::latitude_deg),
      optional("longitude_deg", &L::longitude_deg), optional("geodetic_method", &L::geodetic_method),
      optional("atmosphere", &L::atmosphere), optional("time_step_s", &L::time_step_s),
      optional("max_time_s", &L::max_time_s));
}

static auto json_rule(qel_json::typed::For<StoredEvent>) {
  using namespace qel_json::typed;
  using E = StoredEvent;
  // An event needs its time and kind; where it came from is optional.
  return record<E>("struct StoredEvent", required("time_s", &E::time_s), required("kind", &E::kind),
                   optional("source", &E::source));
}

static auto json_rule(qel_json::typed::For<StoredBranch>) {
  using namespace qel_json::typed;
  using B = StoredBranch;
  // Every part of a branch is required: its name, column types, rows and events.
  return record<B>("struct StoredBranch", required("name", &B::name), required("types", &B::types),
                   required("rows", &B::rows), required("events", &B::events));
}

static auto json_rule(qel_json::typed::For<StoredResults>) {
  using namespace qel_json::typed;
  using R = StoredResults;
  // Each summary figure is optional, but `branches` and `warnings` must be present.
  return record<R>("struct StoredResults", optional("max_altitude_m", &R::max_altitude_m),
                   optional("max_speed_m_s", &R::max_speed_m_s),
                   optional("max_acceleration_m_s2", &R::max_acceleration_m_s2),
                   optional("max_mach", &R::max_mach), optional("time_to_apogee_s", &R::time_to_apogee_s),
                   optional("flight_time_s", &R::flight_time_s),
                   optional("ground_hit_speed_m_s", &R::ground_hit_speed_m_s),
                   optional("rod_exit_speed_m_s", &R::rod_exit_speed_m_s),
                   optional("deployment_speed_m_s", &R::deployment_speed_m_s),
                   optional("optimum_delay_s", &R::optimum_delay_s), required("branches", &R::branches),
                   required("warnings", &R::warnings));
}

// Of the seven fields, only `name` is required.
static auto json_rule(qel_json::typed::For<StoredSimulation>) {
  using namespace qel_json::typed;
  using S = StoredSimulation;
  // An array of the first six values is complete: only `parser_warnings` has a default.
  return record<S>("struct StoredSimulation", required("name", &S::name), optional("status", &S::status),
                   optional("simulator", &S::simulator), optional("calculator", &S::calculator),
                   optional("conditions", &S::conditions), optional("results", &S::results),
                   defaulted("parser_warnings", &S::parser_warnings));
}

}  // namespace qel_io::ork::simulations

QEL_JSON_RULE_DEFINE(qel_io::ork::simulations::WindLevel)
QEL_JSON_RULE_DEFINE(qel_io::ork::simulations::Atmosphere)
QEL_JSON_RULE_DEFINE(qel_io::ork::simulations::LaunchConditions)
QEL_JSON_RULE_DEFINE(qel_io::ork::simulations::StoredEvent)
QEL_JSON_RULE_DEFINE(qel_io::ork::simulations::StoredBranch)
QEL_JSON_RULE_DEFINE(qel_io::ork::simulations::StoredResults)
QEL_JSON_RULE_DEFINE(qel_io::ork::simulations::StoredSimulation)
