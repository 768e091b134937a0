#pragma once
// The Newtonian loading of a blunt tip.
#include <expected>

#include "qel_aero/error.hpp"

namespace qel_aero::blunt_tip {

// The modified-Newtonian Cp,max at Mach M: the pitot pressure over the free-stream dynamic
// pressure, less the free-stream static.
std::expected<double, error::AeroError> newtonian_pressure_coefficient_max(double mach);

}  // namespace qel_aero::blunt_tip
