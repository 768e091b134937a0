// What the module's MonteCarlo adds to the engine's run: the nominal flight, the preparation,
// the grouping of the failures and the table, against run_parallel alone, for 256 flights of
// the reference rocket. The difference is to stay small beside the flights themselves.
//
// With QEL_DESIGN_FILE naming a design file, also the C++ side of what the module's Flight
// adds: the file's rocket, with the reference rocket's two parachutes, flown through the facade as
// the module sets a flight up (bench/python_flight_overhead.py compares the two). Each flight runs
// in a function whose name starts with `counted_`, for an instruction counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "qel/environment.hpp"
#include "qel/flight.hpp"
#include "qel/rocket.hpp"
#include "qel_analysis/montecarlo/engine.hpp"
#include "qel_py/design_file.hpp"
#include "qel_py/montecarlo.hpp"
#include "qel_sim/recorder.hpp"
#include "support/calisto.hpp"

namespace {

constexpr std::uint64_t runs = 256;
constexpr std::uint64_t seed = 7;

struct Reference {
  qel::rocket::Rocket rocket;
  qel::environment::Environment environment;
};

const Reference& reference() {
  static const Reference r = [] {
    auto rocket = qel::rocket::Rocket::from_design(support::calisto::rocket(),
                                                   std::string(support::calisto::configuration_id))
                      .value();
    for (auto device : support::calisto::devices()) rocket.add_parachute(std::move(device));
    return Reference{std::move(rocket), support::calisto::environment_with_west_wind()};
  }();
  return r;
}

// The reference flight as the module sets it up: a vertical rail leant by the inclination.
qel::flight::FlightBuilder builder() {
  const Reference& r = reference();
  auto rail = support::calisto::rail();
  rail.elevation_rad = std::numbers::pi / 2;
  return qel::flight::FlightBuilder(r.rocket, r.environment, rail, 85.0, 0.0, support::calisto::settings());
}

qel_analysis::montecarlo::Dispersion dispersion() {
  qel_analysis::montecarlo::Dispersion d;
  d.dry_mass_sd = 0.02;
  d.cg_sd_m = 0.01;
  d.drag_sd = 0.05;
  d.impulse_sd = 0.03;
  d.burn_time_sd = 0.03;
  d.wind_speed_sd = 0.2;
  d.wind_heading_sd_rad = 0.2;
  d.rail_elevation_sd_rad = 0.02;
  d.rail_azimuth_sd_rad = 0.03;
  d.deployment_lag_sd_s = 0.2;
  return d;
}

// The CPU time of every thread of the process so far, s: the work done, which a loaded machine
// changes far less than the time on the clock.
double process_cpu_s() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Times `body` and counts the work of all threads per iteration.
template <class Body>
void timed(benchmark::State& bench, Body body) {
  const double start = process_cpu_s();
  for (auto _ : bench) body();
  bench.counters["cpu_s_all_threads"] = (process_cpu_s() - start) / static_cast<double>(bench.iterations());
}

// The engine alone: the samples of a run prepared beforehand.
void BM_EngineRunParallel(benchmark::State& bench) {
  const auto prepared =
      qel_analysis::montecarlo::MonteCarlo::create(builder().inputs().value(), dispersion()).value();
  timed(bench, [&] {
    auto run = prepared.run_parallel(seed, runs);
    benchmark::DoNotOptimize(run);
  });
}
BENCHMARK(BM_EngineRunParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// All that MonteCarlo(runs=256) does without the interpreter.
void BM_ModuleRun(benchmark::State& bench) {
  const auto b = builder();
  timed(bench, [&] {
    auto outcome = qel_py::montecarlo::fly(b, dispersion(), seed, runs);
    benchmark::DoNotOptimize(outcome);
  });
}
BENCHMARK(BM_ModuleRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// ---- A design file's rocket through the facade, as the module's Flight flies it ----

struct FromFile {
  qel::rocket::Rocket rocket;
  qel::environment::Environment environment;
};

// Spaceport America calm, a 5.2 m vertical rail leant to 85 degrees toward north, the default
// settings: what `Flight(rocket, Environment(32.990254, -106.974998, 1400.0), 5.2,
// inclination_deg=85.0, heading_deg=0.0)` flies.
qel::flight::FlightBuilder module_builder(const FromFile& f) {
  qel_sim::rail::Rail rail;
  rail.length_m = 5.2;
  rail.elevation_rad = std::numbers::pi / 2;
  return qel::flight::FlightBuilder(f.rocket, f.environment, rail, 85.0, 0.0,
                                    qel_sim::flight::FlightSettings{});
}

// Every channel at every step, as the module's Flight records without an interval.
qel_sim::recorder::Recorder every_channel() {
  return qel_sim::recorder::Recorder::create(qel_sim::recorder::all_channels, std::nullopt).value();
}

[[gnu::noinline]] qel::flight::Flight counted_facade_flight(const qel::flight::FlightBuilder& builder) {
  return builder.fly().value();
}

[[gnu::noinline]] qel::flight::Flight counted_facade_recorded_flight(
    const qel::flight::FlightBuilder& builder) {
  auto recorder = every_channel();
  auto flight = builder.fly_with(recorder).value();
  benchmark::DoNotOptimize(recorder);
  return flight;
}

// The flight's figures as counters, to show that both sides flew the same flight.
void figures(benchmark::State& bench, const qel::flight::Flight& flight) {
  bench.counters["evaluations"] = static_cast<double>(flight.result.stats.evaluations);
  bench.counters["apogee_m"] = flight.summary.apogee ? flight.summary.apogee->height_above_ground_m : 0.0;
}

void design_file_flights(benchmark::State& bench, const FromFile& from_file, bool recorded) {
  const auto builder = module_builder(from_file);
  auto last = builder.fly().value();  // lays the rocket out, as a script's first flight does
  for (auto _ : bench)
    last = recorded ? counted_facade_recorded_flight(builder) : counted_facade_flight(builder);
  figures(bench, last);
}

// Registered only when a design file is named.
const bool design_file_cases = [] {
  const char* path = std::getenv("QEL_DESIGN_FILE");
  if (path == nullptr) return false;
  auto read = qel_py::design_file::from_file(path, std::nullopt, false);
  if (!read) throw std::runtime_error(read.error());
  auto* from_file =
      new FromFile{std::move(read->rocket), qel::environment::create(32.990254, -106.974998, 1400.0).value()};
  for (auto device : support::calisto::devices()) from_file->rocket.add_parachute(std::move(device));
  for (const bool recorded : {false, true}) {
    benchmark::RegisterBenchmark(
        recorded ? "BM_DesignFileFacadeFlyRecorded" : "BM_DesignFileFacadeFly",
        [from_file, recorded](benchmark::State& bench) { design_file_flights(bench, *from_file, recorded); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
