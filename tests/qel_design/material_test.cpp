/*
 * Checks the material type: a name with a density of one of three kinds, accessors that hand the
 * value over only for the kind asked, the kind names, and reading and writing JSON. A small
 * dispatcher lets one table drive all three accessors. The JSON tests put either the compact
 * re-serialised text or the error text in a single expected column. The round trip reads each
 * builtin row back by three routes.
 */
#include "qel_design/material.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qel_design/materials.hpp"
#include "qel_json/convert.hpp"
#include "support/numbers.hpp"

namespace qel_design::material {
namespace {

using support::inf;
using support::quiet_nan;

enum class Ask { Bulk, Surface, Line };

// Every enumerator returns inside the switch; the call after it is reached only for a value
// outside the enum.
std::expected<double, error::DesignError> ask(const Material& m, Ask a, std::string_view what) {
  switch (a) {
    case Ask::Bulk:
      return m.bulk_kg_m3(what);
    case Ask::Surface:
      return m.surface_kg_m2(what);
    case Ask::Line:
      return m.line_kg_m(what);
  }
  return m.bulk_kg_m3(what);
}

// Kind is checked before value, so a wrong kind is reported even when the value would also be
// refused; value errors reject negatives, infinity and NaN while zero and -0 pass.
TEST(Material, AccessorsCheckKindThenValue) {
  struct Case {
    Density density;
    Ask ask;
    std::string what;
    std::string error;  // empty: passes with the value
  };
  const Case cases[] = {
      {Bulk{790}, Ask::Bulk, "body tube", ""},
      {Bulk{0.0}, Ask::Bulk, "body tube", ""},
      {Bulk{-0.0}, Ask::Bulk, "body tube", ""},
      {Surface{0.08}, Ask::Surface, "streamer", ""},
      {Line{0.0155017}, Ask::Line, "shock cord", ""},
      {Bulk{-5}, Ask::Bulk, "body tube", "material density is outside its domain: -5"},
      {Bulk{-0.0001}, Ask::Bulk, "nose cone", "material density is outside its domain: -0.0001"},
      {Surface{inf}, Ask::Surface, "streamer", "material density is outside its domain: inf"},
      {Line{quiet_nan}, Ask::Line, "shroud line", "material density is outside its domain: NaN"},
      // The kind is checked first: a negative value of the wrong kind reports the kind.
      {Line{-1}, Ask::Surface, "parachute canopy",
       "parachute canopy needs a surface material, but X is a line material"},
      {Surface{0.08}, Ask::Bulk, "nose cone", "nose cone needs a bulk material, but X is a surface material"},
      {Bulk{790}, Ask::Line, "shock cord", "shock cord needs a line material, but X is a bulk material"},
  };
  for (const auto& c : cases) {
    // Every material is named X, which is why the kind errors read "but X is".
    const Material m{"X", c.density};
    const auto got = ask(m, c.ask, c.what);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().to_string();
      // The sign is compared separately because -0.0 == 0.0, so the -0 case would pass even if the
      // sign were lost.
      EXPECT_EQ(std::signbit(*got), std::signbit(value(c.density)));
      EXPECT_EQ(*got, value(c.density));
    } else {
      ASSERT_FALSE(got.has_value()) << c.error;
      EXPECT_EQ(got.error().to_string(), c.error);
    }
  }
}

// The name depends only on the kind, not on the value.
TEST(Material, KindNames) {
  EXPECT_EQ(kind_name(Bulk{1}), "bulk");
  EXPECT_EQ(kind_name(Surface{1}), "surface");
  EXPECT_EQ(kind_name(Line{1}), "line");
}

}  // namespace
}  // namespace qel_design::material

namespace qel_design::material {
namespace {

using namespace qel_json::typed;

// Both the object form, with fields in any order, and the array form [name, [kind, value]] are
// read; compact output puts name first, then kind, names the value field by kind and writes it
// with a decimal point. Reading does not check the value's domain: -2 is accepted. Errors name the
// field or type and give line and column.
TEST(MaterialJson, Reads) {
  struct Case {
    std::string text;
    std::string expected;  // the compact form read back, or the error's text
  };
  const Case cases[] = {
      {R"({"density": {"kg_m3": 790, "kind": "bulk"}, "name": "X"})",
       R"({"name":"X","density":{"kind":"bulk","kg_m3":790.0}})"},
      {R"(["X", ["line", -2]])", R"({"name":"X","density":{"kind":"line","kg_m":-2.0}})"},
      {R"({"name": "", "density": ["surface", 0]})",
       R"({"name":"","density":{"kind":"surface","kg_m2":0.0}})"},
      {R"({"density": {"kg_m2": 790, "kind": "bulk"}, "name": "X"})",
       "unknown field `kg_m2`, expected `kg_m3` at line 1 column 42"},
      {R"({"name": "X"})", "missing field `density` at line 1 column 13"},
      {R"({"density": {"kind": "bulk", "kg_m3": 1}})", "missing field `name` at line 1 column 41"},
      {R"({"name": "X", "density": {"kg_m3": 1}})", "missing field `kind` at line 1 column 37"},
      {R"({"name": "X", "density": {"kind": "bulk"}})", "missing field `kg_m3` at line 1 column 42"},
      {R"({"name": "X", "colour": 1, "density": {"kind": "bulk", "kg_m3": 1}})",
       "unknown field `colour`, expected `name` or `density` at line 1 column 22"},
      {R"({"name": "X", "name": "Y", "density": {"kind": "bulk", "kg_m3": 1}})",
       "duplicate field `name` at line 1 column 20"},
      {R"({"name": "X", "density": {"kind": "bulk", "kg_m3": 1, "kg_m3": 2}})",
       "duplicate field `kg_m3` at line 1 column 66"},
      {R"({"name": "X", "density": {"kind": "Bulk", "kg_m3": 1}})",
       "unknown variant `Bulk`, expected one of `bulk`, `surface`, `line` at line 1 column 40"},
      {R"({"name": "X", "density": {"kind": 0, "kg_m3": 1}})",
       "invalid type: integer `0`, expected variant identifier at line 1 column 35"},
      {R"({"name": "X", "density": "bulk"})",
       "invalid type: string \"bulk\", expected internally tagged enum Density at line 1 column 31"},
      {R"({"name": "X", "density": {"kind": "line", "kg_m": "a"}})",
       "invalid type: string \"a\", expected f64 at line 1 column 55"},
      {R"(5)", "invalid type: integer `5`, expected struct Material at line 1 column 1"},
      {R"(["X"])", "invalid length 1, expected struct Material with 2 elements at line 1 column 5"},
      {R"(["X", ["bulk"]])",
       "invalid length 0, expected struct variant Density::Bulk with 1 element at line 1 column 15"},
  };
  // A success is turned back into compact text so both outcomes compare as one string.
  for (const Case& c : cases) {
    const auto got = from_text<Material>(c.text);
    EXPECT_EQ(got ? to_compact(*got) : got.error().to_string(), c.expected) << c.text;
  }
}

// Pretty text is read as text and as bytes, and the value tree is read back, and all three must
// equal the row's material.
TEST(MaterialJson, EveryTableRowRoundTrips) {
  for (const auto& row : materials::table()) {
    const Material m = row.material();
    const std::string pretty = to_pretty(m);
    const auto from_pretty = from_text<Material>(pretty);
    const auto from_bytes_ = from_bytes<Material>(pretty);
    const auto from_value_ = from_value<Material>(to_value(m));
    ASSERT_TRUE(from_pretty && from_bytes_ && from_value_) << row.id;
    EXPECT_EQ(*from_pretty, m) << row.id;
    EXPECT_EQ(*from_bytes_, m) << row.id;
    EXPECT_EQ(*from_value_, m) << row.id;
  }
  // Pins the exact compact form of one row and the pretty layout: two-space indent, one field per
  // line.
  EXPECT_EQ(to_compact(materials::find("ripstop_nylon")->material()),
            R"j({"name":"Ripstop nylon (1.1 oz/yd2)","density":{"kind":"surface","kg_m2":0.03729627}})j");
  EXPECT_EQ(to_pretty(Material{"X", Line{0.5}}),
            "{\n  \"name\": \"X\",\n  \"density\": {\n    \"kind\": \"line\",\n    \"kg_m\": 0.5\n  }\n}");
}

}  // namespace
}  // namespace qel_design::material
