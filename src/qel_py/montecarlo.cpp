/*
 * Checks a Monte Carlo run's size and standard deviations, turns the deviations into the engine's
 * dispersion, flies the run and condenses its failed samples into groups that can be written as
 * JSON. fly ties the run together: nominal flight, inputs, prepared engine and parallel run, then
 * grouping and tabling before the raw samples are dropped. Nothing here calls check_runs or
 * dispersion; a caller runs them and passes their results to fly.
 */
#include "qel_py/montecarlo.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "qel_core/angles.hpp"
#include "qel_json/writer.hpp"
#include "qel_text/number.hpp"

namespace qel_py::montecarlo {

namespace {

using qel_core::angles::radians_per_degree;

}  // namespace

// Both ends are inclusive: 0 and 100001 fail, while 1 and 100000 pass.
std::expected<void, std::string> check_runs(std::uint64_t runs) {
  if (runs >= 1 && runs <= most_runs) return {};
  return std::unexpected("runs=" + qel_text::number::integer(runs) + ": a run flies 1 to " +
                         qel_text::number::integer(most_runs) + " flights");
}

std::expected<qel_analysis::montecarlo::Dispersion, std::string> dispersion(const Deviations& deviations) {
  for (std::size_t i = 0; i < deviations.size(); ++i) {
    const double value = deviations[i];
    // Written as a negated conjunction so NaN fails, because every comparison with it is false;
    // −0.0 passes, because −0.0 >= 0.0 holds.
    if (!(std::isfinite(value) && value >= 0.0)) {
      return std::unexpected(std::string(deviation_names[i]) + "=" + qel_text::number::plain(value) +
                             ": a standard deviation is a finite number, at least 0");
    }
  }
  const auto& d = deviations;
  // Fields follow deviation_names by index. Only indices 7 to 9 are angles and are scaled, so 2
  // degrees becomes about 0.0349 radians.
  return qel_analysis::montecarlo::Dispersion{
      .dry_mass_sd = d[0],
      .cg_sd_m = d[1],
      .drag_sd = d[2],
      .impulse_sd = d[3],
      .burn_time_sd = d[4],
      .ejection_delay_sd_s = d[5],
      .wind_speed_sd = d[6],
      .wind_heading_sd_rad = d[7] * radians_per_degree,
      .rail_elevation_sd_rad = d[8] * radians_per_degree,
      .rail_azimuth_sd_rad = d[9] * radians_per_degree,
      .deployment_lag_sd_s = d[10],
  };
}

void write_json(qel_json::writer::Sink& sink, const Failure& failure) {
  sink.begin_object();
  sink.key("at");
  sink.string(qel_analysis::montecarlo::to_string(failure.at));
  sink.key("reason");
  sink.string(failure.reason);
  sink.key("count");
  sink.u64(failure.count);
  sink.key("first_index");
  sink.u64(failure.first_index);
  sink.end_object();
}

void write_json(qel_json::writer::Sink& sink, const std::vector<Failure>& failures) {
  sink.begin_array();
  for (const auto& failure : failures) write_json(sink, failure);
  sink.end_array();
}

std::vector<Failure> group_failures(std::span<const qel_analysis::montecarlo::Sample> samples) {
  std::vector<Failure> groups;
  // Per place, a reason's group; the keys view the samples' own reasons, which outlive the map.
  std::unordered_map<std::string_view, std::size_t> found[2];
  for (const auto& sample : samples) {
    const std::string* reason = sample.reason();
    // A sample with no reason did not fail and joins no group.
    if (reason == nullptr) continue;
    auto& by_reason = found[sample.failed_at == FailedAt::Inputs ? 0 : 1];
    // The value is the index the new group would take. For reasons A, B, A the result is A with
    // count 2 and B with count 1, with A first.
    const auto [entry, added] = by_reason.try_emplace(*reason, groups.size());
    if (added) {
      groups.push_back(Failure{sample.failed_at, *reason, 1, sample.index});
    } else {
      ++groups[entry->second].count;
    }
  }
  return groups;
}

std::expected<Outcome, std::string> fly(const qel::flight::FlightBuilder& builder,
                                        const qel_analysis::montecarlo::Dispersion& dispersion,
                                        std::uint64_t seed, std::uint64_t runs,
                                        qel_analysis::montecarlo::Pool* pool) {
  // No sample flies, nor calls a user's function, before the nominal flight has flown.
  auto nominal = builder.fly();
  if (!nominal) return std::unexpected(nominal.error().to_string());
  auto inputs = builder.inputs();
  if (!inputs) return std::unexpected(inputs.error().to_string());
  auto prepared = qel_analysis::montecarlo::MonteCarlo::create(std::move(*inputs), dispersion);
  if (!prepared) return std::unexpected(prepared.error().to_string());
  qel_analysis::montecarlo::Run run = prepared->run_parallel(seed, runs, pool);

  Outcome out;
  out.failures = group_failures(run.samples);
  // failed totals the group counts, so it counts each failed sample once.
  for (const auto& failure : out.failures) out.failed += failure.count;
  out.table = qel_analysis::table::RunTable::create(run);
  run = {};  // the samples go: the table holds all that is kept of them
  // Moved last: nominal is not read again after this.
  out.nominal = std::move(nominal->summary);
  return out;
}

std::string repr(std::uint64_t runs, std::uint64_t seed, std::uint64_t failed) {
  using qel_text::number::integer;
  return "MonteCarlo(runs=" + integer(runs) + ", seed=" + integer(seed) + ", failed=" + integer(failed) + ")";
}

}  // namespace qel_py::montecarlo
