/*
 * Tests the nose pressure-drag model: the reference curves (stagnation, tabulated charts, cone
 * interpolation) and PressureDragCurve, which create builds from a shape kind, a shape parameter,
 * a fineness and a joint angle. Tests build curves through make, read coefficients through at, and
 * compare them with a reference's value_and_slope at the points of mach_sweep. The cases cover
 * flat faces, cones and ogives, series shapes matching their charts from Mach 0.8, refusal texts
 * for out-of-domain input, continuity at the join Mach number, and ellipsoid floors and blends.
 */
#include "qel_aero/nose_drag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_aero::nose_drag {
namespace {

using support::error_of;
constexpr double pi = std::numbers::pi;
using support::quiet_nan;

// Builds a curve for input that should be accepted, recording a non-fatal failure with the error
// text when create refuses; joint defaults to 0.
PressureDragCurve make(ShapeKind kind, double parameter, double fineness, double joint = 0.0) {
  auto curve = PressureDragCurve::create(kind, parameter, fineness, joint);
  EXPECT_TRUE(curve.has_value()) << error_of(curve);
  return *std::move(curve);
}

// Dereferences the coefficient result, so use it only with valid Mach numbers; Refusals checks the
// error path through error_of instead.
double at(const PressureDragCurve& curve, double mach) { return *curve.coefficient(mach); }

const std::vector<double> mach_sweep = {0.0,  0.2, 0.5, 0.79, 0.8, 0.85, 0.95, 1.0,
                                        1.05, 1.2, 1.3, 1.6,  2.0, 3.0,  4.9};

TEST(Reference, Stagnation) {
  EXPECT_EQ(stagnation(0.0).value, 0.85);
  EXPECT_EQ(stagnation(0.0).slope, 0.0);
  // Stagnation is 0.85 with zero slope at rest, the same base that a blunt face reports.
  EXPECT_DOUBLE_EQ(stagnation(0.5).slope, 0.85 * (0.25 + 0.125 / 10.0));
  // Above Mach 1 the divisors 4, 16 and 64 are M², M⁴ and M⁶ at M = 2, giving 0.85 × 1.660921875 ≈
  // 1.4118.
  EXPECT_DOUBLE_EQ(stagnation(2.0).value, 0.85 * (1.84 - 0.76 / 4.0 + 0.166 / 16.0 + 0.035 / 64.0));
}

TEST(Reference, ChartsStartingAboveMach08RiseFromZero) {
  // Charts 0 and 6 begin at Mach 1.2, so they are zero below 0.8 and ramp linearly to their first
  // row. At 1.0 that gives half the first value with slope first/0.4, and past the last row the
  // last value is held with zero slope.
  for (const std::size_t index : {std::size_t{0}, std::size_t{6}}) {
    const Reference ref = Chart{index};
    const ChartRow first = chart(index).front();
    ASSERT_EQ(first[0], 1.2);
    for (const double m : {0.0, 0.5, 0.7999}) {
      EXPECT_EQ(ref.value_and_slope(m), (WithSlope{0.0, 0.0})) << m;
    }
    EXPECT_EQ(ref.value_and_slope(0.8).value, 0.0);
    const WithSlope mid = ref.value_and_slope(1.0);
    EXPECT_DOUBLE_EQ(mid.value, first[1] / 2.0);
    EXPECT_DOUBLE_EQ(mid.slope, first[1] / 0.4);
    EXPECT_EQ(ref.value_and_slope(1.2).value, first[1]);
    EXPECT_EQ(ref.value_and_slope(10.0), (WithSlope{chart(index).back()[1], 0.0}));
  }
  // A chart that starts at 0.8 holds its first value below it, and is linear between rows.
  const Reference one = Chart{1};
  // Chart 1's first value is 0, held below 0.8. At 0.975 the midpoint of the rows is (0.0069 +
  // 0.046)/2 = 0.02645 with slope 0.0391/0.05 = 0.782; NEAR absorbs the rounding of the
  // subtraction.
  EXPECT_EQ(one.value_and_slope(0.3), (WithSlope{0.0, 0.0}));
  const WithSlope between = one.value_and_slope(0.975);
  EXPECT_DOUBLE_EQ(between.value, (0.0069 + 0.046) / 2.0);
  EXPECT_NEAR(between.slope, (0.046 - 0.0069) / 0.05, 1e-14);
}

TEST(PressureDragCurve, FlatFaceWhateverTheShape) {
  // A blunt face reports no shape, join Mach 0 and the stagnation base of 0.85.
  const PressureDragCurve blunt = PressureDragCurve::blunt_face();
  EXPECT_FALSE(blunt.shape().has_value());
  EXPECT_EQ(blunt.join_mach(), 0.0);
  EXPECT_EQ(blunt.base(), 0.85);
  // Even parameters that a shape would refuse: a flat face has no shape.
  const std::pair<ShapeKind, double> shapes[] = {{ShapeKind::Conical, 0},
                                                 {ShapeKind::Ogive, 0.9},
                                                 {ShapeKind::Elliptical, 0},
                                                 {ShapeKind::PowerSeries, 2},
                                                 {ShapeKind::Haack, 0.5}};
  for (const auto& [kind, parameter] : shapes) {
    // A fineness of 0 with a nonzero joint angle still collapses to the blunt face, and its
    // coefficient equals the stagnation value at every sweep point.
    const PressureDragCurve curve = make(kind, parameter, 0.0, 0.3);
    EXPECT_EQ(curve, blunt);
    for (const double m : mach_sweep) EXPECT_EQ(at(curve, m), stagnation(m).value) << m;
  }
}

TEST(PressureDragCurve, ConesAndOgives) {
  // A fineness-3 cone meeting the body without an angle rises from 0 to σ at Mach 1.
  const PressureDragCurve cone = make(ShapeKind::Conical, 0, 3.0, 0.0);
  // Here c = 1/(2F) = 1/6, and sigma = c/√(c²+1) ≈ 0.1644. At Mach 2 the theory gives 2.1σ² +
  // 0.5σ/√3 ≈ 0.0568 + 0.0475 ≈ 0.104.
  const double c = 1.0 / 6.0;
  const double sigma = c / std::sqrt(c * c + 1.0);
  EXPECT_EQ(cone.base(), 0.0);
  // With no joint angle this cone's rise ends at Mach 1, where it meets the transonic Cone curve.
  EXPECT_EQ(cone.join_mach(), 1.0);
  EXPECT_EQ(at(cone, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(at(cone, 1.0), sigma);
  EXPECT_GT(at(cone, 0.9), at(cone, 0.5));
  EXPECT_EQ(cone.transonic(), Transonic(Cone{sigma, 1.0}));
  // Above Mach 1.3 the cone's theory.
  EXPECT_DOUBLE_EQ(at(cone, 2.0), 2.1 * sigma * sigma + 0.5 * sigma / std::sqrt(3.0));

  // A tangent ogive is the cone; a radius ratio of 2 takes the smallest multiplier.
  for (const double joint : {0.0, 0.2}) {
    const PressureDragCurve same_cone = make(ShapeKind::Conical, 0, 2.5, joint);
    const PressureDragCurve tangent = make(ShapeKind::Ogive, 1.0, 2.5, joint);
    for (const double m : mach_sweep) EXPECT_NEAR(at(tangent, m), at(same_cone, m), 1e-15) << m;
  }
  const PressureDragCurve flat_ogive = make(ShapeKind::Ogive, 2.0, 2.5);
  // Exact equality: the multiplier for radius ratio 2 is set to 0.82, not computed.
  EXPECT_EQ(std::get<Cone>(flat_ogive.transonic().variant()).scale, 0.82);
  EXPECT_EQ(flat_ogive.shape(), (CurveShape{ShapeKind::Ogive, 2.0}));
  EXPECT_EQ(flat_ogive.fineness(), 2.5);

  // A stubby cone blends toward the blunt body from Mach 0.
  const PressureDragCurve stubby = make(ShapeKind::Conical, 0, 0.5, 0.4);
  // Fineness 0.5 with joint 0.4 gives join Mach 0, so there is no rise: the value at rest already
  // lies strictly between the cone's 0 and the blunt 0.85.
  EXPECT_EQ(stubby.join_mach(), 0.0);
  EXPECT_GT(at(stubby, 0.0), 0.0);
  EXPECT_LT(at(stubby, 0.0), 0.85);
}

TEST(PressureDragCurve, SeriesShapesMeetTheirCharts) {
  struct Case {
    ShapeKind kind;
    double parameter;
    Reference same;
  };
  // PowerSeries exponent 1 and ParabolicSeries parameter 0 both match the same ConeInterpolation
  // reference, while the other entries each match one chart.
  const Case cases[] = {
      {ShapeKind::PowerSeries, 0.25, Chart{0}},
      {ShapeKind::PowerSeries, 0.5, Chart{1}},
      {ShapeKind::PowerSeries, 0.75, Chart{2}},
      {ShapeKind::PowerSeries, 1.0, ConeInterpolation{3.0, 1.0, 0.8 / 37.0}},
      {ShapeKind::ParabolicSeries, 0.0, ConeInterpolation{3.0, 1.0, 0.8 / 37.0}},
      {ShapeKind::ParabolicSeries, 0.5, Chart{3}},
      {ShapeKind::ParabolicSeries, 1.0, Chart{5}},
      {ShapeKind::Haack, 0.0, Chart{8}},
      {ShapeKind::Haack, 1.0 / 3.0, Chart{7}},
  };
  // At fineness 3 every case joins at 0.8, so only sweep points from 0.8 up are compared with the
  // reference.
  for (const auto& c : cases) {
    const PressureDragCurve curve = make(c.kind, c.parameter, 3.0);
    EXPECT_EQ(curve.join_mach(), 0.8);
    for (const double m : mach_sweep) {
      if (m < 0.8) continue;
      EXPECT_NEAR(at(curve, m), c.same.value_and_slope(m).value, 1e-15)
          << static_cast<int>(c.kind) << " " << c.parameter << " at " << m;
    }
  }
  // The cone of fineness 3 through its joint angle: the series end meets the conical nose.
  const double half_angle = std::atan(1.0 / 6.0);
  // Setting the joint to the cone's own half-angle atan(1/6) makes the exponent-1 series agree
  // with the conical nose from 0.8 up.
  const PressureDragCurve cone = make(ShapeKind::Conical, 0, 3.0, half_angle);
  const PressureDragCurve exponent_1 = make(ShapeKind::PowerSeries, 1.0, 3.0, half_angle);
  for (const double m : mach_sweep) {
    if (m >= 0.8) {
      EXPECT_NEAR(at(exponent_1, m), at(cone, m), 1e-15) << m;
    }
  }
}

TEST(PressureDragCurve, Refusals) {
  struct Case {
    ShapeKind kind;
    double parameter, fineness, joint;
    std::string text;
  };
  // The expected texts show NaN printed as "NaN", infinity as "inf", and -1 with no decimals. The
  // joint range is checked even when a fineness of 0 would otherwise give a blunt face. A NaN
  // Haack parameter gets the no-model text, while -0.1 gets the domain text.
  const Case cases[] = {
      {ShapeKind::Conical, 0, -1.0, 0, "fineness ratio is outside its domain: -1"},
      {ShapeKind::Conical, 0, quiet_nan, 0, "fineness ratio is outside its domain: NaN"},
      {ShapeKind::Conical, 0, 3.0, -0.1, "joint angle is outside its domain: -0.1"},
      {ShapeKind::Conical, 0, 0.0, 2.0, "joint angle is outside its domain: 2"},
      {ShapeKind::Ogive, 0.9, 3.0, 0,
       "no aerodynamic model: an ogive of radius ratio 0.9, not at least 1 (below 1 is a bulged secant "
       "ogive): "
       "Niskanen's eq. B.8 runs only from the cone to the tangent ogive"},
      {ShapeKind::Ogive, std::numeric_limits<double>::infinity(), 3.0, 0,
       "no aerodynamic model: an ogive of radius ratio inf, not at least 1 (below 1 is a bulged secant "
       "ogive): "
       "Niskanen's eq. B.8 runs only from the cone to the tangent ogive"},
      {ShapeKind::PowerSeries, 1.5, 3.0, 0, "power series exponent is outside its domain: 1.5"},
      {ShapeKind::ParabolicSeries, -0.5, 3.0, 0, "parabolic series parameter is outside its domain: -0.5"},
      {ShapeKind::Haack, 0.34, 3.0, 0,
       "no aerodynamic model: a Haack series nose of C = 0.34, above the L-V Haack's 1/3: Stoney's data "
       "stops "
       "there (Niskanen 2009 p. 103)"},
      {ShapeKind::Haack, quiet_nan, 3.0, 0,
       "no aerodynamic model: a Haack series nose of C = NaN, above the L-V Haack's 1/3: Stoney's data stops "
       "there (Niskanen 2009 p. 103)"},
      {ShapeKind::Haack, -0.1, 3.0, 0, "Haack series parameter is outside its domain: -0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(PressureDragCurve::create(c.kind, c.parameter, c.fineness, c.joint)), c.text);
  }
  const PressureDragCurve cone = make(ShapeKind::Conical, 0, 3.0);
  // Negative, NaN and infinite Mach numbers are refused with the same text that AeroError::domain
  // produces.
  for (const double m : {-0.5, quiet_nan, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(error_of(cone.coefficient(m)), AeroError::domain("Mach number", m).to_string());
  }
  // Negative zero passes the domain check and yields the cone's value at rest.
  EXPECT_EQ(at(cone, -0.0), 0.0);
}

// Every shape and parameter band: the rise below the join Mach number meets the transonic
// curve in value, and the power law in slope too.
TEST(PressureDragCurve, JoinsAreContinuous) {
  struct Shape {
    ShapeKind kind;
    double parameter;
  };
  const Shape shapes[] = {
      {ShapeKind::Conical, 0},           {ShapeKind::Ogive, 1.0},           {ShapeKind::Ogive, 1.5},
      {ShapeKind::Ogive, 4.0},           {ShapeKind::Elliptical, 0},        {ShapeKind::PowerSeries, 0.0},
      {ShapeKind::PowerSeries, 0.1},     {ShapeKind::PowerSeries, 0.3},     {ShapeKind::PowerSeries, 0.6},
      {ShapeKind::PowerSeries, 0.9},     {ShapeKind::ParabolicSeries, 0.2}, {ShapeKind::ParabolicSeries, 0.6},
      {ShapeKind::ParabolicSeries, 0.9}, {ShapeKind::Haack, 0.0},           {ShapeKind::Haack, 0.2},
  };
  // Counts the power-law cases, so the slope check cannot pass by never running.
  int power_laws = 0;
  for (const auto& s : shapes) {
    for (const double fineness : {0.4, 1.0, 2.0, 3.0, 6.0}) {
      for (const double joint : {0.0, 0.15}) {
        const PressureDragCurve curve = make(s.kind, s.parameter, fineness, joint);
        const double mj = curve.join_mach();
        // A join at 0 has no rise below it to compare; the negated test also skips NaN.
        if (!(mj > 0.0)) continue;
        const std::string what = std::to_string(static_cast<int>(s.kind)) + " " +
                                 std::to_string(s.parameter) + " F " + std::to_string(fineness) + " φ " +
                                 std::to_string(joint);
        // Backward difference with step 1e-7. The value tolerance is 1e-5, and the slope tolerance
        // grows with large slopes.
        const double h = 1e-7;
        const double below = at(curve, mj - h);
        const double join = at(curve, mj);
        EXPECT_NEAR(below, join, 1e-5) << what;
        const WithSlope t = curve.transonic().value_and_slope(mj);
        // The curve must return exactly the transonic value at the join, not merely a nearby one.
        EXPECT_EQ(join, t.value) << what;
        if (curve.rise_kind() == PressureDragCurve::Rise::PowerLaw) {
          ++power_laws;
          const double slope_below = (join - at(curve, mj - h)) / h;
          EXPECT_NEAR(slope_below, t.slope, 1e-5 * std::max(1.0, std::fabs(t.slope))) << what;
        }
      }
    }
  }
  EXPECT_GT(power_laws, 0);

  // The cone's cubic meets its theory at Mach 1.3 in value and slope.
  for (const double sigma : {0.05, 0.16, 0.4}) {
    // The value at Mach 1 is 0.9 × sigma, and the cubic and the theory evaluated 1e-12 apart agree
    // in value and slope.
    const Transonic cone = Cone{sigma, 0.9};
    const WithSlope left = cone.value_and_slope(1.3 - 1e-12);
    const WithSlope right = cone.value_and_slope(1.3);
    EXPECT_NEAR(left.value, right.value, 1e-10) << sigma;
    EXPECT_NEAR(left.slope, right.slope, 1e-9) << sigma;
    EXPECT_NEAR(cone.value_and_slope(1.0).value, 0.9 * sigma, 1e-15);
  }
}

TEST(PressureDragCurve, EllipsoidFloorsAndBlends) {
  // A long ellipsoid has no low-speed drag of its own; its joint angle's floor holds.
  const PressureDragCurve long_one = make(ShapeKind::Elliptical, 0, 2.0, 0.3);
  // At joint 0.3 the floor is 0.8·sin²(0.3) ≈ 0.8 × 0.0873 ≈ 0.0699, and it holds at Mach 0.5 for
  // this fineness-2 ellipsoid.
  const double floor = 0.8 * std::sin(0.3) * std::sin(0.3);
  EXPECT_DOUBLE_EQ(at(long_one, 0.5), floor);
  // From 1.2 the ellipsoid chart, blended toward the blunt body by fineness.
  const Blend supersonic{Chart{6}, Chart{6}, 0.0, std::log(3.0) / std::log(4.0)};
  EXPECT_DOUBLE_EQ(at(long_one, 2.0), Transonic(supersonic).value_and_slope(2.0).value);
  // Between 0.8 and 1.2 a straight line.
  EXPECT_NEAR(at(long_one, 1.0), (at(long_one, 0.8) + at(long_one, 1.2)) / 2.0, 1e-15);
  // A squat one (fineness below 0.5) carries a share of the blunt body's drag at low speed.
  const PressureDragCurve squat = make(ShapeKind::Elliptical, 0, 0.25);
  // At fineness 0.25 the value at rest is a share of the blunt body's drag: above 0.01 and below
  // 0.85.
  EXPECT_GT(at(squat, 0.0), 0.01);
  EXPECT_LT(at(squat, 0.0), 0.85);
}

}  // namespace
}  // namespace qel_aero::nose_drag
