/*
 * Tests the fin geometry and mass models against results worked by hand. Planform tests read the
 * chords at a span station, the area, the centroid and the breakpoints, and check the message
 * validate gives for each kind of bad outline. chord_moments and sector are compared with
 * formulas, either against a fine numerical sum or bit for bit as written. FinSet tests treat a
 * fin and its tab as boxes, turn the fin by a cant, repeat it around the axis, check fillets
 * against a grid integral, refuse bad inputs and place roots on a curved nose profile. Tube fins
 * are checked as hollow cylinders spread around the axis.
 */
#include "qel_design/fins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_design::fins {
namespace {

using Eigen::Vector3d;
using mass::MassProperties;

constexpr double pi = std::numbers::pi;
using support::error_of;
using support::quiet_nan;
// One bulk density for every fin, tab and fillet here, so each expected mass is this density times
// a volume.
constexpr double density_kg_m3 = 1200.0;
const material::Material bulk{"Plywood", material::Bulk{density_kg_m3}};

// Builds a set of count fins, 0.003 m thick, in the bulk material; each test then changes only the
// fields its case needs.
FinSet fin_set(FinPlanform planform, std::uint32_t count = 3) {
  FinSet s;
  s.count = count;
  s.planform = std::move(planform);
  s.thickness_m = 0.003;
  s.material = bulk;
  return s;
}

// A rectangular plate, by hand: dims along body x (radial), y (thickness), z (axial).
MassProperties box(double m, Vector3d centre, double dx, double dy, double dz) {
  MassProperties p;
  p.mass_kg = m;
  p.cg_m = centre;
  // Inertia of a solid box about its own centre, with no products of inertia: each axis takes m(a²
  // + b²)/12 from the other two dimensions.
  p.inertia_kg_m2.diagonal() =
      Vector3d(m * (dy * dy + dz * dz) / 12, m * (dx * dx + dz * dz) / 12, m * (dx * dx + dy * dy) / 12);
  return p;
}

// The tolerance on every inertia entry is relative to the largest expected entry, so small or zero
// off-diagonal terms are held to a fixed absolute bound; the centre uses an absolute 1e-12 m.
void expect_near(const MassProperties& got, const MassProperties& want, double rel, const std::string& what) {
  const double scale = want.inertia_kg_m2.cwiseAbs().maxCoeff();
  EXPECT_NEAR(got.mass_kg, want.mass_kg, rel * want.mass_kg) << what;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.cg_m[i], want.cg_m[i], 1e-12) << what << " cg " << i;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got.inertia_kg_m2(j, k), want.inertia_kg_m2(j, k), rel * scale) << what << " I" << j << k;
}

TEST(FinPlanform, TrapezoidalAndElliptical) {
  const FinPlanform trap = Trapezoidal{0.2, 0.1, 0.1, 0.05};
  std::vector<Chord> chords;
  // At half span the leading edge is swept 0.05 · 0.5 = 0.025 and the chord is 0.2 − 0.1 · 0.5 =
  // 0.15, giving [0.025, 0.175].
  trap.chords_at(0.05, chords);
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_NEAR(chords[0][0], 0.025, 1e-15);
  EXPECT_NEAR(chords[0][1], 0.175, 1e-15);
  // No chord is returned at the tip station or below the root, so the span is open at the tip;
  // each call replaces the vector's contents.
  trap.chords_at(0.1, chords);
  EXPECT_TRUE(chords.empty());
  trap.chords_at(-0.01, chords);
  EXPECT_TRUE(chords.empty());
  const auto g = *trap.geometry();
  // Area is (0.2 + 0.1) / 2 · 0.1 = 0.015.
  EXPECT_NEAR(g.area_m2, 0.015, 1e-16);
  // Centroid by Simpson's rule, exact for these quadratics in the span fraction f.
  const auto mid_moment = [](double f) {
    const double le = 0.05 * f, c = 0.2 - 0.1 * f;
    return c * (2 * le + c) / 2;
  };
  const double x_moment = 0.1 * (mid_moment(0) + 4 * mid_moment(0.5) + mid_moment(1)) / 6;
  EXPECT_NEAR(g.centroid_x_m, x_moment / 0.015, 1e-14);
  // Spanwise centroid of a trapezoid, h(a + 2b) / (3(a + b)), with a the root chord and b the tip
  // chord.
  EXPECT_NEAR(g.centroid_y_m, 0.1 * (0.2 + 2 * 0.1) / (3 * (0.2 + 0.1)), 1e-14);

  // A half-ellipse of root chord 0.12 and span 0.08: area π · c · s / 4, centroid at mid-chord and
  // 4s / (3π) out, and breakpoints at its root and tip only.
  const FinPlanform ellipse = Elliptical{0.12, 0.08};
  const auto e = *ellipse.geometry();
  EXPECT_NEAR(e.area_m2, pi * 0.12 * 0.08 / 4, 1e-13);
  EXPECT_NEAR(e.centroid_x_m, 0.06, 1e-13);
  EXPECT_NEAR(e.centroid_y_m, 4 * 0.08 / (3 * pi), 1e-12);
  EXPECT_EQ(ellipse.root_chord_m(), 0.12);
  EXPECT_EQ(ellipse.span_m(), 0.08);
  EXPECT_EQ(ellipse.breakpoints(), (std::vector<double>{0, 0.08}));
}

TEST(FinPlanform, Freeform) {
  const FinPlanform triangle = Freeform{{{0, 0}, {0.1, 0.1}, {0.2, 0}}, {}};
  // error_of gives its second argument when the call succeeds, so an empty string marks an
  // accepted outline.
  EXPECT_EQ(error_of(triangle.validate(), ""), "");
  const auto g = *triangle.geometry();
  // Area ½ · 0.2 · 0.1 = 0.01, and the centroid is the mean of the three vertices, (0.1, 0.1/3).
  EXPECT_NEAR(g.area_m2, 0.01, 1e-16);
  EXPECT_NEAR(g.centroid_x_m, 0.1, 1e-14);
  EXPECT_NEAR(g.centroid_y_m, 0.1 / 3, 1e-14);
  EXPECT_EQ(triangle.root_chord_m(), 0.2);
  EXPECT_EQ(triangle.span_m(), 0.1);

  // A vertex's station is counted once; a horizontal edge adds no crossing.
  std::vector<Chord> chords;
  const FinPlanform kinked = Freeform{{{0, 0}, {0.02, 0.05}, {0.1, 0.1}, {0.2, 0}}, {}};
  // The station passes through the vertex at (0.02, 0.05), which must give one leading edge at
  // exactly 0.02; the trailing edge is interpolated on the edge from (0.1, 0.1) to (0.2, 0),
  // giving 0.15.
  kinked.chords_at(0.05, chords);
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(chords[0][0], 0.02);
  EXPECT_NEAR(chords[0][1], 0.15, 1e-15);
  const FinPlanform flat_top = Freeform{{{0, 0}, {0.05, 0.1}, {0.15, 0.1}, {0.2, 0}}, {}};
  // At the flat top's own height the station meets only the horizontal edge and its two ends, and
  // no chord results.
  flat_top.chords_at(0.1, chords);
  EXPECT_TRUE(chords.empty());
  // Two lobes give two chords in increasing x.
  const FinPlanform lobes = Freeform{{{0, 0}, {0.05, 0.1}, {0.1, 0.02}, {0.15, 0.1}, {0.2, 0}}, {}};
  lobes.chords_at(0.05, chords);
  ASSERT_EQ(chords.size(), 2u);
  EXPECT_LT(chords[0][1], chords[1][0]);
  // Breakpoints are the distinct vertex heights in increasing order, each listed once although 0
  // and 0.1 each occur twice.
  EXPECT_EQ(lobes.breakpoints(), (std::vector<double>{0, 0.02, 0.1}));
}

TEST(FinPlanform, Refusals) {
  // Each row expects the single message validate gives for one broken rule: a field outside its
  // domain, too few points, an outline running below the root, wrong root ends, misplaced root
  // points, a self-crossing or no area. A NaN in a root point is reported as a span.
  const struct {
    FinPlanform planform;
    std::string error;
  } cases[] = {
      {Trapezoidal{0, 0.1, 0.1, 0}, "fin root chord is outside its domain: 0"},
      {Trapezoidal{0.2, -0.1, 0.1, 0}, "fin tip chord is outside its domain: -0.1"},
      {Trapezoidal{0.2, 0.1, quiet_nan, 0}, "fin span is outside its domain: NaN"},
      {Trapezoidal{0.2, 0.1, 0.1, -std::numeric_limits<double>::infinity()},
       "fin sweep is outside its domain: -inf"},
      {Elliptical{0.2, 0}, "fin span is outside its domain: 0"},
      {Freeform{{{0, 0}, {0.1, 0.1}}, {}},
       "inconsistent geometry: a freeform fin needs at least 3 points, got 2"},
      {Freeform{{{0, 0}, {0.2, 0}, {0.1, 0.1}}, {}},
       "inconsistent geometry: the freeform fin outline runs below its root"},
      {Freeform{{{0, 0}, {0.1, 0.1}, {0, 0.1}}, {}},
       "inconsistent geometry: a freeform fin must start at the root leading edge [0, 0] and end at the root "
       "trailing edge [c, h] with c > 0"},
      {Freeform{{{0.01, 0}, {0.1, 0.1}, {0.2, 0}}, {}},
       "inconsistent geometry: a freeform fin must start at the root leading edge [0, 0] and end at the root "
       "trailing edge [c, h] with c > 0"},
      {Freeform{{{0, 0}, {0.1, 0.1}, {0.2, 0}}, {{0.2, 0}}},
       "inconsistent geometry: a freeform fin's root points must run fore, strictly between its trailing "
       "edge at "
       "x = 0.2 m and its leading edge; one is at x = 0.2 m"},
      {Freeform{{{0, 0}, {0.1, 0.1}, {0.2, 0}}, {{0.15, 0}, {0.16, 0}}},
       "inconsistent geometry: a freeform fin's root points must run fore, strictly between its trailing "
       "edge at "
       "x = 0.2 m and its leading edge; one is at x = 0.16 m"},
      {Freeform{{{0, 0}, {0.1, -0.01}, {0.2, 0}}, {}}, "freeform fin span is outside its domain: -0.01"},
      {Freeform{{{0, 0}, {quiet_nan, 0.1}, {0.2, 0}}, {}}, "freeform fin x is outside its domain: NaN"},
      {Freeform{{{0, 0}, {0.1, 0.1}, {0.2, 0}}, {{0.1, quiet_nan}}},
       "freeform fin span is outside its domain: NaN"},
      {Freeform{{{0, 0}, {0.2, 0.1}, {0, 0.1}, {0.2, 0}}, {}},
       "inconsistent geometry: the freeform fin outline crosses itself (edges 0 and 2)"},
      // A point touching a non-neighbouring edge counts as meeting it.
      {Freeform{{{0, 0}, {0.1, 0.1}, {0.1, 0}, {0.2, 0.1}, {0.2, 0}}, {}},
       "inconsistent geometry: the freeform fin outline crosses itself (edges 1 and 4)"},
      {Freeform{{{0, 0}, {0.1, 0}, {0.2, 0}}, {}}, "inconsistent geometry: the fin has no area"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.planform.validate(), ""), c.error);
}

TEST(ChordMoments, Sections) {
  const Chord chord{0.01, 0.05};
  const double t = 0.004, c = 0.04;
  // A chord of zero length gives all-zero moments.
  EXPECT_EQ(chord_moments(FinCrossSection::Square, {0.05, 0.05}, t), ChordMoments{});
  const auto sq = chord_moments(FinCrossSection::Square, chord, t);
  // The chord [0.01, 0.05] has length c = 0.04 and midpoint 0.03; first is taken about x = 0, not
  // about the chord's start, so it is area · 0.03, and across is the plate's c · t³ / 12.
  EXPECT_NEAR(sq.area, t * c, 1e-18);
  EXPECT_NEAR(sq.first, t * c * 0.03, 1e-18);
  EXPECT_NEAR(sq.across, c * t * t * t / 12, 1e-20);
  const auto af = chord_moments(FinCrossSection::Airfoil, chord, t);
  EXPECT_NEAR(af.area, 0.685083333333333 * c * t, 1e-18);

  // The rounded section against a fine midpoint sum over its half-thickness profile.
  const auto rounded_profile = [](double x, double b, double e, double w) {
    const double rho = w / 2, u = x - b;
    if (u < rho) return std::sqrt(std::max(rho * rho - (rho - u) * (rho - u), 0.0));
    if (u > e - b - rho)
      return std::sqrt(std::max(rho * rho - (u - (e - b - rho)) * (u - (e - b - rho)), 0.0));
    return rho;
  };
  // The width is capped at the chord: at thickness 0.1 against c = 0.04, w is 0.04 and the two end
  // circles meet, making the section a full circle.
  for (const double thick : {0.004, 0.1}) {  // the second is thicker than the chord
    const double w = std::min(thick, c);
    double area = 0, first = 0, second = 0, across = 0;
    // 400000 midpoint strips keep the sums within the 1e-7 relative tolerance; a strip of full
    // thickness 2h contributes (2h)³/12 = 2h³/3 to across.
    const int n = 400000;
    for (int i = 0; i < n; ++i) {
      const double x = 0.01 + c * (i + 0.5) / n, dx = c / n;
      const double h = rounded_profile(x, 0.01, 0.05, w);
      area += 2 * h * dx;
      first += 2 * h * x * dx;
      second += 2 * h * x * x * dx;
      across += 2 * h * h * h / 3 * dx;
    }
    const auto r = chord_moments(FinCrossSection::Rounded, chord, thick);
    EXPECT_NEAR(r.area, area, 1e-7 * area) << thick;
    EXPECT_NEAR(r.area, c * w - (1 - pi / 4) * w * w, 1e-18) << thick;
    EXPECT_NEAR(r.first, first, 1e-7 * first) << thick;
    EXPECT_NEAR(r.second, second, 1e-7 * second) << thick;
    EXPECT_NEAR(r.across, across, 1e-7 * across) << thick;
  }
}

// The airfoil section and the fillet's circular sector are their formulas evaluated as written,
// powers first, bit for bit.
TEST(ChordMoments, AirfoilAsWritten) {
  const struct {
    double b, c, t;
  } cases[] = {{0.01, 0.05, 0.004}, {0.013, 0.071, 0.0031}, {0.2, 0.7, 0.03}, {0.0, 0.37, 0.011}};
  for (const auto& k : cases) {
    // EXPECT_EQ on doubles passes only on identical results, so want evaluates the same
    // expressions in the same order; b is the chord's start and len its length.
    const double b = k.b, t = k.t, len = k.c - k.b;
    const ChordMoments want{0.685083333333333 * t * len,
                            t * (0.685083333333333 * b * len + 0.28803333333333325 * (len * len)),
                            t * (0.1589190476190476 * (len * len * len) + 0.685083333333333 * (b * b) * len +
                                 0.28803333333333325 * 2 * b * (len * len)),
                            0.47288948889445154 * len * (t * t * t) / 12};
    EXPECT_EQ(chord_moments(FinCrossSection::Airfoil, {k.b, k.c}, t), want) << k.b << " " << k.c;
  }
}

TEST(FinSet, SectorAsWritten) {
  const struct {
    double rho, x0, y0, d;
  } cases[] = {
      {0.01, 0.0458, 0.01, -2.9}, {0.013, 0.31, 0.013, -2.0}, {0.7, 1.9, 0.7, -1.9}, {0.03, 0.1, 0.03, -2.6}};
  for (const auto& k : cases) {
    // For d = −2.0, beta = −π/2 + 2.0 ≈ 0.429 rad is the sector's angle. mu = (d − π/2)/2 sets the
    // bisector's direction, whose cosine and sine place g along x and y.
    const double rho = k.rho, beta = -pi / 2 - k.d, mu = (k.d - pi / 2) / 2;
    const double area = rho * rho * beta / 2;
    // g is the sector's first moment about its centre along the bisector: area ρ²β/2 times
    // centroid distance 4ρ·sin(β/2)/(3β).
    const double g = (2.0 / 3.0) * (rho * rho * rho) * std::sin(beta / 2);
    const double rho4 = rho * rho * rho * rho;
    const double cm = std::cos(mu), sm = std::sin(mu), sb = std::sin(beta);
    // The offsets x0 and y0 enter each moment through the parallel-axis sum: the squared offset
    // times the area, plus twice the offset times the first moment, plus the moment about the
    // circle's centre.
    const SectionMoments want{
        area, k.x0 * area + cm * g,
        k.x0 * k.x0 * area + 2 * k.x0 * cm * g + (rho4 / 8) * (beta - sb + 2 * sb * (cm * cm)),
        k.y0 * k.y0 * area + 2 * k.y0 * sm * g + (rho4 / 8) * (beta - sb + 2 * sb * (sm * sm))};
    EXPECT_EQ(sector(rho, k.x0, k.y0, k.d), want) << k.d;
  }
}

TEST(FinSet, SingleFinAgainstHandComputation) {
  const double c = 0.1, s = 0.06, t = 0.003, r = 0.04;
  FinSet plate = fin_set(Trapezoidal{c, c, s, 0}, 1);
  const double m = density_kg_m3 * c * s * t;
  // A fin whose tip chord equals its root and has no sweep is a box s radial, t thick and c axial,
  // centred r + s/2 from the axis and c/2 aft of a leading edge at z = 0.
  expect_near(*plate.single_fin(r), box(m, Vector3d(r + s / 2, 0, -c / 2), s, t, c), 1e-12, "plate");

  // A tab below the root is a second box.
  plate.tab = FinTab{0.01, 0.04, 0.03};
  // The tab's box is 0.01 deep and 0.04 long, starting 0.03 aft of the leading edge, so its centre
  // lies at r − 0.005 and z = −(0.03 + 0.02) = −0.05.
  const double mt = density_kg_m3 * 0.01 * t * 0.04;
  const MassProperties with_tab = MassProperties::combine(
      box(m, Vector3d(r + s / 2, 0, -c / 2), s, t, c), box(mt, Vector3d(r - 0.005, 0, -0.05), 0.01, t, 0.04));
  expect_near(*plate.single_fin(r), with_tab, 1e-12, "plate with tab");

  // A cant turns the fin about its radial line: mass, radial centre and the moment about that
  // line stay.
  FinSet canted = fin_set(Trapezoidal{c, c, s, 0}, 1);
  canted.cant_rad = 0.1;
  const auto straight = *fin_set(Trapezoidal{c, c, s, 0}, 1).single_fin(r);
  const auto turned = *canted.single_fin(r);
  EXPECT_NEAR(turned.mass_kg, straight.mass_kg, 1e-18);
  EXPECT_NEAR(turned.cg_m[0], straight.cg_m[0], 1e-15);
  EXPECT_NEAR(turned.inertia_kg_m2(0, 0), straight.inertia_kg_m2(0, 0), 1e-15);
  // The tilt couples thickness and axis, so a y–z product of inertia appears where the straight
  // fin has none.
  EXPECT_GT(std::fabs(turned.inertia_kg_m2(1, 2)), 1e-12);
}

TEST(FinSet, SetsAroundTheAxis) {
  // Three equal fins 120° apart: their centre falls on the axis, both lateral moments are equal
  // and every product vanishes, while the mass is three times one fin's.
  const auto set = *fin_set(Trapezoidal{0.1, 0.05, 0.06, 0.03}, 3).mass_properties(0.04);
  EXPECT_NEAR(set.cg_m[0], 0, 1e-15);
  EXPECT_NEAR(set.cg_m[1], 0, 1e-15);
  EXPECT_NEAR(set.inertia_kg_m2(0, 0), set.inertia_kg_m2(1, 1), 1e-12 * set.inertia_kg_m2(0, 0));
  EXPECT_NEAR(set.inertia_kg_m2(0, 1), 0, 1e-15);
  EXPECT_NEAR(set.inertia_kg_m2(0, 2), 0, 1e-15);
  EXPECT_NEAR(set.inertia_kg_m2(1, 2), 0, 1e-15);
  EXPECT_NEAR(set.mass_kg, 3 * fin_set(Trapezoidal{0.1, 0.05, 0.06, 0.03}).single_fin(0.04)->mass_kg, 1e-15);
}

TEST(FinSet, Fillets) {
  const double a = 0.04, rf = 0.01, c = 0.1;
  FinSet set = fin_set(Trapezoidal{c, c, 0.06, 0}, 1);
  set.fillet = FinFillet{rf, bulk};
  // The outer result is the error channel; the inner optional is empty when there are no fillets,
  // and otherwise holds the pair on both sides of one fin.
  const auto two = *set.fillets(a);
  ASSERT_TRUE(two.has_value());
  // The section by a fine grid: above the fin's plane, outside the body and the fillet circle,
  // under the line from the axis to the circle's centre.
  const double xc = std::sqrt(a * a + 2 * a * rf);
  double area = 0, moment = 0, jr = 0, jn = 0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = a * 0.9 + (xc - a * 0.9) * (i + 0.5) / n, y = rf * (j + 0.5) / n;
      const double da = (xc - a * 0.9) / n * rf / n;
      if (x * x + y * y < a * a) continue;
      if ((x - xc) * (x - xc) + (y - rf) * (y - rf) < rf * rf) continue;
      if (y > rf * x / xc) continue;
      area += da;
      moment += da * x;
      jr += da * x * x;
      jn += da * y * y;
    }
  }
  // Mass is density times twice the section area times the chord, within 0.2% at this grid's
  // resolution.
  EXPECT_NEAR(two->mass_kg, 2 * density_kg_m3 * area * c, 2e-3 * two->mass_kg);
  EXPECT_NEAR(two->cg_m[0], moment / area, 1e-5);
  EXPECT_EQ(two->cg_m[2], -c / 2);
  const double m = 2 * density_kg_m3 * area * c, cx = moment / area;
  const auto& inertia = two->inertia_kg_m2;
  // Inertias are integrated about the origin over the extrusion from z = −c to 0, where ∫z² dz =
  // c³/3, then moved to the pair's centre by m · c²/4 along z and by m · cx² along x.
  EXPECT_NEAR(inertia(0, 0), 2 * density_kg_m3 * (c * jn + area * c * c * c / 3) - m * c * c / 4,
              3e-3 * inertia(0, 0));
  EXPECT_NEAR(inertia(1, 1), 2 * density_kg_m3 * (c * jr + area * c * c * c / 3) - m * (cx * cx + c * c / 4),
              3e-3 * inertia(1, 1));
  EXPECT_NEAR(inertia(2, 2), 2 * density_kg_m3 * c * (jr + jn) - m * cx * cx, 3e-3 * inertia(2, 2));
  EXPECT_NEAR(inertia(0, 2), 0, 1e-12 * inertia(2, 2));

  // A zero fillet radius or a zero body radius yields no fillets rather than an error.
  set.fillet->radius_m = 0;
  EXPECT_FALSE(set.fillets(a)->has_value());
  set.fillet->radius_m = rf;
  EXPECT_FALSE(set.fillets(0)->has_value());
  // single_fin includes the fillet pair's mass on top of the bare fin's.
  EXPECT_EQ(set.single_fin(a)->mass_kg,
            fin_set(Trapezoidal{c, c, 0.06, 0}, 1).single_fin(a)->mass_kg + two->mass_kg);
  // A body radius of rf / 1001 makes the ratio 1001, one past the limit of 1000.
  EXPECT_EQ(error_of(set.fillets(rf / 1001)),
            "fin fillet radius over the body radius (at most 1000) is outside its domain: 1001");
  // Only a bulk material is accepted for a fillet.
  set.fillet->material = material::Material{"Nylon", material::Surface{0.05}};
  EXPECT_EQ(error_of(set.fillets(a)), "fin fillet needs a bulk material, but Nylon is a surface material");
}

TEST(FinSet, Refusals) {
  const auto base = [] { return fin_set(Trapezoidal{0.2, 0.1, 0.1, 0.05}); };
  FinSet many = base();
  many.count = 65;
  FinSet none = base();
  none.count = 0;
  FinSet thin = base();
  thin.thickness_m = 0;
  FinSet cant = base();
  cant.cant_rad = quiet_nan;
  FinSet deep_tab = base();
  deep_tab.tab = FinTab{0.03, 0.05, 0.02};
  FinSet long_tab = base();
  // Tabs ending 1e-12 past the 0.2 m root are refused, and those ending 1e-13 past are accepted,
  // so the check allows a tolerance between the two.
  long_tab.tab = FinTab{0.01, 0.1, 0.1 + 1e-12};
  FinSet edge_tab = base();
  edge_tab.tab = FinTab{0.01, 0.1, 0.1 + 1e-13};
  FinSet early_tab = base();
  early_tab.tab = FinTab{0.01, 0.1, -0.001};
  FinSet fillet = base();
  fillet.fillet = FinFillet{-0.001, bulk};
  FinSet surface = base();
  surface.material = material::Material{"Nylon", material::Surface{0.05}};
  const struct {
    const FinSet& set;
    double body_radius;
    std::string error;
  } cases[] = {
      {many, 0.02, "fin count (1 to 64) is outside its domain: 65"},
      {none, 0.02, "fin count (1 to 64) is outside its domain: 0"},
      {thin, 0.02, "fin thickness is outside its domain: 0"},
      {cant, 0.02, "fin cant is outside its domain: NaN"},
      {deep_tab, 0.02, "inconsistent geometry: a fin tab must reach no deeper than the body radius (0.02 m)"},
      {long_tab, 0.02, "inconsistent geometry: a fin tab must lie along the root chord (0.2 m)"},
      {edge_tab, 0.02, "accepted"},
      {early_tab, 0.02, "inconsistent geometry: a fin tab must lie along the root chord (0.2 m)"},
      {fillet, 0.02, "fin fillet radius is outside its domain: -0.001"},
      {surface, 0.02, "fin set needs a bulk material, but Nylon is a surface material"},
      {base(), -0.02, "fin body radius is outside its domain: -0.02"},
  };
  // With one argument, error_of gives accepted on success, which the edge_tab row expects.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.set.mass_properties(c.body_radius)), c.error);
}

TEST(FinSet, Roots) {
  const auto nose = *shapes::Profile::nose(shapes::Ogive{1}, 0.3, 0.05);
  // A level root on a nose cone stands off its curved surface.
  const FinSet level = fin_set(Trapezoidal{0.05, 0.03, 0.04, 0.02});
  // A straight root at x = 0.2 leaves a gap under the curved surface and is refused. At 0.26 the
  // 0.05 m root runs to 0.31, past the end of the 0.3 m body.
  EXPECT_TRUE(error_of(level.root_radius_on(nose, 0.2))
                  .starts_with("inconsistent geometry: a fin set's root stands 0.00"));
  EXPECT_EQ(
      error_of(level.root_radius_on(nose, 0.26)),
      "inconsistent geometry: a fin set's root runs from 0.26 m to 0.31 m along a body 0.3 m long; on a "
      "nose cone or a transition it must stay on it");
  FinSet tabbed = level;
  tabbed.tab = FinTab{0.005, 0.02, 0.01};
  // A tab or fillet is refused on a nose cone even when the root itself would fit.
  EXPECT_EQ(
      error_of(tabbed.root_radius_on(nose, 0.2)),
      "inconsistent geometry: a fin set on a nose cone or a transition with a tab or a fillet: their models "
      "take a body tube");

  // A freeform root drawn along the surface through enough points is accepted.
  const double x0 = 0.2, c = 0.06;
  // rise(x) is the surface height at x aft of the root's start, measured from the surface height
  // at the start, so the drawn points follow the profile.
  const auto rise = [&](double x) { return nose.radius_m(x0 + x) - nose.radius_m(x0); };
  Freeform drawn{{{0, 0}, {0.03, 0.06}, {c, rise(c)}}, {}};
  // Eleven root points from 11c/12 down to c/12 run fore from the trailing edge, the order
  // validate demands.
  for (int i = 11; i >= 1; --i) drawn.root_m.push_back({c * i / 12, rise(c * i / 12)});
  const FinSet on_surface = fin_set(drawn);
  const auto radius = on_surface.root_radius_on(nose, x0);
  ASSERT_TRUE(radius.has_value()) << radius.error().to_string();
  // The root radius is the body's radius at the leading edge station x0.
  EXPECT_EQ(*radius, nose.radius_m(x0));
  // Through its two ends only, it cuts across the curve.
  const FinSet coarse = fin_set(Freeform{{{0, 0}, {0.03, 0.06}, {c, rise(c)}}, {}});
  EXPECT_TRUE(
      error_of(coarse.root_radius_on(nose, x0))
          .starts_with("inconsistent geometry: a fin set's root cuts across the curved surface it sits on "
                       "between its points, by "))
      << error_of(coarse.root_radius_on(nose, x0));
  EXPECT_TRUE(
      error_of(coarse.root_radius_on(nose, x0))
          .ends_with("% of the fin's area, more than 0.1%: draw it through more points on the surface"));

  // A trapezoidal root is level, so it passes.
  EXPECT_EQ(error_of(level.check_level_root(), ""), "");
  // This outline ends at height 0.001, not 0, so a body tube refuses it.
  const FinSet raised = fin_set(Freeform{{{0, 0}, {0.05, 0.05}, {0.1, 0.001}}, {}});
  EXPECT_EQ(
      error_of(raised.check_level_root(), ""),
      "inconsistent geometry: a fin set on a body tube needs a level root: a freeform outline that ends at h "
      "= 0, with every root point there too");
  // root_points runs from leading to trailing edge: both ends plus the 11 drawn points, 13 in all.
  EXPECT_EQ(on_surface.root_points().front(), (Point{0, 0}));
  EXPECT_EQ(on_surface.root_points().back(), (Point{c, rise(c)}));
  EXPECT_EQ(on_surface.root_points().size(), 13u);
}

TEST(TubeFinSet, Mass) {
  const TubeFinSet tubes{3, 0.05, 0.01, 0.001, 0, bulk};
  // Each tube is a hollow cylinder 0.05 long, with outer radius 0.01 and a 0.001 wall, so its
  // inner radius is 0.009 and its mass is ρ · L · π(ro² − ri²).
  const double ri = 0.009, m = density_kg_m3 * 0.05 * pi * (0.01 * 0.01 - ri * ri);
  // The transverse and axial moments of a hollow cylinder about its own centre.
  const double transverse = m * (0.05 * 0.05 / 12 + (0.01 * 0.01 + ri * ri) / 4);
  const double axial = m * (0.01 * 0.01 + ri * ri) / 2;
  // Each tube's axis lies at the body radius plus the outer radius from the body axis.
  const double arm = 0.04 + 0.01;
  // Three copies 120° apart: Σ sin² = Σ cos² = 3/2 for the offsets' share of the lateral moments.
  MassProperties want;
  want.mass_kg = 3 * m;
  // The set's centre is on the axis, half the tube length aft.
  want.cg_m = Vector3d(0, 0, -0.025);
  const double lateral = 3 * transverse + 1.5 * m * arm * arm;
  want.inertia_kg_m2.diagonal() = Vector3d(lateral, lateral, 3 * (axial + m * arm * arm));
  expect_near(*tubes.mass_properties(0.04), want, 1e-12, "tube fins");
  EXPECT_EQ(error_of(TubeFinSet{0, 0.05, 0.01, 0.001, 0, bulk}.mass_properties(0.04)),
            "tube fin count (1 to 64) is outside its domain: 0");
  // A wall thicker than the outer radius would leave a negative inner radius, and is refused.
  EXPECT_EQ(error_of(TubeFinSet{3, 0.05, 0.01, 0.02, 0, bulk}.mass_properties(0.04)),
            "inconsistent geometry: tube fin: wall thickness 0.02 m exceeds the outer radius 0.01 m");
}

}  // namespace
}  // namespace qel_design::fins
