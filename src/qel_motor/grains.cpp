/*
 * Computes the geometry of a Bates grain stack as it burns. validate checks a stack's fields,
 * loaded_mass_kg gives its full mass, and shape finds the web burnt when a given mass is left. The
 * helpers give one grain's bore, height, volume and burning area at web w. shape inverts that
 * volume by a bracketed Newton search, after dividing the mass by count and density so that one
 * grain stands for all.
 */
#include "qel_motor/grains.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "qel_text/number.hpp"

namespace qel_motor::grains {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double two_pi = 2.0 * std::numbers::pi;

// The bore is capped at the outer radius, so the volume and area reach zero rather than going
// negative once w passes R − r0.
double bore_at(const BatesGrains& g, double w) {
  return std::min(g.initial_inner_radius_m + w, g.outer_radius_m);
}

// Uninhibited ends burn from both faces, so the height falls by 2w, floored at zero.
double height_at(const BatesGrains& g, double w) {
  return g.inhibited_ends ? g.initial_height_m : std::max(g.initial_height_m - 2.0 * w, 0.0);
}

double volume_at(const BatesGrains& g, double w) {
  const double r = g.outer_radius_m;
  const double b = bore_at(g, w);
  return pi * (r * r - b * b) * height_at(g, w);
}

// The burning area: the bore, plus both ends when they burn; the volume falls at this rate.
double area_at(const BatesGrains& g, double w) {
  const double r = g.outer_radius_m;
  const double b = bore_at(g, w);
  double s = two_pi * b * height_at(g, w);
  if (!g.inhibited_ends) s += two_pi * (r * r - b * b);
  return s;
}

bool finite_positive(double x) { return std::isfinite(x) && x > 0.0; }

}  // namespace

double loaded_mass_kg(const BatesGrains& g) {
  const double r = g.outer_radius_m;
  const double r0 = g.initial_inner_radius_m;
  return static_cast<double>(g.count) * g.density_kg_m3 * pi * (r * r - r0 * r0) * g.initial_height_m;
}

std::expected<void, error::MotorError> validate(const BatesGrains& g) {
  using error::Domain;
  if (g.count < 1) return std::unexpected(error::Inconsistent{"a grain stack needs at least one grain"});
  if (!finite_positive(g.density_kg_m3))
    return std::unexpected(Domain{"grain density (kg/m³)", g.density_kg_m3});
  if (!finite_positive(g.outer_radius_m))
    return std::unexpected(Domain{"grain outer radius (m)", g.outer_radius_m});
  if (!finite_positive(g.initial_inner_radius_m)) {
    return std::unexpected(Domain{"grain bore radius (m)", g.initial_inner_radius_m});
  }
  if (!finite_positive(g.initial_height_m))
    return std::unexpected(Domain{"grain height (m)", g.initial_height_m});
  if (!std::isfinite(g.separation_m) || !(g.separation_m >= 0.0)) {
    return std::unexpected(Domain{"grain separation (m)", g.separation_m});
  }
  if (!std::isfinite(g.center_m)) return std::unexpected(Domain{"grain stack center (m)", g.center_m});
  if (!(g.initial_inner_radius_m < g.outer_radius_m)) {
    return std::unexpected(error::Inconsistent{
        "grain bore radius " + qel_text::number::plain(g.initial_inner_radius_m) +
        " m is not inside the outer radius " + qel_text::number::plain(g.outer_radius_m) + " m"});
  }
  // Checked after every field is valid on its own, since the product can still overflow to
  // infinity, for example with a huge count times a huge density.
  const double m0 = loaded_mass_kg(g);
  if (!finite_positive(m0)) {
    return std::unexpected(error::Inconsistent{"the grains' propellant mass " + qel_text::number::plain(m0) +
                                               " kg is not a positive finite number"});
  }
  return {};
}

GrainShape shape(const BatesGrains& g, double mass_kg) {
  const double r = g.outer_radius_m;
  const double r0 = g.initial_inner_radius_m;
  const double h0 = g.initial_height_m;
  const double target = mass_kg / (g.density_kg_m3 * static_cast<double>(g.count));
  const double v0 = pi * (r * r - r0 * r0) * h0;
  // The web at which a grain is gone: when the bore reaches the outer radius, or, with burning
  // ends, the ends meeting at h0/2 if that is sooner. For R − r0 = 0.02 and h0 = 0.03 that gives
  // 0.015.
  const double w_max = g.inhibited_ends ? r - r0 : std::min(r - r0, h0 / 2.0);
  // The stop tolerance is 2^-50 of the web range, close to double precision relative to w_max.
  const double tol = w_max * 0x1p-50;

  if (std::isnan(target)) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return GrainShape{nan, nan, nan};
  }
  double w = 0.0;
  if (target >= v0) {
    w = 0.0;
  } else if (target <= 0.0) {
    w = w_max;
  } else {
    // Newton on V(w) = target, kept inside a bracket so that it always ends.
    w = (v0 - target) / area_at(g, 0.0);
    if (w < 0.0) w = 0.0;
    if (w > w_max) w = w_max;
    double lo = 0.0;
    double hi = w_max;
    double next = w;
    for (int step = 0; step < 100; ++step) {
      const double f = volume_at(g, w) - target;
      if (f == 0.0) {
        next = w;
        break;
      }
      // Volume falls as w grows, so surplus volume puts the root above w and a deficit puts it
      // below; either way the bracket narrows.
      if (f > 0.0) {
        lo = w;
      } else {
        hi = w;
      }
      const double s = area_at(g, w);
      if (s > 0.0) {
        next = w + f / s;
        if (std::abs(next - w) <= tol) {
          next = std::clamp(next, lo, hi);
          break;
        }
        // A Newton step that leaves the bracket falls back to bisection.
        if (!(lo < next && next < hi)) next = (lo + hi) / 2.0;
      } else {
        next = (lo + hi) / 2.0;
      }
      if (hi - lo <= tol) break;
      w = next;
    }
    w = next;
  }
  return GrainShape{w, bore_at(g, w), height_at(g, w)};
}

}  // namespace qel_motor::grains
