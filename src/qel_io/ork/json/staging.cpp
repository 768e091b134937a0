// The JSON rules of the kept stage separations, compiled once.
#include "qel_io/ork/staging.hpp"

#include "qel_json/typed.hpp"

namespace qel_io::ork::staging {

// Externally tagged struct variants, for example `{"time":{"time_s":2}}` or
// `{"burnout":{"mount":…,"delay_s":0}}`.
static auto json_rule(qel_json::typed::For<StagingTrigger>) {
  using namespace qel_json::typed;
  using Time = StagingTrigger::Time;
  using Burnout = StagingTrigger::Burnout;
  return wrapped(
      &StagingTrigger::value,
      externally_tagged<StagingTrigger::Variant>(
          struct_variant<Time>(
              "time", record<Time>("struct variant StagingTrigger::Time", required("time_s", &Time::time_s))),
          struct_variant<Burnout>("burnout", record<Burnout>("struct variant StagingTrigger::Burnout",
                                                             required("mount", &Burnout::mount),
                                                             required("delay_s", &Burnout::delay_s)))));
}

static auto json_rule(qel_json::typed::For<Staging>) {
  using namespace qel_json::typed;
  // A missing `drops_burning` reads as its default, and a value equal to that default is not
  // written.
  return record<Staging>("struct Staging", required("after_stage", &Staging::after_stage),
                         required("trigger", &Staging::trigger), required("time_s", &Staging::time_s),
                         defaulted("drops_burning", &Staging::drops_burning).skip_if_default());
}

}  // namespace qel_io::ork::staging

QEL_JSON_RULE_DEFINE(qel_io::ork::staging::StagingTrigger)
QEL_JSON_RULE_DEFINE(qel_io::ork::staging::Staging)
