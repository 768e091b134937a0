#include "qel_sim/dynamics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel_aero/table.hpp"
#include "qel_core/attitude.hpp"
#include "qel_core/frames.hpp"
#include "qel_text/number.hpp"
#include "support/allocations.hpp"
#include "support/design.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_sim::dynamics {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using environment::Environment;
using qel_core::earth::Earth;
using qel_core::earth::EarthRotation;
using qel_core::earth::GravityModel;
using state::StateQuaternion;

using support::inf;
using support::quiet_nan;

// The same air at every height.
class FixedAir final : public qel_atmos::air::Atmosphere {
 public:
  explicit FixedAir(qel_atmos::air::Air air) : air_(air) {}
  std::string debug_text() const override { return "fixed air"; }
  std::expected<qel_atmos::air::Air, qel_atmos::error::AtmosError> air(double) const override { return air_; }

 private:
  qel_atmos::air::Air air_;
};

std::shared_ptr<const FixedAir> vacuum() {
  return std::make_shared<const FixedAir>(qel_atmos::air::Air{288.15, 0, 0, 340.3, 1.8e-5});
}

const Environment& standard() {
  static const Environment env = *Environment::standard(0.5, 0.3, 100.0);
  return env;
}

// The standard environment on a flat earth of constant gravity without rotation, in the given air.
Environment plain(double g, std::shared_ptr<const qel_atmos::air::Atmosphere> air = nullptr) {
  const auto& site = standard().earth().frame();
  const Earth earth = *Earth::create(standard().earth().normal(), site.latitude_rad(), site.longitude_rad(),
                                     site.height_m(), GravityModel::Constant{g}, EarthRotation::Off);
  return Environment::with_atmosphere(Environment::with_earth(standard(), earth), std::move(air));
}

struct Flier {
  std::shared_ptr<const qel_design::config::Assembly> assembly;
  std::shared_ptr<const qel_aero::model::AeroModel> model;

  Vehicle lit(std::vector<std::optional<double>> ignitions) const {
    return Vehicle::lit(assembly, model, std::move(ignitions)).value();
  }
};

// The single-stage reference rocket with its F52C.
const Flier& single_stage() {
  static const Flier flier = [] {
    auto assembly = std::make_shared<const qel_design::config::Assembly>(
        support::rockets::single_stage().assemble("F52C").value());
    auto model = std::make_shared<const qel_aero::model::AeroModel>(
        qel_aero::model::AeroModel::create(assembly->layout).value());
    return Flier{assembly, model};
  }();
  return flier;
}

StateQuaternion attitude(double azimuth, double elevation, double roll = 0) {
  return state::from_core(qel_core::frames::LaunchAngles{azimuth, elevation, roll}.to_quaternion());
}

State moving(const Vector3d& velocity, const Vector3d& body_rate = Vector3d::Zero(),
             const StateQuaternion& q = attitude(0, std::numbers::pi / 2)) {
  State s;
  s.position_enu_m = Vector3d(10, -20, 500);
  s.velocity_enu_m_s = velocity;
  s.attitude = q;
  s.body_rate_rad_s = body_rate;
  return s;
}

// The burn of the F52C ends well before this interval.
constexpr double coast_start_s = 5.0;
constexpr double coast_end_s = 30.0;

Evaluation coast(const Vehicle& v, const Environment& env, Phase phase, const State& s,
                 double drag_area = 0) {
  return v.evaluate(env, coast_start_s, coast_end_s, drag_area, phase, s, 0.0, 10.0).value();
}

Vector3d acceleration_of(const Evaluation& e) {
  return state::vector_at(e.derivative, state::offset::velocity);
}
Vector3d body_rate_rate_of(const Evaluation& e) {
  return state::vector_at(e.derivative, state::offset::body_rate);
}

TEST(VehicleLit, MotorTermsAndRefusals) {
  const Flier& f = single_stage();
  const Vehicle v = f.lit({0.5});
  ASSERT_EQ(v.motor_terms().size(), 1u);
  const MotorTerms& t = v.motor_terms()[0];
  const double burn = f.assembly->motors[0].mounted.motor->curve().burn_time_s();
  EXPECT_FALSE(t.in_pod_set);
  EXPECT_EQ(t.ignition_s, 0.5);
  EXPECT_EQ(t.burn_end_s, 0.5 + burn);
  EXPECT_NEAR(t.nozzle_m[2], -0.855, 1e-15);
  const double radius = f.assembly->motors[0].mounted.diameter_m / 2;
  EXPECT_DOUBLE_EQ(t.motor_area_m2, std::numbers::pi * radius * radius);
  EXPECT_EQ(v.reference_area_m2(), f.model->reference_area_m2());
  EXPECT_EQ(v.fin_set_start(), f.model->fin_set_start());

  const Vehicle never = f.lit({std::nullopt});
  EXPECT_EQ(never.motor_terms()[0].ignition_s, inf);
  EXPECT_EQ(never.motor_terms()[0].burn_end_s, inf);
  EXPECT_TRUE(never.thrust_knots_s().empty());

  // Knots after launch, each once: a motor lit at 0.5 s has its ignition and every curve time.
  const auto knots = v.thrust_knots_s();
  const auto times = f.assembly->motors[0].mounted.motor->curve().times_s();
  ASSERT_FALSE(knots.empty());
  EXPECT_EQ(knots.front(), 0.5);
  EXPECT_EQ(knots.back(), 0.5 + burn);
  EXPECT_TRUE(std::is_sorted(knots.begin(), knots.end()));
  EXPECT_EQ(std::adjacent_find(knots.begin(), knots.end()), knots.end());
  EXPECT_LE(knots.size(), times.size());

  const auto count = Vehicle::lit(f.assembly, f.model, {0.0, 0.0});
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().to_string(), "count of ignition times (one per motor) is outside its domain: 2");

  // The pod sets that hold motor mounts number at most four; the model is the single stage's, so
  // that the count is the vehicle's own check.
  const auto five = std::make_shared<const qel_design::config::Assembly>(
      support::rockets::motor_pods(5).assemble("pods").value());
  const auto pods = Vehicle::lit(five, f.model, std::vector<std::optional<double>>(10, 0.0));
  ASSERT_FALSE(pods.has_value());
  EXPECT_EQ(pods.error().to_string(), "count of pod sets holding motor mounts is outside its domain: 5");

  // A motor in a pod set takes that pod set's place among those with motors.
  const auto two = std::make_shared<const qel_design::config::Assembly>(
      support::rockets::motor_pods(2).assemble("pods").value());
  const Vehicle in_pods = Vehicle::lit(two, f.model, std::vector<std::optional<double>>(4, 0.0)).value();
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(in_pods.motor_terms()[k].in_pod_set);
    EXPECT_EQ(in_pods.motor_terms()[k].pod_set, k / 2);
  }
}

TEST(VehicleLit, RefusesAnIgnitionTimeThatIsNotFinite) {
  const Flier& f = single_stage();
  struct Case {
    std::optional<double> ignition_s;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, "accepted"},
      {-3.0, "accepted"},
      {quiet_nan, "ignition time after launch, s is outside its domain: NaN"},
      {inf, "ignition time after launch, s is outside its domain: inf"},
      {-inf, "ignition time after launch, s is outside its domain: -inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::error_of(Vehicle::lit(f.assembly, f.model, {c.ignition_s})), c.text);
  }
}

// A time that is not finite, or an interval bound that is not a number, fails the evaluation with
// an error, whether or not a motor would burn; a NaN start with the motor burning is where the
// choice of burning motors could disagree with itself.
TEST(VehicleEvaluate, RefusesATimeThatIsNotFinite) {
  const Vehicle v = single_stage().lit({0.0});
  const State s = moving(Vector3d(0, 0, 30));
  struct Case {
    double start, end, t;
    std::string text;
  };
  const Case cases[] = {
      {quiet_nan, 0.5, 0.3,
       "start of the interval in which the vehicle is evaluated, s is outside its domain: NaN"},
      {0.1, quiet_nan, 0.3,
       "end of the interval in which the vehicle is evaluated, s is outside its domain: NaN"},
      {0.1, 0.5, quiet_nan,
       "time after launch at which the vehicle is evaluated, s is outside its domain: NaN"},
      {0.1, 0.5, inf, "time after launch at which the vehicle is evaluated, s is outside its domain: inf"},
      {0.1, 0.5, -inf, "time after launch at which the vehicle is evaluated, s is outside its domain: -inf"},
      // The time is named first.
      {quiet_nan, quiet_nan, quiet_nan,
       "time after launch at which the vehicle is evaluated, s is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    for (const Phase phase : {Phase::Pad, Phase::Free}) {
      EXPECT_EQ(support::error_of(v.evaluate(standard(), c.start, c.end, 0, phase, s, 0, c.t)), c.text);
      Evaluation into;
      EXPECT_EQ(support::error_of(v.evaluate_into(into, standard(), c.start, c.end, 0, phase, s, 0, c.t)),
                c.text);
    }
  }
  // Infinite bounds are an interval: the flight's last stretch runs to +∞.
  const Evaluation open = v.evaluate(standard(), 0.1, inf, 0, Phase::Free, s, 0, 0.3).value();
  const Evaluation bounded = v.evaluate(standard(), 0.1, 0.5, 0, Phase::Free, s, 0, 0.3).value();
  EXPECT_EQ(open.thrust_n, bounded.thrust_n);
  EXPECT_LT(open.mass.mass_rate_kg_s, 0.0);
  EXPECT_GT(v.evaluate(standard(), -inf, 0.5, 0, Phase::Free, s, 0, 0.3)->thrust_n, 0.0);
}

// The thrust and the mass rates come from one choice of burning motors: both or neither, also
// for an interval that only touches the burn at its ignition or its end.
TEST(VehicleEvaluate, ThrustAndMassRatesAgreeOnWhetherAMotorBurns) {
  const double ignition = 0.5;
  const Vehicle v = single_stage().lit({ignition});
  const double burn_end = v.motor_terms().at(0).burn_end_s;
  const State s = moving(Vector3d(0, 0, 30));
  struct Case {
    double start, end;
    bool burns;
  };
  const Case cases[] = {
      {0.0, ignition, false},
      {0.3, 0.9, true},
      {ignition, ignition + 0.1, true},
      {burn_end - 0.1, burn_end, true},
      {burn_end, burn_end + 1.0, false},
  };
  for (const auto& c : cases) {
    const double t = (c.start + c.end) / 2;
    const Evaluation e = v.evaluate(standard(), c.start, c.end, 0, Phase::Free, s, 0, t).value();
    EXPECT_EQ(e.thrust_n > 0, c.burns) << c.start << " to " << c.end;
    EXPECT_EQ(e.mass.mass_rate_kg_s < 0, c.burns) << c.start << " to " << c.end;
  }
}

TEST(VehicleEvaluate, AttitudeQuaternionNorm) {
  const Vehicle v = single_stage().lit({0.0});
  struct Case {
    StateQuaternion q;
    std::string text;
  };
  const Case cases[] = {
      {StateQuaternion(0, 0, 0, 0), "attitude quaternion norm is outside its domain: 0"},
      {StateQuaternion(inf, 0, 0, 0), "attitude quaternion norm is outside its domain: inf"},
      {StateQuaternion(0.5, quiet_nan, 0, 0), "attitude quaternion norm is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    for (const Phase phase : {Phase::Pad, Phase::Free}) {
      const auto e =
          v.evaluate(standard(), 0, 1, 0, phase, moving(Vector3d(1, 2, 50), Vector3d::Zero(), c.q), 0, 0.5);
      ASSERT_FALSE(e.has_value());
      EXPECT_EQ(e.error().to_string(), c.text);
    }
  }
  // Twice the unit quaternion: the same loads and accelerations, twice the quaternion rate.
  const State unit = moving(Vector3d(4, -3, 60), Vector3d(0.2, -0.1, 3), attitude(0.4, 1.3, 0.2));
  State doubled = unit;
  doubled.attitude *= 2.0;
  const Evaluation a = v.evaluate(standard(), 0, 1, 0, Phase::Free, unit, 0, 0.5).value();
  const Evaluation b = v.evaluate(standard(), 0, 1, 0, Phase::Free, doubled, 0, 0.5).value();
  EXPECT_DOUBLE_EQ(a.angle_of_attack_rad, b.angle_of_attack_rad);
  EXPECT_DOUBLE_EQ(a.dynamic_pressure_pa, b.dynamic_pressure_pa);
  EXPECT_TRUE(acceleration_of(a).isApprox(acceleration_of(b), 1e-13));
  EXPECT_TRUE(body_rate_rate_of(a).isApprox(body_rate_rate_of(b), 1e-13));
  for (std::size_t i = state::offset::attitude; i < state::offset::attitude + 4; ++i) {
    EXPECT_NEAR(b.derivative[i], 2 * a.derivative[i], 1e-13);
  }
}

TEST(VehicleEvaluate, PadAndRail) {
  const Vehicle v = single_stage().lit({0.0});
  const double elevation = 1.3;
  State s = moving(Vector3d::Zero(), Vector3d(0.5, 0.5, 0.5), attitude(0.7, elevation));
  s.position_enu_m = Vector3d(0, 0, 0.8);
  const Environment env = plain(9.81);
  const Vector3d axis = s.point_enu_m(Vector3d(0, 0, 1)) - s.position_enu_m;

  // On the pad nothing moves while the rail force turns positive as the thrust builds.
  const Evaluation before = v.evaluate(env, 0, 0.02, 0, Phase::Pad, s, 0.1, 0).value();
  const Evaluation lifting = v.evaluate(env, 0.02, 0.1, 0, Phase::Pad, s, 0.1, 0.08).value();
  EXPECT_LT(before.rail_force_n, 0.0);
  EXPECT_GT(lifting.thrust_n, before.thrust_n);
  EXPECT_GT(lifting.rail_force_n, 0.0);
  for (const Evaluation* e : {&before, &lifting}) {
    for (double d : e->derivative) EXPECT_EQ(d, 0.0);
  }

  // On the rail the acceleration runs along the rail by the rail force over the mass, braking
  // while the weight exceeds the thrust; nothing turns.
  s.velocity_enu_m_s = 2.0 * axis;
  for (double t : {0.0, 0.08}) {
    const Evaluation e = v.evaluate(env, 0, 0.1, 0, Phase::Rail, s, 0.1, t).value();
    EXPECT_TRUE(acceleration_of(e).isApprox(e.rail_force_n / e.mass.mass_kg * axis, 1e-13));
    EXPECT_EQ(e.rail_force_n > 0, t > 0);
    EXPECT_EQ(state::vector_at(e.derivative, state::offset::position), s.velocity_enu_m_s);
    for (std::size_t i = state::offset::attitude; i < State::size; ++i) EXPECT_EQ(e.derivative[i], 0.0);
  }

  // The weight's share across the canted rail adds μ times itself to the friction.
  const Evaluation smooth = v.evaluate(env, 0, 0.1, 0, Phase::Rail, s, 0.0, 0.08).value();
  const Evaluation rough = v.evaluate(env, 0, 0.1, 0, Phase::Rail, s, 0.4, 0.08).value();
  EXPECT_NEAR(smooth.rail_force_n - rough.rail_force_n,
              0.4 * smooth.mass.mass_kg * 9.81 * std::cos(elevation), 1e-9);
  // Neither pad nor rail turns the vehicle: body rates in the state do not count.
  State still = s;
  still.body_rate_rad_s = Vector3d::Zero();
  EXPECT_EQ(smooth.rail_force_n, v.evaluate(env, 0, 0.1, 0, Phase::Rail, still, 0.0, 0.08)->rail_force_n);
}

TEST(VehicleEvaluate, MassRates) {
  const Flier& f = single_stage();
  const Vehicle v = f.lit({0.0});
  const State s = moving(Vector3d(0, 0, 30));
  auto mass_at = [&](double t) {
    const std::optional<double> lit[] = {0.0};
    return f.assembly->mass_properties_lit(lit, t);
  };
  // Inside a burning interval: the rates of the propellant leaving, also near the interval's ends.
  for (double t : {0.3, 0.1, 0.5}) {
    const Evaluation e = v.evaluate(standard(), 0.1, 0.5, 0, Phase::Free, s, 0, t).value();
    EXPECT_EQ(e.mass.mass_kg, mass_at(t).mass_kg);
    EXPECT_LT(e.mass.mass_rate_kg_s, 0.0);
    EXPECT_NEAR(e.mass.mass_rate_kg_s, (mass_at(t + 0.005).mass_kg - mass_at(t - 0.005).mass_kg) / 0.01,
                1e-4);
    EXPECT_NEAR(e.mass.cg_rate_m_s[2], (mass_at(t + 0.005).cg_m[2] - mass_at(t - 0.005).cg_m[2]) / 0.01,
                1e-4);
    EXPECT_GT(e.thrust_n, 0.0);
  }
  // Too short an interval for differences, no motor burning in it, or no motor lit: no rates.
  const Evaluation short_interval =
      v.evaluate(standard(), 0.3, 0.3 + 1.9e-5, 0, Phase::Free, s, 0, 0.3).value();
  const Evaluation coasting = coast(v, standard(), Phase::Free, s);
  const Evaluation unlit =
      f.lit({std::nullopt}).evaluate(standard(), 0.1, 0.5, 0, Phase::Free, s, 0, 0.3).value();
  for (const Evaluation* e : {&short_interval, &coasting, &unlit}) {
    EXPECT_EQ(e->mass.mass_rate_kg_s, 0.0);
    EXPECT_EQ(e->mass.cg_rate_m_s, Vector3d::Zero());
    EXPECT_EQ(e->mass.cg_acceleration_m_s2, Vector3d::Zero());
    EXPECT_EQ(e->mass.inertia_origin_rate_kg_m2_s, Matrix3d::Zero());
  }
  EXPECT_EQ(unlit.thrust_n, 0.0);
  EXPECT_EQ(unlit.mass.mass_kg, mass_at(0).mass_kg);
  EXPECT_GT(short_interval.thrust_n, 0.0);
  EXPECT_EQ(coasting.thrust_n, 0.0);
}

// The two-stage rocket's cluster, with the single-stage rocket's F52C in its sustainer.
const Flier& two_stage_with_an_f52c() {
  static const Flier flier = [] {
    auto rocket = support::rockets::two_stage();
    const auto f52c = support::rockets::single_stage().configurations.at(0).motors.at(0).motor;
    rocket.configurations.at(0).motors.at(1).motor = f52c;
    auto assembly = std::make_shared<const qel_design::config::Assembly>(rocket.assemble("c").value());
    auto model = std::make_shared<const qel_aero::model::AeroModel>(
        qel_aero::model::AeroModel::create(assembly->layout).value());
    return Flier{assembly, model};
  }();
  return flier;
}

// Past the burnout the mass state is made once, and in a burn the motors' states are shared; at
// every time it is the assembly's, bit for bit, whether the interval asks for rates or not.
TEST(VehicleEvaluate, MassStateIsTheAssemblysBeforeDuringAndAfterTheBurn) {
  const Flier& f = single_stage();
  const double ignition = 0.5;
  const Vehicle v = f.lit({ignition});
  const double burn_end = v.motor_terms().at(0).burn_end_s;
  const State s = moving(Vector3d(0, 0, 30));
  const std::optional<double> lit[] = {ignition};
  const double times[] = {0.0, 0.2, ignition, 0.9, std::nextafter(burn_end, 0.0), burn_end, burn_end + 1e-9,
                          7.0, 1e6};
  for (const double t : times) {
    const auto expected = f.assembly->mass_properties_lit(lit, t);
    // An interval clear of the burn (no rates), then one around t.
    for (const auto& [start, end] : {std::pair{-2.0, -1.0}, std::pair{t - 1e-3, t + 1e-3}}) {
      const Evaluation e = v.evaluate(standard(), start, end, 0, Phase::Free, s, 0, t).value();
      EXPECT_EQ(e.mass.mass_kg, expected.mass_kg) << t;
      EXPECT_EQ(e.mass.cg_m, expected.cg_m) << t;
      EXPECT_EQ(e.mass.inertia_cg_kg_m2, expected.inertia_kg_m2) << t;
      EXPECT_EQ(e.mass.inertia_origin_kg_m2, expected.inertia_about(Vector3d::Zero())) << t;
    }
  }
  // Several motors of two kinds burning together: each motor in its own state.
  const Flier& cluster = two_stage_with_an_f52c();
  const std::vector<std::optional<double>> at_launch(cluster.assembly->motors.size(), 0.0);
  ASSERT_GT(at_launch.size(), 2u);
  const Vehicle together = cluster.lit(at_launch);
  for (const double t : {0.05, 0.3, 0.7}) {
    const Evaluation e = together.evaluate(standard(), t - 1e-3, t + 1e-3, 0, Phase::Free, s, 0, t).value();
    const auto expected = cluster.assembly->mass_properties_lit(at_launch, t);
    EXPECT_EQ(e.mass.mass_kg, expected.mass_kg) << t;
    EXPECT_EQ(e.mass.cg_m, expected.cg_m) << t;
    EXPECT_EQ(e.mass.inertia_cg_kg_m2, expected.inertia_kg_m2) << t;
  }
}

// An evaluation made over an earlier one (as the flight's caches make it) keeps nothing of it.
TEST(VehicleEvaluate, MadeOverAnotherItKeepsNothingOfIt) {
  const Vehicle v = single_stage().lit({0.0});
  const State s = moving(Vector3d(3, -2, 40), Vector3d(0.1, -0.2, 0.3), attitude(0.3, 1.1));
  const Phase phases[] = {Phase::Pad, Phase::Rail, Phase::Free, Phase::Descent};
  for (const Phase phase : phases) {
    for (const double t : {0.1, 10.0}) {
      const Evaluation fresh = v.evaluate(standard(), 0, 30, 2.0, phase, s, 0.1, t).value();
      Evaluation over = v.evaluate(standard(), 0, 1, 7.0, Phase::Descent, s, 0.3, 0.5).value();
      over.derivative.fill(quiet_nan);
      over.rail_force_n = quiet_nan;
      ASSERT_TRUE(v.evaluate_into(over, standard(), 0, 30, 2.0, phase, s, 0.1, t).has_value());
      const std::string at = "phase " + std::to_string(static_cast<int>(phase)) + ", t " + std::to_string(t);
      EXPECT_EQ(over.derivative, fresh.derivative) << at;
      EXPECT_EQ(over.thrust_n, fresh.thrust_n) << at;
      EXPECT_EQ(over.rail_force_n, fresh.rail_force_n) << at;
      EXPECT_EQ(over.recovery_drag_area_m2, fresh.recovery_drag_area_m2) << at;
      EXPECT_EQ(over.mass.mass_kg, fresh.mass.mass_kg) << at;
      EXPECT_EQ(over.mass.mass_rate_kg_s, fresh.mass.mass_rate_kg_s) << at;
      EXPECT_EQ(over.acceleration_enu_m_s2, fresh.acceleration_enu_m_s2) << at;
      EXPECT_EQ(over.axial_coefficient, fresh.axial_coefficient) << at;
      EXPECT_EQ(over.vertical_speed_m_s, fresh.vertical_speed_m_s) << at;
    }
  }
}

// The aerodynamic queries' refusals reach the evaluation with their own texts: a component
// whose own flow is past Mach 5 while the CG's is not, a component beyond the last, and a
// tube-fin set past Mach 0.8 on a drag table (which takes any Mach itself).
TEST(VehicleAerodynamics, RefusalsKeepTheirTexts) {
  const Vehicle v = single_stage().lit({0.0});
  const qel_atmos::air::Air air{288.15, 101325, 1.225, 340.0, 1.8e-5};
  const std::array<double, 5> no_motors{};
  const Vector3d cg(0, 0, -0.5);
  // Pitching at 10,000 rad/s: the CG meets the air at 100 m/s, the nose past Mach 5.
  const Vector3d omega(0, 10000, 0);
  const Vector3d origin_air = Vector3d(0, 0, 100) - omega.cross(cg);
  const auto spinning = v.aerodynamics(air, origin_air, omega, cg, no_motors);
  ASSERT_FALSE(spinning.has_value());
  const std::string text = spinning.error().to_string();
  EXPECT_TRUE(text.starts_with("Mach ") && text.ends_with(" is outside the normal force's range [0, 5)"))
      << text;

  const std::size_t count = v.model()->component_count();
  const auto beyond = v.component_force(count, 1.2, 340.0, Vector3d(0, 0, 100));
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().to_string(),
            "component index is outside its domain: " + qel_text::number::plain(static_cast<double>(count)));

  qel_design::fins::TubeFinSet tubes;
  tubes.count = 6;
  tubes.length_m = 0.1;
  tubes.outer_radius_m = 0.02;
  tubes.thickness_m = 0.001;
  auto rocket = support::rocket({support::stage(
      "s",
      {support::component("nose", support::nose(0.2, 0.04)),
       support::component("body", support::tube(0.6, 0.04), std::nullopt,
                          {support::component("tubes", tubes, qel_design::tree::Position::Bottom{0.0})})})});
  rocket.configurations = {qel_design::config::Configuration{"none", "", {}}};
  auto assembly = std::make_shared<const qel_design::config::Assembly>(rocket.assemble("none").value());
  auto table = qel_aero::table::DragTable::from_csv("0,0.5\n2,0.5\n").value();
  auto model = std::make_shared<const qel_aero::model::AeroModel>(
      qel_aero::model::AeroModel::create(assembly->layout).value().with_drag_table(table));
  const Vehicle tubed = Vehicle::lit(assembly, model, {}).value();
  ASSERT_TRUE(tubed.aerodynamics(air, Vector3d(1, 0, 0.79 * 340.0), Vector3d::Zero(), cg, no_motors));
  const auto fast = tubed.aerodynamics(air, Vector3d(0, 0, 0.85 * 340.0), Vector3d::Zero(), cg, no_motors);
  ASSERT_FALSE(fast.has_value());
  EXPECT_EQ(fast.error().to_string(), "Mach 0.85 is outside the tube-fin model's range [0, 0.8)");
}

TEST(VehicleEvaluate, ThinAirAndDescent) {
  const Vehicle v = single_stage().lit({0.0});
  const State s = moving(Vector3d(3, -2, -40), Vector3d(1, 2, 3), attitude(0.3, 1.1));
  // No air: no loads and no canopy drag; the speed is still reported.
  const Environment empty = plain(9.81, vacuum());
  const Evaluation free = coast(v, empty, Phase::Free, s, 2.0);
  EXPECT_GT(free.airspeed_m_s, 30.0);
  EXPECT_EQ(free.dynamic_pressure_pa, 0.0);
  EXPECT_EQ(free.angle_of_attack_rad, 0.0);
  const Evaluation falling = coast(v, empty, Phase::Descent, s, 2.0);
  EXPECT_TRUE(acceleration_of(falling).isApprox(Vector3d(0, 0, -9.81), 1e-13));
  EXPECT_DOUBLE_EQ(falling.airspeed_m_s, s.velocity_enu_m_s.norm());
  EXPECT_EQ(falling.dynamic_pressure_pa, 0.0);
  EXPECT_EQ(falling.recovery_drag_area_m2, 2.0);

  // Under a canopy in air: drag against the CG's air-relative velocity, the attitude and the
  // body rates held.
  const Environment calm = plain(9.81);
  const Evaluation e = coast(v, calm, Phase::Descent, s, 2.0);
  const double rho = calm.atmosphere()->air(e.height_above_ground_m + 100.0)->density_kg_m3;
  const Vector3d v_cg = s.velocity_enu_m_s;  // no body rates in descent, no burn
  EXPECT_TRUE(e.cg_velocity_enu_m_s.isApprox(v_cg, 1e-15));
  const Vector3d expected = Vector3d(0, 0, -9.81) - 0.5 * rho * 2.0 * v_cg.norm() * v_cg / e.mass.mass_kg;
  EXPECT_TRUE(acceleration_of(e).isApprox(expected, 1e-12));
  for (std::size_t i = state::offset::attitude; i < State::size; ++i) EXPECT_EQ(e.derivative[i], 0.0);
  EXPECT_EQ(e.axial_coefficient, 0.0);
  EXPECT_EQ(coast(v, calm, Phase::Free, s, 2.0).recovery_drag_area_m2, 0.0);
}

// A wind that blows the same everywhere, whatever its numbers.
class FixedWind final : public qel_atmos::wind::Wind {
 public:
  explicit FixedWind(Vector3d velocity) : velocity_(velocity) {}
  std::string debug_text() const override { return "fixed wind"; }
  std::expected<qel_atmos::wind::WindVelocity, qel_atmos::error::AtmosError> wind(double) const override {
    return qel_atmos::wind::WindVelocity{velocity_};
  }
  std::vector<qel_atmos::wind::DirectionTurn> direction_turns() const override { return {}; }

 private:
  Vector3d velocity_;
};

TEST(VehicleEvaluate, RefusesAirAndWindThatAreNotPhysical) {
  const Vehicle v = single_stage().lit({0.0});
  const State s = moving(Vector3d(0, 0, 50));
  // The height the air is asked at: the CG's ellipsoidal height, the sea-level offset being 0.
  const double height = coast(v, standard(), Phase::Free, s).height_above_ground_m + 100.0;
  const qel_atmos::air::Air good{288.15, 101325, 1.225, 340.3, 1.8e-5};
  auto with = [&](auto change) {
    qel_atmos::air::Air a = good;
    change(a);
    return a;
  };
  using Air = qel_atmos::air::Air;
  struct Case {
    Air air;
    Vector3d wind;
    std::string words;  // empty: accepted
  };
  const Case cases[] = {
      {good, Vector3d(3, 0, 0), ""},
      // Zero density and pressure pass.
      {with([](Air& a) {
         a.density_kg_m3 = 0;
         a.pressure_pa = 0;
       }),
       Vector3d::Zero(), ""},
      {with([](Air& a) { a.density_kg_m3 = -1e-9; }), Vector3d::Zero(),
       "height above sea level, m, at which the air's density is negative or not finite"},
      {with([](Air& a) { a.pressure_pa = inf; }), Vector3d::Zero(),
       "height above sea level, m, at which the air's pressure is negative or not finite"},
      {with([](Air& a) { a.temperature_k = 0; }), Vector3d::Zero(),
       "height above sea level, m, at which the air's temperature is zero, negative or not finite"},
      {with([](Air& a) { a.speed_of_sound_m_s = quiet_nan; }), Vector3d::Zero(),
       "height above sea level, m, at which the air's speed of sound is zero, negative or not finite"},
      {with([](Air& a) { a.viscosity_pa_s = -1; }), Vector3d::Zero(),
       "height above sea level, m, at which the air's viscosity is zero, negative or not finite"},
      {good, Vector3d(0, quiet_nan, 0),
       "height above sea level, m, at which the wind's velocity is not finite"},
  };
  for (const auto& c : cases) {
    const Environment env = Environment::with_wind(
        Environment::with_atmosphere(standard(), std::make_shared<const FixedAir>(c.air)),
        std::make_shared<const FixedWind>(c.wind));
    const auto e = v.evaluate(env, coast_start_s, coast_end_s, 0, Phase::Free, s, 0, 10.0);
    if (c.words.empty()) {
      EXPECT_TRUE(e.has_value()) << e.error().to_string();
    } else {
      ASSERT_FALSE(e.has_value());
      EXPECT_EQ(e.error().to_string(),
                c.words + " is outside its domain: " + qel_text::number::plain(height));
    }
  }
  // Air moving with the vehicle: no airspeed, no loads.
  const Evaluation carried =
      coast(v, Environment::with_wind(standard(), std::make_shared<const FixedWind>(s.velocity_enu_m_s)),
            Phase::Free, s);
  EXPECT_EQ(carried.airspeed_m_s, 0.0);
  EXPECT_EQ(carried.dynamic_pressure_pa, 0.0);
}

TEST(VehicleEvaluate, AllocatesNothing) {
  const Vehicle v = single_stage().lit({0.0});
  const Environment env =
      Environment::with_wind(standard(), std::make_shared<const FixedWind>(Vector3d(4, -2, 0)));
  const State rising = moving(Vector3d(3, 1, 120), Vector3d(0.1, -0.2, 2.0), attitude(0.1, 1.4));
  struct Call {
    Phase phase;
    double start, end, t;
  };
  const Call calls[] = {{Phase::Pad, 0, 0.1, 0.05},
                        {Phase::Rail, 0, 0.1, 0.05},
                        {Phase::Free, 0.1, 0.5, 0.3},
                        {Phase::Free, coast_start_s, coast_end_s, 10},
                        {Phase::Descent, coast_start_s, coast_end_s, 10}};
  for (const auto& c : calls) {
    ASSERT_TRUE(v.evaluate(env, c.start, c.end, 1.0, c.phase, rising, 0.1, c.t).has_value());
    const std::size_t before = support::allocations.load();
    const auto e = v.evaluate(env, c.start, c.end, 1.0, c.phase, rising, 0.1, c.t);
    EXPECT_EQ(support::allocations.load() - before, 0u) << "phase " << static_cast<int>(c.phase);
    EXPECT_TRUE(e.has_value());
  }
}

TEST(FreeMotion, RefusesASingularInertia) {
  MassState m;
  m.mass_kg = 1;
  m.cg_m = Vector3d(0, 0, -0.5);
  struct Case {
    Matrix3d inertia;
    std::string text;
  };
  const Case cases[] = {
      {Matrix3d::Zero(), "determinant of the inertia about the center of mass is outside its domain: 0"},
      {Vector3d(-1, 1, 2).asDiagonal(),
       "determinant of the inertia about the center of mass is outside its domain: -2"},
      {Vector3d(inf, 1, 1).asDiagonal(),
       "determinant of the inertia about the center of mass is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    m.inertia_cg_kg_m2 = c.inertia;
    const auto motion = free_motion(m, Vector3d(0.1, 0, 0), ForceTerms{});
    ASSERT_FALSE(motion.has_value());
    EXPECT_EQ(motion.error().to_string(), c.text);
  }
}

// Torque-free: without gravity, air or thrust the CG does not accelerate and the body rates
// follow Euler's equations about the CG.
TEST(VehicleEvaluate, TorqueFreeMotionFollowsEuler) {
  const Vehicle v = single_stage().lit({0.0});
  const Environment nothing = plain(0.0, vacuum());
  const Vector3d omega(0.3, -0.2, 1.5);
  const State s = moving(Vector3d(5, 1, 20), omega, attitude(0.2, 1.0, 0.4));
  const Evaluation e = coast(v, nothing, Phase::Free, s);
  const Vector3d c = e.mass.cg_m;
  ASSERT_LT(c[2], -0.1);
  const Vector3d omega_dot = body_rate_rate_of(e);
  // The CG's acceleration: the origin's, in body axes, plus the rotation's terms.
  const StateQuaternion& q = s.attitude;
  const Vector3d a_o = qel_core::attitude::rotate(state::to_core(StateQuaternion(q[0], -q[1], -q[2], -q[3])),
                                                  acceleration_of(e));
  const Vector3d a_cg = a_o + omega_dot.cross(c) + omega.cross(omega.cross(c));
  EXPECT_LT(a_cg.norm(), 1e-12);
  const Matrix3d& i = e.mass.inertia_cg_kg_m2;
  const Vector3d euler = i * omega_dot + omega.cross(i * omega);
  EXPECT_LT(euler.norm(), 1e-13 * (i * omega).norm());
}

// Gravity alone turns nothing about the CG.
TEST(VehicleEvaluate, GravityAloneGivesNoAngularAcceleration) {
  const Vehicle v = single_stage().lit({0.0});
  const Evaluation e = coast(v, plain(9.81, vacuum()), Phase::Free,
                             moving(Vector3d(20, 0, 10), Vector3d::Zero(), attitude(1.0, 0.6, 0.3)));
  EXPECT_LT(body_rate_rate_of(e).norm(), 1e-13);
  EXPECT_TRUE(acceleration_of(e).isApprox(Vector3d(0, 0, -9.81), 1e-13));
}

// A stable rocket at a small angle of attack turns its nose toward its air-relative velocity,
// and a spinning one with uncanted fins slows its spin.
TEST(VehicleEvaluate, StaticStabilityAndRollDamping) {
  const Vehicle v = single_stage().lit({0.0});
  const Environment calm = plain(9.81);
  const StateQuaternion up = attitude(0, std::numbers::pi / 2);
  for (const Vector3d& velocity : {Vector3d(4, 0, 100), Vector3d(0, -3, 80), Vector3d(-2, 2, 120)}) {
    const State s = moving(velocity, Vector3d::Zero(), up);
    const Evaluation e = coast(v, calm, Phase::Free, s);
    EXPECT_GT(e.angle_of_attack_rad, 0.0);
    EXPECT_LT(e.angle_of_attack_rad, 0.05);
    // The nose's rate of turn, ω̇ × ẑ in the launch frame, leans toward the lateral velocity.
    const Vector3d lean = s.point_enu_m(body_rate_rate_of(e).cross(Vector3d(0, 0, 1))) - s.position_enu_m;
    EXPECT_GT(lean.dot(Vector3d(velocity[0], velocity[1], 0)), 0.0) << velocity.transpose();
  }
  const Evaluation spinning =
      coast(v, calm, Phase::Free, moving(Vector3d(0, 0, 100), Vector3d(0, 0, 10), up));
  EXPECT_LT(body_rate_rate_of(spinning)[2], 0.0);
  const Evaluation reverse =
      coast(v, calm, Phase::Free, moving(Vector3d(0, 0, 100), Vector3d(0, 0, -10), up));
  EXPECT_GT(body_rate_rate_of(reverse)[2], 0.0);
}

}  // namespace
}  // namespace qel_sim::dynamics
