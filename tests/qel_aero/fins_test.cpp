/*
 * Tests fin aerodynamics in the order the code builds it. First comes geometry reduced from
 * trapezoidal, elliptical and freeform planforms, then the outline used for area moments and
 * Mach-cone clipping. Next is one fin's normal-force slope and centre of pressure, blended between
 * Mach 0.8 and its supersonic start, then roll forcing and damping. Last come body interference
 * and whole fin-set terms. Expected values come from closed forms for rectangles, deltas and
 * trapezoids, from the design layer's own geometry, or from brute-force midpoint sums. Every
 * FinAero uses the same reference area.
 */
#include "qel_aero/fins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_aero::fins {
namespace {

using qel_design::fins::Elliptical;
using qel_design::fins::FinSet;
using qel_design::fins::Freeform;
using qel_design::fins::Trapezoidal;
using support::error_of;

constexpr double pi = std::numbers::pi;
using support::quiet_nan;
// π·0.05² ≈ 0.00785398, the cross-section of a 0.1 m diameter body; normal slopes and roll terms
// are divided by it.
constexpr double aref = 0.00785398;  // about a 0.1 m body

// A refused creation is reported with its error text, so a failing test names the check that
// refused it.
FinAero make(const FinPlanform& planform) {
  auto fin = FinAero::create(planform, aref);
  EXPECT_TRUE(fin.has_value()) << error_of(fin);
  return *std::move(fin);
}

// The tolerance scales with the wanted value; for a wanted value of zero it demands exact
// equality.
void expect_near_rel(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

// ---- Geometry and outline ----

TEST(FinGeometry, EllipticalSemicircleTakesTheSeries) {
  // With a root chord of exactly twice the span, this is the case the series handles, and
  // EXPECT_EQ demands exactly π/2 − 1. The loop steps 1e-5 either side onto the closed forms to
  // show the two agree at the join.
  const auto g = FinGeometry::from_planform(Elliptical{0.2, 0.1});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->leading_edge_sweep_rad, pi / 2.0 - 1.0);
  EXPECT_EQ(g->trailing_edge_sweep_rad, -(pi / 2.0 - 1.0));
  // The ellipse is symmetric fore and aft, so the leading and trailing sweeps are opposite and the
  // mid-chord sweep is zero.
  EXPECT_EQ(g->mid_chord_sweep_rad, 0.0);
  // A half-ellipse with semi-axes cr/2 and s has area π·(cr/2)·s/2 = π·cr·s/4, here π·0.005 ≈
  // 0.0157.
  EXPECT_DOUBLE_EQ(g->area_m2, pi / 4.0 * 0.2 * 0.1);
  // Either side of the series the closed forms agree with it.
  for (const double cr : {0.2 * (1.0 - 1e-5), 0.2 * (1.0 + 1e-5)}) {
    const auto near = FinGeometry::from_planform(Elliptical{cr, 0.1});
    ASSERT_TRUE(near.has_value());
    EXPECT_NEAR(near->leading_edge_sweep_rad, pi / 2.0 - 1.0, 1e-5) << cr;
  }
  // A long, shallow ellipse sweeps its leading edge far back; a tall one hardly at all.
  EXPECT_GT(FinGeometry::from_planform(Elliptical{1.0, 0.1})->leading_edge_sweep_rad, 1.0);
  EXPECT_LT(FinGeometry::from_planform(Elliptical{0.05, 0.5})->leading_edge_sweep_rad, 0.1);
}

TEST(FinGeometry, FreeformTrapezoidMatchesTheTrapezoid) {
  // Gauss–Legendre with three nodes is exact for the straight edges of a trapezoid.
  const double cr = 0.12, ct = 0.05, s = 0.09, xs = 0.06;
  const auto trap = FinGeometry::from_planform(Trapezoidal{cr, ct, s, xs});
  // The freeform points trace root leading edge, tip leading edge, tip trailing edge and root
  // trailing edge, which is the same outline as the trapezoid.
  const auto free = FinGeometry::from_planform(Freeform{{{0, 0}, {xs, s}, {xs + ct, s}, {cr, 0}}, {}});
  ASSERT_TRUE(trap.has_value() && free.has_value()) << error_of(free);
  const double fields[8][2] = {
      {trap->span_m, free->span_m},
      {trap->area_m2, free->area_m2},
      {trap->mid_chord_sweep_rad, free->mid_chord_sweep_rad},
      {trap->leading_edge_sweep_rad, free->leading_edge_sweep_rad},
      {trap->trailing_edge_sweep_rad, free->trailing_edge_sweep_rad},
      {trap->mac_m, free->mac_m},
      {trap->mac_leading_edge_x_m, free->mac_leading_edge_x_m},
      {trap->mac_span_station_m, free->mac_span_station_m},
  };
  // Absolute tolerance 1e-14 across all eight derived fields, indexed in the order of the table.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(fields[i][0], fields[i][1], 1e-14) << "field " << i;
}

TEST(FinGeometry, NotchedFreeformCountsChordsInAreaAndOuterChordInMac) {
  // The notch runs down from the tip to y = 0.03 between x = 0.04 and 0.06.
  const Freeform notched{{{0, 0}, {0.02, 0.1}, {0.04, 0.1}, {0.05, 0.03}, {0.06, 0.1}, {0.1, 0.1}, {0.1, 0}},
                         {}};
  const Freeform filled{{{0, 0}, {0.02, 0.1}, {0.1, 0.1}, {0.1, 0}}, {}};
  const auto g = FinGeometry::from_planform(notched);
  const auto full = FinGeometry::from_planform(filled);
  ASSERT_TRUE(g.has_value() && full.has_value()) << error_of(g);
  // The notch is the triangle (0.04, 0.1), (0.05, 0.03), (0.06, 0.1): base 0.02, height 0.07, area
  // 7e-4. The MAC fields must match the filled fin, so the notch changes area but not the outer
  // chord.
  const double notch_area = 0.5 * 0.02 * 0.07;
  EXPECT_NEAR(g->area_m2, full->area_m2 - notch_area, 1e-15);
  EXPECT_NEAR(g->mac_m, full->mac_m, 1e-15);
  EXPECT_NEAR(g->mac_leading_edge_x_m, full->mac_leading_edge_x_m, 1e-15);
  EXPECT_NEAR(g->mac_span_station_m, full->mac_span_station_m, 1e-15);
}

// Both FinGeometry and FinOutline must reproduce the design layer's area to 1e-12 relative. The
// outline must also reproduce the centroid, across trapezoids, a zero tip chord, negative sweep, a
// notch, and a freeform with a second point list.
TEST(FinGeometry, AreaAgreesWithTheDesignModel) {
  const FinPlanform planforms[] = {
      Trapezoidal{0.15, 0.06, 0.08, 0.07},
      Trapezoidal{0.1, 0.0, 0.1, 0.1},
      Trapezoidal{0.1, 0.12, 0.05, -0.03},
      Freeform{{{0, 0}, {0.03, 0.07}, {0.09, 0.08}, {0.11, 0.02}, {0.13, 0}}, {}},
      Freeform{{{0, 0}, {0.02, 0.1}, {0.04, 0.1}, {0.05, 0.03}, {0.06, 0.1}, {0.1, 0.1}, {0.1, 0}}, {}},
      Freeform{{{0, 0}, {0.02, 0.06}, {0.12, 0.06}, {0.14, 0.01}}, {{0.07, 0.0}}},
  };
  for (std::size_t i = 0; i < std::size(planforms); ++i) {
    const auto g = FinGeometry::from_planform(planforms[i]);
    const auto outline = FinOutline::from_planform(planforms[i]);
    const auto design = planforms[i].geometry();
    ASSERT_TRUE(g.has_value() && outline.has_value() && design.has_value()) << i << ": " << error_of(g);
    expect_near_rel(g->area_m2, design->area_m2, 1e-12, "geometry " + std::to_string(i));
    expect_near_rel(outline->area_m2, design->area_m2, 1e-12, "outline " + std::to_string(i));
    EXPECT_NEAR(outline->centroid_x_m, design->centroid_x_m, 1e-12) << i;
  }
}

// Each invalid planform is refused with the same text by FinGeometry and FinOutline, and by
// FinAero as a Design-kind error.
TEST(FinGeometry, Refusals) {
  struct Case {
    FinPlanform planform;
    std::string text;
  };
  const Case cases[] = {
      {Trapezoidal{0.0, 0.05, 0.1, 0.0}, "fin root chord is outside its domain: 0"},
      {Elliptical{0.1, quiet_nan}, "fin span is outside its domain: NaN"},
      {Freeform{{{0, 0}, {0.1, 0.1}}, {}},
       "inconsistent geometry: a freeform fin needs at least 3 points, got 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(FinGeometry::from_planform(c.planform)), c.text);
    EXPECT_EQ(error_of(FinOutline::from_planform(c.planform)), c.text);
    const auto fin = FinAero::create(c.planform, aref);
    ASSERT_FALSE(fin.has_value());
    EXPECT_TRUE(fin.error().is<error::Design>());
  }
  // Zero, negative, NaN and infinite reference areas are all refused on an otherwise valid
  // planform.
  for (const double area : {0.0, -1.0, quiet_nan, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(error_of(FinAero::create(Trapezoidal{0.1, 0.05, 0.1, 0.0}, area)),
              AeroError::domain("reference area", area).to_string());
  }
}

TEST(FinOutline, TipsAndMoments) {
  // A delta's tip is a point, so its tip chord is exactly 0 and its tip sits at the sweep length,
  // 0.06.
  const auto delta = FinOutline::from_planform(Trapezoidal{0.1, 0.0, 0.08, 0.06});
  ASSERT_TRUE(delta.has_value());
  EXPECT_EQ(delta->tip_chord_m, 0.0);
  EXPECT_EQ(delta->tip_x_m, 0.06);
  EXPECT_EQ(delta->span_m, 0.08);

  // The ellipse outline is a 257-point polygon, so its area only matches π/4·cr·s to 1e-4
  // relative. Its tip and centroid lie at cr/2 = 0.06.
  const auto ellipse = FinOutline::from_planform(Elliptical{0.12, 0.07});
  ASSERT_TRUE(ellipse.has_value());
  EXPECT_EQ(ellipse->points.size(), 257u);
  EXPECT_EQ(ellipse->tip_chord_m, 0.0);
  EXPECT_NEAR(ellipse->tip_x_m, 0.06, 1e-17);
  EXPECT_NEAR(ellipse->area_m2, pi / 4.0 * 0.12 * 0.07, 1e-4 * ellipse->area_m2);
  EXPECT_NEAR(ellipse->centroid_x_m, 0.06, 1e-14);

  // A rectangle of chord c and span s with its root r off the axis.
  const double c = 0.05, s = 0.1, r = 0.04;
  const auto rect = FinOutline::from_planform(Trapezoidal{c, c, s, 0.0});
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(rect->tip_chord_m, c);
  const auto m = rect->axis_moments(r);
  // For a rectangle, ∫c·(y + r) dy over the span gives 0.05·(0.14² − 0.04²)/2 = 4.5e-4. f2 is the
  // matching second moment about the axis, ≈ 4.47e-5.
  const double f1 = c * ((s + r) * (s + r) - r * r) / 2.0;
  const double f2 = c * ((s + r) * (s + r) * (s + r) - r * r * r) / 3.0;
  EXPECT_NEAR(m[0], f1, 1e-15);
  EXPECT_NEAR(m[1], f2, 1e-16);
  EXPECT_EQ(m[2], m[0]);
  // This one is taken about the root line, not the axis: c·s²/2 = 2.5e-4.
  EXPECT_NEAR(m[3], c * s * s / 2.0, 1e-16);
}

TEST(ClippedMoments, TriangleBehindTheTipLine) {
  // A rectangle's own tip cone cuts the triangle (0, s), (c, s), (c, s − c/β).
  const double c = 0.05, s = 0.1, beta = 1.5;
  const std::vector<Point> rect = {{0, 0}, {0, s}, {c, s}, {c, 0}};
  // The Mach line starts at the tip leading corner (0, s) with slope set by β. The clipped
  // triangle has area c²/(2β) = 0.0025/3 ≈ 8.3e-4 and centroid (2c/3, s − c/(3β)).
  const MachLine line{0.0, s, beta};
  const ClippedMoments own = clipped_moments(rect, 1.0, line);
  const double area = c * c / (2.0 * beta);
  EXPECT_NEAR(own.area_m2, area, 1e-16);
  EXPECT_NEAR(own.first_x_m3, area * (2.0 * c / 3.0), 1e-17);
  EXPECT_NEAR(own.first_y_m3, area * (s - c / (3.0 * beta)), 1e-17);
  const double y1 = s, y2 = s, y3 = s - c / beta;
  EXPECT_NEAR(own.second_y_m4, area / 6.0 * (y1 * y1 + y2 * y2 + y3 * y3 + y1 * y2 + y1 * y3 + y2 * y3),
              1e-18);
  // The mirror's cone lies wholly aft of the root chord; reversing the winding keeps the signs.
  const ClippedMoments mirror = clipped_moments(rect, -1.0, line);
  EXPECT_EQ(mirror.area_m2, 0.0);
  const std::vector<Point> reversed = {{c, 0}, {c, s}, {0, s}, {0, 0}};
  EXPECT_NEAR(clipped_moments(reversed, 1.0, line).area_m2, area, 1e-16);
  EXPECT_NEAR(clipped_moments(reversed, 1.0, line).first_y_m3, own.first_y_m3, 1e-17);
}

// ---- Loading ----

TEST(FinAero, SupersonicStart) {
  struct Case {
    FinPlanform planform;
    double start;
  };
  const Case cases[] = {
      {Trapezoidal{0.1, 0.0, 0.1, 0.05}, 1.2},                                 // delta: the tip term is 1
      {Trapezoidal{0.1, 0.0, 0.1, 0.1}, 1.0 / std::cos(pi / 4.0)},             // 45° leading edge
      {Trapezoidal{0.1, 0.1, 0.01, 0.0}, std::sqrt(5.0 * 5.0 + 1.0)},          // stubby: the tip chord
      {Trapezoidal{0.3, 0.2, 0.05, 0.0}, std::sqrt(1.0 / (0.4 * 0.4) + 1.0)},  // aspect ratio 0.4
  };
  for (const auto& c : cases) {
    const FinAero fin = make(c.planform);
    EXPECT_NEAR(fin.supersonic_start_mach(), c.start, 1e-12);
    EXPECT_GE(fin.supersonic_start_mach(), 1.2);
  }
  // A delta planform keeps a tip chord of exactly zero through FinAero's outline.
  EXPECT_EQ(make(Trapezoidal{0.1, 0.0, 0.08, 0.06}).outline().tip_chord_m, 0.0);
}

TEST(FinAero, LoadingIsContinuousAtBothEndsOfTheBlend) {
  const FinPlanform planforms[] = {
      Trapezoidal{0.12, 0.05, 0.09, 0.06},
      Elliptical{0.12, 0.07},
      Freeform{{{0, 0}, {0.02, 0.1}, {0.04, 0.1}, {0.05, 0.03}, {0.06, 0.1}, {0.1, 0.1}, {0.1, 0}}, {}},
  };
  for (const auto& planform : planforms) {
    const FinAero fin = make(planform);
    const double start = fin.supersonic_start_mach();
    // At exactly 0.8 and exactly the start Mach the blend must return its endpoint loadings
    // unchanged, not merely close.
    EXPECT_EQ(fin.loading_at(0.8), fin.loading_subsonic());
    EXPECT_EQ(fin.loading_at(start), fin.loading_supersonic());
    // Two step sizes either side of both ends check that slope and centre of pressure have no jump
    // where the blend meets the subsonic and supersonic models.
    for (const double eps : {1e-9, 1e-7}) {
      for (const auto& [a, b] : {std::pair{fin.loading_at(0.8 - eps), fin.loading_at(0.8 + eps)},
                                 std::pair{fin.loading_at(start - eps), fin.loading_at(start + eps)}}) {
        EXPECT_NEAR(a.normal_slope, b.normal_slope, 1e-5 * std::fabs(a.normal_slope) + 1e-12);
        EXPECT_NEAR(a.cp_x_m, b.cp_x_m, 1e-6);
      }
    }
    // Midway the blend is the mean of its ends.
    const Loading mid = fin.loading_at((0.8 + start) / 2.0);
    EXPECT_NEAR(mid.normal_slope,
                (fin.loading_subsonic().normal_slope + fin.loading_supersonic().normal_slope) / 2.0, 1e-12);
    // Subsonic lift rises with Mach number, supersonic lift falls.
    EXPECT_LT(fin.loading_at(0.0).normal_slope, fin.loading_at(0.5).normal_slope);
    EXPECT_GT(fin.loading_at(start + 0.5).normal_slope, fin.loading_at(4.9).normal_slope);
  }
}

TEST(FinAero, SubsonicFormula) {
  const double cr = 0.1, ct = 0.05, s = 0.08, xs = 0.04;
  const FinAero fin = make(Trapezoidal{cr, ct, s, xs});
  const FinGeometry& g = fin.geometry();
  // At Mach 0.3, β = √0.91 ≈ 0.954. The area is 0.006 and s² = 0.0064, so q ≈ 1.02 divided by the
  // cosine of the mid-chord sweep.
  const double beta = std::sqrt(1.0 - 0.3 * 0.3);
  const double q = beta * s * s / (g.area_m2 * std::cos(g.mid_chord_sweep_rad));
  const Loading at = fin.loading_at(0.3);
  EXPECT_NEAR(at.normal_slope, 2.0 * pi * s * s / aref / (1.0 + std::sqrt(1.0 + q * q)), 1e-14);
  // Subsonically the centre of pressure is at the quarter point of the mean aerodynamic chord.
  EXPECT_DOUBLE_EQ(at.cp_x_m, g.mac_leading_edge_x_m + g.mac_m / 4.0);
}

TEST(FinAero, NoTipConeTouchesADeltaWithASupersonicTrailingEdge) {
  // The trailing edge is straight across the span: every tip Mach line runs ahead of it.
  const FinAero fin = make(Trapezoidal{0.1, 0.0, 0.1, 0.1});
  const FinOutline& o = fin.outline();
  for (const double mach : {fin.supersonic_start_mach(), 2.0, 4.5}) {
    const double beta = std::sqrt(mach * mach - 1.0);
    const Loading at = fin.loading_at(mach);
    // With no tip-cone loss the slope is the linear supersonic 4A/(β·aref). At Mach 2 that is
    // 0.02/(√3·0.00785) ≈ 1.47, and the centre of pressure is the plain area centroid.
    EXPECT_DOUBLE_EQ(at.normal_slope, 4.0 * o.area_m2 / (beta * aref)) << mach;
    EXPECT_DOUBLE_EQ(at.cp_x_m, o.centroid_x_m) << mach;
  }
}

TEST(FinAero, RectangularFinLosesHalfTheLiftInItsTipCone) {
  const double c = 0.05, s = 0.1;
  const FinAero fin = make(Trapezoidal{c, c, s, 0.0});
  ASSERT_EQ(fin.supersonic_start_mach(), 1.2);
  const double aspect = 2.0 * s / c;
  for (const double mach : {1.2, 2.0, 3.0}) {
    const double beta = std::sqrt(mach * mach - 1.0);
    // β·s ≥ c keeps the tip cone from crossing the root. At Mach 1.2, β ≈ 0.663 and β·s ≈ 0.066 ≥
    // 0.05.
    ASSERT_GE(beta * s, c);
    const Loading at = fin.loading_at(mach);
    // The triangle's area is c²/(2β); carrying half its lift loses c²/(4β). At Mach 2 the factor
    // is (4/√3)·(1 − 1/(8√3)) ≈ 2.14 with aspect ratio 4.
    EXPECT_NEAR(at.normal_slope * aref / (c * s), (4.0 / beta) * (1.0 - 1.0 / (2.0 * beta * aspect)), 1e-12)
        << mach;
    // The lost triangle's centroid lies 2c/3 aft: the centre of pressure moves forward.
    const double lost = c * c / (4.0 * beta);
    EXPECT_NEAR(at.cp_x_m, (c * s * c / 2.0 - (2.0 * c / 3.0) * lost) / (c * s - lost), 1e-15) << mach;
  }
}

TEST(FinAero, BothTipConesOfALongRectangle) {
  // βs < c ≤ 2βs: the fin's own tip cone crosses its root, and its mirror image's cone reaches
  // the fin; together they still lose c²/(4β), as on a whole rectangular wing.
  const double c = 0.3, s = 0.1, r = 0.05, d = 0.1;
  const FinAero fin = make(Trapezoidal{c, c, s, 0.0});
  const double beta = 2.0;
  const double mach = std::sqrt(1.0 + beta * beta);
  ASSERT_GT(mach, fin.supersonic_start_mach());
  const double aspect = 2.0 * s / c;
  EXPECT_NEAR(fin.loading_at(mach).normal_slope * aref / (c * s),
              (4.0 / beta) * (1.0 - 1.0 / (2.0 * beta * aspect)), 1e-12);

  // The roll forcing against a plain midpoint sum over the fin, each cone's points weighted ½.
  const int n = 600;
  double f1 = 0.0, kept = 0.0, kept_square = 0.0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = (i + 0.5) * c / n, y = (j + 0.5) * s / n;
      double weight = 1.0;
      if (x >= beta * (s - y)) weight -= 0.5;
      if (x >= beta * (s + y)) weight -= 0.5;
      const double da = (c / n) * (s / n);
      f1 += (y + r) * da;
      kept += weight * (y + r) * da;
      kept_square += weight * (y + r) * (y + r) * da;
    }
  }
  const auto terms = fin.roll_terms_about(r, d);
  ASSERT_TRUE(terms.has_value());
  EXPECT_NEAR(terms->first_moment_m3, f1, 1e-12);
  const Roll roll = fin.roll_with(*terms, mach);
  // The tolerance is 2e-4 relative because cells cut by the cone lines are counted whole in the
  // grid sum.
  EXPECT_NEAR(roll.forcing, (4.0 / beta) / aref * kept / d, 2e-4 * std::fabs(roll.forcing));
  EXPECT_NEAR(roll.damping, -2.0 * (4.0 / beta) / aref * kept_square / (d * d),
              2e-4 * std::fabs(roll.damping));
}

// ---- Roll ----

TEST(FinAero, RollTerms) {
  const double c = 0.05, s = 0.1, r = 0.04, d = 0.1;
  const FinAero fin = make(Trapezoidal{c, c, s, 0.0});
  const auto terms = fin.roll_terms_about(r, d);
  ASSERT_TRUE(terms.has_value());
  const double f1 = c * ((s + r) * (s + r) - r * r) / 2.0;
  const double f2 = c * ((s + r) * (s + r) * (s + r) - r * r * r) / 3.0;
  EXPECT_NEAR(terms->first_moment_m3, f1, 1e-15);
  EXPECT_NEAR(terms->second_moment_m4, f2, 1e-16);
  EXPECT_EQ(terms->root_offset_m, r);
  EXPECT_EQ(terms->reference_diameter_m, d);

  const double n08 = fin.loading_subsonic().normal_slope;
  // A rectangle's centroid is s/2 out from the root, so the subsonic forcing uses its radius r +
  // s/2 = 0.09 times the slope over d.
  EXPECT_NEAR(terms->forcing_subsonic, (r + s / 2.0) * n08 / d, 1e-12);
  EXPECT_NEAR(terms->damping_subsonic, -2.0 * n08 * f2 / (c * s * d * d), 1e-12);

  // At M* the own tip cone's triangle carries half its lift.
  const double beta = std::sqrt(1.2 * 1.2 - 1.0);
  const double area = c * c / (2.0 * beta);
  const double y1 = s + r, y3 = s + r - c / beta;
  const double f1c = area * (2.0 * y1 + y3) / 3.0;
  const double f2c = area / 6.0 * (y1 * y1 + y1 * y1 + y3 * y3 + y1 * y1 + y1 * y3 + y1 * y3);
  EXPECT_NEAR(terms->forcing_supersonic, (4.0 / beta) / aref * (f1 - f1c / 2.0) / d, 1e-12);
  EXPECT_NEAR(terms->damping_supersonic, -2.0 * (4.0 / beta) / aref * (f2 - f2c / 2.0) / (d * d), 1e-12);

  // Both ends of the blend are continuous, and the two subsonic forms agree.
  const Roll at08 = fin.roll_with(*terms, 0.8);
  EXPECT_NEAR(at08.forcing, terms->forcing_subsonic, 1e-14);
  EXPECT_NEAR(at08.damping, terms->damping_subsonic, 1e-14);
  // At 1.2 the roll must equal the supersonic terms exactly; Mach 1.0 sits midway between 0.8 and
  // 1.2, so it gives the mean.
  EXPECT_EQ(fin.roll_with(*terms, 1.2), (Roll{terms->forcing_supersonic, terms->damping_supersonic}));
  const Roll mid = fin.roll_with(*terms, 1.0);
  EXPECT_NEAR(mid.forcing, (terms->forcing_subsonic + terms->forcing_supersonic) / 2.0, 1e-12);
  EXPECT_LT(fin.roll_with(*terms, 3.0).damping, 0.0);

  struct Bad {
    double r, d;
    std::string text;
  };
  const Bad bad[] = {
      {quiet_nan, 0.1, "fin root offset from the axis is outside its domain: NaN"},
      {0.04, 0.0, "reference diameter is outside its domain: 0"},
      {0.04, -std::numeric_limits<double>::infinity(), "reference diameter is outside its domain: -inf"},
  };
  // A NaN offset and a zero or −∞ diameter are refused, but a negative root offset is accepted.
  for (const auto& b : bad) EXPECT_EQ(error_of(fin.roll_terms_about(b.r, b.d)), b.text);
  EXPECT_TRUE(fin.roll_terms_about(-0.02, 0.1).has_value());
}

// ---- Interference and fin sets ----

TEST(Interference, Factors) {
  // With no body radius every factor is exactly 1. The normal factor is 1 + r/(s + r), so equal
  // span and radius give 1.5.
  EXPECT_EQ(*roll_forcing_interference(0.1, 0.0), 1.0);
  EXPECT_EQ(*roll_damping_interference(0.1, 0.0, 0.5), 1.0);
  EXPECT_EQ(normal_force_interference(0.1, 0.0), 1.0);
  EXPECT_EQ(normal_force_interference(0.1, 0.1), 1.5);
  // Both factors tend to 1 as the body shrinks, and stay finite on a body far wider than the fins.
  EXPECT_NEAR(*roll_forcing_interference(0.1, 1e-9), 1.0, 1e-5);
  EXPECT_NEAR(*roll_damping_interference(0.1, 1e-9, 0.3), 1.0, 1e-5);
  for (const double r : {0.05, 0.1, 1e3}) {
    EXPECT_TRUE(std::isfinite(*roll_forcing_interference(0.1, r))) << r;
    EXPECT_TRUE(std::isfinite(*roll_damping_interference(0.1, r, 0.0))) << r;
    EXPECT_GT(*roll_damping_interference(0.1, r, 0.5), 1.0) << r;
  }
  struct Bad {
    double s, r, taper;
    std::string text;
  };
  // NaN in the later arguments is never reported, which shows span is checked before body radius,
  // and body radius before taper.
  const Bad bad[] = {
      {0.0, quiet_nan, quiet_nan, "fin span is outside its domain: 0"},
      {0.1, -0.01, quiet_nan, "body radius at the fins is outside its domain: -0.01"},
      {0.1, 0.0, -0.5, "fin taper ratio is outside its domain: -0.5"},
  };
  for (const auto& b : bad) EXPECT_EQ(error_of(roll_damping_interference(b.s, b.r, b.taper)), b.text);
  EXPECT_EQ(error_of(roll_forcing_interference(0.1, -0.01)), bad[1].text);
}

TEST(FinSet, CountFactors) {
  // One to four fins keep the full factor and five to eight fall off. Zero and anything above
  // eight are refused with the count in the message.
  const double want[] = {1.0, 1.0, 1.0, 1.0, 0.948, 0.913, 0.854, 0.81};
  for (std::uint32_t n = 1; n <= 8; ++n) EXPECT_EQ(*count_factor(n), want[n - 1]) << n;
  for (const std::uint32_t n : {0u, 9u, 64u}) {
    EXPECT_EQ(error_of(count_factor(n)),
              "fin count (1 to 8 have a normal-force model) is outside its domain: " + std::to_string(n));
  }
}

TEST(FinSet, OrientationSums) {
  struct Case {
    std::uint32_t n;
    double base, roll;
    double normal, side;
  };
  // With one or two fins the sums depend on both angles. For three, four and eight fins the table
  // expects n/2 and no side sum whatever the angles.
  const Case cases[] = {
      {1, 0.0, 0.0, 0.0, 0.0},      {1, 0.0, pi / 2.0, 1.0, 0.0}, {1, pi / 4.0, 0.0, 0.5, -0.5},
      {2, pi / 2.0, 0.0, 2.0, 0.0}, {2, 0.3, 0.3, 0.0, 0.0},      {3, 0.7, 1.1, 1.5, 0.0},
      {4, 0.0, 0.2, 2.0, 0.0},      {8, 0.0, 0.0, 4.0, 0.0},
  };
  for (const auto& c : cases) {
    const Orientation o = orientation_sums(c.n, c.base, c.roll);
    EXPECT_NEAR(o.normal_sum, c.normal, 1e-15) << c.n << " " << c.base;
    EXPECT_NEAR(o.side_sum, c.side, 1e-15) << c.n << " " << c.base;
  }
}

// One trapezoidal planform with 3 mm thickness; only count and cant vary.
FinSet fin_set(std::uint32_t count, double cant = 0.0) {
  FinSet set;
  set.count = count;
  set.planform = Trapezoidal{0.1, 0.05, 0.08, 0.04};
  set.thickness_m = 0.003;
  set.cant_rad = cant;
  return set;
}

TEST(FinSet, BuildingChecksInOrder) {
  struct Case {
    FinSet set;
    std::optional<double> radius;
    double aref_m2;
    double diameter;
    std::string text;
  };
  // Each row clears the previous row's fault, so the next check in order shows. The order is
  // planform, reference area, missing radius, cant range, cant on a single fin (before a bad
  // radius), body radius, diameter, then count. A count of 9 stays bad until the last row.
  FinSet bad_planform = fin_set(9, 0.3);
  bad_planform.planform = Trapezoidal{0.1, 0.05, 0.0, 0.0};
  const Case cases[] = {
      {bad_planform, std::nullopt, aref, 0.1, "fin span is outside its domain: 0"},
      {fin_set(9, 0.3), std::nullopt, 0.0, 0.1, "reference area is outside its domain: 0"},
      {fin_set(9, 0.3), std::nullopt, aref, 0.1,
       "inconsistent layout: a fin set needs the radius of the body tube it is on"},
      {fin_set(9, 0.3), 0.05, aref, 0.1, "fin cant is outside its domain: 0.3"},
      {fin_set(1, -0.3), 0.05, aref, 0.1, "fin cant is outside its domain: -0.3"},
      {fin_set(1, quiet_nan), 0.05, aref, 0.1, "fin cant is outside its domain: NaN"},
      {fin_set(1, 0.1), -1.0, aref, 0.1,
       "no aerodynamic model: cant on a single fin, whose side force isn't modeled"},
      {fin_set(9, 0.1), -1.0, aref, 0.1, "body radius at the fins is outside its domain: -1"},
      {fin_set(9, 0.1), 0.05, aref, 0.0, "reference diameter is outside its domain: 0"},
      {fin_set(9, 0.1), 0.05, aref, 0.1,
       "fin count (1 to 8 have a normal-force model) is outside its domain: 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(FinSetTerms::create(c.set, c.radius, c.aref_m2, c.diameter)), c.text);
  }
  EXPECT_TRUE(FinSetTerms::create(fin_set(1, 0.0), 0.05, aref, 0.1).has_value());
  // A cant of π/12 ≈ 0.262 is accepted while 0.3 is refused; eight fins on a zero radius are
  // accepted.
  EXPECT_TRUE(FinSetTerms::create(fin_set(2, pi / 12.0), 0.05, aref, 0.1).has_value());
  EXPECT_TRUE(FinSetTerms::create(fin_set(8, 0.0), 0.0, aref, 0.1).has_value());
}

TEST(FinSet, LoadingAndRoll) {
  const double r = 0.05, d = 0.1, cant = 0.02;
  const auto set = FinSetTerms::create(fin_set(4, cant), r, aref, d);
  ASSERT_TRUE(set.has_value()) << error_of(set);
  const double s = 0.08;
  // 1 + 0.05/0.13 ≈ 1.385.
  EXPECT_EQ(set->normal_interference, 1.0 + r / (s + r));
  EXPECT_EQ(set->forcing_interference, *roll_forcing_interference(s, r));
  // The damping factor takes taper as tip chord over root chord, 0.05/0.1 = 0.5.
  EXPECT_EQ(set->damping_interference,
            *roll_damping_interference(s, r, set->fin.outline().tip_chord_m / 0.1));
  EXPECT_NEAR(set->fin.outline().tip_chord_m, 0.05, 1e-16);
  EXPECT_EQ(set->roll_terms, *set->fin.roll_terms_about(r, d));

  for (const double mach : {0.3, 1.1, 2.5}) {
    const Loading one = set->fin.loading_at(mach);
    const SetLoading all = set->loading_at(mach, 0.4);
    // With four fins the normal sum is 2, so the set slope is two interfered fins. The side slope
    // is zero and the centre of pressure is one fin's.
    EXPECT_DOUBLE_EQ(all.normal_slope, one.normal_slope * set->normal_interference * 2.0) << mach;
    EXPECT_EQ(all.side_slope, 0.0);
    EXPECT_EQ(all.cp_x_m, one.cp_x_m);
    const Roll fin_roll = set->fin.roll_with(set->roll_terms, mach);
    const Roll set_roll = set->roll_at(mach);
    // Forcing scales with minus the cant, the interference and the fin count. Damping needs no
    // cant, only count and interference.
    EXPECT_DOUBLE_EQ(set_roll.forcing, -cant * set->forcing_interference * 4.0 * fin_roll.forcing) << mach;
    EXPECT_DOUBLE_EQ(set_roll.damping, 4.0 * set->damping_interference * fin_roll.damping) << mach;
  }
  // Without a body there is no interference at all.
  const auto bare = FinSetTerms::create(fin_set(2), 0.0, aref, d);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->normal_interference, 1.0);
  EXPECT_EQ(bare->forcing_interference, 1.0);
  EXPECT_EQ(bare->damping_interference, 1.0);
  // With two bare fins at π/4, both the normal and side sums come out as one fin's slope.
  const SetLoading two = bare->loading_at(0.5, pi / 4.0);
  const double n1 = bare->fin.loading_at(0.5).normal_slope;
  EXPECT_NEAR(two.normal_slope, n1, 1e-14);
  EXPECT_NEAR(two.side_slope, n1, 1e-14);
}

}  // namespace
}  // namespace qel_aero::fins
