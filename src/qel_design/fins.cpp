/*
 * Validates fin planforms (trapezoidal, elliptical and freeform outlines) and computes their area
 * geometry and the mass properties of fin sets and tube fin sets. The chords a planform cuts at
 * each spanwise station are integrated piece by piece between its breakpoints, in the scaled span
 * coordinate η = y/d with d = root chord + span. Each chord's cross-section moments give the mass
 * per station. A single fin's tensor is built about the origin and shifted to its centre, then
 * joined by its root fillets and canted. It is then copied round the axis once per fin. Root-fit
 * checks decide whether a fin set may stand on a curved nose cone or transition.
 */
#include "qel_design/fins.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "qel_core/quadrature.hpp"
#include "qel_design/parts.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_design::fins {

using Eigen::Vector3d;
using error::DesignError;
using mass::MassProperties;
using parts::detail::finite_non_negative;
using parts::detail::finite_positive;
using parts::detail::require;
using qel_core::quadrature::integrate;
using qel_core::quadrature::Tolerance;
using qel_text::number::plain;

namespace {

constexpr double pi = std::numbers::pi;
// One tolerance serves every span integral in this file.
constexpr Tolerance fin_tolerance{1e-12, 1e-16, 4000};

// std::strong_order orders doubles totally, NaN and −0 included, so the sorts below stay well
// defined whatever the input.
bool total_less(double a, double b) { return std::is_lt(std::strong_order(a, b)); }

// The closed outline of a freeform fin: outline points, then root points.
std::vector<Point> closed_outline(const Freeform& f) {
  // The outline runs from the root leading edge out over the fin to the trailing edge; the root
  // points then lead it back fore to close.
  std::vector<Point> out = f.points_m;
  out.insert(out.end(), f.root_m.begin(), f.root_m.end());
  return out;
}

// The z component of the 2-D cross product; its sign tells on which side of dir the vector (vx,
// vy) lies.
double cross(const Point& dir, double vx, double vy) { return dir[0] * vy - dir[1] * vx; }

bool in_box(const Point& p, const Point& a, const Point& b) {
  return p[0] >= std::min(a[0], b[0]) && p[0] <= std::max(a[0], b[0]) && p[1] >= std::min(a[1], b[1]) &&
         p[1] <= std::max(a[1], b[1]);
}

// Whether edges (a, b) and (c, d) cross or touch.
bool edges_meet(const Point& a, const Point& b, const Point& c, const Point& d) {
  const Point dir_j{d[0] - c[0], d[1] - c[1]};
  const Point dir_i{b[0] - a[0], b[1] - a[1]};
  // d1 to d4 test each endpoint of one edge against the line of the other edge.
  const double d1 = cross(dir_j, a[0] - c[0], a[1] - c[1]);
  const double d2 = cross(dir_j, b[0] - c[0], b[1] - c[1]);
  const double d3 = cross(dir_i, c[0] - a[0], c[1] - a[1]);
  const double d4 = cross(dir_i, d[0] - a[0], d[1] - a[1]);
  const auto opposite = [](double p, double q) { return (p > 0.0 && q < 0.0) || (p < 0.0 && q > 0.0); };
  // A proper crossing: each edge has its endpoints strictly on opposite sides of the other edge's
  // line.
  if (opposite(d1, d2) && opposite(d3, d4)) return true;
  // A zero test means an endpoint lies on the other edge's line; it counts only when it also falls
  // within that edge's bounding box. Touching is therefore a meeting, which is why neighbouring
  // edges must be skipped.
  return (d1 == 0.0 && in_box(a, c, d)) || (d2 == 0.0 && in_box(b, c, d)) || (d3 == 0.0 && in_box(c, a, b)) ||
         (d4 == 0.0 && in_box(d, a, b));
}

std::expected<void, DesignError> validate_freeform(const Freeform& f) {
  if (f.points_m.size() < 3) {
    return std::unexpected(DesignError::geometry("a freeform fin needs at least 3 points, got " +
                                                 qel_text::number::integer(f.points_m.size())));
  }
  const std::vector<Point> outline = closed_outline(f);
  for (const Point& p : outline) {
    QEL_TRY_VOID(require(std::isfinite(p[0]), "freeform fin x", p[0]));
    QEL_TRY_VOID(require(finite_non_negative(p[1]), "freeform fin span", p[1]));
  }
  const Point& first = f.points_m.front();
  const double c = f.points_m.back()[0];
  // The first point must be exactly the origin. The last point's x is the root chord; its height
  // is not checked here (check_level_root does that for body tubes).
  if (!(first[0] == 0.0 && first[1] == 0.0 && c > 0.0)) {
    return std::unexpected(DesignError::geometry(
        "a freeform fin must start at the root leading edge [0, 0] and end at the root trailing edge [c, h] "
        "with c > 0"));
  }
  double previous = c;
  for (const Point& p : f.root_m) {
    // Root points must fall strictly inside (0, c) with x strictly decreasing. With c = 0.1, the
    // order 0.08 then 0.03 passes; 0.03 then 0.08 fails at 0.08.
    if (!(p[0] > 0.0 && p[0] < previous)) {
      return std::unexpected(DesignError::geometry(
          "a freeform fin's root points must run fore, strictly between its trailing edge at x = " +
          plain(c) + " m and its leading edge; one is at x = " + plain(p[0]) + " m"));
    }
    previous = p[0];
  }
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Starting at i + 2 skips each edge's following neighbour, which shares a vertex with it.
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the first and last edges are neighbours
      if (edges_meet(outline[i], outline[(i + 1) % n], outline[j], outline[(j + 1) % n])) {
        return std::unexpected(DesignError::geometry("the freeform fin outline crosses itself (edges " +
                                                     qel_text::number::integer(i) + " and " +
                                                     qel_text::number::integer(j) + ")"));
      }
    }
  }
  // The shoelace sum is twice the signed area. For (0,0), (0.05,0.1), (0.1,0) it is −0.01: the
  // clockwise order required of a fin that lies above its root.
  double signed_area = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = outline[i];
    const Point& q = outline[(i + 1) % n];
    signed_area += p[0] * q[1] - q[0] * p[1];
  }
  // Exactly zero area arises, for example, when every point lies on one line.
  if (signed_area == 0.0) return std::unexpected(DesignError::geometry("the fin has no area"));
  if (signed_area > 0.0) {
    return std::unexpected(DesignError::geometry("the freeform fin outline runs below its root"));
  }
  return {};
}

// One edge's crossing of the station y, half-open so that a vertex counts once.
void add_crossing(const Point& p, const Point& q, double y, std::vector<Chord>& out) {
  // A level edge never crosses a station; the edges next to it supply the crossings.
  if (p[1] == q[1]) return;
  // The interval [low, high) counts a vertex shared by two edges once at a pass-through. At a
  // local extreme it is counted zero or two times, so the crossings still pair up. At the very top
  // of the span there is no crossing, as for the other planforms.
  if (std::min(p[1], q[1]) <= y && y < std::max(p[1], q[1])) {
    // The crossing's x is linear interpolation along the edge; the second entry stays 0 until
    // chords_at pairs the crossings.
    out.push_back({p[0] + (y - p[1]) * (q[0] - p[0]) / (q[1] - p[1]), 0.0});
  }
}

// θ − sin θ, by θ³/6 times its series for small angles, where the difference cancels.
double angle_minus_sine(double theta) {
  // The series is θ³/6 (1 − θ²/20 + θ⁴/(20·42) − …). The divisors are (2k+4)(2k+5), so each term
  // follows from the one before it.
  if (std::fabs(theta) < 0.25) {
    const double t2 = theta * theta;
    static constexpr double divisors[6] = {20.0, 42.0, 72.0, 110.0, 156.0, 210.0};
    double term = 1.0;
    double sum = 1.0;
    for (const double d : divisors) {
      term = term * (-t2 / d);
      sum += term;
    }
    return theta * theta * theta / 6.0 * sum;
  }
  return theta - std::sin(theta);
}

// The point-mass term at the centre taken out of a tensor about the origin.
MassProperties about_centre(double m, const Vector3d& centre, const Eigen::Matrix3d& about_origin) {
  // Parallel-axis step: the tensor of a point mass m at the centre, taken about the origin, is
  // subtracted to leave the tensor about the centre.
  const Eigen::Matrix3d point = MassProperties::point(m, centre).inertia_about(Vector3d::Zero());
  MassProperties out;
  out.mass_kg = m;
  out.cg_m = centre;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) out.inertia_kg_m2(j, k) = about_origin(j, k) - point(j, k);
  return out;
}

// The integral over the span, in η = y/d, of `per_station(η, chords)` with the chords that the
// planform cuts at y = η·d, taken piece by piece between the planform's breakpoints. The one
// chord list is reused at every node.
template <std::size_t N, class PerStation>
std::expected<std::array<double, N>, DesignError> span_integral(const FinPlanform& planform, double d,
                                                                PerStation per_station) {
  // Breakpoints are in metres and are divided by d. Each piece is therefore integrated between
  // neighbouring breakpoints, so kinks in the chord function fall on piece ends.
  const std::vector<double> breaks = planform.breakpoints();
  std::vector<Chord> chords;
  chords.reserve(8);
  std::array<double, N> sum{};
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    // An integration failure returns at once as a design error; the pieces summed so far are
    // discarded.
    QEL_TRY(piece, integrate<N>(
                       [&](double eta) {
                         planform.chords_at(eta * d, chords);
                         return per_station(eta, chords);
                       },
                       breaks[k] / d, breaks[k + 1] / d, fin_tolerance));
    for (std::size_t i = 0; i < N; ++i) sum[i] += piece.value[i];
  }
  return sum;
}

// count copies of one body turned about the axis from the base angle, combined.
MassProperties ring_of(const MassProperties& one, std::uint32_t count, double base_angle_rad) {
  std::vector<mass::Placement> turns;
  turns.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Angles are base + 2πi/count; for example, count 4 with base 0 gives 0, π/2, π and 3π/2.
    turns.push_back(
        {0.0, 0.0, base_angle_rad + 2.0 * pi * static_cast<double>(i) / static_cast<double>(count)});
  }
  return one.placed(turns);
}

}  // namespace

// ---- Planforms ----

double FinPlanform::root_chord_m() const noexcept {
  if (const auto* t = std::get_if<Trapezoidal>(&variant_)) return t->root_chord_m;
  if (const auto* e = std::get_if<Elliptical>(&variant_)) return e->root_chord_m;
  const auto& f = std::get<Freeform>(variant_);
  // A freeform fin's root chord is the x of its last outline point; an empty outline gives 0.
  return f.points_m.empty() ? 0.0 : f.points_m.back()[0];
}

double FinPlanform::span_m() const noexcept {
  if (const auto* t = std::get_if<Trapezoidal>(&variant_)) return t->span_m;
  if (const auto* e = std::get_if<Elliptical>(&variant_)) return e->span_m;
  const auto& f = std::get<Freeform>(variant_);
  // The span is the largest height among all outline and root points, or 0 when none is positive.
  double span = 0.0;
  for (const auto* list : {&f.points_m, &f.root_m})
    for (const Point& p : *list)
      if (p[1] > span) span = p[1];
  return span;
}

std::expected<void, DesignError> FinPlanform::validate() const {
  if (const auto* t = std::get_if<Trapezoidal>(&variant_)) {
    // A trapezoid may have a zero tip chord, for a pointed fin, and any finite sweep, negative
    // included.
    QEL_TRY_VOID(require(finite_positive(t->root_chord_m), "fin root chord", t->root_chord_m));
    QEL_TRY_VOID(require(finite_non_negative(t->tip_chord_m), "fin tip chord", t->tip_chord_m));
    QEL_TRY_VOID(require(finite_positive(t->span_m), "fin span", t->span_m));
    QEL_TRY_VOID(require(std::isfinite(t->sweep_m), "fin sweep", t->sweep_m));
    return {};
  }
  if (const auto* e = std::get_if<Elliptical>(&variant_)) {
    QEL_TRY_VOID(require(finite_positive(e->root_chord_m), "fin root chord", e->root_chord_m));
    QEL_TRY_VOID(require(finite_positive(e->span_m), "fin span", e->span_m));
    return {};
  }
  return validate_freeform(std::get<Freeform>(variant_));
}

std::vector<double> FinPlanform::breakpoints() const {
  // The root and the span are always breakpoints; a freeform fin adds every vertex height. Sorting
  // and removing duplicates leaves strictly increasing piece ends.
  std::vector<double> out{0.0, span_m()};
  if (const auto* f = std::get_if<Freeform>(&variant_)) {
    for (const auto* list : {&f->points_m, &f->root_m})
      for (const Point& p : *list) out.push_back(p[1]);
  }
  std::sort(out.begin(), out.end(), total_less);
  out.erase(std::unique(out.begin(), out.end(),
                        [](double a, double b) { return std::is_eq(std::strong_order(a, b)); }),
            out.end());
  return out;
}

void FinPlanform::chords_at(double y, std::vector<Chord>& chords) const {
  chords.clear();
  if (const auto* t = std::get_if<Trapezoidal>(&variant_)) {
    // Outside [0, span) there is no chord; this also holds for NaN y.
    if (!(y >= 0.0 && y < t->span_m)) return;
    const double f = y / t->span_m;
    const double leading = f * t->sweep_m;
    // The leading edge moves linearly with the sweep, and the chord shrinks linearly from root to
    // tip. With root 0.1, tip 0.05, span 0.1 and sweep 0.04, at y = 0.05 the chord runs from 0.02
    // to 0.095.
    chords.push_back({leading, leading + (t->root_chord_m + f * (t->tip_chord_m - t->root_chord_m))});
    return;
  }
  if (const auto* e = std::get_if<Elliptical>(&variant_)) {
    if (!(y >= 0.0 && y < e->span_m)) return;
    const double q = y / e->span_m;
    // The chord is centred on the root chord's midpoint; the max keeps rounding from taking a
    // square root of a small negative number.
    const double c = e->root_chord_m * std::sqrt(std::max(1.0 - q * q, 0.0));
    const double leading = (e->root_chord_m - c) / 2.0;
    chords.push_back({leading, leading + c});
    return;
  }
  // Freeform: the crossings are gathered in the caller's list, sorted and paired in place.
  const auto& f = std::get<Freeform>(variant_);
  const std::size_t n_points = f.points_m.size();
  const std::size_t n = n_points + f.root_m.size();
  const auto vertex = [&](std::size_t i) -> const Point& {
    return i < n_points ? f.points_m[i] : f.root_m[i - n_points];
  };
  for (std::size_t i = 0; i < n; ++i) add_crossing(vertex(i), vertex((i + 1) % n), y, chords);
  std::sort(chords.begin(), chords.end(),
            [](const Chord& a, const Chord& b) { return total_less(a[0], b[0]); });
  // Sorted crossings pair as (enter, leave) into chords, written over the front of the same list;
  // an odd leftover is dropped.
  const std::size_t pairs = chords.size() / 2;
  for (std::size_t k = 0; k < pairs; ++k) chords[k] = {chords[2 * k][0], chords[2 * k + 1][0]};
  chords.resize(pairs);
}

std::expected<PlanformGeometry, DesignError> FinPlanform::geometry() const {
  QEL_TRY_VOID(validate());
  const double d = root_chord_m() + span_m();
  // For a 0.1 × 0.1 rectangle, d = 0.2 and the scaled length is 0.5 over η from 0 to 0.5. The sums
  // are 0.25 and 0.0625, giving area 0.04·0.25 = 0.01 and chordwise centroid 0.2·0.0625/0.25 =
  // 0.05.
  QEL_TRY(sum, span_integral<3>(*this, d, [d](double eta, const std::vector<Chord>& chords) {
            double length = 0.0, moment = 0.0;
            for (const Chord& c : chords) {
              const double l = c[0] / d, t = c[1] / d;
              length += t - l;
              moment += (t * t - l * l) / 2.0;
            }
            // Per station: the total scaled chord length, its chordwise first moment, and η times
            // the length; the last gives the spanwise centroid.
            return std::array<double, 3>{length, moment, eta * length};
          }));
  const double area = d * d * sum[0];
  // The negated test also refuses a NaN area.
  if (!(area > 0.0)) return std::unexpected(DesignError::geometry("the fin has no area"));
  return PlanformGeometry{area, d * sum[1] / sum[0], d * sum[2] / sum[0]};
}

// ---- Cross-sections ----

ChordMoments chord_moments(FinCrossSection section, const Chord& chord, double t) {
  const double b = chord[0], c = chord[1];
  const double length = c - b;
  // Each case gives, per unit span, the section area and its first and second chordwise moments,
  // plus the term across the thickness (t³ per unit length / 12 for a square section); an empty or
  // reversed chord gives all zeros.
  if (!(length > 0.0)) return {};
  switch (section) {
    case FinCrossSection::Square:
      return {t * length, t * (c * c - b * b) / 2.0, t * (c * c * c - b * b * b) / 3.0,
              length * (t * t * t) / 12.0};
    case FinCrossSection::Rounded: {
      // The rounding never exceeds the chord.
      const double w = std::min(t, length);
      const double rho = w / 2.0;
      // Each rounded end loses its corners: a ρ × 2ρ rectangle less a half disc of radius ρ, which
      // leaves ρ²(2 − π/2).
      const double k = rho * rho * (2.0 - pi / 2.0);  // cut from each end
      const double rho3 = rho * rho * rho, rho4 = rho3 * rho;
      const double m1 = rho * k - rho3 / 3.0;
      const double m2 = rho * rho * k - (pi / 8.0) * rho4;
      const double area = length * w - 2.0 * k;
      return {area, (b + c) * area / 2.0,
              w * (c * c * c - b * b * b) / 3.0 - (m2 + b * b * k + 2.0 * b * m1) -
                  (m2 + c * c * k - 2.0 * c * m1),
              (length * (w * w * w) - 2.0 * (8.0 * rho4 - (3.0 * pi / 2.0) * rho4)) / 12.0};
    }
    case FinCrossSection::Airfoil:
      // The integrals over the unit chord of the NACA four-digit thickness form, its first and
      // second chordwise moments, and its cube.
      return {0.685083333333333 * t * length,
              t * (0.685083333333333 * b * length + 0.28803333333333325 * (length * length)),
              t * (0.1589190476190476 * (length * length * length) + 0.685083333333333 * (b * b) * length +
                   0.28803333333333325 * 2.0 * b * (length * length)),
              0.47288948889445154 * length * (t * t * t) / 12.0};
  }
  // Reached only for a value outside the three named sections; it yields zeros.
  return {};
}

// ---- Fin sets ----

SectionMoments sector(double rho, double x0, double y0, double d) {
  // fillets calls this with d = θ − π, which makes the sector angle β = π/2 − θ. The area and the
  // first and second moments of the fillet circle's sector are shifted by the circle centre (x0,
  // y0).
  const double beta = -pi / 2.0 - d;
  const double mu = (d - pi / 2.0) / 2.0;
  const double rho2 = rho * rho;
  const double rho4 = rho * rho * rho * rho;
  const double area = rho2 * beta / 2.0;
  const double g = (2.0 / 3.0) * (rho2 * rho) * std::sin(beta / 2.0);
  const double cos_mu = std::cos(mu), sin_mu = std::sin(mu), sin_beta = std::sin(beta);
  const double spread = angle_minus_sine(beta);
  SectionMoments out;
  out.area = area;
  out.moment_r = x0 * area + cos_mu * g;
  out.j_r =
      x0 * x0 * area + 2.0 * x0 * cos_mu * g + (rho4 / 8.0) * (spread + 2.0 * sin_beta * (cos_mu * cos_mu));
  out.j_n =
      y0 * y0 * area + 2.0 * y0 * sin_mu * g + (rho4 / 8.0) * (spread + 2.0 * sin_beta * (sin_mu * sin_mu));
  return out;
}

std::expected<void, DesignError> FinSet::validate() const {
  // The count is limited to 1 to 64 fins.
  QEL_TRY_VOID(require(count >= 1 && count <= 64, "fin count (1 to 64)", static_cast<double>(count)));
  QEL_TRY_VOID(planform.validate());
  QEL_TRY_VOID(require(finite_positive(thickness_m), "fin thickness", thickness_m));
  QEL_TRY_VOID(require(std::isfinite(cant_rad), "fin cant", cant_rad));
  QEL_TRY_VOID(require(std::isfinite(base_angle_rad), "fin base angle", base_angle_rad));
  if (fillet) {
    QEL_TRY_VOID(require(finite_non_negative(fillet->radius_m), "fin fillet radius", fillet->radius_m));
  }
  if (tab) {
    QEL_TRY_VOID(require(finite_positive(tab->height_m), "fin tab height", tab->height_m));
    QEL_TRY_VOID(require(finite_positive(tab->length_m), "fin tab length", tab->length_m));
    QEL_TRY_VOID(require(std::isfinite(tab->offset_m), "fin tab offset", tab->offset_m));
    const double root = planform.root_chord_m();
    // The tab's end may pass the root chord by a relative 1e-12, to allow for rounding.
    if (!(tab->offset_m >= 0.0 && tab->offset_m + tab->length_m <= root * 1.000000000001)) {
      return std::unexpected(
          DesignError::geometry("a fin tab must lie along the root chord (" + plain(root) + " m)"));
    }
  }
  return {};
}

std::expected<std::optional<MassProperties>, DesignError> FinSet::fillets(double a) const {
  using Result = std::optional<MassProperties>;
  // No fillet, or a zero or NaN radius, gives no fillet mass; the material is looked up only after
  // this test.
  if (!fillet || !(fillet->radius_m > 0.0)) return Result{};
  QEL_TRY(rho, fillet->material.bulk_kg_m3("fin fillet"));
  const double rf = fillet->radius_m;
  // A zero body radius leaves no corner to fill, and fillets far smaller than the body are dropped
  // as negligible.
  if (a == 0.0) return Result{};
  const double ratio = rf / a;
  if (ratio < 1e-6) return Result{};
  if (ratio > 1000.0) {
    return std::unexpected(
        DesignError::domain("fin fillet radius over the body radius (at most 1000)", ratio));
  }
  // The section across the body axis: triangle (axis, (xc, 0), (xc, rf)) less the body's sector
  // and the fillet circle's sector.
  const double xc = std::sqrt(a * a + 2.0 * a * rf);
  const double theta = std::atan2(rf, xc);
  const double tri_area = xc * rf / 2.0;
  const double tri_moment = (xc * rf / 2.0) * (2.0 * xc / 3.0);
  const double tri_jr = rf * (xc * xc * xc) / 4.0;
  const double tri_jn = xc * (rf * rf * rf) / 12.0;

  const double a4 = a * a * a * a;
  const double spread = angle_minus_sine(theta);
  const double sin_t = std::sin(theta);
  const double half_cos = std::cos(theta / 2.0), half_sin = std::sin(theta / 2.0);
  const double body_area = a * a * theta / 2.0;
  const double body_moment = (a * a * a / 3.0) * sin_t;
  const double body_jr = (a4 / 8.0) * (spread + 2.0 * sin_t * (half_cos * half_cos));
  const double body_jn = (a4 / 8.0) * (spread + 2.0 * sin_t * (half_sin * half_sin));

  const SectionMoments circle = sector(rf, xc, rf, theta - pi);

  const double area = tri_area - body_area - circle.area;
  const double q = tri_moment - body_moment - circle.moment_r;
  const double jr = tri_jr - body_jr - circle.j_r;
  const double jn = tri_jn - body_jn - circle.j_n;
  if (!(area > 0.0) || !std::isfinite(q) || !std::isfinite(jr) || !std::isfinite(jn)) {
    return std::unexpected(DesignError::domain("fin fillet section area", area));
  }
  // One fillet on each side of the fin, along the whole root chord.
  const double c = planform.root_chord_m();
  // Two fillets per fin, each of this section extruded along the whole root chord.
  const double m = 2.0 * rho * area * c;
  if (m == 0.0) return Result{};
  Eigen::Matrix3d origin = Eigen::Matrix3d::Zero();
  const double c3 = c * c * c;
  // Extruding along z from 0 to −c adds c³/3 times the area to the terms about axes crossing z;
  // the z-axis term holds only the section's moments.
  origin(0, 0) = 2.0 * rho * (c * jn + area * c3 / 3.0);
  origin(1, 1) = 2.0 * rho * (c * jr + area * c3 / 3.0);
  origin(2, 2) = 2.0 * rho * c * (jr + jn);
  origin(0, 2) = origin(2, 0) = rho * q * (c * c);
  // The centroid sits at the section's radial centroid q/area, halfway along the root chord.
  return Result{about_centre(m, Vector3d(q / area, 0.0, -c / 2.0), origin)};
}

MassResult FinSet::single_fin(double r) const {
  QEL_TRY_VOID(validate());
  QEL_TRY_VOID(require(finite_non_negative(r), "fin body radius", r));
  // A tab deeper than the body radius would reach past the axis.
  if (tab && tab->height_m > r) {
    return std::unexpected(
        DesignError::geometry("a fin tab must reach no deeper than the body radius (" + plain(r) + " m)"));
  }
  QEL_TRY(rho, material.bulk_kg_m3("fin set"));

  const double root = planform.root_chord_m();
  const double d = root + planform.span_m();
  // Lengths are scaled by d so the integrands stay of order one whatever the fin's size.
  const double r_hat = r / d;
  const double t_hat = thickness_m / d;
  QEL_TRY(sum, span_integral<7>(planform, d, [&](double eta, const std::vector<Chord>& chords) {
            double a = 0.0, s = 0.0, sxx = 0.0, stt = 0.0;
            for (const Chord& c : chords) {
              const ChordMoments cm = chord_moments(cross_section, {c[0] / d, c[1] / d}, t_hat);
              a += cm.area;
              s += cm.first;
              sxx += cm.second;
              stt += cm.across;
            }
            // rr is the scaled distance from the body axis: body radius plus span station.
            const double rr = r_hat + eta;
            // The seven sums are volume, radial first and second moments, chordwise first and
            // second moments, the radial-chordwise product, and the thickness term.
            return std::array<double, 7>{a, a * rr, a * (rr * rr), s, sxx, s * rr, stt};
          }));

  // Each sum is rescaled by d to the power of its length dimension: d³ for the volume, d⁴ for
  // first moments, d⁵ for second moments.
  const double d3 = d * d * d, d4 = d3 * d, d5 = d4 * d;
  double volume = d3 * sum[0];
  double ir = d4 * sum[1], irr = d5 * sum[2], ix = d4 * sum[3], ixx = d5 * sum[4], ixr = d5 * sum[5],
         iss = d5 * sum[6];
  if (tab) {
    // A block from radius R − h to R and from x = o to o + l, of the fin's thickness.
    const double h = tab->height_m, l = tab->length_m, o = tab->offset_m, t = thickness_m;
    const double below = r - h;
    const double radial2 = r * r - below * below;
    // The tab adds its moments as a block: (o+l)² − o² and r² − (r−h)² come from integrating x and
    // r over its extent.
    const double axial2 = (o + l) * (o + l) - o * o;
    volume += h * t * l;
    ir += t * l * radial2 / 2.0;
    irr += t * l * (r * r * r - below * below * below) / 3.0;
    ix += h * t * axial2 / 2.0;
    ixx += h * t * ((o + l) * (o + l) * (o + l) - o * o * o) / 3.0;
    ixr += t * axial2 / 2.0 * radial2 / 2.0;
    iss += h * l * (t * t * t) / 12.0;
  }
  // A fin so large that the integrals overflow has a volume that is not a number: that is not an
  // empty fin, and the check of its mass properties below refuses it.
  if (volume <= 0.0) return std::unexpected(DesignError::geometry("the fin has no volume"));

  Eigen::Matrix3d origin = Eigen::Matrix3d::Zero();
  origin(0, 0) = rho * (ixx + iss);
  origin(1, 1) = rho * (irr + ixx);
  origin(2, 2) = rho * (irr + iss);
  origin(0, 2) = origin(2, 0) = rho * ixr;
  // Planform span maps to the radial x axis (radius r + y) and chordwise x maps to −z, as the
  // centre's coordinates show.
  MassProperties fin = about_centre(rho * volume, Vector3d(ir / volume, 0.0, -ix / volume), origin);
  QEL_TRY_VOID(fin.check_finite());

  QEL_TRY(fillet_mass, fillets(r));
  if (fillet_mass) fin = MassProperties::combine(fin, *fillet_mass);

  if (cant_rad != 0.0) {
    // Turn about the radial axis through the middle of the root chord on the body surface.
    const double half = cant_rad / 2.0;
    // The pivot is moved to the origin, turned through cant_rad by the unit quaternion built from
    // the half angle, and moved back.
    fin = fin.moved(Vector3d(-r, 0.0, root / 2.0))
              .rotated(Eigen::Vector4d(std::sin(half), 0.0, 0.0, std::cos(half)))
              .moved(Vector3d(r, 0.0, -root / 2.0));
  }
  return fin;
}

MassResult FinSet::mass_properties(double body_radius_m) const {
  QEL_TRY(fin, single_fin(body_radius_m));
  // The single fin is copied count times, evenly spaced round the axis from the base angle.
  return ring_of(fin, count, base_angle_rad);
}

std::vector<Point> FinSet::root_points() const {
  // The root is listed from leading edge to trailing edge. Freeform root points are stored
  // trailing-first, so they are reversed here before the trailing edge is added.
  std::vector<Point> out{{0.0, 0.0}};
  if (const auto* f = std::get_if<Freeform>(&planform.variant())) {
    out.insert(out.end(), f->root_m.rbegin(), f->root_m.rend());
    if (!f->points_m.empty()) out.push_back(f->points_m.back());
  } else {
    out.push_back({planform.root_chord_m(), 0.0});
  }
  return out;
}

std::expected<void, DesignError> FinSet::check_level_root() const {
  for (const Point& p : root_points()) {
    // The test is exact: any nonzero height, however small, is refused.
    if (p[1] != 0.0) {
      return std::unexpected(DesignError::geometry(
          "a fin set on a body tube needs a level root: a freeform outline that ends at h = "
          "0, with every root point there too"));
    }
  }
  return {};
}

RootFit FinSet::root_on_surface(const shapes::Profile& profile, double x) const {
  const std::vector<Point> points = root_points();
  const double r0 = profile.radius_m(x);
  RootFit fit;
  bool nan = false;
  for (const Point& p : points) {
    // Each root point's height above the leading edge is compared with the surface's rise over the
    // same distance. A point at 0.05 m where the surface rises 0.004 m should stand 0.004 m high.
    const double gap = std::fabs(p[1] - (profile.radius_m(x + p[0]) - r0));
    if (std::isnan(gap)) nan = true;
    // NaN compares false and so never raises the largest gap; the flag below reports it instead.
    if (gap > fit.largest_gap_m) fit.largest_gap_m = gap;
  }
  if (nan) fit.largest_gap_m = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const Point& p = points[k];
    const Point& q = points[k + 1];
    const double surface = profile.radius_m(x + (p[0] + q[0]) / 2.0) - r0;
    // The parabolic-segment estimate of the area between a straight root segment and the surface.
    fit.gap_area_m2 += (q[0] - p[0]) * std::fabs((p[1] + q[1]) / 2.0 - surface) * 2.0 / 3.0;
  }
  return fit;
}

std::expected<double, DesignError> FinSet::root_radius_on(const shapes::Profile& profile, double x) const {
  const double c = planform.root_chord_m();
  const double length = profile.length_m();
  // The root may overrun either end of the body by 1e-6 m, to allow for rounding.
  if (!(x >= -1e-6 && x + c <= length + 1e-6)) {
    return std::unexpected(DesignError::geometry(
        "a fin set's root runs from " + plain(x) + " m to " + plain(x + c) + " m along a body " +
        plain(length) + " m long; on a nose cone or a transition it must stay on it"));
  }
  if (tab || fillet) {
    return std::unexpected(DesignError::geometry(
        "a fin set on a nose cone or a transition with a tab or a fillet: their models take a body tube"));
  }
  const RootFit fit = root_on_surface(profile, x);
  // The root's points may stand at most 1e-6 m off the surface.
  if (std::isnan(fit.largest_gap_m) || fit.largest_gap_m > 1e-6) {
    return std::unexpected(
        DesignError::geometry("a fin set's root stands " + plain(fit.largest_gap_m) +
                              " m off the surface of the nose cone or transition it sits on, "
                              "at one of its points"));
  }
  QEL_TRY(shape, planform.geometry());
  const double share = fit.gap_area_m2 / shape.area_m2;
  // The area between the root and the surface may be at most 0.1% of the fin's area.
  if (std::isnan(share) || share > 0.001) {
    return std::unexpected(DesignError::geometry(
        "a fin set's root cuts across the curved surface it sits on between its points, by " +
        qel_text::number::fixed(100.0 * share, 3) + "% of the fin's area, more than " + plain(0.1) +
        "%: draw it through more points on the surface"));
  }
  // The radius is the surface's at the root's leading edge.
  return profile.radius_m(x);
}

MassResult TubeFinSet::mass_properties(double body_radius_m) const {
  QEL_TRY_VOID(require(count >= 1 && count <= 64, "tube fin count (1 to 64)", static_cast<double>(count)));
  QEL_TRY_VOID(require(finite_non_negative(body_radius_m), "body radius", body_radius_m));
  QEL_TRY_VOID(require(std::isfinite(base_angle_rad), "tube fin base angle", base_angle_rad));
  QEL_TRY(rho, material.bulk_kg_m3("tube fin set"));
  QEL_TRY(tube, parts::hollow_cylinder("tube fin", rho, length_m, outer_radius_m, thickness_m));
  // Each tube stands on the body.
  tube.cg_m[0] = body_radius_m + outer_radius_m;
  return ring_of(tube, count, base_angle_rad);
}

}  // namespace qel_design::fins
