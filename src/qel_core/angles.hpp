#pragma once
// Degrees to radians, the one factor every angle given in degrees goes through, so that the same
// degrees always become the same bits.

namespace qel_core::angles {

inline constexpr double radians_per_degree = 0.017453292519943295;

}  // namespace qel_core::angles
