#include "qel_aero/crossflow.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qel_aero::crossflow {

namespace {

// The first knot above x: x's segment ends there, and the last knot not above x starts it.
std::size_t first_above(std::span<const double> knots, double x) {
  return static_cast<std::size_t>(std::upper_bound(knots.begin(), knots.end(), x) - knots.begin());
}

// The value at x, held to the knots (at least two), in the segment ending at knot `above`
// (first_above of x, which may lie past the ends).
double in_segment(std::span<const double> knots, std::span<const double> values, double x,
                  std::size_t above) {
  x = std::clamp(x, knots.front(), knots.back());
  const std::size_t i = std::clamp<std::size_t>(above, 1, knots.size() - 1);
  const double f = (x - knots[i - 1]) / (knots[i] - knots[i - 1]);
  return values[i - 1] * (1.0 - f) + values[i] * f;
}

// held_linear without its checks, for the charts below: constant tables that pass them. x is
// not NaN.
double held_linear_chart(std::span<const double> knots, std::span<const double> values, double x) {
  return in_segment(knots, values, x, first_above(knots, std::clamp(x, knots.front(), knots.back())));
}

}  // namespace

double held_linear(std::span<const double> knots, std::span<const double> values, double x) {
  if (knots.empty() || knots.size() != values.size() || knots.front() > knots.back()) std::abort();
  if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
  if (knots.size() == 1) return values[0];
  return held_linear_chart(knots, values, x);
}

double eta_low(double fineness) { return held_linear(fineness_knots, fineness_eta, fineness); }

double crossflow_factor_from_eta_low(double eta_low, double crossflow_mach) {
  const double mc = std::isnan(crossflow_mach) ? 0.0 : crossflow_mach;
  const double held = std::clamp(mc, 0.0, 1.6);
  // One search serves the lookup and the share reached up to it.
  const std::size_t reached = first_above(compressible_mach, held);
  const double eta_m = in_segment(compressible_mach, compressible_eta, held, reached);
  const double share = std::max(compressible_share[reached - 1], (eta_m - 0.69) / (1.0 - 0.69));
  const double eta = eta_m * (eta_low + (1.0 - eta_low) * share) / (0.69 + (1.0 - 0.69) * share);
  return held_linear_chart(cylinder_mach, cylinder_drag, mc) * eta;
}

double lift_scale(double alpha, double sin_alpha) {
  return std::fabs(alpha) < 1e-4 ? 1.0 - alpha * alpha / 6.0 : sin_alpha / alpha;
}

double body_lift_with(double s, double k, double mach, double eta_low) {
  if (s * k == 0.0) return 0.0;
  return s * k * crossflow_factor_from_eta_low(eta_low, mach * std::fabs(s));
}

double body_lift(double angle_of_attack_rad, double mach, double eta_low) {
  const double s = std::sin(angle_of_attack_rad);
  return body_lift_with(s, lift_scale(angle_of_attack_rad, s), mach, eta_low);
}

}  // namespace qel_aero::crossflow
