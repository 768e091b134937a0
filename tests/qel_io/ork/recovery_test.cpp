// The JSON forms of the kept recovery settings and of a stated or automatic quantity.
#include "qel_io/ork/recovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_io/ork/value.hpp"
#include "qel_json/convert.hpp"
#include "support/json_cases.hpp"

namespace qel_io::ork::recovery {
namespace {

using namespace json_cases;
using value::Dimension;
namespace typed = qel_json::typed;

// These are the separation event variants in the order the refusal messages list them; the deploy
// list below is checked the same way.
const std::string separation_events =
    "one of `launch`, `ignition`, `burnout`, `ejection`, `upper_ignition`, `altitude_ascending`, `apogee`, "
    "`altitude_descending`, `never`, `other`";
const std::string deploy_events =
    "one of `launch`, `ejection`, `apogee`, `altitude`, `lower_stage_separation`, `never`, `other`";

// A device with its required keys, `more` standing after them.
std::string device(const std::string& more = "", const std::string& configurations = "{}") {
  // `more` goes just before the closing brace, so it must begin with a comma. The replacements in
  // the refusal test find their text in this fixed id, stage and kind.
  return R"({"id": "chute", "stage": 0, "kind": "parachute", "deployment": {}, "configurations": )" +
         configurations + more + "}";
}

TEST(OrkRecoveryJson, ReadsRecordsWithTheirNones) {
  EXPECT_EQ(
      read_all<Recovery>(R"({"devices": [], "separations": [], "unread": [], "unread_separations": []})"),
      Recovery{});

  // A device without cd reads it as none and writes it as null. Keys are written in byte order,
  // and the empty deployment writes all three of its keys as null.
  const RecoveryDevice d = read_all<RecoveryDevice>(device());
  EXPECT_FALSE(d.cd);
  EXPECT_EQ(d.deployment, EventSetting<DeployEvent>{});
  EXPECT_EQ(written(d),
            R"({"cd":null,"configurations":{},"deployment":{"altitude_m":null,"delay_s":null,"event":null},)"
            R"("id":"chute","kind":"parachute","stage":0})");
  EXPECT_EQ(read_all<RecoveryDevice>(device(R"(, "cd": {"kind": "automatic"})")).cd,
            Dimension(Dimension::Automatic{}));

  // The array form lists event, altitude and delay in that order, as the keyed read below shows
  // with altitude 300 and delay 2.
  EXPECT_EQ(read_all<EventSetting<DeployEvent>>("[null, null, null]"), EventSetting<DeployEvent>{});
  const EventSetting<SeparationEvent> full = read_all<EventSetting<SeparationEvent>>(
      R"({"delay_s": 2, "event": {"upper_ignition": null}, "altitude_m": 300})");
  EXPECT_EQ(full, (EventSetting<SeparationEvent>{SeparationEvent::UpperIgnition{}, 300.0, 2.0}));

  // Only a device opens at a lower stage's separation; only a stage comes off at the upper
  // stage's ignition.
  EXPECT_EQ(read_all<DeployEvent>(R"("lower_stage_separation")"),
            DeployEvent(DeployEvent::LowerStageSeparation{}));
  EXPECT_EQ(read_all<SeparationEvent>(R"("upper_ignition")"),
            SeparationEvent(SeparationEvent::UpperIgnition{}));
  // A unit variant may also come as a one-key map holding null. The other variant carries text,
  // kept exactly, so Apogee under other does not turn into apogee.
  EXPECT_EQ(read_all<DeployEvent>(R"({"apogee": null})"), DeployEvent(DeployEvent::Apogee{}));
  const DeployEvent other = read_all<DeployEvent>(R"({"other": "Apogee"})");
  EXPECT_EQ(other, DeployEvent(DeployEvent::Other{"Apogee"}));
  // A variant carrying text is written as a one-key map, while a unit variant is written as a bare
  // string.
  EXPECT_EQ(written(other), R"({"other":"Apogee"})");
  EXPECT_EQ(written(SeparationEvent(SeparationEvent::AltitudeDescending{})), R"("altitude_descending")");

  // The array form of an unread device is its path, its tag, then its holder's tag.
  EXPECT_EQ(read_all<UnreadDevice>(
                R"(["openrocket/rocket/stage[0]/subcomponents/podset[1]", "streamer", "podset"])"),
            (UnreadDevice{"openrocket/rocket/stage[0]/subcomponents/podset[1]", "streamer", "podset"}));
}

TEST(OrkRecoveryJson, ConfigurationsAreAMapByIdAndRefuseARepeatedIdInText) {
  const RecoveryDevice d = read_all<RecoveryDevice>(
      device("", R"({"b": {"event": "never"}, "a": {"event": "apogee", "delay_s": 1}, "B": {}})"));
  // Configurations are written in byte order of their ids, so the upper-case B comes before a and
  // b.
  EXPECT_EQ(written(d.configurations), R"({"B":{"altitude_m":null,"delay_s":null,"event":null},)"
                                       R"("a":{"altitude_m":null,"delay_s":1.0,"event":"apogee"},)"
                                       R"("b":{"altitude_m":null,"delay_s":null,"event":"never"}})");
  EXPECT_EQ(d.deployment_in("a").event, DeployEvent(DeployEvent::Apogee{}));
  // Comparing addresses shows that an id not present, including a differently cased A, yields the
  // device's own default deployment rather than a copy of it.
  EXPECT_EQ(&d.deployment_in("z"), &d.deployment);
  EXPECT_EQ(&d.deployment_in("A"), &d.deployment);

  // Text refuses a setting given twice rather than dropping one; a parsed value has kept the
  // last already.
  const std::string twice = device("", R"({"a": {}, "a": {"event": "apogee"}})");
  // Each case holds the text, the text reader's message with line and column, and the message from
  // the path through a parsed value, with (read) where that path accepts.
  check_cases<RecoveryDevice>({
      {twice, "duplicate field `a` at line 1 column 98", "(read)"},
      {device("", "[]"), "invalid type: sequence, expected a map at line 1 column 85",
       "invalid type: sequence, expected a map"},
      {device("", R"({"a": null})"), "invalid type: null, expected struct EventSetting at line 1 column 95",
       "invalid type: null, expected struct EventSetting"},
  });
  // Parsing alone accepts the repeated id, and reading the parsed value then sees only the later
  // setting, apogee.
  auto parsed = qel_json::value::parse(twice);
  ASSERT_TRUE(parsed);
  auto from_value = typed::from_value<RecoveryDevice>(*parsed);
  ASSERT_TRUE(from_value) << from_value.error().to_string();
  EXPECT_EQ(from_value->deployment_in("a").event, DeployEvent(DeployEvent::Apogee{}));
}

TEST(OrkRecoveryJson, Refusals) {
  check_cases<Recovery>({
      {"{}", "missing field `devices` at line 1 column 2", "missing field `devices`"},
  });
  // A bare other is refused because that variant needs text. With two keys in an event map, the
  // text reader fails just after the first key's value at column 25, while the value reader sees
  // the whole map and counts its keys.
  check_cases<EventSetting<DeployEvent>>({
      {"[null, 300]", "invalid length 2, expected struct EventSetting with 3 elements at line 1 column 11",
       "invalid length 2, expected struct EventSetting with 3 elements"},
      {R"({"event": "upper_ignition"})",
       "unknown variant `upper_ignition`, expected " + deploy_events + " at line 1 column 26",
       "unknown variant `upper_ignition`, expected " + deploy_events},
      {R"({"event": "other"})", "invalid type: unit variant, expected newtype variant at line 1 column 18",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"event": {"other": 3}})", "invalid type: integer `3`, expected a string at line 1 column 21",
       "invalid type: integer `3`, expected a string"},
      {R"({"event": "Apogee"})",
       "unknown variant `Apogee`, expected " + deploy_events + " at line 1 column 18",
       "unknown variant `Apogee`, expected " + deploy_events},
      {R"({"event": {"apogee": 1}})", "invalid type: integer `1`, expected unit at line 1 column 22",
       "invalid type: integer `1`, expected unit"},
      {R"({"event": {"apogee": null, "never": null}})", "expected value at line 1 column 25",
       "invalid value: map, expected map with a single key"},
      {R"({"event": 5})", "expected value at line 1 column 11",
       "invalid type: integer `5`, expected string or map"},
      {R"({"altitude_m": "300"})", "invalid type: string \"300\", expected f64 at line 1 column 20",
       "invalid type: string \"300\", expected f64"},
  });
  // lower_stage_separation exists only among deploy events, so a separation setting refuses it.
  check_cases<EventSetting<SeparationEvent>>({
      {R"({"event": "lower_stage_separation"})",
       "unknown variant `lower_stage_separation`, expected " + separation_events + " at line 1 column 34",
       "unknown variant `lower_stage_separation`, expected " + separation_events},
  });
  // find("0,") lands on the stage value, the first 0 followed by a comma in the device text, and
  // each replacement swaps just that character. find("parachute") lands on the kind value, since
  // the id is chute.
  std::string chute = device();
  check_cases<RecoveryDevice>({
      {std::string(chute).replace(chute.find("parachute"), 9, "chute"),
       "unknown variant `chute`, expected `parachute` or `streamer` at line 1 column 43",
       "unknown variant `chute`, expected `parachute` or `streamer`"},
      {std::string(chute).replace(chute.find("0,"), 1, "-1"),
       "invalid value: integer `-1`, expected usize at line 1 column 27",
       "invalid value: integer `-1`, expected usize"},
      {std::string(chute).replace(chute.find("0,"), 1, "1.5"),
       "invalid type: floating point `1.5`, expected usize at line 1 column 28",
       "invalid type: floating point `1.5`, expected usize"},
      {R"(["chute", 0, "parachute", null, {}])",
       "invalid length 5, expected struct RecoveryDevice with 6 elements at line 1 column 35",
       "invalid length 5, expected struct RecoveryDevice with 6 elements"},
      {device(R"(, "cd": {"kind": "stated"})"), "missing field `value` at line 1 column 114",
       "missing field `value`"},
  });
  check_cases<UnreadDevice>({
      {R"({"where": "x"})", "unknown field `where`, expected one of `at`, `tag`, `inside` at line 1 column 8",
       "unknown field `where`, expected one of `at`, `tag`, `inside`"},
  });
  check_cases<StageSeparation>({
      {R"({"id": "s", "stage": 1, "separation": {}})", "missing field `configurations` at line 1 column 41",
       "missing field `configurations`"},
  });
}

// Dimension is tagged by kind, which may stand after the fields. Automatic takes an optional
// cached value, read as none when missing or null and written as null; stated requires value and
// refuses cached.
TEST(OrkDimensionJson, ReadsWritesAndRefuses) {
  EXPECT_EQ(read_all<Dimension>(R"({"value": 0.8, "kind": "stated"})"), Dimension(Dimension::Stated{0.8}));
  // In the array form the tag comes first, then the variant's fields.
  EXPECT_EQ(read_all<Dimension>(R"(["automatic", 0.75])"), Dimension(Dimension::Automatic{0.75}));
  const Dimension automatic = read_all<Dimension>(R"({"kind": "automatic"})");
  EXPECT_EQ(automatic, Dimension(Dimension::Automatic{}));
  EXPECT_EQ(read_all<Dimension>(R"({"kind": "automatic", "cached": null})"), automatic);
  EXPECT_EQ(written(automatic), R"({"cached":null,"kind":"automatic"})");
  EXPECT_EQ(written(Dimension(Dimension::Stated{1.5})), R"({"kind":"stated","value":1.5})");

  check_cases<Dimension>({
      {R"(["automatic"])",
       "invalid length 0, expected struct variant Dimension::Automatic with 1 element at line 1 column 13",
       "invalid length 0, expected struct variant Dimension::Automatic with 1 element"},
      {R"({"kind": "stated"})", "missing field `value` at line 1 column 18", "missing field `value`"},
      {R"({"kind": "auto"})", "unknown variant `auto`, expected `stated` or `automatic` at line 1 column 15",
       "unknown variant `auto`, expected `stated` or `automatic`"},
      {R"({"kind": "stated", "value": 1, "cached": 2})",
       "unknown field `cached`, expected `value` at line 1 column 43",
       "unknown field `cached`, expected `value`"},
      {R"({"value": 1})", "missing field `kind` at line 1 column 12", "missing field `kind`"},
      {R"(0.8)",
       "invalid type: floating point `0.8`, expected internally tagged enum Dimension at line 1 column 3",
       "invalid type: floating point `0.8`, expected internally tagged enum Dimension"},
  });
}

}  // namespace
}  // namespace qel_io::ork::recovery
