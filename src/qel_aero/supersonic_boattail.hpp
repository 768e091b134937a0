#pragma once
// The supersonic boattail correlations: the normal force a boattail adds behind a body in
// supersonic flow, against the correlation parameter β/(L/(2R)), and where along the boattail
// it acts, against Mach number.
#include <array>

#include "qel_aero/crossflow.hpp"

namespace qel_aero::supersonic_boattail {

// The one held linear lookup of every constant chart of the aerodynamics.
using crossflow::held_linear;

// E, per degree of boattail angle, against β/(Lb/(2Rf)).
inline constexpr std::array<double, 24> correlation_knots = {0,   0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7,
                                                             0.8, 0.9, 1.0, 1.1, 1.2, 1.5, 2.0, 2.5,
                                                             3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.1};
inline constexpr std::array<double, 24> correlation_values = {
    -0.055,   -0.05291, -0.0508,  -0.04818, -0.04486, -0.041,   -0.03681, -0.03131,
    -0.02531, -0.02186, -0.01985, -0.01876, -0.01726, -0.01614, -0.01429, -0.01299,
    -0.01181, -0.01089, -0.01013, -0.00946, -0.00886, -0.00841, -0.0082,  -0.00816};

// F, the load's distance aft of the boattail's fore end as a fraction of its length, against M.
inline constexpr std::array<double, 8> load_position_mach = {1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 4.8};
inline constexpr std::array<double, 8> load_position_fraction = {0.43,  0.43, 0.449, 0.479,
                                                                 0.524, 0.58, 0.643, 0.684};

}  // namespace qel_aero::supersonic_boattail
