/*
 * Builds and queries one-dimensional tables. create checks the knots and values, computes each
 * segment's slope and, for a spline, solves for a derivative at every knot, then hands the vectors
 * to the private constructor, which fixes the two end slopes used for extrapolation. lookup deals
 * first with not-a-number and out-of-range arguments according to the table's Beyond setting.
 * Otherwise it finds the bracketing interval by binary search and evaluates either the linear
 * blend or the cubic Hermite form from the stored knot slopes.
 */
#include "qel_core/interp.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qel_core::interp {

std::string to_string(Beyond beyond) {
  switch (beyond) {
    case Beyond::Hold:
      return "Hold";
    case Beyond::Extrapolate:
      return "Extrapolate";
    case Beyond::Refuse:
      return "Refuse";
  }
  // Reached only for a value that matches no enumerator; it falls back to the first name.
  return "Hold";
}

std::string to_string(Coverage coverage) {
  switch (coverage) {
    case Coverage::Below:
      return "Below";
    case Coverage::Above:
      return "Above";
    case Coverage::Inside:
      return "Inside";
  }
  // Reached only for a value that matches no enumerator; it falls back to "Inside".
  return "Inside";
}

// Relies on create having already checked that there are at least two knots, that the lengths are
// equal and, for a spline, that there are n knot slopes, so the first-two and last-two indexing
// below stays in range.
Table1D::Table1D(std::vector<double> knots, std::vector<double> values, std::vector<double> knot_slopes,
                 bool spline, Beyond beyond)
    : knots_(std::move(knots)),
      values_(std::move(values)),
      knot_slopes_(std::move(knot_slopes)),
      spline_(spline),
      beyond_(beyond) {
  const std::size_t n = knots_.size();
  // A spline extrapolates with its own end derivatives and a linear table with its end segments.
  // For example, knots {0,1,3} with values {0,2,8} give a lower slope of 2 and an upper slope of
  // (8−2)/(3−1)=3.
  if (spline_) {
    slope_below_ = knot_slopes_[0];
    slope_above_ = knot_slopes_[n - 1];
  } else {
    slope_below_ = (values_[1] - values_[0]) / (knots_[1] - knots_[0]);
    slope_above_ = (values_[n - 1] - values_[n - 2]) / (knots_[n - 1] - knots_[n - 2]);
  }
}

std::expected<Table1D, CoreError> Table1D::create(std::vector<double> knots, std::vector<double> values,
                                                  bool spline, Beyond beyond) {
  if (knots.size() != values.size()) {
    return std::unexpected(CoreError::LengthMismatch{knots.size(), values.size()});
  }
  const std::size_t n = knots.size();
  // Fewer than two knots define no segment.
  if (n < 2) return std::unexpected(CoreError::TooFewKnots{2, n});
  for (std::size_t j = 0; j < n; ++j) {
    // Reports the first index at which either the knot or the value is not finite.
    if (!std::isfinite(knots[j]) || !std::isfinite(values[j])) {
      return std::unexpected(CoreError::NotFinite{j});
    }
  }
  for (std::size_t k = 1; k < n; ++k) {
    // The negated test also rejects equal knots and names the later one, so knots {0,1,1} give
    // NotIncreasing{2}.
    if (!(knots[k - 1] < knots[k])) return std::unexpected(CoreError::NotIncreasing{k});
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // The difference of two finite knots can still overflow; for example −1e308 and 1e308 give
    // infinity. It is reported by the interval's left index.
    if (!std::isfinite(knots[i + 1] - knots[i])) {
      return std::unexpected(CoreError::IntervalOverflow{i});
    }
  }
  std::vector<double> slopes(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    slopes[i] = (values[i + 1] - values[i]) / (knots[i + 1] - knots[i]);
    // A slope can also overflow on a finite interval, for example with a very short interval and a
    // very large step in value.
    if (!std::isfinite(slopes[i])) return std::unexpected(CoreError::IntervalOverflow{i});
  }

  std::vector<double> knot_slopes;
  if (spline) {
    knot_slopes.resize(n);
    // With one segment, the two end conditions 2d0+d1=3s and d0+2d1=3s force d0=d1=s, so the
    // spline is the straight line.
    if (n == 2) {
      knot_slopes[0] = slopes[0];
      knot_slopes[1] = slopes[0];
    } else {
      // The tridiagonal system of a C²-continuous cubic with zero second derivative at both
      // ends, in the knot slopes; solved without pivoting (it is diagonally dominant).
      std::vector<double> sub(n, 0.0), diag(n, 0.0), super(n, 0.0), rhs(n, 0.0);
      const auto h = [&knots](std::size_t i) { return knots[i + 1] - knots[i]; };
      // This row is the zero-second-derivative condition at the first knot: 2·d0 + d1 = 3·s0,
      // scaled by h0.
      diag[0] = 2.0 * h(0);
      super[0] = h(0);
      rhs[0] = 3.0 * h(0) * slopes[0];
      for (std::size_t j = 1; j + 1 < n; ++j) {
        // Interior row j makes the second derivative continuous at knot j: h_j·d_{j−1} +
        // 2(h_{j−1}+h_j)·d_j + h_{j−1}·d_{j+1} = 3(h_j·s_{j−1} + h_{j−1}·s_j).
        sub[j] = h(j);
        diag[j] = 2.0 * (h(j - 1) + h(j));
        super[j] = h(j - 1);
        rhs[j] = 3.0 * (h(j) * slopes[j - 1] + h(j - 1) * slopes[j]);
      }
      sub[n - 1] = h(n - 2);
      diag[n - 1] = 2.0 * h(n - 2);
      rhs[n - 1] = 3.0 * h(n - 2) * slopes[n - 2];
      // Forward elimination clears the sub-diagonal, updating the diagonal and right-hand side in
      // place; the super-diagonal is left unchanged.
      for (std::size_t j = 1; j < n; ++j) {
        const double w = sub[j] / diag[j - 1];
        diag[j] -= w * super[j - 1];
        rhs[j] -= w * rhs[j - 1];
      }
      knot_slopes[n - 1] = rhs[n - 1] / diag[n - 1];
      // Back substitution runs j from n−2 down to 0.
      for (std::size_t j = n - 1; j-- > 0;) {
        knot_slopes[j] = (rhs[j] - super[j] * knot_slopes[j + 1]) / diag[j];
      }
    }
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(knot_slopes[j])) {
        // The index is clamped so that a bad slope at the last knot still names a valid interval,
        // n−2.
        return std::unexpected(CoreError::IntervalOverflow{std::min(j, n - 2)});
      }
    }
  }
  return Table1D(std::move(knots), std::move(values), std::move(knot_slopes), spline, beyond);
}

std::expected<Lookup, CoreError> Table1D::lookup(double x) const {
  // Not-a-number compares false with every knot, so without this check it would pass the range
  // test and reach interpolation.
  if (std::isnan(x)) return std::unexpected(CoreError::NanLookup{});
  const std::size_t n = knots_.size();
  const double first = knots_[0];
  const double last = knots_[n - 1];
  // Infinite arguments land here. Under Hold they return the end value together with their
  // coverage.
  if (x < first || x > last) {
    const bool below = x < first;
    const Coverage coverage = below ? Coverage::Below : Coverage::Above;
    const double end_knot = below ? first : last;
    const double end_value = below ? values_[0] : values_[n - 1];
    switch (beyond_) {
      case Beyond::Hold:
        return Lookup{end_value, coverage};
      case Beyond::Refuse:
        return std::unexpected(CoreError::OutOfRange{x, first, last});
      case Beyond::Extrapolate: {
        const double slope = below ? slope_below_ : slope_above_;
        const double value = end_value + slope * (x - end_knot);
        // For example, a zero slope at x = −∞ gives 0·∞ = NaN, which is refused.
        if (!std::isfinite(value)) return std::unexpected(CoreError::ExtrapolationNotFinite{x});
        return Lookup{value, coverage};
      }
    }
  }

  // upper_bound returns the first knot greater than x. At x equal to the last knot it returns the
  // end (hi = n), and the clamp turns that into the last interval with t = 1. For knots {0,1,3}
  // and x = 2: hi = 2, i = 1, h = 2, t = 0.5.
  const auto upper = std::upper_bound(knots_.begin(), knots_.end(), x);
  std::size_t hi = static_cast<std::size_t>(upper - knots_.begin());
  hi = std::clamp<std::size_t>(hi, 1, n - 1);
  const std::size_t i = hi - 1;
  const double h = knots_[i + 1] - knots_[i];
  const double t = (x - knots_[i]) / h;
  const double u = 1.0 - t;
  double value;
  if (spline_) {
    const double u2 = u * u;
    const double t2 = t * t;
    // These are the cubic Hermite basis functions: at t = 0 the expression gives values_[i], at t
    // = 1 it gives values_[i+1], and the two slope terms supply the knot derivatives scaled by h.
    value = values_[i] * u2 * (1.0 + 2.0 * t) + values_[i + 1] * t2 * (3.0 - 2.0 * t) +
            h * knot_slopes_[i] * t * u2 - h * knot_slopes_[i + 1] * t2 * u;
  } else {
    // Continuing the example, t = 0.5 between the values 2 and 8 gives 0.5·2 + 0.5·8 = 5.
    value = u * values_[i] + t * values_[i + 1];
  }
  return Lookup{value, Coverage::Inside};
}

}  // namespace qel_core::interp
