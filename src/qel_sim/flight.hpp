#pragma once
// The flight's records: how it ended, its events, its final sample and the flights of the
// bodies it dropped.
#include <vector>

#include "qel_sim/flight/kinds.hpp"
#include "qel_sim/integrator.hpp"
#include "qel_sim/recorder.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_sim::flight {

struct FlightEvent {
  EventKind kind;
  recorder::Sample sample;  // the vehicle at the event
  friend bool operator==(const FlightEvent&, const FlightEvent&) = default;
};

struct FlightResult {
  Termination termination = Termination::GroundHit;
  std::vector<FlightEvent> events;  // the rigid flight's, in the order they happened
  recorder::Sample final_sample;    // at the end of the rigid flight
  integrator::Stats stats;
  std::vector<recovery::BodyFlight> bodies;  // the separated bodies', in the order flown
  // Released parts' flights. Nothing the system builds releases a part, so this stays empty.
  std::vector<recovery::BodyFlight> released;
  friend bool operator==(const FlightResult&, const FlightResult&) = default;
};

}  // namespace qel_sim::flight
