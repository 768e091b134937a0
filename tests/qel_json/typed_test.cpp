// Records: object and array forms, key faults, counts, pairs, reading inside a document, writing.
#include "qel_json/typed.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "probe.hpp"
#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "support/json_cases.hpp"

namespace qel_json::typed {
namespace {

using probe::Gadget;

// The error of each of the three readers, or "(read)".
using namespace json_cases;

// Gadget's keys in declaration order, as unknown-key errors list them.
const std::string gadget_keys =
    "one of `name`, `count`, `index`, `xy`, `samples`, `mass_kg`, `trigger`, `place`, `color`";

// Only `name` and `count` are required; the other keys take their defaults, with `color` falling
// back to green.
TEST(Typed, RecordReadsObjectFormInAnyOrderWithDefaults) {
  Gadget g = read_all<Gadget>(R"({"count": 3, "name": "x"})");
  Gadget expected;
  expected.name = "x";
  expected.count = 3;
  expected.color = probe::Color::green;
  EXPECT_EQ(g, expected);

  // Every key is given out of declaration order. `count` and `index` sit at their maxima, 2^32 − 1
  // and 2^64 − 1, and a null `mass_kg` leaves the optional empty.
  g = read_all<Gadget>(
      R"({"color": "blue", "place": {"value_m": 2, "from": "fixed"}, "trigger": {"timed": {"time_s": 2.5}},
          "mass_kg": null, "samples": [1, 2.5], "xy": [0, 0.01], "index": 18446744073709551615,
          "count": 4294967295, "name": "y"})");
  EXPECT_EQ(g.count, 4294967295u);
  EXPECT_EQ(g.index, 18446744073709551615ull);
  EXPECT_EQ(g.xy, (std::array<double, 2>{0.0, 0.01}));
  EXPECT_EQ(g.samples, (std::vector<double>{1.0, 2.5}));
  EXPECT_FALSE(g.mass_kg);
  EXPECT_EQ(g.trigger, probe::Trigger(probe::Timed{2.5}));
  EXPECT_EQ(g.place, probe::Place(probe::Fixed{2.0}));
  EXPECT_EQ(g.color, probe::Color::blue);

  // A float key takes any number; an integer becomes the nearest float.
  g = read_all<Gadget>(R"({"name": "", "count": 0, "mass_kg": 9007199254740993})");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it rounds to 2^53 =
  // 9007199254740992.
  EXPECT_EQ(*g.mass_kg, 9007199254740992.0);
  g = read_all<Gadget>(R"({"name": "", "count": 0, "mass_kg": 1e-400})");
  // 1e-400 is below the smallest double and reads as 0.0 instead of failing, while 1e400 is
  // refused in CountsAndIndices.
  EXPECT_EQ(*g.mass_kg, 0.0);
}

// The array form gives the keys by position in declaration order. Trailing ones may be left off
// and take their defaults.
TEST(Typed, RecordArrayForm) {
  Gadget g = read_all<Gadget>(R"(["x", 3])");
  EXPECT_EQ(g.name, "x");
  EXPECT_EQ(g.color, probe::Color::green);
  // All nine keys are given: `"off"` is a Trigger by name, and `["offset", 0.25]` is Place's array
  // form.
  g = read_all<Gadget>(R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset", 0.25], "blue"])");
  EXPECT_EQ(g.index, 7u);
  EXPECT_EQ(*g.mass_kg, 2.5);
  EXPECT_EQ(g.place, probe::Place(probe::Offset{0.25}));

  // Fewer than two elements fail, with the message citing all 9. A tenth element is surplus: the
  // text reader calls it trailing characters at its `5`, column 57, while the parsed route counts
  // 10.
  check_cases<Gadget>({
      {R"([])", "invalid length 0, expected struct Gadget with 9 elements at line 1 column 2",
       "invalid length 0, expected struct Gadget with 9 elements"},
      {R"(["x"] )", "invalid length 1, expected struct Gadget with 9 elements at line 1 column 5",
       "invalid length 1, expected struct Gadget with 9 elements"},
      {R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset"], "blue", 5])",
       "trailing characters at line 1 column 57", "invalid length 10, expected fewer elements in array"},
      {R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset"], "blue",])", "trailing comma at line 1 column 56",
       "(no value: trailing comma at line 1 column 56)"},
      {R"(["x", 3,])", "trailing comma at line 1 column 9", "(no value: trailing comma at line 1 column 9)"},
      // A byte after the last element that is neither a comma nor the closing bracket is
      // no surplus element.
      {R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset"], "blue" 5])",
       "expected `,` or `]` at line 1 column 56", "(no value: expected `,` or `]` at line 1 column 56)"},
  });
  // Optional keys need their place in the array form unless they are defaulted; an exact
  // array form needs every key.
  EXPECT_EQ(read_all<probe::Nozzle>(R"([0.1, null, 101325])"), (probe::Nozzle{0.1, std::nullopt, 101325.0}));
  // The middle key may be absent, but `pressure_pa` must appear even when null. In the array form,
  // that means it needs its third place.
  EXPECT_EQ(read_all<probe::Nozzle>(R"({"exit_m": 0.1, "pressure_pa": null})"),
            (probe::Nozzle{0.1, std::nullopt, std::nullopt}));
  check_cases<probe::Nozzle>({
      {R"([0.1, null])", "invalid length 2, expected struct Nozzle with 3 elements at line 1 column 11",
       "invalid length 2, expected struct Nozzle with 3 elements"},
      {R"({"exit_m": 0.1})", "missing field `pressure_pa` at line 1 column 15",
       "missing field `pressure_pa`"},
  });
  // Pair2's array form needs at least its first element, while the object form `{}` gives 0.0 and
  // 1.0; `[5]` leaves the second member at its default 1.0.
  check_cases<probe::Pair2>({
      {R"([])", "invalid length 0, expected struct Pair2 with 2 elements at line 1 column 2",
       "invalid length 0, expected struct Pair2 with 2 elements"},
  });
  EXPECT_EQ(read_all<probe::Pair2>(R"([5])"), (probe::Pair2{5.0, 1.0}));
  EXPECT_EQ(read_all<probe::Pair2>(R"({})"), (probe::Pair2{0.0, 1.0}));
}

TEST(Typed, RecordKeyFaults) {
  check_cases<Gadget>({
      {R"({"nam": 1})", "unknown field `nam`, expected " + gadget_keys + " at line 1 column 6",
       "unknown field `nam`, expected " + gadget_keys},
      {"{\"n\\u0061m\" :\n 1}", "unknown field `nam`, expected " + gadget_keys + " at line 1 column 12",
       "unknown field `nam`, expected " + gadget_keys},
      // Unknown keys fail before their value is read.
      {R"({"zz": nul, "aa": 1})", "unknown field `zz`, expected " + gadget_keys + " at line 1 column 5",
       "(no value: expected ident at line 1 column 11)"},
      // The parsed-value reader meets the keys in their byte order.
      {R"({"zz": 1, "aa": 1})", "unknown field `zz`, expected " + gadget_keys + " at line 1 column 5",
       "unknown field `aa`, expected " + gadget_keys},
      {R"({"name": "x", "count": 1, "name": "y"})", "duplicate field `name` at line 1 column 32", "(read)"},
      {R"({"name": "x"})", "missing field `count` at line 1 column 13", "missing field `count`"},
      {"{\"count\": 1\n}", "missing field `name` at line 2 column 1", "missing field `name`"},
      {R"({})", "missing field `name` at line 1 column 2", "missing field `name`"},
      {R"({"name": null, "count": 1})", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
      {R"({"name": "x", "count": 1, "samples": null})",
       "invalid type: null, expected a sequence at line 1 column 41",
       "invalid type: null, expected a sequence"},
      {R"({"name": "x", "count": 1, "samples": {}})",
       "invalid type: map, expected a sequence at line 1 column 37",
       "invalid type: map, expected a sequence"},
      {R"({"name": "x", "count": 1, "samples": [1, "2"]})",
       "invalid type: string \"2\", expected f64 at line 1 column 44",
       "invalid type: string \"2\", expected f64"},
      {R"({"name": "x", "count": 1, "index": true})",
       "invalid type: boolean `true`, expected usize at line 1 column 39",
       "invalid type: boolean `true`, expected usize"},
      {R"("x")", "invalid type: string \"x\", expected struct Gadget at line 1 column 3",
       "invalid type: string \"x\", expected struct Gadget"},
      {R"(  7)", "invalid type: integer `7`, expected struct Gadget at line 1 column 3",
       "invalid type: integer `7`, expected struct Gadget"},
      {R"(null)", "invalid type: null, expected struct Gadget at line 1 column 4",
       "invalid type: null, expected struct Gadget"},
      {R"({"name": "x", "count": 1} 5)", "trailing characters at line 1 column 27",
       "(no value: trailing characters at line 1 column 27)"},
      {R"({"name": "x", "count": 1}  ,)", "trailing characters at line 1 column 28",
       "(no value: trailing characters at line 1 column 28)"},
  });
  check_cases<probe::Inner>({
      {R"({"b": 1})", "unknown field `b`, expected `a` or `on` at line 1 column 4",
       "unknown field `b`, expected `a` or `on`"},
  });
  // Loose skips unknown keys, even repeated ones, but still parses their values, so a `nul` inside
  // `x` fails. Only `g` may not repeat.
  check_cases<probe::Loose>({
      {R"({"g": 1, "g": 2})", "duplicate field `g` at line 1 column 12", "(read)"},
      {R"({"x": [1, {"q": nul}], "g": 1})", "expected ident at line 1 column 20",
       "(no value: expected ident at line 1 column 20)"},
      {R"({"x": 1})", "missing field `g` at line 1 column 8", "missing field `g`"},
  });
  // `x` appears twice and is ignored both times.
  EXPECT_EQ(read_all<probe::Loose>(R"({"x": {"deep": [1, 2]}, "g": 9.5, "x": 3})").g, 9.5);
}

// `count` is a u32 and `index` a usize, and only integer literals within range read into them.
TEST(Typed, CountsAndIndices) {
  // A fraction, an exponent, or `-0` makes a float, and so does an integer beyond 2^64 − 1, such
  // as 10^20 or 2^64. Those fail as a type, while -1 and 2^32 fail as a value. 1e400 and `nan`
  // fail in parsing.
  check_cases<Gadget>({
      {R"({"name": "", "count": 3.0})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 25",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"name": "", "count": 1e2})",
       "invalid type: floating point `100.0`, expected u32 at line 1 column 25",
       "invalid type: floating point `100.0`, expected u32"},
      {R"({"name": "", "count": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 24",
       "invalid value: integer `-1`, expected u32"},
      {R"({"name": "", "count": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 32",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"name": "", "count": -0})",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 24",
       "invalid type: floating point `-0.0`, expected u32"},
      {R"({"name": "", "count": 100000000000000000000})",
       "invalid type: floating point `1e+20`, expected u32 at line 1 column 43",
       "invalid type: floating point `1e+20`, expected u32"},
      {R"({"name": "", "count": "3"})", "invalid type: string \"3\", expected u32 at line 1 column 25",
       "invalid type: string \"3\", expected u32"},
      {R"({"name": "", "count": 1, "index": -1})",
       "invalid value: integer `-1`, expected usize at line 1 column 36",
       "invalid value: integer `-1`, expected usize"},
      {R"({"name": "", "count": 1, "index": 1.5})",
       "invalid type: floating point `1.5`, expected usize at line 1 column 37",
       "invalid type: floating point `1.5`, expected usize"},
      {R"({"name": "", "count": 1, "index": 18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize at line 1 column 54",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize"},
      {R"({"name": "", "count": 1, "mass_kg": 1e400})", "number out of range at line 1 column 41",
       "(no value: number out of range at line 1 column 41)"},
      {R"({"name": "", "count": 1, "mass_kg": nan})", "expected ident at line 1 column 38",
       "(no value: expected ident at line 1 column 38)"},
      {R"({"name": "", "count": 1, "mass_kg": true})",
       "invalid type: boolean `true`, expected f64 at line 1 column 40",
       "invalid type: boolean `true`, expected f64"},
  });
}

// `xy` is a fixed pair. The text reader refuses a third element as trailing characters at column
// 39, where the `3` starts, while the parsed route counts 3.
TEST(Typed, Pairs) {
  check_cases<Gadget>({
      {R"({"name": "", "count": 1, "xy": [1]})",
       "invalid length 1, expected an array of length 2 at line 1 column 34",
       "invalid length 1, expected an array of length 2"},
      {R"({"name": "", "count": 1, "xy": [1, 2, 3]})", "trailing characters at line 1 column 39",
       "invalid length 3, expected fewer elements in array"},
      {R"({"name": "", "count": 1, "xy": [1, 2 3]})", "expected `,` or `]` at line 1 column 38",
       "(no value: expected `,` or `]` at line 1 column 38)"},
      {R"({"name": "", "count": 1, "xy": [1 2]})", "expected `,` or `]` at line 1 column 35",
       "(no value: expected `,` or `]` at line 1 column 35)"},
      {R"({"name": "", "count": 1, "xy": 1})",
       "invalid type: integer `1`, expected an array of length 2 at line 1 column 32",
       "invalid type: integer `1`, expected an array of length 2"},
      {R"({"name": "", "count": 1, "xy": [1, null]})", "invalid type: null, expected f64 at line 1 column 39",
       "invalid type: null, expected f64"},
  });
}

// Bag reads only from an object, so `{}` gives a default Bag and any array is refused.
TEST(Typed, ObjectOnlyRecords) {
  EXPECT_EQ(read_all<probe::Bag>(R"({})"), probe::Bag{});
  EXPECT_EQ(read_all<probe::Bag>(R"({"mass_kg": 1})").mass_kg, 1.0);
  check_cases<probe::Bag>({
      {R"([1])", "invalid type: sequence, expected an object at line 1 column 0",
       "invalid type: sequence, expected an object"},
      {R"( null)", "invalid type: null, expected an object at line 1 column 5",
       "invalid type: null, expected an object"},
  });
}

// A top-level optional reads null as empty and anything else as the held value. A misspelled null
// fails in parsing, at the end of input for `nul`.
TEST(Typed, OptionalAtTheTopAndLiteralFaults) {
  using Maybe = std::optional<probe::Inner>;
  EXPECT_EQ(read_all<Maybe>("null"), Maybe());
  EXPECT_EQ(read_all<Maybe>(R"({"a": 1})"), Maybe(probe::Inner{1.0, false}));
  check_cases<Maybe>({
      {"nul", "EOF while parsing a value at line 1 column 3",
       "(no value: EOF while parsing a value at line 1 column 3)"},
      {"nulL", "expected ident at line 1 column 4", "(no value: expected ident at line 1 column 4)"},
  });
}

TEST(Typed, ReadingWithinADocument) {
  // A record read inside a document: lines and columns count from the document's first
  // byte, and the document's own object is the first level of nesting.
  const std::string doc = "{\n  \"format\": \"probe\",\n  \"gadget\": {\"name\": \"x\"}\n}";
  auto d = from_text<probe::Doc>(doc);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().to_string(), "missing field `count` at line 3 column 25");

  // The same reading driven by hand through the document's source.
  source::TextSource src("{\"gadget\": [\"y\", 2], \"rest\": 1}", reader::Input::text);
  // The source must be opened as an object before keys are taken from it.
  ASSERT_TRUE(src.open("a document", source::Forms::object));
  // The result of `next_key` is checked for a failure and then for an absent key before the key
  // text is compared.
  auto key = src.next_key();
  ASSERT_TRUE(key && *key && **key == "gadget");
  // The read consumes only the value after the key, here Gadget's array form, leaving the source
  // ready for the next key.
  auto g = read<Gadget>(src);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "y");
  key = src.next_key();
  ASSERT_TRUE(key && *key && **key == "rest");
  auto bad = read<std::string>(src);
  ASSERT_FALSE(bad);
  // The position counts from the document's first byte: the `1` after `rest` is at column 30.
  EXPECT_EQ(bad.error().to_string(), "invalid type: integer `1`, expected a string at line 1 column 30");
}

TEST(Typed, Writers) {
  Gadget g;
  g.name = "tab\tx";
  g.count = 2;
  g.index = 18446744073709551615ull;
  g.xy = {0.0, 0.01};
  g.samples = {1.0, 1e16};
  g.mass_kg = std::nullopt;
  g.trigger = probe::After{"m", 0.5};
  g.place = probe::Fixed{-0.0};
  g.color = probe::Color::blue;
  // The pretty writer keeps declaration order, escapes the tab, keeps the sign of -0.0, writes
  // 1e16 as 1e+16, and gives every float a fraction digit.
  const std::string pretty = to_pretty(g);
  EXPECT_EQ(pretty,
            "{\n"
            "  \"name\": \"tab\\tx\",\n"
            "  \"count\": 2,\n"
            "  \"index\": 18446744073709551615,\n"
            "  \"xy\": [\n"
            "    0.0,\n"
            "    0.01\n"
            "  ],\n"
            "  \"samples\": [\n"
            "    1.0,\n"
            "    1e+16\n"
            "  ],\n"
            "  \"mass_kg\": null,\n"
            "  \"trigger\": {\n"
            "    \"after\": {\n"
            "      \"mount\": \"m\",\n"
            "      \"delay_s\": 0.5\n"
            "    }\n"
            "  },\n"
            "  \"place\": {\n"
            "    \"from\": \"fixed\",\n"
            "    \"value_m\": -0.0\n"
            "  },\n"
            "  \"color\": \"blue\"\n"
            "}");
  // Reading the pretty text back yields the same Gadget.
  EXPECT_EQ(read_all<Gadget>(pretty), g);

  // Keys left out by their rules; a unit variant as its name.
  Gadget plain;
  plain.name = "p";
  plain.color = probe::Color::green;
  plain.trigger = probe::Inner{1.5, false};
  // Empty `samples`, the default green `color`, and a false `on` inside `inner` are left out.
  // `count`, `index`, `xy` and a null `mass_kg` still appear, and `place` shows its default
  // `auto`.
  EXPECT_EQ(
      to_compact(plain),
      R"({"name":"p","count":0,"index":0,"xy":[0.0,0.0],"mass_kg":null,"trigger":{"inner":{"a":1.5}},"place":{"from":"auto"}})");
  plain.trigger = probe::Off{};
  // With the trigger rule alone, `Off` is written as its bare name.
  EXPECT_EQ(to_compact(plain.trigger, probe::trigger_rule()), R"("off")");

  // The value writer: the same members, ordered by key, counts as unsigned integers,
  // floats that are not finite as null.
  g.mass_kg = std::numeric_limits<double>::infinity();
  // The value route sorts keys and writes the infinite `mass_kg` as null.
  Value v = to_value(g);
  EXPECT_EQ(
      writer::to_compact(v),
      R"({"color":"blue","count":2,"index":18446744073709551615,"mass_kg":null,"name":"tab\tx",)"
      R"("place":{"from":"fixed","value_m":-0.0},"samples":[1.0,1e+16],"trigger":{"after":{"delay_s":0.5,"mount":"m"}},"xy":[0.0,0.01]})");
  // `count` is held as an unsigned integer value, not as a float.
  EXPECT_EQ(*v.as_object()->find("count"), Value::unsigned_integer(2));
  // A finite `mass_kg` is needed here, since an infinity would come back as null, reading as
  // empty, and the round trip would differ.
  g.mass_kg = 2.0;
  EXPECT_EQ(from_value<Gadget>(to_value(g)), g);
}

}  // namespace
}  // namespace qel_json::typed
