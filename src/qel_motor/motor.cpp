/*
 * Validates a solid motor's pieces and works out its mass properties over the burn. The create
 * overloads check the dry element, then the propellant (a column or Bates grains, each handled by
 * its own overload chosen through std::visit), then the nozzle, and finally the ratio of total
 * impulse to loaded propellant mass. Only then does the private constructor cache the loaded
 * state. state() finds the propellant left from the fraction of total impulse delivered by time t,
 * and masses_at combines that propellant's centre and inertias with the dry element's by the
 * parallel-axis rule. thrust_at_pressure_n adjusts the curve's thrust for ambient pressure over
 * the nozzle exit.
 */
#include "qel_motor/motor.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_motor::motor {

using error::Domain;
using error::MotorError;

namespace {

bool finite_positive(double x) { return std::isfinite(x) && x > 0.0; }
// Negative zero passes.
bool finite_not_negative(double x) { return std::isfinite(x) && x >= 0.0; }

// Returns the column's mass as the initial propellant mass. Checks run in field order, so the
// first bad field is the one reported; a bore of radius 0 is a solid column, but the bore must
// stay strictly inside the outer radius.
std::expected<double, MotorError> check_propellant(const PropellantColumn& c) {
  if (!finite_positive(c.mass_kg)) return std::unexpected(Domain{"propellant mass (kg)", c.mass_kg});
  if (!finite_positive(c.outer_radius_m)) {
    return std::unexpected(Domain{"propellant outer radius (m)", c.outer_radius_m});
  }
  if (!finite_positive(c.length_m)) return std::unexpected(Domain{"propellant length (m)", c.length_m});
  if (!std::isfinite(c.center_m)) return std::unexpected(Domain{"propellant center (m)", c.center_m});
  if (!finite_not_negative(c.inner_radius_m)) {
    return std::unexpected(Domain{"propellant bore radius (m)", c.inner_radius_m});
  }
  if (!(c.inner_radius_m < c.outer_radius_m)) {
    return std::unexpected(error::Inconsistent{
        "propellant bore radius " + qel_text::number::plain(c.inner_radius_m) +
        " m is not inside the outer radius " + qel_text::number::plain(c.outer_radius_m) + " m"});
  }
  return c.mass_kg;
}

// Errors from grain validation pass through unchanged; the initial mass is what the grain geometry
// holds when loaded.
std::expected<double, MotorError> check_propellant(const grains::BatesGrains& g) {
  QEL_TRY_VOID(grains::validate(g));
  return grains::loaded_mass_kg(g);
}

// The propellant's own centre and inertias at mass m.
struct PropellantMass {
  double cg_m;
  double axial_kg_m2;
  double transverse_kg_m2;
};

// Hollow-cylinder inertias: axial m(r²+b²)/2 and transverse m((r²+b²)/4 + l²/12) about the column
// centre. The dimensions stay at their loaded values, so only the mass scales them.
PropellantMass propellant_mass(const PropellantColumn& c, double m) {
  const double r = c.outer_radius_m;
  const double b = c.inner_radius_m;
  const double l = c.length_m;
  return {c.center_m, m * (r * r + b * b) / 2.0, m * ((r * r + b * b) / 4.0 + l * l / 12.0)};
}

// The shape solved for mass m gives the current bore and grain height. For n = 2 grains at pitch
// p, the offsets are ±p/2, each carrying m/2, which sums to m·p²/4; the formula m·p²(n²−1)/12
// gives m·p²·3/12, the same value.
PropellantMass propellant_mass(const grains::BatesGrains& g, double m) {
  const grains::GrainShape s = grains::shape(g, m);
  const double r = g.outer_radius_m;
  const double b = s.bore_radius_m;
  const double h = s.height_m;
  const double p = g.initial_height_m + g.separation_m;
  const double n = static_cast<double>(g.count);
  // Each grain's own inertia, plus the grains' offsets about the stack centre (the grain
  // centres do not move as they burn).
  return {g.center_m, m * (r * r + b * b) / 2.0,
          m * ((r * r + b * b) / 4.0 + h * h / 12.0) + m * (p * p) * (n * n - 1.0) / 12.0};
}

// The propellant left at time t: consumed in proportion to the impulse delivered.
double propellant_left_kg(const curve::ThrustCurve& curve, double m0, double t) {
  // Example: with m0 = 0.05 kg and half the total impulse delivered, 0.025 kg is left. The clamp
  // keeps the result from going below zero.
  double m = m0 * (1.0 - curve.impulse_ns(t) / curve.total_impulse_ns());
  if (m < 0.0) m = 0.0;
  return m;
}

// The masses of the motor with m kg of propellant left; time, thrust and flow left at 0.
MotorState masses_at(const Propellant& propellant, const mass::MassElement& dry, double m) {
  // std::visit picks the column or grains overload of propellant_mass.
  const PropellantMass p = std::visit([m](const auto& prop) { return propellant_mass(prop, m); }, propellant);
  const double md = dry.mass_kg;
  const double cd = dry.cg_m;
  const double big_m = m + md;
  // big_m is positive because create refuses a dry mass that is not above zero. Example: 1 kg of
  // propellant at 0.2 m and 1 kg dry at 0.4 m give a combined centre of 0.3 m.
  const double c = (m * p.cg_m + md * cd) / big_m;
  const double axial = p.axial_kg_m2 + dry.axial_inertia_kg_m2;
  // Parallel-axis rule: each part's transverse inertia about its own centre, plus its mass times
  // the squared distance to the combined centre. Axial inertias add directly, since every centre
  // lies on the axis.
  const double transverse = dry.transverse_inertia_kg_m2 + md * ((cd - c) * (cd - c)) + p.transverse_kg_m2 +
                            m * ((p.cg_m - c) * (p.cg_m - c));
  return MotorState{m, p.cg_m, p.axial_kg_m2, p.transverse_kg_m2, big_m, c, axial, transverse, 0.0, 0.0, 0.0};
}

}  // namespace

SolidMotor::SolidMotor(curve::ThrustCurve curve, Propellant propellant, mass::MassElement dry,
                       std::optional<Nozzle> nozzle, double m0)
    : curve_(std::move(curve)),
      propellant_(std::move(propellant)),
      dry_(dry),
      nozzle_(nozzle),
      initial_propellant_mass_kg_(m0),
      // The impulse delivered is 0 at every time up to 0, so this is the mass left at each.
      loaded_(masses_at(propellant_, dry_, propellant_left_kg(curve_, m0, 0.0))) {}

std::expected<SolidMotor, MotorError> SolidMotor::create(MotorData data) {
  QEL_TRY(curve, curve::ThrustCurve::create(std::move(data.curve)));
  return create(std::move(curve), std::move(data.propellant), data.dry, data.nozzle);
}

// Checks run in a fixed order and the first failure is returned: dry element, then propellant,
// then nozzle, then the impulse-to-mass ratio.
std::expected<SolidMotor, MotorError> SolidMotor::create(curve::ThrustCurve curve, Propellant propellant,
                                                         mass::MassElement dry,
                                                         std::optional<Nozzle> nozzle) {
  if (!finite_not_negative(dry.mass_kg)) return std::unexpected(Domain{"dry mass (kg)", dry.mass_kg});
  if (!std::isfinite(dry.cg_m)) return std::unexpected(Domain{"dry center of mass (m)", dry.cg_m});
  if (!finite_not_negative(dry.axial_inertia_kg_m2)) {
    return std::unexpected(Domain{"dry axial inertia (kg·m²)", dry.axial_inertia_kg_m2});
  }
  if (!finite_not_negative(dry.transverse_inertia_kg_m2)) {
    return std::unexpected(Domain{"dry transverse inertia (kg·m²)", dry.transverse_inertia_kg_m2});
  }
  // This is reached only with a finite, non-negative mass, so it refuses exactly zero, including
  // negative zero, with its own message.
  if (!(dry.mass_kg > 0.0)) {
    return std::unexpected(Domain{"dry mass (kg), which must be positive", dry.mass_kg});
  }
  QEL_TRY(m0, std::visit([](const auto& p) { return check_propellant(p); }, propellant));
  if (nozzle) {
    if (!finite_positive(nozzle->exit_radius_m)) {
      return std::unexpected(Domain{"nozzle exit radius (m)", nozzle->exit_radius_m});
    }
    // The throat radius is only range-checked against the exit radius.
    if (nozzle->throat_radius_m) {
      const double throat = *nozzle->throat_radius_m;
      if (!finite_positive(throat) || !(throat <= nozzle->exit_radius_m)) {
        return std::unexpected(Domain{"nozzle throat radius (m), which must be in (0, exit radius]", throat});
      }
    }
    if (nozzle->reference_pressure_pa && !finite_not_negative(*nozzle->reference_pressure_pa)) {
      return std::unexpected(Domain{"thrust-curve reference pressure (Pa)", *nozzle->reference_pressure_pa});
    }
  }
  // Effective exhaust velocity is v = I/m0. Example: 100 N·s from 0.05 kg gives 2000 m/s and
  // passes; the same mass written in grams (50) gives 2 m/s and is refused.
  const double total = curve.total_impulse_ns();
  const double v = total / m0;
  if (!(v >= 200.0 && v <= 5000.0)) {
    using qel_text::number::plain;
    return std::unexpected(
        error::Inconsistent{"a total impulse of " + plain(total) + " N·s from " + plain(m0) +
                            " kg of propellant is an effective exhaust velocity of " + plain(v) +
                            " m/s, outside the " + plain(200.0) + " to " + plain(5000.0) +
                            " m/s a solid motor can have; check the units of the masses and the curve"});
  }
  return SolidMotor(std::move(curve), std::move(propellant), dry, nozzle, m0);
}

// All inputs are checked before any geometry is built. The propellant must weigh less than the
// loaded motor, so the dry mass md = ml − mp is positive.
std::expected<SolidMotor, MotorError> SolidMotor::from_envelope(curve::ThrustCurve curve, double d, double l,
                                                                double mp, double ml) {
  if (!finite_positive(mp)) return std::unexpected(Domain{"propellant mass (kg)", mp});
  if (!finite_positive(ml)) return std::unexpected(Domain{"loaded motor mass (kg)", ml});
  if (!finite_positive(d)) return std::unexpected(Domain{"motor diameter (m)", d});
  if (!finite_positive(l)) return std::unexpected(Domain{"motor length (m)", l});
  if (!(mp < ml)) {
    return std::unexpected(error::Inconsistent{"propellant mass " + qel_text::number::plain(mp) +
                                               " kg is not below the loaded mass " +
                                               qel_text::number::plain(ml) + " kg"});
  }
  const double r = d / 2.0;
  const double md = ml - mp;
  // Thin-tube inertias at radius r: axial md·r² and transverse md(r²/2 + l²/12), centred at
  // mid-length like the propellant column.
  const mass::MassElement dry{md, l / 2.0, md * (r * r), md * (r * r / 2.0 + l * l / 12.0)};
  // The column is solid (bore 0) and spans the full length, centred at l/2. create then checks it,
  // and the impulse ratio, as it would for any other motor.
  const PropellantColumn column{mp, l / 2.0, r, 0.0, l};
  return create(std::move(curve), column, dry, std::nullopt);
}

MotorState SolidMotor::state(double t) const {
  const double thrust = curve_.thrust_n(t);
  const double total = curve_.total_impulse_ns();
  const double m0 = initial_propellant_mass_kg_;
  // A NaN time fails the test and gives NaN masses below.
  MotorState s = t <= 0.0 ? loaded_ : masses_at(propellant_, dry_, propellant_left_kg(curve_, m0, t));
  // At or before ignition the cached loaded_ is copied, which avoids a grain shape solve. Time,
  // thrust and flow are then filled in on the copy.
  s.time_s = t;
  s.thrust_n = thrust;
  // Because propellant is consumed in proportion to impulse, dm/dt = F·m0/I. Example: F = 50 N, m0
  // = 0.05 kg and I = 100 N·s give 0.025 kg/s. Zero thrust gives zero flow directly.
  s.mass_flow_kg_s = thrust == 0.0 ? 0.0 : thrust * m0 / total;
  return s;
}

double SolidMotor::thrust_at_pressure_n(double t, double pressure_pa) const {
  const double thrust = curve_.thrust_n(t);
  // The correction applies only strictly inside the burn, with positive thrust and a reference
  // pressure given; otherwise the curve's thrust is returned as it is.
  if (nozzle_ && nozzle_->reference_pressure_pa && 0.0 < t && t < curve_.burn_time_s() && thrust > 0.0) {
    const double r = nozzle_->exit_radius_m;
    // Adds (reference − ambient) pressure times the exit area πr². Example: r = 0.01 m, a
    // reference of 101325 Pa and an ambient of 50000 Pa add about 16.1 N.
    double corrected = thrust + (*nozzle_->reference_pressure_pa - pressure_pa) * std::numbers::pi * (r * r);
    if (corrected < 0.0) corrected = 0.0;  // NaN stays NaN
    return corrected;
  }
  return thrust;
}

MotorData SolidMotor::to_data() const& { return MotorData{curve_.to_data(), propellant_, dry_, nozzle_}; }

// The rvalue overload moves the curve and propellant out instead of copying them.
MotorData SolidMotor::to_data() && {
  return MotorData{std::move(curve_).to_data(), std::move(propellant_), dry_, nozzle_};
}

}  // namespace qel_motor::motor
