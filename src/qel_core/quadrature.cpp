/*
 * Holds the non-template parts of the quadrature: the argument check that runs before any
 * integrand call, and the choice of which component to name when integration stops unconverged.
 * worst_component ranks components by the ratio of error to tolerance through an integer key, so
 * NaN ratios take a definite place instead of comparing false.
 */
#include "qel_core/quadrature.hpp"

#include <bit>
#include <cstdint>

namespace qel_core::quadrature {

namespace detail {

std::expected<void, CoreError> check_arguments(double lower, double upper, const Tolerance& tol) {
  if (!std::isfinite(lower)) return std::unexpected(CoreError::Domain{"integration lower limit", lower});
  if (!std::isfinite(upper)) return std::unexpected(CoreError::Domain{"integration upper limit", upper});
  // Written so that not-a-number fails; infinity passes.
  if (!(tol.relative >= 0)) return std::unexpected(CoreError::Domain{"relative tolerance", tol.relative});
  if (!(tol.absolute >= 0)) return std::unexpected(CoreError::Domain{"absolute tolerance", tol.absolute});
  // A limit of zero subintervals is refused, since the first rule already produces one piece.
  if (tol.max_subintervals == 0) {
    return std::unexpected(CoreError::Domain{"maximum number of subintervals", 0.0});
  }
  return {};
}

}  // namespace detail

namespace {

// A key whose unsigned order is the IEEE total order of the doubles.
std::uint64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  // Negative doubles have every bit flipped, so a larger magnitude gives a smaller key. Positive
  // ones get the sign bit set, so they sort above all negatives.
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace

std::size_t worst_component(std::span<const double> errors, std::span<const double> tolerances) {
  std::size_t worst = 0;
  std::uint64_t worst_key = 0;
  for (std::size_t k = 0; k < errors.size(); ++k) {
    const double t = tolerances[k];
    // Tolerances below the smallest normal, zero included, are raised to it so that a zero error
    // gives 0 rather than 0/0.
    const double floor = t < smallest_normal ? smallest_normal : t;
    const std::uint64_t key = total_order_key(errors[k] / floor);
    // k == 0 seeds the search; the >= lets the later component win among equal keys.
    if (k == 0 || key >= worst_key) {
      worst_key = key;
      worst = k;
    }
  }
  return worst;
}

}  // namespace qel_core::quadrature
