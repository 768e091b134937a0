// Hot paths of the motors: the flight asks these several times per derivative evaluation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qel_motor/curve.hpp"
#include "qel_motor/motor.hpp"

namespace {

using qel_motor::curve::ThrustCurve;
using qel_motor::motor::SolidMotor;

// A 64-point curve shaped like a real motor's: a quick rise, a long plateau, a tail-off.
ThrustCurve make_curve() {
  std::vector<double> t, f;
  for (int i = 0; i < 64; ++i) {
    const double x = i / 63.0;
    t.push_back(2.5 * x);
    f.push_back(i == 63 ? 0.0 : 400.0 * (1.0 - std::exp(-40.0 * x)) * (1.0 - x * x * x));
  }
  return ThrustCurve::create(t, f).value();
}

SolidMotor column_motor() { return SolidMotor::from_envelope(make_curve(), 0.054, 0.4, 0.45, 0.95).value(); }

SolidMotor grain_motor() {
  const qel_motor::grains::BatesGrains grains{4, 1750.0, 0.024, 0.009, 0.07, 0.002, 0.16, false};
  const double m0 = qel_motor::grains::loaded_mass_kg(grains);
  const ThrustCurve curve = make_curve();
  // Scale the curve to 1900 m/s of effective exhaust velocity.
  std::vector<double> f(curve.thrusts_n().begin(), curve.thrusts_n().end());
  const double scale = 1900.0 * m0 / curve.total_impulse_ns();
  for (double& x : f) x *= scale;
  auto scaled =
      ThrustCurve::create(std::vector<double>(curve.times_s().begin(), curve.times_s().end()), f).value();
  return SolidMotor::create(std::move(scaled), grains, {0.4, 0.16, 1e-4, 4e-3}, std::nullopt).value();
}

// Times spread over the burn and beyond, as an integrator visits them.
std::vector<double> times() {
  std::vector<double> out;
  for (int i = 0; i < 257; ++i) out.push_back(-0.1 + 3.0 * i / 256.0);
  return out;
}

void BM_ThrustCurveThrust(benchmark::State& state) {
  const ThrustCurve curve = make_curve();
  const auto ts = times();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.thrust_n(ts[i]));
    i = (i + 1) % ts.size();
  }
}
BENCHMARK(BM_ThrustCurveThrust);

void BM_ThrustCurveImpulse(benchmark::State& state) {
  const ThrustCurve curve = make_curve();
  const auto ts = times();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.impulse_ns(ts[i]));
    i = (i + 1) % ts.size();
  }
}
BENCHMARK(BM_ThrustCurveImpulse);

void BM_SolidMotorStateColumn(benchmark::State& state) {
  const SolidMotor motor = column_motor();
  const auto ts = times();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(motor.state(ts[i]));
    i = (i + 1) % ts.size();
  }
}
BENCHMARK(BM_SolidMotorStateColumn);

void BM_SolidMotorStateGrains(benchmark::State& state) {
  const SolidMotor motor = grain_motor();
  const auto ts = times();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(motor.state(ts[i]));
    i = (i + 1) % ts.size();
  }
}
BENCHMARK(BM_SolidMotorStateGrains);

// The assembly asks an unlit motor for its state at 0 on every step.
void BM_SolidMotorStateGrainsLoaded(benchmark::State& state) {
  const SolidMotor motor = grain_motor();
  for (auto _ : state) benchmark::DoNotOptimize(motor.state(0.0));
}
BENCHMARK(BM_SolidMotorStateGrainsLoaded);

void BM_SolidMotorThrustAtPressure(benchmark::State& state) {
  const qel_motor::motor::Nozzle nozzle{0.015, 0.006, 101325.0};
  const SolidMotor base = column_motor();
  const SolidMotor motor = SolidMotor::create(base.curve(), base.propellant(), base.dry(), nozzle).value();
  const auto ts = times();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(motor.thrust_at_pressure_n(ts[i], 60000.0));
    i = (i + 1) % ts.size();
  }
}
BENCHMARK(BM_SolidMotorThrustAtPressure);

}  // namespace
