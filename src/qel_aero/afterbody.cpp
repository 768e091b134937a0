/*
 * Estimates the pressure drag of narrowing body sections. Chart curves are read by log-log
 * interpolation, together with Prandtl–Meyer expansion pressure and a base pressure ratio. A
 * Boattail fixes its geometry factors when created and then gives a drag coefficient by Mach
 * regime. couple_afterbody walks body elements fore to aft, keeping a list of open tails, meaning
 * narrowings whose diameter drop is not yet used up. It merges similar tails into each element's
 * own afterbody, records curve shares where the body widens, and writes what remains as relief
 * sources on the last element's base.
 */
#include "qel_aero/afterbody.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "qel_aero/crossflow.hpp"
#include "qel_aero/drag.hpp"
#include "qel_aero/expansion.hpp"
#include "qel_text/try.hpp"

namespace qel_aero::afterbody {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg_16 = 0.2792526803190927;
constexpr double deg_14 = 0.2443460952792061;
constexpr double deg_10 = 10.0 * pi / 180.0;
constexpr double deg_7 = 7.0 * pi / 180.0;
constexpr double deg_1 = pi / 180.0;

using error::finite_non_negative;
using error::finite_positive;
using error::require;

// Eight curves, in the order of chart_area_ratios, each sampled at the chart_abscissae.
// conical_boattail_chart blends neighbouring rows and extrapolates from the first two and the
// last.
constexpr double chart_values[8][chart_points] = {
    {2.1326, 1.9357, 1.7839, 1.6375, 1.5231, 1.3518, 1.2251, 1.1244, 1.0402, 0.9677,
     0.8467, 0.7477, 0.6642, 0.5925, 0.5302, 0.4757, 0.4277, 0.3852, 0.3475, 0.314},
    {1.8266, 1.6867, 1.5666, 1.4424, 1.3406, 1.1822, 1.0627, 0.9673, 0.8884, 0.8213,
     0.7118, 0.625,  0.5538, 0.4941, 0.4431, 0.399,  0.3606, 0.327,  0.2972, 0.2708},
    {1.5427, 1.4371, 1.3387, 1.233,  1.1445, 1.0054, 0.9003, 0.8169, 0.7484, 0.6905,
     0.5972, 0.5241, 0.4648, 0.4153, 0.3733, 0.3371, 0.3057, 0.2781, 0.2538, 0.2322},
    {1.2846, 1.1867, 1.1073, 1.0249, 0.9557, 0.8441, 0.7567, 0.6857, 0.6265, 0.5762,
     0.4952, 0.4324, 0.3822, 0.3412, 0.3071, 0.2782, 0.2535, 0.2322, 0.2136, 0.1973},
    {0.8662, 0.7911, 0.7271, 0.6625, 0.6112, 0.5347, 0.4798, 0.4378, 0.4042, 0.3762,
     0.3316, 0.2968, 0.2684, 0.2444, 0.2238, 0.2057, 0.1897, 0.1754, 0.1626, 0.151},
    {0.5522, 0.5015, 0.4652, 0.4292, 0.3993, 0.3509, 0.3129, 0.2822, 0.2569, 0.2358,
     0.2028, 0.1783, 0.1596, 0.145,  0.1333, 0.1238, 0.1161, 0.1096, 0.1042, 0.0996},
    {0.3266, 0.2894, 0.2697, 0.2526, 0.2384, 0.2137, 0.192,  0.1732, 0.1569, 0.143,
     0.1209, 0.1046, 0.0924, 0.0832, 0.0762, 0.0708, 0.0666, 0.0633, 0.0608, 0.059},
    {0.161,  0.1445, 0.1385, 0.1337, 0.1287, 0.1167, 0.1038, 0.0918, 0.0812, 0.0723,
     0.0587, 0.0494, 0.0431, 0.0388, 0.036,  0.0343, 0.0334, 0.0332, 0.0332, 0.0332},
};

// Supersonic base pressure, −Cpb against Mach number.
constexpr std::array<double, 6> base_chart_mach = {2.5, 3.0, 3.5, 4.0, 4.5, 5.0};
constexpr std::array<double, 6> base_chart_pressure = {0.1195, 0.097, 0.0805, 0.067, 0.0565, 0.0475};

double curve_at(std::size_t index, double x) {
  return chart_curve(std::span<const double, chart_points>(chart_values[index], chart_points), x);
}

using expansion::inverse_prandtl_meyer;
using expansion::prandtl_meyer;

// The base pressure ratio at M' ≥ 2.5.
double base_ratio_supersonic(double mach, double a) {
  // The charted −Cpb is held at the table's ends outside 2.5–5 and scaled by 0.7.
  const double c = 0.7 * crossflow::held_linear(base_chart_mach, base_chart_pressure, mach);
  const double p = std::max(1.0 - c * (mach * mach), 0.0);
  // a is the base area ratio. a=1 gives (1−p)/(1−p)=1, and smaller a lowers the ratio, clamped at
  // 0.
  return std::max((1.0 - p / (0.558 * a + 0.442)) / (1.0 - p), 0.0);
}

}  // namespace

// ---- Charts and flows ----

double chart_curve(std::span<const double, chart_points> curve, double x) {
  // Outside the sampled range, the end values are held.
  if (x <= chart_abscissae.front()) return curve.front();
  if (x >= chart_abscissae.back()) return curve.back();
  // x lies strictly inside the range here, so upper_bound gives an i with 1 ≤ i < size, and i−1
  // and i both index the table.
  const std::size_t i = static_cast<std::size_t>(
      std::upper_bound(chart_abscissae.begin(), chart_abscissae.end(), x) - chart_abscissae.begin());
  const double x0 = chart_abscissae[i - 1], x1 = chart_abscissae[i];
  const double c0 = std::log(curve[i - 1]), c1 = std::log(curve[i]);
  // Straight-line interpolation on log-log axes, so every curve value must be positive. Halfway
  // between x0 and x1 in log x gives the geometric mean of the two values.
  return std::exp(c0 + (std::log(x) - std::log(x0)) / (std::log(x1) - std::log(x0)) * (c1 - c0));
}

std::expected<double, AeroError> conical_boattail_chart(double x, double h) {
  QEL_TRY_VOID(require(x >= 0.0 && x <= 1.4, "boattail chart abscissa", x));
  QEL_TRY_VOID(require(h >= 0.0 && h <= 1.0, "boattail area ratio", h));
  // At h=0.8 the factor f is 1 and the last curve is used as is. f falls to 0 at h=1, so a
  // boattail that does not narrow gets 0.
  if (h >= 0.8) {
    const double f = (1.0 - std::sqrt(h)) / (1.0 - std::sqrt(0.8));
    return f * f * curve_at(7, x);
  }
  if (h <= 0.25) {
    const double c25 = curve_at(0, x);
    // Below the first curve, the straight line through the first two rows is extended, with their
    // spacing of 0.05 in h.
    return c25 + (0.25 - h) * (c25 - curve_at(1, x)) / 0.05;
  }
  // Between curves, linear in h across the two rows that bracket h.
  const std::size_t i = static_cast<std::size_t>(
      std::upper_bound(chart_area_ratios.begin(), chart_area_ratios.end(), h) - chart_area_ratios.begin());
  const double h0 = chart_area_ratios[i - 1], h1 = chart_area_ratios[i];
  const double c0 = curve_at(i - 1, x);
  return c0 + (h - h0) / (h1 - h0) * (curve_at(i, x) - c0);
}

std::expected<double, AeroError> expansion_pressure_coefficient(double mach, double turning_rad) {
  QEL_TRY_VOID(require(std::isfinite(mach) && mach >= 1.0, "Mach number of a Prandtl–Meyer expansion", mach));
  QEL_TRY_VOID(
      require(turning_rad >= 0.0 && turning_rad <= pi / 2.0, "expansion turning angle", turning_rad));
  const double m1_2 = mach * mach;
  const double nu2 = prandtl_meyer(mach) + turning_rad;
  // Past the largest turning angle the flow expands to zero pressure, where Cp is −1/(0.7 M²).
  if (nu2 >= expansion::max_angle) return -1.0 / (0.7 * m1_2);
  const double m2 = nu2 <= 0.0 ? 1.0 : inverse_prandtl_meyer(nu2);
  // The isentropic pressure ratio with γ = 1.4: 0.2 is (γ−1)/2 and 3.5 is γ/(γ−1).
  const double ratio = std::pow((1.0 + 0.2 * m1_2) / (1.0 + 0.2 * (m2 * m2)), 3.5);
  return (ratio - 1.0) / (0.7 * m1_2);
}

std::expected<double, AeroError> boattail_base_pressure_ratio(double mach, double a) {
  QEL_TRY_VOID(require(finite_non_negative(mach), "Mach number", mach));
  QEL_TRY_VOID(require(a >= 0.0 && a <= 1.0, "base area ratio", a));
  if (mach <= 0.8) return 1.0;
  // From 0.8 to 1 the ratio runs linearly from 1 to its value at Mach 2.5. Between 1 and 2.5 it is
  // held at that value.
  if (mach < 1.0) return 1.0 + (mach - 0.8) / 0.2 * (base_ratio_supersonic(2.5, a) - 1.0);
  return base_ratio_supersonic(std::max(mach, 2.5), a);
}

// ---- Boattails ----

std::expected<Boattail, AeroError> Boattail::create(double length, double fore, double aft) {
  QEL_TRY_VOID(require(finite_positive(length), "boattail length", length));
  QEL_TRY_VOID(require(finite_non_negative(aft), "boattail aft diameter", aft));
  // fore must exceed aft strictly, so the fineness and half angle below never divide by zero.
  QEL_TRY_VOID(require(std::isfinite(fore) && fore > aft, "boattail fore diameter", fore));
  Boattail b;
  b.length_m_ = length;
  b.fore_diameter_m_ = fore;
  b.aft_diameter_m_ = aft;
  const double fineness = length / (fore - aft);
  // Fineness 1 or less gives 1, and 3 or more gives 0, linear between: fineness 2 gives 0.5.
  b.length_factor_ = fineness <= 1.0 ? 1.0 : fineness < 3.0 ? (3.0 - fineness) / 2.0 : 0.0;
  b.half_angle_rad_ = std::atan((fore - aft) / (2.0 * length));
  const double ratio = aft / fore;
  b.area_ratio_ = ratio * ratio;
  b.length_ratio_ = length / fore;
  // 0 at or below deg_16 and 1 from deg_16 + deg_14 up, linear between.
  b.steepness_ = std::clamp((b.half_angle_rad_ - deg_16) / deg_14, 0.0, 1.0);
  const double lambda = b.length_ratio_;
  QEL_TRY(chart, conical_boattail_chart(1.4, b.area_ratio_));
  // At this Mach number, supersonic's x equals exactly 1.4, since √(M²−1)/(2λ) = 1.4.
  const double match_mach = std::sqrt((2.8 * lambda) * (2.8 * lambda) + 1.0);
  QEL_TRY(expansion, expansion_pressure_coefficient(match_mach, b.half_angle_rad_));
  // A boattail so shallow that its expansion rounds to no pressure change at all takes the
  // limit of the match as the angle vanishes, 1, instead of −∞ (and a NaN drag).
  const double expansion_scale = -4.0 * (lambda * lambda) * (1.0 - b.area_ratio_) * expansion;
  // Setting supersonic_match_ this way makes the far branch of supersonic, e·match, equal
  // chart/(4λ²) at x=1.4, so the two branches meet.
  b.supersonic_match_ = expansion_scale > 0.0 ? std::min(chart / expansion_scale, 1.0) : 1.0;
  // If this fails, the field stays empty, and pressure_drag_coefficient recomputes it and returns
  // the error.
  if (const auto at = b.shallow_part(1.2)) b.transonic_shallow_ = *at;
  return b;
}

std::expected<double, AeroError> Boattail::supersonic(double mach) const {
  QEL_TRY(cp, expansion_pressure_coefficient(mach, half_angle_rad_));
  // The expansion's −Cp scaled by the annulus fraction 1−h.
  const double e = -cp * (1.0 - area_ratio_);
  const double x = std::sqrt(mach * mach - 1.0) / (2.0 * length_ratio_);
  if (x <= 1.4) {
    QEL_TRY(chart, conical_boattail_chart(x, area_ratio_));
    return std::min(chart / (4.0 * (length_ratio_ * length_ratio_)), e);
  }
  // As x grows the factor tends to 1 and the result tends to e.
  return e * (1.0 - 1.4 * (1.0 - supersonic_match_) / x);
}

std::expected<double, AeroError> Boattail::shallow_part(double mach) const {
  // A boattail steep enough to act as a base needs no expansion.
  if (steepness_ >= 1.0) return 0.0;
  QEL_TRY(x, supersonic(mach));
  return (1.0 - steepness_) * x;
}

std::expected<double, AeroError> Boattail::pressure_drag_coefficient(double mach) const {
  QEL_TRY_VOID(require(finite_non_negative(mach), "Mach number", mach));
  const double h = area_ratio_;
  const double s = steepness_;
  // At 0.8 this equals 0.2032·(1−h)·length_factor_, the transonic start value va.
  if (mach <= 0.8) return (1.0 - h) * (0.12 + 0.13 * (mach * mach)) * length_factor_;
  if (mach < 1.0) {
    const double va = 0.2032 * length_factor_ * (1.0 - h);
    double shallow = 0.0;
    if (transonic_shallow_) {
      shallow = *transonic_shallow_;
    } else {
      QEL_TRY(at, shallow_part(1.2));
      shallow = at;
    }
    // vb is what the supersonic formula gives at Mach 1, so the drag is continuous at both 0.8 and
    // 1.
    const double vb = 0.25 * (1.0 - h) * s + shallow;
    return va + (mach - 0.8) / 0.2 * (vb - va);
  }
  // Between Mach 1 and 1.2 the shallow part is held at its 1.2 value.
  QEL_TRY(shallow, shallow_part(std::max(mach, 1.2)));
  return (0.25 / mach) * (1.0 - h) * s + shallow;
}

// ---- Coupling ----

void add_tail(std::vector<drag::Tail>& tails, const drag::Tail& tail) {
  // A NaN weight is never merged. Otherwise a tail equal in every field except weight absorbs the
  // new weight.
  if (!std::isnan(tail.weight)) {
    for (drag::Tail& t : tails) {
      drag::Tail same = t;
      same.weight = tail.weight;
      if (same == tail) {
        t.weight += tail.weight;
        return;
      }
    }
  }
  tails.push_back(tail);
}

namespace {

double total_remaining(const std::vector<drag::Tail>& tails) {
  double sum = 0.0;
  for (const drag::Tail& t : tails) sum += t.remaining();
  return sum;
}

void drop_spent(std::vector<drag::Tail>& tails) {
  // Written as !(x > 0) so tails whose remaining is NaN are dropped too.
  std::erase_if(tails, [](const drag::Tail& t) { return !(t.remaining() > 0.0); });
}

// A widening at radius `radius` limits how much of each tail it still sees; returns the
// relieving tail (the first with the largest remaining weight) and the summed share.
std::pair<Boattail, double> widen_into(std::vector<drag::Tail>& tails, double radius) {
  for (drag::Tail& t : tails) {
    t.share =
        std::min(t.share, std::clamp(4.0 * (0.5 - 2.0 * (radius - t.r1_m) / t.diameter_drop_m), 0.0, 1.0));
  }
  // Callers ensure tails is non-empty. The strict comparison keeps the first among equals.
  const drag::Tail* relieving = &tails.front();
  for (const drag::Tail& t : tails) {
    if (t.remaining() > relieving->remaining()) relieving = &t;
  }
  return {relieving->boattail, std::min(total_remaining(tails), 1.0)};
}

drag::Tail new_tail(double x0, double r0, double x1, double r1, double half_angle, const Boattail& boattail,
                    double weight) {
  return drag::Tail{
      x0,     r0,  x1, r1, half_angle, boattail, boattail.fore_diameter_m() - boattail.aft_diameter_m(),
      weight, 0.0, 1.0};
}

}  // namespace

std::expected<void, AeroError> couple_afterbody(std::vector<drag::ComponentDragTerms>& terms,
                                                std::span<const BodyElement> elements,
                                                double reference_area_m2) {
  std::vector<drag::Tail> tails;
  double x = 0.0;
  std::optional<double> previous_radius;
  for (const BodyElement& element : elements) {
    // Every element must index a drag term, or the whole run fails.
    if (element.terms_index >= terms.size()) {
      return std::unexpected(AeroError::layout("a body of the run has no drag terms"));
    }
    drag::ComponentDragTerms& t = terms[element.terms_index];
    const body::BodyGeometry& g = element.geometry;
    const double r = std::sqrt(g.fore_area_m2 / pi);
    const double ra = std::sqrt(g.aft_area_m2 / pi);
    const double x1 = x + g.length_m;
    // The first element has no predecessor, so it counts as neither a step nor a widening.
    const double rp = previous_radius.value_or(r);

    std::optional<Boattail> relieving;
    double fore_share = 0.0;
    if (r < rp) {
      // A step down: the tails ahead lose what the step uses of their diameter drop, and the
      // step itself opens as a tail.
      for (drag::Tail& tail : tails) tail.used_m += 2.0 * (rp - r);
      drop_spent(tails);
      const double sum = total_remaining(tails);
      // The step opens a tail only for weight the surviving tails do not already carry. Example:
      // remaining 0.3 gives a step of weight 0.7.
      if (sum < 1.0) {
        // A length of 1e-9 times the radius drop makes the half angle atan(1e9), close to π/2: an
        // almost vertical face.
        QEL_TRY(step, Boattail::create((rp - r) * 1e-9, 2.0 * rp, 2.0 * r));
        add_tail(tails, new_tail(x, rp, x, r, step.half_angle_rad(), step, 1.0 - sum));
      }
    } else if (r > rp && !tails.empty()) {
      const auto [boattail, share] = widen_into(tails, r);
      relieving = boattail;
      fore_share = share;
    }

    double shoulder_share = 0.0;
    // A narrowing element that has its own afterbody may merge tails from ahead into it.
    if (g.aft_area_m2 <= g.fore_area_m2 && t.afterbody) {
      drag::Afterbody& own = *t.afterbody;
      const double theta_b = own.own.half_angle_rad();
      std::vector<drag::Tail> next;
      for (drag::Tail& tail : tails) {
        const double lo = std::min(theta_b, tail.half_angle_rad);
        const double hi = std::max(theta_b, tail.half_angle_rad);
        // Only a smaller angle below deg_1, or below the larger one when that is under deg_1, cuts
        // f_angle under 1.
        const double f_angle = hi <= 0.0 ? 0.0 : std::clamp(lo / std::min(hi, deg_1), 0.0, 1.0);
        const double f_similar =
            std::clamp((deg_10 - std::fabs(theta_b - tail.half_angle_rad)) / deg_7, 0.0, 1.0);
        const double merged = f_similar * f_angle * tail.remaining();
        // Only tails that began ahead of this element and at a larger radius merge.
        if (merged > 0.0 && tail.x0_m < x && tail.r0_m > r) {
          // whole runs from the tail's start to this element's aft end, and upstream from the
          // tail's start to this element's fore end.
          QEL_TRY(whole, Boattail::create(x1 - tail.x0_m, 2.0 * tail.r0_m, 2.0 * ra));
          QEL_TRY(upstream, Boattail::create(x - tail.x0_m, 2.0 * tail.r0_m, 2.0 * r));
          const drag::MergedBoattail pair{whole, upstream, pi * (tail.r0_m * tail.r0_m) / reference_area_m2,
                                          merged};
          auto same = std::find_if(own.merged.begin(), own.merged.end(), [&](const drag::MergedBoattail& m) {
            return m.whole == pair.whole && m.upstream == pair.upstream && m.area_ratio == pair.area_ratio;
          });
          if (same != own.merged.end()) {
            same->weight += merged;
          } else {
            own.merged.push_back(pair);
          }
          add_tail(next, new_tail(tail.x0_m, tail.r0_m, x1, ra, theta_b, whole, merged));
          // The old tail keeps only its unmerged fraction, while the merged part goes on as a new
          // tail.
          tail.weight *= 1.0 - f_similar * f_angle;
        }
      }
      // Each surviving tail uses up this element's length plus its diameter drop.
      for (drag::Tail& tail : tails) tail.used_m += g.length_m + 2.0 * (r - ra);
      for (const drag::Tail& tail : tails) {
        if (tail.remaining() > 0.0) add_tail(next, tail);
      }
      double merged_weight = 0.0;
      for (const drag::MergedBoattail& m : own.merged) merged_weight += m.weight;
      // The element's own boattail keeps whatever weight the merges leave, never less than 0.
      own.share = own.merged.empty() ? 1.0 : std::max(1.0 - merged_weight, 0.0);
      const double sum = total_remaining(next);
      // The own boattail opens a tail only for weight not yet carried.
      if (sum < 1.0) add_tail(next, new_tail(x, r, x1, ra, theta_b, own.own, 1.0 - sum));
      tails = std::move(next);
    } else if (g.aft_area_m2 <= g.fore_area_m2) {
      for (drag::Tail& tail : tails) tail.used_m += g.length_m + 2.0 * std::max(r - ra, 0.0);
    } else if (!tails.empty()) {
      // When the element both steps up at its fore end and widens along its length, the shoulder's
      // relieving boattail replaces the fore one.
      const auto [boattail, share] = widen_into(tails, ra);
      relieving = boattail;
      shoulder_share = share;
      for (drag::Tail& tail : tails) tail.used_m += g.length_m;
    }

    if (fore_share > 0.0 || shoulder_share > 0.0) {
      // relieving is set whenever either share is non-zero, since both shares come from
      // widen_into.
      t.curve_shares = drag::CurveShares{*relieving, fore_share, shoulder_share};
    } else {
      t.curve_shares.reset();
    }
    drop_spent(tails);
    x = x1;
    previous_radius = ra;
  }

  if (elements.empty() || tails.empty()) return {};
  const BodyElement& last = elements.back();
  const double base = last.geometry.aft_area_m2;
  // A pointed end, or a base area that is NaN, takes no relief.
  if (!(base > 0.0)) return {};
  drag::ComponentDragTerms& t = terms[last.terms_index];
  // Cleared first, so running the coupling again does not pile up sources.
  t.relief_sources.clear();
  for (const drag::Tail& tail : tails) {
    const double df = tail.boattail.fore_diameter_m();
    auto same = std::find_if(t.relief_sources.begin(), t.relief_sources.end(),
                             [&](const drag::ReliefSource& s) { return s.boattail == tail.boattail; });
    if (same != t.relief_sources.end()) {
      same->weight += tail.remaining();
    } else {
      t.relief_sources.push_back(
          {tail.boattail, std::min(base / (pi / 4.0 * (df * df)), 1.0), tail.remaining()});
    }
  }
  return {};
}

}  // namespace qel_aero::afterbody
