#pragma once
// The supersonic boattail correlations.
#include "qel_aero/crossflow.hpp"

namespace qel_aero::supersonic_boattail {

// The one held linear lookup of every constant chart of the aerodynamics.
using crossflow::held_linear;

}  // namespace qel_aero::supersonic_boattail
