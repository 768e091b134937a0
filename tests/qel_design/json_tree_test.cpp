// The JSON forms of positions, reference diameters, automatic dimensions and overrides.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "qel_design/tree.hpp"
#include "qel_json/typed.hpp"  // the test-only record that holds a position
#include "support/json_cases.hpp"

namespace qel_design::tree {
namespace {

using namespace json_cases;
using qel_json::typed::to_compact;

// A record holding a position, to see where a fault inside the position is placed.
struct Holder {
  // A plain field next to the position, so that a fault can be placed with the position first or
  // last in the holder.
  double a = 0.0;
  Position position;
  // The defaulted comparison lets EXPECT_EQ compare read results field by field.
  bool operator==(const Holder&) const = default;
};

// The rule that check_cases and read_all are given for Holder below; the name "struct Holder"
// appears in its fault text, and both keys are required.
auto holder_rule() {
  using namespace qel_json::typed;
  return record<Holder>("struct Holder", required("a", &Holder::a), required("position", &Holder::position));
}

// Position tags in the order the reader lists them after an unknown variant.
const std::string position_variants = "one of `top`, `middle`, `bottom`, `after`, `absolute`";
// All nine automatic dimension names in the reader's order, with packed_radius last; the
// round-trip loop below counts up to that last value.
const std::string auto_names =
    "one of `base_radius`, `outer_radius`, `fore_radius`, `aft_radius`, `shoulder_radius`, "
    "`fore_shoulder_radius`, `aft_shoulder_radius`, `inner_radius`, `packed_radius`";

// The tag may come before or after the offset. aft_offset_m may be left out and then reads as 0 in
// both forms, unlike station_m for absolute, and a negative offset is taken as given.
TEST(PositionJson, ReadsEveryVariantWithTheTagAnywhere) {
  EXPECT_EQ(read_all<Position>(R"({"aft_offset_m": 0.1, "from": "bottom"})"),
            Position(Position::Bottom{0.1}));
  EXPECT_EQ(read_all<Position>(R"({"from": "top"})"), Position(Position::Top{0.0}));
  EXPECT_EQ(read_all<Position>(R"({"from": "middle", "aft_offset_m": -2})"),
            Position(Position::Middle{-2.0}));
  EXPECT_EQ(read_all<Position>(R"(["after", 0.02])"), Position(Position::After{0.02}));
  EXPECT_EQ(read_all<Position>(R"(["top"])"), Position(Position::Top{0.0}));
  EXPECT_EQ(read_all<Position>(R"({"station_m": 0.75, "from": "absolute"})"),
            Position(Position::Absolute{0.75}));
  // Reference diameters are tagged by "kind", not by "from".
  EXPECT_EQ(read_all<ReferenceDiameter>(R"({"kind": "nose_base"})"),
            ReferenceDiameter(ReferenceDiameter::NoseBase{}));
  EXPECT_EQ(read_all<ReferenceDiameter>(R"(["maximum"])"), ReferenceDiameter(ReferenceDiameter::Maximum{}));
  EXPECT_EQ(read_all<ReferenceDiameter>(R"(["custom", 0.066])"),
            ReferenceDiameter(ReferenceDiameter::Custom{0.066}));

  // The tag first, and the offset always, also when it is 0.
  EXPECT_EQ(to_pretty(read_all<Position>(R"({"from": "top"})")),
            "{\n  \"from\": \"top\",\n  \"aft_offset_m\": 0.0\n}");
  // Maximum has no fields, so only its tag is written.
  EXPECT_EQ(to_compact(ReferenceDiameter(ReferenceDiameter::Maximum{})), R"({"kind":"maximum"})");
}

// A key in the wrong case is not taken as the tag: `{"From": "top"}` fails as a missing `from` at
// its closing brace, column 15, not as an unknown key, because other keys are held until the tag
// is found. The second `"from"` ends at column 22, where the repeat is caught. In the last case
// both wrong keys are placed at the closing brace, column 33, and "aa" sorts before "zz" by bytes.
TEST(PositionJson, Refusals) {
  check_cases<Position>({
      {R"({"from": "absolute"})", "missing field `station_m` at line 1 column 20",
       "missing field `station_m`"},
      {R"({"from": "absolute", "aft_offset_m": 1})",
       "unknown field `aft_offset_m`, expected `station_m` at line 1 column 39",
       "unknown field `aft_offset_m`, expected `station_m`"},
      {R"({"from": "top", "station_m": 1})",
       "unknown field `station_m`, expected `aft_offset_m` at line 1 column 31",
       "unknown field `station_m`, expected `aft_offset_m`"},
      {R"({"from": "after", "aft_offset_m": null})", "invalid type: null, expected f64 at line 1 column 39",
       "invalid type: null, expected f64"},
      {R"("top")",
       R"(invalid type: string "top", expected internally tagged enum Position at line 1 column 5)",
       R"(invalid type: string "top", expected internally tagged enum Position)"},
      {"null", "invalid type: null, expected internally tagged enum Position at line 1 column 4",
       "invalid type: null, expected internally tagged enum Position"},
      {R"({"From": "top"})", "missing field `from` at line 1 column 15", "missing field `from`"},
      {R"([])", "missing field `from` at line 1 column 2", "missing field `from`"},
      {R"({"from": 3})", "invalid type: integer `3`, expected variant identifier at line 1 column 10",
       "invalid type: integer `3`, expected variant identifier"},
      {R"({"from": "Top"})", "unknown variant `Top`, expected " + position_variants + " at line 1 column 14",
       "unknown variant `Top`, expected " + position_variants},
      {R"({"from": "top", "from": "top"})", "duplicate field `from` at line 1 column 22", "(read)"},
      {R"({"from": "top", "aft_offset_m": 1, "aft_offset_m": 2})",
       "duplicate field `aft_offset_m` at line 1 column 53", "(read)"},
      {R"(["after", 0.02, 1])", "invalid length 2, expected 1 element in sequence at line 1 column 18",
       "invalid length 2, expected 1 element in sequence"},
      {R"(["absolute"])",
       "invalid length 0, expected struct variant Position::Absolute with 1 element at line 1 column 12",
       "invalid length 0, expected struct variant Position::Absolute with 1 element"},
      // Of two wrong keys, text names the first in the document, a parsed value the first by bytes.
      {R"({"zz": 1, "from": "top", "aa": 2})",
       "unknown field `zz`, expected `aft_offset_m` at line 1 column 33",
       "unknown field `aa`, expected `aft_offset_m`"},
  });
  // Maximum takes no fields, so both a key and an array element after its tag are refused; custom
  // needs its diameter in both forms.
  check_cases<ReferenceDiameter>({
      {R"({"kind": "maximum", "diameter_m": 0.1})",
       "unknown field `diameter_m`, there are no fields at line 1 column 38",
       "unknown field `diameter_m`, there are no fields"},
      {R"({"kind": "custom"})", "missing field `diameter_m` at line 1 column 18",
       "missing field `diameter_m`"},
      {R"({"kind": "Custom", "diameter_m": 0.1})",
       "unknown variant `Custom`, expected one of `maximum`, `nose_base`, `custom` at line 1 column 17",
       "unknown variant `Custom`, expected one of `maximum`, `nose_base`, `custom`"},
      {R"(["maximum", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 14",
       "invalid length 1, expected 0 elements in sequence"},
      {R"(["custom"])",
       "invalid length 0, expected struct variant ReferenceDiameter::Custom with 1 element at line 1 column "
       "10",
       "invalid length 0, expected struct variant ReferenceDiameter::Custom with 1 element"},
  });
}

// A fault found in what the union held back is placed where its holder's reader stops: at the
// holder's closing brace when the position is its last key, else past the white space after it.
TEST(PositionJson, FaultsPlacedByTheHolder) {
  // The rule is built once and shared by all the cases and by the read below.
  const auto rule = holder_rule();
  // Worked places: the holder's brace closes at column 44 in the first case; in the second, the
  // position closes at 33 and two spaces bring the reader to 35, before the comma; in the third,
  // the array closes at 26 and the fault is at 28.
  check_cases<Holder>(
      {
          {R"({"a": 1, "position": {"from": "absolute"}  })", "missing field `station_m` at line 1 column 44",
           "missing field `station_m`"},
          {R"({"position": {"from": "absolute"}  , "a": 1})", "missing field `station_m` at line 1 column 35",
           "missing field `station_m`"},
          {R"({"position": ["top", 1, 2]  , "a": 1})",
           "invalid length 2, expected 1 element in sequence at line 1 column 28",
           "invalid length 2, expected 1 element in sequence"},
          // The tag pass's own faults stand where they are met.
          {R"({"position": {"from": "nowhere"}, "a": 1})",
           "unknown variant `nowhere`, expected " + position_variants + " at line 1 column 31",
           "unknown variant `nowhere`, expected " + position_variants},
      },
      rule);
  // After with no offset reads as `Position::After{}` beside `a = 1`, with the position key first.
  EXPECT_EQ(read_all<Holder>(R"({"position": {"from": "after"}, "a": 1})", rule),
            (Holder{1.0, Position::After{}}));
}

// Each entry is either a name string or an object with one key whose value must be null.
TEST(AutoDimensionJson, ReadsNamesAndSingleKeyObjects) {
  using A = AutoDimension;
  // Repeats are kept as read, not merged.
  EXPECT_EQ(read_all<std::vector<A>>(R"(["outer_radius", "outer_radius"])"),
            (std::vector<A>{A::OuterRadius, A::OuterRadius}));
  EXPECT_EQ(read_all<std::vector<A>>(R"([{"fore_radius": null}, "packed_radius", "base_radius"])"),
            (std::vector<A>{A::ForeRadius, A::PackedRadius, A::BaseRadius}));
  // Dimensions are written back as plain names, never as one-key objects.
  EXPECT_EQ(to_compact(std::vector<A>{A::AftShoulderRadius, A::InnerRadius}),
            R"(["aft_shoulder_radius","inner_radius"])");
  // For `3` and `{}` the text reader reports only "expected value" at the bad element, while a
  // parsed value names the type or the key count; a bare string in place of the list is refused.
  check_cases<std::vector<A>>({
      {R"([{"fore_radius": 1}])", "invalid type: integer `1`, expected unit at line 1 column 18",
       "invalid type: integer `1`, expected unit"},
      {R"(["Outer_radius"])",
       "unknown variant `Outer_radius`, expected " + auto_names + " at line 1 column 15",
       "unknown variant `Outer_radius`, expected " + auto_names},
      {R"([3])", "expected value at line 1 column 2", "invalid type: integer `3`, expected string or map"},
      {R"([{}])", "expected value at line 1 column 3", "invalid value: map, expected map with a single key"},
      {R"("outer_radius")", R"(invalid type: string "outer_radius", expected a sequence at line 1 column 14)",
       R"(invalid type: string "outer_radius", expected a sequence)"},
  });
}

// A field that is missing and a field set to null both read as unset. Only set fields are written,
// and the integer 2 is written as `2.0`.
TEST(OverridesJson, ObjectOnlyEachFieldWrittenWhenSet) {
  EXPECT_EQ(read_all<Overrides>("{}"), Overrides{});
  EXPECT_EQ(read_all<Overrides>(R"({"mass_kg": null, "inertia": null})"), Overrides{});
  EXPECT_EQ(to_compact(read_all<Overrides>(R"({"mass_kg": 2})")), R"({"mass_kg":2.0})");
  EXPECT_EQ(to_compact(Overrides{}), "{}");
  // The input order does not matter: the writer emits mass_kg, cg_aft_m, cg_xy_m and inertia in
  // that order. A four-element inertia array fills xx, yy, zz and xy, and leaves xz and yz at 0.
  const Overrides all = read_all<Overrides>(
      R"({"inertia": [0.1, 0.2, 0.3, 0.01], "cg_xy_m": [0, 0.01], "cg_aft_m": -1, "mass_kg": 0.5})");
  EXPECT_EQ(all, (Overrides{0.5, -1.0, std::array<double, 2>{0.0, 0.01},
                            InertiaOverride{0.1, 0.2, 0.3, 0.01, 0, 0}}));
  EXPECT_EQ(to_compact(all),
            R"({"mass_kg":0.5,"cg_aft_m":-1.0,"cg_xy_m":[0.0,0.01],"inertia":{"xx_kg_m2":0.1,"yy_kg_m2":0.2,)"
            R"("zz_kg_m2":0.3,"xy_kg_m2":0.01,"xz_kg_m2":0.0,"yz_kg_m2":0.0}})");
  // The array form of Overrides is refused. cg_xy_m must have exactly two elements, and the text
  // reader flags a third at column 20. An inertia object needs xx, yy and zz; the missing zz is
  // placed at the closing brace, column 42.
  check_cases<Overrides>({
      {"null", "invalid type: null, expected an object at line 1 column 4",
       "invalid type: null, expected an object"},
      {"[1.0]", "invalid type: sequence, expected an object at line 1 column 0",
       "invalid type: sequence, expected an object"},
      {R"({"mass": 1})",
       "unknown field `mass`, expected one of `mass_kg`, `cg_aft_m`, `cg_xy_m`, `inertia` at line 1 column 7",
       "unknown field `mass`, expected one of `mass_kg`, `cg_aft_m`, `cg_xy_m`, `inertia`"},
      {R"({"mass_kg": 1, "mass_kg": 2})", "duplicate field `mass_kg` at line 1 column 24", "(read)"},
      {R"({"cg_xy_m": [0.01]})", "invalid length 1, expected an array of length 2 at line 1 column 18",
       "invalid length 1, expected an array of length 2"},
      {R"({"cg_xy_m": [0, 0, 0]})", "trailing characters at line 1 column 20",
       "invalid length 3, expected fewer elements in array"},
      {R"({"cg_xy_m": 0})", "invalid type: integer `0`, expected an array of length 2 at line 1 column 13",
       "invalid type: integer `0`, expected an array of length 2"},
      {R"({"inertia": {"xx_kg_m2": 1, "yy_kg_m2": 1}})", "missing field `zz_kg_m2` at line 1 column 42",
       "missing field `zz_kg_m2`"},
  });
}

TEST(OverridesJson, InertiaAndDrag) {
  // Three array elements give xx, yy and zz, with xy, xz and yz left at 0.
  const InertiaOverride three = read_all<InertiaOverride>("[0.1, 0.1, 0.002]");
  EXPECT_EQ(three, (InertiaOverride{0.1, 0.1, 0.002, 0.0, 0.0, 0.0}));
  // Inertia always writes all six keys, even those that are zero.
  EXPECT_EQ(
      to_compact(three),
      R"({"xx_kg_m2":0.1,"yy_kg_m2":0.1,"zz_kg_m2":0.002,"xy_kg_m2":0.0,"xz_kg_m2":0.0,"yz_kg_m2":0.0})");
  // include_children reads as false when it is absent and is written only when it is true, as the
  // next check shows.
  const DragOverride one = read_all<DragOverride>(R"({"coefficient": 1})");
  EXPECT_EQ(one, (DragOverride{1.0, false}));
  EXPECT_EQ(to_compact(one), R"({"coefficient":1.0})");
  EXPECT_EQ(to_compact(read_all<DragOverride>("[0.5, true]")),
            R"({"coefficient":0.5,"include_children":true})");

  // Two elements are refused although three read; with seven, the text reader stops at the
  // seventh, column 20, while a parsed value counts all of them.
  check_cases<InertiaOverride>({
      {"[1, 2]", "invalid length 2, expected struct InertiaOverride with 6 elements at line 1 column 6",
       "invalid length 2, expected struct InertiaOverride with 6 elements"},
      {"[1, 2, 3, 4, 5, 6, 7]", "trailing characters at line 1 column 20",
       "invalid length 7, expected fewer elements in array"},
      {R"({"xx_kg_m2": 1, "yy_kg_m2": 1, "zz_kg_m2": 1, "xy_kg_m2": null})",
       "invalid type: null, expected f64 at line 1 column 62", "invalid type: null, expected f64"},
      {"true", "invalid type: boolean `true`, expected struct InertiaOverride at line 1 column 4",
       "invalid type: boolean `true`, expected struct InertiaOverride"},
  });
  // coefficient is required, and include_children must be a boolean, not null.
  check_cases<DragOverride>({
      {R"({"include_children": true})", "missing field `coefficient` at line 1 column 26",
       "missing field `coefficient`"},
      {"[]", "invalid length 0, expected struct DragOverride with 2 elements at line 1 column 2",
       "invalid length 0, expected struct DragOverride with 2 elements"},
      {R"({"coefficient": 1, "children": true})",
       "unknown field `children`, expected `coefficient` or `include_children` at line 1 column 29",
       "unknown field `children`, expected `coefficient` or `include_children`"},
      {R"({"coefficient": 1, "include_children": null})",
       "invalid type: null, expected a boolean at line 1 column 43",
       "invalid type: null, expected a boolean"},
  });
}

// Each value is written and read back by expect_round_trip. The magnitudes 1e-7 and 1e-30 check
// that very small numbers keep their value through the number text.
TEST(TreeJson, RoundTrips) {
  const Position positions[] = {Position::Top{0.1}, Position::Middle{-0.2}, Position::Bottom{0.0},
                                Position::After{1e-7}, Position::Absolute{0.75}};
  for (const Position& p : positions) expect_round_trip(p);
  for (const ReferenceDiameter& d :
       {ReferenceDiameter(ReferenceDiameter::Maximum{}), ReferenceDiameter(ReferenceDiameter::NoseBase{}),
        ReferenceDiameter(ReferenceDiameter::Custom{0.066})})
    expect_round_trip(d);
  std::vector<AutoDimension> every;
  // Casts 0 through PackedRadius to build every dimension, so the list is complete only while the
  // values count up from 0 with PackedRadius last.
  for (int i = 0; i <= static_cast<int>(AutoDimension::PackedRadius); ++i)
    every.push_back(static_cast<AutoDimension>(i));
  expect_round_trip(every);
  expect_round_trip(Overrides{});
  // Overrides with only some fields set, so the fields that are left out on writing must come back
  // unset.
  expect_round_trip(Overrides{2.5, std::nullopt, std::array<double, 2>{0.01, -0.02}, std::nullopt});
  expect_round_trip(Overrides{std::nullopt, 0.3, std::nullopt, InertiaOverride{1, 2, 3, -0.1, 0.2, 1e-30}});
  expect_round_trip(DragOverride{0.45, false});
  expect_round_trip(DragOverride{0.45, true});
  // The motor mount round-trips both as default-built and with a negative value.
  expect_round_trip(config::MotorMount{});
  expect_round_trip(config::MotorMount{-0.01});
}

}  // namespace
}  // namespace qel_design::tree
