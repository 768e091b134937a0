#pragma once
// How widely each scattered quantity of a Monte Carlo run spreads about the nominal flight.
#include <expected>

#include "qel_analysis/error.hpp"

namespace qel_analysis::montecarlo {

using error::AnalysisError;

// One standard deviation per quantity; 0 leaves the quantity as the nominal flight has it.
struct Dispersion {
  double dry_mass_sd = 0;          // fraction of each stage's dry mass
  double cg_sd_m = 0;              // each stage's centre of mass
  double drag_sd = 0;              // fraction of the zero-lift drag
  double impulse_sd = 0;           // fraction of each motor's total impulse
  double burn_time_sd = 0;         // fraction of each motor's burn time
  double ejection_delay_sd_s = 0;  // each motor's ejection delay
  double wind_speed_sd = 0;        // fraction of the wind's speed
  double wind_heading_sd_rad = 0;  // the wind's direction
  double rail_elevation_sd_rad = 0;
  double rail_azimuth_sd_rad = 0;
  double deployment_lag_sd_s = 0;  // each recovery device's lag

  // Every field must be zero (of either sign) or positive and finite; the first that is not is
  // reported.
  std::expected<void, AnalysisError> validate() const;

  friend bool operator==(const Dispersion&, const Dispersion&) = default;
};

}  // namespace qel_analysis::montecarlo
