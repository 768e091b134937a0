/*
 * Derives one fin's planform figures and polygon outline, its normal-force slope and centre of
 * pressure at a Mach number, and its roll forcing and damping, then scales these to a whole fin
 * set with body interference, crowding and roll-orientation factors. Trapezoidal and elliptical
 * planforms have closed forms; freeform ones are integrated by Gauss quadrature over spanwise
 * pieces, and the outline's moments come from shoelace sums, optionally clipped to one side of a
 * Mach line. FinAero::create fixes a supersonic start Mach and stores the loading at Mach 0.8 and
 * at that start. loading_at and roll_with then use a subsonic formula up to 0.8, a supersonic one
 * from the start, and a linear blend of the two stored ends between them. FinSetTerms::create
 * checks the set and captures every factor once, so its loading_at and roll_at only combine them
 * with the one fin's results.
 */
#include "qel_aero/fins.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <variant>

#include "qel_text/try.hpp"

namespace qel_aero::fins {

namespace {

constexpr double pi = std::numbers::pi;
using qel_design::fins::Chord;

// Running shoelace sums of a closed polygon: with k = x0·y1 − x1·y0 per edge, the area is
// Σk/2, ∫x dA = Σ(x0 + x1)k/6, ∫y dA = Σ(y0 + y1)k/6 and ∫y² dA = Σ(y0² + y0·y1 + y1²)k/12,
// each signed by the winding.
struct Shoelace {
  // Raw sums without their divisors; moments() applies 2, 6, 6 and 12 and the winding's sign.
  double k = 0;
  double kx = 0;
  double ky = 0;
  double kyy = 0;

  // Adds one directed edge; a polygon's sums are complete only once its closing edge, last vertex
  // back to first, has been added too.
  void add_edge(double x0, double y0, double x1, double y1) {
    const double ki = x0 * y1 - x1 * y0;
    k += ki;
    kx += (x0 + x1) * ki;
    ky += (y0 + y1) * ki;
    kyy += (y0 * y0 + y0 * y1 + y1 * y1) * ki;
  }

  // The sign of k turns a clockwise polygon's negative sums positive, so the area is never
  // negative; e.g. the square (0,0),(1,0),(1,1),(0,1) gives k = 2 and area 1 whichever way round
  // it is walked.
  ClippedMoments moments() const {
    const double sign = k < 0.0 ? -1.0 : 1.0;
    return {sign * k / 2.0, sign * kx / 6.0, sign * ky / 6.0, sign * kyy / 12.0};
  }
};

using error::finite_non_negative;
using error::finite_positive;
using error::require;

std::unexpected<AeroError> domain(std::string_view quantity, double value) {
  return std::unexpected(AeroError::domain(quantity, value));
}

// The figures of the chord intervals that a freeform outline cuts at one height.
struct Station {
  // Sum of all the intervals' lengths, so gaps between intervals are left out.
  double chord_sum = 0;
  // From the first interval's leading edge to the last one's trailing edge, gaps included.
  double outer_chord = 0;
  double leading = 0;   // of the first interval
  double trailing = 0;  // of the last
};

// Integrates piece by piece between the planform's breakpoints with three-point Gauss–Legendre
// quadrature, exact for an integrand that is a polynomial of degree five or less on each piece.
// The area integrates the summed chord; the mean chord and its leading-edge x and span station are
// ∫c²/∫c, ∫x_le·c/∫c and ∫y·c/∫c over the outer chord.
std::expected<FinGeometry, AeroError> freeform_geometry(const FinPlanform& planform) {
  const double span = planform.span_m();
  const std::vector<double> breaks = planform.breakpoints();
  std::vector<Chord> chords;
  const auto station_at = [&](double y) -> std::expected<Station, AeroError> {
    // The one vector is handed to every station; its intervals are read as ordered fore to aft,
    // the front one giving the leading edge and the back one the trailing edge.
    planform.chords_at(y, chords);
    // A height inside the span with no chord fails with a Domain error naming that height.
    if (chords.empty()) return domain("freeform fin height without a chord", y);
    Station s;
    for (const Chord& c : chords) s.chord_sum += c[1] - c[0];
    s.leading = chords.front()[0];
    s.trailing = chords.back()[1];
    s.outer_chord = s.trailing - s.leading;
    return s;
  };

  const double node = std::sqrt(3.0 / 5.0);
  double area = 0, i1 = 0, i2 = 0, ix = 0, iy = 0;
  double mid_sweep = 0, leading_sweep = 0, trailing_sweep = 0;
  for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
    const double ya = breaks[b];
    const double yb = breaks[b + 1];
    // Pieces thinner than span·1e-12 add nothing, so repeated breakpoints are skipped without
    // sampling a degenerate piece.
    if (yb - ya <= span * 1e-12) continue;
    const double m = (ya + yb) / 2.0;
    const double h = (yb - ya) / 2.0;
    // Nodes at m and m ± h·√(3/5) with weights 5h/9, 8h/9 and 5h/9; e.g. the piece [0, 0.1]
    // samples 0.01127, 0.05 and 0.08873 with weights 0.02778, 0.04444 and 0.02778, which sum to
    // its width 0.1.
    const double ys[3] = {m - h * node, m, m + h * node};
    const double ws[3] = {(5.0 / 9.0) * h, (8.0 / 9.0) * h, (5.0 / 9.0) * h};
    Station at[3];
    for (int i = 0; i < 3; ++i) {
      QEL_TRY(s, station_at(ys[i]));
      at[i] = s;
      area += ws[i] * s.chord_sum;
      i1 += ws[i] * s.outer_chord;
      i2 += ws[i] * (s.outer_chord * s.outer_chord);
      ix += ws[i] * (s.leading * s.outer_chord);
      iy += ws[i] * (ys[i] * s.outer_chord);
    }
    // Each edge's sweep comes from the outer two nodes, so no station sits on a breakpoint;
    // atan2(dx, dy) is the angle from the span direction, positive when the edge runs aft with
    // height.
    const double dy = ys[2] - ys[0];
    const double width = yb - ya;
    const double mid1 = (at[0].leading + at[0].trailing) / 2.0;
    const double mid3 = (at[2].leading + at[2].trailing) / 2.0;
    // Weighting by the piece's width and dividing by the span at the end gives a span-averaged
    // angle.
    mid_sweep += std::atan2(mid3 - mid1, dy) * width;
    leading_sweep += std::atan2(at[2].leading - at[0].leading, dy) * width;
    trailing_sweep += std::atan2(at[2].trailing - at[0].trailing, dy) * width;
  }
  // A NaN sum fails here too, since each comparison is then false.
  if (!(area > 0.0 && span > 0.0 && i1 > 0.0)) return domain("fin area", area);
  return FinGeometry{span,    area,    mid_sweep / span, leading_sweep / span, trailing_sweep / span,
                     i2 / i1, ix / i1, iy / i1};
}

}  // namespace

// ---- Geometry ----

std::expected<FinGeometry, AeroError> FinGeometry::from_planform(const FinPlanform& planform) {
  QEL_TRY_VOID(planform.validate());
  if (const auto* t = std::get_if<qel_design::fins::Trapezoidal>(&planform.variant())) {
    const double cr = t->root_chord_m, ct = t->tip_chord_m, s = t->span_m, xs = t->sweep_m;
    // The span station of the mean chord; e.g. root 0.1, tip 0.05 and span 0.06 give y_mac =
    // 0.0267 and a mean chord of 0.0778.
    const double y_mac = (s / 3.0) * (cr + 2.0 * ct) / (cr + ct);
    // Fields in order: span, area, mid-chord, leading-edge and trailing-edge sweeps, mean chord,
    // its leading-edge x and its span station. The leading edge is straight from 0 at the root to
    // xs at the tip, so its x at y_mac is xs·y_mac/s.
    return FinGeometry{s,
                       (cr + ct) * s / 2.0,
                       std::atan2(xs + ct / 2.0 - cr / 2.0, s),
                       std::atan2(xs, s),
                       std::atan2(xs + ct - cr, s),
                       (2.0 / 3.0) * (cr * cr + cr * ct + ct * ct) / (cr + ct),
                       xs * y_mac / s,
                       y_mac};
  }
  if (const auto* e = std::get_if<qel_design::fins::Elliptical>(&planform.variant())) {
    const double cr = e->root_chord_m, s = e->span_m;
    // h is the span average of 1/cos of the leading edge's sweep's complement; its series
    // near a semicircle (cr = 2s) avoids 0/0.
    const double t = cr / (2.0 * s);
    // u > 0 when the root chord is shorter than twice the span (acos branch) and u < 0 when it is
    // longer (acosh branch); both tend to 1 as u → 0, and the series 1 + u/6 + 3u²/40 matches them
    // there.
    const double u = 1.0 - t * t;
    double h;
    if (std::fabs(u) < 1e-6) {
      h = 1.0 + u / 6.0 + 0.075 * (u * u);
    } else if (u > 0.0) {
      h = std::acos(t) / std::sqrt(u);
    } else {
      h = std::acosh(t) / std::sqrt(-u);
    }
    // ∫c²/∫c of an elliptical chord; e.g. a root of 0.1 m gives 0.0849 m. The outline is symmetric
    // about the half-root line, so the mid-chord sweep is 0 and the trailing-edge sweep is the
    // leading-edge sweep with its sign turned.
    const double mac = 8.0 * cr / (3.0 * pi);
    return FinGeometry{s,
                       (pi / 4.0) * cr * s,
                       0.0,
                       pi / 2.0 - h,
                       -(pi / 2.0 - h),
                       mac,
                       (cr - mac) / 2.0,
                       4.0 * s / (3.0 * pi)};
  }
  return freeform_geometry(planform);
}

// ---- Outline ----

std::expected<FinOutline, AeroError> FinOutline::from_planform(const FinPlanform& planform) {
  QEL_TRY_VOID(planform.validate());
  FinOutline out;
  if (const auto* t = std::get_if<qel_design::fins::Trapezoidal>(&planform.variant())) {
    // Root leading edge at the origin, then tip leading, tip trailing and root trailing; the
    // shoelace loops close the last point back to the first.
    out.points = {{0.0, 0.0},
                  {t->sweep_m, t->span_m},
                  {t->sweep_m + t->tip_chord_m, t->span_m},
                  {t->root_chord_m, 0.0}};
  } else if (const auto* e = std::get_if<qel_design::fins::Elliptical>(&planform.variant())) {
    out.points.reserve(257);
    // 257 points from the root leading edge (θ = 0) over the tip (θ = π/2, x = cr/2) to the root
    // trailing edge (θ = π).
    for (int i = 0; i <= 256; ++i) {
      const double theta = static_cast<double>(i) * pi / 256.0;
      out.points.push_back({e->root_chord_m / 2.0 * (1.0 - std::cos(theta)), e->span_m * std::sin(theta)});
    }
  } else {
    const auto& f = std::get<qel_design::fins::Freeform>(planform.variant());
    // The freeform outline followed by its root points, together one closed polygon.
    out.points = f.points_m;
    out.points.insert(out.points.end(), f.root_m.begin(), f.root_m.end());
  }

  out.span_m = -std::numeric_limits<double>::infinity();
  for (const Point& p : out.points) out.span_m = std::max(out.span_m, p[1]);
  // Points within a relative 1e-12 of the top count as the tip. An elliptical outline reaches it
  // only at θ = π/2, since its neighbours sit about 7.5e-5 lower, so its tip chord is 0.
  const double tip_level = out.span_m * 0.999999999999;
  double tip_first = std::numeric_limits<double>::infinity();
  double tip_last = -std::numeric_limits<double>::infinity();
  for (const Point& p : out.points) {
    if (p[1] < tip_level) continue;
    tip_first = std::min(tip_first, p[0]);
    tip_last = std::max(tip_last, p[0]);
  }
  out.tip_x_m = tip_first;
  out.tip_chord_m = tip_last - tip_first;

  Shoelace sums;
  const std::size_t n = out.points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = out.points[i];
    const Point& b = out.points[(i + 1) % n];
    sums.add_edge(a[0], a[1], b[0], b[1]);
  }
  out.area_m2 = std::fabs(sums.k) / 2.0;
  // The winding sign cancels in the ratio (kx/6)/(k/2) = kx/(3k); a zero k gives NaN here, and the
  // area check below rejects that outline.
  out.centroid_x_m = sums.kx / (6.0 * sums.k / 2.0);
  // An outline with no points leaves tip_x infinite and fails here, as does one of zero area.
  if (!std::isfinite(out.tip_x_m) || !(out.area_m2 > 0.0)) return domain("fin area", out.area_m2);
  return out;
}

// Shifting every y by r measures the outline from the axis instead of from the fin root. The
// result holds the first and second moments about the axis, the first about the axis again, and
// the first about the root.
std::array<double, 4> FinOutline::axis_moments(double r) const {
  Shoelace shifted;
  Shoelace own;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    shifted.add_edge(a[0], a[1] + r, b[0], b[1] + r);
    own.add_edge(a[0], a[1], b[0], b[1]);
  }
  const ClippedMoments about_axis = shifted.moments();
  return {about_axis.first_y_m3, about_axis.second_y_m4, about_axis.first_y_m3, own.moments().first_y_m3};
}

// Clips the polygon, reflected across the root when side is −1, to where line gives zero or more
// in a single half-plane pass, and returns the kept part's moments.
ClippedMoments clipped_moments(std::span<const Point> points, double side, const MachLine& line) {
  // The kept polygon's vertices stream through: each is joined to the one before, and the
  // last to the first at the end.
  Shoelace sums;
  bool any = false;
  double first_x = 0, first_y = 0, last_x = 0, last_y = 0;
  const auto emit = [&](double x, double y) {
    if (any) {
      sums.add_edge(last_x, last_y, x, y);
    } else {
      first_x = x;
      first_y = y;
      any = true;
    }
    last_x = x;
    last_y = y;
  };
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % n];
    const double ya = side * a[1];
    const double yb = side * b[1];
    const double ga = line(a[0], ya);
    const double gb = line(b[0], yb);
    if (ga >= 0.0) emit(a[0], ya);
    // An edge whose ends lie on opposite sides adds its crossing point, found by interpolating the
    // line's values linearly along the edge.
    if ((ga >= 0.0) != (gb >= 0.0)) {
      const double f = ga / (ga - gb);
      emit(a[0] + f * (b[0] - a[0]), ya + f * (yb - ya));
    }
  }
  // When nothing is kept the moments are all zero; a single kept vertex also gives zero area,
  // through its one edge back to itself.
  if (!any) return {};
  sums.add_edge(last_x, last_y, first_x, first_y);
  return sums.moments();
}

// The part of the fin, and of its mirror across the root, that lies inside the tip's Mach line is
// counted, and half of that area is taken off the lifting area at 4/β per unit area. The centre of
// pressure removes the same part's moment from the fin's. With nothing inside, the whole fin acts
// at its centroid.
Loading FinOutline::supersonic(double beta, double reference_area_m2) const {
  const MachLine line = tip_cone(beta);
  const ClippedMoments own = clipped_moments(points, 1.0, line);
  const ClippedMoments mirror = clipped_moments(points, -1.0, line);
  const double cone_area = own.area_m2 + mirror.area_m2;
  double cone_x = tip_x_m;
  double lost = 0.0;
  if (cone_area > 0.0) {
    cone_x = (own.first_x_m3 + mirror.first_x_m3) / cone_area;
    lost = cone_area / 2.0;
  }
  return {(4.0 / beta) * (area_m2 - lost) / reference_area_m2,
          (area_m2 * centroid_x_m - cone_x * lost) / (area_m2 - lost)};
}

// ---- One fin ----

std::expected<FinAero, AeroError> FinAero::create(const FinPlanform& planform, double reference_area_m2) {
  QEL_TRY_VOID(require(finite_positive(reference_area_m2), "reference area", reference_area_m2));
  QEL_TRY(geometry, FinGeometry::from_planform(planform));
  QEL_TRY(outline, FinOutline::from_planform(planform));

  FinAero fin;
  fin.geometry_ = geometry;
  fin.outline_ = std::move(outline);
  fin.reference_area_m2_ = reference_area_m2;
  // The area projected normal to the mid-chord line, which sets q in subsonic().
  fin.chord_area_m2_ = geometry.area_m2 * std::cos(geometry.mid_chord_sweep_rad);

  // Aspect ratio of the two-panel pair, 2s²/A.
  const double aspect = 2.0 * geometry.span_m * geometry.span_m / geometry.area_m2;
  const double tip_ratio = fin.outline_.tip_chord_m / (2.0 * fin.outline_.span_m);
  // Candidates for the Mach number from which the supersonic formula holds; the largest wins and
  // the result is never below 1.2. E.g. a 45° leading edge gives 1.414, so β = 1.
  const double candidates[5] = {
      1.0 / std::cos(geometry.leading_edge_sweep_rad), 1.2, 1.0 / std::cos(geometry.trailing_edge_sweep_rad),
      std::sqrt(1.0 / (aspect * aspect) + 1.0), std::sqrt(tip_ratio * tip_ratio + 1.0)};
  double start = 1.2;
  for (const double c : candidates) {
    if (c > start) start = c;  // NaN never wins
  }
  // The start Mach, its β and the loading at both blend ends are fixed here, so loading_at and
  // roll_with only interpolate between 0.8 and the start.
  fin.supersonic_start_ = start;
  fin.beta_start_ = std::sqrt(start * start - 1.0);
  fin.at_supersonic_start_ = fin.outline_.supersonic(fin.beta_start_, reference_area_m2);
  fin.at_subsonic_ = fin.subsonic(0.8);
  return fin;
}

Loading FinAero::subsonic(double mach) const {
  // β is real only up to Mach 1; every caller here passes Mach 0.8 or less.
  const double beta = std::sqrt(1.0 - mach * mach);
  const double s2 = geometry_.span_m * geometry_.span_m;
  const double q = beta * s2 / chord_area_m2_;
  // Normal-force slope on the reference area, acting at the quarter point of the mean chord.
  return {2.0 * pi * s2 / reference_area_m2_ / (1.0 + std::sqrt(1.0 + q * q)),
          geometry_.mac_leading_edge_x_m + geometry_.mac_m / 4.0};
}

// 0 at Mach 0.8 and 1 at the supersonic start; e.g. a start of 1.414 and Mach 1.1 give 0.489.
double FinAero::blend_fraction(double mach) const { return (mach - 0.8) / (supersonic_start_ - 0.8); }

namespace {
double blend(double a, double b, double f) { return a * (1.0 - f) + b * f; }
}  // namespace

// Subsonic up to 0.8, supersonic from the start Mach, and between them a linear blend of the two
// stored ends, which keeps the result continuous at both joins.
Loading FinAero::loading_at(double mach) const {
  if (mach <= 0.8) return subsonic(mach);
  if (mach >= supersonic_start_) return outline_.supersonic(std::sqrt(mach * mach - 1.0), reference_area_m2_);
  const double f = blend_fraction(mach);
  return {blend(at_subsonic_.normal_slope, at_supersonic_start_.normal_slope, f),
          blend(at_subsonic_.cp_x_m, at_supersonic_start_.cp_x_m, f)};
}

// Forcing takes the arm r plus the mean chord's span station; damping scales the slope by the
// second moment about the axis, divided by the fin area and d².
Roll FinAero::subsonic_roll(double slope, double r, double d, double second_moment) const {
  return {(r + geometry_.mac_span_station_m) * slope / d,
          -2.0 * slope * second_moment / (geometry_.area_m2 * (d * d))};
}

// The moments of the fin's and its mirror's area inside the tip's Mach line are moved from the
// root to the axis by the parallel-axis terms in r. Half of each is taken off the whole fin's
// moments before scaling by the lift per area, 4/β over the reference area.
Roll FinAero::supersonic_roll(double beta, double r, double d, double first_moment,
                              double second_moment) const {
  const MachLine line = outline_.tip_cone(beta);
  const ClippedMoments own = clipped_moments(outline_.points, 1.0, line);
  const ClippedMoments mirror = clipped_moments(outline_.points, -1.0, line);
  // The mirror's y' is −y: its moments about the axis turn sign where y' enters once.
  const double first_cones = (own.first_y_m3 + r * own.area_m2) + (r * mirror.area_m2 - mirror.first_y_m3);
  const double second_cones = (own.second_y_m4 + r * r * own.area_m2 + 2.0 * r * own.first_y_m3) +
                              (mirror.second_y_m4 + r * r * mirror.area_m2 - 2.0 * r * mirror.first_y_m3);
  const double lift = (4.0 / beta) / reference_area_m2_;
  return {lift * (first_moment - first_cones / 2.0) / d,
          -2.0 * lift * (second_moment - second_cones / 2.0) / (d * d)};
}

// Stores the roll figures at both blend ends, Mach 0.8 and the supersonic start, plus the radius,
// diameter and axis moments that roll_with needs to recompute them outside the blend.
std::expected<FinRollTerms, AeroError> FinAero::roll_terms_about(double r, double d) const {
  QEL_TRY_VOID(require(std::isfinite(r), "fin root offset from the axis", r));
  QEL_TRY_VOID(require(finite_positive(d), "reference diameter", d));
  const std::array<double, 4> moments = outline_.axis_moments(r);
  const double f1 = moments[0];
  const double f2 = moments[1];
  const double n08 = at_subsonic_.normal_slope;
  const Roll star = supersonic_roll(beta_start_, r, d, f1, f2);
  // The subsonic damping reduces to −2·n08·f2/(A·d²), the same as subsonic_roll gives at Mach 0.8.
  return FinRollTerms{
      (r + geometry_.mac_span_station_m) * n08 / d,
      -2.0 * (reference_area_m2_ * n08 / geometry_.area_m2) * f2 / (reference_area_m2_ * (d * d)),
      star.forcing,
      star.damping,
      r,
      d,
      f1,
      f2};
}

Roll FinAero::roll_with(const FinRollTerms& terms, double mach) const {
  // Below 0.8 the slope is recomputed at the actual Mach; the stored subsonic terms serve only as
  // a blend end.
  if (mach <= 0.8) {
    return subsonic_roll(subsonic(mach).normal_slope, terms.root_offset_m, terms.reference_diameter_m,
                         terms.second_moment_m4);
  }
  if (mach >= supersonic_start_) {
    return supersonic_roll(std::sqrt(mach * mach - 1.0), terms.root_offset_m, terms.reference_diameter_m,
                           terms.first_moment_m3, terms.second_moment_m4);
  }
  const double f = blend_fraction(mach);
  return {blend(terms.forcing_subsonic, terms.forcing_supersonic, f),
          blend(terms.damping_subsonic, terms.damping_supersonic, f)};
}

// ---- Interference ----

namespace {

// τ = (s + r)/r, held where the formulas stay finite.
double radius_ratio(double span, double radius) { return std::clamp((span + radius) / radius, 1.001, 1e6); }

std::expected<void, AeroError> check_span_and_radius(double span, double radius) {
  QEL_TRY_VOID(require(finite_positive(span), "fin span", span));
  return require(finite_non_negative(radius), "body radius at the fins", radius);
}

}  // namespace

// With no body radius the factor is 1. Otherwise τ is clamped by radius_ratio to [1.001, 1e6] so
// that τ − 1 and the logarithms stay away from zero; e.g. span 0.05 and radius 0.025 give τ = 3.
std::expected<double, AeroError> roll_forcing_interference(double s, double r) {
  QEL_TRY_VOID(check_span_and_radius(s, r));
  if (r == 0.0) return 1.0;
  const double tau = radius_ratio(s, r);
  const double t2 = tau * tau;
  const double a = std::asin((t2 - 1.0) / (t2 + 1.0));
  const double p = (t2 + 1.0) * (t2 + 1.0) / (t2 * ((tau - 1.0) * (tau - 1.0)));
  const double q = (tau + 1.0) / (tau * (tau - 1.0));
  return ((pi * pi / 4.0) * ((tau + 1.0) * (tau + 1.0)) / t2 + pi * p * a - 2.0 * pi * q + p * (a * a) -
          4.0 * q * a + 8.0 / ((tau - 1.0) * (tau - 1.0)) * std::log((t2 + 1.0) / (2.0 * tau))) /
         (pi * pi);
}

// Uses the same τ. FinSetTerms::create passes the tip chord over the root chord as the taper, and
// zero radius again gives 1.
std::expected<double, AeroError> roll_damping_interference(double s, double r, double taper) {
  QEL_TRY_VOID(check_span_and_radius(s, r));
  QEL_TRY_VOID(require(finite_non_negative(taper), "fin taper ratio", taper));
  if (r == 0.0) return 1.0;
  const double tau = radius_ratio(s, r);
  return 1.0 + ((tau - taper) / tau - (1.0 - taper) * std::log(tau) / (tau - 1.0)) /
                   ((tau + 1.0) * (tau - taper) / 2.0 - (1.0 - taper) * (tau * tau + tau + 1.0) / 3.0);
}

// ---- Fin sets ----

std::expected<double, AeroError> count_factor(std::uint32_t count) {
  // Counts 1 to 4 give 1 and counts 5 to 8 a reduction, e.g. 6 fins give 0.913; 0 or more than 8
  // fails with a Domain error.
  static constexpr double crowded[4] = {0.948, 0.913, 0.854, 0.81};
  if (count >= 1 && count <= 4) return 1.0;
  if (count >= 5 && count <= 8) return crowded[count - 5];
  return domain("fin count (1 to 8 have a normal-force model)", static_cast<double>(count));
}

// 1 + r/(s + r): e.g. span 0.05 and radius 0.025 give 1.333, and zero radius gives 1.
double normal_force_interference(double span_m, double body_radius_m) {
  return 1.0 + body_radius_m / (span_m + body_radius_m);
}

// For three or more evenly spaced fins, sin²θ sums to exactly N/2 and the cross terms cancel,
// whatever the roll. One or two fins depend on their angle to the flow: two fins at base angle 0
// with no flow roll both have sin θ = 0 and carry no normal force.
Orientation orientation_sums(std::uint32_t count, double base_angle_rad, double flow_roll_rad) {
  if (count >= 3) return {static_cast<double>(count) / 2.0, 0.0};
  Orientation out;
  for (std::uint32_t k = 0; k < count; ++k) {
    const double theta =
        base_angle_rad + 2.0 * pi * static_cast<double>(k) / static_cast<double>(count) - flow_roll_rad;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    out.normal_sum += s * s;
    out.side_sum -= s * c;
  }
  return out;
}

std::expected<FinSetTerms, AeroError> FinSetTerms::create(const qel_design::fins::FinSet& set,
                                                          std::optional<double> body_radius_m,
                                                          double reference_area_m2,
                                                          double reference_diameter_m) {
  // The fin is built first, so a bad reference area or planform is reported before the set's own
  // checks.
  QEL_TRY(fin, FinAero::create(set.planform, reference_area_m2));
  if (!body_radius_m) {
    return std::unexpected(AeroError::layout("a fin set needs the radius of the body tube it is on"));
  }
  const double cant = set.cant_rad;
  // Cant is limited to 15° (π/12) either way; a NaN cant fails too.
  QEL_TRY_VOID(require(std::fabs(cant) <= pi / 12.0, "fin cant", cant));
  if (cant != 0.0 && set.count < 2) {
    return std::unexpected(AeroError::unmodelled("cant on a single fin, whose side force isn't modeled"));
  }
  const double r = *body_radius_m;
  QEL_TRY_VOID(require(finite_non_negative(r), "body radius at the fins", r));
  QEL_TRY(roll_terms, fin.roll_terms_about(r, reference_diameter_m));
  QEL_TRY(crowding, fins::count_factor(set.count));
  const double s = fin.geometry().span_m;
  QEL_TRY_VOID(require(finite_positive(s), "fin span", s));
  QEL_TRY(kf, roll_forcing_interference(s, r));
  // The taper for the damping interference is the outline's tip chord over the planform's root
  // chord.
  QEL_TRY(kd, roll_damping_interference(s, r, fin.outline().tip_chord_m / set.planform.root_chord_m()));
  return FinSetTerms{
      std::move(fin),     roll_terms, crowding, normal_force_interference(s, r), kf, kd, cant, r,
      set.base_angle_rad, set.count};
}

// The per-fin slope is scaled by crowding, body interference and the orientation sums; the centre
// of pressure is the single fin's.
SetLoading FinSetTerms::loading_at(double mach, double flow_roll_rad) const {
  const Loading one = fin.loading_at(mach);
  const Orientation o = orientation_sums(count, base_angle_rad, flow_roll_rad);
  const double factor = one.normal_slope * count_factor * normal_interference;
  return {factor * o.normal_sum, factor * o.side_sum, one.cp_x_m};
}

// Forcing is proportional to −cant and the count, so an uncanted set has none; damping scales with
// the count and its interference factor.
Roll FinSetTerms::roll_at(double mach) const {
  const Roll one = fin.roll_with(roll_terms, mach);
  const double n = static_cast<double>(count);
  return {-cant_rad * forcing_interference * n * one.forcing, n * damping_interference * one.damping};
}

}  // namespace qel_aero::fins
