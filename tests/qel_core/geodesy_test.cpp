/*
 * Tests the WGS84 ellipsoid's conversion between geodetic coordinates (latitude, longitude,
 * height) and Earth-centred Cartesian (ECEF) positions, and the checks on their domains.
 * Converting a point to ECEF and back must give the same latitude, longitude and height. A point
 * on the equator and a point at a pole must convert exactly. Inputs outside the domain must come
 * back as error values whose text matches word for word.
 */
#include "qel_core/geodesy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "support/numbers.hpp"

namespace qel_core::geodesy {
namespace {

using support::inf;
using support::quiet_nan;
constexpr double pi = std::numbers::pi;

TEST(Ellipsoid, RoundTripThroughEcef) {
  const Ellipsoid wgs = Ellipsoid::wgs84();
  struct Case {
    double lat, lon, h;
  };
  // The cases cover both poles and a latitude of 1e-9. Heights run from near the centre (-6.3e6 m)
  // to far above the surface (4.2e7 m).
  const Case cases[] = {
      {0, 0, 0},         {pi / 2, 0, 0},       {-pi / 2, 1, 100}, {0.7, -2.1, 1500},  {-0.3, 3.1, -400},
      {1.2, 0.4, 2.5e5}, {0.01, -0.01, 4.2e7}, {0.9, 2, -6.0e6},  {-1.5, -3, -6.3e6}, {1e-9, 0.5, 10},
  };
  for (const auto& c : cases) {
    const auto g = wgs.geodetic_from_ecef(wgs.ecef_from_geodetic(c.lat, c.lon, c.h));
    ASSERT_TRUE(g.has_value()) << c.lat << " " << c.h << ": " << g.error().to_string();
    EXPECT_NEAR(g->latitude_rad, c.lat, 1e-12) << c.lat << " " << c.h;
    // At a pole every longitude names the same point, so longitude is compared only off the poles.
    // The {-pi/2, 1, 100} case skips it.
    if (std::fabs(c.lat) < pi / 2) {
      EXPECT_NEAR(g->longitude_rad, c.lon, 1e-12) << c.lat;
    }
    // The height tolerance grows with magnitude. At 4.2e7 m it is 1e-8 * 4.2e7 + 1e-8, about 0.42
    // m. At 0 m it is 2e-8 m.
    EXPECT_NEAR(g->height_m, c.h, 1e-8 * std::max(1.0, std::fabs(c.h)) + 1e-8) << c.lat;
  }
}

TEST(Ellipsoid, KnownPoints) {
  const Ellipsoid wgs = Ellipsoid::wgs84();
  const auto equator = wgs.geodetic_from_ecef({6378137.0 + 10.0, 0, 0});
  ASSERT_TRUE(equator.has_value());
  // The input has zero z, so latitude is required to be exactly 0, not just close.
  EXPECT_EQ(equator->latitude_rad, 0.0);
  EXPECT_NEAR(equator->height_m, 10.0, 1e-9);
  const double b = 6378137.0 * (1 - 0.0033528106647474805);
  // With b as the ellipsoid's polar semi-axis, this point lies 5 m beyond the south pole's
  // surface. Latitude must then be exactly -pi/2 and height 5.
  const auto pole = wgs.geodetic_from_ecef({0, 0, -b - 5.0});
  ASSERT_TRUE(pole.has_value());
  EXPECT_EQ(pole->latitude_rad, -pi / 2);
  EXPECT_NEAR(pole->height_m, 5.0, 1e-8);
}

TEST(Ellipsoid, RefusedPoints) {
  const Ellipsoid wgs = Ellipsoid::wgs84();
  struct Case {
    Eigen::Vector3d ecef;
    std::string text;
  };
  // For {1, inf, NaN} the message names the inf, not the later NaN. The origin is refused by its
  // distance, not by its components.
  const Case cases[] = {
      {{0, 0, 0}, "distance from the Earth's center (m) is outside its domain: 0"},
      {{1, inf, quiet_nan}, "ECEF position component (m) is outside its domain: inf"},
      {{1, 2, quiet_nan}, "ECEF position component (m) is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    const auto g = wgs.geodetic_from_ecef(c.ecef);
    ASSERT_FALSE(g.has_value()) << c.text;
    EXPECT_EQ(g.error().to_string(), c.text);
  }
}

TEST(Geodetic, ArgumentChecks) {
  struct Case {
    double lat, lon, h;
    std::string text;  // empty when accepted
  };
  // pi/2 itself is accepted, while the double just above it is refused. A longitude of 540 is
  // accepted, so longitude is not limited to one turn. When all three inputs are NaN, latitude is
  // the one reported.
  const Case cases[] = {
      {pi / 2, 0, 0, ""},
      {-pi / 2, 540, -1e4, ""},
      {1.5707963267948968, 0, 0, "geodetic latitude (rad) is outside its domain: 1.5707963267948968"},
      {quiet_nan, quiet_nan, quiet_nan, "geodetic latitude (rad) is outside its domain: NaN"},
      {0, -inf, quiet_nan, "longitude (rad) is outside its domain: -inf"},
      {0, 0, quiet_nan, "ellipsoidal height (m) is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    const auto r = check_geodetic(c.lat, c.lon, c.h);
    // An empty expected text marks a case that must be accepted.
    if (c.text.empty()) {
      EXPECT_TRUE(r.has_value()) << c.lat;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().to_string(), c.text);
    }
  }
}

}  // namespace
}  // namespace qel_core::geodesy
