#pragma once
// What one sample of a Monte Carlo run drew, and the random streams it drew from.
#include <cstdint>
#include <vector>

#include "qel_core/random.hpp"

namespace qel_analysis::montecarlo {

// The streams of the drawn quantities. The numbers are part of every stored run's
// reproducibility: never renumber them.
enum class Stream : std::uint64_t {
  DryMass = 1,
  CenterOfMass = 2,
  Drag = 3,
  Impulse = 4,
  BurnTime = 5,
  EjectionDelay = 6,
  WindSpeed = 7,
  WindDirection = 8,
  RailElevation = 9,
  RailAzimuth = 10,
  DeploymentLag = 11,
};

// One standard normal deviate by the polar method; only the first deviate of the accepted pair
// is used, so each stream yields exactly one value.
double standard_normal(qel_core::random::SeededRng& rng);

// base + sd × N with N from the stream [index, stream, item] of `seed`; the base itself, drawing
// nothing, when sd is 0.
double drawn(std::uint64_t seed, std::uint64_t index, Stream stream, std::uint64_t item, double base,
             double sd);

struct Draw {
  // per stage, in stage order
  std::vector<double> dry_mass_scale;
  std::vector<double> cg_shift_m;
  // per mounted motor of the configuration flown, in mount order
  std::vector<double> impulse_scale;
  std::vector<double> burn_time_scale;
  std::vector<double> ejection_delay_offset_s;
  // per recovery device, in device order
  std::vector<double> deployment_lag_offset_s;
  double drag_scale = 1;
  double wind_speed_scale = 1;
  double wind_turn_rad = 0;
  double rail_elevation_offset_rad = 0;
  double rail_azimuth_offset_rad = 0;

  friend bool operator==(const Draw&, const Draw&) = default;
};

}  // namespace qel_analysis::montecarlo
