// The design tree's layout, and the assembly's mass properties that the flight asks for at
// every derivative evaluation.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "qel_design/config.hpp"
#include "qel_design/materials.hpp"

namespace {

using namespace qel_design;

material::Material named(const char* id) { return materials::find(id)->material(); }

tree::Component make(const char* id, tree::Part part, std::optional<tree::Position> position = std::nullopt) {
  tree::Component c;
  c.id = id;
  c.part = std::move(part);
  c.position = std::move(position);
  return c;
}

// A two-stage rocket: nose, body with fins, a motor tube with rings, a parachute; a booster
// with a clustered mount.
tree::Rocket sample_rocket() {
  parts::NoseCone nose;
  nose.shape = shapes::Ogive{1.0};
  nose.length_m = 0.3;
  nose.base_radius_m = 0.05;
  nose.wall = solids::Shell{0.002};
  nose.material = named("fiberglass_g10");

  auto tube = [](double length_m) {
    parts::BodyTube t;
    t.length_m = length_m;
    t.outer_radius_m = 0.05;
    t.thickness_m = 0.0015;
    t.material = named("blue_tube");
    return t;
  };
  auto inner = [](std::vector<std::array<double, 2>> cluster) {
    parts::InnerTube t;
    t.length_m = 0.3;
    t.outer_radius_m = 0.015;
    t.thickness_m = 0.001;
    t.material = named("kraft_phenolic");
    t.cluster_m = std::move(cluster);
    return t;
  };
  fins::FinSet fins;
  fins.count = 3;
  fins.planform = fins::Trapezoidal{0.12, 0.06, 0.08, 0.05};
  fins.thickness_m = 0.003;
  fins.material = named("birch_plywood");
  parts::CenteringRing ring;
  ring.length_m = 0.006;
  ring.outer_radius_m = 0.0485;
  ring.inner_radius_m = 0.015;
  ring.material = named("birch_plywood");
  parts::Parachute chute;
  chute.diameter_m = 0.9;
  chute.canopy_material = named("ripstop_nylon");
  chute.line_count = 8;
  chute.line_length_m = 0.9;
  chute.line_material = named("nylon_cord_type_i");
  chute.packing = {0.1, 0.03, 0.0, 0.0};

  tree::Component sustainer_body = make("body", tube(0.8));
  tree::Component mmt = make("mmt", inner({}), tree::Position::Bottom{0.0});
  mmt.motor_mount = config::MotorMount{0.01};
  sustainer_body.children = {make("fins", fins, tree::Position::Bottom{0.0}), mmt,
                             make("ring1", ring, tree::Position::Bottom{0.0}),
                             make("ring2", ring, tree::Position::Bottom{-0.25}),
                             make("chute", chute, tree::Position::Top{0.05})};
  tree::Component booster_body = make("booster_body", tube(0.5));
  tree::Component cluster = make("cluster", inner({{0.0, 0.0}, {0.02, 0.0}, {-0.02, 0.0}}), tree::Position::Bottom{0.0});
  cluster.motor_mount = config::MotorMount{0.0};
  booster_body.children = {make("bfins", fins, tree::Position::Bottom{0.0}), cluster};

  tree::Rocket r;
  r.name = "bench";
  r.stages = {tree::Stage{"sustainer", "", {make("nose", nose), sustainer_body}, {}, std::nullopt, std::nullopt},
              tree::Stage{"booster", "", {booster_body}, {}, std::nullopt, std::nullopt}};
  auto curve = qel_motor::curve::ThrustCurve::create({0.0, 0.1, 1.5, 1.8}, {0.0, 300.0, 250.0, 0.0});
  auto motor = std::make_shared<const qel_motor::motor::SolidMotor>(
      *qel_motor::motor::SolidMotor::from_envelope(*curve, 0.029, 0.25, 0.2, 0.35));
  auto mounted = [&](const char* mount, config::Ignition ignition) {
    config::MountedMotor m;
    m.mount = mount;
    m.diameter_m = 0.029;
    m.length_m = 0.25;
    m.motor = motor;
    m.ignition = ignition;
    return m;
  };
  r.configurations = {config::Configuration{
      "c", "", {mounted("cluster", config::Ignition{}), mounted("mmt", config::Ignition::Burnout{"cluster", 1.0})}}};
  return r;
}

// The sample rocket grown to 30 components: a payload bay with its load behind the nose, and
// more parts in both stages.
tree::Rocket thirty_components() {
  tree::Rocket r = sample_rocket();
  parts::BodyTube bay;
  bay.length_m = 0.3;
  bay.outer_radius_m = 0.05;
  bay.thickness_m = 0.0015;
  bay.material = named("blue_tube");
  parts::CenteringRing bulkhead;
  bulkhead.length_m = 0.006;
  bulkhead.outer_radius_m = 0.0485;
  bulkhead.material = named("birch_plywood");
  parts::ShockCord cord;
  cord.length_m = 2.0;
  cord.material = named("kevlar_cord_eighth_inch");
  cord.packing = {0.04, 0.02, 0.0, 0.0};
  parts::LaunchLug lug;
  lug.length_m = 0.05;
  lug.outer_radius_m = 0.005;
  lug.thickness_m = 0.0005;
  lug.material = named("kraft_phenolic");
  auto load = [](double mass_kg, double length_m) { return parts::MassComponent{mass_kg, {length_m, 0.02, 0.0, 0.0}}; };

  tree::Component payload = make("payload", bay);
  payload.children = {make("bulkhead_fore", bulkhead, tree::Position::Top{0.0}),
                      make("altimeter", load(0.05, 0.06), tree::Position::Top{0.02}),
                      make("battery", load(0.04, 0.03), tree::Position::After{0.0}),
                      make("tracker", load(0.03, 0.04), tree::Position::After{0.0}),
                      make("ballast", load(0.1, 0.02), tree::Position::After{0.0}),
                      make("camera", load(0.03, 0.03), tree::Position::After{0.0}),
                      make("bulkhead_aft", bulkhead, tree::Position::Bottom{0.0})};
  auto& sustainer = r.stages[0].components;
  sustainer.insert(sustainer.begin() + 1, payload);
  auto& body = sustainer[2].children;
  body.push_back(make("ring3", bulkhead, tree::Position::Top{0.0}));
  body.push_back(make("cord", cord, tree::Position::Top{0.2}));
  body.push_back(make("lug_fore", lug, tree::Position::Top{0.1}));
  body.push_back(make("lug_aft", lug, tree::Position::Bottom{-0.1}));
  body.push_back(make("nose_weight", load(0.02, 0.01), tree::Position::Top{0.01}));
  auto& booster = r.stages[1].components[0].children;
  parts::CenteringRing ring = bulkhead;
  ring.inner_radius_m = 0.035;
  booster.push_back(make("bring1", ring, tree::Position::Bottom{0.0}));
  booster.push_back(make("bring2", ring, tree::Position::Bottom{-0.15}));
  booster.push_back(make("bring3", ring, tree::Position::Bottom{-0.29}));
  booster.push_back(make("bcord", cord, tree::Position::Top{0.02}));
  booster.push_back(make("blug", lug, tree::Position::Top{0.1}));
  booster.push_back(make("bload", load(0.05, 0.02), tree::Position::Top{0.1}));
  booster.push_back(make("bweight", load(0.01, 0.01), tree::Position::Top{0.15}));
  return r;
}

std::size_t count_components(const std::vector<tree::Component>& list) {
  std::size_t n = 0;
  for (const tree::Component& c : list) n += 1 + count_components(c.children);
  return n;
}

void BM_Layout(benchmark::State& state) {
  const tree::Rocket r = thirty_components();
  std::size_t n = 0;
  for (const tree::Stage& s : r.stages) n += count_components(s.components);
  if (n != 30 || !r.layout()) {
    state.SkipWithError("the sample rocket does not lay out with 30 components");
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
  const auto laid = r.lay_out();
  if (!laid) {
    state.SkipWithError("the sample rocket does not lay out");
    return;
  }
  tree::Rocket sample = r;
  sample.stages[1].overrides.mass_kg = 1.5;
  for (auto _ : state) {
    auto relayed = laid->relay(sample);
    benchmark::DoNotOptimize(relayed);
  }
}
BENCHMARK(BM_Relay);

void BM_AssemblyMassProperties(benchmark::State& state) {
  const auto assembly = sample_rocket().assemble("c");
  if (!assembly) {
    state.SkipWithError("the sample rocket does not assemble");
    return;
  }
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(assembly->mass_properties(t));
    t = t < 5.0 ? t + 0.001 : 0.0;
  }
}
BENCHMARK(BM_AssemblyMassProperties);

void BM_AssemblyMassPropertiesLit(benchmark::State& state) {
  const auto assembly = sample_rocket().assemble("c");
  if (!assembly) {
    state.SkipWithError("the sample rocket does not assemble");
    return;
  }
  const auto times = config::ignition_times_s(assembly->motors, true, {});
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(assembly->mass_properties_lit(times, t));
    t = t < 5.0 ? t + 0.001 : 0.0;
  }
}
BENCHMARK(BM_AssemblyMassPropertiesLit);

}  // namespace
