#pragma once
// A Monte Carlo run's nominal flight and a spread wide enough to fail samples both at their
// inputs and in flight, shared by the tests of the engine and of its run table.
#include <utility>

#include "qel_analysis/montecarlo/dispersion.hpp"
#include "qel_atmos/wind.hpp"
#include "qel_sim/recovery.hpp"
#include "support/flight_inputs.hpp"
#include "support/rockets.hpp"

namespace support {

// The two-stage rocket with a wind and two recovery devices, one of them a tumbling body.
inline qel_sim::flight::FlightInputs windy_two_stage() {
  using qel_sim::recovery::Device;
  using qel_sim::recovery::DeviceDrag;
  qel_sim::flight::FlightInputs inputs = inputs_of(rockets::two_stage());
  inputs.settings.allow_design_errors = true;  // its cluster motors are wider than their tubes
  inputs.environment = qel_sim::environment::Environment::with_wind(
      std::move(inputs.environment), qel_atmos::wind::ConstantWind::create(4.0, 1.0).value());
  Device drogue;
  drogue.name = "drogue";
  drogue.drag = DeviceDrag::DragArea{0.05};
  drogue.lag_s = 0.5;
  Device body;
  body.name = "body";
  body.drag = DeviceDrag::tumbling(0.02, 0.01);
  inputs.devices = {drogue, body};
  return inputs;
}

inline constexpr qel_analysis::montecarlo::Dispersion all_spread{.dry_mass_sd = 0.1,
                                                                 .cg_sd_m = 0.02,
                                                                 .drag_sd = 0.1,
                                                                 .impulse_sd = 0.5,
                                                                 .burn_time_sd = 0.1,
                                                                 .ejection_delay_sd_s = 1.0,
                                                                 .wind_speed_sd = 0.5,
                                                                 .wind_heading_sd_rad = 0.5,
                                                                 .rail_elevation_sd_rad = 0.8,
                                                                 .rail_azimuth_sd_rad = 0.1,
                                                                 .deployment_lag_sd_s = 0.5};

}  // namespace support
