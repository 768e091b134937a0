// What a flown flight asks of its simulation afterwards: the rigid vehicles it flew.
#include "qel_sim/flight.hpp"

#include <utility>

#include "qel_sim/flight/internal.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::flight {

std::expected<std::vector<staging::FlownVehicle>, SimError> Simulation::flown_vehicles(
    const FlightResult& result) const {
  // Separation event times in event order; `times[i]` is paired with `separations_[i]` below.
  std::vector<double> times;
  for (const FlightEvent& event : result.events) {
    if (event.kind.is<EventKind::Separation>()) times.push_back(event.sample.time_s);
  }
  // More separation events than configured separations means the result came from another
  // simulation; the count of events is the refused value.
  if (times.size() > separations_.size()) {
    return std::unexpected(
        SimError::refusal("count of separations in a flight's events (more than its simulation has: the "
                          "flight is another simulation's)",
                          static_cast<double>(times.size())));
  }
  const auto& assembly = vehicle_.assembly();
  const auto ignitions = ignitions_after(*this, times);
  std::size_t sustainers = times.size();
  // When the flight ended at a separation, the last separation time starts no flown sustainer. For
  // example, two separation times with a `Separated` end give one sustainer.
  if (result.termination == Termination::Separated && sustainers > 0) --sustainers;

  std::vector<staging::FlownVehicle> out;
  out.reserve(sustainers + 1);
  // The launch stack has no start time and ends at the first separation time, or has no end when
  // no sustainer is counted.
  out.push_back(staging::FlownVehicle{std::nullopt, sustainers > 0 ? std::optional(times[0]) : std::nullopt,
                                      vehicle_.model(), ignitions, assembly});
  for (std::size_t i = 0; i < sustainers; ++i) {
    // Each sustainer is rebuilt from the design for its separation, and the first failure is
    // returned. Its window runs from its own separation time to the next counted one; the last
    // window stays open-ended.
    QEL_TRY(sustainer, staging::Sustainer::of(*design_, configuration_id_, *assembly, separations_[i]));
    auto kept = sustainer.ignitions_s(ignitions);
    out.push_back(
        staging::FlownVehicle{times[i], i + 1 < sustainers ? std::optional(times[i + 1]) : std::nullopt,
                              std::move(sustainer.model), std::move(kept), std::move(sustainer.assembly)});
  }
  return out;
}

}  // namespace qel_sim::flight
