#pragma once
// The Prandtl–Meyer expansion of a perfect gas with γ = 1.4, shared by the afterbody's base
// relief and the shock-expansion body.

#include <numbers>

namespace qel_aero::expansion {

// The largest Prandtl–Meyer angle, (√6 − 1)·π/2, reached only at an infinite Mach number.
inline constexpr double max_angle = (2.449489742783178 - 1.0) * std::numbers::pi / 2.0;

// The Prandtl–Meyer angle ν (rad) of supersonic flow at Mach `mach` ≥ 1.
double prandtl_meyer(double mach);

// The Mach number whose Prandtl–Meyer angle is ν, 0 < ν below its largest value.
double inverse_prandtl_meyer(double nu);

}  // namespace qel_aero::expansion
