#pragma once
// The parts of the module's MonteCarlo that need no interpreter: the checks of the run's size and
// its standard deviations, the engine's dispersion made from them, the run itself (the nominal
// flight, the prepared run and its samples) and the grouping of the failed samples. Failures are
// the messages that reach Python as QelError.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel/flight.hpp"
#include "qel_analysis/montecarlo/dispersion.hpp"
#include "qel_analysis/montecarlo/engine.hpp"
#include "qel_analysis/montecarlo/pool.hpp"
#include "qel_analysis/table.hpp"
#include "qel_sim/metrics.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_py::montecarlo {

using qel_analysis::montecarlo::FailedAt;

// The most flights one run flies.
inline constexpr std::uint64_t most_runs = 100'000;

// The standard deviations' argument names, in argument order; the three in degrees are the
// wind's direction and the rail's inclination and heading.
inline constexpr std::array<std::string_view, 11> deviation_names = {
    "mass_sd_fraction",      "cg_sd_m",        "drag_sd_fraction",    "impulse_sd_fraction",
    "burn_time_sd_fraction", "delay_sd_s",     "wind_sd_fraction",    "wind_from_sd_deg",
    "inclination_sd_deg",    "heading_sd_deg", "deployment_lag_sd_s",
};
// The values as the caller gave them, in the order of `deviation_names`.
using Deviations = std::array<double, deviation_names.size()>;

// "runs={}: a run flies 1 to 100000 flights" outside 1 to `most_runs`.
std::expected<void, std::string> check_runs(std::uint64_t runs);

// The engine's dispersion, the angles turned into radians, once every value is finite and not
// below 0 (−0 passes); else "{name}={value}: a standard deviation is a finite number, at least 0"
// for the first that is not.
std::expected<qel_analysis::montecarlo::Dispersion, std::string> dispersion(const Deviations& deviations);

// The failed samples of one place and one reason.
struct Failure {
  FailedAt at = FailedAt::Inputs;
  std::string reason;
  std::uint64_t count = 0;
  std::uint64_t first_index = 0;  // the first such sample's, and so its row in the table

  friend bool operator==(const Failure&, const Failure&) = default;
};

// {"at":…,"reason":…,"count":…,"first_index":…}
void write_json(qel_json::writer::Sink& sink, const Failure& failure);
// A JSON array of the failures in order.
void write_json(qel_json::writer::Sink& sink, const std::vector<Failure>& failures);

// The failed samples grouped by place and reason (byte for byte), the groups in the order in
// which each first occurred.
std::vector<Failure> group_failures(std::span<const qel_analysis::montecarlo::Sample> samples);

// What a run keeps of its flights.
struct Outcome {
  qel_sim::metrics::FlightSummary nominal;  // the nominal flight's summary; the rest is dropped
  std::vector<Failure> failures;
  std::uint64_t failed = 0;
  qel_analysis::table::RunTable table;  // a row per flight, in index order
};

// The nominal flight of the builder, then `runs` samples scattered about its inputs by
// `dispersion`, flown on `pool` (the process's worker pool when null), grouped and tabled. Fails,
// with the message, when the nominal flight, its inputs or the run's preparation does, in that
// order, before any sample flies; a sample that fails is kept failed.
std::expected<Outcome, std::string> fly(const qel::flight::FlightBuilder& builder,
                                        const qel_analysis::montecarlo::Dispersion& dispersion,
                                        std::uint64_t seed, std::uint64_t runs,
                                        qel_analysis::montecarlo::Pool* pool = nullptr);

// "MonteCarlo(runs={}, seed={}, failed={})"
std::string repr(std::uint64_t runs, std::uint64_t seed, std::uint64_t failed);

}  // namespace qel_py::montecarlo
