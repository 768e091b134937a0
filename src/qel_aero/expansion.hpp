#pragma once
// The Prandtl–Meyer expansion of a perfect gas with γ = 1.4, shared by the afterbody's base
// relief and the shock-expansion body.

namespace qel_aero::expansion {

// The Prandtl–Meyer angle ν (rad) of supersonic flow at Mach `mach` ≥ 1.
double prandtl_meyer(double mach);

// The Mach number whose Prandtl–Meyer angle is ν, 0 < ν below its largest value.
double inverse_prandtl_meyer(double nu);

}  // namespace qel_aero::expansion
