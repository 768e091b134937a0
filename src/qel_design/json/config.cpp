// The JSON rules of the motor configurations, compiled once.
#include <memory>
#include <utility>

#include "qel_design/config/motors.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::config {

// Launch and Never carry no fields and are matched by their tag alone; Time, Burnout and
// Separation each read a record whose fields are all required, so a burnout ignition without its
// mount or delay fails to read.
static auto json_rule(qel_json::typed::For<Ignition>) {
  using namespace qel_json::typed;
  using I = Ignition;
  // wrapped maps the JSON form onto Ignition's `value` member, so the variant itself is read and
  // written with no record around it.
  return wrapped(&I::value,
                 externally_tagged<I::Variant>(
                     unit_variant<I::Launch>("launch"),
                     struct_variant<I::Time>("time", record<I::Time>("struct variant Ignition::Time",
                                                                     required("time_s", &I::Time::time_s))),
                     struct_variant<I::Burnout>(
                         "burnout", record<I::Burnout>("struct variant Ignition::Burnout",
                                                       required("mount", &I::Burnout::mount),
                                                       required("delay_s", &I::Burnout::delay_s))),
                     struct_variant<I::Separation>(
                         "separation", record<I::Separation>("struct variant Ignition::Separation",
                                                             required("delay_s", &I::Separation::delay_s))),
                     unit_variant<I::Never>("never")));
}

static auto json_rule(qel_json::typed::For<MountedMotor>) {
  using namespace qel_json::typed;
  using M = MountedMotor;
  // Only mount, the diameter, the length and the motor must be present. Writing leaves out a delay
  // that is none, an ignition at launch and an empty failed_tubes list, so those fields must stay
  // defaulted for the output to read back.
  return record<M>(
      "struct MountedMotor", required("mount", &M::mount), defaulted("designation", &M::designation),
      required("diameter_m", &M::diameter_m), required("length_m", &M::length_m),
      required("motor", &M::motor), defaulted("delay", &M::delay).skip_if_none(),
      defaulted("ignition", &M::ignition).skip_if([](const Ignition& i) { return i.is_launch(); }),
      defaulted("failed_tubes", &M::failed_tubes).skip_if_empty());
}

static auto json_rule(qel_json::typed::For<Configuration>) {
  using namespace qel_json::typed;
  using C = Configuration;
  // Only the name may be absent.
  return record<C>("struct Configuration", required("id", &C::id), defaulted("name", &C::name),
                   required("motors", &C::motors));
}

}  // namespace qel_design::config

QEL_JSON_RULE_DEFINE(qel_design::config::Ignition)
QEL_JSON_RULE_DEFINE(qel_design::config::MountedMotor)
QEL_JSON_RULE_DEFINE(qel_design::config::Configuration)
