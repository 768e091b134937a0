// Hot paths of the flight environment: what one derivative evaluation asks of the world.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>

#include "qel_sim/environment.hpp"
#include "qel_sim/integrator.hpp"

namespace {

using qel_sim::environment::Environment;

void BM_EnvironmentQuery(benchmark::State& state) {
  const Environment env = Environment::with_wind(*Environment::standard(0.55, -1.85, 1400.0),
                                                 *qel_atmos::wind::ConstantWind::create(6.0, 2.2));
  Eigen::Vector3d p(30.0, -80.0, 0.0);
  for (auto _ : state) {
    const auto where = env.earth().frame().geodetic_from_enu(p);
    const double h = where->height_m - env.sea_level_offset_m();
    auto air = env.atmosphere()->air(h);
    auto wind = env.wind()->wind(h);
    auto g = env.earth().gravity_enu_mps2(p);
    auto coriolis = env.earth().rotation_acceleration_enu_mps2(Eigen::Vector3d(5.0, 1.0, 200.0));
    benchmark::DoNotOptimize(air);
    benchmark::DoNotOptimize(wind);
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(coriolis);
    p[2] += 5.3;
    if (p[2] > 3.0e4) p[2] = 0.0;
  }
}
BENCHMARK(BM_EnvironmentQuery);

// The integrator's own cost: a cheap linear system, so that what is measured is the stage
// sums, the error norm, the dense output and the watch bookkeeping of each step. The counters
// give the time per accepted step and per derivative evaluation.
namespace integrator = qel_sim::integrator;
using integrator::Direction;
using integrator::SimError;
template <std::size_t N>
using Vector = integrator::Vector<N>;

// Lightly damped oscillators in the first N - 1 states, a slow drift in the last, with
// three watches that never fire, as a flight's apogee, ground and device watches mostly do not.
template <std::size_t N>
struct LinearSystem {
  std::expected<Vector<N>, SimError> derivative(double, const Vector<N>& y) {
    Vector<N> d;
    for (std::size_t i = 0; i + 1 < N; i += 2) {
      const double omega = 1.0 + 0.1 * static_cast<double>(i);
      d[i] = y[i + 1];
      d[i + 1] = -omega * omega * y[i] - 0.01 * y[i + 1];
    }
    d[N - 1] = 0.5;
    return d;
  }
  double event_value(std::size_t watch, const Vector<N>& y, double) { return y[watch] + 10.0; }
  std::size_t watch_count() const { return 3; }
  Direction watch_direction(std::size_t) const { return Direction::Falling; }
  bool observe_step(const integrator::Step<N>&) { return false; }
};

template <std::size_t N>
void advance_bench(benchmark::State& state, const integrator::IntegratorSettings& settings) {
  Vector<N> y0{};
  for (std::size_t i = 0; i < N; i += 2) y0[i] = 1.0;
  auto made = integrator::Integrator<N>::create(settings, y0, 0.0);
  if (!made) {
    state.SkipWithError("the integrator was refused");
    return;
  }
  auto integ = *std::move(made);
  integ.set_step_limit(UINT64_MAX);
  LinearSystem<N> system;
  double end = 0;
  for (auto _ : state) {
    end += 10.0;
    const auto outcome = integ.advance(system, end);
    if (!outcome || *outcome != integrator::AdvanceOutcome::Reached) {
      state.SkipWithError(outcome ? "an event stopped the advance" : "the advance failed");
      return;
    }
  }
  const auto stats = integ.stats();
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(stats.accepted_steps),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["per_evaluation"] = benchmark::Counter(
      static_cast<double>(stats.evaluations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_IntegratorAdvance13(benchmark::State& state) {
  advance_bench<13>(state, integrator::IntegratorSettings::adaptive(1e-8, 1e-8));
}
BENCHMARK(BM_IntegratorAdvance13);

void BM_IntegratorAdvance6(benchmark::State& state) {
  advance_bench<6>(state, integrator::IntegratorSettings::adaptive(1e-8, 1e-8));
}
BENCHMARK(BM_IntegratorAdvance6);

void BM_IntegratorAdvance13Fixed(benchmark::State& state) {
  advance_bench<13>(state, integrator::IntegratorSettings::fixed(0.01));
}
BENCHMARK(BM_IntegratorAdvance13Fixed);

// A crossing located on a step's dense output.
void BM_IntegratorEventLocation(benchmark::State& state) {
  integrator::Step<13> step;
  step.t0 = 0;
  step.t1 = 0.1;
  step.h = 0.1;
  for (std::size_t i = 0; i < 13; ++i) {
    step.y0[i] = 1.0;
    step.r2[i] = -2.0 - 0.1 * static_cast<double>(i);
    step.r3[i] = 0.1;
    step.r4[i] = -0.05;
    step.r5[i] = 0.01;
    step.y1[i] = step.y0[i] + step.r2[i];  // the polynomial at the step's end
  }
  const double w0 = step.y0[0];
  const double w1 = step.y1[0];
  for (auto _ : state) {
    benchmark::DoNotOptimize(step);
    auto root = qel_sim::events::find_root([&](double s) { return step.state_at(s)[0]; }, step.t0, step.t1,
                                           w0, w1, 1e-12);
    benchmark::DoNotOptimize(root);
  }
  const auto root = qel_sim::events::find_root([&](double s) { return step.state_at(s)[0]; }, step.t0,
                                               step.t1, w0, w1, 1e-12);
  if (!root) state.SkipWithError("no root");
}
BENCHMARK(BM_IntegratorEventLocation);

}  // namespace
