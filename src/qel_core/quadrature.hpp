#pragma once
// Globally adaptive Gauss–Kronrod (7/15) quadrature of a vector-valued integrand over a finite
// interval. All N components share one subdivision and come from one call per node.
//
// The integrand is any callable taking a double and returning something indexable by
// 0 … N−1 (std::array<double, N>, an Eigen fixed-size vector, …).
#include <array>
#include <cmath>
#include <cstddef>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "qel_core/error.hpp"

namespace qel_core::quadrature {

using error::CoreError;

struct Tolerance {
  double relative = 0;               // >= 0; raised to relative_floor when used
  double absolute = 0;               // >= 0
  std::size_t max_subintervals = 0;  // > 0
};

// 50 machine epsilons: relative tolerances below it cannot be met through rounding.
inline constexpr double relative_floor = 1.1102230246251565e-14;
// The smallest positive normal double, the floor of a tolerance used as a divisor.
inline constexpr double smallest_normal = 2.2250738585072014e-308;

template <std::size_t N>
struct Piece {
  double lower = 0;
  double upper = 0;
  std::array<double, N> value{};
  std::array<double, N> error{};
};

template <std::size_t N>
struct Integral {
  std::array<double, N> value{};
  std::array<double, N> error{};
  std::size_t subintervals = 0;
};

namespace detail {

// QK15 nodes and weights, Kronrod abscissae from the outermost inwards; the last is the centre.
inline constexpr double kronrod_nodes[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.000000000000000000000000000000000};
inline constexpr double kronrod_weights[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
// Gauss weights of the second, fourth and sixth Kronrod abscissae, then of the centre.
inline constexpr double gauss_weights[4] = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// Checks the limits and the settings before anything is evaluated.
std::expected<void, CoreError> check_arguments(double lower, double upper, const Tolerance& tol);

// max(a, b) where a not-a-number operand is ignored.
inline double max_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? b : a;
}

}  // namespace detail

// The component to report when the integration does not converge: the largest ratio of total
// error to its tolerance (floored at the smallest normal), in the IEEE total order; the later
// component among equals.
std::size_t worst_component(std::span<const double> errors, std::span<const double> tolerances);

// The 7/15-point Gauss–Kronrod pair on one interval (limits may be reversed).
template <std::size_t N, typename F>
std::expected<Piece<N>, CoreError> rule(F& f, double lower, double upper) {
  const double c = (lower + upper) * 0.5;
  const double h = (upper - lower) * 0.5;
  std::array<double, N> kronrod{};
  std::array<double, N> gauss{};

  auto evaluate = [&f](double x, std::array<double, N>& out) -> bool {
    const auto fx = f(x);
    for (std::size_t k = 0; k < N; ++k) {
      out[k] = static_cast<double>(fx[k]);
      if (!std::isfinite(out[k])) return false;
    }
    return true;
  };

  std::array<double, N> fx{};
  if (!evaluate(c, fx)) return std::unexpected(CoreError::IntegrandNotFinite{c});
  for (std::size_t k = 0; k < N; ++k) {
    kronrod[k] = detail::kronrod_weights[7] * fx[k];
    gauss[k] = detail::gauss_weights[3] * fx[k];
  }
  for (int i = 0; i < 7; ++i) {
    const double wk = detail::kronrod_weights[i];
    const bool has_gauss = (i % 2) == 1;
    const double wg = has_gauss ? detail::gauss_weights[i / 2] : 0.0;
    const double nodes[2] = {c - h * detail::kronrod_nodes[i], c + h * detail::kronrod_nodes[i]};
    for (const double x : nodes) {
      if (!evaluate(x, fx)) return std::unexpected(CoreError::IntegrandNotFinite{x});
      for (std::size_t k = 0; k < N; ++k) {
        kronrod[k] += wk * fx[k];
        if (has_gauss) gauss[k] += wg * fx[k];
      }
    }
  }

  Piece<N> piece;
  piece.lower = lower;
  piece.upper = upper;
  for (std::size_t k = 0; k < N; ++k) {
    piece.value[k] = h * kronrod[k];
    piece.error[k] = std::fabs(h * (kronrod[k] - gauss[k]));
  }
  return piece;
}

template <std::size_t N, typename F>
std::expected<Integral<N>, CoreError> integrate(F&& f, double lower, double upper, const Tolerance& tol) {
  static_assert(N > 0, "an integrand has at least one component");
  if (auto checked = detail::check_arguments(lower, upper, tol); !checked) {
    return std::unexpected(std::move(checked).error());
  }
  Integral<N> result;
  if (lower == upper) {
    result.subintervals = 1;
    return result;
  }

  std::vector<Piece<N>> pieces;
  {
    auto first = rule<N>(f, lower, upper);
    if (!first) return std::unexpected(std::move(first).error());
    pieces.push_back(*first);
  }
  const double rel = detail::max_ignoring_nan(tol.relative, relative_floor);

  std::array<double, N> tolerance{};
  for (;;) {
    std::array<double, N> total{};
    std::array<double, N> total_error{};
    for (const auto& piece : pieces) {
      for (std::size_t k = 0; k < N; ++k) {
        total[k] += piece.value[k];
        total_error[k] += piece.error[k];
      }
    }
    bool converged = true;
    for (std::size_t k = 0; k < N; ++k) {
      tolerance[k] = detail::max_ignoring_nan(tol.absolute, rel * std::fabs(total[k]));
      if (!(total_error[k] <= tolerance[k])) converged = false;
    }
    if (converged) {
      result.value = total;
      result.error = total_error;
      result.subintervals = pieces.size();
      return result;
    }

    std::size_t worst = 0;
    double worst_score = -1.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      double score = 0.0;
      for (std::size_t k = 0; k < N; ++k) {
        const double floor = tolerance[k] < smallest_normal ? smallest_normal : tolerance[k];
        const double q = pieces[i].error[k] / floor;
        if (q > score) score = q;
      }
      if (score >= worst_score) {
        worst_score = score;
        worst = i;
      }
    }

    const double a = pieces[worst].lower;
    const double b = pieces[worst].upper;
    const double m = (a + b) * 0.5;
    if (m != a && m != b && pieces.size() < tol.max_subintervals) {
      auto left = rule<N>(f, a, m);
      if (!left) return std::unexpected(std::move(left).error());
      pieces[worst] = *left;
      auto right = rule<N>(f, m, b);
      if (!right) return std::unexpected(std::move(right).error());
      pieces.push_back(*right);
      continue;
    }

    const std::size_t k = worst_component(total_error, tolerance);
    return std::unexpected(CoreError::NotConverged{k, total[k], total_error[k], pieces.size()});
  }
}

}  // namespace qel_core::quadrature
