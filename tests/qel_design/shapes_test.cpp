/*
 * Tests the nose shapes, the normalised Curve built from a shape and a fineness, and the Profile
 * that scales a curve to a part's length and radii. Curve::eval maps a station in [0, 1] to a
 * value and a slope. Profile::nose and Profile::transition validate their inputs, and the shape at
 * the profile's fineness, before answering radius queries in metres. all_shapes supplies one shape
 * list reused across tests. make turns a transition that is expected to succeed into a Profile and
 * reports any refusal as a test failure.
 */
#include "qel_design/shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_design::shapes {
namespace {

using support::error_of;
using support::inf;
using support::quiet_nan;

const std::vector<NoseShape>& all_shapes() {
  // The static list is built once. Its parameters sit inside or at the edges of the domains tested
  // below, such as Haack{0} and PowerSeries{1}.
  static const std::vector<NoseShape> shapes{
      Conical{},        Ogive{1.0},           Ogive{2.5},           Elliptical{},
      PowerSeries{0.5}, PowerSeries{1.0 / 3}, ParabolicSeries{0.5}, ParabolicSeries{1.0},
      Haack{0.0},       Haack{1.0 / 3}};
  return shapes;
}

Profile make(const NoseShape& shape, bool clipped, double length, double fore, double aft) {
  auto p = Profile::transition(shape, clipped, length, fore, aft);
  // EXPECT rather than ASSERT lets the test carry on after a refusal and still reports the error
  // text.
  EXPECT_TRUE(p.has_value()) << p.error().to_string();
  return *p;
}

TEST(Curve, ClosedForms) {
  const double x = 0.3;
  EXPECT_DOUBLE_EQ(Curve::create(Elliptical{}, 1).eval(x).value, std::sqrt(x * (2 - x)));
  EXPECT_DOUBLE_EQ(Curve::create(PowerSeries{0.5}, 1).eval(x).value, std::sqrt(x));
  // The denominator 1.25 is 2 − K for K = 0.75. It scales the curve so that it reaches 1 at x = 1.
  EXPECT_DOUBLE_EQ(Curve::create(ParabolicSeries{0.75}, 1).eval(x).value, (2 * x - 0.75 * x * x) / 1.25);
  // theta = 2·asin(√x) is the Haack angle, so x = (1 − cos theta)/2.
  const double theta = 2 * std::asin(std::sqrt(x));
  EXPECT_DOUBLE_EQ(
      Curve::create(Haack{0.25}, 1).eval(x).value,
      std::sqrt((theta - std::sin(2 * theta) / 2 + 0.25 * std::pow(std::sin(theta), 3)) / std::numbers::pi));
  // A tangent ogive meets the base radius with zero slope; every shape ends at 0 and 1.
  const Curve tangent = Curve::create(Ogive{1.0}, 3.0);
  EXPECT_NEAR(tangent.eval(1).value, 1, 1e-15);
  EXPECT_NEAR(tangent.eval(1).slope, 0, 1e-15);
  for (const auto& shape : all_shapes()) {
    const Curve c = Curve::create(shape, 3.0);
    EXPECT_EQ(c.eval(0).value, 0.0);
    EXPECT_NEAR(c.eval(1).value, 1.0, 1e-15);
    // Stations −1 and 2 must give exactly the values at 0 and 1.
    EXPECT_EQ(c.eval(-1).value, c.eval(0).value);
    EXPECT_EQ(c.eval(2).value, c.eval(1).value);
  }
  // Stations that are not a number pass through.
  EXPECT_TRUE(std::isnan(Curve::create(Conical{}, 1).eval(quiet_nan).value));
  // Infinite slopes at a rounded tip come back as they are.
  EXPECT_EQ(Curve::create(Elliptical{}, 1).eval(0).slope, inf);
  EXPECT_EQ(Curve::create(Haack{0}, 1).eval(0).slope, inf);
}

// Below θ = 0.1 the Haack area comes from its alternating series; it must meet the closed form.
TEST(Curve, HaackSeriesMeetsTheClosedForm) {
  // C runs up to the largest value accepted as a Haack parameter. theta straddles 0.1 on both
  // sides by as little as 1e-8, so the series and the closed form are each checked right at the
  // switch.
  for (const double c : {0.0, 1.0 / 3, 0.6666666666666666}) {
    const Curve curve = Curve::create(Haack{c}, 1);
    for (const double theta : {0.02, 0.0999, 0.09999999, 0.1, 0.10000001, 0.1001}) {
      // x = sin²(theta/2) inverts theta = 2·asin(√x). The reference is worked in long double so
      // that its own rounding stays well below the 1e-12 relative tolerance.
      const double x = std::pow(std::sin(theta / 2), 2);
      const long double t = 2.0L * std::asin(std::sqrt(static_cast<long double>(x)));
      const long double s = std::sin(t);
      const long double area = t - std::sin(2.0L * t) / 2.0L;
      const long double expected = std::sqrt((area + c * s * s * s) / std::numbers::pi_v<long double>);
      const double got = curve.eval(x).value;
      EXPECT_NEAR(got / static_cast<double>(expected), 1.0, 1e-12) << "C " << c << " theta " << theta;
    }
  }
}

TEST(Curve, SlopeMatchesDifferences) {
  for (const auto& shape : all_shapes()) {
    const Curve c = Curve::create(shape, 2.0);
    for (const double x : {0.05, 0.3, 0.7, 0.95}) {
      // A central difference with h = 1e-6 checks each analytic slope. The stations stay inside
      // (0, 1), so neither the clamp nor an infinite tip slope enters. The tolerance grows with
      // the slope once it exceeds 1.
      const double h = 1e-6;
      const double diff = (c.eval(x + h).value - c.eval(x - h).value) / (2 * h);
      EXPECT_NEAR(c.eval(x).slope, diff, 1e-6 * std::max(1.0, std::fabs(diff)))
          << static_cast<int>(shape.kind()) << " at " << x;
    }
  }
}

// The domains read from these cases are: power series exponent in [0.05, 1], parabolic parameter
// in [0, 1], and Haack parameter from 0 to 0.6666666666666666. Ogive ratios are judged together
// with the fineness: 0.3 × 3 = 0.9 is refused, while 0.9 × (1/0.9) = 1 and 0.5 × 3 are accepted.
TEST(NoseShape, ParameterDomains) {
  const struct {
    NoseShape shape;
    double fineness;
    std::string error;  // empty: accepted
  } cases[] = {
      {Conical{}, 3, ""},
      {Elliptical{}, 0.01, ""},
      {PowerSeries{0.05}, 3, ""},
      {PowerSeries{1}, 3, ""},
      {PowerSeries{0.0499}, 3, "power series exponent is outside its domain: 0.0499"},
      {PowerSeries{1.0001}, 3, "power series exponent is outside its domain: 1.0001"},
      {PowerSeries{quiet_nan}, 3, "power series exponent is outside its domain: NaN"},
      {ParabolicSeries{0}, 3, ""},
      {ParabolicSeries{1}, 3, ""},
      {ParabolicSeries{-0.01}, 3, "parabolic series parameter is outside its domain: -0.01"},
      {ParabolicSeries{1.01}, 3, "parabolic series parameter is outside its domain: 1.01"},
      {Haack{0}, 3, ""},
      {Haack{0.6666666666666666}, 3, ""},
      {Haack{0.6666666666666667}, 3, "Haack series parameter is outside its domain: 0.6666666666666667"},
      {Haack{-1e-300}, 3,
       "Haack series parameter is outside its domain: -" + std::string("0.") + std::string(299, '0') + "1"},
      {Ogive{1}, 3, ""},
      {Ogive{0.5}, 3, ""},
      {Ogive{0.3}, 3, "ogive radius ratio is outside its domain: 0.3"},
      {Ogive{0.9}, 1.0 / 0.9, ""},
      {Ogive{inf}, 3, "ogive radius ratio is outside its domain: inf"},
      {Ogive{quiet_nan}, 3, "ogive radius ratio is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    const auto result = c.shape.validate(c.fineness);
    // Messages print numbers in full fixed notation, so −1e-300 appears with all 299 zeros.
    EXPECT_EQ(result ? std::string() : result.error().to_string(), c.error);
  }
}

TEST(Profile, RefusesBadInput) {
  const struct {
    double length, fore, aft;
    std::string error;
  } cases[] = {
      {0, 0, 0.05, "profile length is outside its domain: 0"},
      {-1, 0, 0.05, "profile length is outside its domain: -1"},
      {quiet_nan, 0, 0.05, "profile length is outside its domain: NaN"},
      {0.3, -0.01, 0.05, "profile fore radius is outside its domain: -0.01"},
      {0.3, inf, 0.05, "profile fore radius is outside its domain: inf"},
      {0.3, 0.02, quiet_nan, "profile aft radius is outside its domain: NaN"},
      {0.3, 0, 0, "profile largest radius is outside its domain: 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(Profile::transition(Conical{}, false, c.length, c.fore, c.aft)), c.error);
  }
  EXPECT_EQ(error_of(Profile::nose(Conical{}, 0.3, 0)), "nose cone base radius is outside its domain: 0");
  // This input has both a zero length and a NaN radius, and the radius error wins, so the radius
  // is checked before the length.
  EXPECT_EQ(error_of(Profile::nose(Conical{}, 0, quiet_nan)),
            "nose cone base radius is outside its domain: NaN");
  EXPECT_EQ(error_of(Profile::nose(Conical{}, 0, 0.05)), "profile length is outside its domain: 0");
  // The shape is checked at the profile's own fineness.
  EXPECT_EQ(error_of(Profile::nose(Ogive{0.3}, 0.15, 0.05)), "ogive radius ratio is outside its domain: 0.3");
  // The fineness is 0.15/0.05 = 3, so ratio 0.3 is refused while 0.5 passes. error_of reports a
  // success as "accepted".
  EXPECT_EQ(error_of(Profile::nose(Ogive{0.5}, 0.15, 0.05)), "accepted");
}

TEST(Profile, CylinderBoattailAndNose) {
  // Equal radii: a cylinder whatever the shape, even one whose parameter is out of range.
  for (const NoseShape shape :
       {NoseShape(Ogive{0.1}), NoseShape(PowerSeries{5}), NoseShape(Haack{quiet_nan})}) {
    const Profile p = make(shape, true, 0.2, 0.04, 0.04);
    for (const double z : {-1.0, 0.0, 0.07, 0.2, 3.0}) {
      // Radius and slope are compared together, so the slope must also be exactly 0 at every
      // station, outside the length included.
      EXPECT_EQ(p.radius_and_slope(z), (WithSlope{0.04, 0.0}));
    }
  }
  for (const auto& shape : all_shapes()) {
    // The boattail falls from 0.05 to 0.03 with a negative slope mid-way. Stations far outside [0,
    // 0.1] repeat the end radii.
    const Profile boattail = make(shape, false, 0.1, 0.05, 0.03);
    EXPECT_TRUE(boattail.narrows_aft());
    EXPECT_NEAR(boattail.radius_m(0), 0.05, 1e-15);
    EXPECT_NEAR(boattail.radius_m(0.1), 0.03, 1e-15);
    EXPECT_LT(boattail.radius_and_slope(0.05).slope, 0);
    EXPECT_EQ(boattail.radius_m(-5), boattail.radius_m(0));
    EXPECT_EQ(boattail.radius_m(5), boattail.radius_m(0.1));

    const Profile nose = make(shape, false, 0.3, 0, 0.05);
    const Profile clipped_nose = make(shape, true, 0.3, 0, 0.05);
    EXPECT_EQ(nose, make(shape, false, 0.3, 0, 0.05));
    EXPECT_EQ(nose.radius_m(0), 0.0);
    EXPECT_NEAR(nose.radius_m(0.3), 0.05, 1e-15);
    // With a zero fore radius nothing is clipped away, so the clipped and unclipped noses must
    // agree exactly.
    for (const double z : {0.0, 0.1, 0.2, 0.3}) {
      EXPECT_EQ(nose.radius_and_slope(z), clipped_nose.radius_and_slope(z));
    }
  }
}

TEST(Profile, Clipped) {
  // A clipped cone from 0.5 to 1 over 1 is the back half of a cone of length 2.
  const Profile cone = make(Conical{}, true, 1, 0.5, 1);
  // The full cone would run over 2 m, so the kept part starts halfway along it, which is why
  // clip_start is 0.5.
  EXPECT_NEAR(cone.clip_start(), 0.5, 1e-15);
  for (const double z : {0.0, 0.25, 0.5, 1.0}) {
    EXPECT_NEAR(cone.radius_m(z), 0.5 + 0.5 * z, 1e-15);
    EXPECT_NEAR(cone.radius_and_slope(z).slope, 0.5, 1e-15);
  }
  // Every clipped shape runs between its two radii; a clipped boattail runs backwards.
  for (const auto& shape : all_shapes()) {
    for (const bool narrows : {false, true}) {
      // Each shape is clipped both ways between 0.02 and 0.06 over 0.15. clip_start must be
      // positive either way, and the mid slope takes the sign of aft − fore.
      const double fore = narrows ? 0.06 : 0.02, aft = narrows ? 0.02 : 0.06;
      const Profile p = make(shape, true, 0.15, fore, aft);
      EXPECT_NEAR(p.radius_m(0), fore, 1e-12) << static_cast<int>(shape.kind());
      EXPECT_NEAR(p.radius_m(0.15), aft, 1e-12) << static_cast<int>(shape.kind());
      EXPECT_GT(p.clip_start(), 0.0);
      const double mid = p.radius_and_slope(0.075).slope;
      EXPECT_TRUE(narrows ? mid < 0 : mid > 0);
    }
  }
  // A clipped ogive needs a ratio of at least 1; unclipped, the product with the fineness decides.
  EXPECT_EQ(error_of(Profile::transition(Ogive{0.9}, true, 0.2, 0.02, 0.05)),
            "inconsistent geometry: a clipped ogive transition needs a monotone profile, so its radius ratio "
            "must be at least 1, not 0.9");
  EXPECT_EQ(error_of(Profile::transition(Ogive{0.9}, false, 0.2, 0.02, 0.05)), "accepted");
  // Clipping does not skip a shape's own parameter domain: a NaN ratio and exponent 2 are still
  // refused with their domain messages.
  EXPECT_EQ(error_of(Profile::transition(Ogive{quiet_nan}, true, 0.2, 0.02, 0.05)),
            "ogive radius ratio is outside its domain: NaN");
  EXPECT_EQ(error_of(Profile::transition(PowerSeries{2}, true, 0.2, 0.02, 0.05)),
            "power series exponent is outside its domain: 2");
}

TEST(Profile, BulgingOgive) {
  // Ratio 0.5 over fineness 3 rises beyond the base radius before reaching it.
  const Profile p = make(Ogive{0.5}, false, 0.15, 0, 0.05);
  double highest = 0;
  // Sampling 1001 evenly spaced stations gives a lower bound on the true peak. max_radius_m must
  // reach at least that bound and lie within 1e-7 of it.
  for (int i = 0; i <= 1000; ++i) highest = std::max(highest, p.radius_m(0.15 * i / 1000));
  EXPECT_GT(highest, 0.05 * 1.01);
  EXPECT_GE(p.max_radius_m(), highest);
  EXPECT_NEAR(p.max_radius_m(), highest, 1e-7);
  // With ratio 1 the largest radius is exactly the 0.05 base radius.
  EXPECT_EQ(make(Ogive{1}, false, 0.15, 0, 0.05).max_radius_m(), 0.05);
}

}  // namespace
}  // namespace qel_design::shapes
