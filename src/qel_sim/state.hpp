#pragma once
// Provisional: the integrated state of a rigid flight, until the vehicle dynamics land.
#include <Eigen/Core>

namespace qel_sim::state {

struct State {
  Eigen::Vector3d position_enu_m = Eigen::Vector3d::Zero();
  Eigen::Vector3d velocity_enu_m_s = Eigen::Vector3d::Zero();
  Eigen::Vector4d attitude = Eigen::Vector4d(1, 0, 0, 0);  // w, x, y, z
  Eigen::Vector3d body_rate_rad_s = Eigen::Vector3d::Zero();
  friend bool operator==(const State&, const State&) = default;
};

}  // namespace qel_sim::state
