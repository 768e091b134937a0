/*
 * Tests the afterbody model, which covers the Prandtl–Meyer expansion pressure, the conical
 * boattail chart, the base-pressure relief ratio, the Boattail value with its derived figures and
 * pressure drag across Mach, and the coupling pass over a run of bodies. BodyRun builds successive
 * conical bodies in order. Each body is given the aft area of the one ahead as its covered fore
 * area. couple() then marks the last body's base and hands every term to couple_afterbody, which
 * fills in afterbody shares, merged boattails, relief sources and curve shares. Refusals are
 * checked by their exact error text, including how inf and NaN are printed.
 */
#include "qel_aero/afterbody.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "qel_aero/drag.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_aero::afterbody {
namespace {

using drag::ComponentDragTerms;
using qel_design::shapes::Conical;
using qel_design::shapes::Profile;
using support::error_of;

// Turning angles are passed in radians, so degree converts the degree values written in the tests.
constexpr double pi = std::numbers::pi;
using support::quiet_nan;
constexpr double degree = pi / 180.0;

// Builds a Boattail for a test, recording a failure with the error text if create refuses the
// figures.
Boattail make(double length, double fore, double aft) {
  auto b = Boattail::create(length, fore, aft);
  EXPECT_TRUE(b.has_value()) << error_of(b);
  return *b;
}

// Lengths and diameters must match to 1e-15. The half angle and supersonic match are derived
// values, so their tolerances are looser.
void expect_near(const Boattail& got, const Boattail& want) {
  EXPECT_NEAR(got.length_m(), want.length_m(), 1e-15);
  EXPECT_NEAR(got.fore_diameter_m(), want.fore_diameter_m(), 1e-15);
  EXPECT_NEAR(got.aft_diameter_m(), want.aft_diameter_m(), 1e-15);
  EXPECT_NEAR(got.half_angle_rad(), want.half_angle_rad(), 1e-14);
  EXPECT_NEAR(got.supersonic_match(), want.supersonic_match(), 1e-12);
}

// ---- Prandtl–Meyer ----

TEST(Expansion, PrandtlMeyer) {
  // Mach 2 turned through 10°: M2 ≈ 2.385, p2/p1 ≈ 0.548.
  const double cp = *expansion_pressure_coefficient(2.0, 10.0 * degree);
  EXPECT_NEAR(cp, -0.1614, 5e-4);
  // Converts cp back to p2/p1 through p/p∞ = 1 + cp·γM²/2 with γ = 1.4 and M = 2, so 0.7·4. For
  // example, −0.1614·2.8 ≈ −0.452 gives 0.548.
  const double ratio = 1.0 + cp * 0.7 * 4.0;
  EXPECT_NEAR(ratio, 0.548, 1e-3);
  // Total pressure is unchanged across the expansion, so (1 + 0.2·M2²)^3.5 = (1 + 0.2·4)^3.5 /
  // ratio, and solving for M2 gives this expression.
  const double m2 = std::sqrt((1.8 / std::pow(ratio, 1.0 / 3.5) - 1.0) / 0.2);
  EXPECT_NEAR(m2, 2.385, 1e-3);

  // With no turning the coefficient is exactly 0 at Mach 1, and within rounding at the other Mach
  // numbers.
  EXPECT_EQ(*expansion_pressure_coefficient(1.0, 0.0), 0.0);
  for (const double m : {1.5, 3.0, 4.9})
    EXPECT_NEAR(*expansion_pressure_coefficient(m, 0.0), 0.0, 1e-14) << m;
  // Past the largest turning the flow expands to vacuum.
  EXPECT_EQ(*expansion_pressure_coefficient(4.0, pi / 2.0), -1.0 / (0.7 * 16.0));
  // More turning, lower pressure.
  EXPECT_LT(*expansion_pressure_coefficient(1.2, 0.3), *expansion_pressure_coefficient(1.2, 0.2));

  // The refusals cover Mach below 1 or infinite, and turning that is negative or NaN. Each error
  // carries the offending value.
  struct Bad {
    double mach, turning;
    std::string text;
  };
  const Bad bad[] = {
      {0.99, 0.1, "Mach number of a Prandtl–Meyer expansion is outside its domain: 0.99"},
      {std::numeric_limits<double>::infinity(), 0.1,
       "Mach number of a Prandtl–Meyer expansion is outside its domain: inf"},
      {2.0, -0.1, "expansion turning angle is outside its domain: -0.1"},
      {2.0, quiet_nan, "expansion turning angle is outside its domain: NaN"},
  };
  for (const auto& b : bad) EXPECT_EQ(error_of(expansion_pressure_coefficient(b.mach, b.turning)), b.text);
}

// ---- Charts ----

TEST(BoattailChart, Curves) {
  // The ends of the h = 0.5 row come back exactly as tabulated, and so does the knot at 0.3.
  EXPECT_EQ(*conical_boattail_chart(0.0, 0.5), 0.8662);
  EXPECT_EQ(*conical_boattail_chart(1.4, 0.5), 0.151);
  EXPECT_NEAR(*conical_boattail_chart(0.3, 0.5), 0.4378, 1e-15);
  // ln C linear in ln x between abscissae: the geometric mean at the geometric mean.
  EXPECT_NEAR(*conical_boattail_chart(std::sqrt(0.3 * 0.35), 0.5), std::sqrt(0.4378 * 0.4042), 1e-15);
  // Across area ratios: linear in h, extrapolated below 0.25, narrowed to 0 at 1.
  EXPECT_NEAR(*conical_boattail_chart(0.3, 0.55), (0.4378 + 0.2822) / 2.0, 1e-15);
  // Below the lowest row the line through the two lowest rows is carried on.
  EXPECT_NEAR(*conical_boattail_chart(0.3, 0.2), 1.1244 + (1.1244 - 0.9673), 1e-12);
  EXPECT_NEAR(*conical_boattail_chart(0.3, 0.8), 0.0918, 1e-15);
  // An area ratio of 1 means no narrowing, so the chart gives exactly 0.
  EXPECT_EQ(*conical_boattail_chart(0.3, 1.0), 0.0);
  // An abscissa above 1.4, a negative area ratio and a NaN abscissa are each refused with their
  // own message.
  EXPECT_EQ(error_of(conical_boattail_chart(1.5, 0.5)), "boattail chart abscissa is outside its domain: 1.5");
  EXPECT_EQ(error_of(conical_boattail_chart(0.5, -0.1)), "boattail area ratio is outside its domain: -0.1");
  EXPECT_EQ(error_of(conical_boattail_chart(quiet_nan, 0.5)),
            "boattail chart abscissa is outside its domain: NaN");
}

TEST(BaseRelief, PressureRatio) {
  const double p = 0.4771875;
  for (const double a : {0.0, 0.3, 0.64, 1.0}) {
    // This is the supersonic ratio the test expects for base area ratio a, clamped at 0. For a = 1
    // the denominator 0.558 + 0.442 is 1 and r is 1.
    const double r = std::max((1.0 - p / (0.558 * a + 0.442)) / (1.0 - p), 0.0);
    // Up to Mach 0.8 there is no relief, so the ratio is exactly 1.
    for (const double m : {0.0, 0.5, 0.8}) EXPECT_EQ(*boattail_base_pressure_ratio(m, a), 1.0) << m;
    for (const double m : {1.0, 1.7, 2.5}) EXPECT_NEAR(*boattail_base_pressure_ratio(m, a), r, 1e-15) << m;
    // Just below Mach 1 the ratio is already within 1e-10 of its Mach 1 value, so there is no jump
    // at 1.
    EXPECT_NEAR(*boattail_base_pressure_ratio(1.0 - 1e-12, a), r, 1e-10);
    // Mach 0.9 lands halfway between 1 and r, which makes the blend linear from Mach 0.8 to 1.
    EXPECT_NEAR(*boattail_base_pressure_ratio(0.9, a), 1.0 + 0.5 * (r - 1.0), 1e-15);
  }
  // A base that is as large as the reference gives (1 − p)/(1 − p) = 1 whatever the Mach number.
  EXPECT_EQ(*boattail_base_pressure_ratio(2.0, 1.0), 1.0);
  // Beyond the chart's last row its value holds.
  const double p55 = 1.0 - 0.7 * 0.0475 * (5.2 * 5.2);
  EXPECT_NEAR(*boattail_base_pressure_ratio(5.2, 0.5), (1.0 - p55 / (0.558 * 0.5 + 0.442)) / (1.0 - p55),
              1e-14);
  // Negative Mach and an area ratio above 1 are refused.
  EXPECT_EQ(error_of(boattail_base_pressure_ratio(-1.0, 0.5)), "Mach number is outside its domain: -1");
  EXPECT_EQ(error_of(boattail_base_pressure_ratio(1.0, 1.5)), "base area ratio is outside its domain: 1.5");
}

// ---- Boattails ----

TEST(Boattail, Figures) {
  // Diameters 0.1 → 0.08 over 0.1 m. The area ratio is (0.08/0.1)² = 0.64, the length over fore
  // diameter is 1, and the half angle is atan(0.01/0.1).
  const Boattail b = make(0.1, 0.1, 0.08);
  EXPECT_DOUBLE_EQ(b.area_ratio(), 0.8 * 0.8);
  EXPECT_EQ(b.length_ratio(), 1.0);
  EXPECT_DOUBLE_EQ(b.half_angle_rad(), std::atan(0.1));
  EXPECT_EQ(b.steepness(), 0.0);
  // Fineness here is length over diameter drop: 0.1/0.02 = 5, 0.04/0.02 = 2 and 0.01/0.02 = 0.5.
  EXPECT_EQ(b.length_factor(), 0.0);                             // fineness 5
  EXPECT_DOUBLE_EQ(make(0.04, 0.1, 0.08).length_factor(), 0.5);  // fineness 2
  EXPECT_EQ(make(0.01, 0.1, 0.08).length_factor(), 1.0);
  // A drop of 0.1 over 0.01 m gives a half angle of atan(0.05/0.01) ≈ 78.7°, which is fully steep.
  EXPECT_EQ(make(0.01, 0.1, 0.0).steepness(), 1.0);  // 78.7°
  EXPECT_GT(b.supersonic_match(), 0.0);
  EXPECT_LE(b.supersonic_match(), 1.0);

  struct Bad {
    double length, fore, aft;
    std::string text;
  };
  // The refusals are zero length, a negative aft diameter, a fore diameter no larger than the aft
  // one (equal counts as refused), and a NaN fore diameter.
  const Bad bad[] = {
      {0.0, 0.1, 0.08, "boattail length is outside its domain: 0"},
      {0.1, 0.1, -0.01, "boattail aft diameter is outside its domain: -0.01"},
      {0.1, 0.08, 0.08, "boattail fore diameter is outside its domain: 0.08"},
      {0.1, quiet_nan, 0.08, "boattail fore diameter is outside its domain: NaN"},
  };
  for (const auto& x : bad) EXPECT_EQ(error_of(Boattail::create(x.length, x.fore, x.aft)), x.text);
}

TEST(Boattail, PressureDrag) {
  // Long and shallow: no subsonic pressure drag.
  const Boattail gentle = make(0.3, 0.1, 0.08);
  // Fineness 0.3/0.02 = 15 leaves no drag up to Mach 0.8, yet there is still drag at Mach 2.
  for (const double m : {0.0, 0.5, 0.8}) EXPECT_EQ(*gentle.pressure_drag_coefficient(m), 0.0) << m;
  EXPECT_GT(*gentle.pressure_drag_coefficient(2.0), 0.0);

  // Short: the full subsonic form, then a straight line to Mach 1.
  const Boattail short_one = make(0.02, 0.1, 0.08);
  const double h = short_one.area_ratio();
  // At fineness 1 the full subsonic base form applies, scaled by the narrowed fraction: (1 −
  // h)·(0.12 + 0.13·M²), with M² = 0.25.
  EXPECT_DOUBLE_EQ(*short_one.pressure_drag_coefficient(0.5), (1.0 - h) * (0.12 + 0.13 * 0.25));
  const double va = *short_one.pressure_drag_coefficient(0.8);
  const double vb = *short_one.pressure_drag_coefficient(1.0);
  // Mach 0.9 is the mean of the values at 0.8 and 1, which shows the straight line across the
  // transonic gap.
  EXPECT_NEAR(*short_one.pressure_drag_coefficient(0.9), (va + vb) / 2.0, 1e-15);
  // At Mach 0.8, 0.12 + 0.13·0.64 = 0.2032.
  EXPECT_NEAR(va, 0.2032 * (1.0 - h), 1e-16);
  // From 1 to 1.2 the shallow part is held at its 1.2 value; the steep part falls as 1/M.
  const double s = short_one.steepness();
  // A half angle of atan(0.01/0.02) ≈ 26.6° must be partly steep, or the split below would not
  // test anything.
  ASSERT_GT(s, 0.0);
  ASSERT_LT(s, 1.0);
  // Removes the steep part 0.25/M·(1 − h)·s at Mach 1.2 to isolate the shallow part. Mach 1.1 must
  // then be its own steep part plus that held value.
  const double shallow_12 = *short_one.pressure_drag_coefficient(1.2) - 0.25 / 1.2 * (1.0 - h) * s;
  EXPECT_NEAR(*short_one.pressure_drag_coefficient(1.1), 0.25 / 1.1 * (1.0 - h) * s + shallow_12, 1e-15);

  // 30° or more: a base above Mach 1.
  const Boattail steep = make(0.01, 0.1, 0.08);
  // A half angle of atan(0.01/0.01) = 45° is above 30°, so steepness is exactly 1.
  ASSERT_EQ(steep.steepness(), 1.0);
  for (const double m : {1.0, 1.5, 3.0}) {
    // Fully steep, the drag is the supersonic base coefficient 0.25/M over the narrowed fraction 1
    // − h.
    EXPECT_DOUBLE_EQ(*steep.pressure_drag_coefficient(m), 0.25 / m * (1.0 - steep.area_ratio())) << m;
  }
  EXPECT_EQ(error_of(steep.pressure_drag_coefficient(quiet_nan)), "Mach number is outside its domain: NaN");
}

TEST(Boattail, AlmostCylindricalHasFiniteDrag) {
  // One ulp of narrowing: the expansion rounds to nothing, and the drag stays finite (0).
  const Boattail flat = make(0.1, 0.1, std::nextafter(0.1, 0.0));
  // A drop of one ulp makes the supersonic match exactly 1.
  EXPECT_EQ(flat.supersonic_match(), 1.0);
  for (const double m : {0.5, 1.1, 2.0, 3.5, 4.9}) {
    const double cd = *flat.pressure_drag_coefficient(m);
    EXPECT_TRUE(std::isfinite(cd)) << m;
    EXPECT_NEAR(cd, 0.0, 1e-12) << m;
  }
}

// ---- Coupling ----

qel_design::tree::PlacedComponent component(std::string id) {
  qel_design::tree::PlacedComponent c;
  c.id = std::move(id);
  return c;
}

// terms and elements grow together. Each element records the index of its term and its geometry.
// aref is the frontal area of a 0.1 m diameter.
struct BodyRun {
  std::vector<ComponentDragTerms> terms;
  std::vector<BodyElement> elements;
  double aref = pi / 4.0 * 0.01;
  double x = 0.0;

  // Appends a conical body of the run from radius `fore` to `aft` over `length`.
  void add(double length, double fore, double aft) {
    body::BodyGeometry g;
    // Equal radii get cylinder geometry built by hand: area πr², volume L·πr², planform 2rL,
    // centroid L/2 and aft angle 0. Other radii come from a conical transition profile.
    if (fore == aft) {
      g = body::BodyGeometry{length,
                             pi * (fore * fore),
                             pi * (aft * aft),
                             length * pi * (fore * fore),
                             2.0 * fore * length,
                             length / 2.0,
                             0.0};
    } else {
      g = *body::BodyGeometry::from_profile(*Profile::transition(Conical{}, false, length, fore, aft));
    }
    std::optional<double> covered;
    // The first body has nothing ahead. Each later body's fore face is covered by the previous
    // body's aft area.
    if (!elements.empty()) covered = elements.back().geometry.aft_area_m2;
    // Ids run body0, body1, and so on, numbered by the count of terms so far.
    auto t = ComponentDragTerms::body(component("body" + std::to_string(terms.size())), g,
                                      qel_design::shapes::NoseShape{Conical{}}, covered, 1.0, 1.0, aref);
    ASSERT_TRUE(t.has_value()) << error_of(t);
    // The element takes terms.size() before the push, so its index names the term that is appended
    // next.
    elements.push_back({terms.size(), g});
    terms.push_back(*std::move(t));
  }
  void couple() {
    // Only the last body is given a base, equal to its aft area, before coupling. Without it there
    // would be no base for relief to act on.
    terms[elements.back().terms_index].base_area_m2 = elements.back().geometry.aft_area_m2;
    const auto done = couple_afterbody(terms, elements, aref);
    ASSERT_TRUE(done.has_value()) << error_of(done);
  }
};

TEST(CoupleAfterbody, TubeAndBoattailBecomeATailThatRelievesTheBase) {
  BodyRun run;
  // A 0.5 m tube of radius 0.05, then a boattail from radius 0.05 to 0.04, which is diameters 0.1
  // → 0.08 and an area ratio of 0.64.
  run.add(0.5, 0.05, 0.05);
  run.add(0.1, 0.05, 0.04);
  run.couple();
  const ComponentDragTerms& boattail = run.terms[1];
  ASSERT_TRUE(boattail.afterbody.has_value());
  EXPECT_EQ(boattail.afterbody->share, 1.0);
  EXPECT_TRUE(boattail.afterbody->merged.empty());
  ASSERT_EQ(boattail.relief_sources.size(), 1u);
  EXPECT_EQ(boattail.relief_sources[0].boattail, boattail.afterbody->own);
  EXPECT_DOUBLE_EQ(boattail.relief_sources[0].area_ratio, 0.64);
  EXPECT_EQ(boattail.relief_sources[0].weight, 1.0);
  // A single boattail keeps its whole share, merges nothing, and relieves the base with its own
  // shape at weight 1.
  EXPECT_FALSE(boattail.curve_shares.has_value());

  // A boattail to a point leaves no base to relieve.
  BodyRun pointed;
  pointed.add(0.5, 0.05, 0.05);
  pointed.add(0.1, 0.05, 0.0);
  pointed.couple();
  // With aft radius 0 the base area is zero, and no relief source is recorded.
  EXPECT_TRUE(pointed.terms[1].relief_sources.empty());
}

TEST(CoupleAfterbody, BoattailsOfOneAngleMerge) {
  BodyRun run;
  // Two 0.05 m boattails, 0.05→0.045 and 0.045→0.04, have the same half angle atan(0.005/0.05), so
  // they merge.
  run.add(0.5, 0.05, 0.05);
  run.add(0.05, 0.05, 0.045);
  run.add(0.05, 0.045, 0.04);
  run.couple();
  const ComponentDragTerms& second = run.terms[2];
  ASSERT_TRUE(second.afterbody.has_value());
  ASSERT_EQ(second.afterbody->merged.size(), 1u);
  const drag::MergedBoattail& pair = second.afterbody->merged[0];
  // The second term holds the merge. whole spans both pieces as 0.1 m from diameter 0.1 to 0.08,
  // and upstream is the first piece alone.
  expect_near(pair.whole, make(0.1, 0.1, 0.08));
  expect_near(pair.upstream, make(0.05, 0.1, 0.09));
  // The merged area ratio is the whole's fore area over aref, π·0.0025/(π/4·0.01) = 1.
  EXPECT_DOUBLE_EQ(pair.area_ratio, pi * 0.0025 / run.aref);
  EXPECT_DOUBLE_EQ(pair.weight, 1.0);
  EXPECT_EQ(second.afterbody->share, 0.0);
  // The whole merged boattail relieves the base.
  ASSERT_EQ(second.relief_sources.size(), 1u);
  EXPECT_EQ(second.relief_sources[0].boattail, pair.whole);
  EXPECT_DOUBLE_EQ(second.relief_sources[0].weight, 1.0);

  // Its pressure drag is the merged boattail's less its upstream part.
  const double mach = 0.5;
  const double want =
      pair.area_ratio *
      (*pair.whole.pressure_drag_coefficient(mach) - *pair.upstream.pressure_drag_coefficient(mach)) *
      pair.weight;
  // Default conditions and Reynolds 0. Only the pressure part is compared.
  const auto d = second.evaluate({}, 0.0, mach, run.aref);
  ASSERT_TRUE(d.has_value());
  EXPECT_DOUBLE_EQ(d->pressure, want);
}

TEST(CoupleAfterbody, StepsAndShoulders) {
  // A short step down opens a tail that a short tube uses up only in part.
  BodyRun step;
  step.add(0.5, 0.05, 0.05);
  // A cylinder of radius 0.04 behind radius 0.05 is a step down. The step acts as a fully steep
  // tail, and its 0.01 m length uses up half of it (weight 0.5).
  step.add(0.01, 0.04, 0.04);
  step.couple();
  ASSERT_EQ(step.terms[1].relief_sources.size(), 1u);
  EXPECT_DOUBLE_EQ(step.terms[1].relief_sources[0].weight, 0.5);
  EXPECT_EQ(step.terms[1].relief_sources[0].boattail.steepness(), 1.0);
  // A long one uses it up.
  BodyRun long_step;
  long_step.add(0.5, 0.05, 0.05);
  // A 0.3 m tube behind the step uses the tail up entirely, so nothing is left to relieve the
  // base.
  long_step.add(0.3, 0.04, 0.04);
  long_step.couple();
  EXPECT_TRUE(long_step.terms[1].relief_sources.empty());

  // A gentle widening behind a boattail lies partly in its wake.
  BodyRun shoulder;
  shoulder.add(0.5, 0.05, 0.05);
  shoulder.add(0.1, 0.05, 0.04);
  shoulder.add(0.01, 0.04, 0.04);
  // Tube, boattail 0.05→0.04, a 0.01 m tube, then a gentle widening 0.04→0.042. The widening gets
  // curve shares tied to the boattail.
  shoulder.add(0.05, 0.04, 0.042);
  shoulder.couple();
  ASSERT_TRUE(shoulder.terms[3].curve_shares.has_value());
  EXPECT_EQ(shoulder.terms[3].curve_shares->fore, 0.0);
  EXPECT_DOUBLE_EQ(shoulder.terms[3].curve_shares->shoulder, 0.5);
  EXPECT_EQ(shoulder.terms[3].curve_shares->relieving, shoulder.terms[1].afterbody->own);
  // Its shoulder curve's weight is halved in the drag.
  const double mach = 0.5;
  const ComponentDragTerms& t = shoulder.terms[3];
  ASSERT_TRUE(t.shoulder_curve.has_value());
  const auto d = t.evaluate({}, 0.0, mach, shoulder.aref);
  ASSERT_TRUE(d.has_value());
  // With shares fore 0 and shoulder 0.5, the pressure drag is half the shoulder curve's weighted
  // coefficient and nothing else.
  EXPECT_DOUBLE_EQ(d->pressure, 0.5 * t.shoulder_curve->weight * *t.shoulder_curve->curve.coefficient(mach));
  // A wide one is out of the wake.
  BodyRun wide;
  wide.add(0.5, 0.05, 0.05);
  wide.add(0.1, 0.05, 0.04);
  // Widening straight back to radius 0.05 behind the boattail gives no curve shares.
  wide.add(0.05, 0.04, 0.05);
  wide.couple();
  EXPECT_FALSE(wide.terms[2].curve_shares.has_value());
}

TEST(AddTail, MergesEqualTails) {
  const Boattail b = make(0.1, 0.1, 0.08);
  std::vector<drag::Tail> tails;
  // A tail built from the 0.1 → 0.08 boattail.
  const drag::Tail tail{0.0, 0.05, 0.1, 0.04, b.half_angle_rad(), b, 0.02, 0.25, 0.0, 1.0};
  add_tail(tails, tail);
  add_tail(tails, tail);
  // Adding an equal tail twice keeps a single entry, and its weight becomes 0.5.
  ASSERT_EQ(tails.size(), 1u);
  EXPECT_EQ(tails[0].weight, 0.5);
  drag::Tail other = tail;
  other.used_m = 0.01;
  // A different used_m makes the tail unequal, so it gets its own entry.
  add_tail(tails, other);
  EXPECT_EQ(tails.size(), 2u);
  drag::Tail nan_weight = tail;
  nan_weight.weight = quiet_nan;
  add_tail(tails, nan_weight);
  // A NaN weight compares unequal even to an otherwise equal tail, so it too is added rather than
  // merged.
  EXPECT_EQ(tails.size(), 3u);
  // W = w·c·q: half the drop used, half the share.
  other.share = 0.5;
  // With used_m 0.01 of a 0.02 drop and share 0.5, remaining() = 0.25·0.5·0.5.
  EXPECT_DOUBLE_EQ(other.remaining(), 0.25 * 0.5 * 0.5);
  other.diameter_drop_m = 0.0;
  // A zero diameter drop leaves exactly 0.
  EXPECT_EQ(other.remaining(), 0.0);
}

}  // namespace
}  // namespace qel_aero::afterbody
