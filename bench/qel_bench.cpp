// The road of one flight through the facade against the same flight set up and flown on the
// simulation directly: the difference is what the road adds (copies of the inputs, the
// known-issue tests), to be kept small. Two rockets: the single-stage one under a parachute in a
// steady wind, and the flight benchmark's reference rocket (the Calisto) as its
// `calisto_setup_and_flight` flies it. Also a rocket's mass properties asked first and again.
//
// Each flight runs in a function of its own whose name starts with `counted_`, so that an
// instruction counter can collect in it alone; with --benchmark_min_time=0 a case flies once:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*counted_*'
//     build/bench/bench/qel_bench --benchmark_min_time=0 --benchmark_filter='BM_FacadeFly/calisto:1$'
// (one command).
#include <benchmark/benchmark.h>

#include <optional>
#include <utility>

#include "qel/environment.hpp"
#include "qel/flight.hpp"
#include "qel/rocket.hpp"
#include "qel_design/parts.hpp"
#include "qel_design/solids.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/metrics.hpp"
#include "support/calisto.hpp"
#include "support/rockets.hpp"

namespace {

struct Inputs {
  qel::rocket::Rocket rocket;
  std::string configuration_id;
  qel::environment::Environment environment;
  qel_sim::rail::Rail rail;
  qel_sim::flight::FlightSettings settings;
};

const Inputs& single_stage() {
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
    return Inputs{std::move(rocket),
                  "F52C",
                  std::move(environment),
                  qel_sim::rail::Rail{1.5, 0.05, 1.45, 0.3, 0.0},
                  {}};
  }();
  return s;
}

// The reference rocket with its two parachutes, in calm air, with the reference flight's settings.
const Inputs& calisto() {
  static const Inputs s = [] {
    namespace c = support::calisto;
    auto rocket = qel::rocket::Rocket::from_design(c::rocket(), std::string(c::configuration_id)).value();
    for (auto& device : c::devices()) rocket.add_parachute(std::move(device));
    return Inputs{std::move(rocket), std::string(c::configuration_id), c::environment(), c::rail(),
                  c::settings()};
  }();
  return s;
}

const Inputs& inputs(const benchmark::State& bench) {
  return bench.range(0) == 0 ? single_stage() : calisto();
}

// Laid out, set up, flown with the metrics and summed up, straight on the simulation.
[[gnu::noinline]] void counted_direct_flight(const Inputs& in) {
  auto simulation =
      qel_sim::flight::Simulation::from_laid_out(in.rocket.design().lay_out().value(), in.configuration_id,
                                                 in.environment, in.rail, in.settings)
          .value()
          .with_recovery(in.rocket.devices())
          .value();
  qel_sim::metrics::FlightMetrics metrics;
  auto result = simulation.run(metrics).value();
  auto summary = metrics.summary(result, in.environment.earth());
  benchmark::DoNotOptimize(summary);
}

// The same flight through `FlightBuilder::fly`.
[[gnu::noinline]] void counted_facade_flight(const qel::rocket::Rocket& rocket, const Inputs& in) {
  auto flight =
      qel::flight::FlightBuilder(rocket, in.environment, in.rail, std::nullopt, std::nullopt, in.settings)
          .fly();
  benchmark::DoNotOptimize(flight);
}

void BM_SetupAndFlight(benchmark::State& bench) {
  const Inputs& in = inputs(bench);
  for (auto _ : bench) counted_direct_flight(in);
}
BENCHMARK(BM_SetupAndFlight)->ArgName("calisto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Through the facade, a rocket that keeps its lay-out from one flight to the next, as a script's
// rocket does (laid out by an untimed first flight).
void BM_FacadeFly(benchmark::State& bench) {
  const Inputs& in = inputs(bench);
  benchmark::DoNotOptimize(
      qel::flight::FlightBuilder(in.rocket, in.environment, in.rail, std::nullopt, std::nullopt, in.settings)
          .fly());
  for (auto _ : bench) counted_facade_flight(in.rocket, in);
}
BENCHMARK(BM_FacadeFly)->ArgName("calisto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Through the facade, a rocket made afresh for each flight, so that each flight lays the design
// out as the direct set-up does.
void BM_FacadeFlyFreshRocket(benchmark::State& bench) {
  const Inputs& in = inputs(bench);
  for (auto _ : bench) {
    bench.PauseTiming();
    auto rocket = qel::rocket::Rocket::from_design(in.rocket.design(), in.configuration_id).value();
    for (const auto& device : in.rocket.devices()) rocket.add_parachute(device);
    bench.ResumeTiming();
    counted_facade_flight(rocket, in);
  }
}
BENCHMARK(BM_FacadeFlyFreshRocket)->ArgName("calisto")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- A rocket's queries asked again ----

// Rocket::mass_properties of the reference rocket made afresh (laid out, checked and assembled),
// and of one asked before; arg 1: its nose a 3 mm fibreglass shell, whose integrals are the
// costliest part of a lay-out (the stage override states the flight's mass all the same).
qel::rocket::Rocket calisto_rocket(const benchmark::State& bench) {
  auto design = support::calisto::rocket();
  if (bench.range(0) == 1) {
    for (auto& component : design.stages.at(0).components) {
      if (auto* nose = component.part.as<qel_design::parts::NoseCone>())
        nose->wall = qel_design::solids::Shell{0.003};
    }
  }
  return qel::rocket::Rocket::from_design(std::move(design), std::string(support::calisto::configuration_id))
      .value();
}

void BM_MassPropertiesFirst(benchmark::State& bench) {
  const auto rocket = calisto_rocket(bench);
  for (auto _ : bench) {
    bench.PauseTiming();
    const auto fresh = qel::rocket::Rocket::from_design(rocket.design(), *rocket.configuration()).value();
    bench.ResumeTiming();
    benchmark::DoNotOptimize(fresh.mass_properties(1.0));
  }
}
BENCHMARK(BM_MassPropertiesFirst)->ArgName("shell_nose")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MassPropertiesAgain(benchmark::State& bench) {
  const auto rocket = calisto_rocket(bench);
  benchmark::DoNotOptimize(rocket.mass_properties(0.0));
  for (auto _ : bench) benchmark::DoNotOptimize(rocket.mass_properties(1.0));
}
BENCHMARK(BM_MassPropertiesAgain)->ArgName("shell_nose")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
