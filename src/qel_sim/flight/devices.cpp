#include "qel_sim/flight/devices.hpp"

namespace qel_sim::flight {

bool height_due(double height_m, double height_above_ground_m, double vertical_speed_m_s, HeightDue rule,
                bool apogee_recorded) {
  const bool past_apogee = rule == HeightDue::FallingOrAfterApogee && apogee_recorded;
  return height_above_ground_m <= height_m && (vertical_speed_m_s < 0 || past_apogee);
}

}  // namespace qel_sim::flight
