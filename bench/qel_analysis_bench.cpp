// Monte Carlo runs of the reference flight (the "Calisto" of qel_sim_flight_bench, in its west
// wind) with every quantity scattered: whole runs on pools of 1, 2, 4 and 8 threads, and the
// part of one sample spent before its flight (its draw and its inputs), to set against
// qel_sim_flight_bench's calisto_setup_and_flight.
//
// And the Monte Carlo run's table and its CSV text, from 100,000 made-up samples of a two-stage
// rocket (no flights), as a run of the Python module's largest size gives them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qel_analysis/montecarlo/engine.hpp"
#include "qel_analysis/montecarlo/pool.hpp"
#include "qel_analysis/table.hpp"
#include "qel_core/random.hpp"
#include "qel_sim/flight/inputs.hpp"
#include "support/calisto.hpp"

namespace {

using qel_analysis::montecarlo::Dispersion;
using qel_analysis::montecarlo::MonteCarlo;
using qel_analysis::montecarlo::Pool;
using qel_sim::flight::FlightInputs;

// Spreads of the size a flyer would state: every sample still flies.
constexpr Dispersion every_quantity{.dry_mass_sd = 0.02,
                                    .cg_sd_m = 0.01,
                                    .drag_sd = 0.05,
                                    .impulse_sd = 0.03,
                                    .burn_time_sd = 0.02,
                                    .ejection_delay_sd_s = 0.5,
                                    .wind_speed_sd = 0.2,
                                    .wind_heading_sd_rad = 0.2,
                                    .rail_elevation_sd_rad = 0.01,
                                    .rail_azimuth_sd_rad = 0.05,
                                    .deployment_lag_sd_s = 0.2};

// Prepared once, before any timing, and shared by every case.
const MonteCarlo& calisto_monte_carlo() {
  static const MonteCarlo run = [] {
    FlightInputs nominal{
        .design = support::calisto::rocket(),
        .configuration = std::string(support::calisto::configuration_id),
        .settings = support::calisto::settings(),
        .environment = support::calisto::environment_with_west_wind(),
        .drag = std::nullopt,
        .devices = support::calisto::devices(),
        .separations = {},
        .rail = support::calisto::rail(),
        .drag_scale = 1.0,
    };
    auto prepared = MonteCarlo::create(std::move(nominal), every_quantity);
    if (!prepared) throw std::runtime_error(prepared.error().to_string());
    return *std::move(prepared);
  }();
  return run;
}

// The CPU time of the whole process, every thread's.
double process_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs per second on a pool of the case's thread count. Each thread gets 32 samples an
// iteration, so that the wait for the last sample of an iteration weighs little, and every
// iteration flies fresh samples. Once the 1-thread case has run in the same process:
// - efficiency: (runs/s at n) / (n × runs/s at 1), on the wall clock;
// - cpu_efficiency: (CPU s per run at 1) / (CPU s per run at n), all threads' CPU time, which a
//   machine busy with other work leaves nearly alone.
void calisto_run_parallel(benchmark::State& bench) {
  const MonteCarlo& run = calisto_monte_carlo();
  const int threads = static_cast<int>(bench.range(0));
  Pool pool(threads);
  const auto runs = static_cast<std::uint64_t>(32 * threads);
  std::uint64_t seed = 1;
  std::uint64_t failed = 0;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu_s();
  for (auto _ : bench) {
    const auto flown = run.run_parallel(seed++, runs, &pool);
    for (const auto& sample : flown.samples) failed += sample.flown() ? 0 : 1;
    benchmark::DoNotOptimize(flown);
  }
  const double cpu_s = process_cpu_s() - cpu_start;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const auto total = static_cast<double>(bench.iterations() * runs);
  const double runs_per_s = total / elapsed.count();
  const double cpu_s_per_run = cpu_s / total;
  // The latest 1-thread case's figures.
  static double runs_per_s_at_1 = 0;
  static double cpu_s_per_run_at_1 = 0;
  if (threads == 1) {
    runs_per_s_at_1 = runs_per_s;
    cpu_s_per_run_at_1 = cpu_s_per_run;
  }
  bench.counters["runs_per_s"] = runs_per_s;
  bench.counters["cpu_ms_per_run"] = cpu_s_per_run * 1e3;
  if (runs_per_s_at_1 > 0) {
    bench.counters["efficiency"] = runs_per_s / (threads * runs_per_s_at_1);
    bench.counters["cpu_efficiency"] = cpu_s_per_run_at_1 / cpu_s_per_run;
  }
  bench.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(calisto_run_parallel)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What a sample does before it flies: its draw, then its inputs (its motor rebuilt, its wind
// turned and scaled, the masses, rail and lags moved).
void calisto_draw_and_inputs(benchmark::State& bench) {
  const MonteCarlo& run = calisto_monte_carlo();
  std::uint64_t index = 0;
  for (auto _ : bench) {
    const auto draw = run.draw(7, index++);
    auto inputs = run.inputs(draw);
    if (!inputs) {
      bench.SkipWithError(inputs.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(inputs);
  }
}
BENCHMARK(calisto_draw_and_inputs)->Unit(benchmark::kMicrosecond);

// ---- The run table and its CSV text
using qel_analysis::montecarlo::Draw;
using qel_analysis::montecarlo::FailedAt;
using qel_analysis::montecarlo::Run;
using qel_analysis::montecarlo::Sample;
using qel_analysis::table::RunTable;
using qel_analysis::table::Values;
using qel_sim::metrics::FlightSummary;
using qel_sim::metrics::Landing;
using qel_sim::metrics::Peak;

// Two stages, two motors, two devices; one sample in 50 failed, the others landing their booster
// as body 1. Values carry full 17-digit mantissas, as flown ones do.
const Run& made_up_run() {
  static const Run run = [] {
    auto rng = qel_core::random::SeededRng::for_stream(2026, {});
    // centre × [0.5, 1.5), 53 random bits
    const auto around = [&rng](double centre) {
      return centre * (0.5 + static_cast<double>(rng.next_u64() >> 11) * 0x1p-53);
    };
    Run r;
    r.seed = 2026;
    r.samples.reserve(100'000);
    for (std::uint64_t i = 0; i < 100'000; ++i) {
      Draw d{.dry_mass_scale = {around(1), around(1)},
             .cg_shift_m = {around(0.01), around(-0.01)},
             .impulse_scale = {around(1), around(1)},
             .burn_time_scale = {around(1), around(1)},
             .ejection_delay_offset_s = {around(0.5), around(-0.5)},
             .deployment_lag_offset_s = {around(0.1), 0.0},
             .drag_scale = around(1),
             .wind_speed_scale = around(1),
             .wind_turn_rad = around(0.05),
             .rail_elevation_offset_rad = around(0.01),
             .rail_azimuth_offset_rad = around(-0.01)};
      if (i % 50 == 7) {
        r.samples.push_back(Sample{i, std::move(d), Sample::Failed{"impulse factor out of range: -0.0123"},
                                   FailedAt::Inputs});
        continue;
      }
      const auto peak = [&](double centre) { return Peak{around(centre), around(5), around(500)}; };
      FlightSummary s;
      s.apogee = qel_sim::metrics::Apogee{around(20), around(3000), std::nullopt};
      s.rail_exit_speed_m_s = peak(30);
      s.max_speed_m_s = peak(400);
      s.max_mach = peak(1.2);
      s.max_dynamic_pressure_pa = peak(90000);
      s.max_acceleration_m_s2 = peak(150);
      s.min_static_margin_cal = peak(1.5);
      s.min_flight_margin_cal = peak(1.4);
      s.max_angle_of_attack_rad = peak(0.05);
      const auto landing = [&](std::optional<std::size_t> body) {
        return Landing{body,         around(120), around(32.9), around(-106.9), around(300),
                       around(-400), around(500), around(8),    around(7)};
      };
      s.landing = landing(std::nullopt);
      s.body_landings = {landing(1)};
      r.samples.push_back(Sample{i, std::move(d),
                                 Sample::Flown{std::make_unique<const FlightSummary>(std::move(s))},
                                 FailedAt::Inputs});
    }
    return r;
  }();
  return run;
}

std::size_t text_bytes(const std::string& s) {
  // Texts longer than the string's own small buffer hold a heap block besides.
  return sizeof(std::string) + (s.capacity() > 15 ? s.capacity() + 1 : 0);
}

// Everything the table holds: its column list, names and entries.
std::size_t bytes_held(const RunTable& table) {
  std::size_t bytes = sizeof(RunTable) + table.columns.capacity() * sizeof(qel_analysis::table::Column);
  for (const auto& c : table.columns) {
    bytes += text_bytes(c.name) - sizeof(std::string);
    if (const auto* u = c.values.as<Values::U64>()) bytes += u->values.capacity() * sizeof(std::uint64_t);
    if (const auto* f = c.values.as<Values::F64>())
      bytes += f->values.capacity() * sizeof(std::optional<double>);
    if (const auto* t = c.values.as<Values::Text>()) {
      bytes += (t->values.capacity() - t->values.size()) * sizeof(std::string);
      for (const auto& s : t->values) bytes += text_bytes(s);
    }
  }
  return bytes;
}

void run_table_csv(benchmark::State& state) {
  const Run& run = made_up_run();
  std::size_t csv_bytes = 0;
  double table_s = 0;
  double csv_s = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const RunTable table = RunTable::create(run);
    const auto made = std::chrono::steady_clock::now();
    const std::string csv = table.csv();
    benchmark::DoNotOptimize(csv.data());
    table_s += std::chrono::duration<double>(made - start).count();
    csv_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
    csv_bytes = csv.size();
  }
  const RunTable table = RunTable::create(run);
  const std::size_t held = bytes_held(table);
  const std::size_t columns = table.columns.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv_bytes));
  state.counters["table_ms"] = 1e3 * table_s / static_cast<double>(state.iterations());
  state.counters["csv_ms"] = 1e3 * csv_s / static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(run.samples.size());
  state.counters["columns"] = static_cast<double>(columns);
  state.counters["csv_bytes_per_row"] =
      static_cast<double>(csv_bytes) / static_cast<double>(run.samples.size());
  state.counters["table_bytes_per_row"] = static_cast<double>(held) / static_cast<double>(run.samples.size());
}
BENCHMARK(run_table_csv)->Unit(benchmark::kMillisecond);

}  // namespace
