#include "qel_sim/state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "qel_core/frames.hpp"

namespace qel_sim::state {
namespace {

TEST(State, QuaternionOrderMeetsTheCoreOnlyThroughTheConverters) {
  const StateQuaternion wxyz(0.1, 0.2, 0.3, 0.4);
  const qel_core::attitude::Quaternion xyzw = to_core(wxyz);
  EXPECT_EQ(xyzw, qel_core::attitude::Quaternion(0.2, 0.3, 0.4, 0.1));
  EXPECT_EQ(from_core(xyzw), wxyz);

  // The launch angles' attitude turns the body's forward axis onto the rail.
  const qel_core::frames::LaunchAngles angles{0.3, 1.2, 0.7};
  State s;
  s.attitude = from_core(angles.to_quaternion());
  const Eigen::Vector3d along = s.point_enu_m(Eigen::Vector3d(0, 0, 1));
  EXPECT_NEAR(along[0], std::cos(1.2) * std::sin(0.3), 1e-15);
  EXPECT_NEAR(along[1], std::cos(1.2) * std::cos(0.3), 1e-15);
  EXPECT_NEAR(along[2], std::sin(1.2), 1e-15);
}

TEST(State, VectorOrderAndPointsOfAnUnnormalisedAttitude) {
  State::Vector y{};
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i + 1);
  const State s = State::from_vector(y);
  EXPECT_EQ(s.position_enu_m, Eigen::Vector3d(1, 2, 3));
  EXPECT_EQ(s.velocity_enu_m_s, Eigen::Vector3d(4, 5, 6));
  EXPECT_EQ(s.attitude, StateQuaternion(7, 8, 9, 10));
  EXPECT_EQ(s.body_rate_rad_s, Eigen::Vector3d(11, 12, 13));
  EXPECT_EQ(s.to_vector(), y);

  // A quaternion of norm 2 places points as its unit form does.
  State unit;
  unit.position_enu_m = Eigen::Vector3d(5, -1, 2);
  unit.attitude = StateQuaternion(0.5, 0.5, -0.5, 0.5);
  State twice = unit;
  twice.attitude *= 2.0;
  const Eigen::Vector3d p(0.1, 0.2, -0.8);
  EXPECT_TRUE(twice.point_enu_m(p).isApprox(unit.point_enu_m(p), 1e-15));
  // (w, x, y, z) = ½(1, 1, −1, 1) turns the body's z axis onto the launch frame's −y.
  EXPECT_TRUE(unit.point_enu_m(Eigen::Vector3d(0, 0, 1)).isApprox(Eigen::Vector3d(5, -2, 2), 1e-15));
}

}  // namespace
}  // namespace qel_sim::state
