// Compact JSON of the flight's records: the rigid vehicle's events and samples, its integrator counts and the
// separated bodies' flights.
#include "qel_sim/flight/json.hpp"
#include "qel_sim/json/write.hpp"

namespace qel_sim::flight {

using json::field;

// The six enumerators map to fixed snake_case strings. A value outside them falls past the switch
// and is written null, so the key in the enclosing object still gets a value.
void write_json(qel_json::writer::Sink& sink, Termination termination) {
  switch (termination) {
    case Termination::GroundHit:
      sink.string("ground_hit");
      return;
    case Termination::NoLiftoff:
      sink.string("no_liftoff");
      return;
    case Termination::StalledOnRail:
      sink.string("stalled_on_rail");
      return;
    case Termination::TimeCap:
      sink.string("time_cap");
      return;
    case Termination::StepLimit:
      sink.string("step_limit");
      return;
    case Termination::Separated:
      sink.string("separated");
      return;
  }
  sink.null();
}

// A kind with an index becomes a one-key object whose key is the kind's name and whose value is
// the index: name N with index 2 gives {"N":2}. A kind without an index is written as the bare
// name string, so readers must accept both forms.
void write_json(qel_json::writer::Sink& sink, const EventKind& kind) {
  const std::optional<std::size_t> index = kind.index();
  if (!index) {
    sink.string(kind.name());
    return;
  }
  sink.begin_object();
  field(sink, kind.name(), *index);
  sink.end_object();
}

// The sample is the recorder Sample at the event's moment, written by the recorder namespace's
// writer below.
void write_json(qel_json::writer::Sink& sink, const FlightEvent& event) {
  sink.begin_object();
  field(sink, "kind", event.kind);
  field(sink, "sample", event.sample);
  sink.end_object();
}

// The first four keys are always written. "bodies" and "released" are left out entirely when their
// lists are empty instead of being written as [], so a reader must treat a missing key as an empty
// list.
void write_json(qel_json::writer::Sink& sink, const FlightResult& result) {
  sink.begin_object();
  field(sink, "termination", result.termination);
  field(sink, "events", result.events);
  field(sink, "final_sample", result.final_sample);
  field(sink, "stats", result.stats);
  if (!result.bodies.empty()) field(sink, "bodies", result.bodies);
  if (!result.released.empty()) field(sink, "released", result.released);
  sink.end_object();
}

}  // namespace qel_sim::flight

namespace qel_sim::dynamics {

// Like Termination, a value outside the four listed phases is written null.
void write_json(qel_json::writer::Sink& sink, Phase phase) {
  switch (phase) {
    case Phase::Pad:
      sink.string("pad");
      return;
    case Phase::Rail:
      sink.string("rail");
      return;
    case Phase::Free:
      sink.string("free");
      return;
    case Phase::Descent:
      sink.string("descent");
      return;
  }
  sink.null();
}

}  // namespace qel_sim::dynamics

namespace qel_sim::state {

// Position and velocity go through the shared [x, y, z] vector form. Only the attitude is
// hand-written, because its element order differs from the stored order.
void write_json(qel_json::writer::Sink& sink, const State& state) {
  using json::field;
  sink.begin_object();
  field(sink, "position_enu_m", state.position_enu_m);
  field(sink, "velocity_enu_m_s", state.velocity_enu_m_s);
  // The state keeps w, x, y, z; the vector part comes first here.
  const StateQuaternion& q = state.attitude;
  sink.key("attitude");
  sink.begin_array();
  // Readers get scalar-last [x, y, z, w]. Reordering these four calls silently changes which
  // element every consumer takes as the scalar part.
  sink.f64(q[1]);
  sink.f64(q[2]);
  sink.f64(q[3]);
  sink.f64(q[0]);
  sink.end_array();
  field(sink, "body_rate_rad_s", state.body_rate_rad_s);
  sink.end_object();
}

}  // namespace qel_sim::state

namespace qel_sim::integrator {

// accepted_steps is the count that FlightMetrics::summary compares with the number of steps it
// watched.
void write_json(qel_json::writer::Sink& sink, const Stats& stats) {
  using json::field;
  sink.begin_object();
  field(sink, "evaluations", stats.evaluations);
  field(sink, "accepted_steps", stats.accepted_steps);
  field(sink, "rejected_steps", stats.rejected_steps);
  sink.end_object();
}

}  // namespace qel_sim::integrator

namespace qel_sim::recorder {

// One flat object per recorded point, with the unit in each key's suffix. The state and phase are
// nested through the state and phase writers above.
void write_json(qel_json::writer::Sink& sink, const Sample& s) {
  using json::field;
  sink.begin_object();
  field(sink, "time_s", s.time_s);
  field(sink, "phase", s.phase);
  field(sink, "state", s.state);
  field(sink, "cg_enu_m", s.cg_enu_m);
  field(sink, "cg_velocity_enu_m_s", s.cg_velocity_enu_m_s);
  field(sink, "height_above_ground_m", s.height_above_ground_m);
  field(sink, "vertical_speed_m_s", s.vertical_speed_m_s);
  field(sink, "acceleration_enu_m_s2", s.acceleration_enu_m_s2);
  field(sink, "airspeed_m_s", s.airspeed_m_s);
  field(sink, "mach", s.mach);
  field(sink, "angle_of_attack_rad", s.angle_of_attack_rad);
  field(sink, "dynamic_pressure_pa", s.dynamic_pressure_pa);
  field(sink, "axial_coefficient", s.axial_coefficient);
  field(sink, "thrust_n", s.thrust_n);
  field(sink, "mass_kg", s.mass_kg);
  field(sink, "recovery_drag_area_m2", s.recovery_drag_area_m2);
  sink.end_object();
}

}  // namespace qel_sim::recorder

namespace qel_sim::recovery {

// A separated body's point carries only its centre of gravity's motion, height, airspeed, drag
// area and mass: no attitude, phase or aerodynamic figures.
void write_json(qel_json::writer::Sink& sink, const BodySample& s) {
  using json::field;
  sink.begin_object();
  field(sink, "time_s", s.time_s);
  field(sink, "cg_enu_m", s.cg_enu_m);
  field(sink, "cg_velocity_enu_m_s", s.cg_velocity_enu_m_s);
  field(sink, "height_above_ground_m", s.height_above_ground_m);
  field(sink, "vertical_speed_m_s", s.vertical_speed_m_s);
  field(sink, "airspeed_m_s", s.airspeed_m_s);
  field(sink, "recovery_drag_area_m2", s.recovery_drag_area_m2);
  field(sink, "mass_kg", s.mass_kg);
  sink.end_object();
}

// Same shape as a flight event, so one reader routine fits both; here the sample is a BodySample.
void write_json(qel_json::writer::Sink& sink, const BodyEvent& event) {
  using json::field;
  sink.begin_object();
  field(sink, "kind", event.kind);
  field(sink, "sample", event.sample);
  sink.end_object();
}

// A separated body's own run. Its termination, kind of events and integrator stats use the same
// writers as the main flight, so the two records read alike.
void write_json(qel_json::writer::Sink& sink, const BodyFlight& f) {
  using json::field;
  sink.begin_object();
  field(sink, "body", f.body);
  field(sink, "stages", f.stages);
  field(sink, "pieces", f.pieces);
  field(sink, "mass_kg", f.mass_kg);
  field(sink, "start_sample", f.start_sample);
  field(sink, "termination", f.termination);
  field(sink, "events", f.events);
  field(sink, "final_sample", f.final_sample);
  field(sink, "stats", f.stats);
  field(sink, "impulse_left_n_s", f.impulse_left_n_s);
  sink.end_object();
}

}  // namespace qel_sim::recovery
