#pragma once
// Locating where a watched quantity crosses zero: the crossing rule shared by the search and
// the commit of an event, and Brent's root search on a step's dense output.
#include <cmath>
#include <cstddef>
#include <expected>
#include <type_traits>
#include <utility>
#include <variant>

namespace qel_sim::events {

// Which crossings of a watch count.
enum class Direction {
  Rising,   // from below zero to zero or above
  Falling,  // from above zero to zero or below
};

// Whether a watch that started at w0 has crossed by a time where it reads w1. A start of
// exactly 0 crosses in no direction, so an event does not fire again at its own time.
constexpr bool crossed(Direction direction, double w0, double w1) {
  return direction == Direction::Rising ? (w0 < 0 && w1 >= 0) : (w0 > 0 && w1 <= 0);
}

// The ways a root search can fail.
// A bound or a value of the function was not finite, at the time given.
struct RootNotFinite {
  double t_s = 0;
  friend bool operator==(const RootNotFinite&, const RootNotFinite&) = default;
};
// Both ends on the same side of zero.
struct NoSignChange {
  friend bool operator==(const NoSignChange&, const NoSignChange&) = default;
};
struct NegativeTolerance {
  double tolerance_s = 0;
  friend bool operator==(const NegativeTolerance&, const NegativeTolerance&) = default;
};
// The evaluation budget was spent.
struct NoConvergence {
  friend bool operator==(const NoConvergence&, const NoConvergence&) = default;
};
// Why a root search found no root.
using RootFailure = std::variant<RootNotFinite, NoSignChange, NegativeTolerance, NoConvergence>;

// The most evaluations of f that one search makes.
inline constexpr int root_search_budget = 500;

namespace detail {
// Zero counts with the negative side, as the crossing rule reads it.
constexpr bool same_side(double x, double y) { return (x > 0) == (y > 0); }
}  // namespace detail

// A root of f in [a, b], where f(a) = fa and f(b) = fb are already known and lie on opposite
// sides of zero, to the absolute tolerance xtol, by Brent's method (zeroin). The root returned
// always lies on b's side of the crossing: there f is zero or has the sign of fb.
template <typename F>
  requires std::is_invocable_r_v<double, F&, double>
std::expected<double, RootFailure> find_root(F&& f, double a, double b, double fa, double fb, double xtol) {
  using detail::same_side;
  if (!(xtol >= 0)) return std::unexpected(RootFailure{NegativeTolerance{xtol}});
  if (!std::isfinite(a) || !std::isfinite(fa)) {
    return std::unexpected(RootFailure{RootNotFinite{a}});
  }
  if (!std::isfinite(b) || !std::isfinite(fb)) {
    return std::unexpected(RootFailure{RootNotFinite{b}});
  }
  if (fa == 0) return a;
  if (fb == 0) return b;
  if (same_side(fa, fb)) return std::unexpected(RootFailure{NoSignChange{}});

  const double f_end = fb;
  double c = a;
  double fc = fa;
  double d = b - a;
  double e = d;
  for (int evaluations = 0;; ++evaluations) {
    if (evaluations == root_search_budget) {
      return std::unexpected(RootFailure{NoConvergence{}});
    }
    if (same_side(fb, fc)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::abs(fc) < std::abs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    // Twice the machine epsilon relative to b, plus half the asked tolerance.
    const double tol1 = 0.5 * xtol + 0x1p-51 * std::abs(b);
    const double xm = (c - b) / 2;
    if (std::abs(xm) <= tol1 || fb == 0) {
      // b may have converged from the start side; c then holds the end side.
      return (fb != 0 && !same_side(fb, f_end)) ? c : b;
    }
    if (std::abs(e) >= tol1 && std::abs(fa) > std::abs(fb)) {
      const double s = fb / fa;
      double p = 0;
      double q = 0;
      if (a == c) {
        p = 2 * xm * s;
        q = 1 - s;
      } else {
        const double qa = fa / fc;
        const double r = fb / fc;
        p = s * (2 * xm * qa * (qa - r) - (b - a) * (r - 1));
        q = (qa - 1) * (r - 1) * (s - 1);
      }
      if (p > 0) q = -q;
      p = std::abs(p);
      if (2 * p < std::fmin(3 * xm * q - std::abs(tol1 * q), std::abs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    b = std::abs(d) > tol1 ? b + d : b + std::copysign(tol1, xm);
    fb = f(b);
    if (!std::isfinite(fb)) return std::unexpected(RootFailure{RootNotFinite{b}});
  }
}

}  // namespace qel_sim::events
