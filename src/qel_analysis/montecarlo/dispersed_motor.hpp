#pragma once
// A sample's motor: the nominal motor with its thrust curve stretched in time and in thrust.
#include <expected>

#include "qel_analysis/error.hpp"
#include "qel_motor/motor.hpp"

namespace qel_analysis::montecarlo {

// The motor with `impulse_factor` × its total impulse and `burn_time_factor` × its burn time:
// every time × fb and every thrust × fi ÷ fb, the propellant mass × fi (for grains, their
// density, so that the grains keep their shape), everything else as it was. Both factors must be
// finite and greater than 0.
std::expected<qel_motor::motor::SolidMotor, error::AnalysisError> dispersed_motor(
    const qel_motor::motor::SolidMotor& motor, double impulse_factor, double burn_time_factor);

}  // namespace qel_analysis::montecarlo
