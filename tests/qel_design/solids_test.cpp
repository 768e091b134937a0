/*
 * Checks that revolve turns a profile into the right volume, centroid, axial and transverse
 * moments, wetted area and planform area, first against closed forms and then against an
 * independent reference. The reference integrates each quantity with Simpson's rule and finds a
 * shell's inner radius by a brute-force scan, so it shares nothing with the code under test but
 * the profile's radius and slope. The later tests pin a shell's limits (zero wall, a wall past the
 * widest radius, bad thicknesses) and how inner_radius and envelope_breaks behave on a tube and a
 * cone.
 */
#include "qel_design/solids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace qel_design::solids {
namespace {

using shapes::Profile;
constexpr double pi = std::numbers::pi;

// Builds a profile through Profile::transition and records a test failure carrying the refusal's
// text if it is refused.
Profile make(const shapes::NoseShape& shape, bool clipped, double length, double fore, double aft) {
  auto p = Profile::transition(shape, clipped, length, fore, aft);
  EXPECT_TRUE(p.has_value()) << p.error().to_string();
  return *p;
}

Revolved revolved(const Profile& p, const Wall& wall) {
  auto r = revolve(p, wall);
  EXPECT_TRUE(r.has_value()) << r.error().to_string();
  // A refused revolve yields a default Revolved, so the comparisons that follow fail instead of
  // the test stopping.
  return r.value_or(Revolved{});
}

// The inner radius by brute force: a dense scan of the window, then a denser one around the best.
double brute_inner(const Profile& p, double z, double t) {
  // The inner face at z lies below every circle of radius t centred on the outer profile, so it is
  // the lowest value of r(z′) − √(t² − (z − z′)²) over z′ within t of z.
  const double length = p.length_m();
  // The max with 0 keeps the square root real where rounding puts z′ a hair past t from z.
  const auto g = [&](double zp) {
    return p.radius_m(zp) - std::sqrt(std::max(t * t - (z - zp) * (z - zp), 0.0));
  };
  // The window is clipped to the profile, so near either end only one side is scanned.
  const double lo = std::max(z - t, 0.0), hi = std::min(z + t, length);
  double best_z = lo, best = g(lo);
  // A coarse pass of 200 steps finds the neighbourhood of the minimum.
  const int n = 200;
  for (int i = 1; i <= n; ++i) {
    const double zi = lo + (hi - lo) * i / n;
    if (g(zi) < best) best = g(zi), best_z = zi;
  }
  const double step = (hi - lo) / n;
  // The second pass rescans one coarse step either side of the best point, 200 times finer.
  const double a = std::max(best_z - step, lo), b = std::min(best_z + step, hi);
  for (int i = 0; i <= n; ++i) best = std::min(best, g(a + (b - a) * i / n));
  // A negative minimum means the wall reaches the axis, so there is no cavity and the inner radius
  // is 0.
  return std::max(best, 0.0);
}

// Every result by composite Simpson over z = L·u⁴(35 − 84u + 70u² − 20u³), whose flat ends tame
// the root-like behaviour of rounded tips and infinite end slopes; t < 0 for a filled solid.
Revolved reference(const Profile& p, double t) {
  // The substitution's derivative is 140·L·u³(1 − u)³, so both end weights vanish and the tip and
  // base, where slopes can be infinite, are never sampled.
  const double length = p.length_m();
  // Simpson's rule needs an even number of intervals.
  const int n = 2000;  // even
  double v = 0, mz = 0, axial = 0, fore = 0, wet = 0, plan = 0, plan_z = 0;
  for (int i = 0; i <= n; ++i) {
    const double u = static_cast<double>(i) / n;
    const double u4 = u * u * u * u;
    // At u = 1 the bracket is 35 − 84 + 70 − 20 = 1, so z runs exactly from 0 to L.
    const double z = length * u4 * (35 - 84 * u + 70 * u * u - 20 * u * u * u);
    const double jac = length * 140 * u * u * u * (1 - u) * (1 - u) * (1 - u);
    // Simpson weights 1, 4, 2, …, 4, 1 over 3n, times the Jacobian of the substitution.
    const double w = (i == 0 || i == n ? 1.0 : (i % 2 ? 4.0 : 2.0)) / (3.0 * n) * jac;
    // Skipping zero weights keeps radius_and_slope from being asked about the ends at all.
    if (w == 0) continue;
    const auto rs = p.radius_and_slope(z);
    const double r = rs.value;
    const double ri = t < 0 ? 0.0 : brute_inner(p, z, t);
    // Per slice, a2 gives the annulus area over π and a4 feeds the axial moment π/2·(r⁴ − rᵢ⁴).
    const double a2 = r * r - ri * ri, a4 = r * r * r * r - ri * ri * ri * ri;
    v += w * pi * a2;
    mz += w * pi * a2 * z;
    axial += w * pi / 2 * a4;
    fore += w * pi * (a4 / 4 + z * z * a2);
    // The outer surface's element is 2π·√(r² + (r·r′)²); the guard avoids 0·∞ where the radius is
    // 0 and the slope infinite.
    wet += w * 2 * pi * (r == 0 ? 0.0 : std::hypot(r, r * rs.slope));
    // The planform strip is the full width 2r.
    plan += w * 2 * r;
    plan_z += w * 2 * r * z;
  }
  Revolved out;
  out.volume_m3 = v;
  // With no volume the centroid falls back to mid-length, which ShellLimits expects from revolve
  // too.
  out.centroid_m = v > 0 ? mz / v : length / 2;
  out.axial_moment_m5 = axial;
  out.transverse_moment_m5 = fore - out.centroid_m * out.centroid_m * v;
  out.wetted_area_m2 = wet;
  out.planform_area_m2 = plan;
  out.planform_centroid_m = plan_z / plan;
  return out;
}

// The tolerance is relative to the expected value, plus a tiny absolute floor so that expected
// zeros still compare.
void expect_close(const Revolved& got, const Revolved& want, double rel, const std::string& what) {
  const auto near = [&](double a, double b, const char* field) {
    EXPECT_NEAR(a, b, rel * std::fabs(b) + 1e-18) << what << ": " << field;
  };
  near(got.volume_m3, want.volume_m3, "volume");
  near(got.centroid_m, want.centroid_m, "centroid");
  near(got.axial_moment_m5, want.axial_moment_m5, "axial moment");
  near(got.transverse_moment_m5, want.transverse_moment_m5, "transverse moment");
  near(got.wetted_area_m2, want.wetted_area_m2, "wetted area");
  near(got.planform_area_m2, want.planform_area_m2, "planform area");
  near(got.planform_centroid_m, want.planform_centroid_m, "planform centroid");
}

TEST(Revolve, ClosedForms) {
  const double l = 0.3, r = 0.05;
  // Cone with its tip at z = 0: the centroid sits 3l/4 from the tip, the lateral area is πr·slant,
  // and the planform is a triangle of area r·l with its centroid at 2l/3.
  const Revolved cone{pi * r * r * l / 3,
                      3 * l / 4,
                      pi * r * r * r * r * l / 10,
                      pi * r * r * l / 3 * (3.0 / 20 * r * r + 3.0 / 80 * l * l),
                      pi * r * std::sqrt(r * r + l * l),
                      r * l,
                      2 * l / 3};
  expect_close(revolved(make(shapes::Conical{}, false, l, 0, r), Filled{}), cone, 1e-12, "cone");

  const Revolved cylinder{pi * r * r * l,
                          l / 2,
                          pi * r * r * r * r * l / 2,
                          pi * r * r * l * (r * r / 4 + l * l / 12),
                          2 * pi * r * l,
                          2 * r * l,
                          l / 2};
  // Equal fore and aft radii must give a cylinder whatever the Haack parameter.
  expect_close(revolved(make(shapes::Haack{0.2}, false, l, r, r), Filled{}), cylinder, 1e-12, "cylinder");

  // A shell of a cylinder is a tube of inner radius r − t.
  const double t = 0.004, ri = r - t, mass = pi * (r * r - ri * ri) * l;
  // With unit density, the mass is the annulus volume; the wetted and planform areas stay those of
  // the outer surface.
  const Revolved tube{mass,
                      l / 2,
                      mass * (r * r + ri * ri) / 2,
                      mass * ((r * r + ri * ri) / 4 + l * l / 12),
                      2 * pi * r * l,
                      2 * r * l,
                      l / 2};
  // The tolerance is looser here because the shell's inner face goes through the envelope
  // calculation.
  expect_close(revolved(make(shapes::Conical{}, false, l, r, r), Shell{t}), tube, 1e-10, "tube");

  // Rounded tips with infinite slopes integrate without error.
  EXPECT_NEAR(revolved(make(shapes::Elliptical{}, false, l, 0, r), Filled{}).volume_m3,
              2 * pi * r * r * l / 3, 1e-15);
  // A von Kármán nose holds half its base cylinder's volume; the elliptical nose above is half an
  // ellipsoid, 2πr²l/3.
  EXPECT_NEAR(revolved(make(shapes::Haack{0}, false, l, 0, r), Filled{}).volume_m3, pi * r * r * l / 2,
              1e-15);
}

TEST(Revolve, AgainstFineQuadrature) {
  const struct {
    const char* name;
    shapes::NoseShape shape;
    bool clipped;
    double length, fore, aft;
  } profiles[] = {
      {"conical nose", shapes::Conical{}, false, 0.3, 0, 0.05},
      {"tangent ogive nose", shapes::Ogive{1}, false, 0.3, 0, 0.05},
      {"bulging ogive nose", shapes::Ogive{0.5}, false, 0.15, 0, 0.05},
      {"elliptical nose", shapes::Elliptical{}, false, 0.12, 0, 0.05},
      {"power series nose", shapes::PowerSeries{0.5}, false, 0.25, 0, 0.05},
      {"parabolic nose", shapes::ParabolicSeries{0.75}, false, 0.25, 0, 0.05},
      {"von Karman nose", shapes::Haack{0}, false, 0.3, 0, 0.05},
      {"Haack nose", shapes::Haack{1.0 / 3}, false, 0.3, 0, 0.05},
      {"ogive transition", shapes::Ogive{2}, false, 0.1, 0.03, 0.05},
      {"power series boattail", shapes::PowerSeries{0.6}, false, 0.08, 0.05, 0.035},
      {"clipped Haack transition", shapes::Haack{0}, true, 0.1, 0.02, 0.05},
      {"clipped elliptical boattail", shapes::Elliptical{}, true, 0.06, 0.05, 0.03},
  };
  for (const auto& c : profiles) {
    const Profile p = make(c.shape, c.clipped, c.length, c.fore, c.aft);
    // A negative wall makes the reference integrate a filled solid; the filled tolerance of 2e-8
    // is tighter than the shell's 2e-6, which covers brute_inner's scan error.
    expect_close(revolved(p, Filled{}), reference(p, -1), 2e-8, std::string(c.name) + ", filled");
    expect_close(revolved(p, Shell{0.003}), reference(p, 0.003), 2e-6, std::string(c.name) + ", shell");
  }
}

TEST(Revolve, ShellLimits) {
  const Profile nose = make(shapes::Ogive{1}, false, 0.3, 0, 0.05);
  const Revolved filled = revolved(nose, Filled{});

  // A zero wall has no volume and no moments, but it keeps the outer surface, so the areas match
  // the filled nose exactly.
  const Revolved skin = revolved(nose, Shell{0});
  EXPECT_EQ(skin.volume_m3, 0.0);
  // 0.15 is half the 0.3 m length, the same fallback the reference uses.
  EXPECT_EQ(skin.centroid_m, 0.15);
  EXPECT_EQ(skin.axial_moment_m5, 0.0);
  EXPECT_EQ(skin.transverse_moment_m5, 0.0);
  EXPECT_EQ(skin.wetted_area_m2, filled.wetted_area_m2);
  EXPECT_EQ(skin.planform_area_m2, filled.planform_area_m2);
  EXPECT_EQ(skin.planform_centroid_m, filled.planform_centroid_m);

  // A wall thicker than the largest radius leaves no cavity.
  EXPECT_EQ(revolved(nose, Shell{0.06}), filled);

  // A negative, NaN or infinite thickness is refused, and the value is printed in the message.
  const struct {
    double thickness;
    std::string error;
  } bad[] = {{-0.001, "wall thickness is outside its domain: -0.001"},
             {std::numeric_limits<double>::quiet_NaN(), "wall thickness is outside its domain: NaN"},
             {std::numeric_limits<double>::infinity(), "wall thickness is outside its domain: inf"}};
  for (const auto& c : bad) {
    const auto r = revolve(nose, Shell{c.thickness});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.error);
  }
}

TEST(InnerRadius, FormsAndBreaks) {
  // A cylinder's shell: the wall's inner face everywhere, with no change of form.
  const Profile tube = make(shapes::Conical{}, false, 0.2, 0.05, 0.05);
  // The checks include both ends, where the circle window is cut off by the profile's ends.
  for (const double z : {0.0, 0.001, 0.1, 0.199, 0.2}) {
    EXPECT_NEAR(inner_radius(tube, z, 0.004).radius_m, 0.046, 1e-15) << z;
  }
  // The tube's inner radius stays 0.05 − 0.004 = 0.046 at every station.
  EXPECT_EQ(inner_radius(tube, 0.1, 0.004).form, InnerForm::Interior);

  // A cone's shell is solid near its tip, then open; the breaks mark the change.
  const Profile cone = make(shapes::Conical{}, false, 0.3, 0, 0.05);
  // At z = 0.001 the cone's radius is about 0.00017, far under the 0.003 wall, so the wall fills
  // the axis there.
  EXPECT_EQ(inner_radius(cone, 0.001, 0.003).radius_m, 0.0);
  const double half_angle = std::atan(0.05 / 0.3);
  // Offsetting a straight side by t along its normal lowers it by t/cos α.
  EXPECT_NEAR(inner_radius(cone, 0.15, 0.003).radius_m, 0.025 - 0.003 / std::cos(half_angle), 1e-12);
  // The breaks are given as fractions of the length: sorted, starting at 0 and ending at 1.
  const auto breaks = envelope_breaks(cone, 0.003);
  ASSERT_GE(breaks.size(), 3u);
  EXPECT_EQ(breaks.front(), 0.0);
  EXPECT_EQ(breaks.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(breaks.begin(), breaks.end()));
  // The cavity opens where r − t/cos α reaches 0.
  const double opens = 0.003 / std::cos(half_angle) / 0.05;
  EXPECT_TRUE(
      std::any_of(breaks.begin(), breaks.end(), [&](double b) { return std::fabs(b - opens) < 1e-9; }));
}

}  // namespace
}  // namespace qel_design::solids
