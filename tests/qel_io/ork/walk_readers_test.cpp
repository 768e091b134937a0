// The recovery and motor-mount readers that the airframe walk calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_io/ork/recovery.hpp"
#include "walk_support.hpp"

namespace qel_io::ork {
namespace {

using namespace walk_support;
using recovery::DeployEvent;
using recovery::EventSetting;
using recovery::SeparationEvent;

// Location of the device in a design. The reader stores it as the device's `at`, and its warnings
// use paths built beneath it, such as dep and conf below.
constexpr const char* chute_at = "openrocket/rocket/stage[0]/bodytube[0]/parachute[0]";

// cd "auto 0.8" is read as an automatic value of 0.8. The device's own deployment is apogee with
// no altitude and a 1.5 s delay. Configuration "a" states only an altitude of 150, takes the event
// and delay from that own setting, and so gives {apogee, 150, 1.5}.
TEST(OrkRecoveryRead, ReadsADeviceAndItsConfigurations) {
  const document::Document d = document_of(
      R"(<parachute><cd>auto 0.8</cd><deployevent>apogee</deployevent><deploydelay>1.5</deploydelay>)"
      R"(<deploymentconfiguration configid="a"><deployaltitude>150</deployaltitude></deploymentconfiguration>)"
      R"(</parachute>)");
  std::vector<warning::Warning> warnings;
  const recovery::DeviceRead r = recovery::device(first_element(d), chute_at, warnings);
  EXPECT_EQ(listed(warnings), "");
  EXPECT_EQ(r.at, chute_at);
  EXPECT_EQ(r.kind, recovery::DeviceKind::parachute);
  EXPECT_EQ(r.cd, value::Dimension(value::Dimension::Automatic{0.8}));
  const EventSetting<DeployEvent> own{DeployEvent::Apogee{}, std::nullopt, 1.5};
  EXPECT_EQ(r.deployment, own);
  ASSERT_EQ(r.configurations.size(), 1u);
  EXPECT_EQ(r.configurations.at("a"), (EventSetting<DeployEvent>{DeployEvent::Apogee{}, 150.0, 1.5}));
}

TEST(OrkRecoveryRead, WarnsAboutWordsAndConfigurations) {
  // One element's content placed inside a streamer, the event expected from it, and the warnings
  // expected, each given as location, kind and message.
  struct Case {
    std::string inside;
    std::optional<DeployEvent> event;
    std::vector<std::vector<std::string>> warnings;
  };
  const std::string dep = std::string(chute_at) + "/deployment";
  const std::string conf = dep + "/deploymentconfiguration";
  // Capitalised "Apogee" is kept as an Other word with a kind 2 warning, and a blank event counts
  // as not stated. configid " a " is trimmed to "a", so it repeats the first and the last is kept.
  // A blank or absent configid drops that configuration, with one warning per element.
  const std::vector<Case> cases = {
      {"<deployevent>Apogee</deployevent>",
       DeployEvent::Other{"Apogee"},
       {{dep, "2",
         "`deployevent` says `Apogee`, a word OpenRocket 24.12 does not write; it was kept as written"}}},
      {"<deployevent> </deployevent>",
       std::nullopt,
       {{dep, "1", "`deployevent` is empty; it was read as not stated"}}},
      {"<deployevent>lowerstageseparation</deployevent>", DeployEvent::LowerStageSeparation{}, {}},
      {R"(<deploymentconfiguration configid="a"/><deploymentconfiguration configid=" a "/>)",
       std::nullopt,
       {{conf, "1", "configuration `a` is set twice here; the last was kept"}}},
      {R"(<deploymentconfiguration configid=" "/><deploymentconfiguration/>)",
       std::nullopt,
       {{conf, "1",
         "a `deploymentconfiguration` with no `configid` belongs to no configuration; it was ignored"},
        {conf, "1",
         "a `deploymentconfiguration` with no `configid` belongs to no configuration; it was ignored"}}},
  };
  for (const Case& c : cases) {
    const document::Document d = document_of("<streamer>" + c.inside + "</streamer>");
    std::vector<warning::Warning> warnings;
    // recording runs the read and also returns a record of what it looked up, which reads::asked
    // queries below.
    const auto [r, set] =
        reads::recording([&] { return recovery::device(first_element(d), chute_at, warnings); });
    EXPECT_EQ(r.kind, recovery::DeviceKind::streamer);
    EXPECT_EQ(r.deployment.event, c.event) << c.inside;
    EXPECT_EQ(listed(warnings), listed(c.warnings)) << c.inside;
    // A blank deployevent must not be recorded as asked, matching the warning that reads it as not
    // stated.
    if (c.inside.starts_with("<deployevent> ")) {
      EXPECT_FALSE(reads::asked(set, first_element(d), "deployevent"));
    }
  }
}

TEST(OrkRecoveryRead, ReadsAStageSeparationOnlyWhenStated) {
  std::vector<warning::Warning> warnings;
  const document::Document none = document_of("<stage><name>S</name></stage>");
  // A stage with no separation elements gives no separation result at all.
  EXPECT_FALSE(recovery::separation(first_element(none), "openrocket/rocket/stage[0]", warnings));
  const document::Document only_config =
      document_of(R"(<stage><separationconfiguration configid="b"><separationevent>never</separationevent>)"
                  R"(</separationconfiguration></stage>)");
  // A configuration alone is enough to produce a result. The stage's own setting then stays
  // default-constructed, while configuration "b" holds the never event.
  const auto r = recovery::separation(first_element(only_config), "openrocket/rocket/stage[0]", warnings);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->separation, EventSetting<SeparationEvent>{});
  EXPECT_EQ(r->configurations.at("b").event, SeparationEvent(SeparationEvent::Never{}));
  EXPECT_EQ(listed(warnings), "");
}

TEST(OrkEventWords, ParseAndWriteBack) {
  // Every word, including the unknown "soon" and the capitalised "Burnout", must be written back
  // exactly as it was parsed.
  for (const char* w : {"launch", "ignition", "burnout", "ejection", "upperignition", "altitudeascending",
                        "apogee", "altitudedescending", "never", "Burnout", "soon"}) {
    EXPECT_EQ(SeparationEvent::parse(w).as_str(), w);
  }
  // Surrounding whitespace is trimmed before matching, but case is not folded: "Launch" below
  // stays an Other word for the ignition event.
  EXPECT_EQ(SeparationEvent::parse(" upperignition\n"), SeparationEvent(SeparationEvent::UpperIgnition{}));
  EXPECT_EQ(DeployEvent::parse("altitude"), DeployEvent(DeployEvent::Altitude{}));
  // "altitude" is a known deploy word and "ejectioncharge" is not, though the ignition parser
  // below knows it.
  EXPECT_EQ(DeployEvent::parse("ejectioncharge"), DeployEvent(DeployEvent::Other{"ejectioncharge"}));
  using motors::IgnitionEvent;
  EXPECT_EQ(IgnitionEvent::parse(" ejectioncharge "), IgnitionEvent(IgnitionEvent::EjectionCharge{}));
  EXPECT_EQ(IgnitionEvent::parse("automatic"), IgnitionEvent(IgnitionEvent::Automatic{}));
  // An empty word is kept as an empty Other rather than refused.
  EXPECT_EQ(IgnitionEvent::parse(""), IgnitionEvent(IgnitionEvent::Other{""}));
  EXPECT_EQ(IgnitionEvent::parse("Launch"), IgnitionEvent(IgnitionEvent::Other{"Launch"}));
  EXPECT_EQ(IgnitionEvent::parse("burnout").as_str(), "burnout");
}

TEST(OrkMotorMount, ReadsMotorsAndIgnitions) {
  constexpr const char* tube = "openrocket/rocket/stage[0]/bodytube[1]/innertube[0]";
  const std::string motor_at = std::string(tube) + "/motormount/motor";
  // configid " A " is trimmed to "A", so the second A motor is set aside as a second motor, with
  // its designation trimmed to "D12". Delays "None" and "NONE" both give a plugged motor and "6"
  // gives 6 s. "-2" and "soon" are ignored with warnings, and the motor with no configid is
  // dropped.
  const document::Document d = document_of(
      R"(<innertube><motormount><ignitionevent>launch</ignitionevent><ignitiondelay>1</ignitiondelay>)"
      R"(<overhang>0.01</overhang>)"
      R"(<motor configid=" A "><type>single</type><manufacturer>Estes</manufacturer><designation>C6</designation>)"
      R"(<digest></digest><diameter>0.018</diameter><length>0.07</length><delay>None</delay></motor>)"
      R"(<motor configid="A"><designation> D12 </designation></motor>)"
      R"(<motor configid="B"><delay>6</delay></motor>)"
      R"(<motor configid="C"><delay>-2</delay></motor>)"
      R"(<motor configid="D"><delay>soon</delay></motor>)"
      R"(<motor configid="E"><delay>NONE</delay></motor>)"
      R"(<motor/>)"
      R"(<ignitionconfiguration configid="B"><ignitionevent>burnout</ignitionevent></ignitionconfiguration>)"
      R"(<ignitionconfiguration configid="B"><ignitiondelay>2</ignitiondelay></ignitionconfiguration>)"
      R"(</motormount></innertube>)");
  std::vector<warning::Warning> warnings;
  const auto m = motors::mount(first_element(d), tube, warnings);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at, tube);
  EXPECT_EQ(m->overhang_m, 0.01);
  EXPECT_EQ(m->delay_s, 1.0);
  EXPECT_EQ(m->event, motors::IgnitionEvent(motors::IgnitionEvent::Launch{}));
  // Five motors remain, A through E in document order. The second A motor and the bare motor are
  // not among them.
  ASSERT_EQ(m->motors.size(), 5u);
  const motors::MotorRead& a = m->motors[0];
  // The empty digest reads as no digest, the last member.
  EXPECT_EQ(a, (motors::MotorRead{"A", 0.018, 0.07, qel_motor::delay::Plugged{}, "Estes", "C6", "single",
                                  std::nullopt}));
  EXPECT_EQ(m->motors[1].delay, qel_motor::delay::Delay(qel_motor::delay::Seconds{6.0}));
  EXPECT_FALSE(m->motors[2].delay);
  EXPECT_FALSE(m->motors[3].delay);
  EXPECT_EQ(m->motors[4].delay, qel_motor::delay::Delay(qel_motor::delay::Plugged{}));
  ASSERT_EQ(m->second_motors.size(), 1u);
  EXPECT_EQ(m->second_motors[0].first, "A");
  EXPECT_EQ(m->second_motors[0].second,
            (motors::UnreadMotor{motor_at, "D12", "innertube",
                                 "a second motor for this configuration in the same mount"}));
  // B's override equals the second ignitionconfiguration alone: no event and a delay of 2. The
  // repeat of B raises no warning.
  EXPECT_EQ(m->ignition_overrides.at("B"), (motors::IgnitionOverride{std::nullopt, 2.0}));
  // Warnings come in document order, all at the motor's path: the second A motor, then the two bad
  // delays, then the motor with no configid.
  EXPECT_EQ(
      listed(warnings),
      listed({{motor_at, "1",
               "a second motor for configuration `A` in one mount, which holds one; the configuration is not "
               "flown"},
              {motor_at, "1", "`delay` says `-2`, which is neither `none` nor a delay; it was ignored"},
              {motor_at, "1", "`delay` says `soon`, which is neither `none` nor a delay; it was ignored"},
              {motor_at, "1", "a `motor` with no `configid` belongs to no configuration; it was ignored"}}));

  // An element with no motormount gives no mount.
  const document::Document bare = document_of("<bodytube/>");
  EXPECT_FALSE(motors::mount(first_element(bare), tube, warnings));
}

}  // namespace
}  // namespace qel_io::ork
