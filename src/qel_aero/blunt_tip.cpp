/*
 * Gives the stagnation pressure coefficient on a blunt tip's cap at a supersonic Mach number, from
 * the pitot pressure behind a normal shock with γ = 1.4, or an error when the Mach number is out
 * of range or overflows it.
 */
#include "qel_aero/blunt_tip.hpp"

#include <cmath>

namespace qel_aero::blunt_tip {

std::expected<double, error::AeroError> newtonian_pressure_coefficient_max(double mach) {
  // The negated test also turns away NaN. At Mach 1 and below no shock forms, so the formula does
  // not apply.
  if (!(std::isfinite(mach) && mach > 1.0)) {
    return std::unexpected(error::AeroError::domain("Mach number of a blunt tip's cap", mach));
  }
  const double m2 = mach * mach;
  // Rayleigh's pitot formula: the normal shock, then isentropic to rest.
  const double pitot = std::pow(1.2 * m2, 3.5) * std::pow(2.4 / (2.8 * m2 - 0.4), 2.5);
  // A very large Mach number overflows the powers to infinity or NaN.
  if (!std::isfinite(pitot)) {
    return std::unexpected(
        error::AeroError::domain("Mach number of a blunt tip's cap, too large for the pitot pressure", mach));
  }
  return (pitot - 1.0) / (0.7 * m2);
}

}  // namespace qel_aero::blunt_tip
