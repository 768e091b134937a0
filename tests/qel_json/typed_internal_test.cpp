// Internally tagged unions, lenient and fieldless variants, the nesting limit, hand-written rules.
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

// The `from` key names Place's variant and may follow the members, as in the first case, so the
// members are held until the tag is known and only then read for that variant.
TEST(Typed, InternallyTaggedUnions) {
  using probe::Place;
  auto rule = probe::place_rule();
  EXPECT_EQ(read_all<Place>(R"({"value_m": 3, "from": "fixed"})", rule), Place(probe::Fixed{3.0}));
  EXPECT_EQ(read_all<Place>(R"({"from": "offset"})", rule), Place(probe::Offset{0.0}));
  // `offset` without `aft_offset_m` takes 0.0, in both object and array form.
  EXPECT_EQ(read_all<Place>(R"({"aft_offset_m": 0.25, "from": "offset"})", rule), Place(probe::Offset{0.25}));
  // The array form puts the tag first and the members after it, by position.
  EXPECT_EQ(read_all<Place>(R"(["fixed", 1])", rule), Place(probe::Fixed{1.0}));
  EXPECT_EQ(read_all<Place>(R"(["offset"])", rule), Place(probe::Offset{0.0}));
  EXPECT_EQ(read_all<Place>(R"(["auto"])", rule), Place(probe::Auto{}));
  EXPECT_EQ(read_all<Place>(R"({"from": "auto"})", rule), Place(probe::Auto{}));

  const std::string names = "one of `fixed`, `offset`, `auto`";
  // In array-form errors, the lengths count only the elements after the tag: `["fixed"]` has 0
  // where 1 is needed, and `["fixed", 1, 2]` has 2. A missing tag or member is known only at the
  // closing brace, column 17 in `{"From": "fixed"}`. A repeated tag is reported at column 24, the
  // second key's closing quote, before its value. In the nested Gadget cases, column 41 lies in
  // the whitespace after the union's closing brace at column 39.
  check_cases<Place>(
      {
          {R"("fixed")",
           "invalid type: string \"fixed\", expected internally tagged enum Place at line 1 column 7",
           "invalid type: string \"fixed\", expected internally tagged enum Place"},
          {R"(3)", "invalid type: integer `3`, expected internally tagged enum Place at line 1 column 1",
           "invalid type: integer `3`, expected internally tagged enum Place"},
          {R"({"from": 3})", "invalid type: integer `3`, expected variant identifier at line 1 column 10",
           "invalid type: integer `3`, expected variant identifier"},
          {R"({"from": "Fixed"})", "unknown variant `Fixed`, expected " + names + " at line 1 column 16",
           "unknown variant `Fixed`, expected " + names},
          {R"({"From": "fixed"})", "missing field `from` at line 1 column 17", "missing field `from`"},
          // The parsed value keeps the last tag given.
          {R"({"from": "fixed", "from": "auto"})", "duplicate field `from` at line 1 column 24", "(read)"},
          // Alone, a fault of the held members stands where the reading stopped.
          {R"({"from": "fixed"})", "missing field `value_m` at line 1 column 17", "missing field `value_m`"},
          {R"({"from": "fixed", "value_m": null})", "invalid type: null, expected f64 at line 1 column 34",
           "invalid type: null, expected f64"},
          {R"({"from": "fixed", "aft_offset_m": 1})",
           "unknown field `aft_offset_m`, expected `value_m` at line 1 column 36",
           "unknown field `aft_offset_m`, expected `value_m`"},
          {R"({"from": "auto", "x": 1})", "unknown field `x`, there are no fields at line 1 column 24",
           "unknown field `x`, there are no fields"},
          {R"({"value_m": 1, "value_m": 2, "from": "fixed"})",
           "duplicate field `value_m` at line 1 column 45", "(read)"},
          {R"([])", "missing field `from` at line 1 column 2", "missing field `from`"},
          {R"(["fixed"])",
           "invalid length 0, expected struct variant Place::Fixed with 1 element at line 1 column 9",
           "invalid length 0, expected struct variant Place::Fixed with 1 element"},
          {R"(["fixed", 1, 2])", "invalid length 2, expected 1 element in sequence at line 1 column 15",
           "invalid length 2, expected 1 element in sequence"},
          {R"(["auto", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 11",
           "invalid length 1, expected 0 elements in sequence"},
          {R"(["offset", 1, 2, 3])", "invalid length 3, expected 1 element in sequence at line 1 column 19",
           "invalid length 3, expected 1 element in sequence"},
          {R"(["fixed", "1"])", "invalid type: string \"1\", expected f64 at line 1 column 14",
           "invalid type: string \"1\", expected f64"},
          {R"([3])", "invalid type: integer `3`, expected variant identifier at line 1 column 2",
           "invalid type: integer `3`, expected variant identifier"},
          // Held members are checked as they are read, whatever the variant.
          {R"({"x": [1, }, "from": "auto"})", "expected value at line 1 column 11",
           "(no value: expected value at line 1 column 11)"},
      },
      rule);

  // Faults found while reading the held members are placed after the union, or at the
  // enclosing record's closing brace when the union is its last member.
  check_cases<Gadget>({
      {R"({"name": "", "place": {"from": "fixed"}  , "count": 1})",
       "missing field `value_m` at line 1 column 41", "missing field `value_m`"},
      {"{\"name\": \"\", \"count\": 1, \"place\": {\"from\": \"fixed\"}  \n}",
       "missing field `value_m` at line 2 column 1", "missing field `value_m`"},
      {R"({"name": "", "count": 1, "place": {"x": 1}})", "missing field `from` at line 1 column 42",
       "missing field `from`"},
      {R"({"name": "", "count": 1, "place": null})",
       "invalid type: null, expected internally tagged enum Place at line 1 column 38",
       "invalid type: null, expected internally tagged enum Place"},
  });
}

// The limit on nesting counts every open container, whatever type reads it.
TEST(Typed, NestingCountsEveryContainer) {
  // Each level of a tree of nodes takes two: the list and the node's object.
  auto nested = [](int levels) {
    std::string s;
    // Each level adds 25 bytes and opens one object and one list, so the `[` of level n sits at
    // column 25n.
    for (int i = 0; i < levels; ++i) s += R"({"id": "n", "children": [)";
    s += R"({"id": "leaf"})";
    // Every level is closed again, so the only fault possible is the depth.
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
  };
  // With 63 levels, 126 containers are open; the leaf object makes 127, which still reads.
  EXPECT_TRUE(from_bytes<probe::Node>(nested(63)));  // 127 open at the deepest
  // With 64 levels, the 64th list is the 128th open container. It is refused at its `[`, column 64
  // × 25 = 1600, so at most 127 may be open at once.
  auto deep = from_bytes<probe::Node>(nested(64));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().to_string(), "recursion limit exceeded at line 1 column 1600");
  // Held members count as they are read.
  std::string held = R"({"from": "auto", "x": )" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_FALSE(from_bytes(held, probe::place_rule()).error().to_string().starts_with("recursion"));
  // With 127 brackets, the 128th level opens at column 22 + 127 = 149. It is refused even though
  // `auto` has no fields that could use it.
  held = R"({"from": "auto", "x": )" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(from_bytes(held, probe::place_rule()).error().to_string(),
            "recursion limit exceeded at line 1 column 149");
}

// `vertical` ignores any other keys, however deeply nested their values, and `constant` ignores
// every key except `g`.
TEST(Typed, LenientAndFieldlessVariants) {
  using probe::Gravity;
  auto rule = probe::gravity_rule();
  EXPECT_EQ(read_all<Gravity>(R"({"kind": "vertical", "anything": [1, {"x": null}]})", rule),
            Gravity(probe::Vertical{}));
  EXPECT_EQ(read_all<Gravity>(R"({"g": 9.81, "note": "x", "kind": "constant"})", rule),
            Gravity(probe::Constant{9.81}));
  // In the array form, the integer 9 becomes the float 9.0.
  EXPECT_EQ(read_all<Gravity>(R"(["constant", 9])", rule), Gravity(probe::Constant{9.0}));
  // The leniency covers only unknown keys. A repeated `g` still fails when read from text, and the
  // array forms keep their exact lengths.
  check_cases<Gravity>(
      {
          {R"({"kind": "constant", "g": 1, "g": 2})", "duplicate field `g` at line 1 column 36", "(read)"},
          {R"(["vertical", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 15",
           "invalid length 1, expected 0 elements in sequence"},
          {R"(["constant"])",
           "invalid length 0, expected struct variant Gravity::Constant with 1 element at line 1 column 12",
           "invalid length 0, expected struct variant Gravity::Constant with 1 element"},
      },
      rule);

  // Gloss is a plain enumeration, tagged by `kind`, that reads from an object or from a
  // one-element array.
  auto gloss = probe::gloss_rule();
  EXPECT_EQ(read_all<probe::Gloss>(R"({"kind": "polished"})", gloss), probe::Gloss::polished);
  EXPECT_EQ(read_all<probe::Gloss>(R"(["mirror"])", gloss), probe::Gloss::mirror);
  // No variant of Gloss has fields, so any key other than `kind` is refused; column 36 is the
  // closing brace.
  check_cases<probe::Gloss>({{R"({"kind": "mirror", "roughness_m": 1})",
                              "unknown field `roughness_m`, there are no fields at line 1 column 36",
                              "unknown field `roughness_m`, there are no fields"}},
                            gloss);
  // Writing uses the object form, holding only the tag.
  EXPECT_EQ(to_compact(probe::Gloss::polished, gloss), R"({"kind":"polished"})");

  // An alias reads but is never written.
  EXPECT_EQ(read_all<probe::License>(R"("")"), probe::License::unknown);
  EXPECT_EQ(to_compact(probe::License::unknown), R"("unknown")");
  // Variant names must match exactly, so `pd` fails against `PD`, and the listed choices include
  // the alias.
  check_cases<probe::License>(
      {{R"("pd")", "unknown variant `pd`, expected one of `PD`, ``, `unknown` at line 1 column 4",
        "unknown variant `pd`, expected one of `PD`, ``, `unknown`"}});
}

// A rule written by hand gives its own messages for its own faults. Faults of key names and value
// types keep the common wording, with the rule's description of what is expected.
TEST(Typed, HandWrittenRules) {
  probe::DelayRule rule;
  // `kind` picks the variant, and Delay's first member is true only for `plugged`, whose number
  // stays 0.0.
  EXPECT_EQ(read_all<probe::Delay>(R"({"value": 5, "kind": "seconds"})", rule), (probe::Delay{false, 5.0}));
  EXPECT_EQ(read_all<probe::Delay>(R"({"kind": "plugged"})", rule), (probe::Delay{true, 0.0}));
  // Both consistency faults are found at the closing brace (columns 34 and 19), after every key
  // has been read. A null `value` still counts as given.
  check_cases<probe::Delay>(
      {
          {R"({"kind": "plugged", "value": null})", "a value is given to a plugged delay at line 1 column 34",
           "a value is given to a plugged delay"},
          {R"({"kind": "seconds"} )", "a seconds delay needs its value at line 1 column 19",
           "a seconds delay needs its value"},
          {R"({"kind": "Plugged"})", "unknown kind Plugged at line 1 column 18", "unknown kind Plugged"},
          // The rule names what the value must be.
          {R"({"kind": "seconds", "value": "5"})",
           "invalid type: string \"5\", expected the seconds, a number at line 1 column 32",
           "invalid type: string \"5\", expected the seconds, a number"},
          {R"({"Kind": 1})", "unknown variant `Kind`, expected `kind` or `value` at line 1 column 7",
           "unknown variant `Kind`, expected `kind` or `value`"},
          {R"([])", "invalid type: sequence, expected a delay at line 1 column 0",
           "invalid type: sequence, expected a delay"},
      },
      rule);
  // `seconds` is written with `kind` first and the value as a float.
  EXPECT_EQ(to_compact(probe::Delay{false, 2.0}, rule), R"({"kind":"seconds","value":2.0})");
}

}  // namespace
}  // namespace qel_json::typed
