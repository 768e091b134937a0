// What watching a flight costs per step: the recorder, the flight metrics, and the weakest-margin
// query that every free-flight stability makes twice. The steps are served by a stand-in whose
// samples are cheap closed forms and whose stabilities are real weakest-margin queries, so the
// metrics' own bookkeeping and their aerodynamic queries are what is timed.
//
// Each case also counts the allocations per step ("allocs_per_step"): the metrics and the
// margins make none, the recorder only grows its columns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_aero/model_support.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_sim/recorder.hpp"
#include "support/counting_new.hpp"
#include "support/rockets.hpp"

namespace {

using qel_aero::model::AeroModel;
using qel_sim::dynamics::Phase;
using qel_sim::error::SimError;
using qel_sim::metrics::FlightMetrics;
using qel_sim::metrics::Stability;
using qel_sim::recorder::FlightStep;
using qel_sim::recorder::Recorder;
using qel_sim::recorder::Sample;

const AeroModel& four_fins() {
  static const AeroModel model = qel_aero::test_support::model_of(support::rockets::aero_reference());
  return model;
}

const AeroModel& two_fins() {
  static const AeroModel model =
      qel_aero::test_support::model_of(support::rockets::aero_reference_two_fins());
  return model;
}

// A coasting climb: speed, Mach number and dynamic pressure fall smoothly, so no peak lies
// inside a step and the searches stay idle, as in most of a real flight.
class CoastStep final : public FlightStep {
 public:
  CoastStep(const AeroModel& model, Phase phase, double start_s, double end_s)
      : model_(&model), phase_(phase), start_s_(start_s), end_s_(end_s) {}

  Phase phase() const override { return phase_; }
  double start_s() const override { return start_s_; }
  double end_s() const override { return end_s_; }
  qel_sim::state::State state_at(double t) const override { return at(t).state; }
  std::expected<Sample, SimError> sample(double t) const override { return at(t); }
  std::expected<Stability, SimError> stability(double t) const override {
    const Sample s = at(t);
    return qel_sim::metrics::stability(*model_, t, s.height_above_ground_m, s.dynamic_pressure_pa, 0.62,
                                       s.mach);
  }

 private:
  Sample at(double t) const {
    Sample s;
    s.time_s = t;
    s.phase = phase_;
    const double up = 250.0 - 9.8 * t;
    s.state.position_enu_m = {2.0 * t, 1.0 * t, 250.0 * t - 4.9 * t * t};
    s.state.velocity_enu_m_s = {2.0, 1.0, up};
    s.cg_enu_m = s.state.position_enu_m;
    s.cg_velocity_enu_m_s = s.state.velocity_enu_m_s;
    s.height_above_ground_m = s.cg_enu_m[2];
    s.vertical_speed_m_s = up;
    s.acceleration_enu_m_s2 = {0.0, 0.0, -9.8 - 0.002 * up};
    s.airspeed_m_s = std::sqrt(5.0 + up * up);
    s.mach = s.airspeed_m_s / 340.0;
    s.dynamic_pressure_pa = 0.6 * s.airspeed_m_s * s.airspeed_m_s;
    s.angle_of_attack_rad = 0.01 + 0.001 * t;
    s.thrust_n = t < 3.0 ? 80.0 : 0.0;
    s.mass_kg = 1.4;
    return s;
  }

  const AeroModel* model_;
  Phase phase_;
  double start_s_;
  double end_s_;
};

void count_per_step(benchmark::State& state, std::uint64_t steps, std::uint64_t allocated) {
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_step"] =
      static_cast<double>(allocated) / static_cast<double>(steps == 0 ? 1 : steps);
}

void BM_WeakestMargin(benchmark::State& state, const AeroModel& (*model)()) {
  const AeroModel& m = model();
  double mach = 0.1;
  const std::uint64_t before = support::allocations.load();
  std::uint64_t queries = 0;
  for (auto _ : state) {
    auto margin = qel_sim::metrics::weakest_margin(m, mach, 0.62);
    benchmark::DoNotOptimize(margin);
    mach = mach < 2.0 ? mach + 0.013 : 0.1;
    ++queries;
  }
  count_per_step(state, queries, support::allocations.load() - before);
}
BENCHMARK_CAPTURE(BM_WeakestMargin, four_fins, four_fins);
BENCHMARK_CAPTURE(BM_WeakestMargin, two_fins, two_fins);

// Free flight before apogee: two stabilities per step (the start is the last step's end), each
// two weakest margins, and four peak quantities from three samples.
void BM_MetricsStep(benchmark::State& state, const AeroModel& (*model)(), Phase phase) {
  const AeroModel& m = model();
  FlightMetrics metrics;
  double t = 1.0;
  std::uint64_t steps = 0;
  const std::uint64_t before = support::allocations.load();
  for (auto _ : state) {
    const CoastStep step(m, phase, t, t + 0.02);
    auto result = metrics.step(step);
    if (!result) state.SkipWithError(result.error().to_string().c_str());
    t = t < 20.0 ? t + 0.02 : 1.0;
    ++steps;
  }
  count_per_step(state, steps, support::allocations.load() - before);
}
BENCHMARK_CAPTURE(BM_MetricsStep, free_four_fins, four_fins, Phase::Free);
BENCHMARK_CAPTURE(BM_MetricsStep, free_two_fins, two_fins, Phase::Free);
BENCHMARK_CAPTURE(BM_MetricsStep, rail, four_fins, Phase::Rail);

// All 17 channels, a batch of 1000 steps per iteration from a fresh recorder, so that the
// columns' growth is timed with the steps and memory stays bounded.
void BM_RecorderStep(benchmark::State& state, std::optional<double> interval_s, double step_s) {
  const auto& channels = qel_sim::recorder::all_channels;
  constexpr int batch = 1000;
  std::uint64_t steps = 0;
  std::uint64_t allocated = 0;
  for (auto _ : state) {
    Recorder recorder = *Recorder::create(channels, interval_s);
    const std::uint64_t before = support::allocations.load();
    for (int i = 0; i < batch; ++i) {
      const CoastStep step(four_fins(), Phase::Free, i * step_s, (i + 1) * step_s);
      auto result = recorder.step(step);
      if (!result) state.SkipWithError(result.error().to_string().c_str());
    }
    allocated += support::allocations.load() - before;
    benchmark::DoNotOptimize(recorder.row_count());
    steps += batch;
  }
  count_per_step(state, steps, allocated);
}
BENCHMARK_CAPTURE(BM_RecorderStep, every_step, std::nullopt, 0.01);
BENCHMARK_CAPTURE(BM_RecorderStep, interval_0_01_s, 0.01, 0.004);

}  // namespace
