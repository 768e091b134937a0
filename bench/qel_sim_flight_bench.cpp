// A whole flight of the single-stage reference rocket under a parachute: the set-up from a
// laid-out design, and the run from the pad to the ground with the flight metrics watching.
#include <benchmark/benchmark.h>

#include <numbers>
#include <utility>

#include "qel_sim/flight.hpp"
#include "qel_sim/metrics.hpp"
#include "support/rockets.hpp"

namespace {

using qel_sim::environment::Environment;
using qel_sim::flight::Simulation;

struct Inputs {
  qel_design::config::LaidOut laid_out;
  Environment environment;
  qel_sim::rail::Rail rail;
  std::vector<qel_sim::recovery::Device> devices;
};

const Inputs& inputs() {
  static const Inputs s = [] {
    const auto rocket = support::rockets::single_stage();
    qel_sim::recovery::Device chute;
    chute.drag = qel_sim::recovery::DeviceDrag::Canopy{0.6, 0.8, std::nullopt};
    chute.trigger = qel_sim::recovery::Trigger::Apogee{};
    chute.lag_s = 1.0;
    return Inputs{rocket.lay_out().value(),
                  Environment::with_wind(*Environment::standard(0.55, -1.85, 1400.0),
                                         *qel_atmos::wind::ConstantWind::create(4.0, 2.2)),
                  qel_sim::rail::Rail{1.5, 0.05, 1.45, 0.3, 0.0},
                  {chute}};
  }();
  return s;
}

Simulation prepare() {
  const Inputs& in = inputs();
  return Simulation::from_laid_out(in.laid_out, "F52C", in.environment, in.rail, {})
      .value()
      .with_recovery(in.devices)
      .value();
}

void BM_FlightSetUp(benchmark::State& bench) {
  for (auto _ : bench) {
    auto simulation = prepare();
    benchmark::DoNotOptimize(simulation);
  }
}
BENCHMARK(BM_FlightSetUp)->Unit(benchmark::kMicrosecond);

void BM_FlightRun(benchmark::State& bench) {
  const Simulation simulation = prepare();
  std::uint64_t steps = 0;
  for (auto _ : bench) {
    qel_sim::metrics::FlightMetrics metrics;
    auto result = simulation.run(metrics);
    steps = result->stats.accepted_steps;
    benchmark::DoNotOptimize(result);
  }
  bench.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_FlightRun)->Unit(benchmark::kMillisecond);

}  // namespace
