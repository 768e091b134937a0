// The flight's derivative: one Vehicle::evaluate of the single-stage reference rocket in each
// phase, with the aerodynamic queries it makes.
#include <benchmark/benchmark.h>

#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_core/frames.hpp"
#include "qel_sim/dynamics.hpp"
#include "qel_sim/environment.hpp"
#include "support/rockets.hpp"

namespace {

using qel_sim::dynamics::Phase;
using qel_sim::dynamics::Vehicle;
using qel_sim::environment::Environment;
using qel_sim::state::State;

// The vehicle and its environment, built together once.
struct Setup {
  Vehicle vehicle;
  Environment environment;
};

// Built on the first call and kept for the life of the process, so the five benchmarks share one
// vehicle and neither the assembly nor the model is built inside a timed loop.
const Setup& setup() {
  static const Setup s = [] {
    // Passed to Vehicle::lit as a shared pointer, next to the model built from its layout.
    auto assembly = std::make_shared<const qel_design::config::Assembly>(
        support::rockets::single_stage().assemble("F52C").value());
    auto model = std::make_shared<const qel_aero::model::AeroModel>(
        qel_aero::model::AeroModel::create(assembly->layout).value());
    Vehicle vehicle = Vehicle::lit(assembly, model, {0.0}).value();
    // The same windy standard environment as BM_EnvironmentQuery.
    Environment environment = Environment::with_wind(*Environment::standard(0.55, -1.85, 1400.0),
                                                     *qel_atmos::wind::ConstantWind::create(6.0, 2.2));
    return Setup{std::move(vehicle), std::move(environment)};
  }();
  return s;
}

// Phase, interval and time of the evaluation; the state moves a little every iteration so that
// nothing is folded away.
void evaluate(benchmark::State& bench, Phase phase, double start_s, double end_s, double t_s,
              double speed_m_s) {
  const Setup& s = setup();
  // Attitude, position and body rates are the same for every phase; only the vertical velocity
  // differs per benchmark.
  State state;
  state.attitude = qel_sim::state::from_core(qel_core::frames::LaunchAngles{0.2, 1.45, 0.0}.to_quaternion());
  state.position_enu_m = Eigen::Vector3d(3.0, 20.0, 300.0);
  state.velocity_enu_m_s = Eigen::Vector3d(4.0, 10.0, speed_m_s);
  state.body_rate_rad_s = Eigen::Vector3d(0.05, -0.02, 1.5);
  for (auto _ : bench) {
    auto e = s.vehicle.evaluate(s.environment, start_s, end_s, 0.8, phase, state, 0.1, t_s);
    benchmark::DoNotOptimize(e);
    // Height climbs 0.37 m an iteration from 300 m and wraps back once it passes 2000 m, about
    // 4595 iterations per cycle, so each evaluation sees a new height within a bounded range.
    state.position_enu_m[2] += 0.37;
    if (state.position_enu_m[2] > 2000.0) state.position_enu_m[2] = 300.0;
  }
}

void BM_EvaluatePad(benchmark::State& bench) { evaluate(bench, Phase::Pad, 0.0, 0.05, 0.02, 0.0); }
void BM_EvaluateRail(benchmark::State& bench) { evaluate(bench, Phase::Rail, 0.05, 0.2, 0.1, 15.0); }
// Burning and Coasting share Phase::Free and differ only in interval, evaluation time and vertical
// speed; Descent is the one case falling, at -15 m/s.
void BM_EvaluateBurning(benchmark::State& bench) { evaluate(bench, Phase::Free, 0.2, 0.6, 0.4, 90.0); }
void BM_EvaluateCoasting(benchmark::State& bench) { evaluate(bench, Phase::Free, 5.0, 30.0, 8.0, 60.0); }
void BM_EvaluateDescent(benchmark::State& bench) { evaluate(bench, Phase::Descent, 5.0, 30.0, 20.0, -15.0); }

BENCHMARK(BM_EvaluatePad);
BENCHMARK(BM_EvaluateRail);
BENCHMARK(BM_EvaluateBurning);
BENCHMARK(BM_EvaluateCoasting);
BENCHMARK(BM_EvaluateDescent);

}  // namespace
