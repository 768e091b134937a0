// Compact JSON of the known-issue warnings.
#include "qel_sim/issues.hpp"

#include "qel_sim/json/write.hpp"

namespace qel_sim::issues {

using json::field;
using qel_json::writer::Sink;

// An issue is written as the string from name().
void write_json(Sink& sink, KnownIssue issue) { sink.string(name(issue)); }

void write_json(Sink& sink, const SupersonicJoin& join) {
  sink.begin_object();
  field(sink, "vehicle", join.vehicle);
  field(sink, "join_start_mach", join.join_start_mach);
  field(sink, "join_end_mach", join.join_end_mach);
  sink.end_object();
}

void write_json(Sink& sink, const qel_atmos::wind::WindLevel& level) {
  sink.begin_object();
  field(sink, "height_msl_m", level.height_msl_m);
  field(sink, "speed_m_s", level.speed_m_s);
  field(sink, "direction_from_rad", level.direction_from_rad);
  sink.end_object();
}

// The lower and upper levels are written by calling this namespace's WindLevel writer directly.
// The generic field path would look up the writer beside the atmosphere's type instead.
void write_json(Sink& sink, const qel_atmos::wind::DirectionTurn& turn) {
  sink.begin_object();
  sink.key("lower");
  write_json(sink, turn.lower);
  sink.key("upper");
  write_json(sink, turn.upper);
  sink.end_object();
}

// Exactly one key names the alternative the detail holds. If it matches none of the three checked
// here, the object is written empty as {}.
void write_json(Sink& sink, const IssueDetail& detail) {
  sink.begin_object();
  if (const auto* offset = detail.as<IssueDetail::CenterOfGravityOffset>()) {
    sink.key("center_of_gravity_offset");
    sink.begin_object();
    field(sink, "offset_m", offset->offset_m);
    sink.end_object();
  } else if (const auto* joins = detail.as<IssueDetail::SupersonicJoins>()) {
    sink.key("supersonic_joins");
    sink.begin_object();
    field(sink, "joins", joins->joins);
    sink.end_object();
  } else if (const auto* turns = detail.as<IssueDetail::DirectionTurns>()) {
    sink.key("direction_turns");
    sink.begin_object();
    // The turns are the atmosphere's type; their writer is this namespace's.
    sink.key("turns");
    sink.begin_array();
    for (const auto& turn : turns->turns) write_json(sink, turn);
    sink.end_array();
    sink.end_object();
  }
  sink.end_object();
}

// "detail" is omitted when absent rather than written null, unlike optional values passed through
// field.
void write_json(Sink& sink, const IssueWarning& warning) {
  sink.begin_object();
  field(sink, "issue", warning.issue);
  field(sink, "max_mach", warning.max_mach);
  field(sink, "parts", warning.parts);
  if (warning.detail) field(sink, "detail", *warning.detail);
  sink.end_object();
}

}  // namespace qel_sim::issues
