#pragma once
// One-dimensional lookup tables over strictly increasing knots, interpolated linearly or by a
// natural cubic spline. Checked once when built, so that lookups can trust their data; a
// lookup is a binary search and a few operations, with no allocation.
#include <expected>
#include <string>
#include <vector>

#include "qel_core/error.hpp"

namespace qel_core::interp {

using error::CoreError;

// What a lookup beyond the first or last knot does.
enum class Beyond { Hold, Extrapolate, Refuse };

// Where an argument fell against a table's knots (or a model's range of validity).
enum class Coverage { Below, Above, Inside };

std::string to_string(Beyond beyond);
std::string to_string(Coverage coverage);

struct Lookup {
  double value = 0;
  Coverage coverage = Coverage::Inside;
};

class Table1D {
 public:
  static std::expected<Table1D, CoreError> create(std::vector<double> knots, std::vector<double> values,
                                                  bool spline, Beyond beyond);

  std::expected<Lookup, CoreError> lookup(double x) const;

  const std::vector<double>& knots() const { return knots_; }
  const std::vector<double>& values() const { return values_; }
  // The spline's derivative at each knot; empty for a linear table.
  const std::vector<double>& knot_slopes() const { return knot_slopes_; }
  bool spline() const { return spline_; }
  Beyond beyond() const { return beyond_; }

 private:
  Table1D(std::vector<double> knots, std::vector<double> values, std::vector<double> knot_slopes, bool spline,
          Beyond beyond);

  std::vector<double> knots_;
  std::vector<double> values_;
  std::vector<double> knot_slopes_;
  bool spline_ = false;
  Beyond beyond_ = Beyond::Hold;
  // The end slopes used to extrapolate, fixed at construction.
  double slope_below_ = 0;
  double slope_above_ = 0;
};

}  // namespace qel_core::interp
