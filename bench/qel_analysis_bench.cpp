// Monte Carlo runs of the reference flight (the "Calisto" of qel_sim_flight_bench, in its west
// wind) with every quantity scattered: whole runs on pools of 1, 2, 4 and 8 threads, and the
// part of one sample spent before its flight (its draw and its inputs), to set against
// qel_sim_flight_bench's calisto_setup_and_flight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "qel_analysis/montecarlo/engine.hpp"
#include "qel_analysis/montecarlo/pool.hpp"
#include "support/calisto.hpp"

namespace {

using qel_analysis::montecarlo::Dispersion;
using qel_analysis::montecarlo::FlightInputs;
using qel_analysis::montecarlo::MonteCarlo;
using qel_analysis::montecarlo::Pool;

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

}  // namespace
