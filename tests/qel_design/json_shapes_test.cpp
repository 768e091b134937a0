// The JSON forms of nose shapes, walls and shoulders through the three readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qel_design/parts.hpp"
#include "qel_design/shapes.hpp"
#include "qel_design/solids.hpp"
#include "qel_json/convert.hpp"
#include "support/json_cases.hpp"

namespace qel_design {
namespace {

using namespace json_cases;
using parts::NoseCone;
using parts::Shoulder;
using qel_json::typed::to_compact;
using qel_json::typed::to_pretty;
using shapes::NoseShape;
using solids::Wall;

// The shape tags in the order the reader lists them in fault text, used below in both messages for
// an unknown tag.
const std::string shape_names =
    "one of `conical`, `ogive`, `elliptical`, `power_series`, `parabolic_series`, `haack`";

TEST(NoseShapeJson, Reads) {
  struct Read {
    std::string json;
    NoseShape expected;
  };
  const std::vector<Read> reads = {
      {R"({"radius_ratio": 0.8, "kind": "ogive"})", shapes::Ogive{0.8}},
      {R"({"kind": "conical"})", shapes::Conical{}},
      {R"({"kind": "elliptical"})", shapes::Elliptical{}},
      // Out of the range a profile takes, read as given.
      {R"({"kind": "power_series", "exponent": 2})", shapes::PowerSeries{2.0}},
      {R"({"parameter": -0.5, "kind": "parabolic_series"})", shapes::ParabolicSeries{-0.5}},
      {R"({"kind": "h\u0061ack", "parameter": 1e-1})", shapes::Haack{0.1}},
      {R"(["conical"])", shapes::Conical{}},
      {R"(["ogive", 0.8])", shapes::Ogive{0.8}},
      {R"(["elliptical"])", shapes::Elliptical{}},
      {R"(["haack", 0])", shapes::Haack{0.0}},
  };
  // Every form must give exactly the listed variant and value, and the input is streamed into the
  // message so a failure names the text that broke.
  for (const auto& r : reads) EXPECT_EQ(read_all<NoseShape>(r.json), r.expected) << r.json;
}

// Each case gives the input, the fault the text reader reports with its place, and the fault met
// when reading a parsed value; "(read)" marks an input that the parsed-value path accepts. Missing
// or unknown keys are placed at the closing brace: `{"radius_ratio": 1}` is 19 characters, so the
// missing tag stands at column 19. A bad tag stands where it is met: the string `"Ogive"` ends at
// column 16, and the integer tag is at column 10.
TEST(NoseShapeJson, Faults) {
  // In the array cases the text reader places the fault at the closing bracket even for the wrong
  // type of `"x"`, at column 17 rather than at the `"x"`, and `["conical", 0]` is refused because
  // conical takes no element.
  check_cases<NoseShape>({
      {R"({"radius_ratio": 1})", "missing field `kind` at line 1 column 19", "missing field `kind`"},
      {R"({"kind": "conical", "radius_ratio": 1})",
       "unknown field `radius_ratio`, there are no fields at line 1 column 38",
       "unknown field `radius_ratio`, there are no fields"},
      {R"({"kind": "elliptical", "parameter": 0})",
       "unknown field `parameter`, there are no fields at line 1 column 38",
       "unknown field `parameter`, there are no fields"},
      {R"({"kind": "haack", "exponent": 0.5})",
       "unknown field `exponent`, expected `parameter` at line 1 column 34",
       "unknown field `exponent`, expected `parameter`"},
      {R"({"kind": "haack"})", "missing field `parameter` at line 1 column 17", "missing field `parameter`"},
      {R"({"kind": "Ogive"})", "unknown variant `Ogive`, expected " + shape_names + " at line 1 column 16",
       "unknown variant `Ogive`, expected " + shape_names},
      {R"({"kind": 1, "radius_ratio": 1})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 10",
       "invalid type: integer `1`, expected variant identifier"},
      {R"("conical")",
       "invalid type: string \"conical\", expected internally tagged enum NoseShape at line 1 column 9",
       "invalid type: string \"conical\", expected internally tagged enum NoseShape"},
      {R"(null)", "invalid type: null, expected internally tagged enum NoseShape at line 1 column 4",
       "invalid type: null, expected internally tagged enum NoseShape"},
      {R"({"kind": "power_series", "exponent": null})",
       "invalid type: null, expected f64 at line 1 column 42", "invalid type: null, expected f64"},
      // The tag is refused when met again, before its value; a parsed value keeps the last one.
      {R"({"kind": "ogive", "kind": 5})", "duplicate field `kind` at line 1 column 24",
       "invalid type: integer `5`, expected variant identifier"},
      // A repeated parameter is found among the held keys, so it stands where the reading stopped.
      {R"({"kind": "ogive", "radius_ratio": 1, "radius_ratio": 2})",
       "duplicate field `radius_ratio` at line 1 column 55", "(read)"},
      // The first wrong key: in the text's order, or in the parsed value's key order.
      {R"({"kind": "ogive", "radius_ratio": 1, "length_m": 0.5, "exponent": 2})",
       "unknown field `length_m`, expected `radius_ratio` at line 1 column 68",
       "unknown field `exponent`, expected `radius_ratio`"},
      {R"(["conical", 0])", "invalid length 1, expected 0 elements in sequence at line 1 column 14",
       "invalid length 1, expected 0 elements in sequence"},
      {R"(["haack"])",
       "invalid length 0, expected struct variant NoseShape::Haack with 1 element at line 1 column 9",
       "invalid length 0, expected struct variant NoseShape::Haack with 1 element"},
      {R"(["power_series"])",
       "invalid length 0, expected struct variant NoseShape::PowerSeries with 1 element at line 1 column 16",
       "invalid length 0, expected struct variant NoseShape::PowerSeries with 1 element"},
      {R"(["haack", 0, 1])", "invalid length 2, expected 1 element in sequence at line 1 column 15",
       "invalid length 2, expected 1 element in sequence"},
      // The value is looked at before the count.
      {R"(["ogive", "x", 1])", "invalid type: string \"x\", expected f64 at line 1 column 17",
       "invalid type: string \"x\", expected f64"},
      {R"([])", "missing field `kind` at line 1 column 2", "missing field `kind`"},
      {R"([1])", "invalid type: integer `1`, expected variant identifier at line 1 column 2",
       "invalid type: integer `1`, expected variant identifier"},
  });
}

// A fault in the shape's own keys has no place of its own: it takes the place where the
// nose cone's reader stops after the shape.
TEST(NoseShapeJson, FaultsInsideANoseConeStandWhereItsReaderStops) {
  // A nose cone whose pretty form starts with an ogive shape, so that an extra key can be spliced
  // into the shape at a known line.
  const NoseCone cone{shapes::Ogive{0.8},   0.5,          0.05,
                      solids::Shell{0.002}, std::nullopt, {"M", material::Bulk{1000}}};
  std::string pretty = to_pretty(cone);
  const std::string ratio = "\"radius_ratio\": 0.8";
  ASSERT_TRUE(
      pretty.starts_with("{\n  \"shape\": {\n    \"kind\": \"ogive\",\n    \"radius_ratio\": 0.8\n  },"));
  pretty.replace(pretty.find(ratio), ratio.size(), ratio + ",\n    \"exponent\": 2");
  // The shape's closing brace, on the line after "exponent".
  check_cases<NoseCone>({
      {pretty, "unknown field `exponent`, expected `radius_ratio` at line 6 column 3",
       "unknown field `exponent`, expected `radius_ratio`"},
  });
  // With the shape last, the nose cone's own closing brace.
  const std::string last =
      R"({"length_m": 0.5, "base_radius_m": 0.05, "wall": {"kind": "filled"},
 "material": ["M", ["bulk", 1]], "shape": {"kind": "ogive", "exponent": 2} } )";
  // The array form reads the comma after the shape and the white space behind it.
  const std::string in_array = R"([["conical", 1],  0.5, 0.05, ["filled"], null, ["M", ["bulk", 1]]])";
  // In the array form the shape closes at column 15 and the comma is at 16; two spaces then carry
  // the reader to column 18, where the fault is placed.
  check_cases<NoseCone>({
      {last, "unknown field `exponent`, expected `radius_ratio` at line 2 column 76",
       "unknown field `exponent`, expected `radius_ratio`"},
      {in_array, "invalid length 1, expected 0 elements in sequence at line 1 column 18",
       "invalid length 1, expected 0 elements in sequence"},
  });
}

TEST(NoseShapeJson, NonFiniteParameterIsWrittenAsNullAndThenRefused) {
  const NoseShape s = shapes::Ogive{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(to_compact(s), R"({"kind":"ogive","radius_ratio":null})");
  check_cases<NoseShape>({{to_pretty(s), "invalid type: null, expected f64 at line 4 column 1",
                           "invalid type: null, expected f64"}});
}

TEST(WallJson, ReadsAndFaults) {
  EXPECT_EQ(read_all<Wall>(R"({"thickness_m": 0.002, "kind": "shell"})"), Wall(solids::Shell{0.002}));
  // The thickness is taken as given: 2 and -1 read with no range check.
  EXPECT_EQ(read_all<Wall>(R"({"kind": "shell", "thickness_m": 2})"), Wall(solids::Shell{2.0}));
  EXPECT_EQ(read_all<Wall>(R"({"kind": "shell", "thickness_m": -1})"), Wall(solids::Shell{-1.0}));
  EXPECT_EQ(read_all<Wall>(R"(["shell", 0.002])"), Wall(solids::Shell{0.002}));
  // Filled has no fields, in the object form and in the array form alike.
  EXPECT_EQ(read_all<Wall>(R"({"kind": "filled"})"), Wall(solids::Filled{}));
  EXPECT_EQ(read_all<Wall>(R"(["filled"])"), Wall(solids::Filled{}));
  // The repeated tag is caught at the end of the second `"kind"` key, column 24, before its value
  // is read. Tag names are case-sensitive, and with only two variants the fault text joins them
  // with "or".
  check_cases<Wall>({
      {R"({"kind": "shell", "kind": "filled"})", "duplicate field `kind` at line 1 column 24", "(read)"},
      {R"({"kind": "Shell", "thickness_m": 0.002})",
       "unknown variant `Shell`, expected `filled` or `shell` at line 1 column 16",
       "unknown variant `Shell`, expected `filled` or `shell`"},
      {R"({"kind": "filled", "thickness_m": 0.002})",
       "unknown field `thickness_m`, there are no fields at line 1 column 40",
       "unknown field `thickness_m`, there are no fields"},
      {R"({"kind": "shell"})", "missing field `thickness_m` at line 1 column 17",
       "missing field `thickness_m`"},
      {R"({"kind": "shell", "thickness_m": 0.002, "thickness": 0.001})",
       "unknown field `thickness`, expected `thickness_m` at line 1 column 59",
       "unknown field `thickness`, expected `thickness_m`"},
      {R"(["shell"])",
       "invalid length 0, expected struct variant Wall::Shell with 1 element at line 1 column 9",
       "invalid length 0, expected struct variant Wall::Shell with 1 element"},
      {R"(["shell", 0.002, 0.001])", "invalid length 2, expected 1 element in sequence at line 1 column 23",
       "invalid length 2, expected 1 element in sequence"},
      {R"(["filled", 0])", "invalid length 1, expected 0 elements in sequence at line 1 column 13",
       "invalid length 1, expected 0 elements in sequence"},
      {R"([])", "missing field `kind` at line 1 column 2", "missing field `kind`"},
      {R"("filled")",
       "invalid type: string \"filled\", expected internally tagged enum Wall at line 1 column 8",
       "invalid type: string \"filled\", expected internally tagged enum Wall"},
  });
}

TEST(ShoulderJson, ReadsAndFaults) {
  const Shoulder uncapped{0.03, 0.0245, 0.0015, false};
  // Three array elements read with capped left false, and the object form takes its keys in any
  // order and may also leave capped out.
  EXPECT_EQ(read_all<Shoulder>("[0.03, 0.0245, 0.0015]"), uncapped);
  EXPECT_EQ(read_all<Shoulder>(R"({"thickness_m": 0.0015, "outer_radius_m": 0.0245, "length_m": 0.03})"),
            uncapped);
  // The writer always emits capped, even when it is false, and puts the keys in declaration order
  // rather than in the order of the input.
  EXPECT_EQ(to_compact(uncapped),
            R"({"length_m":0.03,"outer_radius_m":0.0245,"thickness_m":0.0015,"capped":false})");
  // Zero lengths read with no range check, and integer values read as doubles.
  EXPECT_EQ(read_all<Shoulder>(R"({"capped": true, "thickness_m": 1, "outer_radius_m": 0, "length_m": 0})"),
            (Shoulder{0.0, 0.0, 1.0, true}));
  const std::string keys = "one of `length_m`, `outer_radius_m`, `thickness_m`, `capped`";
  // The text reader stops after four elements and flags the `1` at column 31 as trailing, while a
  // parsed value counts all five. A repeated key stops the text reader, but a parsed value keeps a
  // single length_m and then misses outer_radius_m. `{}` names length_m, the first declared key.
  check_cases<Shoulder>({
      {"[0.03, 0.0245]", "invalid length 2, expected struct Shoulder with 4 elements at line 1 column 14",
       "invalid length 2, expected struct Shoulder with 4 elements"},
      {"[0.03, 0.0245, 0.0015, false, 1]", "trailing characters at line 1 column 31",
       "invalid length 5, expected fewer elements in array"},
      {R"({"length_m": 1, "outer_radius_m": 1, "thickness_m": 1, "capped": null})",
       "invalid type: null, expected a boolean at line 1 column 69",
       "invalid type: null, expected a boolean"},
      {R"({"length_m": 1, "cap": true})", "unknown field `cap`, expected " + keys + " at line 1 column 21",
       "unknown field `cap`, expected " + keys},
      {R"({"length_m": 1, "length_m": 1})", "duplicate field `length_m` at line 1 column 26",
       "missing field `outer_radius_m`"},
      {R"({})", "missing field `length_m` at line 1 column 2", "missing field `length_m`"},
      {R"({"length_m": 1, "outer_radius_m": 1})", "missing field `thickness_m` at line 1 column 36",
       "missing field `thickness_m`"},
      {R"(true)", "invalid type: boolean `true`, expected struct Shoulder at line 1 column 4",
       "invalid type: boolean `true`, expected struct Shoulder"},
  });
}

}  // namespace
}  // namespace qel_design
