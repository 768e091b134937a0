/*
 * Tests the tube fin aerodynamic model. TubeFinSetAero::create must refuse each bad layout with a
 * fixed message. Once it accepts a layout, it must record the geometry and give a normal-force
 * slope, centre of pressure and roll damping that match formulas recomputed here. Each case builds
 * a placed component with on_tube and a fin set with tubes, so a test changes only the numbers it
 * cares about.
 */
#include "qel_aero/tube_fins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_aero::tube_fins {
namespace {

using qel_design::fins::TubeFinSet;
using qel_design::tree::PlacedComponent;
using support::error_of;

constexpr double pi = std::numbers::pi;
using support::quiet_nan;
constexpr double aref = 0.0081;

// Every component sits at station 0.9 m and is 0.06 m long, so every expected centre of pressure
// below starts from 0.9.
PlacedComponent on_tube(std::optional<double> body_radius_m) {
  PlacedComponent c;
  c.id = "tubes";
  c.name = "Tube fins";
  c.station_m = 0.9;
  c.length_m = 0.06;
  c.body_radius_m = body_radius_m;
  return c;
}

TubeFinSet tubes(std::uint32_t count, double length, double outer, double wall) {
  TubeFinSet set;
  set.count = count;
  set.length_m = length;
  set.outer_radius_m = outer;
  set.thickness_m = wall;
  return set;
}

TEST(TubeFinSetAero, Checks) {
  // Six tubes of radius r on a body of radius R have centres 2(R+r)·sin(π/6) apart, and they touch
  // when that equals 2r, so R = r/sin(π/6) − r; with r = 0.02 this is 0.02/0.5 − 0.02 = 0.02 m.
  const double six_touching = 0.02 / std::sin(pi / 6.0) - 0.02;  // tubes of radius 0.02 just touching
  struct Case {
    std::uint32_t count;
    std::optional<double> body_radius;
    double length, outer, wall, aref_m2;
    std::string text;
  };
  // Row one shows the count is refused before the missing body radius is noticed. The mean
  // diameter is the outer radius plus the inner one, so in the 0.5/0.25 rows it is 0.75 m and a
  // third of it is 0.25 m: length 0.24 is refused and 0.25 accepted. With eight tubes of 0.02 on a
  // 0.01 body, centres are 0.06·sin(π/8) ≈ 0.023 apart, under the 0.04 tube diameter.
  const Case cases[] = {
      {2, std::nullopt, 0.0, 0.0, 0.0, 0.0,
       "no aerodynamic model: 2 tube fins (the model needs three or more, evenly spaced, for the body's flow "
       "to "
       "cancel around them)"},
      {0, 0.05, 0.06, 0.01, 0.001, aref,
       "no aerodynamic model: 0 tube fins (the model needs three or more, evenly spaced, for the body's flow "
       "to "
       "cancel around them)"},
      {3, std::nullopt, 0.0, 0.0, 0.0, 0.0,
       "inconsistent layout: a tube fin set needs the radius of the body tube it is on"},
      {3, 0.0, 0.0, 0.0, 0.0, 0.0, "body radius is outside its domain: 0"},
      {3, 0.05, quiet_nan, 0.0, 0.0, 0.0, "tube fin length is outside its domain: NaN"},
      {3, 0.05, 0.06, -0.01, 0.0, 0.0, "tube fin outer radius is outside its domain: -0.01"},
      {3, 0.05, 0.06, 0.01, -0.001, 0.0, "tube fin thickness is outside its domain: -0.001"},
      {3, 0.05, 0.06, 0.01, 0.001, 0.0, "reference area is outside its domain: 0"},
      {3, 0.05, 0.06, 0.01, 0.01, aref,
       "no aerodynamic model: solid tube fins (a wall as thick as the tube's radius)"},
      {3, 0.05, 0.06, 0.01, 0.02, aref,
       "no aerodynamic model: solid tube fins (a wall as thick as the tube's radius)"},
      {3, 0.5, 0.24, 0.5, 0.25, aref,
       "no aerodynamic model: tube fins shorter than a third of their diameter (past Fletcher's measured "
       "rings)"},
      {8, 0.01, 0.06, 0.02, 0.001, aref, "no aerodynamic model: tube fins that overlap their neighbours"},
      {6, six_touching * 0.999, 0.06, 0.02, 0.001, aref,
       "no aerodynamic model: tube fins that overlap their neighbours"},
      // Accepted at the edges: three tubes, no wall thickness, a third of the diameter long, just touching.
      {3, 0.05, 0.06, 0.01, 0.0, aref, "accepted"},
      {3, 0.5, 0.25, 0.5, 0.25, aref, "accepted"},
      {6, six_touching, 0.06, 0.02, 0.001, aref, "accepted"},
  };
  for (const auto& c : cases) {
    // error_of turns the result into text, "accepted" for a success, so one comparison covers both
    // outcomes.
    EXPECT_EQ(error_of(TubeFinSetAero::create(on_tube(c.body_radius),
                                              tubes(c.count, c.length, c.outer, c.wall), c.aref_m2)),
              c.text);
  }
}

TEST(TubeFinSetAero, Record) {
  const auto set = TubeFinSetAero::create(on_tube(0.05), tubes(5, 0.06, 0.012, 0.001), aref);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->name, "Tube fins");
  EXPECT_EQ(set->station_m, 0.9);
  EXPECT_EQ(set->length_m, 0.06);
  // The mean diameter adds the outer radius 0.012 to the inner radius 0.012 − 0.001; the tube axes
  // lie at the body radius plus the outer radius.
  EXPECT_EQ(set->mean_diameter_m, 0.012 + 0.011);
  EXPECT_EQ(set->axis_radius_m, 0.05 + 0.012);
  EXPECT_EQ(set->area_ratio, 0.06 * (0.012 + 0.011) / aref);
  EXPECT_EQ(set->count, 5u);
}

TEST(TubeFinSetAero, Loading) {
  const double length = 0.06, outer = 0.012, wall = 0.0;
  const auto set = TubeFinSetAero::create(on_tube(0.05), tubes(4, length, outer, wall), aref);
  ASSERT_TRUE(set.has_value());
  // With no wall the mean diameter is twice the outer radius, 0.024, so L/D = 0.06/0.024 = 2.5.
  const double d = 2.0 * outer;
  const double ld = length / d;
  const Loading at0 = set->loading_at(0.0);
  EXPECT_DOUBLE_EQ(at0.normal_slope,
                   (length * d / aref) * 4.0 * pi * pi / (1.0 + (pi / 2.0) * ld + ld * std::atan(1.2 * ld)));
  // β·D/L = 0.4 lies in the first segment of the centre-of-pressure table.
  EXPECT_DOUBLE_EQ(at0.cp_x_m, 0.9 + length * (0.143 * (d / length) / (2.0 / 3.0)));
  // Compressibility raises the slope; β·D/L falls, so the centre of pressure moves forward.
  const Loading at07 = set->loading_at(0.7);
  EXPECT_GT(at07.normal_slope, at0.normal_slope);
  EXPECT_LT(at07.cp_x_m, at0.cp_x_m);
  // Short, wide tubes reach the held end of the table.
  const auto wide = TubeFinSetAero::create(on_tube(0.2), tubes(3, 0.01, 0.015, 0.0), aref);
  ASSERT_TRUE(wide.has_value());
  // At 0.01 m long and 0.03 m across, these tubes sit exactly at the one-third limit, and D/L = 3
  // holds the centre of pressure at 0.355 of the length behind the station.
  EXPECT_DOUBLE_EQ(wide->loading_at(0.0).cp_x_m, 0.9 + 0.01 * 0.355);
  // Roll damping: −2·N·ρ²/d².
  EXPECT_DOUBLE_EQ(set->roll_damping_at(0.3, 0.1),
                   -2.0 * set->loading_at(0.3).normal_slope * (0.062 * 0.062) / (0.1 * 0.1));
}

}  // namespace
}  // namespace qel_aero::tube_fins
