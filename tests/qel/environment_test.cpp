/*
 * Checks environment::create, with_constant_wind and with_gravity. A site's degrees become the
 * earth frame's radians, bad inputs are refused in a set order, and each refusal falls in a given
 * error variant. Replacing gravity keeps site, air and wind. The refusals compare whole message
 * texts, so these tests also fix how each message writes its number.
 */
#include "qel/environment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel::environment {
namespace {

using support::error_of;
using support::inf;
using support::quiet_nan;

TEST(Environment, CreateAtASite) {
  const auto pole = create(90, 0, 0);
  ASSERT_TRUE(pole) << pole.error().to_string();
  // 90 degrees times the conversion factor is exactly π/2 in double, so equality is asked, not a
  // tolerance.
  EXPECT_EQ(pole->earth().frame().latitude_rad(), 1.5707963267948966);
  EXPECT_TRUE(create(-90, 0, 0));

  const auto site = create(32.99, 540, 1400);
  ASSERT_TRUE(site) << site.error().to_string();
  EXPECT_EQ(site->earth().frame().latitude_rad(), 32.99 * 0.017453292519943295);
  // 540 degrees stays unreduced (3π radians) instead of wrapping to 180.
  EXPECT_EQ(site->earth().frame().longitude_rad(), 540 * 0.017453292519943295);
  EXPECT_EQ(site->earth().frame().height_m(), 1400);
  // A fresh site has ellipsoidal gravity and earth rotation on.
  EXPECT_TRUE(site->earth().gravity().is<qel_core::earth::GravityModel::Ellipsoidal>());
  EXPECT_EQ(site->earth().rotation(), qel_core::earth::EarthRotation::On);
}

TEST(Environment, CreateRefusals) {
  struct Case {
    double latitude_deg, longitude_deg, elevation_m;
    std::string text;
  };
  // The number in each message is the radian value: 91 × 0.017453292519943295 =
  // 1.5882496193148399. The next double above 90 is refused too. The {91, inf, inf} case shows
  // latitude is checked first. The NaN-longitude case with infinite height shows longitude comes
  // before height.
  const Case cases[] = {
      {91, 0, 0, "geodetic latitude (rad) is outside its domain: 1.5882496193148399"},
      {std::nextafter(90.0, 100.0), 0, 0,
       "geodetic latitude (rad) is outside its domain: 1.5707963267948968"},
      {-91, 0, 0, "geodetic latitude (rad) is outside its domain: -1.5882496193148399"},
      {quiet_nan, 0, 0, "geodetic latitude (rad) is outside its domain: NaN"},
      {91, inf, inf, "geodetic latitude (rad) is outside its domain: 1.5882496193148399"},
      {0, inf, 0, "longitude (rad) is outside its domain: inf"},
      {0, quiet_nan, inf, "longitude (rad) is outside its domain: NaN"},
      {0, 0, inf, "ellipsoidal height (m) is outside its domain: inf"},
      {0, 0, -inf, "ellipsoidal height (m) is outside its domain: -inf"},
  };
  for (const auto& c : cases) {
    const auto refused = create(c.latitude_deg, c.longitude_deg, c.elevation_m);
    EXPECT_EQ(error_of(refused), c.text);
    if (!refused) {
      // Every one of these refusals arrives as Error::Core.
      EXPECT_TRUE(refused.error().is<Error::Core>()) << c.text;
    }
  }
}

TEST(Environment, ConstantWind) {
  const auto site = *create(32.99, -106.97, 1400);
  const auto windy = with_constant_wind(site, 5, 90);
  ASSERT_TRUE(windy) << windy.error().to_string();
  const auto velocity = windy->wind()->wind(1500);
  ASSERT_TRUE(velocity);
  // From the east: the air moves west.
  EXPECT_NEAR(velocity->velocity_enu_m_s.x(), -5, 1e-12);
  EXPECT_NEAR(velocity->velocity_enu_m_s.y(), 0, 1e-12);
  // Adding wind leaves the atmosphere as it was.
  EXPECT_EQ(windy->atmosphere(), site.atmosphere());

  // Direction refusals use the "is NaN, outside its domain" wording. The speed refusal below uses
  // "is outside its domain: -1" and arrives as Error::Atmos.
  EXPECT_EQ(error_of(with_constant_wind(site, 5, quiet_nan)),
            "wind direction, degrees is NaN, outside its domain");
  EXPECT_EQ(error_of(with_constant_wind(site, 5, -inf)),
            "wind direction, degrees is -inf, outside its domain");
  const auto slow = with_constant_wind(site, -1, 0);
  EXPECT_EQ(error_of(slow), "wind speed (m/s) is outside its domain: -1");
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().is<Error::Atmos>());
}

TEST(Environment, WithGravityKeepsSiteAirAndWind) {
  const auto windy = *with_constant_wind(*create(32.99, -106.97, 1400), 5, 90);
  const auto constant = with_gravity(windy, qel_core::earth::GravityModel::Constant{9.80665});
  ASSERT_TRUE(constant) << constant.error().to_string();
  EXPECT_TRUE(constant->earth().gravity().is<qel_core::earth::GravityModel::Constant>());
  EXPECT_EQ(constant->atmosphere(), windy.atmosphere());
  EXPECT_EQ(constant->wind(), windy.wind());
  EXPECT_EQ(constant->earth().frame().latitude_rad(), windy.earth().frame().latitude_rad());
  EXPECT_EQ(constant->earth().frame().longitude_rad(), windy.earth().frame().longitude_rad());
  EXPECT_EQ(constant->earth().frame().height_m(), windy.earth().frame().height_m());
  EXPECT_EQ(constant->earth().frame().site_ecef_m(), windy.earth().frame().site_ecef_m());
  EXPECT_EQ(constant->earth().rotation(), windy.earth().rotation());
  // Constant gravity points straight down in east-north-up with its full magnitude, here at 100 m
  // up.
  const auto g = constant->earth().gravity_enu_mps2(Eigen::Vector3d(0, 0, 100));
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, Eigen::Vector3d(0, 0, -9.80665));

  // A negative constant magnitude is refused as a core error, and only the gravity model is
  // replaced.
  const auto refused = with_gravity(windy, qel_core::earth::GravityModel::Constant{-1});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<Error::Core>());
  EXPECT_EQ(
      refused.error().to_string(),
      "constant gravity magnitude (m/s²), which must be finite and not negative is outside its domain: -1");
}

}  // namespace
}  // namespace qel::environment
