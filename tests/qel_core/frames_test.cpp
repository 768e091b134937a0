#include "qel_core/frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qel_core::frames {
namespace {

constexpr double pi = std::numbers::pi;

TEST(LaunchFrame, GeodeticFromEnu) {
  for (const double lat : {0.0, 0.61, -1.2, pi / 2}) {
    const auto frame = LaunchFrame::create(Ellipsoid::wgs84(), lat, -1.9, 1400.0);
    ASSERT_TRUE(frame.has_value());
    const auto site = frame->geodetic_from_enu(Eigen::Vector3d::Zero());
    ASSERT_TRUE(site.has_value());
    EXPECT_NEAR(site->latitude_rad, lat, 1e-14);
    if (lat != pi / 2) {
      EXPECT_NEAR(site->longitude_rad, -1.9, 1e-14);
    }
    EXPECT_NEAR(site->height_m, 1400.0, 1e-8);

    const auto up = frame->geodetic_from_enu({0, 0, 1000});
    ASSERT_TRUE(up.has_value());
    EXPECT_NEAR(up->latitude_rad, lat, 1e-14);
    EXPECT_NEAR(up->height_m, 2400.0, 1e-8);

    EXPECT_NEAR((frame->local_up_enu(lat, -1.9) - Eigen::Vector3d(0, 0, 1)).norm(), 0, 1e-15);
  }
  // 10 km north on the ground: latitude grows by about 10 km over the meridian radius.
  const auto frame = LaunchFrame::create(Ellipsoid::wgs84(), 0.0, 0.0, 0.0);
  const auto north = frame->geodetic_from_enu({0, 1e4, 0});
  EXPECT_NEAR(north->latitude_rad, 1e4 / 6335439.327, 1e-8);
  EXPECT_GT(north->height_m, 7.0);  // the ground curves away below the tangent plane
  // The local vertical there leans north in the launch frame.
  const Eigen::Vector3d lean = frame->local_up_enu(north->latitude_rad, north->longitude_rad);
  EXPECT_NEAR(lean[1], std::sin(north->latitude_rad), 1e-15);

  const auto bad = frame->geodetic_from_enu({std::numeric_limits<double>::quiet_NaN(), 0, 0});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(), "ECEF position component (m) is outside its domain: NaN");
}

TEST(LaunchAngles, BodyAxisAlongTheRail) {
  struct Case {
    double azimuth, elevation, roll;
  };
  const Case cases[] = {{pi / 2, 0, 0},    {0, pi / 2, 0},   {0.3, 1.1, 0.7},
                        {-2.0, 0.2, -1.0}, {1.0, pi / 2, 0}, {3.5, 1.4, 2.2}};
  for (const auto& c : cases) {
    const auto q = LaunchAngles{c.azimuth, c.elevation, c.roll}.to_quaternion();
    EXPECT_NEAR(q.norm(), 1.0, 1e-15);
    const Eigen::Vector3d axis = attitude::rotate(q, {0, 0, 1});
    const Eigen::Vector3d expected(std::cos(c.elevation) * std::sin(c.azimuth),
                                   std::cos(c.elevation) * std::cos(c.azimuth), std::sin(c.elevation));
    EXPECT_NEAR((axis - expected).norm(), 0.0, 1e-15) << c.azimuth << " " << c.elevation;
  }
  // East along a horizontal rail.
  const auto east = attitude::rotate(LaunchAngles{pi / 2, 0, 0}.to_quaternion(), {0, 0, 1});
  EXPECT_NEAR((east - Eigen::Vector3d(1, 0, 0)).norm(), 0.0, 1e-15);
  // Vertical with no azimuth or roll is the identity.
  EXPECT_EQ(LaunchAngles({0, pi / 2, 0}).to_quaternion(), attitude::Quaternion(0, 0, 0, 1));
  // On a vertical rail the azimuth only turns the vehicle about its axis: as a roll would.
  const auto az = LaunchAngles{0.8, pi / 2, 0}.to_quaternion();
  const auto roll = LaunchAngles{0, pi / 2, -0.8}.to_quaternion();
  EXPECT_NEAR((az - roll).norm(), 0.0, 1e-15);
  const Eigen::Vector3d body_x = attitude::rotate(az, {1, 0, 0});
  EXPECT_NEAR(body_x[2], 0.0, 1e-15);
  EXPECT_NEAR(body_x[0], std::cos(0.8), 1e-15);
}

}  // namespace
}  // namespace qel_core::frames
