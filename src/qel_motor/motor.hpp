#pragma once
// A solid rocket motor: its thrust curve, its propellant (a column or Bates grains), its dry
// mass element and an optional nozzle; and its state at any time after ignition.
#include <expected>
#include <memory>
#include <optional>
#include <variant>

#include "qel_motor/curve.hpp"
#include "qel_motor/error.hpp"
#include "qel_motor/grains.hpp"
#include "qel_motor/mass.hpp"

namespace qel_motor::motor {

// A hollow cylinder of propellant that keeps its loaded dimensions while its mass falls.
struct PropellantColumn {
  double mass_kg = 0.0;
  double center_m = 0.0;
  double outer_radius_m = 0.0;
  double inner_radius_m = 0.0;
  double length_m = 0.0;
  bool operator==(const PropellantColumn&) const = default;
};

using Propellant = std::variant<PropellantColumn, grains::BatesGrains>;

struct Nozzle {
  double exit_radius_m = 0.0;
  std::optional<double> throat_radius_m;        // kept and written, used by no computation
  std::optional<double> reference_pressure_pa;  // the ambient pressure at which the curve holds
  bool operator==(const Nozzle&) const = default;
};

// The motor at one time after ignition. Centres from the motor's aft end; inertias about
// the respective centre of mass.
struct MotorState {
  double propellant_mass_kg = 0.0;
  double propellant_cg_m = 0.0;
  double propellant_axial_inertia_kg_m2 = 0.0;
  double propellant_transverse_inertia_kg_m2 = 0.0;
  double total_mass_kg = 0.0;
  double total_cg_m = 0.0;
  double total_axial_inertia_kg_m2 = 0.0;
  double total_transverse_inertia_kg_m2 = 0.0;
  double time_s = 0.0;
  double thrust_n = 0.0;
  double mass_flow_kg_s = 0.0;
};

// The motor's JSON form: the four pieces that make it.
struct MotorData {
  curve::CurveData curve;
  Propellant propellant;
  mass::MassElement dry;
  std::optional<Nozzle> nozzle;
  bool operator==(const MotorData&) const = default;
};

class SolidMotor {
 public:
  static std::expected<SolidMotor, error::MotorError> create(curve::ThrustCurve curve, Propellant propellant,
                                                             mass::MassElement dry,
                                                             std::optional<Nozzle> nozzle);
  static std::expected<SolidMotor, error::MotorError> create(MotorData data);

  // A motor from a motor file's envelope (m, kg): the dry part a thin tube of the motor's
  // radius and length, the propellant a solid column filling it.
  static std::expected<SolidMotor, error::MotorError> from_envelope(curve::ThrustCurve curve,
                                                                    double diameter_m, double length_m,
                                                                    double propellant_mass_kg,
                                                                    double loaded_mass_kg);

  // Never fails, never allocates; NaN values only for a NaN time.
  MotorState state(double t) const;
  // The curve's thrust corrected for ambient pressure over the nozzle's exit area.
  double thrust_at_pressure_n(double t, double pressure_pa) const;

  const curve::ThrustCurve& curve() const { return curve_; }
  const Propellant& propellant() const { return propellant_; }
  const mass::MassElement& dry() const { return dry_; }
  const std::optional<Nozzle>& nozzle() const { return nozzle_; }
  double initial_propellant_mass_kg() const { return initial_propellant_mass_kg_; }

  MotorData to_data() const&;
  MotorData to_data() &&;

  // Equal when made of equal pieces; the loaded state follows from them.
  bool operator==(const SolidMotor& other) const {
    return curve_ == other.curve_ && propellant_ == other.propellant_ && dry_ == other.dry_ &&
           nozzle_ == other.nozzle_ && initial_propellant_mass_kg_ == other.initial_propellant_mass_kg_;
  }

 private:
  SolidMotor(curve::ThrustCurve curve, Propellant propellant, mass::MassElement dry,
             std::optional<Nozzle> nozzle, double m0);

  curve::ThrustCurve curve_;
  Propellant propellant_;
  mass::MassElement dry_;
  std::optional<Nozzle> nozzle_;
  double initial_propellant_mass_kg_;
  // The masses before ignition, the same at every time up to 0 (time, thrust and flow unset):
  // the assembly asks for them at every step, and grains would need a shape solve each time.
  MotorState loaded_;
};

}  // namespace qel_motor::motor

// JSON: every piece is read by its record rule, the curve checked as soon as it is read, and
// the motor then made by SolidMotor::create: a JSON motor is a checked motor.
QEL_JSON_RULE(qel_motor::motor::PropellantColumn);
QEL_JSON_RULE(qel_motor::motor::Propellant);
QEL_JSON_RULE(qel_motor::motor::Nozzle);
QEL_JSON_RULE(qel_motor::motor::MotorData);
QEL_JSON_RULE(qel_motor::motor::SolidMotor);
// A motor shared once built, as designs and kept records hold it: read as a motor, written by
// value; a null one is written as null, so that a hand-made record without one stays writable.
QEL_JSON_RULE(std::shared_ptr<const qel_motor::motor::SolidMotor>);
