/*
 * Tests for motor configurations. ignition_times_s is checked as it resolves each placed motor's
 * firing time from launch, clock, burnout-chain and stage-separation ignitions. PlacedMotor and
 * Assembly mass properties are checked before, during and after a burn. Rocket::assemble is
 * checked as it places motors into cluster tubes, offset tubes and rolled pod copies, and as it
 * refuses bad configurations with exact error texts. Small helpers build a triangular-thrust
 * motor, hand-made PlacedMotors, and a two-stage rocket whose configuration "c" carries the motor
 * entries that each test edits.
 */
#include "qel_design/config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "support/design.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_design::config {
namespace {

// A motor whose curve ends at `burn_s`.
std::shared_ptr<const qel_motor::motor::SolidMotor> motor(double burn_s) {
  // The thrust curve rises to its peak at mid-burn and ends exactly at burn_s, so a
  // burnout-chained ignition in the cases below lands at the waited-on motor's ignition plus
  // burn_s plus its delay.
  return support::envelope_motor({0.0, burn_s / 2, burn_s}, {0.0, 100.0, 0.0}, 0.029, 0.1, 0.05, 0.1);
}

// Builds a PlacedMotor by hand, without assembling a rocket, so ignition_times_s can be fed any
// order of motors and mounts; the mount id goes both into the configuration entry and the placed
// motor.
PlacedMotor placed(std::string mount, Ignition ignition, double burn_s = 3.0, bool never_lights = false,
                   std::size_t stage = 0) {
  PlacedMotor p;
  p.mounted.mount = mount;
  p.mounted.motor = motor(burn_s);
  p.mounted.ignition = ignition;
  p.mount = mount;
  p.stage = stage;
  // A Never ignition is marked as never lighting just like a failed tube, so the honour flag below
  // governs both alike.
  p.never_lights = never_lights || std::holds_alternative<Ignition::Never>(ignition.value);
  return p;
}

using Times = std::vector<std::optional<double>>;

// Table of ignition-time cases; with the default 3 s burn, "burnout after" gives b = 0 + 3 + 1 = 4
// whichever of a and b is listed first.
TEST(IgnitionTimes, Cases) {
  // An empty SeparationTime; the "separation unknown" case shows that an ignition waiting on it
  // resolves to nullopt.
  const SeparationTime none;
  const SeparationTime at_ten = [](std::size_t) -> std::optional<double> { return 10.0; };
  struct Case {
    const char* name;
    std::vector<PlacedMotor> motors;
    // Whether never_lights is respected; when false, a Never motor is timed as though it lit at
    // launch ("never not honoured" gives a = 0, b = 4).
    bool honour;
    const SeparationTime* separation;
    Times expected;
  };
  // "chain listed backwards" uses 2 s burns: a = 0, b = 0 + 2 = 2, c = 2 + 2 = 4, so resolution
  // does not depend on list order. In "failed first tube skipped" n waits on mount m, whose only
  // working tube lights at 1 s, so n = 1 + 3 = 4. When every tube of m fails, n never gets a time.
  // Cycles and self-waits give nullopt even with honour false.
  const Case cases[] = {
      {"empty", {}, true, &none, {}},
      {"launch and time",
       {placed("a", Ignition::Launch{}), placed("b", Ignition::Time{2.5})},
       true,
       &none,
       {0.0, 2.5}},
      {"burnout after",
       {placed("a", Ignition::Launch{}), placed("b", Ignition::Burnout{"a", 1.0})},
       true,
       &none,
       {0.0, 4.0}},
      {"burnout before",
       {placed("b", Ignition::Burnout{"a", 1.0}), placed("a", Ignition::Launch{})},
       true,
       &none,
       {4.0, 0.0}},
      {"chain listed backwards",
       {placed("c", Ignition::Burnout{"b", 0.0}, 2.0), placed("b", Ignition::Burnout{"a", 0.0}, 2.0),
        placed("a", Ignition::Launch{}, 2.0)},
       true,
       &none,
       {4.0, 2.0, 0.0}},
      {"cycle",
       {placed("a", Ignition::Burnout{"b", 0.0}), placed("b", Ignition::Burnout{"a", 0.0})},
       false,
       &none,
       {std::nullopt, std::nullopt}},
      {"waits on itself", {placed("a", Ignition::Burnout{"a", 0.0})}, false, &none, {std::nullopt}},
      {"failed first tube skipped",
       {placed("m", Ignition::Launch{}, 3.0, true), placed("m", Ignition::Time{1.0}),
        placed("n", Ignition::Burnout{"m", 0.0})},
       true,
       &none,
       {std::nullopt, 1.0, 4.0}},
      {"both tubes failed",
       {placed("m", Ignition::Launch{}, 3.0, true), placed("m", Ignition::Launch{}, 3.0, true),
        placed("n", Ignition::Burnout{"m", 0.0})},
       true,
       &none,
       {std::nullopt, std::nullopt, std::nullopt}},
      {"never honoured",
       {placed("a", Ignition::Never{}), placed("b", Ignition::Burnout{"a", 1.0})},
       true,
       &none,
       {std::nullopt, std::nullopt}},
      {"never not honoured",
       {placed("a", Ignition::Never{}), placed("b", Ignition::Burnout{"a", 1.0})},
       false,
       &none,
       {0.0, 4.0}},
      {"separation unknown", {placed("a", Ignition::Separation{0.5})}, true, &none, {std::nullopt}},
      {"separation known", {placed("a", Ignition::Separation{0.5})}, true, &at_ten, {10.5}},
  };
  // The case name goes into the failure message, so a failing row can be told apart.
  for (const Case& c : cases) {
    EXPECT_EQ(ignition_times_s(c.motors, c.honour, *c.separation), c.expected) << c.name;
  }
}

// The separation callback is called once per Separation motor with that motor's stage index, in
// list order; stage 1 answers 3.0 s, so a lights at 3.0 + 0.0, while stage 2 answers nothing and b
// stays unresolved.
TEST(IgnitionTimes, SeparationAsksForTheMotorsStage) {
  std::vector<std::size_t> asked;
  const SeparationTime record = [&](std::size_t stage) -> std::optional<double> {
    asked.push_back(stage);
    return stage == 1 ? std::optional<double>(3.0) : std::nullopt;
  };
  const std::vector<PlacedMotor> motors = {placed("a", Ignition::Separation{0.0}, 3.0, false, 1),
                                           placed("b", Ignition::Separation{0.0}, 3.0, false, 2)};
  EXPECT_EQ(ignition_times_s(motors, true, record), (Times{3.0, std::nullopt}));
  EXPECT_EQ(asked, (std::vector<std::size_t>{1, 2}));
}

// mass_properties_lit takes the motor's ignition time, or nullopt if it never lights, and the
// flight time; the motor's state is looked up at flight time minus ignition, and nothing is burnt
// before ignition.
TEST(PlacedMotor, MassIsLoadedUntilIgnition) {
  PlacedMotor p = placed("a", Ignition::Launch{});
  p.position_m = {0.01, 0.02, -1.31};
  // Unlit, so even at 5 s the motor is in its launch (loaded) state.
  const auto loaded = p.mass_properties_lit(std::nullopt, 5.0);
  const auto before = p.mass_properties_lit(2.0, 1.0);
  // Ignited at 2 s and asked at 3 s, the motor is 1 s into its burn, matching state(1.0) below.
  const auto burning = p.mass_properties_lit(2.0, 3.0);
  const auto state0 = p.mounted.motor->state(0.0);
  const auto state1 = p.mounted.motor->state(1.0);
  EXPECT_EQ(loaded.mass_kg, state0.total_mass_kg);
  EXPECT_EQ(before, loaded);
  EXPECT_EQ(burning.mass_kg, state1.total_mass_kg);
  EXPECT_EQ(burning.cg_m.x(), 0.01);
  EXPECT_EQ(burning.cg_m.y(), 0.02);
  // The motor's own centre of mass is measured along +z from its placed position, so the two add.
  EXPECT_EQ(burning.cg_m.z(), -1.31 + state1.total_cg_m);
  EXPECT_EQ(burning.inertia_kg_m2(0, 0), state1.total_transverse_inertia_kg_m2);
  EXPECT_EQ(burning.inertia_kg_m2(2, 2), state1.total_axial_inertia_kg_m2);
  // The motor's inertia is diagonal: transverse on x and y, axial on z, with no cross terms.
  EXPECT_EQ(burning.inertia_kg_m2(0, 1), 0.0);
}

// A default Ignition is a launch ignition; Never, a clock time and a separation, even at zero, are
// not.
TEST(Ignition, IsLaunch) {
  const Ignition ignitions[] = {Ignition(), Ignition::Never{}, Ignition::Time{0.0},
                                Ignition::Separation{0.0}};
  EXPECT_TRUE(ignitions[0].is_launch());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(ignitions[i].is_launch()) << i;
}

}  // namespace
}  // namespace qel_design::config

namespace qel_design::config {
namespace {

using support::component;
using tree::Component;
using tree::Position;
using tree::Rocket;

// A body tube with a 0.001 m wall.
Component body(std::string id, double length_m, double radius_m) {
  return component(std::move(id), support::tube(length_m, radius_m, 0.001));
}

// An inner tube standing at the bottom of its parent, marked as a motor mount with 0.01 m
// overhang. Each cluster entry is one tube's (x, y) offset, and an empty cluster gives a single
// tube. offset_m and angle_rad move the whole tube off the axis: 0.05 m at pi/2 places it at
// (about 0, 0.05).
Component mount_tube(std::string id, double length_m, double radius_m,
                     std::vector<std::array<double, 2>> cluster = {}, double offset_m = 0.0,
                     double angle_rad = 0.0) {
  parts::InnerTube t = support::inner(length_m, radius_m, 0.0005, std::move(cluster));
  t.radial_offset_m = offset_m;
  t.angle_rad = angle_rad;
  Component c = component(std::move(id), t, Position::Bottom{0.0});
  c.motor_mount = MotorMount{0.01};
  return c;
}

// A configuration entry for one motor in `mount`; the designation and dimensions are fixed, and
// the default ignition is a launch.
MountedMotor entry(std::string mount, Ignition ignition = {}, double burn_s = 3.0) {
  MountedMotor m;
  m.mount = std::move(mount);
  m.designation = "X";
  m.diameter_m = 0.029;
  m.length_m = 0.1;
  m.motor = motor(burn_s);
  m.ignition = std::move(ignition);
  return m;
}

// A 1 m nose, then stage "a" with a 0.3 m tube holding `mounts`, then stage "b" with a tube.
Rocket two_stages(std::vector<Component> mounts, std::vector<MountedMotor> motors) {
  // The 0.3 m tube follows the 1 m nose, so it spans stations 1.0 to 1.3, and mounts placed at its
  // bottom end at 1.3.
  Component t = body("t", 0.3, 0.05);
  t.children = std::move(mounts);
  Rocket r = support::rocket({support::stage("a", {component("nose", support::nose(1.0, 0.05)), t}),
                              support::stage("b", {body("u", 0.5, 0.05)})});
  r.configurations = {Configuration{"c", "", std::move(motors)}};
  return r;
}

// Gives the text of the error that assembling configuration "c" fails with, or "no error" when it
// succeeds.
std::string placing_error(const Rocket& r) { return support::error_of(r.assemble("c"), "no error"); }

// A three-tube cluster plus a single side tube gives four placed motors, the cluster's first in
// tube order.
TEST(PlaceMotors, Positions) {
  const double pi = std::numbers::pi;
  Rocket r = two_stages({mount_tube("mmt", 0.3, 0.015, {{0.02, 0.0}, {-0.02, 0.0}, {0.0, 0.02}}),
                         mount_tube("side", 0.3, 0.01, {}, 0.05, pi / 2)},
                        {entry("mmt"), entry("side")});
  // Marks tube index 1 of the cluster as failed, so only that placed motor gets never_lights.
  r.configurations[0].motors[0].failed_tubes = {1};
  const auto a = r.assemble("c");
  ASSERT_TRUE(a.has_value()) << a.error().to_string();
  ASSERT_EQ(a->motors.size(), 4u);
  EXPECT_EQ(a->configuration, "c");
  for (std::size_t k = 0; k < 3; ++k) {
    const PlacedMotor& m = a->motors[k];
    EXPECT_EQ(m.tube, k);
    EXPECT_EQ(m.mount, "mmt");
    EXPECT_EQ(m.stage, 0u);
    EXPECT_EQ(m.never_lights, k == 1);
    // The mount ends at station 1.3; the motor stands 0.01 m out of it.
    EXPECT_EQ(m.position_m[2], -(1.0 + 0.3 + 0.01));
  }
  EXPECT_EQ(a->motors[0].position_m[0], 0.02);
  EXPECT_EQ(a->motors[1].position_m[0], -0.02);
  EXPECT_EQ(a->motors[2].position_m[1], 0.02);
  // cos(pi/2) is not exactly zero in doubles, so the side tube's x is only near 0.
  EXPECT_NEAR(a->motors[3].position_m[0], 0.0, 1e-17);
  EXPECT_EQ(a->motors[3].position_m[1], 0.05);
}

// A four-pod set at 0.1 m holds a copy of the mount in each pod, so the one configuration entry
// gives four placed motors.
TEST(PlaceMotors, MountInARolledCopy) {
  const double pi = std::numbers::pi;
  Component pod_tube = body("pt", 0.3, 0.02);
  pod_tube.children = {mount_tube("m", 0.2, 0.01, {}, 0.05, pi / 2)};
  parts::PodSet pods;
  pods.count = 4;
  pods.radial_offset_m = 0.1;
  const Component pod_set = component("p", pods, Position::Top{0.0}, {pod_tube});
  Rocket r = two_stages({pod_set}, {entry("m")});
  const auto a = r.assemble("c");
  ASSERT_TRUE(a.has_value()) << a.error().to_string();
  ASSERT_EQ(a->motors.size(), 4u);
  // Pod 1 is rolled by 90°: its offset is (0, 0.1), and the mount's own (0, 0.05) turns to (-0.05, 0).
  EXPECT_NEAR(a->motors[1].position_m[0], -0.05, 1e-15);
  EXPECT_NEAR(a->motors[1].position_m[1], 0.1, 1e-15);
  // Pod 0 is not rolled: its offset (0.1, 0) plus the mount's (0, 0.05) gives (0.1, 0.05).
  EXPECT_NEAR(a->motors[0].position_m[0], 0.1, 1e-15);
  EXPECT_NEAR(a->motors[0].position_m[1], 0.05, 1e-15);
}

TEST(PlaceMotors, Refusals) {
  using support::inf;
  // Builds a valid base rocket (mmt with three cluster tubes, mmt2 with one tube, one motor in
  // mmt), then applies a single change, so each refusal comes from that change alone.
  auto with = [](auto change) {
    Rocket r = two_stages({mount_tube("mmt", 0.3, 0.015, {{0.01, 0.0}, {-0.01, 0.0}, {0.0, 0.01}}),
                           mount_tube("mmt2", 0.3, 0.015)},
                          {entry("mmt")});
    change(r);
    return r;
  };
  auto motors = [](Rocket& r) -> std::vector<MountedMotor>& { return r.configurations[0].motors; };
  struct Case {
    const char* name;
    Rocket rocket;
    std::string error;
  };
  // Errors about a mount are prefixed with its id. Failed-tube indices must be below the mount's
  // tube count (3 here) and named once: 2^32 is reported as given, and a repeated 0 is reported by
  // its value.
  const Case cases[] = {
      {"missing mount", with([&](Rocket& r) { motors(r)[0].mount = "x"; }), "no motor mount has the id `x`"},
      {"zero diameter", with([&](Rocket& r) { motors(r)[0].diameter_m = 0.0; }),
       "mmt: motor diameter (m) is outside its domain: 0"},
      {"infinite length", with([&](Rocket& r) { motors(r)[0].length_m = inf; }),
       "mmt: motor length (m) is outside its domain: inf"},
      {"not a mount", with([&](Rocket& r) { motors(r)[0].mount = "t"; }),
       "t: configuration c puts a motor here, but it is not a motor mount"},
      {"two in one mount", with([&](Rocket& r) { motors(r).push_back(entry("mmt")); }),
       "mmt: configuration c puts two motors in this mount"},
      {"overhang",
       with([&](Rocket& r) { r.stages[0].components[1].children[0].motor_mount->overhang_m = inf; }),
       "mmt: motor overhang (m) is outside its domain: inf"},
      {"negative time", with([&](Rocket& r) { motors(r)[0].ignition = Ignition::Time{-1.0}; }),
       "mmt: ignition time after launch (s) is outside its domain: -1"},
      {"negative delay", with([&](Rocket& r) { motors(r)[0].ignition = Ignition::Separation{-2.0}; }),
       "mmt: ignition delay (s) is outside its domain: -2"},
      {"failed tube out of range", with([&](Rocket& r) { motors(r)[0].failed_tubes = {3}; }),
       "mmt: failed tube (index into the mount's tubes, each named once) is outside its domain: 3"},
      {"failed tube past 32 bits", with([&](Rocket& r) { motors(r)[0].failed_tubes = {4294967296}; }),
       "mmt: failed tube (index into the mount's tubes, each named once) is outside its domain: 4294967296"},
      {"failed tube twice", with([&](Rocket& r) { motors(r)[0].failed_tubes = {0, 0}; }),
       "mmt: failed tube (index into the mount's tubes, each named once) is outside its domain: 0"},
      {"burnout of an empty mount", with([&](Rocket& r) {
         motors(r)[0].ignition = Ignition::Burnout{"mmt2", 0.0};
         motors(r).push_back(entry("mmt2", Ignition::Burnout{"mmt", 0.0}));
         // Erasing index 1 removes the entry just pushed, so mmt2 ends up holding no motor while
         // mmt still waits on its burnout.
         motors(r).erase(motors(r).begin() + 1);
       }),
       "mmt: configuration c lights this motor at the burnout of mount mmt2, which holds no motor in it"},
      {"burnout cycle", with([&](Rocket& r) {
         motors(r)[0].ignition = Ignition::Burnout{"mmt2", 0.0};
         // mmt waits on mmt2's burnout and mmt2 on mmt's, closing a two-link loop.
         motors(r).push_back(entry("mmt2", Ignition::Burnout{"mmt", 0.0}));
       }),
       "mmt: configuration c lights this motor by a chain of burnouts that comes back to it"},
      {"unknown configuration", with([&](Rocket& r) { r.configurations[0].id = "d"; }),
       "no configuration has the id `c`"},
  };
  for (const Case& c : cases) EXPECT_EQ(placing_error(c.rocket), c.error) << c.name;

  // A separation ignition needs a stage aft of the mount's.
  Rocket aft_mount = with([&](Rocket& r) { motors(r)[0].ignition = Ignition::Separation{0.0}; });
  // In the base rocket the mount sits in stage a, and stage b is aft of it to separate.
  EXPECT_EQ(placing_error(aft_mount), "no error");
  // Swapping tube t (stage a's component 1) with stage b's only body puts the mount in the last
  // stage.
  std::swap(aft_mount.stages[0].components[1], aft_mount.stages[1].components[0]);
  EXPECT_EQ(placing_error(aft_mount),
            "mmt: configuration c lights this motor at its stage's separation, but no stage is aft of it to "
            "separate");
  // Negative zero is a time; the smallest negative is not.
  Rocket zero = with([&](Rocket& r) { motors(r)[0].ignition = Ignition::Time{-0.0}; });
  EXPECT_EQ(placing_error(zero), "no error");
  Rocket tiny = with([&](Rocket& r) { motors(r)[0].ignition = Ignition::Time{-1e-300}; });
  const auto refused = tiny.assemble("c");
  ASSERT_FALSE(refused.has_value());
  // The refusal is a Within wrapping a Domain; reading the Domain's value confirms the exact
  // number given is the one refused.
  const auto* within = refused.error().as<error::Within>();
  ASSERT_NE(within, nullptr);
  EXPECT_EQ(within->inner->as<error::Domain>()->value, -1e-300);
}

// mmt lights at launch and mmt2 never does; with_motors builds the expected result by combining
// the structure with each motor at the given burn time.
TEST(Assembly, MassPropertiesOverTime) {
  Rocket r = two_stages({mount_tube("mmt", 0.3, 0.015), mount_tube("mmt2", 0.3, 0.015)},
                        {entry("mmt"), entry("mmt2", Ignition::Never{})});
  const auto a = r.assemble("c");
  ASSERT_TRUE(a.has_value()) << a.error().to_string();
  const PlacedMotor& lit = a->motors[0];
  const PlacedMotor& never = a->motors[1];
  auto with_motors = [&](double lit_tau, double never_tau) {
    return mass::MassProperties::combine(
        mass::MassProperties::combine(a->layout.structural, lit.mass_properties_lit(0.0, lit_tau)),
        never.mass_properties_lit(0.0, never_tau));
  };
  // A negative time and NaN both give the launch-time properties.
  EXPECT_EQ(a->mass_properties(-5.0), a->mass_properties(0.0));
  EXPECT_EQ(a->mass_properties(std::numeric_limits<double>::quiet_NaN()), a->mass_properties(0.0));
  // At 1 s the lit motor is 1 s into its burn, while the Never motor stays at burn time 0, i.e.
  // loaded.
  EXPECT_EQ(a->mass_properties(1.0), with_motors(1.0, 0.0));
  EXPECT_LT(a->mass_properties(1.0).mass_kg, a->mass_properties(0.0).mass_kg);

  const std::optional<double> none[] = {std::nullopt, std::nullopt};
  // With both ignitions unknown nothing burns, even at 10 s.
  EXPECT_EQ(a->mass_properties_lit(none, 10.0), with_motors(0.0, 0.0));
  const std::optional<double> at_two[] = {2.0, std::nullopt};
  EXPECT_EQ(a->mass_properties_lit(at_two, 1.0), with_motors(0.0, 0.0));
  // Lit at 2 s, the motor is 1 s into its burn at 3 s.
  EXPECT_EQ(a->mass_properties_lit(at_two, 3.0), with_motors(1.0, 0.0));
  // Past the list's end, motors burn from launch.
  EXPECT_EQ(a->mass_properties_lit(std::span<const std::optional<double>>(), 3.0), with_motors(3.0, 3.0));

  // The lit motor burnt out to its dry mass; the one that never lights stays loaded.
  const mass::MassProperties dry = a->dry_mass_properties();
  // The dry total above the structure is the lit motor's dry mass plus the unlit motor's full
  // launch mass.
  const auto& d = lit.mounted.motor->dry();
  EXPECT_NEAR(dry.mass_kg - a->layout.structural.mass_kg,
              d.mass_kg + never.mass_properties_lit(std::nullopt, 0.0).mass_kg, 1e-15);

  // With no motors the assembly weighs what the structure does.
  Rocket bare = r;
  // Clearing the copy's motors leaves the original rocket's configuration as it was.
  bare.configurations[0].motors.clear();
  const auto empty = bare.assemble("c");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->motors.empty());
  EXPECT_EQ(empty->mass_properties(4.0), empty->layout.structural);
  EXPECT_EQ(empty->dry_mass_properties(), empty->layout.structural);
}

// A whole rocket with a catalog motor, worked out by hand from its parts and the motor's state.
TEST(Assembly, SingleStageWithACatalogMotor) {
  // The shared single-stage rocket from the test support, assembled in its configuration "F52C".
  const Rocket r = support::rockets::single_stage();
  const auto motor = r.configurations[0].motors[0].motor;

  const auto a = r.assemble("F52C");
  ASSERT_TRUE(a.has_value()) << a.error().to_string();
  ASSERT_EQ(a->motors.size(), 1u);
  // The motor's aft end stands 5 mm aft of the motor tube, which ends with the body at 0.85 m.
  EXPECT_EQ(a->motors[0].position_m, (std::array<double, 3>{0.0, 0.0, -(0.85 + 0.005)}));

  // The structure: every part at its place.
  std::vector<mass::MassProperties> own;
  for (const auto& c : a->layout.components) own.push_back(c.own);
  const mass::MassProperties structure = mass::MassProperties::combine(own);
  ASSERT_GT(structure.mass_kg, 0.0);

  // The last time of the motor's thrust curve is taken as its burn length.
  const double burn_s = motor->curve().times_s().back();
  // Checks at launch, at mid-burn, and one second after burnout.
  for (const double t : {0.0, burn_s / 2, burn_s + 1.0}) {
    const qel_motor::motor::MotorState state = motor->state(t);
    const double mm = state.total_mass_kg;
    // The motor's reference point is its aft end at z = -0.855, and its centre of mass lies
    // total_cg_m forward of that.
    const Eigen::Vector3d cm(0.0, 0.0, -0.855 + state.total_cg_m);
    const double total = structure.mass_kg + mm;
    // The combined centre of mass is the mass-weighted mean of the structure's and the motor's.
    const Eigen::Vector3d c = (structure.mass_kg * structure.cg_m + mm * cm) / total;
    // Parallel-axis shift for mass m whose centre sits at `at`: m(|d|² I − d dᵀ), with d measured
    // from the combined centre c.
    auto moved = [&](double m, const Eigen::Vector3d& at) {
      const Eigen::Vector3d d = at - c;
      return Eigen::Matrix3d(m * (d.squaredNorm() * Eigen::Matrix3d::Identity() - d * d.transpose()));
    };
    // Each part's own inertia about its own centre, plus its shift to the combined centre, summed
    // over structure and motor.
    const Eigen::Matrix3d inertia =
        structure.inertia_kg_m2 + moved(structure.mass_kg, structure.cg_m) +
        Eigen::Vector3d(state.total_transverse_inertia_kg_m2, state.total_transverse_inertia_kg_m2,
                        state.total_axial_inertia_kg_m2)
            .asDiagonal()
            .toDenseMatrix() +
        moved(mm, cm);
    const mass::MassProperties got = a->mass_properties(t);
    // Mass is checked with a relative tolerance, inertia with one scaled by the tensor's norm.
    EXPECT_NEAR(got.mass_kg, total, 1e-12 * total) << t;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.cg_m[k], c[k], 1e-12) << t << " " << k;
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(got.inertia_kg_m2(j, k), inertia(j, k), 1e-12 * inertia.norm()) << t << " " << j << k;
      }
    }
  }
  // At burnout only the motor's dry mass is left.
  const mass::MassProperties dry = a->dry_mass_properties();
  const mass::MassProperties spent = a->mass_properties(burn_s + 1.0);
  // A second after burnout, the assembly's mass and centre of mass equal its dry properties.
  EXPECT_NEAR(dry.mass_kg, spent.mass_kg, 1e-12);
  EXPECT_NEAR(dry.cg_m.z(), spent.cg_m.z(), 1e-12);
  EXPECT_NEAR(dry.mass_kg, structure.mass_kg + motor->dry().mass_kg, 1e-12);

  // The mass falls through the burn and never rises.
  double before = a->mass_properties(0.0).mass_kg;
  // Steps of 0.01 s from launch to half a second past burnout; each mass must be no greater than
  // the one before.
  for (double t = 0.01; t <= burn_s + 0.5; t += 0.01) {
    const double now = a->mass_properties(t).mass_kg;
    EXPECT_LE(now, before) << t;
    before = now;
  }
  // Over the burn the mass must fall by more than 0.025 kg in all.
  EXPECT_LT(before, a->mass_properties(0.0).mass_kg - 0.025);
}

// lay_out followed by into_assembly must give the same assembly as assemble does directly.
TEST(Assembly, IntoAssemblyFromALaidOutDesign) {
  Rocket r = two_stages({mount_tube("mmt", 0.3, 0.015)}, {entry("mmt")});
  const auto assembled = r.assemble("c");
  auto laid = r.lay_out();
  ASSERT_TRUE(laid.has_value() && assembled.has_value());
  // Called on a copy of the laid-out design, so the failing lookup leaves `laid` intact for the
  // move below.
  auto missing = LaidOut(*laid).into_assembly("d");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().to_string(), "no configuration has the id `d`");
  auto a = std::move(*laid).into_assembly("c");
  ASSERT_TRUE(a.has_value()) << a.error().to_string();
  EXPECT_EQ(a->mass_properties(1.0), assembled->mass_properties(1.0));
  EXPECT_EQ(a->motors.size(), 1u);
}

}  // namespace
}  // namespace qel_design::config
