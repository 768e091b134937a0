#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "qel_design/finish.hpp"

namespace qel_design::finish {
namespace {

TEST(Finish, HeightsAreExact) {
  struct Case {
    FinishKind kind;
    std::string_view tag;
    double height_m;
  };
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
  EXPECT_EQ(Finish::custom(3e-05).roughness_m(), 3e-05);
  EXPECT_EQ(tag(FinishKind::Custom), "custom");
  EXPECT_EQ(kind_name(FinishKind::Custom), "Custom");
  EXPECT_EQ(kDefaultFinish.roughness_m(), 1.9999999999999998e-05);
}

TEST(Finish, EqualityKeepsKindsApart) {
  EXPECT_NE(Finish(FinishKind::BareSteel), Finish(FinishKind::SmoothCement));
  EXPECT_EQ(Finish::custom(1e-5), Finish::custom(1e-5));
  EXPECT_NE(Finish::custom(1e-5), Finish::custom(2e-5));
  EXPECT_NE(Finish::custom(0), Finish(FinishKind::Mirror));
}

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
      {Finish::custom(std::numeric_limits<double>::infinity()), "roughness height is outside its domain: inf"},
      {Finish::custom(std::numeric_limits<double>::quiet_NaN()), "roughness height is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    const auto got = c.finish.validate();
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value());
    } else {
      ASSERT_FALSE(got.has_value()) << c.error;
      EXPECT_EQ(got.error().to_string(), c.error);
    }
  }
}

}  // namespace
}  // namespace qel_design::finish
