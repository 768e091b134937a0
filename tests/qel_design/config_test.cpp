#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qel_design/config/motors.hpp"

namespace qel_design::config {
namespace {

// A motor whose curve ends at `burn_s`.
std::shared_ptr<const qel_motor::motor::SolidMotor> motor(double burn_s) {
  auto curve = qel_motor::curve::ThrustCurve::create({0.0, burn_s / 2, burn_s}, {0.0, 100.0, 0.0});
  EXPECT_TRUE(curve.has_value());
  auto m = qel_motor::motor::SolidMotor::from_envelope(*curve, 0.029, 0.1, 0.05, 0.1);
  EXPECT_TRUE(m.has_value());
  return std::make_shared<const qel_motor::motor::SolidMotor>(*m);
}

PlacedMotor placed(std::string mount, Ignition ignition, double burn_s = 3.0, bool never_lights = false,
                   std::size_t stage = 0) {
  PlacedMotor p;
  p.mounted.mount = mount;
  p.mounted.motor = motor(burn_s);
  p.mounted.ignition = ignition;
  p.mount = mount;
  p.stage = stage;
  p.never_lights = never_lights || std::holds_alternative<Ignition::Never>(ignition.value);
  return p;
}

using Times = std::vector<std::optional<double>>;

TEST(IgnitionTimes, Cases) {
  const SeparationTime none;
  const SeparationTime at_ten = [](std::size_t) -> std::optional<double> { return 10.0; };
  struct Case {
    const char* name;
    std::vector<PlacedMotor> motors;
    bool honour;
    const SeparationTime* separation;
    Times expected;
  };
  const Case cases[] = {
      {"empty", {}, true, &none, {}},
      {"launch and time", {placed("a", Ignition::Launch{}), placed("b", Ignition::Time{2.5})}, true, &none,
       {0.0, 2.5}},
      {"burnout after", {placed("a", Ignition::Launch{}), placed("b", Ignition::Burnout{"a", 1.0})}, true, &none,
       {0.0, 4.0}},
      {"burnout before", {placed("b", Ignition::Burnout{"a", 1.0}), placed("a", Ignition::Launch{})}, true, &none,
       {4.0, 0.0}},
      {"chain listed backwards",
       {placed("c", Ignition::Burnout{"b", 0.0}, 2.0), placed("b", Ignition::Burnout{"a", 0.0}, 2.0),
        placed("a", Ignition::Launch{}, 2.0)},
       true,
       &none,
       {4.0, 2.0, 0.0}},
      {"cycle", {placed("a", Ignition::Burnout{"b", 0.0}), placed("b", Ignition::Burnout{"a", 0.0})}, false, &none,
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
      {"never honoured", {placed("a", Ignition::Never{}), placed("b", Ignition::Burnout{"a", 1.0})}, true, &none,
       {std::nullopt, std::nullopt}},
      {"never not honoured", {placed("a", Ignition::Never{}), placed("b", Ignition::Burnout{"a", 1.0})}, false,
       &none, {0.0, 4.0}},
      {"separation unknown", {placed("a", Ignition::Separation{0.5})}, true, &none, {std::nullopt}},
      {"separation known", {placed("a", Ignition::Separation{0.5})}, true, &at_ten, {10.5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ignition_times_s(c.motors, c.honour, *c.separation), c.expected) << c.name;
  }
}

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

TEST(PlacedMotor, MassIsLoadedUntilIgnition) {
  PlacedMotor p = placed("a", Ignition::Launch{});
  p.position_m = {0.01, 0.02, -1.31};
  const auto loaded = p.mass_properties_lit(std::nullopt, 5.0);
  const auto before = p.mass_properties_lit(2.0, 1.0);
  const auto burning = p.mass_properties_lit(2.0, 3.0);
  const auto state0 = p.mounted.motor->state(0.0);
  const auto state1 = p.mounted.motor->state(1.0);
  EXPECT_EQ(loaded.mass_kg, state0.total_mass_kg);
  EXPECT_EQ(before, loaded);
  EXPECT_EQ(burning.mass_kg, state1.total_mass_kg);
  EXPECT_EQ(burning.cg_m.x(), 0.01);
  EXPECT_EQ(burning.cg_m.y(), 0.02);
  EXPECT_EQ(burning.cg_m.z(), -1.31 + state1.total_cg_m);
  EXPECT_EQ(burning.inertia_kg_m2(0, 0), state1.total_transverse_inertia_kg_m2);
  EXPECT_EQ(burning.inertia_kg_m2(2, 2), state1.total_axial_inertia_kg_m2);
  EXPECT_EQ(burning.inertia_kg_m2(0, 1), 0.0);
}

TEST(Ignition, IsLaunch) {
  const Ignition ignitions[] = {Ignition(), Ignition::Never{}, Ignition::Time{0.0}, Ignition::Separation{0.0}};
  EXPECT_TRUE(ignitions[0].is_launch());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(ignitions[i].is_launch()) << i;
}

}  // namespace
}  // namespace qel_design::config
