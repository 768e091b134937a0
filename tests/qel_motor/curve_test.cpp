/*
 * Exercises ThrustCurve, which create builds from a column of times and a column of thrusts. The
 * curve then answers thrust, impulse, peak, burn-window and crossing queries by linear
 * interpolation between samples. The refusal table fixes the order of the checks and their exact
 * error texts. The other tests trace small curves by hand: a lone sample gaining a zero point at
 * time zero, repeated times acting as steps, and a to_data/create round trip.
 */
#include "qel_motor/curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_motor::curve {
namespace {

// Helper for curves that should be valid. A refusal is recorded as a failure with its message, and
// the test still goes on to take value().
ThrustCurve make(std::vector<double> t, std::vector<double> f) {
  auto c = ThrustCurve::create(std::move(t), std::move(f));
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().to_string());
  return std::move(c).value();
}

TEST(ThrustCurve, RefusedColumns) {
  using support::inf;
  struct Case {
    std::vector<double> times;
    std::vector<double> thrusts;
    std::string text;
  };
  // Checks run in order: column sizes, then each sample's domain, then non-decreasing times, then
  // positive impulse and burn time. The last case has only finite samples, yet its computed total
  // impulse is not finite, and that is refused too.
  const Case cases[] = {
      {{0, 1, 2},
       {1, 2},
       "inconsistent motor: a thrust curve needs matching, non-empty columns; got 3 times and 2 thrusts"},
      {{},
       {},
       "inconsistent motor: a thrust curve needs matching, non-empty columns; got 0 times and 0 thrusts"},
      {{0, -1}, {1, 1}, "thrust-curve time (s) is outside its domain: -1"},
      {{0, 1}, {1, inf}, "thrust-curve thrust (N) is outside its domain: inf"},
      // Each index is checked time first, then thrust, before the next index.
      {{0, 1, -2}, {1, -5, 1}, "thrust-curve thrust (N) is outside its domain: -5"},
      {{0, std::nan("")}, {1, 1}, "thrust-curve time (s) is outside its domain: NaN"},
      {{0, 2, 1}, {1, 1, 1}, "thrust-curve times must not decrease; sample 2 at 1 s is earlier"},
      {{0, 1, 2}, {0, 0, 0}, "a thrust curve needs positive total impulse and burn time"},
      {{0}, {5}, "a thrust curve needs positive total impulse and burn time"},
      {{0, 0}, {5, 5}, "a thrust curve needs positive total impulse and burn time"},
      {{0, 1e-300, 2e-300}, {1.7e308, 1.7e308, 1.7e308}, "total impulse (N·s) is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    auto curve = ThrustCurve::create(c.times, c.thrusts);
    ASSERT_FALSE(curve.has_value()) << c.text;
    EXPECT_EQ(curve.error().to_string(), c.text);
  }
}

TEST(ThrustCurve, NegativeZeroTimeAccepted) {
  // A time of -0.0 passes the non-negative check and counts as a start at zero, so no front point
  // is added and the size stays 2.
  auto c = ThrustCurve::create({-0.0, 1.0}, {10.0, 0.0});
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->size(), 2u);
}

TEST(ThrustCurve, SinglePointGainsFrontPoint) {
  // The lone sample at 0.5 s gets a (0, 0) point in front. That makes a triangle of area 0.5 * 0.5
  // * 10 = 2.5 N·s.
  const ThrustCurve c = make({0.5}, {10});
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.times_s()[0], 0.0);
  EXPECT_EQ(c.thrusts_n()[0], 0.0);
  EXPECT_EQ(c.total_impulse_ns(), 2.5);
  EXPECT_EQ(c.peak_thrust_n(), 10.0);
  // 0.025 s is where the rising edge 20·t reaches 0.5 N, which is 5% of the 10 N peak. The window
  // ends at the last point.
  EXPECT_EQ(c.burn_window_s(), std::make_pair(0.025, 0.5));
  EXPECT_EQ(c.thrust_n(0.5), 0.0);  // zero at and after the last point, whatever its thrust
  EXPECT_EQ(c.burn_time_s(), 0.5);
}

TEST(ThrustCurve, TriangleQueries) {
  const ThrustCurve c = make({0, 1, 2}, {0, 10, 0});
  EXPECT_EQ(c.peak_thrust_n(), 10.0);
  EXPECT_EQ(c.burn_window_s(), std::make_pair(0.05, 1.95));
  // Impulse to 0.5 s is the area under the rising edge, 0.5 * 0.5 * 5 = 1.25 N·s. Past the end it
  // stays at the 10 N·s total.
  EXPECT_EQ(c.impulse_ns(0.5), 1.25);
  EXPECT_EQ(c.impulse_ns(5.0), 10.0);
  EXPECT_EQ(c.impulse_ns(2.0), c.total_impulse_ns());
  EXPECT_EQ(c.thrust_n(-0.1), 0.0);
  EXPECT_EQ(c.impulse_ns(-0.1), 0.0);
  EXPECT_EQ(c.thrust_n(1.5), 5.0);
  // A NaN time gives NaN rather than zero. Times before the start, or at infinity, give zero
  // thrust.
  EXPECT_TRUE(std::isnan(c.thrust_n(std::nan(""))));
  EXPECT_TRUE(std::isnan(c.impulse_ns(std::nan(""))));
  EXPECT_EQ(c.thrust_n(std::numeric_limits<double>::infinity()), 0.0);
  // Cumulative impulse per sample: 0 at the start, then 0.5 * 1 * 10 = 5 after the rise, then 10
  // at the end.
  const std::vector<double> cumulative{0, 5, 10};
  EXPECT_EQ(std::vector<double>(c.cumulative_impulse_ns().begin(), c.cumulative_impulse_ns().end()),
            cumulative);
}

TEST(ThrustCurve, StepTakesLastPointAtRepeatedTime) {
  // At the repeated time 1 s, the later sample's 8 N wins. Impulse to 1.5 s adds the trapezoid
  // from 8 N down to the interpolated 4 N over 0.5 s.
  const ThrustCurve c = make({0, 1, 1, 2}, {0, 5, 8, 0});
  EXPECT_EQ(c.thrust_n(1.0), 8.0);
  EXPECT_EQ(c.thrust_n(0.5), 2.5);
  EXPECT_EQ(c.impulse_ns(1.0), 2.5);
  EXPECT_EQ(c.impulse_ns(1.5), 2.5 + 0.5 * (8.0 + 4.0) * 0.5);
}

TEST(ThrustCurve, PeakIgnoresInstantBetweenSteps) {
  // The 50 N point sits between two zero-length segments: thrust_n never returns it.
  const ThrustCurve c = make({0, 1, 1, 1, 2}, {0, 10, 50, 10, 0});
  EXPECT_EQ(c.peak_thrust_n(), 10.0);
}

TEST(ThrustCurve, CrossingOnFlatSegmentIsItsStart) {
  // crossing(i, level) gives the time in the segment from sample i to i+1 where thrust meets
  // level. Here segment 2 falls from 10 N to 0 between 2 s and 3 s, so 5 N is met at 2.5 s.
  const ThrustCurve c = make({0, 1, 2, 3}, {0, 10, 10, 0});
  EXPECT_EQ(c.crossing(1, 5.0), 1.0);
  EXPECT_EQ(c.crossing(0, 20.0), 1.0);  // clamped into the segment
  EXPECT_EQ(c.crossing(2, 5.0), 2.5);
  EXPECT_EQ(c.crossing(3, 5.0), 3.0);  // no segment there: the burnout time
}

TEST(ThrustCurve, DataRoundTripStartsAtZero) {
  // A curve starting at 0.2 s is stored with a leading (0, 0) point. Feeding that data back gives
  // an equal curve, so the front point is not added a second time.
  const ThrustCurve c = make({0.2, 1.0}, {10, 0});
  const CurveData data = c.to_data();
  EXPECT_EQ(data.times_s, (std::vector<double>{0, 0.2, 1.0}));
  EXPECT_EQ(data.thrusts_n, (std::vector<double>{0, 10, 0}));
  auto again = ThrustCurve::create(data);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, c);
}

}  // namespace
}  // namespace qel_motor::curve
