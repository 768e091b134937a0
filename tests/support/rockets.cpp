/*
 * Builds the reference rockets declared in the header, each as a tree of components grouped into
 * stages, plus a list of motor configurations. Each builder makes parts through the design
 * helpers, nests them with component(), wraps them in stage() and rocket(), then fills
 * r.configurations with MountedMotor entries. The mount string of each entry must equal the id of
 * a component that has a motor_mount. Two builders start from another builder's result and edit
 * it, so they rely on that builder's order of stages and children.
 */
#include "support/rockets.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "qel_motor/catalog.hpp"
#include "support/design.hpp"

namespace support::rockets {

using namespace qel_design;

namespace {

// A tangent ogive nose cone with a fibreglass shell.
parts::NoseCone fiberglass_ogive(double length_m, double base_radius_m, double wall_m) {
  parts::NoseCone n;
  n.shape = shapes::Ogive{1.0};
  n.length_m = length_m;
  n.base_radius_m = base_radius_m;
  n.wall = solids::Shell{wall_m};
  n.material = named("fiberglass_g10");
  return n;
}

}  // namespace

tree::Rocket single_stage() {
  // The bundled data is the catalog tests' business; a fault there throws here.
  const auto catalog = qel_motor::catalog::Catalog::bundled().value();
  // find returns a search whose next() yields matching records one at a time; only the first is
  // used, and null means no match.
  auto search = catalog.find("F52C");
  const qel_motor::catalog::CatalogMotor* record = search.next();
  if (record == nullptr) throw std::runtime_error("the bundled catalog has no F52C");
  // The motor is held through a shared pointer to const, so every copy of the rocket points at one
  // SolidMotor.
  const auto motor = std::make_shared<const qel_motor::motor::SolidMotor>(record->bundled_motor().value());

  // Bottom{0.0} lines up the motor tube's aft end with the aft end of the body that holds it.
  tree::Component mmt =
      component("mmt", inner(0.15, 0.0152, 0.0006, {}, named("kraft_phenolic")), tree::Position::Bottom{0.0});
  mmt.motor_mount = config::MotorMount{0.005};
  tree::Component body = component(
      "body", tube(0.6, 0.0205, 0.0008, named("blue_tube")), std::nullopt,
      {component("fins", trapezoidal_fins(4, {0.1, 0.05, 0.06, 0.04}, 0.003, named("birch_plywood")),
                 tree::Position::Bottom{0.0}),
       mmt});

  config::MountedMotor mounted;
  mounted.mount = "mmt";
  mounted.designation = "F52C";
  // Diameter and length are read from the catalog record rather than written out, so they follow
  // the bundled data.
  mounted.diameter_m = record->diameter_mm / 1000;
  mounted.length_m = record->length_mm / 1000;
  mounted.motor = motor;
  // The nose's base radius of 0.0205 m equals the body tube's, so the two join without a step.
  tree::Rocket r = rocket({stage("s", {component("nose", fiberglass_ogive(0.25, 0.0205, 0.0015)), body})});
  r.configurations = {config::Configuration{"F52C", "", {mounted}}};
  return r;
}

tree::Rocket two_stage() {
  // Both stages use the same tube radius and wall; only the length differs.
  auto body_tube = [](double length_m) { return tube(length_m, 0.05, 0.0015, named("blue_tube")); };
  auto motor_tube = [](std::vector<std::array<double, 2>> cluster_m) {
    return inner(0.3, 0.015, 0.001, std::move(cluster_m), named("kraft_phenolic"));
  };
  const fins::FinSet fin_set = trapezoidal_fins(3, {0.12, 0.06, 0.08, 0.05}, 0.003, named("birch_plywood"));
  // The ring spans from 0.015 m, the motor tube's radius, to 0.0485 m, which is the body's 0.05 m
  // radius less its 0.0015 m wall, so it fills the gap between them.
  const parts::CenteringRing ring = centering_ring(0.006, 0.015, 0.0485, named("birch_plywood"));
  parts::Parachute chute;
  chute.diameter_m = 0.9;
  chute.canopy_material = named("ripstop_nylon");
  chute.line_count = 8;
  chute.line_length_m = 0.9;
  chute.line_material = named("nylon_cord_type_i");
  chute.packing = {0.1, 0.03, 0.0, 0.0};

  // An empty cluster list gives a single motor tube on the axis.
  tree::Component mmt = component("mmt", motor_tube({}), tree::Position::Bottom{0.0});
  mmt.motor_mount = config::MotorMount{0.01};
  tree::Component sustainer_body = component("body", body_tube(0.8), std::nullopt,
                                             {component("fins", fin_set, tree::Position::Bottom{0.0}), mmt,
                                              component("ring1", ring, tree::Position::Bottom{0.0}),
                                              component("ring2", ring, tree::Position::Bottom{-0.25}),
                                              component("chute", chute, tree::Position::Top{0.05})});
  // The three cluster positions lie on one line through the axis, 0.02 m either side of the centre
  // tube.
  tree::Component cluster =
      component("cluster", motor_tube({{0.0, 0.0}, {0.02, 0.0}, {-0.02, 0.0}}), tree::Position::Bottom{0.0});
  cluster.motor_mount = config::MotorMount{0.0};
  tree::Component booster_body =
      component("booster_body", body_tube(0.5), std::nullopt,
                {component("bfins", fin_set, tree::Position::Bottom{0.0}), cluster});

  // The sustainer is listed first and the booster second; two_stage_with_parallel_booster edits
  // stages[1] on that order.
  tree::Rocket r =
      rocket({stage("sustainer", {component("nose", fiberglass_ogive(0.3, 0.05, 0.002)), sustainer_body}),
              stage("booster", {booster_body})},
             "two_stage");
  // One motor object serves both mounts; its 0.029 m and 0.25 m match the diameter and length
  // written on each MountedMotor below.
  const auto motor = envelope_motor({0.0, 0.1, 1.5, 1.8}, {0.0, 300.0, 250.0, 0.0}, 0.029, 0.25, 0.2, 0.35);
  auto mounted = [&](const char* mount, config::Ignition ignition) {
    config::MountedMotor m;
    m.mount = mount;
    m.diameter_m = 0.029;
    m.length_m = 0.25;
    m.motor = motor;
    m.ignition = ignition;
    return m;
  };
  // The cluster gets the default Ignition. The sustainer's Burnout names the "cluster" mount with
  // a delay of 1.0, so it depends on that mount being in the same configuration.
  r.configurations = {config::Configuration{
      "c",
      "",
      {mounted("cluster", config::Ignition{}), mounted("mmt", config::Ignition::Burnout{"cluster", 1.0})}}};
  return r;
}

tree::Rocket two_stage_with_parallel_booster() {
  tree::Rocket r = two_stage();
  parts::PodSet pods;
  pods.count = 2;
  pods.radial_offset_m = 0.1;  // the two bodies touch
  // stages[1] is the booster, and it is hung on the component with id "body", the sustainer's
  // body. The 0.1 m offset is the sum of the two 0.05 m body radii.
  r.stages[1].parallel = tree::ParallelStage{"body", tree::Position::Bottom{0.0}, pods};
  return r;
}

tree::Rocket aero_reference() {
  tree::Component body = component(
      "body", tube(0.9, 0.04, 0.002), std::nullopt,
      {component("fins", trapezoidal_fins(4, {0.12, 0.06, 0.08, 0.05}, 0.004), tree::Position::Bottom{0.0})});
  return rocket({stage("s", {component("nose", nose(0.3, 0.04)), body,
                             component("boattail", transition(0.1, 0.04, 0.03))})},
                "aero_reference");
}

// With pod_sets of zero, the body holds only its fins and the configuration has no motors.
tree::Rocket motor_pods(std::size_t pod_sets) {
  const auto motor = envelope_motor({0.0, 0.1, 1.0}, {0.0, 40.0, 0.0}, 0.024, 0.07, 0.02, 0.04);
  std::vector<tree::Component> children = {
      component("fins", trapezoidal_fins(4, {0.1, 0.05, 0.06, 0.04}, 0.003), tree::Position::Bottom{0.0})};
  config::Configuration configuration{"pods", "", {}};
  for (std::size_t k = 0; k < pod_sets; ++k) {
    // The index keeps each pod set and mount id distinct: k = 1 gives "pods1" and "pods1_mmt".
    const std::string id = "pods" + std::to_string(k);
    tree::Component mount = component(id + "_mmt", inner(0.1, 0.015), tree::Position::Bottom{0.0});
    mount.motor_mount = config::MotorMount{};
    // Pod sets are placed 0.12 m apart, starting at 0.1 m: k = 0 sits at Top{0.1} and k = 1 at
    // Top{0.22}.
    children.push_back(component(id, pod_set(2, 0.07),
                                 tree::Position::Top{0.1 + 0.12 * static_cast<double>(k)},
                                 {component(id + "_nose", nose(0.06, 0.02)),
                                  component(id + "_tube", tube(0.25, 0.02), std::nullopt, {mount})}));
    config::MountedMotor mounted;
    mounted.mount = id + "_mmt";
    mounted.diameter_m = 0.024;
    mounted.length_m = 0.07;
    mounted.motor = motor;
    configuration.motors.push_back(mounted);
  }
  tree::Rocket r =
      rocket({stage("s", {component("nose", nose(0.2, 0.04)),
                          component("body", tube(1.0, 0.04), std::nullopt, std::move(children))})},
             "motor_pods");
  r.configurations = {configuration};
  return r;
}

}  // namespace support::rockets

namespace support::rockets {

tree::Rocket aero_reference_two_fins() {
  tree::Rocket r = aero_reference();
  // The path follows aero_reference's layout: stage 0, its second component (the body, after the
  // nose), then that component's first child (the fins). at() throws std::out_of_range if that
  // layout shrinks, and as<FinSet>() gives null if the part there is not a fin set.
  fins::FinSet* set = r.stages.at(0).components.at(1).children.at(0).part.as<fins::FinSet>();
  if (set == nullptr) throw std::logic_error("the reference rocket's fins moved");
  set->count = 2;
  set->base_angle_rad = 0.7;
  return r;
}

}  // namespace support::rockets
