// Externally tagged unions, read from text, parsed values and held members, wrapped and converted.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "probe.hpp"
#include "qel_json/typed.hpp"
#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "support/json_cases.hpp"

namespace qel_json::typed {
namespace {

using probe::Gadget;

// The error of each of the three readers, or "(read)".
using namespace json_cases;

// Each variant of Trigger is chosen by its name, given either as a bare string or as the single
// key of an object whose value holds the variant's data; inside `after`, the keys may come in any
// order.
TEST(Typed, ExternallyTaggedUnions) {
  using probe::Trigger;
  auto rule = probe::trigger_rule();
  EXPECT_EQ(read_all<Trigger>(R"("off")", rule), Trigger(probe::Off{}));
  // `off` also reads from an object whose value is null, while the `{"off": 1}` case below shows
  // that any other value there is refused as not a unit.
  EXPECT_EQ(read_all<Trigger>(R"({"off": null})", rule), Trigger(probe::Off{}));
  // In the object form of `inner`, a missing `on` falls back to false; in the array form, both
  // fields are given by position.
  EXPECT_EQ(read_all<Trigger>(R"({"inner": {"a": 1}})", rule), Trigger(probe::Inner{1.0, false}));
  EXPECT_EQ(read_all<Trigger>(R"({"inner": [2, true]})", rule), Trigger(probe::Inner{2.0, true}));
  EXPECT_EQ(read_all<Trigger>(R"( { "after" : { "delay_s": 1, "mount": "m" } } )", rule),
            Trigger(probe::After{"m", 1.0}));
  // A struct variant's array form: text only.
  auto t = from_text(R"({"timed": [2.5]})", rule);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, Trigger(probe::Timed{2.5}));

  // Each case gives the text, the error expected when that text is read directly (with line and
  // column), and the error expected from the parsed-value route (without a position). "(no value:
  // ...)" means that parsing the value already failed. For example, `"timed"` fails at column 7,
  // its closing quote, because a name alone cannot carry a struct variant's data. `{"timed": []}`
  // shows the two routes wording the same fault differently.
  check_cases<Trigger>(
      {
          {R"("timed")", "invalid type: unit variant, expected struct variant at line 1 column 7",
           "invalid type: unit variant, expected struct variant"},
          {R"("inner")", "invalid type: unit variant, expected newtype variant at line 1 column 7",
           "invalid type: unit variant, expected newtype variant"},
          {R"("Off")",
           "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after` at line 1 column 5",
           "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after`"},
          {R"({"Off": null})",
           "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after` at line 1 column 6",
           "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after`"},
          {R"({"off": 1})", "invalid type: integer `1`, expected unit at line 1 column 9",
           "invalid type: integer `1`, expected unit"},
          {R"({"timed": [2.5]})", "(read)", "invalid type: sequence, expected struct variant"},
          {R"({"timed": 2.5})",
           "invalid type: floating point `2.5`, expected struct variant Trigger::Timed at line 1 column 13",
           "invalid type: floating point `2.5`, expected struct variant"},
          {R"({"timed": []})",
           "invalid length 0, expected struct variant Trigger::Timed with 1 element at line 1 column 12",
           "invalid type: sequence, expected struct variant"},
          {R"({"after": {"mount": "m"}})", "missing field `delay_s` at line 1 column 24",
           "missing field `delay_s`"},
          {R"({"after": ["m"]})",
           "invalid length 1, expected struct variant Trigger::After with 2 elements at line 1 column 15",
           "invalid type: sequence, expected struct variant"},
          {R"({})", "expected value at line 1 column 2",
           "invalid value: map, expected map with a single key"},
          {R"({"off": null, "timed": {"time_s": 1}})", "expected value at line 1 column 12",
           "invalid value: map, expected map with a single key"},
          {R"({"off": null )", "EOF while parsing an object at line 1 column 13",
           "(no value: EOF while parsing an object at line 1 column 13)"},
          {R"({1: null})", "key must be a string at line 1 column 2",
           "(no value: key must be a string at line 1 column 2)"},
          {R"({"off" null})", "expected `:` at line 1 column 8",
           "(no value: expected `:` at line 1 column 8)"},
          {R"({)", "EOF while parsing an object at line 1 column 1",
           "(no value: EOF while parsing an object at line 1 column 1)"},
          {R"(5)", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
          {R"(null)", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
          {R"(["off"])", "expected value at line 1 column 1",
           "invalid type: sequence, expected string or map"},
          {R"()", "EOF while parsing a value at line 1 column 0",
           "(no value: EOF while parsing a value at line 1 column 0)"},
      },
      rule);

  // Inside a record, a bare name of a variant with data is placed where the record closes.
  check_cases<Gadget>({
      {R"({"name": "", "count": 1, "trigger": "timed" })",
       "invalid type: unit variant, expected struct variant at line 1 column 45",
       "invalid type: unit variant, expected struct variant"},
      {R"({"name": "", "count": 1, "trigger": null})", "expected value at line 1 column 37",
       "invalid type: null, expected string or map"},
      {R"({"name": "", "count": 1, "color": "Red"})",
       "unknown variant `Red`, expected one of `red`, `green`, `blue` at line 1 column 39",
       "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {R"({"name": "", "count": 1, "color": {"red": 1}})",
       "invalid type: integer `1`, expected unit at line 1 column 43",
       "invalid type: integer `1`, expected unit"},
  });
  // Unit variants of Color also take the single-key object form, as long as the value is null.
  EXPECT_EQ(read_all<Gadget>(R"({"name": "", "count": 1, "color": {"blue": null}})").color,
            probe::Color::blue);
}

TEST(Typed, ReadingFromHeldMembers) {
  // A rule reads held members as it reads anything else; surplus elements are counted
  // against what was read.
  auto held = value::parse(R"({"x": [1, 2, 3]})");
  ASSERT_TRUE(held);
  // `find("x")` is dereferenced without a check, because the parse was asserted and the text holds
  // `x`. The source reads the array `[1, 2, 3]` in held mode.
  source::ValueSource src(*held->as_object()->find("x"), source::Mode::held);
  // Three elements arrive against the two wanted, and the error reports the whole count 3, not the
  // first surplus element.
  auto pair = read<std::array<double, 2>>(src);
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().to_string(), "invalid length 3, expected 2 elements in sequence");
  // A struct variant's array form is taken from held members.
  auto data = value::parse(R"({"timed": [4]})");
  // Held mode over the whole parsed object lets `timed` take its array form `[4]`, which the
  // parsed-value route refuses for `{"timed": [2.5]}` in the union test above.
  source::ValueSource hs(*data, source::Mode::held);
  auto t = read<probe::Trigger>(hs, probe::trigger_rule());
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, probe::Trigger(probe::Timed{4.0}));
}

TEST(Typed, WrappedConvertedAndAnyValue) {
  // `wrapped` ties Wrapper to its trigger member, so a Wrapper reads and writes as that Trigger
  // alone, with no enclosing object.
  auto wrap = wrapped(&probe::Wrapper::trigger, probe::trigger_rule());
  EXPECT_EQ(read_all<probe::Wrapper>(R"({"timed": {"time_s": 1}})", wrap),
            (probe::Wrapper{probe::Timed{1.0}}));
  EXPECT_EQ(to_compact(probe::Wrapper{probe::Off{}}, wrap), R"("off")");

  // The rule reads a pair `[a, b]` as the quotient, so `[3, 4]` gives 0.75. Writing puts the whole
  // value in `a` and 1.0 in `b`.
  auto ratio = probe::ratio_rule();
  EXPECT_EQ(read_all<probe::Ratio>(R"([3, 4])", ratio), (probe::Ratio{0.75}));
  // The zero divisor is found only after the whole object is read: column 17 is its closing brace,
  // counting the leading space as column 1.
  check_cases<probe::Ratio>({{R"( {"a": 1, "b": 0} )", "the divisor must not be zero at line 1 column 17",
                              "the divisor must not be zero"}},
                            ratio);
  EXPECT_EQ(to_compact(probe::Ratio{2.5}, ratio), R"({"a":2.5,"b":1.0})");

  // Any JSON under a key: objects ordered by key, the last of a repeated key kept.
  auto v = from_text<Value>(R"({"b": [1, {"y": 1, "x": 2}], "a": null, "b": 2})");
  ASSERT_TRUE(v);
  // The first `b`, nested object and all, leaves no trace in the result.
  EXPECT_EQ(writer::to_compact(*v), R"({"a":null,"b":2})");
}

}  // namespace
}  // namespace qel_json::typed
