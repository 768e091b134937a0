// The JSON form of the kept stage separations and their triggers.
#include "qel_io/ork/staging.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_json/convert.hpp"
#include "support/json_cases.hpp"

namespace qel_io::ork::staging {
namespace {

using namespace json_cases;
namespace typed = qel_json::typed;

// Checks the JSON form of Staging, a stage separation, and of StagingTrigger, its cause, in both
// directions. A Staging reads from an object whose named keys may come in any order, or from an
// array in the order after_stage, trigger, time_s, then an optional drops_burning that defaults to
// false. A trigger is an object whose single key names its variant. Writing gives sorted keys,
// doubles with a decimal point, and drops_burning only when it is true. The refusal cases pin each
// error message for a wrong length, a missing, duplicate, unknown or mistyped field, and a wrong
// variant.
TEST(OrkStagingJson, ReadsObjectAndArrayForms) {
  // The JSON below writes 3 as an integer, which reads into the double fields as 3.0, and the
  // absent drops_burning reads as false.
  const Staging timed{0, StagingTrigger::Time{3.0}, 3.0, false};
  EXPECT_EQ(read_all<Staging>(R"({"after_stage": 0, "trigger": {"time": {"time_s": 3}}, "time_s": 3})"),
            timed);
  EXPECT_EQ(
      read_all<Staging>(
          R"({"time_s": 3, "drops_burning": false, "trigger": {"time": {"time_s": 3}}, "after_stage": 0})"),
      timed);
  // Three elements are enough, since the fourth, drops_burning, may be left off; two elements are
  // refused in Refusals.
  EXPECT_EQ(read_all<Staging>(R"([0, {"burnout": {"mount": "m1", "delay_s": 0}}, 4.2])"),
            (Staging{0, StagingTrigger::Burnout{"m1", 0.0}, 4.2, false}));
  // Field order inside a trigger's object does not matter, as the delay written before the mount
  // shows.
  EXPECT_EQ(read_all<Staging>(R"([2, {"burnout": {"delay_s": 0.5, "mount": "m1"}}, 4.2, true])"),
            (Staging{2, StagingTrigger::Burnout{"m1", 0.5}, 4.2, true}));

  // The text reader also takes a trigger's fields as an array; a parsed value must hold an object.
  auto from_text = typed::from_text<StagingTrigger>(R"({"burnout": ["m1", 0.5]})");
  ASSERT_TRUE(from_text) << from_text.error().to_string();
  EXPECT_EQ(*from_text, StagingTrigger(StagingTrigger::Burnout{"m1", 0.5}));
}

TEST(OrkStagingJson, WritesDropsBurningOnlyWhenTrue) {
  // With drops_burning false the key is left out entirely; with true it sits in sorted position
  // between after_stage and time_s.
  EXPECT_EQ(written(Staging{0, StagingTrigger::Time{3.0}, 3.0, false}),
            R"({"after_stage":0,"time_s":3.0,"trigger":{"time":{"time_s":3.0}}})");
  EXPECT_EQ(
      written(Staging{1, StagingTrigger::Burnout{"m1", 0.0}, 1.5, true}),
      R"({"after_stage":1,"drops_burning":true,"time_s":1.5,"trigger":{"burnout":{"delay_s":0.0,"mount":"m1"}}})");
}

TEST(OrkStagingJson, Refusals) {
  // The field names in the order the unknown-field message lists them, which is also the array
  // order.
  const std::string keys = "one of `after_stage`, `trigger`, `time_s`, `drops_burning`";
  // Each case gives the input, the message expected from reading it as text, and the message
  // expected from converting an already parsed value; only the text messages carry the line and
  // column where reading stopped.
  check_cases<Staging>({
      {R"([0, {"time": {"time_s": 1}}])",
       "invalid length 2, expected struct Staging with 4 elements at line 1 column 28",
       "invalid length 2, expected struct Staging with 4 elements"},
      {R"([0, {"time": {"time_s": 1}}, 1, false, 5])", "trailing characters at line 1 column 40",
       "invalid length 5, expected fewer elements in array"},
      {R"({"after_stage": 0, "trigger": {"time": {"time_s": 1}}})",
       "missing field `time_s` at line 1 column 54", "missing field `time_s`"},
      {R"({"after_stage": 0, "after_stage": 0})", "duplicate field `after_stage` at line 1 column 32",
       "missing field `trigger`"},
      {R"({"stage": 0})", "unknown field `stage`, expected " + keys + " at line 1 column 8",
       "unknown field `stage`, expected " + keys},
      {R"({"after_stage": 0, "trigger": {"time": {"time_s": 1}}, "time_s": 1, "drops_burning": null})",
       "invalid type: null, expected a boolean at line 1 column 89",
       "invalid type: null, expected a boolean"},
      {R"({"after_stage": -1})", "invalid value: integer `-1`, expected usize at line 1 column 18",
       "invalid value: integer `-1`, expected usize"},
      {R"("x")", "invalid type: string \"x\", expected struct Staging at line 1 column 3",
       "invalid type: string \"x\", expected struct Staging"},
  });
  // The first case's text message is `(read)` because the text reader accepts that array form, as
  // checked above, so only the parsed-value path refuses it; a map with two variant keys and a
  // duplicated field inside a variant also fail differently on the two paths.
  check_cases<StagingTrigger>({
      {R"({"burnout": ["m1", 0.5]})", "(read)", "invalid type: sequence, expected struct variant"},
      {R"("time")", "invalid type: unit variant, expected struct variant at line 1 column 6",
       "invalid type: unit variant, expected struct variant"},
      {R"({"time": 2})",
       "invalid type: integer `2`, expected struct variant StagingTrigger::Time at line 1 column 10",
       "invalid type: integer `2`, expected struct variant"},
      {R"({"time": {"time_s": 2}, "burnout": {"mount": "m", "delay_s": 0}})",
       "expected value at line 1 column 22", "invalid value: map, expected map with a single key"},
      {R"({"time": {}})", "missing field `time_s` at line 1 column 11", "missing field `time_s`"},
      {R"({"time": {"time_s": 2, "time_s": 2}})", "duplicate field `time_s` at line 1 column 31", "(read)"},
      {R"({"burnout": {"mount": "m", "delay_s": 0, "at": 1}})",
       "unknown field `at`, expected `mount` or `delay_s` at line 1 column 45",
       "unknown field `at`, expected `mount` or `delay_s`"},
      {R"({"burnout": ["m"]})",
       "invalid length 1, expected struct variant StagingTrigger::Burnout with 2 elements at line 1 column "
       "17",
       "invalid type: sequence, expected struct variant"},
      {R"({"soon": {}})", "unknown variant `soon`, expected `time` or `burnout` at line 1 column 7",
       "unknown variant `soon`, expected `time` or `burnout`"},
  });
}

}  // namespace
}  // namespace qel_io::ork::staging
