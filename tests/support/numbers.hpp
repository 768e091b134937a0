#pragma once
// The values that are not finite, which the checks of every quantity are tried with.
#include <limits>

namespace support {

inline constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

}  // namespace support
