// The design step of a read over real OpenRocket designs, and the airframe summary.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "example_files.hpp"
#include "qel_design/config.hpp"
#include "qel_io/ork.hpp"
#include "walk_support.hpp"

namespace qel_io::ork {
namespace {

using example_files::all_files;
using example_files::read_fixture;
using motors::LeftOut;
using motors::MotorConfiguration;
using motors::NotFlown;
using qel_design::config::Ignition;
using walk_support::listed;

const MotorConfiguration& configuration(const Design& d, std::string_view id_start) {
  // Configurations are found by the start of their id, so the tests can name one by a short prefix
  // of its UUID.
  for (const auto& c : d.motors.configurations)
    if (c.id.starts_with(id_start)) return c;
  // On a miss the test records a failure but goes on, using a static empty configuration so the
  // caller always has a reference to read from.
  ADD_FAILURE() << "no configuration " << id_start;
  static const MotorConfiguration none;
  return none;
}

// A motor of this burn time and case, made up for a digest the file records.
motors::SuppliedCurve made_up(double diameter_m, double length_m, double burn_s) {
  // The curve starts at 20 N, falls to 15 N at 0.1 s and reaches zero at burn_s, so burn_s sets
  // the burn time.
  auto curve = qel_motor::curve::ThrustCurve::create({0.0, 0.1, burn_s}, {20.0, 15.0, 0.0});
  EXPECT_TRUE(curve);
  auto motor =
      qel_motor::motor::SolidMotor::from_envelope(std::move(*curve), diameter_m, length_m, 0.01, 0.025);
  EXPECT_TRUE(motor);
  // The SuppliedCurve carries the motor together with the case diameter and length it was made
  // for.
  return {std::make_shared<const qel_motor::motor::SolidMotor>(std::move(*motor)), diameter_m, length_m};
}

// Every example file is read with no supplied curves. The read must give no warnings and no flown
// rocket configuration, and every motor configuration must be left out for lack of a curve.
TEST(OrkReadDesign, WithoutSuppliedCurvesNoExampleConfigurationFlies) {
  std::size_t configurations = 0;
  for (const std::string& name : all_files) {
    const OrkFile file = read_fixture(name);
    const DesignRead r = read_design(file, {});
    EXPECT_EQ(listed(r.design.warnings), "") << name;
    EXPECT_TRUE(r.design.value.rocket.configurations.empty()) << name;
    for (const auto& c : r.design.value.motors.configurations) {
      ++configurations;
      ASSERT_TRUE(c.left_out) << name << " " << c.id;
      EXPECT_EQ(c.left_out->why, NotFlown::no_curve) << name << " " << c.id << ": " << c.left_out->message;
    }
    // A second read of the same file must give an equal design and equal part locations, so the
    // read does not depend on earlier calls.
    const DesignRead again = read_design(file, {});
    EXPECT_EQ(again.design.value, r.design.value) << name;
    EXPECT_EQ(again.part_locations, r.part_locations) << name;
  }
  // 62 is the total number of motor configurations over all the example files.
  EXPECT_EQ(configurations, 62u);
}

TEST(OrkReadDesign, ASimpleModelRocket) {
  const OrkFile file = read_fixture("A simple model rocket.ork");
  const Design d = read_design(file, {}).design.value;
  ASSERT_EQ(d.motors.configurations.size(), 5u);
  ASSERT_NE(d.motors.default_configuration(), nullptr);
  EXPECT_EQ(d.motors.default_configuration()->id, "e1dc7488-77c0-403a-b54f-c01db07aba2f");
  // The A8 has no embedded curve and no catalog match by manufacturer and designation, which is
  // why the message names both sources.
  EXPECT_EQ(configuration(d, "da326836").left_out,
            (LeftOut{NotFlown::no_curve,
                     "no thrust curve for A8: no embedded curve, and no motor of that "
                     "manufacturer and designation in the bundled catalog"}));
  ASSERT_EQ(d.recovery.devices.size(), 1u);
  const recovery::RecoveryDevice& chute = d.recovery.devices[0];
  EXPECT_EQ(chute.id, "99a9ba6b-15ea-4c14-8ddc-a2b95453ff5c");
  EXPECT_EQ(chute.stage, 0u);
  EXPECT_EQ(chute.kind, recovery::DeviceKind::parachute);
  // The drag coefficient is left on automatic rather than set to a number.
  EXPECT_EQ(chute.cd, value::Dimension(value::Dimension::Automatic{}));
  EXPECT_EQ(chute.deployment,
            (recovery::EventSetting<recovery::DeployEvent>{recovery::DeployEvent::Ejection{}, 200.0, 0.0}));
  EXPECT_TRUE(d.recovery.separations.empty());
  EXPECT_TRUE(d.recovery.unread.empty());
  EXPECT_TRUE(d.recovery.unread_separations.empty());
}

TEST(OrkReadDesign, AHybridIsNotFlown) {
  const Design d = read_design(read_fixture("Simulation extensions.ork"), {}).design.value;
  ASSERT_EQ(d.motors.configurations.size(), 1u);
  // A hybrid is refused for its kind before any curve lookup, still under the no_curve reason.
  EXPECT_EQ(d.motors.configurations[0].left_out,
            (LeftOut{NotFlown::no_curve,
                     "no thrust curve for 2800CC172L-L540: a hybrid motor; QEL Sim flies commercial solid "
                     "motors only"}));
}

TEST(OrkReadDesign, ASimpleModelRocketWithASuppliedC6) {
  const OrkFile file = read_fixture("A simple model rocket.ork");
  // The supplied set is keyed by the motor digest recorded in the file, and its name is empty.
  const motors::SuppliedCurves supplied{"",
                                        {{"c8743ef3fa99e14a89885cbe0ead47b2", made_up(0.018, 0.07, 1.9)}}};
  const DesignRead r = read_design(file, supplied);
  EXPECT_EQ(listed(r.design.warnings), "");
  const Design& d = r.design.value;
  const std::vector<std::pair<std::string, double>> flown = {
      {"b13e8ca2-f54d-4ca8-9b23-06c6c9eb237a", 3.0},
      {"e1dc7488-77c0-403a-b54f-c01db07aba2f", 5.0},
      {"5d9a2765-395d-4d9c-9678-38eed0988c72", 7.0},
  };
  // Three of the five configurations use the C6 and now fly, in this order; the A8 ones stay left
  // out.
  ASSERT_EQ(d.rocket.configurations.size(), flown.size());
  for (std::size_t i = 0; i < flown.size(); ++i) {
    const qel_design::config::Configuration& c = d.rocket.configurations[i];
    EXPECT_EQ(c.id, flown[i].first);
    ASSERT_EQ(c.motors.size(), 1u);
    const qel_design::config::MountedMotor& m = c.motors[0];
    EXPECT_EQ(m.mount, "9c92077c-f74f-4c95-b6ab-0dc765a377e7");
    EXPECT_EQ(m.designation, "C6");
    // The three flown configurations differ only in the ejection delay read for each: 3, 5 and 7
    // seconds.
    EXPECT_EQ(m.delay, qel_motor::delay::Delay(qel_motor::delay::Seconds{flown[i].second}));
    EXPECT_EQ(m.ignition, Ignition(Ignition::Launch{}));
    EXPECT_EQ(m.motor, supplied.curves.begin()->second.motor);
    EXPECT_EQ(configuration(d, c.id).left_out, std::nullopt);
    EXPECT_TRUE(configuration(d, c.id).stagings().empty());
    // Each flown configuration must also assemble into a rocket without error.
    const auto assembled = d.rocket.assemble(c.id);
    EXPECT_TRUE(assembled) << (assembled ? "" : assembled.error().to_string());
  }
  for (const char* id : {"da326836", "05896b5a"}) {
    ASSERT_TRUE(configuration(d, id).left_out) << id;
    EXPECT_EQ(configuration(d, id).left_out->why, NotFlown::no_curve) << id;
  }
}

TEST(OrkReadDesign, TwoStageHighPowerRocketWithASuppliedH148R) {
  const OrkFile file = read_fixture("Two stage high power rocket.ork");
  const motors::SuppliedCurve h148 = made_up(0.038, 0.152, 1.7);
  // The supplied set is named "test set", the name the left-out message below repeats.
  const DesignRead r = read_design(file, {"test set", {{"18271c30f81ec3213a037e53a5b678dc", h148}}});
  EXPECT_EQ(listed(r.design.warnings), "");
  const Design& d = r.design.value;
  const MotorConfiguration& flies = configuration(d, "cf7a0b8c");
  ASSERT_EQ(flies.left_out, std::nullopt) << flies.left_out->message;
  const std::string booster = "c4a488c0-295b-4360-ac86-4afcd8c6133a";
  // The separation comes at the booster's burnout. Its 1.7 matches the burn time given to the
  // made-up H148R.
  const staging::Staging staged{0, staging::StagingTrigger::Burnout{booster, 0.0}, 1.7, false};
  EXPECT_EQ(flies.stagings(), std::vector<staging::Staging>{staged});
  ASSERT_EQ(d.rocket.configurations.size(), 1u);
  const qel_design::config::Configuration& c = d.rocket.configurations[0];
  EXPECT_EQ(c.id, flies.id);
  ASSERT_EQ(c.motors.size(), 2u);
  // The sustainer's mount comes first and ignites at the booster's burnout, while the booster
  // itself ignites at launch.
  EXPECT_TRUE(c.motors[0].mount.starts_with("0f27a531-"));
  EXPECT_EQ(flies.motors[0].stage, 0u);
  EXPECT_EQ(c.motors[0].ignition, Ignition(Ignition::Burnout{booster, 0.0}));
  EXPECT_EQ(c.motors[1].mount, booster);
  EXPECT_EQ(c.motors[1].ignition, Ignition(Ignition::Launch{}));
  // The I59WN's digest is not in the supplied set, so the message names all three sources that
  // were tried.
  EXPECT_EQ(configuration(d, "fadeeef3").left_out,
            (LeftOut{NotFlown::no_curve,
                     "no thrust curve for I59WN: no embedded curve, test set has no curve for its "
                     "digest, and no motor of that manufacturer and designation in the bundled "
                     "catalog"}));
}

// The Python package refuses the default configuration of this file for its separation, and flies
// the other as one stack, so both must get that far: catalog curves by designation, an airframe
// read as written, and one staging in the default configuration only.
TEST(OrkReadDesign, TwoStageCatalogMotors) {
  const DesignRead r = read_design(read_fixture("Two stage catalog motors.ork"), {});
  EXPECT_EQ(listed(r.design.warnings), "");
  const Design& d = r.design.value;
  ASSERT_EQ(d.motors.configurations.size(), 2u);
  // The default configuration is the first one in the list.
  EXPECT_EQ(d.motors.default_configuration(), &d.motors.configurations[0]);
  // Only the default configuration has a staging, a time trigger at 4.25 s; the other has none.
  const std::vector<std::vector<staging::Staging>> stagings = {
      {{0, staging::StagingTrigger::Time{4.25}, 4.25, false}}, {}};
  for (std::size_t i = 0; i < 2; ++i) {
    const MotorConfiguration& c = d.motors.configurations[i];
    ASSERT_EQ(c.left_out, std::nullopt) << c.id << ": " << c.left_out->message;
    ASSERT_EQ(c.motors.size(), 2u) << c.id;
    for (const motors::OrkMotor& m : c.motors) {
      // Both motors in each configuration resolve to the same catalog entry by designation.
      const auto* catalog = std::get_if<motors::Curve::Catalog>(&m.curve.value);
      ASSERT_NE(catalog, nullptr) << c.id << " " << m.mount;
      EXPECT_EQ(catalog->motor_id, "5f4294d20002310000000014") << c.id << " " << m.mount;
    }
    EXPECT_EQ(c.stagings(), stagings[i]) << c.id;
    ASSERT_EQ(d.rocket.configurations.at(i).id, c.id);
    // In both configurations the first mounted motor ignites at the burnout of the booster mount.
    EXPECT_EQ(d.rocket.configurations[i].motors.at(0).ignition,
              Ignition(Ignition::Burnout{"booster-mount", 0.0}));
    const auto assembled = d.rocket.assemble(c.id);
    EXPECT_TRUE(assembled) << (assembled ? "" : assembled.error().to_string());
  }
}

TEST(OrkReadDesign, ADocumentWithoutARocket) {
  // The parsed document has an openrocket root with no rocket element inside it.
  const auto d = document::Document::parse(R"(<openrocket version="1.11" creator="t"><x/></openrocket>)");
  ASSERT_TRUE(d);
  OrkFile file;
  file.document = d->value;
  const DesignRead r = read_design(file, {});
  // Without a rocket, the motors and recovery parts keep their default values, and one warning at
  // the root explains why.
  EXPECT_EQ(r.design.value.motors, motors::Motors{});
  EXPECT_EQ(r.design.value.recovery, recovery::Recovery{});
  EXPECT_EQ(listed(r.design.warnings),
            "openrocket [0] no `rocket` element, so the document holds no design\n");
}

TEST(OrkIncomplete, SummarisesTheAirframeWarnings) {
  using warning::Warning;
  // Every warning in these cases is built with 0 as its second argument.
  const auto w = [](std::string at, std::string message) {
    return Warning::create(std::move(at), 0, std::move(message));
  };
  struct Case {
    std::vector<Warning> warnings;
    std::optional<std::string> summary;
  };
  const std::string chute = "openrocket/rocket/stage[0]/bodytube[0]/parachute[0]";
  // Warnings below the parachute's path, at deployment, drag, dragged or separations, and at the
  // stage's separation do not count, while one at the parachute's own path does. With none counted
  // the result is nullopt; otherwise it is the first counted message, plus "and N more" for the
  // rest.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{w(chute + "/deployment", "a"), w(chute + "/drag", "b"),
        w("openrocket/rocket/stage[0]/separation", "c")},
       std::nullopt},
      {{w(chute + "/dragged", "plain substring"), w(chute + "/separations", "d")}, std::nullopt},
      {{w(chute, "one")}, "one"},
      {{w(chute + "/drag", "x"), w("a", "first"), w("b", "second"), w(chute + "/deployment", "y"),
        w("c", "third")},
       "first, and 2 more"},
      {{w("a", "first"), w("b", "second")}, "first, and 1 more"},
  };
  for (const Case& c : cases) EXPECT_EQ(incomplete(c.warnings), c.summary) << listed(c.warnings);
}

}  // namespace
}  // namespace qel_io::ork
