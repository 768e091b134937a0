// Pieces and partings, sustainers and the vehicles a flight flew.
#include "qel_sim/staging.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flights.hpp"
#include "qel_sim/pieces.hpp"

namespace qel_sim {
namespace {

using namespace test_support;
using qel_design::config::Assembly;
using qel_design::config::Ignition;
using qel_design::tree::Rocket;
using recovery::Separation;
using recovery::Trigger;

// Assembles the rocket's first configuration; value() is called without a check, so a refused
// assembly stops the test instead of being asserted.
Assembly assembled(const Rocket& rocket) { return rocket.assemble(rocket.configurations.at(0).id).value(); }

// Builds one apogee-triggered separation per boundary, in the order given, with the flag left
// false, so separation i cuts the stack after stack position boundaries[i].
std::vector<Separation> at_boundaries(std::vector<std::size_t> boundaries) {
  std::vector<Separation> out;
  for (const std::size_t b : boundaries) out.push_back(Separation{Trigger::Apogee{}, b, false});
  return out;
}

// Takes the parted flags by value so a braced list such as {1} or {} can be passed. Flag i says
// whether separation i has parted, and the result gives, for each stage, the stage leading the
// body it rides in.
std::vector<std::size_t> leaders(const pieces::Pieces& p, std::vector<char> parted) {
  return p.leaders(parted);
}

// One separation at boundary 0: unparted ({0}), both stages ride under stage 0; parted ({1}),
// stage 1 leads its own body.
TEST(Pieces, TwoStageStackPartsAtItsJoint) {
  const Rocket rocket = support::rockets::two_stage();
  const Assembly assembly = assembled(rocket);
  const auto p = pieces::Pieces::create(rocket, assembly, at_boundaries({0})).value();
  EXPECT_EQ(p.stack(), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(leaders(p, {0}), (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(leaders(p, {1}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(leaders(p, {}), (std::vector<std::size_t>{0, 0}));  // missing flags have not parted
  // Each body spans a single stage, stage 0 and stage 1.
  EXPECT_EQ(p.stage_spans(), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 1}}));
  // The cluster's three tubes and the sustainer's motor.
  EXPECT_EQ(p.motor_pieces(), (std::vector<std::size_t>{1, 1, 1, 0}));
  // Each stage here is its own piece, so every component's piece index must equal its stage.
  for (std::size_t i = 0; i < assembly.layout.components.size(); ++i) {
    EXPECT_EQ(p.component_pieces()[i], assembly.layout.components[i].stage)
        << assembly.layout.components[i].id;
  }

  // The bodies' masses add up to the stack's, before and after any motor burns.
  const auto apart = leaders(p, {1});
  // Samples at launch, at 0.7 s and at 5 s, so the split is checked both before and after the
  // sustainer's 2.8 s ignition.
  for (const double t : {0.0, 0.7, 5.0}) {
    // Ignition times in motor placement order: the three cluster tubes at 0 s, the sustainer at
    // 2.8 s.
    const std::vector<std::optional<double>> ignitions = {0.0, 0.0, 0.0, 2.8};
    const auto nose = p.mass_properties(apart, 0, assembly, ignitions, t);
    const auto booster = p.mass_properties(apart, 1, assembly, ignitions, t);
    const auto stack = assembly.mass_properties_lit(ignitions, t);
    // The tolerance is relative, 1e-12 of the stack's mass, so only rounding may separate the sum
    // from the stack.
    EXPECT_NEAR(nose.mass_kg + booster.mass_kg, stack.mass_kg, 1e-12 * stack.mass_kg) << t;
    // The mass-weighted mean of the two bodies' centres of gravity must land within 1e-12 m of the
    // stack's.
    const Eigen::Vector3d moment = nose.mass_kg * nose.cg_m + booster.mass_kg * booster.cg_m;
    EXPECT_LT((moment / stack.mass_kg - stack.cg_m).norm(), 1e-12) << t;
    // Together they are the stack.
    const auto together = p.mass_properties(leaders(p, {0}), 0, assembly, ignitions, t);
    EXPECT_NEAR(together.mass_kg, stack.mass_kg, 1e-12 * stack.mass_kg);
  }
}

// Separations at boundaries 1 then 0 over the stack {0, 2, 1}. Parting only the first (flags {1,
// 0}) cuts between stages 2 and 1, so stage 1 leads itself while stage 2 rides with stage 0.
// Parting both gives each stage its own body.
TEST(Pieces, ThreeStageStackListedTailFirst) {
  const Rocket rocket = three_stage();
  const auto p = pieces::Pieces::create(rocket, assembled(rocket), at_boundaries({1, 0})).value();
  EXPECT_EQ(p.stack(), (std::vector<std::size_t>{0, 2, 1}));
  EXPECT_EQ(leaders(p, {1, 0}), (std::vector<std::size_t>{0, 1, 0}));
  EXPECT_EQ(leaders(p, {1, 1}), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(p.stage_spans(), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {2, 2}, {1, 1}}));
}

// The parallel booster is not in the stack. Stage 1 hangs off stage 0 (parents) with side flag 1,
// and parting separation 0 frees it as its own body.
TEST(Pieces, ParallelStageHangsOnThePieceOfItsTube) {
  const Rocket rocket = support::rockets::two_stage_with_parallel_booster();
  const auto p = pieces::Pieces::create(rocket, assembled(rocket), at_boundaries({0})).value();
  EXPECT_EQ(p.stack(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(p.parents(), (std::vector<std::optional<std::size_t>>{std::nullopt, 0}));
  EXPECT_EQ(p.side(), (std::vector<char>{0, 1}));
  EXPECT_EQ(leaders(p, {0}), (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(leaders(p, {1}), (std::vector<std::size_t>{0, 1}));
  // The cluster's tubes in each of the two pods.
  EXPECT_EQ(p.motor_pieces(), (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 0}));
}

// A mass override on stage 1, which forms a piece on its own, must yield exactly one mass entry
// for that piece, carrying the override's 0.75 kg.
TEST(Pieces, StageOverridesInOnePieceAreCountedOnce) {
  Rocket rocket = support::rockets::two_stage();
  rocket.stages.at(1).overrides.mass_kg = 0.75;
  const Assembly assembly = assembled(rocket);
  const auto p = pieces::Pieces::create(rocket, assembly, at_boundaries({0})).value();
  ASSERT_EQ(p.masses().at(1).size(), 1u);
  EXPECT_EQ(p.masses()[1][0].mass_kg, 0.75);
}

// Refusals; the cuts a checked set-up never makes come from an assembly altered by hand.
TEST(Pieces, Refusals) {
  const Rocket rocket = support::rockets::two_stage();
  const Assembly plain = assembled(rocket);

  Assembly no_parts = plain;
  no_parts.layout.stages.at(1).carrier_stage = 0;  // a parallel stage of which nothing hangs on another

  Rocket overridden = rocket;
  overridden.stages.at(0).overrides.mass_kg = 1.0;
  Assembly across = plain;  // the booster's fins counted in the sustainer's stage
  // Moving the booster's fins into stage 0 makes the overridden stage straddle the parting at
  // boundary 0, so its override cannot be placed in one piece.
  for (auto& c : across.layout.components) {
    if (c.id == "bfins") c.stage = 0;
  }

  // Motor 3 is the one in piece 0. Giving it a mount absent from the design must be refused.
  Assembly lost_mount = plain;
  lost_mount.motors.at(3).mount = "gone";

  struct Case {
    const Rocket* rocket;
    const Assembly* assembly;
    std::vector<std::size_t> boundaries;
    std::string message;
  };
  // In a two-stage stack only boundary 0 is in range; boundary 1 has no stage aft of it.
  const Case cases[] = {
      {&rocket,
       &no_parts,
       {0},
       "stage boundary of a separation (the parallel stage aft of it has no parts) is outside its domain: 0"},
      {&rocket,
       &plain,
       {1},
       "stage boundary of a separation (there is no stage aft of it) is outside its domain: 1"},
      {&overridden,
       &across,
       {0},
       "a parting through a stage whose mass is overridden (the override doesn't say which piece its mass is "
       "in): "
       "`sustainer`"},
      {&rocket, &lost_mount, {0}, "a motor's mount is not in the design: `gone`"},
  };
  // Each set-up must be refused with exactly the given message, which is also streamed on failure
  // to show which case broke.
  for (const Case& c : cases) {
    const auto p = pieces::Pieces::create(*c.rocket, *c.assembly, at_boundaries(c.boundaries));
    ASSERT_FALSE(p.has_value()) << c.message;
    EXPECT_EQ(p.error().to_string(), c.message);
  }
}

// ---- Sustainers ----

TEST(Sustainer, KeepsTheStagesAndMotorsForwardOfTheBoundary) {
  const Rocket rocket = three_stage();
  const Assembly flight = assembled(rocket);
  // Placed: the first stage's cluster (0–2), the middle cluster (3–5), the sustainer's motor (6).
  ASSERT_EQ(flight.motors.size(), 7u);

  // Boundary 0 keeps only the nose stage and its motor, index 6 in the flight's placement.
  const auto nose_only =
      staging::Sustainer::of(rocket, "c", flight, Separation{Trigger::Apogee{}, 0, false}).value();
  EXPECT_EQ(nose_only.assembly->layout.stages.size(), 1u);
  EXPECT_EQ(nose_only.kept_motors, (std::vector<std::size_t>{6}));

  const auto two =
      staging::Sustainer::of(rocket, "c", flight, Separation{Trigger::Apogee{}, 1, false}).value();
  EXPECT_EQ(two.assembly->layout.stages.size(), 2u);
  EXPECT_EQ(two.assembly->configuration, "c");
  // One mounted motor for the three tubes of the cluster, three kept motors paired by tube.
  const Assembly& kept = *two.assembly;
  ASSERT_EQ(kept.motors.size(), 4u);
  // kept_motors maps each motor of the kept assembly back to its index in the flight's: here the
  // middle cluster 3–5 and the sustainer 6.
  EXPECT_EQ(two.kept_motors, (std::vector<std::size_t>{3, 4, 5, 6}));
  // Pairing through kept_motors, each kept motor must keep the original's mount, tube and
  // position.
  for (std::size_t i = 0; i < kept.motors.size(); ++i) {
    const auto& original = flight.motors[two.kept_motors[i]];
    EXPECT_EQ(kept.motors[i].mount, original.mount);
    EXPECT_EQ(kept.motors[i].tube, original.tube);
    EXPECT_EQ(kept.motors[i].position_m, original.position_m);
    // Lit at a separation in the stack, at launch in the sustainer's own configuration.
    EXPECT_TRUE(kept.motors[i].mounted.ignition.is_launch());
  }
  // The kept length is the flight's less the fore-to-aft span of the layout's third stage entry,
  // so exactly one stage's length is dropped.
  EXPECT_EQ(kept.layout.length_m, flight.layout.length_m - flight.layout.stages[2].aft_station_m +
                                      flight.layout.stages[2].fore_station_m);
}

TEST(Sustainer, NeverStaysNeverAndBurnoutBecomesLaunch) {
  // Runs once with the sustainer lit on the cluster's burnout and once never lit. Never must
  // survive the split, while Burnout must become a launch ignition.
  for (const bool never : {false, true}) {
    const Rocket rocket =
        two_stage_lit({}, never ? Ignition{Ignition::Never{}} : Ignition{Ignition::Burnout{"cluster", 1.0}});
    const auto s =
        staging::Sustainer::of(rocket, "c", assembled(rocket), Separation{Trigger::Apogee{}, 0, false});
    ASSERT_TRUE(s.has_value()) << s.error().to_string();
    ASSERT_EQ(s->assembly->motors.size(), 1u);
    EXPECT_EQ(std::holds_alternative<Ignition::Never>(s->assembly->motors[0].mounted.ignition.value), never);
    EXPECT_EQ(s->assembly->motors[0].mounted.ignition.is_launch(), !never);
  }
}

TEST(Sustainer, RefusedWithoutAMotor) {
  Rocket rocket = support::rockets::two_stage();
  // Dropping the configuration's last motor leaves the nose body unpowered, and the separation is
  // refused with a count of 0.
  rocket.configurations.at(0).motors.pop_back();
  const auto s =
      staging::Sustainer::of(rocket, "c", assembled(rocket), Separation{Trigger::Apogee{}, 0, false});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(
      s.error().to_string(),
      "count of motors in a sustainer (a powered separation's nose body has none) is outside its domain: 0");
}

// ---- Mass samples ----

TEST(FlownVehicle, MassSamples) {
  // The launch stack of a single motor lit at 0: at 0 and at burnout, then loaded and dry.
  const Rocket single = support::rockets::single_stage();
  const auto stack = std::make_shared<const Assembly>(assembled(single));
  // The single motor's burn time, used as the time of the second sample.
  const double burn = recovery::burn_time_s(stack->motors[0]);
  // Both window bounds are unset and one ignition is at 0 s, so mass_samples must reproduce the
  // stack's own mass queries in the order checked below.
  const staging::FlownVehicle launch{std::nullopt, std::nullopt, nullptr, {0.0}, stack};
  const auto samples = launch.mass_samples();
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0], stack->mass_properties_lit(launch.ignitions_s, 0.0));
  EXPECT_EQ(samples[1], stack->mass_properties_lit(launch.ignitions_s, burn));
  EXPECT_EQ(samples[2], stack->mass_properties(0.0));
  EXPECT_EQ(samples[3], stack->dry_mass_properties());

  // A sustainer flown from 5 s to 12 s whose motor lights at 6 s and burns 8 s.
  const Rocket eight = single_stage_with(test_motor({0.0, 8.0}, {20.0, 20.0}));
  const auto assembly = std::make_shared<const Assembly>(assembled(eight));
  // A window from 5 s to 12 s with ignition at 6 s gives three samples: at the window's start, at
  // ignition and at the window's end.
  const staging::FlownVehicle sustainer{5.0, 12.0, nullptr, {6.0}, assembly};
  const auto flown = sustainer.mass_samples();
  ASSERT_EQ(flown.size(), 3u);
  const double times[] = {5.0, 6.0, 12.0};
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(flown[i], assembly->mass_properties_lit(sustainer.ignitions_s, times[i]));
  // By 12 s the motor has burned 6 of its 8 s, so the end sample must weigh less than the one at
  // ignition.
  EXPECT_LT(flown[2].mass_kg, flown[1].mass_kg);
}

}  // namespace
}  // namespace qel_sim
