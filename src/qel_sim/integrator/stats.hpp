#pragma once
// The integrator's counters, apart from the integrator, for the records that keep them.
#include <cstdint>

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::integrator {

// The integrator's counters over its whole life.
struct Stats {
  std::uint64_t evaluations = 0;     // calls of the system's derivative
  std::uint64_t accepted_steps = 0;  // committed steps, one cut at an event counting once
  std::uint64_t rejected_steps = 0;  // adaptive attempts thrown away
  friend bool operator==(const Stats&, const Stats&) = default;
};

// Compact JSON of the counts.
void write_json(qel_json::writer::Sink& sink, const Stats& stats);

}  // namespace qel_sim::integrator
