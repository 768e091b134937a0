/*
 * Tests SolidMotor, which is built either from an envelope (diameter, length, propellant and
 * loaded mass) or from a thrust curve, a propellant (a solid column or BATES grains), a dry mass
 * element and an optional nozzle. The tests check refusals and their order, the inclusive
 * exhaust-velocity bounds, and state(t). state sets the remaining propellant mass by the share of
 * total impulse the curve has delivered by t. From that mass it derives the propellant's and the
 * motor's total mass, centre of mass and inertias. thrust_at_pressure_n adds a nozzle pressure
 * term while burning.
 */
#include "qel_motor/motor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_motor::motor {
namespace {

using curve::ThrustCurve;

// A triangle of 2 s whose impulse is exactly its peak.
ThrustCurve curve_of(double total_ns) {
  auto c = ThrustCurve::create({0.0, 1.0, 2.0}, {0.0, total_ns, 0.0});
  // EXPECT rather than ASSERT, as gtest's ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(c.has_value());
  return std::move(c).value();
}

ThrustCurve triangle() {
  auto c = ThrustCurve::create({0, 1, 2}, {0, 100, 0});  // 100 N·s
  return std::move(c).value();
}

SolidMotor envelope() {
  // Diameter 0.029 m, length 0.124 m, propellant 0.05 kg, loaded 0.1 kg; EnvelopeMotor shows the
  // dry mass is loaded minus propellant, 0.05 kg.
  auto m = SolidMotor::from_envelope(triangle(), 0.029, 0.124, 0.05, 0.1);
  EXPECT_TRUE(m.has_value()) << (m ? "" : m.error().to_string());
  return std::move(m).value();
}

const mass::MassElement dry_element{0.05, 0.062, 1e-5, 1e-4};
const PropellantColumn column_propellant{0.05, 0.062, 0.0145, 0.0, 0.124};

TEST(SolidMotor, EnvelopeMotor) {
  const SolidMotor m = envelope();
  EXPECT_EQ(m.initial_propellant_mass_kg(), 0.05);
  EXPECT_EQ(m.dry().mass_kg, 0.05);
  EXPECT_EQ(m.dry().cg_m, 0.062);
  // The dry part is taken as a thin tube of radius d/2 = 0.0145 m: axial m·R², transverse m(R²/2 +
  // L²/12). The propellant fills the full diameter with no bore, centred at L/2 = 0.062 m.
  EXPECT_EQ(m.dry().axial_inertia_kg_m2, 0.05 * (0.0145 * 0.0145));
  EXPECT_EQ(m.dry().transverse_inertia_kg_m2, 0.05 * (0.0145 * 0.0145 / 2 + 0.124 * 0.124 / 12));
  const auto* column = std::get_if<PropellantColumn>(&m.propellant());
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(*column, (PropellantColumn{0.05, 0.062, 0.0145, 0.0, 0.124}));
  EXPECT_FALSE(m.nozzle().has_value());
}

TEST(SolidMotor, EnvelopeRefusals) {
  using support::quiet_nan;
  struct Case {
    double d, l, mp, ml;
    std::string text;
  };
  // Propellant equal to the loaded mass is refused, as it must be strictly below; 100 N·s from 50
  // kg is 2 m/s, under the 200 m/s floor.
  const Case cases[] = {
      {0.029, 0.124, 0.1, 0.1,
       "inconsistent motor: propellant mass 0.1 kg is not below the loaded mass 0.1 kg"},
      {0.029, 0.124, 50, 100,
       "inconsistent motor: a total impulse of 100 N·s from 50 kg of propellant is an effective exhaust "
       "velocity of 2 m/s, outside the 200 to 5000 m/s a solid motor can have; check the units of the "
       "masses and the curve"},
      {0.029, 0.124, 0.0, 0.1, "propellant mass (kg) is outside its domain: 0"},
      {0.029, 0.124, 0.05, quiet_nan, "loaded motor mass (kg) is outside its domain: NaN"},
      {-0.029, 0.124, 0.05, 0.1, "motor diameter (m) is outside its domain: -0.029"},
      {0.029, INFINITY, 0.05, 0.1, "motor length (m) is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    auto m = SolidMotor::from_envelope(triangle(), c.d, c.l, c.mp, c.ml);
    ASSERT_FALSE(m.has_value()) << c.text;
    EXPECT_EQ(m.error().to_string(), c.text);
  }
}

TEST(SolidMotor, ExhaustVelocityBoundsIncluded) {
  // 0.0625 kg makes both bounds exact.
  const PropellantColumn column{0.0625, 0.062, 0.0145, 0.0, 0.124};
  // 12.5 / 0.0625 = 200 and 312.5 / 0.0625 = 5000, both exact in binary, so both bounds are
  // accepted; one step outside either bound is refused.
  for (double total : {12.5, 312.5}) {
    auto m = SolidMotor::create(curve_of(total), column, dry_element, std::nullopt);
    ASSERT_TRUE(m.has_value()) << total;
  }
  for (double total : {std::nextafter(12.5, 0.0), std::nextafter(312.5, 1e9)}) {
    EXPECT_FALSE(SolidMotor::create(curve_of(total), column, dry_element, std::nullopt).has_value()) << total;
  }
}

TEST(SolidMotor, CreateRefusals) {
  struct Case {
    mass::MassElement dry;
    Propellant propellant;
    std::optional<Nozzle> nozzle;
    std::string text;
  };
  using support::quiet_nan;
  // Dry {0, 0, -1, 0} reports the axial inertia before the positive-mass rule, so each field's
  // domain check runs first; a column with NaN center and zero length reports the length, so
  // length is checked before center; a throat equal to the exit radius passes and reaches the
  // reference-pressure check.
  const Case cases[] = {
      {{-1, 0, 0, 0}, column_propellant, std::nullopt, "dry mass (kg) is outside its domain: -1"},
      {{1, quiet_nan, 0, 0},
       column_propellant,
       std::nullopt,
       "dry center of mass (m) is outside its domain: NaN"},
      {{1, 0, -1, 0}, column_propellant, std::nullopt, "dry axial inertia (kg·m²) is outside its domain: -1"},
      {{1, 0, 0, INFINITY},
       column_propellant,
       std::nullopt,
       "dry transverse inertia (kg·m²) is outside its domain: inf"},
      {{0, 0, -1, 0}, column_propellant, std::nullopt, "dry axial inertia (kg·m²) is outside its domain: -1"},
      {{0, 0, 0, 0},
       column_propellant,
       std::nullopt,
       "dry mass (kg), which must be positive is outside its domain: 0"},
      {dry_element, PropellantColumn{0, 0, 0, 0, 0}, std::nullopt,
       "propellant mass (kg) is outside its domain: 0"},
      {dry_element, PropellantColumn{0.05, 0, 0, 0, 0}, std::nullopt,
       "propellant outer radius (m) is outside its domain: 0"},
      {dry_element, PropellantColumn{0.05, quiet_nan, 0.01, 0, 0}, std::nullopt,
       "propellant length (m) is outside its domain: 0"},
      {dry_element, PropellantColumn{0.05, quiet_nan, 0.01, 0, 0.1}, std::nullopt,
       "propellant center (m) is outside its domain: NaN"},
      {dry_element, PropellantColumn{0.05, 0, 0.01, -0.001, 0.1}, std::nullopt,
       "propellant bore radius (m) is outside its domain: -0.001"},
      {dry_element, PropellantColumn{0.05, 0, 0.01, 0.01, 0.1}, std::nullopt,
       "inconsistent motor: propellant bore radius 0.01 m is not inside the outer radius 0.01 m"},
      {dry_element, grains::BatesGrains{}, std::nullopt,
       "inconsistent motor: a grain stack needs at least one grain"},
      {dry_element, column_propellant, Nozzle{0, std::nullopt, std::nullopt},
       "nozzle exit radius (m) is outside its domain: 0"},
      {dry_element, column_propellant, Nozzle{0.01, 0.02, std::nullopt},
       "nozzle throat radius (m), which must be in (0, exit radius] is outside its domain: 0.02"},
      {dry_element, column_propellant, Nozzle{0.01, 0.0, std::nullopt},
       "nozzle throat radius (m), which must be in (0, exit radius] is outside its domain: 0"},
      {dry_element, column_propellant, Nozzle{0.01, 0.01, -1.0},
       "thrust-curve reference pressure (Pa) is outside its domain: -1"},
  };
  for (const auto& c : cases) {
    // create takes curve, propellant, dry, nozzle, in that order.
    auto m = SolidMotor::create(triangle(), c.propellant, c.dry, c.nozzle);
    ASSERT_FALSE(m.has_value()) << c.text;
    EXPECT_EQ(m.error().to_string(), c.text);
  }
  // A bore of 0 and a nozzle with neither optional value are fine.
  EXPECT_TRUE(
      SolidMotor::create(triangle(), column_propellant, dry_element, Nozzle{0.01, std::nullopt, std::nullopt})
          .has_value());
}

TEST(SolidMotor, StateBeforeDuringAndAfterBurn) {
  const SolidMotor m = envelope();
  const MotorState before = m.state(-1.0);
  EXPECT_EQ(before.propellant_mass_kg, 0.05);
  EXPECT_EQ(before.total_mass_kg, 0.1);
  EXPECT_EQ(before.thrust_n, 0.0);
  EXPECT_EQ(before.mass_flow_kg_s, 0.0);
  EXPECT_EQ(before.time_s, -1.0);
  // Dry and propellant are both centred at 0.062 m, so the total is too; DOUBLE_EQ allows for
  // rounding in the weighted mean.
  EXPECT_DOUBLE_EQ(before.total_cg_m, 0.062);

  // Half the impulse is delivered at 1 s, whatever time it takes.
  const MotorState half = m.state(1.0);
  EXPECT_EQ(half.propellant_mass_kg, 0.025);
  EXPECT_EQ(half.thrust_n, 100.0);
  // Flow is thrust × loaded propellant / total impulse: 100 × 0.05 / 100 = 0.05 kg/s.
  EXPECT_EQ(half.mass_flow_kg_s, 100.0 * 0.05 / 100.0);
  // A solid column's axial inertia is m·R²/2 with no bore.
  EXPECT_EQ(half.propellant_axial_inertia_kg_m2, 0.025 * (0.0145 * 0.0145) / 2);

  for (double t : {2.0, 10.0}) {
    const MotorState after = m.state(t);
    EXPECT_EQ(after.propellant_mass_kg, 0.0);
    EXPECT_EQ(after.total_mass_kg, m.dry().mass_kg);
    EXPECT_DOUBLE_EQ(after.total_cg_m, m.dry().cg_m);
    EXPECT_EQ(after.total_axial_inertia_kg_m2, m.dry().axial_inertia_kg_m2);
    EXPECT_DOUBLE_EQ(after.total_transverse_inertia_kg_m2, m.dry().transverse_inertia_kg_m2);
    EXPECT_EQ(after.mass_flow_kg_s, 0.0);
  }
  // A NaN time gives NaN mass and thrust rather than a before or after state.
  const MotorState quiet_nan = m.state(std::nan(""));
  EXPECT_TRUE(std::isnan(quiet_nan.propellant_mass_kg));
  EXPECT_TRUE(std::isnan(quiet_nan.thrust_n));
}

TEST(SolidMotor, TotalsByParallelAxes) {
  const PropellantColumn column{0.05, 0.2, 0.0145, 0.005, 0.1};
  const mass::MassElement dry{0.1, 0.05, 2e-5, 3e-4};
  auto made = SolidMotor::create(triangle(), column, dry, std::nullopt);
  ASSERT_TRUE(made.has_value());
  const MotorState s = made->state(0.0);
  // (0.01 + 0.005) / 0.15 = 0.1 m, the mass-weighted centre.
  const double c = (0.05 * 0.2 + 0.1 * 0.05) / (0.05 + 0.1);
  // A hollow column: m((R² + r²)/4 + L²/12).
  const double pt = 0.05 * ((0.0145 * 0.0145 + 0.005 * 0.005) / 4 + 0.1 * 0.1 / 12);
  EXPECT_EQ(s.total_cg_m, c);
  EXPECT_EQ(s.propellant_transverse_inertia_kg_m2, pt);
  // Each part's own transverse inertia plus its mass times its squared distance from the combined
  // centre.
  EXPECT_EQ(s.total_transverse_inertia_kg_m2,
            3e-4 + 0.1 * ((0.05 - c) * (0.05 - c)) + pt + 0.05 * ((0.2 - c) * (0.2 - c)));
}

TEST(SolidMotor, GrainStackTermGrowsWithCount) {
  grains::BatesGrains one{1, 1700.0, 0.02, 0.008, 0.05, 0.002, 0.1, false};
  grains::BatesGrains four = one;
  four.count = 4;
  const auto motor_of = [](const grains::BatesGrains& g) {
    const double m0 = grains::loaded_mass_kg(g);
    auto c = ThrustCurve::create({0, 1}, {2000.0 * m0 * 2, 0});  // 2000 m/s
    auto m = SolidMotor::create(std::move(c).value(), g, dry_element, std::nullopt);
    EXPECT_TRUE(m.has_value()) << (m ? "" : m.error().to_string());
    return std::move(m).value();
  };
  const MotorState s1 = motor_of(one).state(0.0);
  const MotorState s4 = motor_of(four).state(0.0);
  // Pitch p = height + separation = 0.052 m; the stack adds m·p²(n² − 1)/12, which is 0 for one
  // grain and 15/12 for four.
  const double r = 0.02, b = 0.008, h = 0.05, p = 0.052;
  EXPECT_DOUBLE_EQ(s1.propellant_transverse_inertia_kg_m2,
                   s1.propellant_mass_kg * ((r * r + b * b) / 4 + h * h / 12));
  EXPECT_DOUBLE_EQ(
      s4.propellant_transverse_inertia_kg_m2,
      s4.propellant_mass_kg * ((r * r + b * b) / 4 + h * h / 12) + s4.propellant_mass_kg * p * p * 15 / 12);
  // Four grains keep the stack centre at 0.1 m.
  EXPECT_EQ(s4.propellant_cg_m, 0.1);
}

TEST(SolidMotor, LoadedStateAtAndBeforeIgnition) {
  // Grains whose curve starts at full thrust: at 0 the motor is loaded yet already pushing.
  const grains::BatesGrains g{2, 1700.0, 0.02, 0.008, 0.05, 0.002, 0.1, false};
  const double m0 = grains::loaded_mass_kg(g);
  auto made =
      SolidMotor::create(ThrustCurve::create({0, 1}, {4000.0 * m0, 0}).value(), g, dry_element, std::nullopt);
  ASSERT_TRUE(made.has_value()) << made.error().to_string();
  const grains::GrainShape loaded = grains::shape(g, m0);
  const double r = g.outer_radius_m, b = loaded.bore_radius_m, h = loaded.height_m;
  const double p = g.initial_height_m + g.separation_m;
  const double axial = m0 * (r * r + b * b) / 2.0;
  const double transverse =
      m0 * ((r * r + b * b) / 4.0 + h * h / 12.0) + m0 * (p * p) * (2.0 * 2.0 - 1.0) / 12.0;
  struct Case {
    double t, thrust, flow;
  };
  // The triangle delivers 2000·m0 N·s, so the flow at ignition is 4000·m0 × m0 / (2000·m0) = 2·m0
  // kg/s; both signs of zero count as ignition, while -3 s has no thrust or flow but the same
  // loaded mass.
  const Case cases[] = {{0.0, 4000.0 * m0, 4000.0 * m0 * m0 / made->curve().total_impulse_ns()},
                        {-0.0, 4000.0 * m0, 4000.0 * m0 * m0 / made->curve().total_impulse_ns()},
                        {-3.0, 0.0, 0.0}};
  for (const auto& c : cases) {
    const MotorState s = made->state(c.t);
    // The sign of -0 is kept in time_s.
    EXPECT_EQ(std::signbit(s.time_s), std::signbit(c.t)) << c.t;
    EXPECT_EQ(s.time_s, c.t);
    EXPECT_EQ(s.thrust_n, c.thrust) << c.t;
    EXPECT_EQ(s.mass_flow_kg_s, c.flow) << c.t;
    EXPECT_EQ(s.propellant_mass_kg, m0) << c.t;
    EXPECT_EQ(s.propellant_axial_inertia_kg_m2, axial) << c.t;
    EXPECT_EQ(s.propellant_transverse_inertia_kg_m2, transverse) << c.t;
    EXPECT_EQ(s.total_mass_kg, m0 + dry_element.mass_kg) << c.t;
    EXPECT_EQ(s.total_axial_inertia_kg_m2, axial + dry_element.axial_inertia_kg_m2) << c.t;
  }
}

TEST(SolidMotor, PressureCorrection) {
  const double pref = 101325.0, r = 0.01;
  auto made = SolidMotor::create(triangle(), column_propellant, dry_element, Nozzle{r, std::nullopt, pref});
  ASSERT_TRUE(made.has_value());
  const SolidMotor& m = *made;
  EXPECT_EQ(m.thrust_at_pressure_n(1.0, pref), 100.0);
  // With vacuum outside, the term (pref − p)·π·r² adds 101325 × π × 1e-4 ≈ 31.8 N.
  EXPECT_EQ(m.thrust_at_pressure_n(1.0, 0.0), 100.0 + pref * std::numbers::pi * (r * r));
  EXPECT_EQ(m.thrust_at_pressure_n(0.0, 0.0), 0.0);                    // not before ignition
  EXPECT_EQ(m.thrust_at_pressure_n(0.5, 1e9), 0.0);                    // floored at zero
  EXPECT_TRUE(std::isnan(m.thrust_at_pressure_n(1.0, std::nan(""))));  // NaN stays NaN
  EXPECT_EQ(m.thrust_at_pressure_n(2.0, 0.0), 0.0);                    // after burnout
  // Without a reference pressure nothing changes.
  auto plain =
      SolidMotor::create(triangle(), column_propellant, dry_element, Nozzle{r, std::nullopt, std::nullopt});
  // With no reference pressure, the ambient pressure does not change the thrust.
  EXPECT_EQ(plain->thrust_at_pressure_n(1.0, 0.0), 100.0);
}

}  // namespace
}  // namespace qel_motor::motor
