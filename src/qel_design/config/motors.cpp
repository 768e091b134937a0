/*
 * Gives a placed motor its mass properties at a moment of flight and resolves the ignition time of
 * every placed motor in a configuration. Mass properties take the motor's state at its own time,
 * measured from its ignition, and place that state at the tube's position. Ignition times come in
 * two stages. Rules that need no other motor (launch, fixed time, separation, never) are settled
 * first. Burnout rules are then settled in repeated passes over the list, each using the times
 * already known, until a pass adds nothing.
 */
#include "qel_design/config/motors.hpp"

#include <algorithm>
#include <cmath>

namespace qel_design::config {

namespace {

// The last sample of the thrust curve counts as burnout; an empty curve gives 0, so a motor
// waiting on it lights at the awaited motor's ignition plus its delay.
double burnout_time_s(const PlacedMotor& m) {
  const auto times = m.mounted.motor->curve().times_s();
  return times.empty() ? 0.0 : times.back();
}

}  // namespace

bool MountedMotor::operator==(const MountedMotor& other) const {
  // Equal when both point at the same motor, both null included, or when both are set and their
  // motors compare equal.
  const bool same_motor = motor == other.motor || (motor && other.motor && *motor == *other.motor);
  return same_motor && mount == other.mount && designation == other.designation &&
         diameter_m == other.diameter_m && length_m == other.length_m && delay == other.delay &&
         ignition == other.ignition && failed_tubes == other.failed_tubes;
}

mass::MassProperties PlacedMotor::mass_properties_lit(std::optional<double> ignition_s, double t_s) const {
  // With no ignition, own_time_s gives 0, so the motor is taken in its loaded state.
  return mass_properties_in(mounted.motor->state(own_time_s(ignition_s, t_s)));
}

mass::MassProperties PlacedMotor::mass_properties_in(const qel_motor::motor::MotorState& s) const {
  mass::MassProperties m;
  m.mass_kg = s.total_mass_kg;
  // Lateral position is the tube's; along z, the state's total_cg_m is added to the aft-end
  // station held in position_m[2].
  m.cg_m = Eigen::Vector3d(position_m[0], position_m[1], position_m[2] + s.total_cg_m);
  // Diagonal only: the transverse inertia fills x and y, the axial inertia fills z, with no
  // products of inertia.
  m.inertia_kg_m2 = Eigen::Vector3d(s.total_transverse_inertia_kg_m2, s.total_transverse_inertia_kg_m2,
                                    s.total_axial_inertia_kg_m2)
                        .asDiagonal();
  return m;
}

std::vector<std::optional<double>> ignition_times_s(std::span<const PlacedMotor> motors, bool honour_failures,
                                                    const SeparationTime& separation_time_s) {
  // Every entry starts empty; a motor whose rule yields no time keeps it empty.
  std::vector<std::optional<double>> times(motors.size());
  for (std::size_t i = 0; i < motors.size(); ++i) {
    const PlacedMotor& m = motors[i];
    if (honour_failures && m.never_lights) continue;
    const Ignition::Variant& ignition = m.mounted.ignition.value;
    if (std::holds_alternative<Ignition::Launch>(ignition)) {
      times[i] = 0.0;
    } else if (const auto* at = std::get_if<Ignition::Time>(&ignition)) {
      times[i] = at->time_s;
    } else if (const auto* sep = std::get_if<Ignition::Separation>(&ignition)) {
      if (separation_time_s) {
        // An unset SeparationTime, or an unknown time for the motor's stage, leaves the motor
        // without a time.
        if (const auto t = separation_time_s(m.stage)) times[i] = *t + sep->delay_s;
      }
    } else if (std::holds_alternative<Ignition::Never>(ignition)) {
      if (!honour_failures) times[i] = 0.0;  // treated as lit at launch
    }
  }
  // A time found in a pass is seen by the motors after it in the same pass.
  for (std::size_t pass = 0; pass < motors.size(); ++pass) {
    bool found = false;
    for (std::size_t i = 0; i < motors.size(); ++i) {
      const auto* burnout = std::get_if<Ignition::Burnout>(&motors[i].mounted.ignition.value);
      if (burnout == nullptr || times[i] || (honour_failures && motors[i].never_lights)) continue;
      for (std::size_t j = 0; j < motors.size(); ++j) {
        // Takes the first motor in list order on the awaited mount whose time is already known,
        // whichever tube that is.
        if (motors[j].mount == burnout->mount && times[j]) {
          // Example: awaited motor lit at 2 s, curve ending at 1.5 s, delay 0.5 s: this motor
          // lights at 4 s.
          times[i] = *times[j] + burnout_time_s(motors[j]) + burnout->delay_s;
          found = true;
          break;
        }
      }
    }
    // A pass that adds no time ends the loop; burnout rules that wait on each other in a cycle, or
    // on a mount with no timed motor, stay empty.
    if (!found) break;
  }
  return times;
}

}  // namespace qel_design::config
