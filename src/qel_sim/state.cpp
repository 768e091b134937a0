/*
 * Copies a rigid flight's state to and from the integrator's flat array at the fixed slice
 * offsets, and places body-frame points in the launch frame.
 */
#include "qel_sim/state.hpp"

#include <cmath>

namespace qel_sim::state {

State State::from_vector(const Vector& y) {
  State s;
  s.position_enu_m = vector_at(y, offset::position);
  s.velocity_enu_m_s = vector_at(y, offset::velocity);
  s.attitude = StateQuaternion(y[offset::attitude], y[offset::attitude + 1], y[offset::attitude + 2],
                               y[offset::attitude + 3]);
  s.body_rate_rad_s = vector_at(y, offset::body_rate);
  return s;
}

State::Vector State::to_vector() const {
  Vector y;
  put_vector_at(y, offset::position, position_enu_m);
  put_vector_at(y, offset::velocity, velocity_enu_m_s);
  for (std::size_t i = 0; i < 4; ++i) y[offset::attitude + i] = attitude[i];
  put_vector_at(y, offset::body_rate, body_rate_rad_s);
  return y;
}

Eigen::Vector3d State::point_enu_m(const Eigen::Vector3d& point_body_m) const {
  // The stored quaternion drifts from unit length, so the rotation divides it by its norm here
  // while the stored value stays as it is.
  const double n = std::sqrt(attitude[0] * attitude[0] + attitude[1] * attitude[1] +
                             attitude[2] * attitude[2] + attitude[3] * attitude[3]);
  const StateQuaternion unit = attitude / n;
  return position_enu_m + qel_core::attitude::rotate(to_core(unit), point_body_m);
}

}  // namespace qel_sim::state
