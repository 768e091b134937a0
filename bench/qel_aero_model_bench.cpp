// The aerodynamic model: what one derivative evaluation of a flight asks of it (drag, each
// component's station and normal force, roll), its build from a layout, once per flight, and
// the shared supersonic body, once per run.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <stdexcept>

#include "qel_aero/model.hpp"
#include "qel_aero/model_support.hpp"
#include "support/design.hpp"
#include "support/rockets.hpp"

namespace {

using qel_aero::model::AeroModel;
using qel_aero::model::Flow;
using namespace qel_design;

using qel_aero::test_support::laid_out;
using qel_aero::test_support::model_of;

// Ten placed components: a nose, a payload tube with a launch lug and rail buttons, a
// transition, a booster tube holding fins, a motor tube and a centering ring, and a boattail.
tree::Rocket ten_components() {
  using support::component;
  const parts::LaunchLug lug = support::launch_lug(0.05, 0.005, 0.001);
  parts::RailButton buttons = support::rail_buttons(0.01, 0.006, 0.008, 0.002, 0.002, 2);
  buttons.spacing_m = 0.3;
  return support::rocket({support::stage(
      "s", {component("nose", support::nose(0.25, 0.03)),
            component("payload", support::tube(0.4, 0.03), std::nullopt,
                      {component("lug", lug, tree::Position::Middle{0.0}),
                       component("buttons", buttons, tree::Position::Top{0.05})}),
            component("shoulder", support::transition(0.06, 0.03, 0.04)),
            component("booster", support::tube(0.7, 0.04), std::nullopt,
                      {component("fins", support::trapezoidal_fins(4, {0.12, 0.06, 0.08, 0.05}, 0.003),
                                 tree::Position::Bottom{0.0}),
                       component("mmt", support::inner(0.3, 0.015), tree::Position::Bottom{0.0}),
                       component("ring", support::centering_ring(0.006, 0.015, 0.038),
                                 tree::Position::Bottom{-0.1})}),
            component("boattail", support::transition(0.08, 0.04, 0.03))})});
}

// One derivative evaluation's questions of the single-stage rocket at Mach 0.3 and 2 (arg × 10).
void BM_ModelEvaluation(benchmark::State& state) {
  const AeroModel model = model_of(support::rockets::single_stage());
  const double mach = static_cast<double>(state.range(0)) / 10.0;
  const Flow flow{mach, 0.03, 0.4};
  const qel_aero::drag::DragConditions coasting{5e6, 0.0, {}, false};
  benchmark::DoNotOptimize(model.normal_force(flow));  // builds the supersonic body once
  const std::size_t n = model.component_count();
  for (auto _ : state) {
    auto drag = model.drag(flow, coasting);
    benchmark::DoNotOptimize(drag);
    for (std::size_t i = 0; i < n; ++i) {
      auto station = model.component_station_m(i, mach);
      auto force = model.component_normal_force(i, flow);
      benchmark::DoNotOptimize(station);
      benchmark::DoNotOptimize(force);
    }
    auto roll = model.roll(mach);
    benchmark::DoNotOptimize(roll);
  }
}
BENCHMARK(BM_ModelEvaluation)->Arg(3)->Arg(20);

// Each question alone, at Mach 0.3 and 2.
void BM_ModelDrag(benchmark::State& state) {
  const AeroModel model = model_of(support::rockets::single_stage());
  const Flow flow{static_cast<double>(state.range(0)) / 10.0, 0.03, 0.4};
  const qel_aero::drag::DragConditions coasting{5e6, 0.0, {}, false};
  for (auto _ : state) {
    auto drag = model.drag(flow, coasting);
    benchmark::DoNotOptimize(drag);
  }
}
BENCHMARK(BM_ModelDrag)->Arg(3)->Arg(20);

void BM_ModelComponentNormalForce(benchmark::State& state) {
  const AeroModel model = model_of(support::rockets::single_stage());
  const Flow flow{static_cast<double>(state.range(0)) / 10.0, 0.03, 0.4};
  benchmark::DoNotOptimize(model.normal_force(flow));
  const std::size_t n = model.component_count();
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      auto force = model.component_normal_force(i, flow);
      benchmark::DoNotOptimize(force);
    }
  }
}
BENCHMARK(BM_ModelComponentNormalForce)->Arg(3)->Arg(20);

void BM_ModelRoll(benchmark::State& state) {
  const AeroModel model = model_of(support::rockets::single_stage());
  const double mach = static_cast<double>(state.range(0)) / 10.0;
  for (auto _ : state) {
    auto roll = model.roll(mach);
    benchmark::DoNotOptimize(roll);
  }
}
BENCHMARK(BM_ModelRoll)->Arg(3)->Arg(20);

// Once per flight and per Monte Carlo sample.
void BM_ModelBuildTenComponents(benchmark::State& state) {
  const tree::Layout layout = laid_out(ten_components());
  if (layout.components.size() != 10) throw std::logic_error("the rocket should have ten components");
  for (auto _ : state) {
    auto model = AeroModel::create(layout);
    benchmark::DoNotOptimize(model);
  }
}
BENCHMARK(BM_ModelBuildTenComponents)->Unit(benchmark::kMicrosecond);

// Once per Monte Carlo run (or per flight without one): the supersonic body of a fresh model.
void BM_SupersonicBodyBuild(benchmark::State& state) {
  const tree::Layout layout = laid_out(support::rockets::single_stage());
  for (auto _ : state) {
    const AeroModel model = model_of(layout);
    benchmark::DoNotOptimize(model.supersonic_body());
  }
}
BENCHMARK(BM_SupersonicBodyBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
