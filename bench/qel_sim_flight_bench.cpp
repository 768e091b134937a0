// A whole flight of the single-stage reference rocket under a parachute: the set-up from a
// laid-out design, and the run from the pad to the ground with the flight metrics watching.
// Then the two-stage reference rocket, staged at its booster's burnout, with the booster's
// point-mass descent, and that descent's derivative alone.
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

// The sustainer lights 1 s after the separation at the booster's burnout; the booster falls
// under a streamer opened at once, the sustainer under a canopy from its apogee.
Simulation prepare_two_stage() {
  static const auto laid_out = [] {
    auto rocket = support::rockets::two_stage();
    rocket.configurations.at(0).motors.at(1).ignition = qel_design::config::Ignition::Separation{1.0};
    return rocket.lay_out().value();
  }();
  const Inputs& in = inputs();
  qel_sim::flight::FlightSettings settings;
  settings.allow_design_errors = true;  // its motors are a little wider than their mounts
  auto devices = in.devices;
  qel_sim::recovery::Device streamer;
  streamer.drag = qel_sim::recovery::DeviceDrag::Streamer{1.5, 0.1, std::nullopt};
  streamer.trigger = qel_sim::recovery::Trigger::Time{0.0};
  streamer.body = 1;
  devices.push_back(streamer);
  return Simulation::from_laid_out(laid_out, "c", in.environment, in.rail, settings)
      .value()
      .with_recovery(std::move(devices))
      .value()
      .with_separations({qel_sim::recovery::Separation{qel_sim::recovery::Trigger::Burnout{0, 0.0}, 0, false}})
      .value();
}

void BM_TwoStageFlightRun(benchmark::State& bench) {
  const Simulation simulation = prepare_two_stage();
  std::uint64_t steps = 0;
  std::uint64_t body_steps = 0;
  for (auto _ : bench) {
    qel_sim::metrics::FlightMetrics metrics;
    auto result = simulation.run(metrics);
    steps = result->stats.accepted_steps;
    body_steps = result->bodies.at(0).stats.accepted_steps;
    benchmark::DoNotOptimize(result);
  }
  bench.counters["steps"] = static_cast<double>(steps);
  bench.counters["body_steps"] = static_cast<double>(body_steps);
}
BENCHMARK(BM_TwoStageFlightRun)->Unit(benchmark::kMillisecond);

// One derivative of a separated body falling under its streamer.
void BM_PointMassDerivative(benchmark::State& bench) {
  const Simulation simulation = prepare_two_stage();
  const qel_sim::flight::BodySystem::Vector y{30.0, -20.0, 400.0, 3.0, 1.0, -12.0};
  for (auto _ : bench) {
    auto rate = simulation.point_mass_derivative(y, 0.4, 0.02);
    benchmark::DoNotOptimize(rate);
  }
}
BENCHMARK(BM_PointMassDerivative);

}  // namespace
