#pragma once
// The compact JSON of a flight's records. A kind without data is its snake-case name; one with
// an index is an object of one key, the kind's name, holding the index ({"deployment":2}).
#include "qel_sim/flight.hpp"
#include "qel_sim/flight/kinds.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::flight {

// "ground_hit", "no_liftoff", "stalled_on_rail", "time_cap", "step_limit", "separated".
void write_json(qel_json::writer::Sink& sink, Termination termination);
void write_json(qel_json::writer::Sink& sink, const EventKind& kind);
void write_json(qel_json::writer::Sink& sink, const FlightEvent& event);
// "bodies" and "released" are left out when empty (nothing releases a part, so "released" is).
void write_json(qel_json::writer::Sink& sink, const FlightResult& result);

}  // namespace qel_sim::flight
