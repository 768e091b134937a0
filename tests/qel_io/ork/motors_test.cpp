// The JSON forms of the kept motor configurations: curves, ignitions, motors and the
// configurations themselves, through the three readers and the value writer.
#include "qel_io/ork/motors.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qel_json/convert.hpp"
#include "qel_motor/catalog.hpp"
#include "support/json_cases.hpp"

namespace qel_io::ork::motors {
namespace {

using namespace json_cases;
using qel_motor::motor::SolidMotor;
namespace typed = qel_json::typed;

// A small checked motor: 100 N s from 50 g of propellant.
const std::string motor_json =
    R"({"curve": {"times_s": [0, 1, 2], "thrusts_n": [0, 100, 0]}, )"
    R"("propellant": {"model": "column", "mass_kg": 0.05, "center_m": 0.062, "outer_radius_m": 0.0145, )"
    R"("inner_radius_m": 0, "length_m": 0.124}, )"
    R"("dry": {"mass_kg": 0.05, "cg_m": 0.062, "axial_inertia_kg_m2": 1e-5, "transverse_inertia_kg_m2": 1e-4}})";

// The same motor with a curve that delivers no impulse.
std::string dead_motor_json() {
  // The replaced text and its replacement are both 11 characters, so the JSON keeps its length and
  // only the thrust values change; a curve that never leaves zero thrust gives no impulse for the
  // motor reader to accept.
  std::string m = motor_json;
  m.replace(m.find("[0, 100, 0]"), 11, "[0, 0.0, 0]");
  return m;
}

SharedMotor small_motor() {
  // The motor is read from the same text the cases embed, so a curve read from that text can be
  // compared against it.
  auto m = typed::from_text<SolidMotor>(motor_json);
  EXPECT_TRUE(m) << m.error().to_string();
  // The motor is handed out behind a shared pointer to const, the form in which every Curve
  // variant that has a motor holds it.
  return std::make_shared<const SolidMotor>(*m);
}

// Each of these lists is part of an "unknown variant" message, so the names, their order and the
// backticks must match the reader's text exactly.
const std::string curve_names = "one of `embedded`, `supplied`, `catalog`, `unresolved`";
const std::string no_curve_names = "one of `hybrid`, `no_designation`, `not_found`, `ambiguous`, `unusable`";
const std::string event_names =
    "one of `automatic`, `launch`, `ejection_charge`, `burnout`, `never`, `other`";
const std::string not_flown_names =
    "one of `unread_motor`, `no_motor`, `inactive_stage`, `no_curve`, `no_size`, `ignition_not_flown`, "
    "`airframe_not_as_written`, `separation_not_flown`";

// Each curve form is read both as an object and as an array. An object's tag may come before or
// after the fields; an array has the tag first and then the fields in their declared order.
TEST(OrkCurveJson, ReadsEveryForm) {
  const SharedMotor m = small_motor();
  struct Read {
    std::string json;
    Curve expected;
  };
  const std::vector<Read> cases = {
      // The tag may stand after the fields.
      {R"({"entry": "e.rse", "motor": )" + motor_json + R"(, "source": "embedded"})",
       Curve::Embedded{"e.rse", m}},
      {R"({"source": "supplied", "digest": "ab", "from": "the supplied curves", "motor": )" + motor_json +
           "}",
       Curve::Supplied{"ab", "the supplied curves", m}},
      {R"(["catalog", "m1", "s1", )" + motor_json + "]", Curve::Catalog{"m1", "s1", m}},
      {R"(["unresolved", "hybrid", "a hybrid"])", Curve::Unresolved{NoCurve::hybrid, "a hybrid"}},
      {R"({"source": "unresolved", "why": "not_found", "reason": "r"})",
       Curve::Unresolved{NoCurve::not_found, "r"}},
      // A name over null or over an empty object reads as that name.
      {R"({"source": "unresolved", "why": {"hybrid": null}, "reason": ""})",
       Curve::Unresolved{NoCurve::hybrid, ""}},
      {R"({"why": {"unusable": {}}, "reason": "", "source": "unresolved"})",
       Curve::Unresolved{NoCurve::unusable, ""}},
  };
  // Each JSON text goes through read_all and must give the expected curve, including the motor
  // that three of the variants carry.
  for (const auto& c : cases) {
    const Curve read = read_all<Curve>(c.json);
    EXPECT_EQ(read, c.expected) << c.json;
  }
  // The motor pointed to by the read curve is a separate object built from the text, so
  // dereferencing both pointers checks the motor data field by field against the one built from
  // motor_json.
  EXPECT_EQ(*read_all<Curve>(cases[0].json).motor(), *m);
}

TEST(OrkCurveJson, Refusals) {
  // This prefix is 47 characters long, so a `why` value written after it begins at column 48, and
  // the reported columns in the cases below fall just after that.
  const std::string why_object = R"({"source": "unresolved", "reason": "r", "why": )";
  // Each case gives the input, the message with its line and column, and the message without a
  // position. In the duplicate-`source` case the two disagree: the positioned path stops at the
  // repeated key, while the other reports `why` as the first missing field. In the catalog case
  // without `simfile_id`, the prefix before the motor is 48 characters, so the curve's closing
  // brace sits at column 49 plus the motor's length, and the missing field is reported there.
  check_cases<Curve>({
      {R"(["unresolved", "hybrid"])",
       "invalid length 1, expected struct variant Curve::Unresolved with 2 elements at line 1 column 24",
       "invalid length 1, expected struct variant Curve::Unresolved with 2 elements"},
      {R"(["unresolved", "hybrid", "r", 4])",
       "invalid length 3, expected 2 elements in sequence at line 1 column 32",
       "invalid length 3, expected 2 elements in sequence"},
      {R"([])", "missing field `source` at line 1 column 2", "missing field `source`"},
      {R"({"reason": "r"})", "missing field `source` at line 1 column 15", "missing field `source`"},
      {R"({"source": "Embedded"})",
       "unknown variant `Embedded`, expected " + curve_names + " at line 1 column 21",
       "unknown variant `Embedded`, expected " + curve_names},
      {R"({"source": 1})", "invalid type: integer `1`, expected variant identifier at line 1 column 12",
       "invalid type: integer `1`, expected variant identifier"},
      {R"([1])", "invalid type: integer `1`, expected variant identifier at line 1 column 2",
       "invalid type: integer `1`, expected variant identifier"},
      {R"({"source": "unresolved", "source": "unresolved"})", "duplicate field `source` at line 1 column 33",
       "missing field `why`"},
      {R"("embedded")",
       "invalid type: string \"embedded\", expected internally tagged enum Curve at line 1 column 10",
       "invalid type: string \"embedded\", expected internally tagged enum Curve"},
      {why_object + R"(1})", "invalid type: integer `1`, expected string or map at line 1 column 49",
       "invalid type: integer `1`, expected string or map"},
      {why_object + R"(7})", "invalid type: integer `7`, expected string or map at line 1 column 49",
       "invalid type: integer `7`, expected string or map"},
      {why_object + R"("nope"})",
       "unknown variant `nope`, expected " + no_curve_names + " at line 1 column 54",
       "unknown variant `nope`, expected " + no_curve_names},
      {why_object + R"({"hybrid": 1}})", "invalid type: integer `1`, expected unit at line 1 column 61",
       "invalid type: integer `1`, expected unit"},
      {why_object + R"({"hybrid": {"a": null}}})", "invalid type: map, expected unit at line 1 column 71",
       "invalid type: map, expected unit"},
      {why_object + R"({"hybrid": null, "unusable": null}})",
       "invalid value: map, expected map with a single key at line 1 column 82",
       "invalid value: map, expected map with a single key"},
      {why_object + R"({}})", "invalid value: map, expected map with a single key at line 1 column 50",
       "invalid value: map, expected map with a single key"},
      {R"({"source": "catalog", "motor_id": "m", "motor": )" + motor_json + "}",
       "missing field `simfile_id` at line 1 column " + std::to_string(49 + motor_json.size()),
       "missing field `simfile_id`"},
      {R"({"source": "catalog", "entry": "e", "motor_id": "m", "simfile_id": "s", "motor": null})",
       "unknown field `entry`, expected one of `motor_id`, `simfile_id`, `motor` at line 1 column 86",
       "unknown field `entry`, expected one of `motor_id`, `simfile_id`, `motor`"},
      {R"({"source": "embedded", "entry": 3, "motor": null})",
       "invalid type: integer `3`, expected a string at line 1 column 49",
       "invalid type: integer `3`, expected a string"},
      {R"({"source": "embedded", "entry": "e", "motor": null})",
       "invalid type: null, expected struct MotorData at line 1 column 51",
       "invalid type: null, expected struct MotorData"},
  });
}

TEST(OrkCurveJson, ARefusedMotorFailsTheCurveAtItsClosingBrace) {
  // This is the motor reader's refusal for the zero-impulse curve. The check below expects it to
  // surface as the curve's error.
  const std::string refusal = "a thrust curve needs positive total impulse and burn time";
  const std::string curve =
      R"({"source": "catalog", "motor_id": "m", "simfile_id": "s", "motor": )" + dead_motor_json() + "}";
  // The curve is a single line, so its closing brace is at column curve.size(). The motor's
  // refusal is reported there, not at some point inside the motor's JSON.
  const auto closing = std::to_string(curve.size());
  check_cases<Curve>({{curve, refusal + " at line 1 column " + closing, refusal}});

  // Inside a motor the error stands at the curve's closing brace, or at the motor's when the
  // curve is its last key.
  const std::string head = R"({"mount": "m", "stage": 0, "manufacturer": "", "designation": "", )";
  // An ignition entry that is placed either before or after the curve, to show that the reported
  // column follows the curve and not the key order.
  const std::string ignition = R"("ignition": {"event": "launch", "delay_s": 0})";
  // When the curve is the last key, its closing brace is followed directly by the motor's, and the
  // error stands at that last column, curve_last.size().
  const std::string curve_last = head + ignition + R"(, "curve": )" + curve + "}";
  const std::string curve_first = head + R"("curve": )" + curve + ", " + ignition + "}";
  // find gives the 0-based index of the curve's first character, so that index plus curve.size()
  // is the 1-based column of the curve's own closing brace.
  check_cases<OrkMotor>({
      {curve_last, refusal + " at line 1 column " + std::to_string(curve_last.size()), refusal},
      {curve_first, refusal + " at line 1 column " + std::to_string(curve_first.find(curve) + curve.size()),
       refusal},
  });
}

// The writer emits keys in alphabetical order with no spaces. Here that puts `reason` before
// `source` and `why`, and `entry`, `motor`, `source` in that order for an embedded curve.
TEST(OrkCurveJson, WritesTheTagAndEveryField) {
  const SharedMotor m = small_motor();
  EXPECT_EQ(written(Curve(Curve::Unresolved{NoCurve::no_designation, "no name"})),
            R"({"reason":"no name","source":"unresolved","why":"no_designation"})");
  EXPECT_EQ(written(Curve(Curve::Embedded{"thrustcurves/ab.rse", m})),
            R"({"entry":"thrustcurves/ab.rse","motor":)" + written(*m) + R"(,"source":"embedded"})");
  // A NoCurve value on its own is written as a bare string, not as a single-key map over null.
  EXPECT_EQ(written(NoCurve::ambiguous), R"("ambiguous")");
}

// An Ignition reads from an object or from a two-element array of event and delay. An event reads
// from a bare name or from a single-key map; `other` carries a string, which may be empty.
TEST(OrkIgnitionJson, ReadsAndRefuses) {
  EXPECT_EQ(read_all<Ignition>(R"({"event": "ejection_charge", "delay_s": 0})"),
            (Ignition{IgnitionEvent::EjectionCharge{}, 0.0}));
  EXPECT_EQ(read_all<Ignition>(R"([{"launch": null}, 1.5])"), (Ignition{IgnitionEvent::Launch{}, 1.5}));
  EXPECT_EQ(read_all<IgnitionEvent>(R"({"other": "booster"})"),
            IgnitionEvent(IgnitionEvent::Other{"booster"}));
  EXPECT_EQ(read_all<IgnitionEvent>(R"({"other": ""})"), IgnitionEvent(IgnitionEvent::Other{""}));
  EXPECT_EQ(read_all<IgnitionEvent>(R"("never")"), IgnitionEvent(IgnitionEvent::Never{}));
  EXPECT_EQ(written(IgnitionEvent(IgnitionEvent::Other{"booster"})), R"({"other":"booster"})");
  EXPECT_EQ(written(IgnitionEvent(IgnitionEvent::EjectionCharge{})), R"("ejection_charge")");
  // A whole-number delay is written with `.0`, as a float, and `delay_s` comes before `event` in
  // alphabetical order.
  EXPECT_EQ(written(Ignition{IgnitionEvent::Burnout{}, 2.0}), R"({"delay_s":2.0,"event":"burnout"})");

  // For the three-element array, the positioned path ends the array after two elements and reports
  // trailing characters, while the other path reports the length as 3.
  check_cases<Ignition>({
      {R"({"event": "ejection_charge"})", "missing field `delay_s` at line 1 column 28",
       "missing field `delay_s`"},
      {R"({"delay_s": 0})", "missing field `event` at line 1 column 14", "missing field `event`"},
      {R"({"event": "ejectioncharge", "delay_s": 0})",
       "unknown variant `ejectioncharge`, expected " + event_names + " at line 1 column 26",
       "unknown variant `ejectioncharge`, expected " + event_names},
      {R"({"event": "launch", "delay_s": "0"})",
       "invalid type: string \"0\", expected f64 at line 1 column 34",
       "invalid type: string \"0\", expected f64"},
      {R"({"event": "launch", "delay_s": 0, "at": 1})",
       "unknown field `at`, expected `event` or `delay_s` at line 1 column 38",
       "unknown field `at`, expected `event` or `delay_s`"},
      {R"(["launch"])", "invalid length 1, expected struct Ignition with 2 elements at line 1 column 10",
       "invalid length 1, expected struct Ignition with 2 elements"},
      {R"(["launch", 0, 1])", "trailing characters at line 1 column 15",
       "invalid length 3, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct Ignition at line 1 column 4",
       "invalid type: boolean `true`, expected struct Ignition"},
  });
  // For the multi-key map, the empty map and the integer, the positioned messages say only
  // "expected value", while the positionless ones name the shape the reader wanted. The
  // `{"launch": null}` case carries "(read)" in place of both messages.
  check_cases<IgnitionEvent>({
      {R"({"other": null})", "invalid type: null, expected a string at line 1 column 14",
       "invalid type: null, expected a string"},
      {R"("other")", "invalid type: unit variant, expected newtype variant at line 1 column 7",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"launch": null})", "(read)", "(read)"},
      {R"({"launch": 0})", "invalid type: integer `0`, expected unit at line 1 column 12",
       "invalid type: integer `0`, expected unit"},
      {R"({"launch": null, "never": null})", "expected value at line 1 column 15",
       "invalid value: map, expected map with a single key"},
      {R"({})", "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {R"(5)", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
      {R"("Launch")", "unknown variant `Launch`, expected " + event_names + " at line 1 column 8",
       "unknown variant `Launch`, expected " + event_names},
  });
}

// A configuration's head: every required key but the lists' contents.
std::string configuration(const std::string& members, const std::string& inactive_stages = "[]") {
  // `members` is appended after `"unread": []`, so it must begin with a comma or be empty.
  // `inactive_stages` is inserted raw after a 79-character head, so its list opens at column 80.
  return R"({"id": "c", "name": "", "default": false, "declared": true, "inactive_stages": )" +
         inactive_stages + R"(, "motors": [], "unread": [])" + members + "}";
}

// A motor with only its required keys.
const std::string bare_motor =
    R"({"mount": "m", "stage": 0, "manufacturer": "", "designation": "", )"
    R"("ignition": {"event": "automatic", "delay_s": 0}, "curve": ["unresolved", "not_found", "r"]})";

TEST(OrkMotorsJson, ConfigurationsAndMotorsReadWithTheirDefaults) {
  // A Motors with an empty configuration list equals the default-constructed value.
  EXPECT_EQ(read_all<Motors>(R"({"configurations": []})"), Motors{});

  // Flown without separations, whether the optional keys are absent or null.
  const MotorConfiguration flown = read_all<MotorConfiguration>(configuration(""));
  // An absent left_out and staging read as empty optionals, and an absent later_stagings reads as
  // an empty list, so stagings() is empty too.
  EXPECT_FALSE(flown.left_out);
  EXPECT_FALSE(flown.staging);
  EXPECT_TRUE(flown.later_stagings.empty());
  EXPECT_TRUE(flown.stagings().empty());
  // An explicit null for either optional reads the same as leaving the key out.
  EXPECT_EQ(read_all<MotorConfiguration>(configuration(R"(, "left_out": null, "staging": null)")), flown);
  // Written back with both optionals as null and no empty list of later separations.
  EXPECT_EQ(written(flown),
            R"({"declared":true,"default":false,"id":"c","inactive_stages":[],"left_out":null,"motors":[],)"
            R"("name":"","staging":null,"unread":[]})");

  // Nine places are a whole configuration.
  EXPECT_EQ(read_all<MotorConfiguration>(R"(["c", "", false, true, [], [], [], null, null])"), flown);

  // Entries of inactive_stages may be null, which reads as nullopt, or an unsigned 32-bit stage
  // number.
  const MotorConfiguration inactive = read_all<MotorConfiguration>(configuration("", "[null, 2]"));
  EXPECT_EQ(inactive.inactive_stages, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 2u}));

  // A NotFlown reason also reads from a single-key map over null.
  EXPECT_EQ(read_all<LeftOut>(R"({"why": {"no_motor": null}, "message": "it holds no motor"})"),
            (LeftOut{NotFlown::no_motor, "it holds no motor"}));

  const OrkMotor motor = read_all<OrkMotor>(bare_motor);
  // The five optional motor fields stay empty when their keys are absent, and the motor is written
  // back with each of them as null.
  EXPECT_FALSE(motor.kind || motor.digest || motor.diameter_m || motor.length_m || motor.delay);
  EXPECT_EQ(
      written(motor),
      R"({"curve":{"reason":"r","source":"unresolved","why":"not_found"},"delay":null,"designation":"",)"
      R"("diameter_m":null,"digest":null,"ignition":{"delay_s":0.0,"event":"automatic"},"kind":null,)"
      R"("length_m":null,"manufacturer":"","mount":"m","stage":0})");
}

TEST(OrkMotorsJson, Refusals) {
  // A Motors record accepts only `configurations`; its array form has exactly one element.
  check_cases<Motors>({
      {R"({})", "missing field `configurations` at line 1 column 2", "missing field `configurations`"},
      {R"("x")", "invalid type: string \"x\", expected struct Motors at line 1 column 3",
       "invalid type: string \"x\", expected struct Motors"},
      {R"({"configurations": [], "x": 1})",
       "unknown field `x`, expected `configurations` at line 1 column 26",
       "unknown field `x`, expected `configurations`"},
      {R"([])", "invalid length 0, expected struct Motors with 1 element at line 1 column 2",
       "invalid length 0, expected struct Motors with 1 element"},
  });
  // With the 80-column start of the list, `-1` ends at column 82 and 4294967296, one more than the
  // largest u32, ends at column 90. In both cases the error stands at the number's last digit. The
  // `later_stagings` null ends at column 133, and the misspelled `Left_out` key closes at column
  // 121.
  check_cases<MotorConfiguration>({
      {configuration(R"(, "later_stagings": null)"),
       "invalid type: null, expected a sequence at line 1 column 133",
       "invalid type: null, expected a sequence"},
      {R"({"default": false})", "missing field `id` at line 1 column 18", "missing field `id`"},
      {configuration("", "[4294967296]"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 90",
       "invalid value: integer `4294967296`, expected u32"},
      {configuration("", "[-1]"), "invalid value: integer `-1`, expected u32 at line 1 column 82",
       "invalid value: integer `-1`, expected u32"},
      {R"(["c", "", false, true, [], [], [], null])",
       "invalid length 8, expected struct MotorConfiguration with 10 elements at line 1 column 40",
       "invalid length 8, expected struct MotorConfiguration with 10 elements"},
      {R"(["c", "", false, true, [], [], [], null, null, [], 1])", "trailing characters at line 1 column 52",
       "invalid length 11, expected fewer elements in array"},
      {configuration(R"(, "Left_out": null)"),
       "unknown field `Left_out`, expected one of `id`, `name`, `default`, `declared`, `inactive_stages`, "
       "`motors`, "
       "`unread`, `left_out`, `staging`, `later_stagings` at line 1 column 121",
       "unknown field `Left_out`, expected one of `id`, `name`, `default`, `declared`, `inactive_stages`, "
       "`motors`, "
       "`unread`, `left_out`, `staging`, `later_stagings`"},
  });
  // The multi-key `why` is refused on the positioned path at the start of its second key, column
  // 25.
  check_cases<LeftOut>({
      {R"({"why": "no_motor", "message": "", "x": 1})",
       "unknown field `x`, expected `why` or `message` at line 1 column 38",
       "unknown field `x`, expected `why` or `message`"},
      {R"({"why": "No_Motor", "message": ""})",
       "unknown variant `No_Motor`, expected " + not_flown_names + " at line 1 column 18",
       "unknown variant `No_Motor`, expected " + not_flown_names},
      {R"({"why": {"no_motor": null, "no_size": null}, "message": ""})", "expected value at line 1 column 25",
       "invalid value: map, expected map with a single key"},
      {R"({"why": {"no_motor": {}}, "message": ""})", "invalid type: map, expected unit at line 1 column 21",
       "invalid type: map, expected unit"},
      {R"({"why": 3, "message": ""})", "expected value at line 1 column 9",
       "invalid type: integer `3`, expected string or map"},
  });
  // Erasing from the `"ignition"` key up to the `"curve"` key removes the whole ignition entry and
  // its trailing comma, leaving the rest valid.
  std::string no_ignition = bare_motor;
  no_ignition.erase(no_ignition.find(R"("ignition")"),
                    no_ignition.find(R"("curve")") - no_ignition.find(R"("ignition")"));
  std::string stage_is = bare_motor;
  // The first "0," in bare_motor is the stage value, since the ignition's `0` is followed by a
  // brace. The replacements below therefore rewrite only `stage`, whose value begins at column 25.
  const auto stage_at = stage_is.find("0,");
  // `1e0` is refused as the float 1.0, like `1.0`: an exponent makes the number a float even when
  // its value is whole. The 10-element array lacks only the trailing curve, and in the `kind` case
  // the type error is found before any missing field is reported.
  check_cases<OrkMotor>({
      {no_ignition, "missing field `ignition` at line 1 column 108", "missing field `ignition`"},
      {std::string(stage_is).replace(stage_at, 1, "-1"),
       "invalid value: integer `-1`, expected usize at line 1 column 26",
       "invalid value: integer `-1`, expected usize"},
      {std::string(stage_is).replace(stage_at, 1, "1.0"),
       "invalid type: floating point `1.0`, expected usize at line 1 column 27",
       "invalid type: floating point `1.0`, expected usize"},
      {std::string(stage_is).replace(stage_at, 1, "1e0"),
       "invalid type: floating point `1.0`, expected usize at line 1 column 27",
       "invalid type: floating point `1.0`, expected usize"},
      {R"(["m", 0, null, "", "", null, null, null, null, {"event": "launch", "delay_s": 0}])",
       "invalid length 10, expected struct OrkMotor with 11 elements at line 1 column 81",
       "invalid length 10, expected struct OrkMotor with 11 elements"},
      {R"({"mount": "m", "stage": 0, "kind": 1})",
       "invalid type: integer `1`, expected a string at line 1 column 36",
       "invalid type: integer `1`, expected a string"},
  });
  // The array form of UnreadMotor needs four elements: a path, a designation, a kind and a
  // message, as the record built in the round trip below shows.
  check_cases<UnreadMotor>({
      {R"(["at", "", "podset"])",
       "invalid length 3, expected struct UnreadMotor with 4 elements at line 1 column 20",
       "invalid length 3, expected struct UnreadMotor with 4 elements"},
  });
}

// A catalog motor's thrust curve and masses, compared bit for bit.
void expect_same_bits(const SolidMotor& a, const SolidMotor& b) {
  // Doubles are compared through their 64-bit patterns, so a round trip that changed a value's
  // last bit, or turned 0.0 into -0.0, fails here even where == would pass.
  const auto same = [](std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (std::bit_cast<std::uint64_t>(x[i]) != std::bit_cast<std::uint64_t>(y[i])) return false;
    return true;
  };
  EXPECT_TRUE(same(a.curve().times_s(), b.curve().times_s()));
  EXPECT_TRUE(same(a.curve().thrusts_n(), b.curve().thrusts_n()));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a.initial_propellant_mass_kg()),
            std::bit_cast<std::uint64_t>(b.initial_propellant_mass_kg()));
  // Bitwise equality of the curve and the propellant mass does not cover the other fields, so
  // whole-motor equality is checked as well.
  EXPECT_EQ(a, b);
}

TEST(OrkMotorsJson, EveryRecordRoundTripsThroughValuesAndText) {
  // Real catalog motors give curves with many points and values that are not round, for the round
  // trip to carry.
  auto catalog = qel_motor::catalog::Catalog::bundled();
  ASSERT_TRUE(catalog) << catalog.error().to_string();
  std::vector<SharedMotor> solids;
  for (const auto& cm : catalog->motors) {
    auto m = cm.bundled_motor();
    // Entries whose bundled_motor fails are skipped, so the four motors kept are the first four
    // that build, not necessarily the first four entries.
    if (m) solids.push_back(std::make_shared<const SolidMotor>(std::move(*m)));
    if (solids.size() == 4) break;
  }
  ASSERT_EQ(solids.size(), 4u);

  using staging::Staging;
  using staging::StagingTrigger;
  OrkMotor motor;
  motor.mount = "inner-tube";
  motor.stage = 1;
  motor.kind = "reload";
  motor.manufacturer = "Aerotech";
  motor.designation = "H128W";
  motor.digest = "0123abcd";
  motor.diameter_m = 0.029;
  // 0.1 + 0.2 is 0.30000000000000004, which reads back to the same double only if all 17
  // significant digits are written.
  motor.length_m = 0.1 + 0.2;  // a value that needs 17 digits
  motor.delay = qel_motor::delay::Delay(qel_motor::delay::Seconds{6.0});
  motor.ignition = Ignition{IgnitionEvent::Other{"booster"}, 0.5};

  Motors motors;
  // There is one curve of each kind, paired by index with one event of each unit kind in the loop
  // below.
  const std::vector<Curve> curves = {
      Curve::Embedded{"thrustcurves/0123abcd.rse", solids[0]},
      Curve::Supplied{"0123abcd", "the supplied curves", solids[1]},
      Curve::Catalog{"m-id", "s-id", solids[2]},
      Curve::Unresolved{NoCurve::ambiguous, "two match"},
  };
  const std::vector<IgnitionEvent> events = {IgnitionEvent::Automatic{}, IgnitionEvent::Launch{},
                                             IgnitionEvent::EjectionCharge{}, IgnitionEvent::Burnout{}};
  const std::vector<NotFlown> reasons = {NotFlown::unread_motor,
                                         NotFlown::no_motor,
                                         NotFlown::inactive_stage,
                                         NotFlown::no_curve,
                                         NotFlown::no_size,
                                         NotFlown::ignition_not_flown,
                                         NotFlown::airframe_not_as_written,
                                         NotFlown::separation_not_flown};
  MotorConfiguration flown;
  flown.id = "flown";
  flown.name = "Two stages";
  flown.is_default = true;
  flown.declared = true;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    OrkMotor m = motor;
    m.curve = curves[i];
    m.ignition.event = events[i];
    // Odd-indexed motors get a plugged delay and even-indexed ones none, so both a present and an
    // absent delay go through the round trip.
    m.delay = i % 2 ? std::optional(qel_motor::delay::Delay(qel_motor::delay::Plugged{})) : std::nullopt;
    flown.motors.push_back(m);
  }
  // A fifth motor adds a catalog curve from the fourth solid and the Never event, which the index
  // loop does not reach.
  flown.motors.push_back(motor);
  flown.motors.back().curve = Curve::Catalog{"m-4", "s-4", solids[3]};
  flown.motors.back().ignition.event = IgnitionEvent::Never{};
  // Both the first staging and a later one are set, so the round trip carries a burnout trigger
  // and a time trigger.
  flown.staging = Staging{0, StagingTrigger::Burnout{"booster-mount", 0.0}, 1.25, true};
  flown.later_stagings = {Staging{1, StagingTrigger::Time{3.5}, 3.5, false}};
  motors.configurations.push_back(flown);
  // One left-out configuration is made for every NotFlown reason, each with its own id from
  // to_string.
  for (NotFlown why : reasons) {
    MotorConfiguration left;
    left.id = std::string("left-") + std::string(to_string(why));
    // 4294967295 is the largest u32, the upper edge of what the reader accepts for a stage.
    left.inactive_stages = {std::nullopt, 4294967295u};
    left.unread = {UnreadMotor{"openrocket/rocket/stage[0]/subcomponents/podset[2]", "F50", "podset",
                               "its mount is inside a pod set, in a part QEL Sim did not read"}};
    // The embedded quotes and the non-ASCII letter make the writer escape and encode the string,
    // and the reader decode it.
    left.left_out = LeftOut{why, "the reason, \"quoted\" and é"};
    motors.configurations.push_back(left);
  }

  // Record equality comes first. Then each motor's curve motor is compared bit for bit, and both
  // sides must agree on whether a motor is present at all, which an Unresolved curve does not
  // have.
  const auto check = [&](const char* road, const Motors& back) {
    SCOPED_TRACE(road);
    ASSERT_EQ(back, motors);
    for (std::size_t c = 0; c < back.configurations.size(); ++c) {
      for (std::size_t i = 0; i < back.configurations[c].motors.size(); ++i) {
        const auto& read = back.configurations[c].motors[i].curve.motor();
        const auto& made = motors.configurations[c].motors[i].curve.motor();
        ASSERT_EQ(bool(read), bool(made));
        if (read) expect_same_bits(*read, *made);
      }
    }
  };
  // The first road goes through an in-memory JSON value; the second goes through compact text,
  // which must keep every double exact.
  auto through_value = typed::from_value<Motors>(typed::to_value(motors));
  ASSERT_TRUE(through_value) << through_value.error().to_string();
  check("value", *through_value);
  auto through_text = typed::from_text<Motors>(typed::to_compact(motors));
  ASSERT_TRUE(through_text) << through_text.error().to_string();
  check("text", *through_text);
  // The document's array check relies on every record being written as an object.
  EXPECT_EQ(typed::to_value(*through_text), typed::to_value(motors));
}

TEST(OrkMotors, DefaultConfigurationAndStagings) {
  Motors motors;
  // With no configurations there is no default, so the call returns null.
  EXPECT_EQ(motors.default_configuration(), nullptr);
  motors.configurations.resize(3);
  motors.configurations[0].id = "a";
  motors.configurations[1].id = "b";
  motors.configurations[1].is_default = true;
  motors.configurations[1].left_out = LeftOut{NotFlown::no_motor, "it holds no motor"};
  motors.configurations[2].id = "c";
  motors.configurations[2].is_default = true;
  // The first marked default, flown or not.
  ASSERT_NE(motors.default_configuration(), nullptr);
  // Both "b" and "c" are marked default, and "b" is returned: the first marked one in list order,
  // even though it is left out.
  EXPECT_EQ(motors.default_configuration()->id, "b");

  using staging::Staging;
  using staging::StagingTrigger;
  MotorConfiguration c;
  const Staging first{1, StagingTrigger::Time{2.0}, 2.0, false};
  const Staging second{0, StagingTrigger::Burnout{"m", 1.0}, 5.0, false};
  c.later_stagings = {second};
  // stagings() lists the first staging, when there is one, ahead of the later ones; with only
  // later ones, it returns just those.
  EXPECT_EQ(c.stagings(), std::vector<Staging>{second});
  c.staging = first;
  EXPECT_EQ(c.stagings(), (std::vector<Staging>{first, second}));
}

}  // namespace
}  // namespace qel_io::ork::motors
