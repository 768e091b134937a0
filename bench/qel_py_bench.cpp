// What the module's MonteCarlo adds to the engine's run: the nominal flight, the preparation,
// the grouping of the failures and the table, against run_parallel alone, for 256 flights of
// the reference rocket. The difference is to stay small beside the flights themselves.
#include <benchmark/benchmark.h>

#include <numbers>
#include <string>
#include <utility>

#include "qel/environment.hpp"
#include "qel/flight.hpp"
#include "qel/rocket.hpp"
#include "qel_analysis/montecarlo/engine.hpp"
#include "qel_py/montecarlo.hpp"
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
    auto rocket =
        qel::rocket::Rocket::from_design(support::calisto::rocket(), std::string(support::calisto::configuration_id))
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

// The engine alone: the samples of a run prepared beforehand.
void BM_EngineRunParallel(benchmark::State& bench) {
  const auto prepared = qel_analysis::montecarlo::MonteCarlo::create(builder().inputs().value(), dispersion()).value();
  for (auto _ : bench) {
    auto run = prepared.run_parallel(seed, runs);
    benchmark::DoNotOptimize(run);
  }
}
BENCHMARK(BM_EngineRunParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// All that MonteCarlo(runs=256) does without the interpreter.
void BM_ModuleRun(benchmark::State& bench) {
  const auto b = builder();
  for (auto _ : bench) {
    auto outcome = qel_py::montecarlo::fly(b, dispersion(), seed, runs);
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_ModuleRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace
