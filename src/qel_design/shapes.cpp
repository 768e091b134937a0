/*
 * Turns a nose shape and its parameter into a normalised curve, and builds the radius profiles of
 * nose cones and transitions from that curve. Profile::transition checks the sizes, then takes one
 * of three paths: a cylinder that never reads its curve, a clipped profile whose curve and start
 * station come from clip, or a plain curve stretched over the radius difference. Every radius
 * query runs radius_and_slope, then at_curve_station, then Curve::eval. The ogive's circle is
 * solved once in Curve::create and reused by eval and max_radius_m. A clipped ogive needs a search
 * for its full nose length, because its curve changes with fineness.
 */
#include "qel_design/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "qel_text/number.hpp"

namespace qel_design::shapes {

using error::DesignError;

namespace {

constexpr double pi = std::numbers::pi;
// The ogive's arc leaves the tip forward and never turns back when ratio × fineness reaches
// this, which is centre_r ≤ 0 up to rounding.
constexpr double ogive_bound = 0.999999999999;
// The largest accepted Haack parameter C, the double nearest 2/3.
constexpr double haack_max = 0.6666666666666666;

// Visitor that reads each alternative's own parameter. Conical and elliptical have none and give
// 0, which Curve::eval never reads for those kinds.
struct Parameter {
  double operator()(const Conical&) const { return 0.0; }
  double operator()(const Ogive& s) const { return s.radius_ratio; }
  double operator()(const Elliptical&) const { return 0.0; }
  double operator()(const PowerSeries& s) const { return s.exponent; }
  double operator()(const ParabolicSeries& s) const { return s.parameter; }
  double operator()(const Haack& s) const { return s.parameter; }
};

// Both bounds are inclusive. A not-a-number value fails both comparisons, so it is refused with a
// domain error that names it.
std::expected<void, DesignError> in_range(double value, double lo, double hi, const char* label) {
  if (value >= lo && value <= hi) return {};
  return std::unexpected(DesignError::domain(label, value));
}

// The series parameter's bounds, the same whatever the fineness.
std::expected<void, DesignError> validate_series(const NoseShape& shape) {
  // Shapes without a series parameter pass unchecked. The ogive's test depends on the fineness,
  // and NoseShape::validate handles it before this is reached.
  switch (shape.kind()) {
    case ShapeKind::PowerSeries:
      // An exponent of 0.04 or 1.2 fails, while 0.05 and 1.0 themselves pass.
      return in_range(shape.parameter(), 0.05, 1.0, "power series exponent");
    case ShapeKind::ParabolicSeries:
      return in_range(shape.parameter(), 0.0, 1.0, "parabolic series parameter");
    case ShapeKind::Haack:
      return in_range(shape.parameter(), 0.0, haack_max, "Haack series parameter");
    default:
      return {};
  }
}

double clamp_unit(double x) {
  // A not-a-number station passes through unchanged.
  if (x < 0.0) return 0.0;
  if (x > 1.0) return 1.0;
  return x;
}

// θ − sin(2θ)/2, by its series in y = 2θ for small θ, where the closed form cancels.
double haack_area(double theta) {
  if (theta < 0.1) {
    const double y = 2.0 * theta;
    // Since θ = y/2, the first term θ·y²/6 below is y³/12.
    const double y2 = y * y;
    // y³/12 − y⁵/240 + y⁷/10080 − y⁹/725760 + y¹¹/79833600: the terms alternate.
    double term = theta * (y2 / 6.0);
    double sum = 0.0;
    for (int k = 1; k <= 5; ++k) {
      sum += term;
      // Each term is the previous one times −y²/((2k+2)(2k+3)). With k = 1, y³/12 becomes −y⁵/240
      // (a factor of 20); with k = 2 it becomes y⁷/10080 (a factor of 42). The term computed on
      // the last pass is not added.
      term = -term * y2 / static_cast<double>((2 * k + 2) * (2 * k + 3));
    }
    return sum;
  }
  // From θ = 0.1 upward the subtraction loses little, so the closed form is used.
  return theta - std::sin(2.0 * theta) / 2.0;
}

// The station u in [0, 1] where the curve reaches t, by bisection.
double station_of(const Curve& curve, double t) {
  // Assumes the curve's value does not decrease along u, and returns the first station whose value
  // reaches t: 0.5 for a cone with t = 0.5.
  double lo = 0.0, hi = 1.0;
  // Stops once the bracket is no wider than double epsilon, or after 200 halvings.
  for (int i = 0; i < 200 && !(hi - lo <= 2.220446049250313e-16); ++i) {
    const double m = (lo + hi) * 0.5;
    if (curve.eval(m).value < t) {
      lo = m;
    } else {
      hi = m;
    }
  }
  return (lo + hi) * 0.5;
}

// The ogive of base radius R and full length lf, validated.
std::expected<Curve, DesignError> ogive_curve(const NoseShape& shape, double lf, double larger_m) {
  // The full nose runs from radius 0 to R, so its radius difference is R and its fineness is lf/R.
  const double fineness = lf / larger_m;
  if (auto ok = shape.validate(fineness); !ok) return std::unexpected(std::move(ok).error());
  return Curve::create(shape, fineness);
}

// The length of the part of a full ogive nose of length lf between the radii t·R and R.
std::expected<double, DesignError> clipped_ogive_length(const NoseShape& shape, double lf, double larger_m,
                                                        double t) {
  auto curve = ogive_curve(shape, lf, larger_m);
  if (!curve) return std::unexpected(std::move(curve).error());
  // The clipped part runs from station u to the base, so it is lf·(1 − u) long. For example, u =
  // 0.25 in a 0.4 m nose leaves 0.3 m.
  const double u = station_of(*curve, t);
  return lf * (1.0 - u);
}

}  // namespace

double NoseShape::parameter() const noexcept { return std::visit(Parameter{}, variant_); }

std::expected<void, DesignError> NoseShape::validate(double fineness) const {
  if (kind() == ShapeKind::Ogive) {
    const double ratio = parameter();
    // Needs ratio × fineness of nearly 1 or more. With fineness 3, a ratio of 0.5 gives 1.5 and
    // passes, but 0.3 gives 0.9 and fails. An infinite or not-a-number ratio also fails.
    if (std::isfinite(ratio) && ratio * fineness >= ogive_bound) return {};
    return std::unexpected(DesignError::domain("ogive radius ratio", ratio));
  }
  return validate_series(*this);
}

Curve Curve::create(const NoseShape& shape, double fineness) {
  // Only the ogive fills the circle fields; every other shape leaves them at 0.
  Curve c;
  c.kind = shape.kind();
  c.parameter = shape.parameter();
  if (c.kind == ShapeKind::Ogive) {
    // In units of the radius difference, the arc joins the tip (0, 0) to the base (λ, 1). d is the
    // length of that chord, and rho is the circle radius: the ratio times the tangent ogive's (1 +
    // λ²)/2.
    const double lambda = fineness;
    const double d = std::sqrt(1.0 + lambda * lambda);
    const double rho = c.parameter * (1.0 + lambda * lambda) / 2.0;
    // e is the distance from the chord's midpoint to the centre, √(rho² − d²/4), and the centre
    // lies that far along the chord's normal (1, −λ)/d. With λ = 3 and ratio 1: d = √10, rho = 5
    // and e/d = 1.5, so the centre is (3, −4). That point is 5 from the tip and level with the
    // base, as a tangent ogive requires.
    const double e = std::sqrt((rho + d / 2.0) * std::max(rho - d / 2.0, 0.0));
    c.centre_x = lambda / 2.0 + e / d;
    // Clamped so that centre_r stays at or below 0, which keeps s − centre_r in eval at least s.
    c.centre_r = std::min(0.5 - lambda * e / d, 0.0);
    c.circle_radius = rho;
    c.fineness = lambda;
  }
  return c;
}

WithSlope Curve::eval(double x_in) const {
  const double x = clamp_unit(x_in);
  switch (kind) {
    case ShapeKind::Conical:
      return {x, 1.0};
    case ShapeKind::Elliptical: {
      // At x = 0, f is 0 and the slope's division gives infinity.
      const double f = std::sqrt(x * (2.0 - x));
      return {f, (1.0 - x) / f};
    }
    case ShapeKind::PowerSeries: {
      const double n = parameter;
      // With n below 1, the slope is infinite at x = 0.
      return {std::pow(x, n), n * std::pow(x, n - 1.0)};
    }
    case ShapeKind::ParabolicSeries: {
      const double k = parameter;
      // K = 0 gives the cone x; K = 1 gives 2x − x², whose slope is 0 at the base.
      return {(2.0 * x - k * (x * x)) / (2.0 - k), (2.0 - 2.0 * k * x) / (2.0 - k)};
    }
    case ShapeKind::Haack: {
      const double c = parameter;
      // Here x = (1 − cos θ)/2, so θ runs from 0 at the tip to π at the base.
      const double theta = 2.0 * std::asin(std::sqrt(x));
      const double s = std::sin(theta);
      const double a = haack_area(theta);
      // Rounding can make the sum slightly negative near the tip. It is raised to 0, and the tip's
      // slope is reported as infinite rather than dividing by 0.
      const double q = std::max((a + c * (s * s * s)) / pi, 0.0);
      if (q == 0.0) return {0.0, std::numeric_limits<double>::infinity()};
      const double f = std::sqrt(q);
      return {f, s * (3.0 * c * std::cos(theta) + 2.0) / (pi * f)};
    }
    case ShapeKind::Ogive: {
      // The circle passes through the tip, so rho² = centre_x² + centre_r². Then rho² − (X −
      // centre_x)² reduces to centre_r² + q, and the upper arc is f = centre_r + s.
      const double big_x = x * fineness;
      const double q = big_x * (2.0 * centre_x - big_x);
      const double s = std::sqrt(std::max(centre_r * centre_r + q, 0.0));
      // centre_r + s in quotient form, exact near the tip.
      const double f = s - centre_r > 0.0 ? std::max(q / (s - centre_r), 0.0) : 0.0;
      // dr/dX = (centre_x − X)/s, multiplied by λ for dX/dx. f comes out in units of the radius
      // difference and reaches 1 at x = 1.
      return {f, fineness * (centre_x - big_x) / s};
    }
  }
  // Reached only for a kind value outside the enumeration, which is then treated as the cone.
  return {x, 1.0};
}

std::expected<std::pair<Curve, double>, DesignError> clip(const NoseShape& shape, double length_m,
                                                          double smaller_m, double larger_m) {
  // The radius fraction where the clipped part begins. When called from transition, 0 < t < 1,
  // since equal radii take the cylinder path.
  const double t = smaller_m / larger_m;
  if (shape.kind() != ShapeKind::Ogive) {
    if (auto ok = validate_series(shape); !ok) return std::unexpected(std::move(ok).error());
    // Series curves ignore the fineness argument. The full length is length/(1 − u): a cone with t
    // = 0.5 has u = 0.5, so a 0.2 m transition is cut from a 0.4 m nose.
    const Curve curve = Curve::create(shape, 1.0);
    const double u = station_of(curve, t);
    return std::pair{curve, length_m / (1.0 - u)};
  }

  const double ratio = shape.parameter();
  if (ratio < 1.0) {
    return std::unexpected(DesignError::geometry(
        "a clipped ogive transition needs a monotone profile, so its radius ratio must be at least 1, not " +
        qel_text::number::plain(ratio)));
  }
  // Double the full length until its clipped part is long enough.
  double lf = length_m;
  double reached = 0.0;
  bool found = false;
  // Lengths that fail the ogive test count as not long enough. The search starts at twice length_m
  // and gives up after 200 doublings.
  for (int i = 0; i < 200; ++i) {
    lf *= 2.0;
    const auto clipped = clipped_ogive_length(shape, lf, larger_m, t);
    if (clipped && *clipped >= length_m) {
      reached = lf;
      found = true;
      break;
    }
  }
  if (!found) return std::unexpected(DesignError::domain("ogive radius ratio", ratio));
  // The clipped part never exceeds the full nose, so length_m is a lower bound. Bisection keeps hi
  // as a length that meets length_m, and stops when the bracket is within four double epsilons of
  // hi, relative.
  double lo = length_m, hi = reached;
  for (int i = 0; i < 200 && !(hi - lo <= hi * 8.881784197001252e-16); ++i) {
    const double m = (lo + hi) * 0.5;
    const auto clipped = clipped_ogive_length(shape, m, larger_m, t);
    if (clipped && *clipped >= length_m) {
      hi = m;
    } else {
      lo = m;
    }
  }
  // Rebuilt at the final full length, so the curve's fineness matches the length returned with it.
  auto curve = ogive_curve(shape, hi, larger_m);
  if (!curve) return std::unexpected(std::move(curve).error());
  return std::pair{*curve, hi};
}

std::expected<Profile, DesignError> Profile::transition(const NoseShape& shape, bool clipped, double length_m,
                                                        double fore_radius_m, double aft_radius_m) {
  // Each refusal names the quantity and its value. Two zero radii are refused as a zero largest
  // radius.
  if (!(std::isfinite(length_m) && length_m > 0.0)) {
    return std::unexpected(DesignError::domain("profile length", length_m));
  }
  if (!(std::isfinite(fore_radius_m) && fore_radius_m >= 0.0)) {
    return std::unexpected(DesignError::domain("profile fore radius", fore_radius_m));
  }
  if (!(std::isfinite(aft_radius_m) && aft_radius_m >= 0.0)) {
    return std::unexpected(DesignError::domain("profile aft radius", aft_radius_m));
  }
  const double larger = std::max(fore_radius_m, aft_radius_m);
  const double smaller = std::min(fore_radius_m, aft_radius_m);
  if (!(larger > 0.0)) return std::unexpected(DesignError::domain("profile largest radius", larger));

  Profile p;
  p.shape_ = shape;
  p.length_m_ = length_m;
  p.fore_radius_m_ = fore_radius_m;
  p.aft_radius_m_ = aft_radius_m;
  p.clipped_ = clipped;
  // A profile whose aft radius is smaller reads its curve backwards, because the curve's narrow
  // end is then the aft end.
  p.narrows_aft_ = aft_radius_m < fore_radius_m;
  if (fore_radius_m == aft_radius_m) {
    // A cylinder: the curve is never consulted.
    p.curve_.kind = shape.kind();
    p.curve_.parameter = shape.parameter();
    p.base_radius_m_ = smaller;
    p.radius_span_m_ = 0.0;
    p.clip_start_ = 0.0;
  } else if (clipped && smaller > 0.0) {
    // Keeps the full nose's scale, so the radius is 0 + larger·f and clip_start is the cut's
    // station u: 1 − 0.2/0.4 = 0.5 for the cone above. A clipped profile with smaller radius 0
    // takes the plain path below.
    auto clipped_curve = clip(shape, length_m, smaller, larger);
    if (!clipped_curve) return std::unexpected(std::move(clipped_curve).error());
    p.curve_ = clipped_curve->first;
    p.base_radius_m_ = 0.0;
    p.radius_span_m_ = larger;
    p.clip_start_ = 1.0 - length_m / clipped_curve->second;
  } else {
    // The curve spans the radius difference: 0.3 m long from 0.02 to 0.05 m gives fineness 10.
    const double fineness = length_m / (larger - smaller);
    if (auto ok = shape.validate(fineness); !ok) return std::unexpected(std::move(ok).error());
    p.curve_ = Curve::create(shape, fineness);
    p.base_radius_m_ = smaller;
    p.radius_span_m_ = larger - smaller;
    p.clip_start_ = 0.0;
  }
  return p;
}

std::expected<Profile, DesignError> Profile::nose(const NoseShape& shape, double length_m,
                                                  double base_radius_m) {
  if (!(std::isfinite(base_radius_m) && base_radius_m > 0.0)) {
    return std::unexpected(DesignError::domain("nose cone base radius", base_radius_m));
  }
  // Fore radius 0 makes the profile widen aft from the tip.
  return transition(shape, false, length_m, 0.0, base_radius_m);
}

WithSlope Profile::at_curve_station(double s) const noexcept {
  if (radius_span_m_ == 0.0) return {base_radius_m_, 0.0};
  // Maps s in [0, 1] onto [clip_start, 1]; eval clamps anything outside.
  const double u = clip_start_ + (1.0 - clip_start_) * s;
  const WithSlope f = curve_.eval(u);
  const double r = base_radius_m_ + radius_span_m_ * f.value;
  // By the chain rule: f′ per curve unit, times (1 − clip_start) curve units per length_m metres,
  // scaled by the span. For a conical nose 0.3 m long with a 0.05 m base, the slope is 0.05/0.3.
  const double slope = radius_span_m_ * f.slope * (1.0 - clip_start_) / length_m_;
  // Where the profile narrows aft, s runs against z, so the slope's sign flips.
  return {r, narrows_aft_ ? -slope : slope};
}

WithSlope Profile::radius_and_slope(double z) const noexcept {
  if (radius_span_m_ == 0.0) return {base_radius_m_, 0.0};
  const double s = clamp_unit(z / length_m_);
  return at_curve_station(narrows_aft_ ? 1.0 - s : s);
}

double Profile::max_radius_m() const noexcept {
  const double ends = std::max(fore_radius_m_, aft_radius_m_);
  if (curve_.kind != ShapeKind::Ogive || !(radius_span_m_ > 0.0)) return ends;
  // The arc is widest straight out from the circle's centre, at X = centre_x, which is station
  // centre_x/λ. A tangent ogive puts this exactly at 1 and a larger ratio puts it beyond, so only
  // a ratio below 1 brings it inside.
  const double peak_station = curve_.centre_x / curve_.fineness;
  if (!(peak_station > clip_start_ && peak_station < 1.0)) return ends;
  // The radius there is circle_radius + centre_r, in curve units.
  const double peak = base_radius_m_ + radius_span_m_ * (curve_.circle_radius + curve_.centre_r);
  return std::max(ends, peak);
}

}  // namespace qel_design::shapes
