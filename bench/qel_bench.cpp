// The road of one flight through the facade against the same flight set up and flown on the
// simulation directly: the difference is what the road adds (copies of the inputs, the
// known-issue tests), to be kept small.
#include <benchmark/benchmark.h>

#include <optional>
#include <utility>

#include "qel/environment.hpp"
#include "qel/flight.hpp"
#include "qel/rocket.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/metrics.hpp"
#include "support/rockets.hpp"

namespace {

struct Inputs {
  qel::rocket::Rocket rocket;
  qel::environment::Environment environment;
  qel_sim::rail::Rail rail;
};

// The single-stage reference rocket under a parachute, in a steady wind.
const Inputs& inputs() {
  static const Inputs s = [] {
    auto rocket = qel::rocket::Rocket::from_design(support::rockets::single_stage(), "F52C").value();
    qel_sim::recovery::Device chute;
    chute.drag = qel_sim::recovery::DeviceDrag::Canopy{0.6, 0.8, std::nullopt};
    chute.trigger = qel_sim::recovery::Trigger::Apogee{};
    chute.lag_s = 1.0;
    rocket.add_parachute(chute);
    auto environment = qel::environment::with_constant_wind(
                           qel::environment::create(31.5, -106.0, 1400.0).value(), 4.0, 126.0)
                           .value();
    return Inputs{std::move(rocket), std::move(environment), qel_sim::rail::Rail{1.5, 0.05, 1.45, 0.3, 0.0}};
  }();
  return s;
}

// Laid out, set up, flown with the metrics and summed up, straight on the simulation.
void BM_SetupAndFlight(benchmark::State& bench) {
  const Inputs& in = inputs();
  for (auto _ : bench) {
    auto simulation = qel_sim::flight::Simulation::from_laid_out(in.rocket.design().lay_out().value(), "F52C",
                                                                 in.environment, in.rail, {})
                          .value()
                          .with_recovery(in.rocket.devices())
                          .value();
    qel_sim::metrics::FlightMetrics metrics;
    auto result = simulation.run(metrics).value();
    auto summary = metrics.summary(result, in.environment.earth());
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_SetupAndFlight)->Unit(benchmark::kMillisecond);

// The same flight through `FlightBuilder::fly`.
void BM_FacadeFly(benchmark::State& bench) {
  const Inputs& in = inputs();
  for (auto _ : bench) {
    auto flight = qel::flight::FlightBuilder(in.rocket, in.environment, in.rail, std::nullopt, std::nullopt, {}).fly();
    benchmark::DoNotOptimize(flight);
  }
}
BENCHMARK(BM_FacadeFly)->Unit(benchmark::kMillisecond);

}  // namespace
