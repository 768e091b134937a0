/*
 * Tests Table1D, a one-dimensional table that interpolates either piecewise linearly or by a
 * spline, together with its rule for lookups outside the knots (Hold, Extrapolate or Refuse).
 * create validates both columns and returns an error value in place of a table. lookup returns a
 * value with a Coverage tag saying whether x fell below, inside or above the knots. knot_slopes
 * exposes the spline's slope at each knot, and the beyond-the-ends cases use those slopes to
 * predict spline extrapolation.
 */
#include "qel_core/interp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_core::interp {
namespace {

using support::inf;
using support::quiet_nan;

TEST(Table1D, ConstructionRefusesBadColumns) {
  struct Case {
    std::vector<double> knots, values;
    bool spline;
    std::string text;
  };
  // The cases show the order of the checks: a length mismatch is reported before the knot count,
  // non-finite entries in either column before ordering, and interval overflow last. The index in
  // each message is that of the first offending entry. In the 1 + 1e-15 case, interval 1 is about
  // 1.1e-15 wide, so its slope 1e308 / 1.1e-15 is not finite.
  const Case cases[] = {
      {{0, 1, 2}, {1}, false, "table columns differ in length: 3 abscissae, 1 ordinates"},
      {{0}, {1, 2}, true, "table columns differ in length: 1 abscissae, 2 ordinates"},
      {{0}, {1}, false, "a table needs at least 2 knots, got 1"},
      {{}, {}, true, "a table needs at least 2 knots, got 0"},
      {{0, 1, 2}, {0, quiet_nan, 1}, false, "table value at index 1 is not finite"},
      {{0, 1, inf}, {0, 1, 2}, false, "table value at index 2 is not finite"},
      {{0, 1, 1, 2}, {0, 1, 2, 3}, false, "table abscissae must strictly increase; index 2 does not"},
      {{0, 2, 1}, {0, 1, 2}, true, "table abscissae must strictly increase; index 2 does not"},
      {{-1e308, 1e308}, {0, 1}, false, "table interval 0 overflows: its width or slope is not a finite f64"},
      {{0, 1, 1 + 1e-300 * 1e285},
       {0, 0, 1e308},
       false,
       "table interval 1 overflows: its width or slope is not a finite f64"},
      // Finite interval slopes whose spline knot slopes overflow.
      {{0, 1, 2}, {0, 1e308, 0}, true, "table interval 0 overflows: its width or slope is not a finite f64"},
  };
  for (const auto& c : cases) {
    const auto t = Table1D::create(c.knots, c.values, c.spline, Beyond::Hold);
    ASSERT_FALSE(t.has_value()) << c.text;
    EXPECT_EQ(t.error().to_string(), c.text);
  }
  // The same columns are accepted without the spline. Interval slopes of ±1e308 are finite; only
  // the spline's knot slopes overflow, so this check depends on the spline flag.
  EXPECT_TRUE(Table1D::create({0, 1, 2}, {0, 1e308, 0}, false, Beyond::Hold).has_value());
}

TEST(Table1D, BeyondTheEnds) {
  // Knots 0, 1, 3 with values 0, 2, 0: linear end slopes 2 and -1.
  const std::vector<double> knots = {0, 1, 3};
  const std::vector<double> values = {0, 2, 0};
  const auto line = Table1D::create(knots, values, false, Beyond::Hold);
  const auto curve = Table1D::create(knots, values, true, Beyond::Hold);
  ASSERT_TRUE(line && curve);
  // These are the spline's end slopes, needed for the spline extrapolation expectations below.
  const double m0 = curve->knot_slopes().front();
  const double m2 = curve->knot_slopes().back();

  struct Case {
    bool spline;
    Beyond beyond;
    double x;
    double value;
    Coverage coverage;
  };
  // Linear extrapolation continues the end interval. At x = -1, slope 2 from (0, 0) gives -2. At x
  // = 5, slope -1 from (3, 0) gives -2. The spline instead extends along its end knot slope: end
  // value + m * (x - end knot). Hold returns the end value but still tags Below or Above, even at
  // -inf. Refuse accepts the end knots themselves as Inside.
  const Case cases[] = {
      {false, Beyond::Hold, -1, 0, Coverage::Below},
      {false, Beyond::Hold, 5, 0, Coverage::Above},
      {false, Beyond::Hold, -inf, 0, Coverage::Below},
      {false, Beyond::Extrapolate, -1, -2, Coverage::Below},
      {false, Beyond::Extrapolate, 5, -2, Coverage::Above},
      {true, Beyond::Hold, -1, 0, Coverage::Below},
      {true, Beyond::Hold, 5, 0, Coverage::Above},
      {true, Beyond::Extrapolate, -1, 0 + m0 * -1, Coverage::Below},
      {true, Beyond::Extrapolate, 5, 0 + m2 * 2, Coverage::Above},
      {false, Beyond::Refuse, 0, 0, Coverage::Inside},
      {true, Beyond::Refuse, 3, 0, Coverage::Inside},
      {false, Beyond::Refuse, 1, 2, Coverage::Inside},
  };
  for (const auto& c : cases) {
    const auto t = Table1D::create(knots, values, c.spline, c.beyond);
    ASSERT_TRUE(t.has_value());
    const auto r = t->lookup(c.x);
    ASSERT_TRUE(r.has_value()) << c.x << " " << r.error().to_string();
    // The comparison is exact equality, so held values and knot values must come out with no
    // rounding.
    EXPECT_EQ(r->value, c.value) << c.spline << " " << to_string(c.beyond) << " " << c.x;
    EXPECT_EQ(r->coverage, c.coverage) << c.x;
  }

  struct Refusal {
    bool spline;
    Beyond beyond;
    double x;
    std::string text;
  };
  // Refuse rejects any x outside [0, 3], including inf. Extrapolate rejects only a non-finite
  // result: at ±inf, and at -1e308, where 2 * (-1e308) overflows. The last text shows that x is
  // printed in full positional notation, not with an exponent.
  const Refusal refusals[] = {
      {false, Beyond::Refuse, -0.5, "lookup at -0.5 is outside the table range [0, 3]"},
      {true, Beyond::Refuse, 3.25, "lookup at 3.25 is outside the table range [0, 3]"},
      {true, Beyond::Refuse, inf, "lookup at inf is outside the table range [0, 3]"},
      {false, Beyond::Extrapolate, inf, "linear extrapolation to inf does not give a finite value"},
      {true, Beyond::Extrapolate, -inf, "linear extrapolation to -inf does not give a finite value"},
      {false, Beyond::Extrapolate, -1e308,
       "linear extrapolation to -1" + std::string(308, '0') + " does not give a finite value"},
  };
  for (const auto& c : refusals) {
    const auto t = Table1D::create(knots, values, c.spline, c.beyond);
    const auto r = t->lookup(c.x);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.text);
  }
}

// NaN is refused under all three rules and both interpolation kinds, with one message.
TEST(Table1D, NaNIsRefusedWhateverTheRule) {
  for (const bool spline : {false, true}) {
    for (const Beyond beyond : {Beyond::Hold, Beyond::Extrapolate, Beyond::Refuse}) {
      const auto t = Table1D::create({0, 1}, {1, 2}, spline, beyond);
      const auto r = t->lookup(quiet_nan);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().to_string(), "lookup at NaN");
    }
  }
}

TEST(Table1D, KnotsGiveTheirValuesExactly) {
  const std::vector<double> knots = {-2, -0.5, 0.1, 4, 9};
  const std::vector<double> values = {0.3, -1.7, 2.9, 0.1, 5.5};
  for (const bool spline : {false, true}) {
    // Refuse is used here, so the knots at both ends must count as Inside and not as outside the
    // range.
    const auto t = Table1D::create(knots, values, spline, Beyond::Refuse);
    ASSERT_TRUE(t.has_value());
    for (std::size_t i = 0; i < knots.size(); ++i) {
      const auto r = t->lookup(knots[i]);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->value, values[i]);
      EXPECT_EQ(r->coverage, Coverage::Inside);
    }
  }
}

TEST(Table1D, LinearInterpolation) {
  const auto t = Table1D::create({0, 1, 3}, {0, 2, 0}, false, Beyond::Hold);
  ASSERT_TRUE(t.has_value());
  // A linear table carries no knot slopes.
  EXPECT_TRUE(t->knot_slopes().empty());
  // 0.25 lies on the segment of slope 2 starting at (0, 0), giving 0.5. 2.0 is midway between (1,
  // 2) and (3, 0), giving 1.0.
  EXPECT_EQ(t->lookup(0.25)->value, 0.5);
  EXPECT_EQ(t->lookup(2.0)->value, 1.0);
}

TEST(Table1D, TwoKnotSplineIsTheStraightLine) {
  const auto line = Table1D::create({1, 3}, {2, 5}, false, Beyond::Extrapolate);
  const auto curve = Table1D::create({1, 3}, {2, 5}, true, Beyond::Extrapolate);
  ASSERT_TRUE(line && curve);
  // With two knots both slopes are (5 - 2) / (3 - 1) = 1.5. The curve therefore matches the line
  // inside the range and when extrapolating at 0 and 4.
  EXPECT_EQ(curve->knot_slopes(), (std::vector<double>{1.5, 1.5}));
  for (const double x : {0.0, 1.5, 2.0, 2.75, 4.0}) {
    EXPECT_NEAR(curve->lookup(x)->value, line->lookup(x)->value, 1e-15) << x;
  }
}

TEST(Table1D, NaturalSpline) {
  // Through (0, 0), (1, 1), (2, 0) the natural spline is 1.5x - 0.5x³ on [0, 1].
  const auto t = Table1D::create({0, 1, 2}, {0, 1, 0}, true, Beyond::Hold);
  ASSERT_TRUE(t.has_value());
  // The slopes 1.5, 0 and -1.5 are the derivative of 1.5x - 0.5x³ at 0 and 1, and its mirror image
  // at 2.
  EXPECT_EQ(t->knot_slopes(), (std::vector<double>{1.5, 0, -1.5}));
  for (const double x : {0.25, 0.5, 0.8}) {
    EXPECT_NEAR(t->lookup(x)->value, 1.5 * x - 0.5 * x * x * x, 1e-15) << x;
    // The data are symmetric about x = 1, so 2 - x must give the same value as x.
    EXPECT_NEAR(t->lookup(2 - x)->value, 1.5 * x - 0.5 * x * x * x, 1e-15) << x;
  }

  // Uneven knots on a straight line: every knot slope is the line's, every value on it.
  const std::vector<double> knots = {-3, -2.5, 0, 0.1, 7, 7.5, 20};
  std::vector<double> values;
  for (const double x : knots) values.push_back(0.25 * x - 1.0);
  const auto line = Table1D::create(knots, values, true, Beyond::Extrapolate);
  ASSERT_TRUE(line.has_value());
  // Data lying on a line give every knot that line's slope, even with very uneven spacing. Lookups
  // then reproduce the line, including extrapolated points at -4 and 25.
  for (const double m : line->knot_slopes()) EXPECT_NEAR(m, 0.25, 1e-15);
  for (const double x : {-4.0, -2.9, -1.0, 0.05, 3.3, 7.25, 19.0, 25.0}) {
    EXPECT_NEAR(line->lookup(x)->value, 0.25 * x - 1.0, 1e-14) << x;
  }

  // A cubic with more and more knots: the interpolant converges to it.
  auto cubic = [](double x) { return x * x * x - 2 * x * x + 0.5; };
  double previous_error = inf;
  for (const int n : {8, 32, 128}) {
    std::vector<double> k, v;
    for (int i = 0; i <= n; ++i) {
      k.push_back(2.0 * i / n);
      v.push_back(cubic(k.back()));
    }
    const auto s = Table1D::create(k, v, true, Beyond::Refuse);
    ASSERT_TRUE(s.has_value());
    double worst = 0;
    // The error is measured at 1001 evenly spaced points on [0, 2].
    for (int j = 0; j <= 1000; ++j) {
      const double x = 2.0 * j / 1000;
      worst = std::max(worst, std::fabs(s->lookup(x)->value - cubic(x)));
    }
    // Each fourfold refinement of the knots (8, 32, 128) must cut the worst error by more than a
    // factor of 3.5. The first round only has to beat infinity.
    EXPECT_LT(worst, previous_error / 3.5) << n;
    previous_error = worst;
  }
}

}  // namespace
}  // namespace qel_core::interp
