// The design tree's layout, and the assembly's mass properties that the flight asks for at
// every derivative evaluation.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "qel_design/config.hpp"
#include "support/design.hpp"
#include "support/rockets.hpp"

namespace {

using namespace qel_design;

using support::component;
using support::named;

// The two-stage reference rocket grown to 30 components: a payload bay with its load behind the
// nose, and more parts in both stages.
tree::Rocket thirty_components() {
  tree::Rocket r = support::rockets::two_stage();
  const parts::BodyTube bay = support::tube(0.3, 0.05, 0.0015, named("blue_tube"));
  const parts::CenteringRing bulkhead = support::centering_ring(0.006, 0.0, 0.0485, named("birch_plywood"));
  parts::ShockCord cord;
  cord.length_m = 2.0;
  cord.material = named("kevlar_cord_eighth_inch");
  cord.packing = {0.04, 0.02, 0.0, 0.0};
  parts::LaunchLug lug;
  lug.length_m = 0.05;
  lug.outer_radius_m = 0.005;
  lug.thickness_m = 0.0005;
  lug.material = named("kraft_phenolic");
  // Builds a mass item with the given mass and a size record whose first entry is the given length
  // and whose second is 0.02.
  auto load = [](double mass_kg, double length_m) {
    return parts::MassComponent{mass_kg, {length_m, 0.02, 0.0, 0.0}};
  };

  tree::Component payload = component("payload", bay);
  // The fore bulkhead sits at the top and the altimeter 0.02 below it; battery, tracker, ballast
  // and camera each follow the one before with no gap, and the aft bulkhead sits at the bottom.
  payload.children = {component("bulkhead_fore", bulkhead, tree::Position::Top{0.0}),
                      component("altimeter", load(0.05, 0.06), tree::Position::Top{0.02}),
                      component("battery", load(0.04, 0.03), tree::Position::After{0.0}),
                      component("tracker", load(0.03, 0.04), tree::Position::After{0.0}),
                      component("ballast", load(0.1, 0.02), tree::Position::After{0.0}),
                      component("camera", load(0.03, 0.03), tree::Position::After{0.0}),
                      component("bulkhead_aft", bulkhead, tree::Position::Bottom{0.0})};
  auto& sustainer = r.stages[0].components;
  // Inserting at index 1 moves the former second sustainer component to index 2, which is why the
  // body is taken as sustainer[2]; that reference must be taken after the insert, since inserting
  // can reallocate the vector.
  sustainer.insert(sustainer.begin() + 1, payload);
  auto& body = sustainer[2].children;
  body.push_back(component("ring3", bulkhead, tree::Position::Top{0.0}));
  body.push_back(component("cord", cord, tree::Position::Top{0.2}));
  body.push_back(component("lug_fore", lug, tree::Position::Top{0.1}));
  body.push_back(component("lug_aft", lug, tree::Position::Bottom{-0.1}));
  body.push_back(component("nose_weight", load(0.02, 0.01), tree::Position::Top{0.01}));
  auto& booster = r.stages[1].components[0].children;
  // A copy of the bulkhead with inner radius 0.035, so the booster rings have a hole.
  parts::CenteringRing ring = bulkhead;
  ring.inner_radius_m = 0.035;
  booster.push_back(component("bring1", ring, tree::Position::Bottom{0.0}));
  booster.push_back(component("bring2", ring, tree::Position::Bottom{-0.15}));
  booster.push_back(component("bring3", ring, tree::Position::Bottom{-0.29}));
  booster.push_back(component("bcord", cord, tree::Position::Top{0.02}));
  booster.push_back(component("blug", lug, tree::Position::Top{0.1}));
  booster.push_back(component("bload", load(0.05, 0.02), tree::Position::Top{0.1}));
  booster.push_back(component("bweight", load(0.01, 0.01), tree::Position::Top{0.15}));
  return r;
}

// Counts each component and, recursively, all its descendants; the payload alone adds 1 + 7 = 8.
std::size_t count_components(const std::vector<tree::Component>& list) {
  std::size_t n = 0;
  for (const tree::Component& c : list) n += 1 + count_components(c.children);
  return n;
}

void BM_Layout(benchmark::State& state) {
  const tree::Rocket r = thirty_components();
  std::size_t n = 0;
  for (const tree::Stage& s : r.stages) n += count_components(s.components);
  // If the grown rocket is not 30 components or does not lay out, the benchmark is skipped instead
  // of timing a failing call.
  if (n != 30 || !r.layout()) {
    state.SkipWithError("the two-stage rocket does not lay out with 30 components");
    return;
  }
  for (auto _ : state) {
    auto layout = r.layout();
    benchmark::DoNotOptimize(layout);
  }
}
BENCHMARK(BM_Layout);

void BM_Relay(benchmark::State& state) {
  const tree::Rocket r = thirty_components();
  // The layout is built once outside the loop; only relay is timed.
  const auto laid = r.lay_out();
  if (!laid) {
    state.SkipWithError("the two-stage rocket does not lay out");
    return;
  }
  tree::Rocket sample = r;
  // The sample differs from the laid-out rocket only by a stage-1 mass override, so relay gets a
  // changed input.
  sample.stages[1].overrides.mass_kg = 1.5;
  for (auto _ : state) {
    auto relayed = laid->relay(sample);
    benchmark::DoNotOptimize(relayed);
  }
}
BENCHMARK(BM_Relay);

void BM_AssemblyMassProperties(benchmark::State& state) {
  const auto assembly = support::rockets::two_stage().assemble("c");
  if (!assembly) {
    state.SkipWithError("the two-stage rocket does not assemble");
    return;
  }
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(assembly->mass_properties(t));
    // t advances 0.001 per iteration up to 5.0 and then restarts at 0, so mass properties are
    // taken at many times.
    t = t < 5.0 ? t + 0.001 : 0.0;
  }
}
BENCHMARK(BM_AssemblyMassProperties);

void BM_AssemblyMassPropertiesLit(benchmark::State& state) {
  const auto assembly = support::rockets::two_stage().assemble("c");
  if (!assembly) {
    state.SkipWithError("the two-stage rocket does not assemble");
    return;
  }
  // Ignition times are computed once, outside the timing, and passed into every lit call.
  const auto times = config::ignition_times_s(assembly->motors, true, {});
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(assembly->mass_properties_lit(times, t));
    t = t < 5.0 ? t + 0.001 : 0.0;
  }
}
BENCHMARK(BM_AssemblyMassPropertiesLit);

}  // namespace
