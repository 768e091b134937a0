// The JSON forms of the body parts and the parts on and inside them, through the three
// readers and both writers.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "qel_design/parts.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/value.hpp"
#include "support/json_cases.hpp"

namespace qel_design::parts {
namespace {

using namespace json_cases;
using qel_json::typed::to_compact;
using qel_json::typed::to_pretty;
using qel_json::typed::to_value;

// The shared material for these parts; its bulk density 350 is written back as 350.0.
const material::Material wood{"Wood", material::Bulk{350}};
// The same material in object form, pasted into arrays and objects by concatenation.
const std::string wood_json = R"({"name": "Wood", "density": {"kind": "bulk", "kg_m3": 350}})";

// ---------------------------------------------------------------------------------------
// The array form stopping early

struct ShortArrays {
  std::vector<std::string> values;  // one full array form, element by element
  std::string expecting;            // "struct X with N elements"
  std::vector<int> places;          // for each shorter array: the place that fails, or -1 if it reads
};

// Every array shorter than the full one fails at the place given (or reads), and one element
// past the full one is surplus.
template <class T>
void check_short_arrays(const ShortArrays& c) {
  // One place is needed for each length from 0 up to one short of full.
  ASSERT_EQ(c.places.size(), c.values.size());
  // n runs from the empty array to two elements past the full one, so lengths size+1 and size+2
  // both test surplus.
  for (std::size_t n = 0; n <= c.values.size() + 2; ++n) {
    std::string json = "[";
    std::size_t surplus_column = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) json += ", ";
      // Before the element is appended, json.size() is the 0-based index where the first surplus
      // element starts; adding 1 gives its 1-based column, which is where the text reader stops.
      if (i == c.values.size()) surplus_column = json.size() + 1;
      // Elements past the full array are the number 1.
      json += i < c.values.size() ? c.values[i] : "1";
    }
    json += "]";
    // A short array's text fault sits at the closing bracket, the last byte, so the column equals
    // the text length; "[]" gives column 2.
    if (n < c.values.size() && c.places[n] >= 0) {
      const std::string message =
          "invalid length " + std::to_string(c.places[n]) + ", expected " + c.expecting;
      check_cases<T>({{json, message + " at line 1 column " + std::to_string(json.size()), message}});
    } else if (n > c.values.size()) {
      check_cases<T>({{json, "trailing characters at line 1 column " + std::to_string(surplus_column),
                       "invalid length " + std::to_string(n) + ", expected fewer elements in array"}});
    } else {
      // The full array, and any shorter one marked -1, must read.
      read_all<T>(json);
    }
  }
}

TEST(PartsJson, ShortArraysFailAtTheFirstRequiredPlaceStillToCome) {
  check_short_arrays<NoseCone>({{R"({"kind": "conical"})", "0.5", "0.05", R"(["filled"])", "null", wood_json},
                                "struct NoseCone with 6 elements",
                                {0, 1, 2, 3, 5, 5}});
  // Transition's `clipped` and both shoulders have defaults, so length 1 reports 2 and lengths 6
  // to 8 report 8.
  check_short_arrays<Transition>({{R"(["haack", 0])", "false", "0.3", "0.05", "0.04", R"(["shell", 0.002])",
                                   "null", "[0.03, 0.0245, 0.0015]", wood_json},
                                  "struct Transition with 9 elements",
                                  {0, 2, 2, 3, 4, 5, 8, 8, 8}});
  check_short_arrays<BodyTube>(
      {{"1", "0.05", "0.001", wood_json}, "struct BodyTube with 4 elements", {0, 1, 2, 3}});
  // Offset and angle default, and `cluster_m` may be left out, so the six-element array reads.
  check_short_arrays<InnerTube>({{"1", "0.02", "0.001", "0.01", "0.5", wood_json, "[[0.01, 0.02]]"},
                                 "struct InnerTube with 7 elements",
                                 {0, 1, 2, 5, 5, 5, -1}});
  check_short_arrays<CenteringRing>(
      {{"0.005", "0.05", "0.02", wood_json}, "struct CenteringRing with 4 elements", {0, 1, 2, 3}});
  // Angle, count and spacing default, so lengths 3 to 6 all report 6, the material.
  check_short_arrays<LaunchLug>({{"0.05", "0.005", "0.001", "0.3", "2", "0.1", wood_json},
                                 "struct LaunchLug with 7 elements",
                                 {0, 1, 2, 6, 6, 6, 6}});
  // Screw height, angle, count and spacing default, and the material sits at index 9.
  check_short_arrays<RailButton>(
      {{"0.01", "0.006", "0.008", "0.002", "0.002", "0.001", "0.3", "2", "0.5", wood_json},
       "struct RailButton with 10 elements",
       {0, 1, 2, 3, 4, 9, 9, 9, 9, 9}});
}

TEST(PartsJson, ShortArraysTakeTheDefaults) {
  // Without its seventh element, an inner tube gets an empty cluster.
  EXPECT_EQ(read_all<InnerTube>("[1, 0.02, 0.001, 0.01, 0.5, " + wood_json + "]"),
            (InnerTube{1, 0.02, 0.001, 0.01, 0.5, wood, {}}));
  // Positional order for a nose cone is shape, length, base radius, wall, shoulder, material; null
  // in the shoulder place gives no shoulder.
  EXPECT_EQ(read_all<NoseCone>(R"([["ogive", 1], 0.5, 0.05, ["filled"], null, )" + wood_json + "]"),
            (NoseCone{shapes::Ogive{1}, 0.5, 0.05, solids::Filled{}, std::nullopt, wood}));
  // In a transition the fore shoulder comes before the aft one, so the null in place 7 leaves the
  // aft shoulder empty.
  EXPECT_EQ(read_all<Transition>(
                R"([["conical"], true, 0.3, 0.05, 0.04, ["filled"], [0.03, 0.0245, 0.0015], null, )" +
                wood_json + "]"),
            (Transition{shapes::Conical{}, true, 0.3, 0.05, 0.04, solids::Filled{},
                        Shoulder{0.03, 0.0245, 0.0015}, std::nullopt, wood}));
}

// ---------------------------------------------------------------------------------------
// Object faults

template <class T>
void check_wrong_kind(const std::string& name) {
  // The text reader stops at the last byte of the rejected token: column 1 for `5`, and column 3,
  // the closing quote, for `"x"`.
  check_cases<T>({{"5", "invalid type: integer `5`, expected struct " + name + " at line 1 column 1",
                   "invalid type: integer `5`, expected struct " + name},
                  {R"("x")", "invalid type: string \"x\", expected struct " + name + " at line 1 column 3",
                   "invalid type: string \"x\", expected struct " + name}});
}

TEST(PartsJson, AnythingButAnObjectOrArrayIsRefused) {
  // Every part refuses a number and a string with the same wording, naming its own struct.
  check_wrong_kind<NoseCone>("NoseCone");
  check_wrong_kind<Transition>("Transition");
  check_wrong_kind<BodyTube>("BodyTube");
  check_wrong_kind<InnerTube>("InnerTube");
  check_wrong_kind<CenteringRing>("CenteringRing");
  check_wrong_kind<LaunchLug>("LaunchLug");
  check_wrong_kind<RailButton>("RailButton");
}

// " at line 1 column N": N is the column of the last byte of the first `mark` in the
// one-line `json`, or of the whole text when no mark is given.
std::string at_end_of(const std::string& json, const std::string& mark = "") {
  // For `{"a": null}` with mark `null`, find gives 6, and adding the mark's length 4 gives 10, the
  // 1-based column of the last `l`; the mark must occur in the text.
  const std::size_t end = mark.empty() ? json.size() : json.find(mark) + mark.size();
  return " at line 1 column " + std::to_string(end);
}

// Each case's text: the message, placed at the end of `mark` (the whole text when empty).
struct Fault {
  // Mark and value default, so a case needs only text and message; an empty mark places the fault
  // at the end of the text.
  Fault(std::string json_, std::string message_, std::string mark_ = "", std::string value_ = "")
      : json(std::move(json_)),
        message(std::move(message_)),
        mark(std::move(mark_)),
        value(std::move(value_)) {}
  std::string json;
  std::string message;
  std::string mark;
  std::string value;  // the parsed-value reader's message when it differs
};

template <class T>
void check_faults(const std::vector<Fault>& faults) {
  std::vector<Case> cases;
  for (const auto& f : faults)
    cases.push_back({f.json, f.message + at_end_of(f.json, f.mark), f.value.empty() ? f.message : f.value});
  check_cases<T>(cases);
}

TEST(PartsJson, NoseConeAndTransitionObjectFaults) {
  const std::string cone_keys = "one of `shape`, `length_m`, `base_radius_m`, `wall`, `shoulder`, `material`";
  const std::string transition_keys =
      "one of `shape`, `clipped`, `length_m`, `fore_radius_m`, `aft_radius_m`, `wall`, `fore_shoulder`, "
      "`aft_shoulder`, `material`";
  // A nose cone head with shape, length and base radius, lacking wall and material.
  const std::string cone_head = R"({"shape": {"kind": "conical"}, "length_m": 0.5, "base_radius_m": 0.05, )";
  // Marks give where the text reader stops: at the end of the offending key for unknown and
  // repeated keys, at the end of the bad value for wrong types and lengths, and at the end of the
  // text for missing fields. A two-element shoulder reports length 2 because its thickness, at
  // index 2, is required.
  check_faults<NoseCone>({
      // A parsed value meets `base_radius_m` before `clipped`.
      {R"({"clipped": false, "shape": ["conical"]})", "unknown field `clipped`, expected " + cone_keys,
       R"("clipped")"},
      {R"({"base_radius_m": 1, "clipped": false})", "unknown field `clipped`, expected " + cone_keys,
       R"("clipped")"},
      {R"({"shoulder": null, "shoulder": null})", "duplicate field `shoulder`", R"(null, "shoulder")",
       "missing field `shape`"},
      {R"({"length_m": 0.5, "base_radius_m": 0.05, "wall": ["filled"]})", "missing field `shape`"},
      {cone_head + R"("wall": ["filled"]})", "missing field `material`"},
      {cone_head + R"("wall": ["filled"], "material": )" + wood_json + R"(, "shoulder": [0.03, 0.0245]})",
       "invalid length 2, expected struct Shoulder with 4 elements", "[0.03, 0.0245]"},
      {cone_head + R"("wall": null})", "invalid type: null, expected internally tagged enum Wall", "null"},
      {R"({"length_m": null})", "invalid type: null, expected f64", "null"},
  });
  // Zero, negative and surface values read; the mass model refuses them later.
  EXPECT_EQ(
      read_all<NoseCone>(R"({"shape": ["conical"], "length_m": 0, "base_radius_m": -1, "wall": ["filled"],
                                  "material": ["Silk", ["surface", 0.05]]})")
          .base_radius_m,
      -1.0);
  // A transition head; the cases add a nose-cone key a transition lacks, a null for the boolean
  // `clipped`, and everything but the material.
  const std::string transition_head = R"({"shape": ["conical"], "length_m": 0.3, )";
  check_faults<Transition>({
      {transition_head + R"("base_radius_m": 1})",
       "unknown field `base_radius_m`, expected " + transition_keys, R"("base_radius_m")"},
      {transition_head + R"("clipped": null})", "invalid type: null, expected a boolean", "null"},
      {transition_head + R"("fore_radius_m": 0.05, "aft_radius_m": 0.05, "wall": ["filled"]})",
       "missing field `material`"},
  });
}

TEST(PartsJson, TubeAndRingObjectFaults) {
  const std::string tube_keys = "one of `length_m`, `outer_radius_m`, `thickness_m`, `material`";
  const std::string inner_keys =
      "one of `length_m`, `outer_radius_m`, `thickness_m`, `radial_offset_m`, `angle_rad`, `material`, "
      "`cluster_m`";
  const std::string ring_keys = "one of `length_m`, `outer_radius_m`, `inner_radius_m`, `material`";
  check_faults<BodyTube>({
      // The repeat fails before any missing key is looked for.
      {R"({"material": ["M", ["bulk", 1]], "material": ["M", ["bulk", 1]]})", "duplicate field `material`",
       R"(], "material")", "missing field `length_m`"},
      {R"({"material": ["M", ["bulk", 1]]})", "missing field `length_m`"},
      {R"({"length_m": 1, "diameter_m": 0.1})", "unknown field `diameter_m`, expected " + tube_keys,
       R"("diameter_m")"},
  });
  // An inner tube complete but for its cluster, which the cases then give in wrong forms.
  const std::string inner_head =
      R"({"length_m": 1, "outer_radius_m": 0.02, "thickness_m": 0.001, "material": ["M", ["bulk", 1]], )";
  // Each cluster entry must be a two-number array; an integer in place of a pair is placed at the
  // `5` itself through the mark `[5`.
  check_faults<InnerTube>({
      {inner_head + R"("cluster_m": null})", "invalid type: null, expected a sequence", "null"},
      {inner_head + R"("cluster_m": [[0.01]]})", "invalid length 1, expected an array of length 2", "[0.01]"},
      {inner_head + R"("cluster_m": [[0.01, 0.02], []]})", "invalid length 0, expected an array of length 2",
       "[]"},
      {inner_head + R"("cluster_m": [5]})", "invalid type: integer `5`, expected an array of length 2", "[5"},
      {inner_head + R"("cluster_m": [], "cluster_m": []})", "duplicate field `cluster_m`",
       R"([], "cluster_m")", "(read)"},
      {inner_head + R"("offset_m": 0})", "unknown field `offset_m`, expected " + inner_keys, R"("offset_m")"},
  });
  // A third number in a pair is surplus: at that number in text.
  check_cases<InnerTube>({{inner_head + R"("cluster_m": [[1, 2, 3]]})",
                           "trailing characters" + at_end_of(inner_head + R"("cluster_m": [[1, 2, 3)"),
                           "invalid length 3, expected fewer elements in array"}});
  // A ring refuses a near-miss key name and requires `inner_radius_m`.
  check_faults<CenteringRing>({
      {R"({"length_m": 1, "inner_radius": 0.1})", "unknown field `inner_radius`, expected " + ring_keys,
       R"("inner_radius")"},
      {R"({"length_m": 1, "outer_radius_m": 0.02, "material": ["M", ["bulk", 1]]})",
       "missing field `inner_radius_m`"},
  });
  // A bore wider than the ring reads; the mass model refuses it later.
  EXPECT_EQ(read_all<CenteringRing>(R"([0.005, 0.02, 0.03, ["M", ["bulk", 1]]])").inner_radius_m, 0.03);
}

TEST(PartsJson, CountsAndLugAndButtonFaults) {
  const std::string lug_head =
      R"({"length_m": 0.05, "outer_radius_m": 0.005, "thickness_m": 0.001, "material": ["M", ["bulk", 1]], )";
  // Counts must be whole numbers within u32: a negative, a fraction, 2^32 and null are each
  // refused at the value.
  check_faults<LaunchLug>({
      {lug_head + R"("count": -1})", "invalid value: integer `-1`, expected u32", "-1"},
      {lug_head + R"("count": 2.5})", "invalid type: floating point `2.5`, expected u32", "2.5"},
      {lug_head + R"("count": 4294967296})", "invalid value: integer `4294967296`, expected u32",
       "4294967296"},
      {lug_head + R"("count": null})", "invalid type: null, expected u32", "null"},
      {lug_head + R"("spacing_m": null})", "invalid type: null, expected f64", "null"},
  });
  // Zero lugs is an accepted count.
  const LaunchLug none = read_all<LaunchLug>(lug_head + R"("count": 0})");
  EXPECT_EQ(none.count, 0u);
  const qel_json::Value written = to_value(none);
  // to_value builds the parsed-value tree, and the count must be present in it as an unsigned
  // integer, not dropped.
  const qel_json::Value* count = written.as_object() ? written.as_object()->find("count") : nullptr;
  ASSERT_TRUE(count && count->as_u64());
  EXPECT_EQ(*count->as_u64(), 0u);
  // 4294967295 is the largest u32 and reads.
  EXPECT_EQ(read_all<LaunchLug>(lug_head + R"("count": 4294967295})").count, 4294967295u);

  // RailButton requires `height_m`; a repeated `count` is refused in text at the second key, while
  // the parsed-value reader goes on to the first missing field.
  check_faults<RailButton>({
      {R"({"outer_diameter_m": 0.01, "inner_diameter_m": 0.006, "base_height_m": 0, "flange_height_m": 0})",
       "missing field `height_m`"},
      {R"({"count": 1, "count": 2})", "duplicate field `count`", R"(1, "count")",
       "missing field `outer_diameter_m`"},
  });
}

// ---------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------
// Writing

TEST(PartsJson, WritersWriteEveryKeyWithItsDefault) {
  // Keys arrive out of order and with optional ones missing. The compact writer emits them in
  // declared order, with offset and angle as 0.0, and an empty cluster produces no key.
  const auto inner = read_all<InnerTube>(
      R"({"material": ["Wood", ["bulk", 350]], "thickness_m": 0.001, "outer_radius_m": 0.02, "length_m": 1})");
  EXPECT_EQ(
      to_compact(inner),
      R"({"length_m":1.0,"outer_radius_m":0.02,"thickness_m":0.001,"radial_offset_m":0.0,"angle_rad":0.0,)"
      R"("material":{"name":"Wood","density":{"kind":"bulk","kg_m3":350.0}}})");
  // A lug's defaults are written as angle 0.0, count 1 and spacing 0.0.
  const auto lug = read_all<LaunchLug>(
      R"({"length_m": 0.05, "outer_radius_m": 0.005, "thickness_m": 0.001, "material": ["Wood", ["bulk", 350]]})");
  EXPECT_EQ(
      to_compact(lug),
      R"({"length_m":0.05,"outer_radius_m":0.005,"thickness_m":0.001,"angle_rad":0.0,"count":1,"spacing_m":0.0,)"
      R"("material":{"name":"Wood","density":{"kind":"bulk","kg_m3":350.0}}})");
  // The array form spells out the defaults 0, 0, 1, 0 for screw height, angle, count and spacing,
  // and must equal the object form that leaves them out.
  const auto button =
      read_all<RailButton>(R"([0.01, 0.006, 0.008, 0.002, 0.002, 0, 0, 1, 0, ["Wood", ["bulk", 350]]])");
  EXPECT_EQ(read_all<RailButton>(R"({"outer_diameter_m": 0.01, "inner_diameter_m": 0.006, "height_m": 0.008,
      "base_height_m": 0.002, "flange_height_m": 0.002, "material": ["Wood", ["bulk", 350]]})"),
            button);
  EXPECT_EQ(to_compact(button),
            R"({"outer_diameter_m":0.01,"inner_diameter_m":0.006,"height_m":0.008,"base_height_m":0.002,)"
            R"("flange_height_m":0.002,"screw_height_m":0.0,"angle_rad":0.0,"count":1,"spacing_m":0.0,)"
            R"("material":{"name":"Wood","density":{"kind":"bulk","kg_m3":350.0}}})");
  // An absent shoulder is written as null, unlike an empty cluster, which is left out.
  const auto cone = read_all<NoseCone>(
      R"({"shape": ["conical"], "length_m": 0.5, "base_radius_m": 0.05, "wall": ["filled"], "material": ["Wood", ["bulk", 350]]})");
  EXPECT_EQ(to_compact(cone),
            R"({"shape":{"kind":"conical"},"length_m":0.5,"base_radius_m":0.05,"wall":{"kind":"filled"},)"
            R"("shoulder":null,"material":{"name":"Wood","density":{"kind":"bulk","kg_m3":350.0}}})");
}

TEST(PartsJson, PrettyLayout) {
  // The fields in order are shape, clipped, length, fore and aft radii, wall, fore and aft
  // shoulders, and material.
  const Transition transition{
      shapes::Haack{0.0}, false, 0.1, 0.05, 0.03, solids::Shell{0.002}, Shoulder{0.03, 0.0485, 0.0015, true},
      std::nullopt,       wood};
  // The pretty layout indents by two spaces per level and gives every member its own line.
  EXPECT_EQ(to_pretty(transition), R"({
  "shape": {
    "kind": "haack",
    "parameter": 0.0
  },
  "clipped": false,
  "length_m": 0.1,
  "fore_radius_m": 0.05,
  "aft_radius_m": 0.03,
  "wall": {
    "kind": "shell",
    "thickness_m": 0.002
  },
  "fore_shoulder": {
    "length_m": 0.03,
    "outer_radius_m": 0.0485,
    "thickness_m": 0.0015,
    "capped": true
  },
  "aft_shoulder": null,
  "material": {
    "name": "Wood",
    "density": {
      "kind": "bulk",
      "kg_m3": 350.0
    }
  }
})");
  // A two-tube cluster; the pretty writer puts each number of each pair on its own line and writes
  // 1e-17 in exponent form.
  const InnerTube cluster{0.3, 0.0145, 0.0005, 0.0, 0.0, wood, {{0.02, 0.0}, {-0.02, 1e-17}}};
  EXPECT_EQ(to_pretty(cluster), R"({
  "length_m": 0.3,
  "outer_radius_m": 0.0145,
  "thickness_m": 0.0005,
  "radial_offset_m": 0.0,
  "angle_rad": 0.0,
  "material": {
    "name": "Wood",
    "density": {
      "kind": "bulk",
      "kg_m3": 350.0
    }
  },
  "cluster_m": [
    [
      0.02,
      0.0
    ],
    [
      -0.02,
      1e-17
    ]
  ]
})");
}

// ---------------------------------------------------------------------------------------
// Round trips: every type of these parts, every shape and wall, written by either writer,
// reads back equal through every reader, and the two writers agree.

TEST(PartsJson, RoundTrips) {
  // Six nose shapes, each paired in turn with a filled or a shell wall through i % 2.
  const std::vector<shapes::NoseShape> shape_list = {
      shapes::Conical{},        shapes::Ogive{0.8},           shapes::Elliptical{},
      shapes::PowerSeries{0.5}, shapes::ParabolicSeries{1.0}, shapes::Haack{1.0 / 3.0}};
  const std::vector<solids::Wall> walls = {solids::Filled{}, solids::Shell{0.002}};
  // A surface material whose name holds quotes, so the writers must escape them.
  const material::Material fabric{"Silk \"fine\"", material::Surface{0.05}};
  // A line material with an empty name and a tiny negative density.
  const material::Material cord{"", material::Line{-1e-300}};
  for (std::size_t i = 0; i < shape_list.size(); ++i) {
    const auto& wall = walls[i % walls.size()];
    expect_round_trip(shape_list[i]);
    expect_round_trip(NoseCone{shape_list[i], 0.5, 0.05, wall, std::nullopt, wood});
    // A zero length and a negative radius, which the readers accept, with the shoulder's cap flag
    // alternating.
    expect_round_trip(
        NoseCone{shape_list[i], 0.0, -1.0, wall, Shoulder{0.03, 0.0485, 0.0015, i % 2 == 0}, fabric});
    // A transition with `clipped` alternating and only an aft shoulder.
    expect_round_trip(Transition{shape_list[i], i % 2 == 1, 0.1, 0.05, 0.03, wall, std::nullopt,
                                 Shoulder{0.02, 0.0285, 0.001, false}, cord});
  }
  for (const auto& wall : walls) expect_round_trip(wall);
  expect_round_trip(Shoulder{0.03, 0.0245, 0.0015, true});
  expect_round_trip(BodyTube{1.2, 0.05, 0.0015, wood});
  expect_round_trip(InnerTube{0.3, 0.0145, 0.0005, 0.01, 2.5, wood, {}});
  // A cluster with a repeated offset and a 1e20 coordinate.
  expect_round_trip(
      InnerTube{0.3, 0.0145, 0.0005, 0.0, 0.0, fabric, {{0.02, 0.0}, {-0.02, 1e20}, {0.02, 0.0}}});
  expect_round_trip(CenteringRing{0.005, 0.05, 0.0145, cord});
  expect_round_trip(LaunchLug{0.05, 0.005, 0.001, 3.14, 0, 0.25, wood});
  // The extremes of count: none, and the largest u32.
  expect_round_trip(LaunchLug{0.05, 0.005, 0.001, -0.5, 4294967295u, 0.0, fabric});
  expect_round_trip(RailButton{0.01, 0.006, 0.008, 0.002, 0.002, 0.001, 1.5, 2, 0.5, wood});
}

// A nose cone of a surface material reads; weighing it is what refuses the material.
TEST(PartsJson, ANoseConeOfASurfaceMaterialReadsAndFailsToWeigh) {
  const auto cone = read_all<NoseCone>(R"({"shape": {"kind": "ogive", "radius_ratio": 1}, "length_m": 0.5,
      "base_radius_m": 0.05, "wall": {"kind": "filled"}, "material": {"name": "Silk", "density": {"kind": "surface", "kg_m2": 0.05}}})");
  // mass_properties is where a nose cone's material kind is checked, and its error names the
  // material.
  const auto mass = cone.mass_properties();
  ASSERT_FALSE(mass);
  EXPECT_EQ(mass.error().to_string(), "nose cone needs a bulk material, but Silk is a surface material");
}

}  // namespace
}  // namespace qel_design::parts
