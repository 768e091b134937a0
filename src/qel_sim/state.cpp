#include "qel_sim/state.hpp"

#include <cmath>

namespace qel_sim::state {

State State::from_vector(const Vector& y) {
  State s;
  s.position_enu_m = Eigen::Vector3d(y[0], y[1], y[2]);
  s.velocity_enu_m_s = Eigen::Vector3d(y[3], y[4], y[5]);
  s.attitude = StateQuaternion(y[6], y[7], y[8], y[9]);
  s.body_rate_rad_s = Eigen::Vector3d(y[10], y[11], y[12]);
  return s;
}

State::Vector State::to_vector() const {
  return {position_enu_m[0], position_enu_m[1], position_enu_m[2],  velocity_enu_m_s[0],
          velocity_enu_m_s[1], velocity_enu_m_s[2], attitude[0],     attitude[1],
          attitude[2],         attitude[3],         body_rate_rad_s[0], body_rate_rad_s[1],
          body_rate_rad_s[2]};
}

Eigen::Vector3d State::point_enu_m(const Eigen::Vector3d& point_body_m) const {
  const double n = std::sqrt(attitude[0] * attitude[0] + attitude[1] * attitude[1] +
                             attitude[2] * attitude[2] + attitude[3] * attitude[3]);
  const StateQuaternion unit = attitude / n;
  return position_enu_m + qel_core::attitude::rotate(to_core(unit), point_body_m);
}

}  // namespace qel_sim::state
