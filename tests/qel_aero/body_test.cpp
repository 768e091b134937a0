/*
 * Tests BodyGeometry::from_profile. From a nose or transition profile it derives length, fore and
 * aft areas, volume, planform area and centroid, and the aft slope angle. Cones are checked
 * against their closed forms. Transitions are checked for the sign of the aft angle, and a tangent
 * ogive for a level end. Profiles the shapes module accepts can still be refused when a derived
 * quantity falls outside its domain.
 */
#include "qel_aero/body.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace qel_aero::body {
namespace {

using qel_design::shapes::Conical;
using qel_design::shapes::NoseShape;
using qel_design::shapes::Ogive;
using qel_design::shapes::Profile;

constexpr double pi = std::numbers::pi;

TEST(BodyGeometry, ConicalProfile) {
  // For a cone of radius r = 0.05 and length L = 0.3: volume πr²L/3, a triangular planform of area
  // rL, centroid 2L/3 from the tip, and an aft angle of atan(r/L).
  const double radius = 0.05, length = 0.3;
  const auto g = BodyGeometry::from_profile(*Profile::nose(Conical{}, length, radius));
  ASSERT_TRUE(g.has_value()) << g.error().to_string();
  EXPECT_EQ(g->length_m, length);
  EXPECT_EQ(g->fore_area_m2, 0.0);
  EXPECT_EQ(g->aft_area_m2, pi * (radius * radius));
  EXPECT_NEAR(g->volume_m3, pi * radius * radius * length / 3.0, 1e-12 * g->volume_m3);
  EXPECT_NEAR(g->planform_area_m2, radius * length, 1e-12 * g->planform_area_m2);
  EXPECT_NEAR(g->planform_centroid_m, 2.0 * length / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(g->aft_angle_rad, std::atan(radius / length));
}

TEST(BodyGeometry, TransitionsAndTangentNose) {
  // A boattail narrowing aft ends on a negative angle; a tangent ogive ends level.
  const auto boattail = BodyGeometry::from_profile(*Profile::transition(Conical{}, false, 0.1, 0.05, 0.04));
  ASSERT_TRUE(boattail.has_value());
  EXPECT_EQ(boattail->fore_area_m2, pi * (0.05 * 0.05));
  EXPECT_EQ(boattail->aft_area_m2, pi * (0.04 * 0.04));
  // Radius 0.05 → 0.04 over 0.1 m drops 0.01 per 0.1, so the aft angle is atan(−0.1).
  EXPECT_DOUBLE_EQ(boattail->aft_angle_rad, std::atan(-0.1));
  const auto ogive = BodyGeometry::from_profile(*Profile::nose(Ogive{1.0}, 0.3, 0.05));
  ASSERT_TRUE(ogive.has_value());
  EXPECT_NEAR(ogive->aft_angle_rad, 0.0, 1e-12);
  // A flat-faced nose (the aft end blunt) still has a finite angle of ±π/2 at most.
  const auto blunt_aft = BodyGeometry::from_profile(
      *Profile::transition(NoseShape{qel_design::shapes::Elliptical{}}, false, 0.1, 0.05, 0.0));
  ASSERT_TRUE(blunt_aft.has_value()) << blunt_aft.error().to_string();
  EXPECT_GE(blunt_aft->aft_angle_rad, -pi / 2.0);
}

TEST(BodyGeometry, Refusals) {
  struct Case {
    double length, fore, aft;
    std::string quantity;
  };
  // Radii of 1e200 square past the double range, so the area is refused. A zero fore radius moves
  // the failure to the aft area. Radii of 1e-170 are refused on volume.
  const Case cases[] = {
      {0.3, 1e200, 1e200, "body fore area"},
      {0.3, 0.0, 1e200, "body aft area"},
      {1.0, 1e-170, 1e-170, "body volume"},
  };
  for (const auto& c : cases) {
    const auto profile = Profile::transition(Conical{}, false, c.length, c.fore, c.aft);
    // Profile::transition accepts these, so each refusal comes from from_profile.
    ASSERT_TRUE(profile.has_value()) << c.quantity;
    const auto g = BodyGeometry::from_profile(*profile);
    ASSERT_FALSE(g.has_value()) << c.quantity;
    // Only the quantity's prefix is compared, since the printed value varies.
    EXPECT_TRUE(g.error().to_string().starts_with(c.quantity + " is outside its domain: "))
        << g.error().to_string();
  }
}

}  // namespace
}  // namespace qel_aero::body
