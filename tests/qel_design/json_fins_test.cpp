/*
 * Checks how fin planforms, cross sections, tabs, fillets, fin sets and tube fin sets read from
 * and write to JSON text. Each type is read both in an object form keyed by name and in a
 * positional array form. check_cases compares every refusal against two messages: the text
 * reader's, which carries a line and column, and the parsed-value reader's, which carries none. In
 * either slot, "(read)" means that reader accepts the text. The writers are pinned by exact
 * compact and pretty output, and every type then goes through expect_round_trip. Last, a freeform
 * fin's area and centroid are compared after a pass through pretty text.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "qel_design/fins.hpp"
#include "qel_design/material.hpp"
#include "qel_json/convert.hpp"
#include "support/json_cases.hpp"

namespace qel_design::fins {
namespace {

using json_cases::check_cases;
using json_cases::expect_round_trip;
using json_cases::read_all;
using qel_json::typed::from_text;
using qel_json::typed::to_compact;
using qel_json::typed::to_pretty;

// The shared fin material; its density is given as an integer and comes back from both writers as
// 2700.0.
const material::Material aluminium{"Al", material::Bulk{2700}};
// The same material in object form, spliced into larger documents by concatenation, so it must
// stay one complete JSON object.
const std::string aluminium_json = R"({"name": "Al", "density": {"kind": "bulk", "kg_m3": 2700}})";

// "line L column C" of the byte at `offset`, as the readers count them.
std::string place_of(const std::string& text, std::size_t offset) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') ++line, line_start = i + 1;
  return "line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1);
}

// The object form takes its keys in any order, even with `kind` last, and reading checks no signs
// or ranges, so a negative span and an integer sweep read as given.
TEST(FinPlanformJson, Reads) {
  EXPECT_EQ(
      read_all<FinPlanform>(
          R"({"root_chord_m": 0.1, "tip_chord_m": 0.05, "span_m": -0.08, "sweep_m": 2, "kind": "trapezoidal"})"),
      FinPlanform(Trapezoidal{0.1, 0.05, -0.08, 2}));
  // In the array form the tag comes first and the fields follow in declaration order.
  EXPECT_EQ(read_all<FinPlanform>(R"(["elliptical", 0.1, 0.05])"), FinPlanform(Elliptical{0.1, 0.05}));
  // A freeform outline with no root points; each of the three texts below must read to it, with
  // `root_m` left out, given empty, or absent from the short array form.
  const FinPlanform straight(Freeform{{{0, 0}, {0.05, 0.04}, {0.1, 0}}, {}});
  for (const char* json :
       {R"({"kind": "freeform", "points_m": [[0, 0], [0.05, 0.04], [0.1, 0]]})",
        R"({"kind": "freeform", "points_m": [[0, 0], [0.05, 0.04], [0.1, 0]], "root_m": []})",
        R"(["freeform", [[0, 0], [0.05, 0.04], [0.1, 0]]])"}) {
    const FinPlanform p = read_all<FinPlanform>(json);
    EXPECT_EQ(p, straight) << json;
    // The compact writer puts `kind` first, writes whole numbers with a decimal point and leaves
    // out an empty `root_m`, so all three inputs give one and the same text.
    EXPECT_EQ(to_compact(p), R"({"kind":"freeform","points_m":[[0.0,0.0],[0.05,0.04],[0.1,0.0]]})");
  }
  // An empty outline reads; the layout refuses it.
  const FinPlanform empty = read_all<FinPlanform>(R"({"kind": "freeform", "points_m": []})");
  // Reading enforces no minimum point count; the three-point rule is applied by validate, shown
  // here failing on the count 0.
  EXPECT_EQ(empty, FinPlanform(Freeform{}));
  EXPECT_EQ(empty.validate().error().to_string(),
            "inconsistent geometry: a freeform fin needs at least 3 points, got 0");
}

TEST(FinPlanformJson, Refuses) {
  // The expected-keys list for trapezoidal faults, in the order the variant declares its fields.
  const std::string trapezoid_keys = "one of `root_chord_m`, `tip_chord_m`, `span_m`, `sweep_m`";
  // Each case gives the text, the text reader's message with the place where it stops, and the
  // parsed-value reader's message. On repeated keys the two differ: the text reader refuses at the
  // second key, while the parsed-value reader either accepts the text or fails on a later check,
  // such as the missing `root_chord_m` after two `kind` keys.
  check_cases<FinPlanform>({
      {R"({"kind": "trapezoidal", "root_chord_m": 1, "tip_chord_m": 1, "span_m": 1})",
       "missing field `sweep_m` at line 1 column 73", "missing field `sweep_m`"},
      {R"({"kind": "elliptical", "root_chord_m": 1, "span_m": 1, "tip_chord_m": 1})",
       "unknown field `tip_chord_m`, expected `root_chord_m` or `span_m` at line 1 column 72",
       "unknown field `tip_chord_m`, expected `root_chord_m` or `span_m`"},
      // Held members are read in the order met: text names the first in the document, a
      // parsed value the first by key.
      {R"({"kind": "trapezoidal", "twist": 1, "root_chord_m": 1, "bend": 1})",
       "unknown field `twist`, expected " + trapezoid_keys + " at line 1 column 65",
       "unknown field `bend`, expected " + trapezoid_keys},
      {R"({"kind": "elliptical", "span_m": 1, "span_m": 2, "root_chord_m": 1})",
       "duplicate field `span_m` at line 1 column 67", "(read)"},
      {R"({"kind": "freeform", "points_m": [[1, 2, 3]]})",
       "invalid length 3, expected 2 elements in sequence at line 1 column 45",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"kind": "freeform", "points_m": [[0, 0], [1]]})",
       "invalid length 1, expected an array of length 2 at line 1 column 47",
       "invalid length 1, expected an array of length 2"},
      {R"({"kind": "freeform", "points_m": [{"x": 1, "y": 2}]})",
       "invalid type: map, expected an array of length 2 at line 1 column 52",
       "invalid type: map, expected an array of length 2"},
      {R"({"kind": "freeform", "points_m": [[1, "2"]]})",
       "invalid type: string \"2\", expected f64 at line 1 column 44",
       "invalid type: string \"2\", expected f64"},
      {R"({"kind": "freeform", "points_m": null})",
       "invalid type: null, expected a sequence at line 1 column 38",
       "invalid type: null, expected a sequence"},
      {R"({"kind": "freeform", "root_m": []})", "missing field `points_m` at line 1 column 34",
       "missing field `points_m`"},
      {R"({"kind": "Freeform"})",
       "unknown variant `Freeform`, expected one of `trapezoidal`, `elliptical`, `freeform` at line 1 column "
       "19",
       "unknown variant `Freeform`, expected one of `trapezoidal`, `elliptical`, `freeform`"},
      {R"({"kind": 2})", "invalid type: integer `2`, expected variant identifier at line 1 column 10",
       "invalid type: integer `2`, expected variant identifier"},
      {R"({"kind": "elliptical", "kind": "elliptical"})", "duplicate field `kind` at line 1 column 29",
       "missing field `root_chord_m`"},
      {R"({"span_m": 1})", "missing field `kind` at line 1 column 13", "missing field `kind`"},
      {R"("freeform")",
       "invalid type: string \"freeform\", expected internally tagged enum FinPlanform at line 1 column 10",
       "invalid type: string \"freeform\", expected internally tagged enum FinPlanform"},
      {R"([])", "missing field `kind` at line 1 column 2", "missing field `kind`"},
      {R"(["trapezoidal", 1, 2, 3])",
       "invalid length 3, expected struct variant FinPlanform::Trapezoidal with 4 elements at line 1 column "
       "24",
       "invalid length 3, expected struct variant FinPlanform::Trapezoidal with 4 elements"},
      {R"(["elliptical", 1, 2, 3])", "invalid length 3, expected 2 elements in sequence at line 1 column 23",
       "invalid length 3, expected 2 elements in sequence"},
      {R"(["freeform"])",
       "invalid length 0, expected struct variant FinPlanform::Freeform with 2 elements at line 1 column 12",
       "invalid length 0, expected struct variant FinPlanform::Freeform with 2 elements"},
      // A wrong value is found before a wrong count.
      {R"(["elliptical", 1, null, 3])", "invalid type: null, expected f64 at line 1 column 26",
       "invalid type: null, expected f64"},
  });
}

// A cross section reads either as a bare variant name or as a one-key object whose value is null,
// and writes as the bare name; names match with case, so `Airfoil` is refused.
TEST(FinCrossSectionJson, ReadsAndRefuses) {
  EXPECT_EQ(read_all<FinCrossSection>(R"("airfoil")"), FinCrossSection::Airfoil);
  EXPECT_EQ(read_all<FinCrossSection>(R"({"airfoil": null})"), FinCrossSection::Airfoil);
  EXPECT_EQ(read_all<FinCrossSection>(R"("rounded")"), FinCrossSection::Rounded);
  EXPECT_EQ(to_pretty(FinCrossSection::Airfoil), R"("airfoil")");
  // For a two-key object and for null, the text reader reports only `expected value` where it
  // stops, while the parsed-value reader names the wrong shape it was given.
  check_cases<FinCrossSection>({
      {R"({"airfoil": 0})", "invalid type: integer `0`, expected unit at line 1 column 13",
       "invalid type: integer `0`, expected unit"},
      {R"({"airfoil": null, "square": null})", "expected value at line 1 column 16",
       "invalid value: map, expected map with a single key"},
      {R"(null)", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
      {R"("Airfoil")",
       "unknown variant `Airfoil`, expected one of `square`, `rounded`, `airfoil` at line 1 column 9",
       "unknown variant `Airfoil`, expected one of `square`, `rounded`, `airfoil`"},
  });
}

TEST(FinTabAndFilletJson, ReadAndRefuse) {
  // Keys come in any order, but the writer below puts them in field order: height, length, offset.
  const FinTab tab = read_all<FinTab>(R"({"offset_m": 0.01, "height_m": 0.005, "length_m": 0.02})");
  EXPECT_EQ(tab, (FinTab{0.005, 0.02, 0.01}));
  EXPECT_EQ(to_compact(tab), R"({"height_m":0.005,"length_m":0.02,"offset_m":0.01})");
  // The array form is positional in that same order, and a negative offset reads without
  // complaint.
  EXPECT_EQ(read_all<FinTab>("[0.005, 0.02, -1]"), (FinTab{0.005, 0.02, -1}));
  // None of the three fields has a default: leaving out any one fails, and a two-element array is
  // refused as too short.
  check_cases<FinTab>({
      {R"({"height_m": 1, "length_m": 1})", "missing field `offset_m` at line 1 column 30",
       "missing field `offset_m`"},
      {R"({"offset_m": 1})", "missing field `height_m` at line 1 column 15", "missing field `height_m`"},
      {"[1, 2]", "invalid length 2, expected struct FinTab with 3 elements at line 1 column 6",
       "invalid length 2, expected struct FinTab with 3 elements"},
      {R"("tab")", "invalid type: string \"tab\", expected struct FinTab at line 1 column 5",
       "invalid type: string \"tab\", expected struct FinTab"},
  });

  // A fillet's array form nests the material's object form as its second element.
  EXPECT_EQ(read_all<FinFillet>("[0.004, " + aluminium_json + "]"), (FinFillet{0.004, aluminium}));
  check_cases<FinFillet>({
      {R"({"radius_m": 0.01, "length_m": 1})",
       "unknown field `length_m`, expected `radius_m` or `material` at line 1 column 29",
       "unknown field `length_m`, expected `radius_m` or `material`"},
      {"[0.01]", "invalid length 1, expected struct FinFillet with 2 elements at line 1 column 6",
       "invalid length 1, expected struct FinFillet with 2 elements"},
      {R"({"radius_m": null})", "invalid type: null, expected f64 at line 1 column 17",
       "invalid type: null, expected f64"},
      {"7", "invalid type: integer `7`, expected struct FinFillet at line 1 column 1",
       "invalid type: integer `7`, expected struct FinFillet"},
  });
}

TEST(FinSetJson, DefaultsAndWriting) {
  // The smallest accepted fin set has only count, planform, thickness and material; the fields
  // left out take the values shown in the pretty text below.
  const std::string least =
      R"({"count": 3, "planform": ["elliptical", 0.1, 0.05], "thickness_m": 0.003, "material": )" +
      aluminium_json + "}";
  const FinSet set = read_all<FinSet>(least);
  FinSet expected;
  expected.count = 3;
  expected.planform = Elliptical{0.1, 0.05};
  expected.thickness_m = 0.003;
  expected.material = aluminium;
  EXPECT_EQ(set, expected);
  // Defaults are written out in full, with `cross_section` as "square", `tab` as null and both
  // angles as 0.0, while an absent fillet leaves no key at all.
  EXPECT_EQ(to_pretty(set), R"({
  "count": 3,
  "planform": {
    "kind": "elliptical",
    "root_chord_m": 0.1,
    "span_m": 0.05
  },
  "thickness_m": 0.003,
  "cross_section": "square",
  "tab": null,
  "cant_rad": 0.0,
  "base_angle_rad": 0.0,
  "material": {
    "name": "Al",
    "density": {
      "kind": "bulk",
      "kg_m3": 2700.0
    }
  }
})");
  // Given as null, tab and fillet are none; the fillet then is not written.
  const std::string nulls =
      R"({"count": 3, "planform": ["elliptical", 0.1, 0.05], "thickness_m": 0.003, )"
      R"("cross_section": {"square": null}, "tab": null, "fillet": null, "material": )" +
      aluminium_json + "}";
  // Spelling the defaults out, including the map form of the cross section, gives the same set.
  EXPECT_EQ(read_all<FinSet>(nulls), expected);
  // The array form has nine places in field order: count, planform, thickness, cross section, tab,
  // fillet, cant, base angle, material.
  EXPECT_EQ(read_all<FinSet>(R"([3, ["elliptical", 0.1, 0.05], 0.003, "square", null, null, 0, 0, )" +
                             aluminium_json + "]"),
            expected);

  // A non-finite number is written null, which the readers refuse.
  FinSet canted = expected;
  // Infinity has no JSON number form, so the compact writer puts null there; the Refuses test
  // shows null refused for `cant_rad`, so such a set cannot be read back.
  canted.cant_rad = std::numeric_limits<double>::infinity();
  EXPECT_NE(to_compact(canted).find(R"("cant_rad":null)"), std::string::npos);
}

TEST(FinSetJson, Refuses) {
  // A fin set missing only its material; each case extends it by one member and a closing brace.
  // The duplicate `tab` case shows the parsed-value reader going past a repeated key and failing
  // later, on the missing material.
  const std::string head = R"({"count": 3, "planform": ["elliptical", 0.1, 0.05], "thickness_m": 0.003, )";
  // Every fin set key, in declared field order, as the unknown-key message lists them.
  const std::string keys =
      "one of `count`, `planform`, `thickness_m`, `cross_section`, `tab`, `fillet`, `cant_rad`, "
      "`base_angle_rad`, `material`";
  // An array that stops early is refused with the index of the first required place it lacks, not
  // with its own length. Both [3, planform, 0.003] and the eight-element array give 8, because
  // cross section through base angle have defaults and the material at index 8 does not. Stopping
  // after the planform gives 2, the thickness. The text reader places all of these at the closing
  // bracket.
  check_cases<FinSet>({
      {head + R"("cant_rad": null})", "invalid type: null, expected f64 at line 1 column 90",
       "invalid type: null, expected f64"},
      {head + R"("cross_section": null})", "expected value at line 1 column 92",
       "invalid type: null, expected string or map"},
      {head + R"("tab": null, "tab": null})", "duplicate field `tab` at line 1 column 92",
       "missing field `material`"},
      {head + R"("position": null})", "unknown field `position`, expected " + keys + " at line 1 column 84",
       "unknown field `position`, expected " + keys},
      {head + R"("material": )" + aluminium_json + "}", "(read)", "(read)"},
      {R"({"count": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 12",
       "invalid value: integer `-1`, expected u32"},
      {R"([3, ["elliptical", 0.1, 0.05], 0.003])",
       "invalid length 8, expected struct FinSet with 9 elements at line 1 column 37",
       "invalid length 8, expected struct FinSet with 9 elements"},
      {R"([3, ["elliptical", 0.1, 0.05], 0.003, "square", null, null, 0, 0])",
       "invalid length 8, expected struct FinSet with 9 elements at line 1 column 65",
       "invalid length 8, expected struct FinSet with 9 elements"},
      {R"([3, ["elliptical", 0.1, 0.05]])",
       "invalid length 2, expected struct FinSet with 9 elements at line 1 column 30",
       "invalid length 2, expected struct FinSet with 9 elements"},
      // In the array form a fault inside the planform stands after the comma behind it and
      // the white space behind that.
      {R"([3, ["elliptical", 0.1, 0.05, 1],  0.003])",
       "invalid length 3, expected 2 elements in sequence at line 1 column 35",
       "invalid length 3, expected 2 elements in sequence"},
  });

  // Tube fin sets follow the same rule: four and five elements both report 5, the material's
  // index, because the base angle at index 4 has a default.
  check_cases<TubeFinSet>({
      {R"([4, 0.1, 0.01, 0.001, 0])",
       "invalid length 5, expected struct TubeFinSet with 6 elements at line 1 column 24",
       "invalid length 5, expected struct TubeFinSet with 6 elements"},
      {R"([4, 0.1, 0.01, 0.001])",
       "invalid length 5, expected struct TubeFinSet with 6 elements at line 1 column 21",
       "invalid length 5, expected struct TubeFinSet with 6 elements"},
      {R"({"count": 4, "length_m": 0.1, "thickness_m": 0.001})",
       "missing field `outer_radius_m` at line 1 column 51", "missing field `outer_radius_m`"},
  });
  // Leaving out `base_angle_rad` gives 0, which the writer still emits.
  const TubeFinSet tubes = read_all<TubeFinSet>(
      R"({"count": 4, "length_m": 0.1, "outer_radius_m": 0.01, "thickness_m": 0.001, "material": )" +
      aluminium_json + "}");
  EXPECT_EQ(tubes, (TubeFinSet{4, 0.1, 0.01, 0.001, 0, aluminium}));
  // The trailing comma pins the base angle as written just before the material.
  EXPECT_NE(to_compact(tubes).find(R"("base_angle_rad":0.0,)"), std::string::npos);
}

// A fault found in what a planform held back stands at the planform's closing brace when the
// fin set is laid out as the pretty writer lays it out.
TEST(FinSetJson, PlanformFaultsStandAtItsClosingBrace) {
  FinSet set;
  set.count = 3;
  // Root points are given so that the pretty text holds a `root_m` array whose last number,
  // -0.001, ends a line; the second fault edits that number.
  set.planform = Freeform{{{0, 0}, {0.05, 0.04}, {0.1, 0}}, {{0.05, -0.001}}};
  set.thickness_m = 0.003;
  set.material = aluminium;
  const std::string pretty = to_pretty(set);
  struct Fault {
    std::string from, to, message;
  };
  // Each fault swaps the first `from` in the pretty text for `to`: one adds an unknown key to the
  // planform object, the other adds a third number to the last root point.
  const Fault faults[] = {
      {R"("root_m": [)", R"("twist": 1, "root_m": [)",
       "unknown field `twist`, expected `points_m` or `root_m`"},
      {"-0.001\n", "-0.001, 7\n", "invalid length 3, expected 2 elements in sequence"},
  };
  for (const auto& f : faults) {
    std::string text = pretty;
    // Both `from` strings occur in this set's pretty text, so find succeeds.
    text.replace(text.find(f.from), f.from.size(), f.to);
    // The planform's closing brace is the two-space-indented `}` that comes just before the
    // thickness key; +3 steps over the newline and the two spaces onto the brace itself.
    const std::size_t brace = text.find("\n  },\n  \"thickness_m\"") + 3;
    ASSERT_EQ(text[brace], '}');
    // The message must carry the brace's line and column from place_of, not the spot where the bad
    // member sits.
    const auto got = from_text<FinSet>(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().to_string(), f.message + " at " + place_of(text, brace)) << text;
  }
}

TEST(FinJson, RoundTrips) {
  // One planform of each variant, plus a freeform outline with two root points.
  const FinPlanform planforms[] = {
      Trapezoidal{0.12, 0.05, 0.08, 0.06},
      Elliptical{0.1, 0.05},
      Freeform{{{0, 0}, {0.05, 0.04}, {0.1, 0}}, {}},
      Freeform{{{0, 0}, {0.05, 0.04}, {0.1, 0.001}}, {{0.06, 0.0005}, {0.03, 0.0002}}},
  };
  for (const auto& p : planforms) expect_round_trip(p);
  for (auto c : {FinCrossSection::Square, FinCrossSection::Rounded, FinCrossSection::Airfoil})
    expect_round_trip(c);
  expect_round_trip(FinTab{0.005, 0.02, 0.01});
  expect_round_trip(FinFillet{0.004, aluminium});

  // A set with every optional member filled and non-default angles, including a fillet of a second
  // material.
  FinSet full;
  full.count = 4;
  full.planform = planforms[0];
  full.thickness_m = 0.003;
  full.cross_section = FinCrossSection::Airfoil;
  full.tab = FinTab{0.005, 0.02, 0.01};
  full.fillet = FinFillet{0.004, material::Material{"Epoxy", material::Bulk{1200}}};
  full.cant_rad = 0.01;
  full.base_angle_rad = -0.5;
  full.material = aluminium;
  expect_round_trip(full);
  // Clearing tab and fillet and switching to a freeform outline with root points exercises the
  // absent forms of the optional members.
  FinSet bare = full;
  bare.tab.reset();
  bare.fillet.reset();
  bare.planform = planforms[3];
  expect_round_trip(bare);
  // A tube fin set with a non-zero base angle.
  expect_round_trip(TubeFinSet{6, 0.08, 0.012, 0.001, 0.3, aluminium});
}

TEST(FinSetJson, GeometrySurvivesTheText) {
  FinSet set;
  set.count = 3;
  set.planform = Freeform{{{0, 0}, {0.031, 0.047}, {0.0712, 0.0513}, {0.1, 0.0021}},
                          {{0.0733, 0.0017}, {0.05, 0.0011}, {0.0171, 0.0003}}};
  set.thickness_m = 0.003;
  set.material = aluminium;
  // The geometry is computed from the original before writing; a failure here means the test
  // outline itself is bad.
  const auto built = set.planform.geometry();
  ASSERT_TRUE(built) << built.error().to_string();
  // The set goes through the pretty writer's text and back through a reader.
  const FinSet read = read_all<FinSet>(to_pretty(set));
  const auto geometry = read.planform.geometry();
  ASSERT_TRUE(geometry);
  // Equality here is exact on doubles: each coordinate must be printed so that it reads back to
  // the very same value, or the area and centroid would drift.
  EXPECT_EQ(geometry->area_m2, built->area_m2);
  EXPECT_EQ(geometry->centroid_x_m, built->centroid_x_m);
  EXPECT_EQ(geometry->centroid_y_m, built->centroid_y_m);
}

}  // namespace
}  // namespace qel_design::fins
