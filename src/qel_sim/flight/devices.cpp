/*
 * Answers the two height questions the recovery pass asks: the height a device still waits for,
 * and whether a height trigger is due.
 */
#include "qel_sim/flight/devices.hpp"

namespace qel_sim::flight {

std::optional<double> height_awaited(const recovery::Device& device, const recovery::DeviceRun& run) {
  const auto* height = device.trigger.as<recovery::Trigger::Height>();
  if (!height || run.triggered) return std::nullopt;
  return height->height_m;
}

bool height_due(double height_m, double height_above_ground_m, double vertical_speed_m_s, HeightDue rule,
                bool apogee_recorded) {
  const bool past_apogee = rule == HeightDue::FallingOrAfterApogee && apogee_recorded;
  // Example: a 300 m trigger at 250 m while rising at 5 m/s is due only under FallingOrAfterApogee
  // once the apogee is recorded.
  return height_above_ground_m <= height_m && (vertical_speed_m_s < 0 || past_apogee);
}

}  // namespace qel_sim::flight
