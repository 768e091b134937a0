#pragma once
// Degrees to radians, the one factor every angle given in degrees goes through, so that the same
// degrees always become the same bits; and radians to degrees, as a factor and as a formula.
#include <numbers>

namespace qel_core::angles {

inline constexpr double radians_per_degree = 0.017453292519943295;

// 180 / pi rounded once.
inline constexpr double degrees_per_radian = 180.0 / std::numbers::pi;
static_assert(degrees_per_radian == 57.29577951308232);

// `rad * 180 / pi` rounded twice, as the aerodynamic formulas written that way compute it: for
// some angles it differs from `rad * degrees_per_radian` in the last bit, so neither stands in
// for the other.
constexpr double degrees(double rad) { return rad * 180.0 / std::numbers::pi; }

}  // namespace qel_core::angles
