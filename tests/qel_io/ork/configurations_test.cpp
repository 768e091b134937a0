// Motor configurations read after the walk: declared and made-up configurations, the motors of
// read and unread mounts, and the order of the checks that leave a configuration out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qel_design/config.hpp"
#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/recovery.hpp"
#include "walk_support.hpp"

namespace qel_io::ork {
namespace {

using namespace walk_support;
using motors::LeftOut;
using motors::NotFlown;
using qel_design::config::Ignition;

using CatalogOr = std::expected<qel_motor::catalog::Catalog, qel_motor::error::MotorError>;

// Builds a solid motor whose thrust rises from 10 to 12 at mid-burn and falls to 0 at burn_s. For
// the default 2.0 the curve points sit at 0, 1 and 2 s. EXPECT_TRUE records a failed factory but
// does not stop the test, so the dereferences that follow rely on both factories succeeding.
motors::SharedMotor made_up_motor(double burn_s = 2.0) {
  auto curve = qel_motor::curve::ThrustCurve::create({0.0, burn_s / 2, burn_s}, {10.0, 12.0, 0.0});
  EXPECT_TRUE(curve);
  auto motor = qel_motor::motor::SolidMotor::from_envelope(std::move(*curve), 0.018, 0.07, 0.01, 0.02);
  EXPECT_TRUE(motor);
  return std::make_shared<const qel_motor::motor::SolidMotor>(std::move(*motor));
}

// Curves for the digests "abc" and "def".
motors::SuppliedCurves supplied() {
  // The two digests map to motors with different burns, 2 s and 3 s, so a test can tell by its
  // burn which digest a mount's curve came from. Both entries carry the numbers 0.018 and 0.07
  // that sized() writes for a motor.
  return {"test set", {{"abc", {made_up_motor(), 0.018, 0.07}}, {"def", {made_up_motor(3.0), 0.018, 0.07}}}};
}

// Gathers everything one read produces, so a test can check the motor reader's configurations, the
// design it fills with flown configurations, and only the warnings that motors::read gave.
struct Read {
  motors::Motors motors;
  qel_design::tree::Rocket design;
  std::vector<warning::Warning> warnings;  // the motor reader's only
};

// Runs the same steps as a real read: parse the text, walk the components, read recovery, then
// read motors with the walk's mounts. By default it uses the "test set" curves, no airframe note
// and an empty catalog, so a digest missing from supplied() has nowhere else to be found.
Read read_of(const std::string& rocket, const motors::SuppliedCurves& curves = supplied(),
             const std::optional<std::string>& airframe = std::nullopt,
             const CatalogOr& catalog = qel_motor::catalog::Catalog{}) {
  const document::Document d = document_of(rocket);
  component::Walked w = component::walk(d.root);
  Read out;
  // The design is moved out before the rocket element is looked up, so it is returned even when
  // that lookup fails.
  out.design = std::move(w.rocket.value);
  const document::Element* r = d.root.child("rocket");
  if (r == nullptr) {
    ADD_FAILURE() << "no rocket";
    return out;
  }
  // Recovery must be read first because motors::read takes its separations. Staging checks, such
  // as the "separation" case below, depend on them.
  const recovery::Recovery rec = recovery::read(*r, out.design, w.devices, w.separations);
  out.motors =
      motors::read(*r, out.design, rec.separations, airframe, w.mounts, {}, curves, catalog, out.warnings);
  return out;
}

// Writes one motor of a mount for configuration `id`. `more` lands inside the element after the
// designation, so sized() or a partial set of size tags goes there. The default digest "abc" picks
// the 2 s curve from supplied().
std::string motor(const std::string& id, const std::string& designation = "C6", const std::string& more = "",
                  const std::string& digest = "abc") {
  return R"(<motor configid=")" + id + R"("><type>single</type><manufacturer>Estes</manufacturer><digest>)" +
         digest + "</digest><designation>" + designation + "</designation>" + more + "</motor>";
}

// The delay of 5 is what appears on the flown motor as Seconds{5.0}.
std::string sized(const std::string& more = "") {
  return "<diameter>0.018</diameter><length>0.07</length><delay>5</delay>" + more;
}

// An automatic event with a zero delay is what the flown design turns into Ignition::Launch. Cases
// that need another event or delay write their own motormount.
std::string mounted(const std::string& inside) {
  return "<motormount><ignitionevent>automatic</ignitionevent><ignitiondelay>0</ignitiondelay>" + inside +
         "</motormount>";
}

// One stage whose body tube "tube" is the mount; `configs` stand before the stages.
std::string rocket_with(const std::string& configs, const std::string& mount) {
  // Declarations go before the stages. The single stage has id "s" and holds one tube built by
  // tube_with, which the checks below expect at mount "tube".
  return "<rocket>" + configs + "<subcomponents><stage><id>s</id><subcomponents>" + tube_with("", mount) +
         "</subcomponents></stage></subcomponents></rocket>";
}

// `more` must close the opening tag itself. For example, declared("A", ">") gives
// <motorconfiguration configid="A"></motorconfiguration>, while attributes or children are passed
// ahead of or after that ">".
std::string declared(const std::string& id, const std::string& more = "") {
  return R"(<motorconfiguration configid=")" + id + R"(")" + more + "</motorconfiguration>";
}

TEST(OrkMotorConfigurations, AFlownConfiguration) {
  // The name is written as " Main " with spaces and is expected back as "Main", so names are
  // trimmed.
  const Read r = read_of(rocket_with(declared("A", R"( default="true"><name> Main </name>)"),
                                     mounted(motor("A", "C6", sized()))));
  EXPECT_EQ(listed(r.warnings), "");
  ASSERT_EQ(r.motors.configurations.size(), 1u);
  const motors::MotorConfiguration& c = r.motors.configurations[0];
  EXPECT_EQ(c.id, "A");
  EXPECT_EQ(c.name, "Main");
  EXPECT_TRUE(c.is_default);
  EXPECT_TRUE(c.declared);
  EXPECT_EQ(c.left_out, std::nullopt);
  EXPECT_EQ(c.staging, std::nullopt);
  ASSERT_EQ(c.motors.size(), 1u);
  const motors::OrkMotor& m = c.motors[0];
  EXPECT_EQ(m.mount, "tube");
  EXPECT_EQ(m.stage, 0u);
  EXPECT_EQ(m.kind, "single");
  EXPECT_EQ(m.manufacturer, "Estes");
  EXPECT_EQ(m.digest, "abc");
  // A curve found by digest records that digest, the name of the curve set and the supplied motor.
  EXPECT_EQ(m.curve, (motors::Curve::Supplied{"abc", "test set", supplied().curves.at("abc").motor}));
  EXPECT_EQ(r.motors.default_configuration(), &c);
  ASSERT_EQ(r.design.configurations.size(), 1u);
  const qel_design::config::Configuration& flown = r.design.configurations[0];
  EXPECT_EQ(flown.id, "A");
  EXPECT_EQ(flown.name, "Main");
  ASSERT_EQ(flown.motors.size(), 1u);
  const qel_design::config::MountedMotor& mm = flown.motors[0];
  EXPECT_EQ(mm.mount, "tube");
  EXPECT_EQ(mm.designation, "C6");
  EXPECT_EQ(mm.diameter_m, 0.018);
  EXPECT_EQ(mm.length_m, 0.07);
  // The flown motor carries the same motor the read curve holds.
  EXPECT_EQ(mm.motor, m.curve.motor());
  EXPECT_EQ(mm.delay, qel_motor::delay::Delay(qel_motor::delay::Seconds{5.0}));
  // The mount's automatic event with a 0 s delay flies as a launch ignition.
  EXPECT_EQ(mm.ignition, Ignition(Ignition::Launch{}));
  EXPECT_TRUE(mm.failed_tubes.empty());
  // A passed every check, so the design can assemble it.
  EXPECT_TRUE(r.design.assemble("A").has_value());
}

// B's ignitionconfiguration gives only a delay of 1.5 and keeps the mount's automatic event. In
// the flown design, automatic plus 1.5 becomes Time{1.5}, while A keeps the mount's own zero delay
// and stays Launch.
TEST(OrkMotorConfigurations, IgnitionsPerConfigurationOverrideTheMounts) {
  const Read r = read_of(rocket_with(
      declared("A", ">") + declared("B", ">"),
      mounted(
          motor("A", "C6", sized()) + motor("B", "C6", sized()) +
          R"(<ignitionconfiguration configid="B"><ignitiondelay>1.5</ignitiondelay></ignitionconfiguration>)")));
  ASSERT_EQ(r.design.configurations.size(), 2u);
  EXPECT_EQ(r.design.configurations[0].motors.at(0).ignition, Ignition(Ignition::Launch{}));
  EXPECT_EQ(r.design.configurations[1].motors.at(0).ignition, Ignition(Ignition::Time{1.5}));
  EXPECT_EQ(r.motors.configurations[1].motors.at(0).ignition,
            (motors::Ignition{motors::IgnitionEvent::Automatic{}, 1.5}));
}

// Each case is built so that exactly one reason leaves its only configuration out. The case also
// checks that the left-out configuration never reaches the flown design.
TEST(OrkMotorConfigurations, WhyAConfigurationIsLeftOut) {
  struct Case {
    std::string name;
    std::string rocket;
    LeftOut left_out;
    // Any airframe note given here leaves the configuration out, and the note is quoted in the
    // reason.
    std::optional<std::string> airframe = std::nullopt;
  };
  const std::string a = declared("A", ">");
  // In the mixed stages case, " +2 " reads as 2, while a stage with no number and the stage
  // numbered "-1" each show as "?". Stage 3 is absent because active="False" does not match
  // "false". A zero length counts as no size, just like a missing diameter. The "separation" case
  // flies its motor in stage 1, which states no separation event.
  const std::vector<Case> cases = {
      {"second motor in one mount",
       rocket_with(a, mounted(motor("A", "C6", sized()) + motor("A", "D12", sized()))),
       {NotFlown::unread_motor,
        "1 of its motors is in a part QEL Sim does not read (D12: a second motor for this configuration in "
        "the same "
        "mount)"}},
      {"no motor", rocket_with(a, ""), {NotFlown::no_motor, "it holds no motor"}},
      {"inactive stage",
       rocket_with(declared("A", R"(><stage number="1" active="false"/>)"),
                   mounted(motor("A", "C6", sized()))),
       {NotFlown::inactive_stage, "it flies without stage 1, and QEL Sim flies every stage"}},
      {"inactive stages, some without a number",
       rocket_with(declared("A", R"(><stage number=" +2 " active="false"/><stage active="false"/>)"
                                 R"(<stage number="3" active="False"/><stage number="-1" active="false"/>)"),
                   mounted(motor("A", "C6", sized()))),
       {NotFlown::inactive_stage, "it flies without stage 2 and ? and ?, and QEL Sim flies every stage"}},
      {"no curve and no size",
       rocket_with(a, mounted(motor("A", "C6", "", "zzz"))),
       {NotFlown::no_curve,
        "no thrust curve for C6: no embedded curve, test set has no curve for its digest, and no motor of "
        "that "
        "manufacturer and designation in the bundled catalog"}},
      {"no size",
       rocket_with(a, mounted(motor("A", "C6", "<length>0.07</length>"))),
       {NotFlown::no_size, "C6 has no case diameter and length"}},
      {"zero length",
       rocket_with(a, mounted(motor("A", "C6", "<diameter>0.018</diameter><length>0</length>"))),
       {NotFlown::no_size, "C6 has no case diameter and length"}},
      {"negative ignition delay",
       rocket_with(
           a, "<motormount><ignitiondelay>-1</ignitiondelay>" + motor("A", "C6", sized()) + "</motormount>"),
       {NotFlown::ignition_not_flown,
        "C6, in stage 0, can't be lit as written: its ignition delay, -1 s, is not a time after its event"}},
      {"never lit",
       rocket_with(a, "<motormount><ignitionevent>never</ignitionevent>" + motor("A", "C6", sized()) +
                          "</motormount>"),
       {NotFlown::ignition_not_flown, "no motor of it ever lights, so the rocket would not leave the pad"}},
      {"airframe",
       rocket_with(a, mounted(motor("A", "C6", sized()))),
       {NotFlown::airframe_not_as_written,
        "the airframe was not read exactly as written: a tube of negative wall"},
       "a tube of negative wall"},
      {"separation",
       "<rocket>" + a + "<subcomponents><stage>" + tube_with("") + "</stage><stage><subcomponents>" +
           tube_with("", mounted(motor("A", "C6", sized()))) +
           "</subcomponents></stage></subcomponents></rocket>",
       {NotFlown::separation_not_flown,
        "its stages can't be flown apart as written: stage 1 states no separation event"}},
  };
  // Each case uses the default curves, and only its airframe note varies.
  for (const Case& c : cases) {
    const Read r = read_of(c.rocket, supplied(), c.airframe);
    ASSERT_EQ(r.motors.configurations.size(), 1u) << c.name;
    EXPECT_EQ(r.motors.configurations[0].left_out, c.left_out) << c.name;
    EXPECT_TRUE(r.design.configurations.empty()) << c.name;
  }
}

// Stage numbers accept surrounding spaces, a single leading plus and leading zeros, up to
// 4294967295. Overflow, a minus sign, two numbers, an empty text, a bare or doubled plus, a
// decimal and the last listed form all read as nullopt.
TEST(OrkMotorConfigurations, InactiveStageNumbers) {
  struct Case {
    std::string number;
    std::optional<std::uint32_t> read;
  };
  const std::vector<Case> cases = {
      {"1", 1u},
      {" +7 ", 7u},
      {"4294967295", 4294967295u},
      {"007", 7u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"1.0", std::nullopt},
      {"\xef\xbc\x91", std::nullopt},
  };
  for (const Case& c : cases) {
    // The mount is empty, so the configuration is left out, yet its inactive stage numbers are
    // still recorded.
    const Read r =
        read_of(rocket_with(declared("A", R"(><stage number=")" + c.number + R"(" active="false"/>)"), ""));
    ASSERT_EQ(r.motors.configurations.size(), 1u);
    EXPECT_EQ(r.motors.configurations[0].inactive_stages, std::vector<std::optional<std::uint32_t>>{c.read})
        << c.number;
  }
}

// Only the exact default="true" marks a default, so "True" and " true" do not. " C " is trimmed to
// C and collides with the first C, which is kept. Declarations with no configid, or a blank one,
// are dropped with a warning. The mount's motor names the undeclared "U", which becomes a made-up
// configuration.
TEST(OrkMotorConfigurations, DeclarationsAndTheirWarnings) {
  const std::string configs =
      declared("A", R"( default="True">)") + declared("B", R"( default=" true">)") +
      declared("C", R"( default="true"><name>first</name>)") + declared(" C ", R"(><name>second</name>)") +
      "<motorconfiguration><name>none</name></motorconfiguration>" + declared(" ", ">");
  const Read r = read_of(rocket_with(configs, mounted(motor("U", "C6", sized()))));
  const std::string at = "openrocket/rocket/motorconfiguration";
  EXPECT_EQ(
      listed(r.warnings),
      listed(
          {{at, "1", "motor configuration `C` is declared twice; the first was kept"},
           {at, "1", "a motor configuration with no `configid` can hold no motor; it was ignored"},
           {at, "1", "a motor configuration with no `configid` can hold no motor; it was ignored"},
           {"openrocket/rocket", "2",
            "a mount puts a motor in configuration `U`, which the rocket does not declare; it was read as a "
            "configuration of its own"}}));
  // Four configurations are kept: A, B, C and then the made-up U, which is appended after the
  // declared ones.
  ASSERT_EQ(r.motors.configurations.size(), 4u);
  std::vector<bool> defaults;
  for (const auto& c : r.motors.configurations) defaults.push_back(c.is_default);
  EXPECT_EQ(defaults, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(r.motors.configurations[2].name, "first");
  EXPECT_EQ(r.motors.default_configuration(), &r.motors.configurations[2]);
  const motors::MotorConfiguration& made_up = r.motors.configurations[3];
  EXPECT_EQ(made_up.id, "U");
  EXPECT_FALSE(made_up.declared);
  EXPECT_EQ(made_up.name, "");
  EXPECT_EQ(made_up.left_out, std::nullopt);
  // A, B and C hold no motor, so U, the one that holds the mount's motor, is the only
  // configuration that flies.
  ASSERT_EQ(r.design.configurations.size(), 1u);
  EXPECT_EQ(r.design.configurations[0].id, "U");
}

// With no declarations and no mount, the result stays all default and no configuration is made up.
TEST(OrkMotorConfigurations, NothingToReadGivesNothing) {
  const Read r = read_of(rocket_with("", ""));
  EXPECT_EQ(r.motors, motors::Motors{});
  EXPECT_TRUE(r.design.configurations.empty());
  EXPECT_EQ(listed(r.warnings), "");
}

// The catalog's failure is reported once as a warning. The no_curve reason then drops its catalog
// clause, because nothing was looked up there.
TEST(OrkMotorConfigurations, AnUnreadableCatalogIsNoted) {
  const Read r =
      read_of(rocket_with(declared("A", ">"), mounted(motor("A", "C6", sized(), "zzz"))), supplied(),
              std::nullopt, std::unexpected(qel_motor::error::Message{"it is broken"}));
  EXPECT_EQ(
      listed(r.warnings),
      listed({{"openrocket/rocket", "2",
               "the bundled motor catalog could not be read (it is broken); no motor was looked up in it"}}));
  EXPECT_EQ(r.motors.configurations.at(0).left_out,
            (LeftOut{NotFlown::no_curve,
                     "no thrust curve for C6: no embedded curve, test set has no curve for its "
                     "digest"}));
}

// Motors inside a pod set, and inside an inner tube of negative thickness, are listed as unread on
// their configurations. The pod's third motor has no configid and is dropped with a warning. B
// appears only in the inner tube, so it is made up.
TEST(OrkMotorConfigurations, MotorsOfPartsNotRead) {
  const std::string pod_mount =
      "<bodytube><length>0.2</length><radius>0.02</radius><thickness>0.001</thickness>" +
      mounted(motor("A", "B4") + motor("A", "B6") + "<motor><designation>X</designation></motor>") +
      "</bodytube>";
  const std::string pods =
      R"(<podset><instancecount>2</instancecount><axialoffset method="top">0</axialoffset>)"
      R"(<radiusoffset method="free">-0.05</radiusoffset><subcomponents>)" +
      pod_mount + "</subcomponents></podset>";
  const std::string inner =
      "<innertube><length>0.1</length><outerradius>0.01</outerradius><thickness>-0.001"
      "</thickness>" +
      mounted(motor("B", "D12")) + "</innertube>";
  const Read r = read_of("<rocket>" + declared("A", ">") + "<subcomponents><stage><subcomponents>" +
                         tube_with(pods + inner, mounted(motor("A", "C6", sized()))) +
                         "</subcomponents></stage></subcomponents></rocket>");
  // tube_at comes from walk_support. The pod set is the tube's child [0] and the inner tube its
  // child [1], in the order they were written.
  const std::string pod_at = std::string(tube_at) + "/podset[0]/bodytube[0]";
  const std::string inner_at = std::string(tube_at) + "/innertube[1]";
  EXPECT_EQ(
      listed(r.warnings),
      listed(
          {{pod_at + "/motormount/motor", "1",
            "a `motor` with no `configid` belongs to no configuration; it was ignored"},
           {"openrocket/rocket", "2",
            "a mount puts a motor in configuration `B`, which the rocket does not declare; it was read as a "
            "configuration of its own"}}));
  ASSERT_EQ(r.motors.configurations.size(), 2u);
  const std::string in_pods = "its mount is inside a pod set, in a part QEL Sim did not read";
  EXPECT_EQ(r.motors.configurations[0].unread,
            (std::vector<motors::UnreadMotor>{{pod_at, "B4", "podset", in_pods},
                                              {pod_at, "B6", "podset", in_pods}}));
  // The count covers both pod motors, but the reason quotes only the first, B4.
  EXPECT_EQ(r.motors.configurations[0].left_out,
            (LeftOut{NotFlown::unread_motor,
                     "2 of its motors is in a part QEL Sim does not read (B4: " + in_pods + ")"}));
  // The C6 in the read tube still counts as A's motor, even though A is left out.
  EXPECT_EQ(r.motors.configurations[0].motors.size(), 1u);
  EXPECT_EQ(r.motors.configurations[1].unread,
            (std::vector<motors::UnreadMotor>{
                {inner_at, "D12", "innertube", "its mount, a `innertube`, was not read"}}));
}

// The upper stage s0, listed first, lights at burnout with the 3 s "def" curve. The lower stage s1
// holds the "booster" mount, whose motor lights at launch with the 2 s "abc" curve and separates
// at burnout with no delay.
TEST(OrkMotorConfigurations, TwoStagesFlyApart) {
  const std::string sep = "<separationevent>burnout</separationevent><separationdelay>0</separationdelay>";
  const std::string upper = "<stage><id>s0</id><subcomponents>" +
                            tube_with("", "<motormount><ignitionevent>burnout</ignitionevent>" +
                                              motor("A", "C6", sized(), "def") + "</motormount>") +
                            "</subcomponents></stage>";
  const std::string lower =
      "<stage><id>s1</id>" + sep +
      "<subcomponents><bodytube><id>booster</id><length>0.3</length><radius>0.03</radius>"
      "<thickness>0.001</thickness>" +
      mounted(motor("A", "C6", sized())) + "</bodytube></subcomponents></stage>";
  const Read r = read_of("<rocket>" + declared("A", ">") + "<subcomponents>" + upper + lower +
                         "</subcomponents></rocket>");
  EXPECT_EQ(listed(r.warnings), "");
  const motors::MotorConfiguration& c = r.motors.configurations.at(0);
  ASSERT_EQ(c.left_out, std::nullopt);
  ASSERT_EQ(c.motors.size(), 2u);
  EXPECT_EQ(c.motors[0].stage, 0u);
  EXPECT_EQ(c.motors[1].stage, 1u);
  // The 2.0 here equals the burn time of the booster's "abc" curve.
  const staging::Staging expected{0, staging::StagingTrigger::Burnout{"booster", 0.0}, 2.0, false};
  EXPECT_EQ(c.staging, expected);
  EXPECT_TRUE(c.later_stagings.empty());
  EXPECT_EQ(c.stagings(), std::vector<staging::Staging>{expected});
  ASSERT_EQ(r.design.configurations.size(), 1u);
  // The upper motor's burnout ignition names the booster mount and carries a 0.0 delay, since its
  // motormount gives none.
  EXPECT_EQ(r.design.configurations[0].motors.at(0).ignition, Ignition(Ignition::Burnout{"booster", 0.0}));
  EXPECT_EQ(r.design.configurations[0].motors.at(1).ignition, Ignition(Ignition::Launch{}));
}

}  // namespace
}  // namespace qel_io::ork
