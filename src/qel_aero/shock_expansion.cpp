/*
 * Solves the supersonic flow over a pointed cone and applies it, with Prandtl–Meyer expansions at
 * each corner, to a body of revolution made of segments. The cone flow comes from one of two
 * forms: integrating the Taylor–Maccoll equations inward from a shock angle found by scanning and
 * root finding, or, for thin cones, a closed slender-cone form, blended between the two.
 * ShockExpansionBody::create checks and places the segments; a pointed body gets its tangent-line
 * elements once, and a blunt one gets them per Mach number from the point where the tip's slope
 * falls to the handover slope. flows walks those elements from front to back, carrying pressure,
 * gradient and loading across each corner and relaxing them toward each element's tangent cone.
 * windows integrates the loading between breakpoints, and segment_slopes and aft_flow build on
 * windows and flows.
 */
#include "qel_aero/shock_expansion.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "qel_aero/blunt_tip.hpp"
#include "qel_aero/crossflow.hpp"
#include "qel_aero/expansion.hpp"
#include "qel_core/angles.hpp"
#include "qel_core/quadrature.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_aero::shock_expansion {

namespace {

using qel_core::angles::degrees;
using qel_design::shapes::WithSlope;
using qel_text::number::plain;

constexpr double pi = std::numbers::pi;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// Relative tolerance for the root finders: they stop once the step between successive estimates is
// at most this fraction of the estimate.
constexpr double two_to_minus_50 = 8.881784197001252e-16;

// ---- Taylor–Maccoll ----

struct Velocity {
  double radial = 0;
  double polar = 0;  // negative between the shock and the cone
};

// d/dθ of (Vr, Vθ) in the Taylor–Maccoll equations at cot θ, speeds in limiting-speed units.
Velocity taylor_maccoll_slope(double cot_theta, const Velocity& v) {
  // In limiting-speed units the squared sound speed is proportional to 1 − V², so `a` goes to zero
  // as the speed nears the limit.
  const double a = 0.2 * (1.0 - v.radial * v.radial - v.polar * v.polar);
  // The denominator a − Vθ² vanishes where the normal velocity component turns sonic, which is why
  // cone_behind_shock limits its step near that point.
  const double polar_slope =
      (v.polar * v.polar * v.radial - a * (2.0 * v.radial + v.polar * cot_theta)) / (a - v.polar * v.polar);
  // The first equation is dVr/dθ = Vθ, so the radial slope is simply the current polar speed.
  return {v.polar, polar_slope};
}

// The polar angle's sine and cosine, carried along the integration by rotations instead of a
// tangent at every stage: the step turns through the same half step twice.
struct Polar {
  double sin = 0;
  double cos = 1;
  // Undefined on the axis, where sin is 0, and cone_behind_shock stops before it reaches θ = 0.
  double cot() const { return cos / sin; }
};
struct HalfTurn {
  double sin = 0;
  double cos = 1;
  // Precomputes the rotation for h/2, so a HalfTurn is only valid for steps of that same h.
  explicit HalfTurn(double h) : sin(std::sin(h / 2.0)), cos(std::cos(h / 2.0)) {}
};
Polar turned(const Polar& p, const HalfTurn& t) {
  // Rotates by −h/2, giving sin and cos of θ − h/2 without a fresh sine or cosine.
  return {p.sin * t.cos - p.cos * t.sin, p.cos * t.cos + p.sin * t.sin};
}

// One classical Runge–Kutta step of length h toward the axis, from the polar angle `at`.
struct Step {
  Velocity v;
  Polar end;
};

// Since θ decreases, every stage subtracts h times the slope; `turn` has to be HalfTurn(h) for
// this same h, or the midpoint and end angles would not match the step.
Step taylor_maccoll_step(const Polar& at, const Velocity& v, const Velocity& k1, double h,
                         const HalfTurn& turn) {
  const double half = h / 2.0;
  // Midpoint and end come from two successive half turns, so k2 and k3 share one cotangent and k4
  // uses the end's.
  const Polar mid = turned(at, turn);
  const Polar end = turned(mid, turn);
  const double cot_mid = mid.cot();
  const Velocity k2 = taylor_maccoll_slope(cot_mid, {v.radial - half * k1.radial, v.polar - half * k1.polar});
  const Velocity k3 = taylor_maccoll_slope(cot_mid, {v.radial - half * k2.radial, v.polar - half * k2.polar});
  const Velocity k4 = taylor_maccoll_slope(end.cot(), {v.radial - h * k3.radial, v.polar - h * k3.polar});
  return {{v.radial - h / 6.0 * (k1.radial + 2.0 * k2.radial + 2.0 * k3.radial + k4.radial),
           v.polar - h / 6.0 * (k1.polar + 2.0 * k2.polar + 2.0 * k3.polar + k4.polar)},
          end};
}

// The step length inside the step (0, h] from θ where Vθ reaches 0, by secant steps kept in
// their bracket (bisection where a secant step leaves it).
ConeBehindShock surface_crossing(double theta, const Polar& at, const Velocity& v, const Velocity& k1,
                                 double h, const Velocity& end) {
  // An exact zero at the full step needs no search: the surface is at θ − h.
  if (end.polar == 0.0) return {theta - h, end.radial};
  // The bracket is in step length: Vθ is negative at 0 (still between shock and cone) and
  // non-negative at h.
  double lo = 0.0, f_lo = v.polar;
  double hi = h, f_hi = end.polar;
  double previous = lo, f_previous = f_lo;
  double current = hi, f_current = f_hi;
  Velocity reached = end;
  for (int i = 0; i < 60; ++i) {
    double next = current - f_current * (current - previous) / (f_current - f_previous);
    // A secant estimate outside the open bracket (or a NaN one) is replaced by the midpoint, so
    // the bracket always shrinks.
    if (!(next > lo && next < hi)) next = (lo + hi) / 2.0;
    // Each trial repeats the whole RK step from the same start with a new length, so the new
    // HalfTurn is built for `next`.
    reached = taylor_maccoll_step(at, v, k1, next, HalfTurn(next)).v;
    const double f = reached.polar;
    previous = current;
    f_previous = f_current;
    current = next;
    f_current = f;
    // Stops on an exact zero or once the step length settles to within the relative tolerance of
    // θ; otherwise the loop ends after 60 trials.
    if (f == 0.0 || std::fabs(current - previous) <= theta * two_to_minus_50) break;
    // A negative Vθ means the surface was not yet reached, so that length becomes the new lower
    // end.
    if (f < 0.0) {
      lo = next;
      f_lo = f;
    } else {
      hi = next;
      f_hi = f;
    }
  }
  // Where Vθ = 0 the velocity is purely radial, so the radial component is the surface speed.
  return {theta - current, reached.radial};
}

// A shock angle with the cone half-angle it makes and the speed on that cone.
struct ScanPoint {
  double shock_angle = 0;
  double half_angle = 0;
  double surface_speed = 0;
};

ScanPoint scan_point(double mach, double sigma) {
  // Returns the shock angle together with the cone it makes, so the scan and root finders can keep
  // both without recomputing.
  const ConeBehindShock c = cone_behind_shock(mach, sigma);
  return {sigma, c.half_angle_rad, c.surface_speed};
}

AeroError detached(double mach, double half_angle) {
  return AeroError::unmodelled("a cone of half-angle " + plain(degrees(half_angle)) + "° at Mach " +
                               plain(mach) + " has a detached shock");
}

AeroError not_converged(double mach, double half_angle) {
  return AeroError::unmodelled("the flow over a cone of half-angle " + plain(degrees(half_angle)) +
                               "° at Mach " + plain(mach) + " didn't converge");
}

// The shock angle of the weak solution for a cone of half-angle θc, with its surface flow.
std::expected<ScanPoint, AeroError> weak_shock(double mach, double half_angle) {
  // Half-degree scan step.
  const double step = 0.5 * pi / 180.0;
  const double mach_angle = std::asin(1.0 / mach);
  // Scan upward from the Mach angle for the first angle whose cone reaches θc.
  ScanPoint two_back, back;  // the last two scan points
  ScanPoint lower, upper;
  for (int i = 0;; ++i) {
    // The scan starts at the Mach angle, where the shock has no strength and the cone's half-angle
    // is zero.
    const double sigma = mach_angle + static_cast<double>(i) * step;
    // Reaching a shock angle of 90° without a matching cone means no attached shock exists for
    // this half-angle.
    if (!(sigma < pi / 2.0)) return std::unexpected(detached(mach, half_angle));
    const ScanPoint p = scan_point(mach, sigma);
    if (!std::isfinite(p.half_angle)) return std::unexpected(not_converged(mach, half_angle));
    if (p.half_angle >= half_angle) {
      // Only a target at or below the half-angle returned at the Mach angle stops on the first
      // point; it needs no root finding.
      if (i == 0) return p;
      lower = back;
      upper = p;
      break;
    }
    // Half-angle falling between scan points means the scan passed the largest attached cone; the
    // peak lies between the point two steps back and this one.
    if (i > 0 && p.half_angle < back.half_angle) {
      // Past the largest half-angle of an attached shock: find it, between the scan angle two
      // steps back and this one.
      constexpr double ratio = 0.6180339887498949;
      const ScanPoint from = i >= 2 ? two_back : back;
      // Shrinking-bracket peak search: each pass discards the end beyond the lower interior value
      // and reuses one interior point, so each pass costs one new cone solution.
      double a = from.shock_angle, b = sigma;
      double c = b - ratio * (b - a), d = a + ratio * (b - a);
      double fc = cone_behind_shock(mach, c).half_angle_rad, fd = cone_behind_shock(mach, d).half_angle_rad;
      for (int k = 0; k < 80; ++k) {
        if (fc > fd) {
          b = d;
          d = c;
          fd = fc;
          c = b - ratio * (b - a);
          fc = cone_behind_shock(mach, c).half_angle_rad;
        } else {
          a = c;
          c = d;
          fc = fd;
          d = a + ratio * (b - a);
          fd = cone_behind_shock(mach, d).half_angle_rad;
        }
      }
      // After 80 passes the bracket's midpoint stands for the peak shock angle.
      const ScanPoint peak = scan_point(mach, (a + b) / 2.0);
      if (!std::isfinite(peak.half_angle)) return std::unexpected(not_converged(mach, half_angle));
      // Even the widest attached cone is thinner than the target, so the shock is detached at this
      // Mach number.
      if (peak.half_angle < half_angle) return std::unexpected(detached(mach, half_angle));
      // Bracketing from the earlier scan point to the peak picks the weak solution, the one below
      // the peak's shock angle.
      lower = from;
      upper = peak;
      break;
    }
    two_back = back;
    back = p;
  }

  // Regula falsi, Illinois: the end kept twice has its value halved.
  double lo = lower.shock_angle, f_lo = lower.half_angle - half_angle;
  // The function is the cone's half-angle minus the target: negative at `lower`, non-negative at
  // `upper`.
  double hi = upper.shock_angle, f_hi = upper.half_angle - half_angle;
  ScanPoint found = upper;
  // NaN makes the first convergence test false, so the first pass always updates the bracket.
  double previous = nan;
  int kept = 0;  // -1 the lower end replaced last, +1 the upper
  for (int i = 0; i < 100; ++i) {
    // False-position estimate: where the straight line through the two bracket values crosses
    // zero.
    const double sigma = (lo * f_hi - hi * f_lo) / (f_hi - f_lo);
    found = scan_point(mach, sigma);
    const double f = found.half_angle - half_angle;
    // A non-finite value also ends the loop; the tolerance check after it then rejects the result.
    if (!std::isfinite(f) || f == 0.0 || std::fabs(sigma - previous) <= sigma * two_to_minus_50) break;
    previous = sigma;
    if (f < 0.0) {
      lo = sigma;
      f_lo = f;
      // The upper end was kept a second time in a row, so its value is halved to pull the next
      // estimate toward it.
      if (kept == -1) f_hi /= 2.0;
      kept = -1;
    } else {
      hi = sigma;
      f_hi = f;
      if (kept == 1) f_lo /= 2.0;
      kept = 1;
    }
  }
  // The answer is accepted only when the cone is within 0.1 % of the target half-angle and both
  // shock angle and surface speed are finite.
  if (!(std::fabs(found.half_angle - half_angle) <= 0.001 * half_angle && std::isfinite(found.shock_angle) &&
        std::isfinite(found.surface_speed))) {
    return std::unexpected(not_converged(mach, half_angle));
  }
  return found;
}

// The Taylor–Maccoll cone flow at a half-angle above the slender-cone limit.
std::expected<ConeFlow, AeroError> full_cone_flow(double mach, double half_angle) {
  QEL_TRY(shock, weak_shock(mach, half_angle));
  const double v2 = shock.surface_speed * shock.surface_speed;
  // Inverts the surface speed in limiting-speed units to a Mach number: squaring V = (2/(0.4M²) +
  // 1)^(−1/2) and solving for M gives this.
  const double surface_mach = std::sqrt(v2 / ((1.0 - v2) * 0.2));
  const double mn = mach * std::sin(shock.shock_angle);
  const double mn2 = mn * mn;
  // Total-pressure ratio across the normal component of the shock.
  const double shock_loss =
      std::pow((2.4 * mn2) / (0.4 * mn2 + 2.0), 3.5) * std::pow(2.4 / (2.8 * mn2 - 0.4), 2.5);
  const double total = std::pow(1.0 + 0.2 * (mach * mach), 3.5);
  // Free-stream total over static, times the shock's total-pressure loss, over the surface's
  // isentropic ratio: the surface pressure in units of the free-stream static pressure, which is
  // why the zero-angle cone reports 1.
  const double pressure = total * shock_loss / std::pow(1.0 + 0.2 * (surface_mach * surface_mach), 3.5);
  return ConeFlow{shock.shock_angle, surface_mach, pressure};
}

}  // namespace

ConeBehindShock cone_behind_shock(double mach, double shock_angle_rad) {
  const double sigma = shock_angle_rad;
  const double mn = mach * std::sin(sigma);
  // A normal Mach component of at most 1 means no shock: the cone has zero half-angle and the
  // speed is the free stream's, in limiting-speed units.
  if (mn <= 1.0) return {0.0, std::pow(2.0 / (0.4 * (mach * mach)) + 1.0, -0.5)};

  // The oblique shock.
  const double mn1_2 = mn * mn;
  // Normal Mach number behind the oblique shock.
  const double mn2 = std::sqrt((1.0 + 0.2 * mn1_2) / (1.4 * mn1_2 - 0.2));
  const double deflection =
      std::atan(2.0 / std::tan(sigma) * (mn1_2 - 1.0) / (mach * mach * (1.4 + std::cos(2.0 * sigma)) + 2.0));
  // The flow turns by the deflection behind the shock, so the downstream Mach number is the normal
  // component over sin(σ − δ).
  const double m2 = mn2 / std::sin(sigma - deflection);
  // Converts the Mach number behind the shock to a speed in limiting-speed units.
  const double v2 = std::pow(2.0 / (0.4 * (m2 * m2)) + 1.0, -0.5);

  // From the shock toward the axis until the flow runs along a cone's surface.
  double theta = sigma;
  // Integration starts on the shock, θ = σ, carrying sin and cos of θ as a rotated pair.
  Polar at{std::sin(theta), std::cos(theta)};
  HalfTurn turn(0.001);
  double turn_step = 0.001;
  // Velocity just behind the shock split into radial and polar parts; the polar part is negative
  // because the flow still moves toward the axis.
  Velocity v{v2 * std::cos(sigma - deflection), -v2 * std::sin(sigma - deflection)};
  // Bounded to a million steps; running out returns NaN for both fields, which weak_shock treats
  // as not converged.
  for (int i = 0; i < 1'000'000; ++i) {
    const Velocity k1 = taylor_maccoll_slope(at.cot(), v);
    // The equations' denominator is a − Vθ²; its θ-derivative below comes from differentiating
    // both terms with the current slopes.
    const double a = 0.2 * (1.0 - v.radial * v.radial - v.polar * v.polar);
    const double denominator_slope = 0.4 * v.radial * v.polar + 2.4 * v.polar * k1.polar;
    // Keep the equations' denominator from changing by more than 2 % in a step.
    double h = std::min(theta / 2.0, 0.001);
    // Skips the cap when the derivative is zero or NaN; then only θ/2 and 0.001 bound the step.
    if (denominator_slope != 0.0 && !std::isnan(denominator_slope)) {
      // Example: a denominator of 0.01 changing at 1 per radian gives a step of 0.0002 rad, so it
      // changes by at most 2 %.
      h = std::min(h, 0.02 * std::fabs(a - v.polar * v.polar) / std::fabs(denominator_slope));
    }
    // The rotation is rebuilt only when the step length changes, since a HalfTurn has to match the
    // step it is used with.
    if (h != turn_step) {
      turn = HalfTurn(h);
      turn_step = h;
    }
    const Step next = taylor_maccoll_step(at, v, k1, h, turn);
    // Vθ reaching zero or beyond within the step means the cone surface lies inside it; the
    // crossing search finds where.
    if (next.v.polar >= 0.0) return surface_crossing(theta, at, v, k1, h, next.v);
    theta -= h;
    at = next.end;
    v = next.v;
    // Reaching the axis without Vθ turning zero reports a zero half-angle with the speed reached.
    if (theta <= 1e-9) return {0.0, v.radial};
  }
  return {nan, nan};
}

// Closed form for thin cones: the shock sits at the Mach angle and the surface flow keeps the free
// stream's total pressure.
ConeFlow slender_cone_flow(double mach, double half_angle_rad) {
  const double theta = half_angle_rad;
  const double sigma = std::asin(1.0 / mach);
  // A zero or negative half-angle is no cone: free-stream Mach number and unit pressure.
  if (theta <= 0.0) return {sigma, mach, 1.0};
  const double m2 = mach * mach;
  // One plus 0.7·M² times the slender-cone pressure coefficient θ²(2·ln(2/(θ√(M²−1))) − 1).
  const double pressure =
      1.0 + 0.7 * m2 * (theta * theta) * (2.0 * std::log(2.0 / (theta * std::sqrt(m2 - 1.0))) - 1.0);
  const double total = std::pow(1.0 + 0.2 * m2, 3.5);
  // Surface Mach number from the isentropic relation with the free stream's total pressure.
  const double surface_mach = std::sqrt((std::pow(total / pressure, 2.0 / 7.0) - 1.0) / 0.2);
  return {sigma, surface_mach, pressure};
}

// Validates inputs, then picks the slender form, the Taylor–Maccoll form, or a blend of both by
// half-angle.
std::expected<ConeFlow, AeroError> cone_flow(double mach, double half_angle_rad) {
  if (!(std::isfinite(mach) && mach > 1.0)) {
    return std::unexpected(AeroError::domain("Mach number of a cone's flow", mach));
  }
  const double theta = half_angle_rad;
  if (!(std::isfinite(theta) && theta >= 0.0 && theta < pi / 2.0)) {
    return std::unexpected(AeroError::domain("cone half-angle", theta));
  }
  // At or below the slender-cone limit, the closed form alone is used; no iteration happens.
  if (theta <= slender_cone_limit_rad) return slender_cone_flow(mach, theta);
  QEL_TRY(full, full_cone_flow(mach, theta));
  // From twice the limit upward the Taylor–Maccoll result stands alone.
  if (!(theta < 2.0 * slender_cone_limit_rad)) return full;
  // Between the two forms, blend them so the result stays continuous.
  const ConeFlow slender = slender_cone_flow(mach, theta);
  // Weight from 0 at the limit to 1 at twice it; at 1.5 times the limit, w = 0.5 and each form
  // counts half.
  const double w = theta / slender_cone_limit_rad - 1.0;
  return ConeFlow{slender.shock_angle_rad * (1.0 - w) + full.shock_angle_rad * w,
                  slender.surface_mach * (1.0 - w) + full.surface_mach * w,
                  slender.surface_pressure * (1.0 - w) + full.surface_pressure * w};
}

// Looks up the cone's normal-force slope in the tabulated data, interpolating in Mach number and
// half-angle.
std::expected<double, AeroError> cone_normal_force_slope(double mach, double half_angle_rad) {
  const double deg = degrees(half_angle_rad);
  if (!(std::isfinite(deg) && deg >= 0.0)) {
    return std::unexpected(AeroError::domain("tangent-cone half-angle", half_angle_rad));
  }
  const double last_deg = cone_slope_half_angle_deg.back();
  // A small margin over 30° lets a half-angle rounded on conversion still pass.
  if (deg > 30.000001) {
    return std::unexpected(AeroError::unmodelled("a tangent cone of " + plain(deg) +
                                                 "° is past the cone tables' " + plain(last_deg) +
                                                 "° (NASA SP-3007 Table 2)"));
  }
  if (!(std::isfinite(mach) && mach > 1.0)) {
    return std::unexpected(AeroError::domain("Mach number of a cone's normal-force slope", mach));
  }
  // Bilinear: along the Mach number in every row, then along the half-angle.
  std::array<double, cone_slope_half_angle_deg.size()> at_mach{};
  // Interpolates each half-angle row at this Mach number first.
  for (std::size_t i = 0; i < at_mach.size(); ++i) {
    at_mach[i] = crossflow::held_linear(cone_slope_mach, cone_slope_table[i], mach);
  }
  // Then interpolates across rows; the min keeps a value just over the last tabulated angle at
  // that angle.
  return crossflow::held_linear(cone_slope_half_angle_deg, at_mach, std::min(deg, last_deg));
}

// ---- The body ----

namespace {

using qel_design::shapes::ShapeKind;

// Half-angles up to this count as no cone at all: cylinders and narrowing elements.
constexpr double no_cone_rad = 1e-9;

// A curved segment's length comes from its profile; cylinders and caps store theirs.
struct SegmentLength {
  double operator()(const Curved& s) const { return s.profile.length_m(); }
  double operator()(const Cylinder& s) const { return s.length_m; }
  double operator()(const SphericalCap& s) const { return s.length_m; }
};

double segment_length(const BodySegment& segment) { return std::visit(SegmentLength{}, segment); }

// Radius and dr/dx of a segment at the distance u from its front.
struct SegmentShape {
  double u;
  WithSlope operator()(const Curved& s) const { return s.profile.radius_and_slope(u); }
  WithSlope operator()(const Cylinder& s) const { return {s.radius_m, 0.0}; }
  // A cap of sphere radius R at depth u has r² = u(2R − u) and dr/dx = (R − u)/r.
  WithSlope operator()(const SphericalCap& s) const {
    // Clamping keeps queries beyond the cap on its ends.
    const double held = std::clamp(u, 0.0, s.length_m);
    // The max guards against a tiny negative from rounding.
    const double q = std::max(held * (2.0 * s.radius_m - held), 0.0);
    // At the tip the radius is zero and the slope infinite, which is how create recognises a blunt
    // nose.
    if (q == 0.0) return {0.0, infinity};
    const double r = std::sqrt(q);
    // Example: R = 1, u = 0.5 gives r = √0.75 ≈ 0.866 and slope 0.5/0.866 ≈ 0.577.
    return {r, (s.radius_m - held) / r};
  }
};

WithSlope segment_at(const BodySegment& segment, double u) { return std::visit(SegmentShape{u}, segment); }

// Conical curves and cylinders are straight, so one sample at their start gives their line; other
// curves and caps need samples along them.
bool sampled_along(const BodySegment& segment) {
  if (const auto* curved = std::get_if<Curved>(&segment)) {
    return curved->profile.shape().kind() != ShapeKind::Conical;
  }
  return std::holds_alternative<SphericalCap>(segment);
}

// The index of the last item whose start is at or before x; the first when x lies before all.
template <class T, class Start>
std::size_t last_starting_at_or_before(std::span<const T> items, double x, Start start) {
  // upper_bound finds the first start after x; the item before it is the one containing x. Starts
  // {0, 1, 3} with x = 2 give index 1, with x = 1 also 1.
  const auto it = std::upper_bound(items.begin(), items.end(), x,
                                   [&start](double value, const T& item) { return value < start(item); });
  return it == items.begin() ? 0 : static_cast<std::size_t>(it - items.begin()) - 1;
}

double start_of(const PreparedSegment& s) { return s.start_m; }

// Past the body's end the last segment is asked at a distance beyond its length.
WithSlope body_at(std::span<const PreparedSegment> segments, double x) {
  const std::size_t i = last_starting_at_or_before(segments, x, start_of);
  return segment_at(segments[i].segment, x - segments[i].start_m);
}

std::expected<void, AeroError> check_segment(const BodySegment& segment, bool first) {
  using error::finite_non_negative;
  using error::finite_positive;
  using error::require;
  if (const auto* cylinder = std::get_if<Cylinder>(&segment)) {
    // A cylinder may have zero length but needs a positive radius.
    QEL_TRY_VOID(require(finite_non_negative(cylinder->length_m), "cylinder length", cylinder->length_m));
    return require(finite_positive(cylinder->radius_m), "cylinder radius", cylinder->radius_m);
  }
  if (const auto* cap = std::get_if<SphericalCap>(&segment)) {
    QEL_TRY_VOID(require(finite_positive(cap->radius_m), "spherical cap radius", cap->radius_m));
    // A cap's depth must be positive and no more than its sphere radius, so it never reaches past
    // the sphere's widest section.
    const bool length_ok = cap->length_m > 0.0 && cap->length_m <= cap->radius_m;
    // A well-formed cap anywhere but first is rejected; a malformed one is reported for its
    // length.
    if (!first && length_ok) {
      return std::unexpected(AeroError::unmodelled("a spherical cap can only be the body's first segment"));
    }
    return require(length_ok, "spherical cap length", cap->length_m);
  }
  return {};  // the design model made the profile valid
}

// How a pressure relaxes along an element from its value behind the corner toward its
// tangent cone's.
struct Relaxing {
  double station_m = 0;
  double rate = 0;  // per metre
  double loading = 0;
  double cone_loading = 0;

  // The loading an element relaxes toward is its tangent cone's normal-force slope times the
  // tangent of its half-angle.
  explicit Relaxing(const ElementFlow& f)
      : station_m(f.station_m), loading(f.loading), cone_loading(f.cone_slope * std::tan(f.half_angle_rad)) {
    // How far the pressure has to go to reach the tangent cone's.
    const double delta = f.cone_pressure - f.pressure;
    if (delta != 0.0 && f.pressure_gradient != 0.0) {
      // The rate makes the exponential's starting slope match the element's pressure gradient,
      // with cos of the half-angle applied.
      const double r = f.pressure_gradient / (delta * std::cos(f.half_angle_rad));
      // A gradient pointing away from the cone's pressure gives rate 0, so the pressure and
      // loading stay at their corner values.
      rate = r < 0.0 ? 0.0 : r;
    }
  }
  // 1 at the element's station, falling toward 0 downstream.
  double decay(double x) const { return std::exp(-rate * (x - station_m)); }
  // Blends the corner's loading with the cone's: all corner loading at the station, all cone
  // loading far downstream.
  double loading_at(double e) const { return loading * e + cone_loading * (1.0 - e); }
};

// The flow on an element at x, still ahead of the next corner.
struct Relaxed {
  double pressure = 0;
  double gradient = 0;
  double loading = 0;
};

// Evaluates one element's relaxation at x, the same exponential that windows integrates.
Relaxed relaxed_at(const ElementFlow& f, double x) {
  const Relaxing relaxing(f);
  const double e = relaxing.decay(x);
  const double delta = f.cone_pressure - f.pressure;
  // Example: corner pressure 1.2, cone pressure 1.4 and decay 0.5 give 1.3.
  const double pressure = f.cone_pressure - delta * e;
  const double g = f.pressure_gradient;
  // The gradient is used only when it heads toward the cone's pressure; a zero gradient counts as
  // heading there.
  const bool toward = delta != 0.0 && (g == 0.0 || g / (delta * std::cos(f.half_angle_rad)) >= 0.0);
  // The gradient decays with the same exponential as the remaining pressure gap, so it is g·e.
  return {pressure, toward ? g * (f.cone_pressure - pressure) / delta : 0.0, relaxing.loading_at(e)};
}

// The surface Mach number squared where the isentropic surface flow has pressure p.
std::expected<double, AeroError> surface_mach2(double total_pressure, double pressure) {
  // Isentropic relation from the surface's total pressure to the Mach number squared at pressure
  // p.
  const double m2 = (std::pow(total_pressure / pressure, 2.0 / 7.0) - 1.0) / 0.2;
  // Non-finite values and anything at or below Mach 1 fail, since Prandtl–Meyer needs supersonic
  // flow.
  if (std::isfinite(m2) && m2 > 1.0) return m2;
  return std::unexpected(AeroError::unmodelled("the surface flow isn't supersonic (Mach² " + plain(m2) +
                                               ") where the method needs it"));
}

using expansion::inverse_prandtl_meyer;
using expansion::prandtl_meyer;

// The second-order terms behind a corner.
double gradient_factor(double mach, double pressure) {
  const double m2 = mach * mach;
  return 1.4 * pressure * m2 / (2.0 * (m2 - 1.0));
}
// Both factors and the loading factor below appear as ratios of their values behind and ahead of a
// corner in flows.
double streamtube_factor(double mach) { return std::pow((1.0 + 0.2 * (mach * mach)) / 1.2, 3.0) / mach; }
// The loading scale of the surface flow.
double loading_factor(double mach, double pressure) {
  const double m2 = mach * mach;
  return pressure * m2 / std::sqrt(m2 - 1.0);
}

// Every public entry point that takes a free-stream Mach number checks it here first.
std::expected<void, AeroError> check_mach(double mach) {
  return error::require(std::isfinite(mach) && mach > 1.0,
                        "Mach number of the second-order shock-expansion method", mach);
}

}  // namespace

// Counts the segments that make up a blunt nose: the cap and the widening, non-conical curves
// right behind it.
std::size_t nose_segments(std::span<const PreparedSegment> segments) {
  // A body not starting with a cap has a one-segment nose.
  if (segments.empty() || !std::holds_alternative<SphericalCap>(segments.front().segment)) return 1;
  std::size_t count = 0;
  for (const PreparedSegment& s : segments) {
    const double length = segment_length(s.segment);
    bool widening = false;
    // A cap's end radius is positive for any valid cap, so it counts as widening.
    if (std::holds_alternative<SphericalCap>(s.segment)) {
      widening = segment_at(s.segment, length).value > 0.0;
    } else if (const auto* curved = std::get_if<Curved>(&s.segment)) {
      widening = curved->profile.shape().kind() != ShapeKind::Conical &&
                 curved->profile.radius_m(length) > curved->profile.radius_m(0.0);
    }
    // Counting stops at the first segment that doesn't widen, such as a cylinder or cone.
    if (!widening) break;
    ++count;
  }
  // At least one, so handover_m always searches the first segment.
  return std::max<std::size_t>(count, 1);
}

// Samples the body from start_m to its end and replaces it by straight elements, each along a
// tangent line, with corners where consecutive tangent lines cross.
std::expected<std::vector<Element>, AeroError> lay_out(std::span<const PreparedSegment> segments,
                                                       std::size_t elements_per_curved_segment,
                                                       double length_m, double start_m) {
  struct Sample {
    double station_m;
    double radius_m;
    double slope;
  };
  std::vector<Sample> samples;
  const auto n = static_cast<double>(elements_per_curved_segment);
  for (const PreparedSegment& s : segments) {
    const double length = segment_length(s.segment);
    // Segments ending at or before start_m add no samples.
    if (!(s.start_m + length > start_m)) continue;
    // For the segment containing start_m, sampling begins at start_m rather than at its front.
    const double from = std::max(start_m - s.start_m, 0.0);
    // A curved or cap segment gives n + 1 samples, so n intervals; a straight one gives one.
    const std::size_t count = sampled_along(s.segment) ? elements_per_curved_segment + 1 : 1;
    for (std::size_t j = 0; j < count; ++j) {
      // Both ends exactly; a single sample at the start.
      const double u = count == 1       ? from
                       : j + 1 == count ? length
                                        : from + (length - from) * static_cast<double>(j) / n;
      const double x = s.start_m + u;
      // At a segment's end x equals the next segment's start, so body_at there reports the next
      // segment's radius and slope.
      const WithSlope at = body_at(segments, x);
      samples.push_back({x, at.value, at.slope});
    }
  }
  // No samples means start_m lies at or past the body's end.
  if (samples.empty()) {
    return std::unexpected(
        AeroError::unmodelled("a blunt tip's cap reaches the body's end at " + plain(start_m) + " m"));
  }

  std::vector<Element> elements;
  // The first element starts at the first sample, along its tangent.
  elements.push_back({samples[0].station_m, samples[0].radius_m, std::atan(samples[0].slope)});
  Sample line = samples[0];  // the current tangent line passes through it
  for (std::size_t k = 1; k < samples.size(); ++k) {
    const Sample& at = samples[k];
    // A sample whose angle matches the current line's to 1e-6 rad and whose point lies on that
    // line adds no corner.
    if (std::fabs(std::atan(at.slope) - std::atan(line.slope)) <= 1e-6 &&
        std::fabs(at.radius_m - (line.radius_m + line.slope * (at.station_m - line.station_m))) <=
            1e-9 * std::max(at.radius_m, 1e-12)) {
      continue;  // on the current line
    }
    // Same slope but off the line: the lines never meet, so no corner can join them.
    if (std::fabs(at.slope - line.slope) <= (std::fabs(line.slope) + 1.0) * 1e-12) {
      return std::unexpected(AeroError::unmodelled("the tangent body's elements at " + plain(line.station_m) +
                                                   " m and " + plain(at.station_m) +
                                                   " m are parallel but apart"));
    }
    // The corner: where the two tangent lines cross.
    const double xc =
        (line.station_m * line.slope + (at.radius_m - line.radius_m) - at.station_m * at.slope) /
        (line.slope - at.slope);
    // Example: the line through (0, 0) with slope 1 and the line through (2, 1) with slope 0 cross
    // at x = 1, r = 1.
    const double rc = line.radius_m + line.slope * (xc - line.station_m);
    // A corner at zero or negative radius would close the body; only the tip may have zero radius.
    if (rc <= 0.0) {
      return std::unexpected(
          AeroError::unmodelled("the tangent body's corner at " + plain(xc) +
                                " m has no radius: the method needs the body open everywhere "
                                "but its tip"));
    }
    const double previous = elements.back().station_m;
    // Each corner has to lie after the previous element's station and by the sample that set the
    // new line; a small tolerance scaled by the body's length allows rounding.
    if (!std::isfinite(xc) || xc < previous || xc > at.station_m + 1e-12 * length_m) {
      return std::unexpected(AeroError::unmodelled(
          "the tangent body's corner at " + plain(xc) + " m falls outside [" + plain(previous) + ", " +
          plain(at.station_m) + "] m: the profile turns too quickly for its elements"));
    }
    // The new element starts at the corner and takes the new sample's slope angle.
    elements.push_back({xc, rc, std::atan(at.slope)});
    line = at;
  }
  return elements;
}

// Validates segments, places them end to end, decides pointed or blunt and, for a pointed body,
// lays out its elements once.
std::expected<ShockExpansionBody, AeroError> ShockExpansionBody::create(
    std::span<const BodySegment> segments, std::size_t elements_per_curved_segment) {
  if (segments.empty()) return std::unexpected(AeroError::domain("number of body segments", 0.0));
  const std::size_t n = elements_per_curved_segment;
  // From 1 to 1000 elements per curved segment.
  if (n < 1 || n > 1000) {
    return std::unexpected(AeroError::domain("elements per curved segment", static_cast<double>(n)));
  }
  // Only the first segment may be a spherical cap.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    QEL_TRY_VOID(check_segment(segments[i], i == 0));
  }

  // The body closes to a point at its front; it is blunt where its slope there is infinite.
  const BodySegment& first = segments.front();
  const WithSlope front = segment_at(first, 0.0);
  // A cylinder never closes; anything else must start at zero radius with a positive slope, finite
  // for a pointed tip or infinite for a cap.
  const bool closes = !std::holds_alternative<Cylinder>(first) && front.value == 0.0 && front.slope > 0.0;
  if (!closes) {
    return std::unexpected(
        AeroError::unmodelled("the second-order shock-expansion method needs a nose that closes to a point "
                              "at its front, pointed or "
                              "blunt"));
  }

  ShockExpansionBody body;
  // Only an infinite slope at the front marks the body blunt.
  body.blunt_ = std::isinf(front.slope);
  double start = 0.0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) {
      const double end_radius = segment_at(segments[i - 1], segment_length(segments[i - 1])).value;
      const double front_radius = segment_at(segments[i], 0.0).value;
      // Neighbouring segments have to meet within a relative 1e-6 of the larger radius.
      if (!(std::fabs(end_radius - front_radius) <= 1e-6 * std::max(end_radius, front_radius))) {
        return std::unexpected(AeroError::unmodelled(
            "the second-order shock-expansion method needs a continuous profile; the radius steps from " +
            plain(end_radius) + " m to " + plain(front_radius) + " m at " + plain(start) + " m"));
      }
    }
    // Each segment is stored with its start, so starts rise and the lookups by start work.
    body.segments_.push_back({start, segments[i]});
    start += segment_length(segments[i]);
  }
  body.length_m_ = start;
  body.elements_per_curved_segment_ = n;
  // A blunt body's elements start at the handover, which depends on Mach number, so flows lays
  // them out per call.
  if (!body.blunt_) {
    QEL_TRY(elements, lay_out(body.segments_, n, body.length_m_, 0.0));
    body.elements_ = std::move(elements);
  }
  // The handover cap is converted from degrees once here.
  body.handover_slope_cap_rad_ = handover_slope_cap_deg * pi / 180.0;
  return body;
}

WithSlope ShockExpansionBody::radius_and_slope_m(double x_m) const noexcept {
  return body_at(segments_, x_m);
}

// For a blunt body, finds the station where the nose's slope first falls to the tangent of the
// handover angle; a pointed body has none.
std::expected<std::optional<double>, AeroError> ShockExpansionBody::handover_m(double mach) const {
  QEL_TRY_VOID(check_mach(mach));
  if (!blunt_) return std::nullopt;
  // The largest deflection of an attached oblique shock: K is sin² of its shock angle.
  const double m = 1.0 / (mach * mach);
  // k is sin² of the shock angle at the largest attached deflection, capped at 1.
  const double k = std::min((0.6 - m + std::sqrt(2.4 * (m * m + 0.2 * m + 0.15))) / 1.4, 1.0);
  const double deflection_max =
      std::atan(2.0 * (k - m) * std::sqrt((1.0 - k) / k) / (2.0 * m + 2.4 - 2.0 * k));
  // The handover angle is that largest deflection or the cap, whichever is smaller.
  const double angle = std::min(deflection_max, handover_slope_cap_rad_);
  const double t = std::tan(angle);

  // Only the nose segments are searched; the first one whose end is shallow enough holds the
  // handover.
  const std::size_t nose = nose_segments(segments_);
  for (std::size_t i = 0; i < nose; ++i) {
    const BodySegment& segment = segments_[i].segment;
    const double length = segment_length(segment);
    // A segment still steeper than t at its end can't hold the point; a NaN slope also skips it.
    if (!(segment_at(segment, length).slope <= t)) continue;
    double lo = 0.0, hi = length;
    // Bisection assumes the slope falls along the segment: steeper than t moves the lower end up.
    for (int halving = 0; halving < 1100; ++halving) {
      const double mid = (lo + hi) / 2.0;
      // Stops once the midpoint can't fall strictly between the ends, so the loop ends before its
      // 1100 passes.
      if (!(mid > lo && mid < hi)) break;
      // `hi` always has slope at or below t, so the returned station is on the shallow side.
      if (segment_at(segment, mid).slope > t) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return segments_[i].start_m + hi;
  }
  return std::unexpected(AeroError::unmodelled("the nose is steeper than the blunt tip's handover slope, " +
                                               plain(degrees(angle)) + "°, all the way to its end at Mach " +
                                               plain(mach)));
}

// Builds the flow element by element from the tip (pointed) or the handover (blunt), each corner
// taking the relaxed state just ahead of it.
std::expected<BodyFlows, AeroError> ShockExpansionBody::flows(double mach) const {
  BodyFlows out;
  std::vector<Element> laid_out;
  double total_pressure = 0.0;
  if (!blunt_) {
    // A pointed body's first element is the tip's cone.
    const double tip = elements_.front().half_angle_rad;
    QEL_TRY(cone, cone_flow(mach, tip));
    if (!(cone.surface_mach > 1.0)) {
      return std::unexpected(AeroError::unmodelled("the flow on the tip's cone is subsonic (Mach " +
                                                   plain(cone.surface_mach) + ") at Mach " + plain(mach)));
    }
    QEL_TRY(slope, cone_normal_force_slope(mach, tip));
    // The surface's total pressure from the cone's surface pressure and Mach number; the
    // expansions behind keep it.
    total_pressure =
        cone.surface_pressure * std::pow(1.0 + 0.2 * (cone.surface_mach * cone.surface_mach), 3.5);
    // The first element starts at its cone's values: zero gradient, cone loading, and the cone's
    // pressure as the target.
    out.elements.push_back(
        {0.0, 0.0, tip, cone.surface_pressure, 0.0, slope * std::tan(tip), cone.surface_pressure, slope});
  } else {
    QEL_TRY(handover, handover_m(mach));
    // handover_m returns a value for every blunt body, so dereferencing it is sound here.
    const double xh = *handover;
    // Elements start at the handover, so the first one lies along the tangent there.
    QEL_TRY(elements, lay_out(segments_, elements_per_curved_segment_, length_m_, xh));
    laid_out = std::move(elements);
    const Element& first = laid_out.front();
    QEL_TRY(cone, cone_flow(mach, first.half_angle_rad));
    QEL_TRY(slope, cone_normal_force_slope(mach, first.half_angle_rad));
    if (!(cone.surface_mach > 1.0)) {
      return std::unexpected(
          AeroError::unmodelled("the flow on the cone tangent at the blunt tip's handover is "
                                "subsonic (Mach " +
                                plain(cone.surface_mach) + ") at Mach " + plain(mach)));
    }
    total_pressure =
        cone.surface_pressure * std::pow(1.0 + 0.2 * (cone.surface_mach * cone.surface_mach), 3.5);
    QEL_TRY(k, blunt_tip::newtonian_pressure_coefficient_max(mach));
    // The blunt body's first element sits at the handover, with that tangent cone's flow.
    out.elements.push_back({xh, first.radius_m, first.half_angle_rad, cone.surface_pressure, 0.0,
                            slope * std::tan(first.half_angle_rad), cone.surface_pressure, slope});
    // The Newtonian factor is kept for the loading ahead of the handover in windows.
    out.handover = Handover{xh, k};
  }
  const std::vector<Element>& elements = blunt_ ? laid_out : elements_;

  for (std::size_t i = 1; i < elements.size(); ++i) {
    const Element& element = elements[i];
    const ElementFlow& before = out.elements.back();
    // The previous element's flow, relaxed up to this corner.
    const Relaxed ahead = relaxed_at(before, element.station_m);
    QEL_TRY(m1_squared, surface_mach2(total_pressure, ahead.pressure));
    const double m1 = std::sqrt(m1_squared);
    // A positive turn is an expansion (the surface turns toward the axis); a negative one
    // compresses along the same Prandtl–Meyer relation.
    const double turn = before.half_angle_rad - element.half_angle_rad;
    // Example: flow at ν = 0.5 rad meeting a corner that lowers the half-angle by 0.05 rad leaves
    // at ν = 0.55 rad.
    const double nu2 = prandtl_meyer(m1) + turn;
    if (!(nu2 > 0.0 && nu2 < expansion::max_angle)) {
      return std::unexpected(AeroError::unmodelled("the flow at Mach " + plain(m1) + " can't turn through " +
                                                   plain(turn) + " rad supersonically at " +
                                                   plain(element.station_m) + " m"));
    }
    const double m2 = inverse_prandtl_meyer(nu2);
    // The pressure behind the corner keeps the surface's total pressure.
    const double p2 = total_pressure / std::pow(1.0 + 0.2 * (m2 * m2), 3.5);

    // These zero-angle defaults give a cone loading of 2 times tan 0, that is zero.
    double cone_pressure = 1.0, cone_slope = 2.0;
    if (element.half_angle_rad > no_cone_rad) {
      QEL_TRY(cone, cone_flow(mach, element.half_angle_rad));
      QEL_TRY(slope, cone_normal_force_slope(mach, element.half_angle_rad));
      cone_pressure = cone.surface_pressure;
      cone_slope = slope;
    }

    const double b1 = gradient_factor(m1, ahead.pressure);
    const double b2 = gradient_factor(m2, p2);
    const double omega1 = streamtube_factor(m1);
    const double omega2 = streamtube_factor(m2);
    // The pressure gradient just behind the corner: a term from the change in flow direction over
    // the element's radius plus the carried gradient, both scaled by the factors' ratios.
    const double g2 = (b2 / element.radius_m) * (std::sin(before.half_angle_rad) * omega1 / omega2 -
                                                 std::sin(element.half_angle_rad)) +
                      ahead.gradient * (b2 / b1) * (omega1 / omega2);
    // An element with no cone of its own relaxes toward its default pressure; a gradient heading
    // away from it can't be modelled, so the method stops.
    if (element.half_angle_rad <= no_cone_rad && cone_pressure != p2 && g2 != 0.0 &&
        g2 / (std::cos(element.half_angle_rad) * (cone_pressure - p2)) < 0.0) {
      return std::unexpected(AeroError::unmodelled("behind the corner at " + plain(element.station_m) +
                                                   " m, where the element has no tangent cone of its own, "
                                                   "the pressure moves away from the one it relaxes "
                                                   "toward"));
    }
    // The loading carries across the corner in proportion to the loading factor.
    const double loading = ahead.loading * loading_factor(m2, p2) / loading_factor(m1, ahead.pressure);
    out.elements.push_back({element.station_m, element.radius_m, element.half_angle_rad, p2, g2, loading,
                            cone_pressure, cone_slope});
  }
  out.total_pressure = total_pressure;
  return out;
}

// Integrates radius times loading, and its first moment in x, over windows between breakpoints.
std::expected<std::vector<Window>, AeroError> ShockExpansionBody::windows(double mach,
                                                                          double reference_area_m2) const {
  QEL_TRY_VOID(check_mach(mach));
  QEL_TRY_VOID(
      error::require(error::finite_positive(reference_area_m2), "reference area", reference_area_m2));
  QEL_TRY(body_flows, flows(mach));

  // The loading is smooth between breakpoints. The body's end closes the last window.
  std::vector<double> breakpoints;
  // Only stations within the body's length become breakpoints.
  const auto keep = [&breakpoints, this](double x) {
    if (x >= 0.0 && x <= length_m_) breakpoints.push_back(x);
  };
  for (const ElementFlow& f : body_flows.elements) keep(f.station_m);
  for (const PreparedSegment& s : segments_) keep(s.start_m);
  if (body_flows.handover) keep(body_flows.handover->station_m);
  keep(length_m_);
  // strong_order gives a total order even for NaN, so sort and unique have a valid comparison.
  std::ranges::sort(breakpoints, [](double a, double b) { return std::strong_order(a, b) < 0; });
  // Exact duplicates, such as an element starting where a segment does, become one breakpoint.
  breakpoints.erase(std::unique(breakpoints.begin(), breakpoints.end()), breakpoints.end());

  // One relaxation per element, in order of station, so a search by station finds the element
  // containing x.
  std::vector<Relaxing> relaxing;
  relaxing.reserve(body_flows.elements.size());
  for (const ElementFlow& f : body_flows.elements) relaxing.emplace_back(f);
  // With no handover, every x is at or after −∞, so the Newtonian branch is never taken.
  const double handover = body_flows.handover ? body_flows.handover->station_m : -infinity;
  const double newtonian_k = body_flows.handover ? body_flows.handover->newtonian_k : 0.0;
  const std::span<const Relaxing> along(relaxing);
  // Returns r·loading and x·r·loading; the sums give normal force and moment after scaling.
  const auto integrand = [&](double x) -> std::array<double, 2> {
    const WithSlope at = radius_and_slope_m(x);
    double loading = 0.0;
    if (x < handover) {
      // Newtonian: K·sin φ·cos φ of the local slope angle.
      const double s = std::fabs(at.slope);
      // With s = tan φ, s/(1 + s²) equals sin φ·cos φ; the tip's infinite slope and a flat slope
      // both give zero.
      if (s != 0.0 && !std::isinf(s)) loading = newtonian_k * s / (1.0 + s * s);
    } else {
      const auto start = [](const Relaxing& e) { return e.station_m; };
      // The element at or before x; within a window this never changes, as each element start is a
      // breakpoint.
      const Relaxing& r = along[last_starting_at_or_before(along, x, start)];
      loading = r.loading_at(r.decay(x));
    }
    return {at.value * loading, x * at.value * loading};
  };

  // Relative tolerance 1e-11, an absolute one scaled by the body's length times its end radius,
  // and a limit of 4000.
  const qel_core::quadrature::Tolerance tolerance{
      1e-11, length_m_ * std::max(radius_and_slope_m(length_m_).value, 1e-12) * 1e-13, 4000};
  std::vector<Window> out;
  for (std::size_t i = 0; i + 1 < breakpoints.size(); ++i) {
    QEL_TRY(integral,
            qel_core::quadrature::integrate<2>(integrand, breakpoints[i], breakpoints[i + 1], tolerance));
    // Each window keeps its left edge and both integrals.
    out.push_back({breakpoints[i], integral.value});
  }
  return out;
}

std::expected<std::vector<SegmentSlope>, AeroError> ShockExpansionBody::segment_slopes(
    double mach, double reference_area_m2) const {
  // The windows already include every element's contribution, so totals come from summing them.
  QEL_TRY(parts, windows(mach, reference_area_m2));
  double lift = 0.0, moment = 0.0;
  for (const Window& w : parts) {
    lift += w.integrals[0];
    moment += w.integrals[1];
  }
  // A lift that isn't positive and finite, or a non-finite moment, gives no usable center of
  // pressure.
  if (!(std::isfinite(lift) && lift > 0.0) || !std::isfinite(moment)) {
    return std::unexpected(AeroError::unmodelled("the body's lift sums to " + plain(lift) +
                                                 ", which places no center of pressure"));
  }
  // 2π from integrating around the circumference, over the reference area.
  const double scale = 2.0 * pi / reference_area_m2;
  std::vector<SegmentSlope> out(segments_.size());
  const std::span<const PreparedSegment> segments(segments_);
  for (const Window& w : parts) {
    // A window starts at or after its segment's start and never crosses the next one, so its left
    // edge names its segment.
    const std::size_t i = last_starting_at_or_before(segments, w.left_m, start_of);
    out[i].normal_force_slope += w.integrals[0] * scale;
    out[i].moment_m += w.integrals[1] * scale;
  }
  return out;
}

// The surface flow at the body's end: the last element relaxed to the end, with the tail's radius.
std::expected<AftFlow, AeroError> ShockExpansionBody::aft_flow(double mach) const {
  QEL_TRY_VOID(check_mach(mach));
  QEL_TRY(body_flows, flows(mach));
  const ElementFlow& last = body_flows.elements.back();
  // The last element runs to the body's end, relaxing all the way.
  const Relaxed end = relaxed_at(last, length_m_);
  QEL_TRY(m_squared, surface_mach2(body_flows.total_pressure, end.pressure));
  // The tail's end radius comes from its last segment evaluated at its full length.
  const BodySegment& tail = segments_.back().segment;
  return AftFlow{std::sqrt(m_squared),
                 last.half_angle_rad,
                 end.pressure,
                 end.gradient,
                 end.loading,
                 mach,
                 segment_at(tail, segment_length(tail)).value};
}

}  // namespace qel_aero::shock_expansion
