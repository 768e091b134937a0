#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "qel_aero/shock_expansion.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_aero::shock_expansion {
namespace {

using support::error_of;

constexpr double pi = std::numbers::pi;
using support::quiet_nan;

double rad(double deg) { return deg * pi / 180.0; }
double deg(double rad) { return rad * 180.0 / pi; }

// Mach number on a cone's surface from its speed in limiting-speed units.
double mach_of_speed(double v) { return std::sqrt(v * v / ((1.0 - v * v) * 0.2)); }

TEST(ConeFlow, MatchesConeCharts) {
  // Taylor–Maccoll solutions as read from the NACA 1135 cone charts.
  struct Case {
    double mach, half_angle_deg, shock_deg, surface_mach, surface_pressure;
  };
  const Case cases[] = {{2.0, 10.0, 31.2, 1.83, 1.29}, {2.0, 20.0, 37.8, 1.57, 1.91}};
  for (const auto& c : cases) {
    const auto flow = cone_flow(c.mach, rad(c.half_angle_deg));
    ASSERT_TRUE(flow.has_value()) << error_of(flow);
    EXPECT_NEAR(deg(flow->shock_angle_rad), c.shock_deg, 0.003 * c.shock_deg) << c.half_angle_deg;
    EXPECT_NEAR(flow->surface_mach, c.surface_mach, 0.003 * c.surface_mach) << c.half_angle_deg;
    EXPECT_NEAR(flow->surface_pressure, c.surface_pressure, 0.003 * c.surface_pressure) << c.half_angle_deg;
    // The shock it found is the one that makes this cone.
    const ConeBehindShock behind = cone_behind_shock(c.mach, flow->shock_angle_rad);
    EXPECT_NEAR(behind.half_angle_rad, rad(c.half_angle_deg), 1e-9);
    EXPECT_EQ(mach_of_speed(behind.surface_speed), flow->surface_mach);
  }
}

TEST(ConeFlow, AngleBands) {
  const double mach = 2.0;
  // No cone: the Mach wave and the free stream.
  EXPECT_EQ(*cone_flow(mach, 0.0), (ConeFlow{std::asin(1.0 / mach), mach, 1.0}));
  // Up to the slender limit, the slender-cone forms alone.
  EXPECT_EQ(*cone_flow(mach, 5e-4), slender_cone_flow(mach, 5e-4));
  EXPECT_GT(slender_cone_flow(mach, 5e-4).surface_pressure, 1.0);
  EXPECT_LT(slender_cone_flow(mach, 5e-4).surface_mach, mach);

  // Halfway between the limits both count equally: the Taylor–Maccoll part taken back out of
  // the blend is a shock that makes this cone.
  const double mid = 7.5e-4;
  const ConeFlow blended = *cone_flow(mach, mid);
  const ConeFlow slender = slender_cone_flow(mach, mid);
  const double shock = 2.0 * blended.shock_angle_rad - slender.shock_angle_rad;
  const ConeBehindShock behind = cone_behind_shock(mach, shock);
  EXPECT_NEAR(behind.half_angle_rad, mid, 0.001 * mid);
  EXPECT_NEAR(2.0 * blended.surface_mach - slender.surface_mach, mach_of_speed(behind.surface_speed), 1e-9);

  // From twice the limit, Taylor–Maccoll alone.
  const ConeFlow full = *cone_flow(mach, 1e-3);
  const ConeBehindShock at_full = cone_behind_shock(mach, full.shock_angle_rad);
  EXPECT_NEAR(at_full.half_angle_rad, 1e-3, 1e-6);
  EXPECT_EQ(full.surface_mach, mach_of_speed(at_full.surface_speed));

  // The bands join without a step.
  for (const double edge : {5e-4, 1e-3}) {
    const ConeFlow below = *cone_flow(mach, edge * (1.0 - 1e-9));
    const ConeFlow above = *cone_flow(mach, edge * (1.0 + 1e-9));
    EXPECT_NEAR(below.shock_angle_rad, above.shock_angle_rad, 1e-9) << edge;
    EXPECT_NEAR(below.surface_mach, above.surface_mach, 1e-9) << edge;
    EXPECT_NEAR(below.surface_pressure, above.surface_pressure, 1e-9) << edge;
  }
}

TEST(ConeFlow, DetachesPastTheLargestAttachedCone) {
  // The largest half-angle an attached shock makes at Mach 2, from a fine scan of shock angles.
  const double mach = 2.0;
  double largest = 0.0;
  for (double sigma = std::asin(1.0 / mach); sigma < pi / 2.0; sigma += 1e-3) {
    largest = std::max(largest, cone_behind_shock(mach, sigma).half_angle_rad);
  }
  EXPECT_NEAR(deg(largest), 40.6, 0.2);
  const auto attached = cone_flow(mach, largest - 1e-6);
  ASSERT_TRUE(attached.has_value()) << error_of(attached);
  EXPECT_NEAR(cone_behind_shock(mach, attached->shock_angle_rad).half_angle_rad, largest - 1e-6, 1e-7);
  const std::string detached = error_of(cone_flow(mach, largest + 1e-5));
  EXPECT_TRUE(detached.ends_with("° at Mach 2 has a detached shock")) << detached;
}

TEST(ConeFlow, Refusals) {
  struct Case {
    double mach, half_angle;
    std::string text;
  };
  const Case cases[] = {
      {1.0, 0.1, "Mach number of a cone's flow is outside its domain: 1"},
      {1.0, -0.1, "Mach number of a cone's flow is outside its domain: 1"},
      {quiet_nan, 0.1, "Mach number of a cone's flow is outside its domain: NaN"},
      {2.0, -0.1, "cone half-angle is outside its domain: -0.1"},
      {2.0, pi / 2.0, "cone half-angle is outside its domain: 1.5707963267948966"},
      {2.0, quiet_nan, "cone half-angle is outside its domain: NaN"},
      {1.5, pi / 4.0, "no aerodynamic model: a cone of half-angle 45° at Mach 1.5 has a detached shock"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(cone_flow(c.mach, c.half_angle)), c.text);
}

TEST(ConeBehindShock, NoShockAtOrBelowTheMachWave) {
  // 2·sin(π/6) is 1 up to rounding; below the Mach angle there is no shock either.
  for (const double sigma : {pi / 6.0, 0.3}) {
    const ConeBehindShock behind = cone_behind_shock(2.0, sigma);
    EXPECT_EQ(behind.half_angle_rad, 0.0);
    EXPECT_DOUBLE_EQ(behind.surface_speed, 2.0 / 3.0);  // Mach 2 in limiting-speed units
  }
}

TEST(ConeNormalForceSlope, Table) {
  struct Case {
    double mach, half_angle_deg, slope;
  };
  const Case cases[] = {
      {3.0, 10.0, 1.82},
      {1.5, 10.0, 1.82},    // below Mach 3: the Mach-3 column
      {12.0, 10.0, 1.921},  // above Mach 10: the Mach-10 column
      {10.0, 0.0, 2.0},
      {3.5, 10.0, (1.82 + 1.838) / 2.0},
      {3.0, 13.0, (1.799 + 1.776) / 2.0},
      {9.0, 26.25, ((1.6503536 + 1.5816157) / 2.0 + (1.6564935 + 1.5868584) / 2.0) / 2.0},
  };
  for (const auto& c : cases) {
    const auto slope = cone_normal_force_slope(c.mach, rad(c.half_angle_deg));
    ASSERT_TRUE(slope.has_value()) << error_of(slope);
    EXPECT_NEAR(*slope, c.slope, 1e-12) << c.mach << " " << c.half_angle_deg;
  }

  // The largest half-angle that reads as at most 30.000001° is taken at 30°; the next is refused.
  double largest = rad(30.000001);
  while (deg(largest) > 30.000001) largest = std::nextafter(largest, 0.0);
  EXPECT_NEAR(*cone_normal_force_slope(3.0, largest), 1.4497109, 1e-12);
  const std::string past = error_of(cone_normal_force_slope(3.0, std::nextafter(largest, 1.0)));
  EXPECT_TRUE(past.starts_with("no aerodynamic model: a tangent cone of 30.000001")) << past;
}

TEST(ConeNormalForceSlope, Refusals) {
  struct Case {
    double mach, half_angle;
    std::string text;
  };
  const Case cases[] = {
      {3.0, -0.1, "tangent-cone half-angle is outside its domain: -0.1"},
      {3.0, quiet_nan, "tangent-cone half-angle is outside its domain: NaN"},
      {1.0, rad(31.0),
       "no aerodynamic model: a tangent cone of 31° is past the cone tables' 30° (NASA SP-3007 Table 2)"},
      {1.0, rad(10.0), "Mach number of a cone's normal-force slope is outside its domain: 1"},
      {quiet_nan, rad(10.0), "Mach number of a cone's normal-force slope is outside its domain: NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(cone_normal_force_slope(c.mach, c.half_angle)), c.text);
}

}  // namespace
}  // namespace qel_aero::shock_expansion
