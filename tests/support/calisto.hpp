#pragma once
// The benchmark's reference flight: a 127 mm single-stage high-power rocket on a Cesaroni M1670
// (a well-known public example, "Calisto"), built through the design model, with the launch
// site, rail, settings and two parachutes it flies with. The design and its motor are compiled
// into the test support library; the flight's inputs, which need the flight simulation, are
// inline here so that only programs that fly it link the simulation.
#include <numbers>
#include <string_view>
#include <vector>

#include "qel_atmos/wind.hpp"
#include "qel_design/tree.hpp"
#include "qel_motor/motor.hpp"
#include "qel_sim/environment.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/rail.hpp"
#include "qel_sim/recovery.hpp"

namespace support::calisto {

// The id of the rocket's one motor configuration (the motor's designation).
inline constexpr std::string_view configuration_id = "M1670-BS";

// The stage without its motor, as the override states it.
inline constexpr double stage_mass_kg = 14.426;
inline constexpr double stage_cg_m = 1.278;  // aft of the nose tip

// The thrust curve file Cesaroni_M1670.eng, byte for byte, compiled in.
std::string_view motor_file();

// The M1670: the file's thrust curve with five Bates grains, a dry element and a nozzle.
std::shared_ptr<const qel_motor::motor::SolidMotor> motor();

// The rocket: von Kármán nose, body tube, conical boattail, four canted fins, two rail buttons
// and a 75 mm motor mount; the stage's mass, centre of gravity and inertia overridden. Its one
// configuration, `configuration_id`, lights the M1670 at launch.
qel_design::tree::Rocket rocket();

// Spaceport America's latitude and longitude at 1400 m, standard atmosphere, calm air.
inline qel_sim::environment::Environment environment() {
  constexpr double deg = std::numbers::pi / 180;
  return qel_sim::environment::Environment::standard(32.990254 * deg, -106.974998 * deg, 1400.0).value();
}

// The same with a constant wind of 5 m/s from the west.
inline qel_sim::environment::Environment environment_with_west_wind() {
  return qel_sim::environment::Environment::with_wind(
      environment(), qel_atmos::wind::ConstantWind::create(5.0, 1.5 * std::numbers::pi).value());
}

// 5.2 m, 85° above the horizon, toward north, without friction.
inline qel_sim::rail::Rail rail() { return {5.2, 0.0, 85.0 * std::numbers::pi / 180, 0.0, 0.0}; }

// Adaptive steps to 1e-8 relative and absolute, no initial or largest step, an hour's cap.
inline qel_sim::flight::FlightSettings settings() {
  qel_sim::flight::FlightSettings s;
  s.integration = qel_sim::integrator::IntegratorSettings::adaptive(1e-8, 1e-8);
  s.time_cap_s = 3600;
  s.step_cap = 1'000'000;
  return s;
}

// The drogue (1 m², at apogee) and the main (10 m², descending past 800 m above the pad), each
// deploying 1.5 s after its trigger and opening at once.
inline std::vector<qel_sim::recovery::Device> devices() {
  namespace recovery = qel_sim::recovery;
  recovery::Device drogue;
  drogue.name = "drogue";
  drogue.drag = recovery::DeviceDrag::DragArea{1.0};
  drogue.trigger = recovery::Trigger::Apogee{};
  drogue.lag_s = 1.5;
  recovery::Device main = drogue;
  main.name = "main";
  main.drag = recovery::DeviceDrag::DragArea{10.0};
  main.trigger = recovery::Trigger::Height{800.0};
  return {drogue, main};
}

}  // namespace support::calisto
