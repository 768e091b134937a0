/*
 * Tests the finish model and its JSON form. The first tests pin each fixed kind's enumerator
 * value, tag and roughness height bit for bit, and check that equality tells kinds apart even at
 * equal heights. They also check that a custom height is refused only by validate, never at
 * construction. The JSON tests read a finish from an internally tagged object or an array, compare
 * the compact text written back or the located error message, and round-trip every kind through
 * text, bytes and a value tree, also inside an optional.
 */
#include "qel_design/finish.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "qel_json/convert.hpp"

namespace qel_design::finish {
namespace {

// Heights are compared through bit_cast rather than ==, so a value one unit in the last place off
// fails, and Mirror's 0 must be +0, not −0.
TEST(Finish, HeightsAreExact) {
  struct Case {
    FinishKind kind;
    std::string_view tag;
    double height_m;
  };
  // The rows are in enumerator order: the loop checks that row i holds the kind whose integer
  // value is i, so the fifteen fixed kinds take 0 to 14 and Custom is left out.
  const Case cases[] = {
      {FinishKind::Mirror, "mirror", 0},
      {FinishKind::AverageGlass, "average_glass", 1e-07},
      {FinishKind::Polished, "polished", 5e-07},
      {FinishKind::SheetMetal, "sheet_metal", 2e-06},
      {FinishKind::OptimumPaint, "optimum_paint", 4.9999999999999996e-06},
      {FinishKind::PlanedWood, "planed_wood", 1.4999999999999999e-05},
      {FinishKind::MassProductionPaint, "mass_production_paint", 1.9999999999999998e-05},
      {FinishKind::BareSteel, "bare_steel", 4.9999999999999996e-05},
      {FinishKind::SmoothCement, "smooth_cement", 4.9999999999999996e-05},
      {FinishKind::AsphaltCoating, "asphalt_coating", 9.999999999999999e-05},
      {FinishKind::DipGalvanized, "dip_galvanized", 0.00015},
      {FinishKind::PoorPaint, "poor_paint", 0.00019999999999999998},
      {FinishKind::CastIron, "cast_iron", 0.00025},
      {FinishKind::RawWood, "raw_wood", 0.0005},
      {FinishKind::Concrete, "concrete", 0.001},
  };
  // Fifteen is the row count written by hand; a new fixed kind needs both a row and a larger bound
  // here.
  for (int i = 0; i < 15; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(static_cast<int>(c.kind), i);
    EXPECT_EQ(tag(c.kind), c.tag);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Finish(c.kind).roughness_m()),
              std::bit_cast<std::uint64_t>(c.height_m))
        << c.tag;
  }
  // 5 µm is one unit in the last place below the double nearest 5e-6.
  EXPECT_NE(Finish(FinishKind::OptimumPaint).roughness_m(), 5e-06);
  // A custom finish returns the height it was given, unchanged.
  EXPECT_EQ(Finish::custom(3e-05).roughness_m(), 3e-05);
  EXPECT_EQ(tag(FinishKind::Custom), "custom");
  EXPECT_EQ(kind_name(FinishKind::Custom), "Custom");
  // The default finish has the same height as the MassProductionPaint row, compared here with ==
  // and not by bits.
  EXPECT_EQ(default_finish.roughness_m(), 1.9999999999999998e-05);
}

// Equality compares the kind as well as the height: BareSteel and SmoothCement share
// 4.9999999999999996e-05 yet differ, and a custom 0 differs from Mirror's 0.
TEST(Finish, EqualityKeepsKindsApart) {
  EXPECT_NE(Finish(FinishKind::BareSteel), Finish(FinishKind::SmoothCement));
  EXPECT_EQ(Finish::custom(1e-5), Finish::custom(1e-5));
  EXPECT_NE(Finish::custom(1e-5), Finish::custom(2e-5));
  EXPECT_NE(Finish::custom(0), Finish(FinishKind::Mirror));
}

// Construction takes any double and only validate refuses one. Zero and −0 both pass, so zero is
// inside the domain whatever its sign, while a negative, an infinite or a NaN height fails,
// written in the message as -0.000001, inf or NaN.
TEST(Finish, CustomHeightIsCheckedWhenUsed) {
  struct Case {
    Finish finish;
    std::string error;
  };
  const Case cases[] = {
      {Finish::custom(0.0), ""},
      {Finish::custom(-0.0), ""},
      {Finish::custom(1e-5), ""},
      {Finish(FinishKind::Concrete), ""},
      {Finish::custom(-1e-06), "roughness height is outside its domain: -0.000001"},
      {Finish::custom(std::numeric_limits<double>::infinity()),
       "roughness height is outside its domain: inf"},
      {Finish::custom(std::numeric_limits<double>::quiet_NaN()),
       "roughness height is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    const auto got = c.finish.validate();
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value());
    } else {
      // ASSERT stops this case before error() would be read on a success.
      ASSERT_FALSE(got.has_value()) << c.error;
      EXPECT_EQ(got.error().to_string(), c.error);
    }
  }
}

}  // namespace
}  // namespace qel_design::finish

namespace qel_design::finish {
namespace {

using namespace qel_json::typed;

// Each expected string is either the value written back compactly or the error's text, so one
// comparison covers both outcomes. Fields may come in any order, and −1e-06 reads without
// complaint because only validate checks the domain. A whole number such as 3 is written back as
// 3.0.
TEST(FinishJson, Reads) {
  // The variant list of the unknown-variant message, in enumerator order; tags are lowercase, so
  // the capitalized `Custom` is refused.
  const std::string all_tags =
      "`mirror`, `average_glass`, `polished`, `sheet_metal`, `optimum_paint`, `planed_wood`, "
      "`mass_production_paint`, `bare_steel`, `smooth_cement`, `asphalt_coating`, `dip_galvanized`, "
      "`poor_paint`, `cast_iron`, `raw_wood`, `concrete`, `custom`";
  struct Case {
    std::string text;
    std::string expected;  // the compact form read back, or the error's text
  };
  const Case cases[] = {
      {R"({"kind": "mirror"})", R"({"kind":"mirror"})"},
      {R"(["smooth_cement"])", R"({"kind":"smooth_cement"})"},
      {R"({"roughness_m": 1e-05, "kind": "custom"})", R"({"kind":"custom","roughness_m":0.00001})"},
      {R"(["custom", -1e-06])", R"({"kind":"custom","roughness_m":-1e-6})"},
      {R"({"kind": "custom", "roughness_m": 3})", R"({"kind":"custom","roughness_m":3.0})"},
      {R"({"kind": "mirror", "roughness_m": 0})",
       "unknown field `roughness_m`, there are no fields at line 1 column 36"},
      {R"({"kind": "custom"})", "missing field `roughness_m` at line 1 column 18"},
      {R"({"roughness_m": 1e-05})", "missing field `kind` at line 1 column 22"},
      {R"({"kind": "Custom", "roughness_m": 1e-05})",
       "unknown variant `Custom`, expected one of " + all_tags + " at line 1 column 17"},
      {R"({"kind": "custom", "roughness_m": 1, "x": 2})",
       "unknown field `x`, expected `roughness_m` at line 1 column 44"},
      {R"({"kind": "custom", "roughness_m": 1, "roughness_m": 2})",
       "duplicate field `roughness_m` at line 1 column 54"},
      {R"({"kind": "polished", "kind": "polished"})", "duplicate field `kind` at line 1 column 27"},
      {R"({"kind": "custom", "roughness_m": "x"})",
       "invalid type: string \"x\", expected f64 at line 1 column 38"},
      {R"({"kind": 3})", "invalid type: integer `3`, expected variant identifier at line 1 column 10"},
      {R"("polished")",
       "invalid type: string \"polished\", expected internally tagged enum Finish at line 1 column 10"},
      {R"(true)", "invalid type: boolean `true`, expected internally tagged enum Finish at line 1 column 4"},
      {R"(["custom"])",
       "invalid length 0, expected struct variant Finish::Custom with 1 element at line 1 column 10"},
  };
  for (const Case& c : cases) {
    const auto got = from_text<Finish>(c.text);
    EXPECT_EQ(got ? to_compact(*got) : got.error().to_string(), c.expected) << c.text;
  }
}

// Index 15 stands for Custom, built with a height; every other index is a fixed kind. Each is
// written pretty and read back three ways, and each result must match in value and in kind.
TEST(FinishJson, EveryKindRoundTrips) {
  for (int i = 0; i < finish_kinds; ++i) {
    const Finish f = i == 15 ? Finish::custom(3e-05) : Finish(static_cast<FinishKind>(i));
    const std::string pretty = to_pretty(f);
    for (const auto& got :
         {from_text<Finish>(pretty), from_bytes<Finish>(pretty), from_value<Finish>(to_value(f))}) {
      ASSERT_TRUE(got.has_value()) << pretty;
      EXPECT_EQ(*got, f) << pretty;
      EXPECT_EQ(got->kind(), f.kind()) << pretty;
    }
  }
  EXPECT_EQ(to_pretty(Finish::custom(3e-05)), "{\n  \"kind\": \"custom\",\n  \"roughness_m\": 0.00003\n}");
  EXPECT_EQ(to_compact(Finish(FinishKind::BareSteel)), R"({"kind":"bare_steel"})");
}

// null reads as an empty optional and an object as a present finish; any other type is refused
// with the finish reader's own message.
TEST(FinishJson, OptionalFinish) {
  const auto none = from_text<std::optional<Finish>>("null");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  const auto raw = from_text<std::optional<Finish>>(R"({"kind": "raw_wood"})");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(*raw, std::optional<Finish>(FinishKind::RawWood));
  const auto refused = from_text<std::optional<Finish>>("7");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(),
            "invalid type: integer `7`, expected internally tagged enum Finish at line 1 column 1");
}

}  // namespace
}  // namespace qel_design::finish
