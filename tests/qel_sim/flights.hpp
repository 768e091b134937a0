#pragma once
// Prepared flights of the reference rockets for the flight loop's tests.
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel_core/earth.hpp"
#include "qel_motor/curve.hpp"
#include "qel_motor/motor.hpp"
#include "qel_sim/flight.hpp"
#include "support/design.hpp"
#include "support/rockets.hpp"

namespace test_support {

namespace flight = qel_sim::flight;
using qel_sim::environment::Environment;
using qel_sim::rail::Rail;

inline const Environment& standard_environment() {
  static const Environment env = *Environment::standard(0.5, 0.3, 100.0);
  return env;
}

// The standard site on an earth of constant gravity without rotation.
inline Environment constant_gravity(double g) {
  const auto& site = standard_environment().earth().frame();
  const auto earth = *qel_core::earth::Earth::create(
      standard_environment().earth().normal(), site.latitude_rad(), site.longitude_rad(), site.height_m(),
      qel_core::earth::GravityModel::Constant{g}, qel_core::earth::EarthRotation::Off);
  return Environment::with_earth(standard_environment(), earth);
}

inline Rail vertical_rail(double length_m = 1.0, double friction = 0.0) {
  return Rail{length_m, friction, std::numbers::pi / 2, 0.0, 0.0};
}

// The single-stage reference rocket flying `motor` in place of its F52C.
inline qel_design::tree::Rocket single_stage_with(std::shared_ptr<const qel_motor::motor::SolidMotor> motor,
                                                  qel_design::config::Ignition ignition = {}) {
  auto r = support::rockets::single_stage();
  auto& mounted = r.configurations.at(0).motors.at(0);
  mounted.motor = std::move(motor);
  mounted.diameter_m = 0.024;
  mounted.length_m = 0.1;
  mounted.ignition = std::move(ignition);
  return r;
}

// A motor of 24 mm by 0.1 m with the given curve, an exhaust velocity of 1000 m/s and 40 g dry.
inline std::shared_ptr<const qel_motor::motor::SolidMotor> test_motor(std::vector<double> times_s,
                                                                      std::vector<double> thrusts_n) {
  auto curve = qel_motor::curve::ThrustCurve::create(std::move(times_s), std::move(thrusts_n)).value();
  const double propellant_kg = curve.total_impulse_ns() / 1000;
  return std::make_shared<const qel_motor::motor::SolidMotor>(
      qel_motor::motor::SolidMotor::from_envelope(std::move(curve), 0.024, 0.1, propellant_kg,
                                                  propellant_kg + 0.04)
          .value());
}

inline std::expected<flight::Simulation, qel_sim::error::SimError> prepare(
    const qel_design::tree::Rocket& rocket, const Environment& environment = standard_environment(),
    Rail rail = vertical_rail(), flight::FlightSettings settings = {}) {
  auto laid_out = rocket.lay_out();
  if (!laid_out) return std::unexpected(qel_sim::error::SimError(laid_out.error()));
  return flight::Simulation::from_laid_out(*std::move(laid_out), rocket.configurations.at(0).id, environment,
                                           rail, std::move(settings));
}

// The kinds of a flight's events, by name and index: "ignition 0", "liftoff", ...
inline std::vector<std::string> kinds(const flight::FlightResult& result) {
  std::vector<std::string> out;
  for (const auto& event : result.events) {
    std::string name(event.kind.name());
    if (const auto index = event.kind.index()) name += " " + std::to_string(*index);
    out.push_back(std::move(name));
  }
  return out;
}

// The first event of a kind, or null.
template <typename Kind>
const flight::FlightEvent* first(const flight::FlightResult& result) {
  for (const auto& event : result.events) {
    if (event.kind.is<Kind>()) return &event;
  }
  return nullptr;
}

// The two-stage rocket with its configuration's motors lit as given: the booster's cluster
// first, then the sustainer's motor.
inline qel_design::tree::Rocket two_stage_lit(qel_design::config::Ignition booster,
                                              qel_design::config::Ignition sustainer) {
  auto r = support::rockets::two_stage();
  r.configurations.at(0).motors.at(0).ignition = std::move(booster);
  r.configurations.at(0).motors.at(1).ignition = std::move(sustainer);
  return r;
}

// The two-stage rocket below which a copy of its booster (ids prefixed "first_") is stacked as
// a first stage. The first stage's cluster lights at launch, the middle one and the sustainer's
// motor each as its own stage separates.
inline qel_design::tree::Rocket three_stage() {
  auto r = support::rockets::two_stage();
  qel_design::tree::Stage first = r.stages.at(1);
  auto rename = [](auto& self, std::vector<qel_design::tree::Component>& components) -> void {
    for (auto& c : components) {
      c.id = "first_" + c.id;
      self(self, c.children);
    }
  };
  first.id = "first";
  rename(rename, first.components);
  r.stages.push_back(std::move(first));
  auto& motors = r.configurations.at(0).motors;
  auto first_cluster = motors.at(0);
  first_cluster.mount = "first_cluster";
  motors.at(0).ignition = qel_design::config::Ignition::Separation{0.0};
  motors.at(1).ignition = qel_design::config::Ignition::Separation{0.0};
  motors.insert(motors.begin(), first_cluster);
  return r;
}

inline qel_sim::recovery::Device device_on(std::size_t body, qel_sim::recovery::Trigger trigger,
                                           double area_m2, double lag_s = 0) {
  qel_sim::recovery::Device d;
  d.drag = qel_sim::recovery::DeviceDrag::DragArea{area_m2};
  d.trigger = std::move(trigger);
  d.lag_s = lag_s;
  d.body = body;
  return d;
}

// The staged rockets fly with the design check's findings allowed: their motors are a little
// wider than their mounts.
inline flight::FlightSettings staged_settings() {
  flight::FlightSettings settings;
  settings.allow_design_errors = true;
  return settings;
}

inline std::expected<flight::Simulation, qel_sim::error::SimError> prepare_staged(
    const qel_design::tree::Rocket& rocket) {
  return prepare(rocket, standard_environment(), vertical_rail(), staged_settings());
}

// The rocket prepared with its devices and separations.
inline std::expected<flight::Simulation, qel_sim::error::SimError> staged(
    const qel_design::tree::Rocket& rocket, std::vector<qel_sim::recovery::Device> devices,
    std::vector<qel_sim::recovery::Separation> separations) {
  auto simulation = prepare_staged(rocket);
  if (!simulation) return simulation;
  auto with_devices = std::move(*simulation).with_recovery(std::move(devices));
  if (!with_devices) return with_devices;
  return std::move(*with_devices).with_separations(std::move(separations));
}

}  // namespace test_support
