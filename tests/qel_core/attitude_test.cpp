#include "qel_core/attitude.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qel_core::attitude {
namespace {

TEST(Attitude, EigenConversionKeepsTheScalarPart) {
  const Quaternion q(0.1, -0.2, 0.3, 0.9);  // (x, y, z, w)
  const Eigen::Quaterniond e = to_eigen(q);
  EXPECT_EQ(e.w(), 0.9);
  EXPECT_EQ(e.x(), 0.1);
  EXPECT_EQ(e.y(), -0.2);
  EXPECT_EQ(e.z(), 0.3);
  EXPECT_EQ(from_eigen(e), q);

  // A turn by θ about z: Eigen and rotate() agree, and both take x toward y.
  const double theta = 0.7;
  const Quaternion turn(0, 0, std::sin(theta / 2), std::cos(theta / 2));
  const Eigen::Vector3d by_eigen = to_eigen(turn) * Eigen::Vector3d(1, 0, 0);
  EXPECT_NEAR((by_eigen - Eigen::Vector3d(std::cos(theta), std::sin(theta), 0)).norm(), 0, 1e-15);

  const Quaternion general = Quaternion(0.3, -0.5, 0.2, 0.75).normalized();
  const Eigen::Vector3d v(1.5, -2.0, 0.25);
  EXPECT_NEAR((rotate(general, v) - to_eigen(general) * v).norm(), 0, 1e-14);
  EXPECT_NEAR((from_eigen(to_eigen(general) * to_eigen(turn)) - hamilton_product(general, turn)).norm(), 0,
              1e-15);
}

TEST(Attitude, HamiltonProduct) {
  const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), one(0, 0, 0, 1);
  EXPECT_EQ(hamilton_product(i, j), k);
  EXPECT_EQ(hamilton_product(j, i), -k);
  EXPECT_EQ(hamilton_product(i, i), -one);
  EXPECT_EQ(hamilton_product(one, k), k);
}

TEST(Attitude, QuaternionDerivative) {
  const Quaternion identity(0, 0, 0, 1);
  EXPECT_EQ(quaternion_derivative(Quaternion(0.1, 0.2, 0.3, 0.4), Eigen::Vector3d::Zero()),
            Quaternion::Zero());
  EXPECT_EQ(quaternion_derivative(identity, {0, 0, 2.5}), Quaternion(0, 0, 1.25, 0));
  // Half the product with the pure quaternion of the rate on the right; no renormalisation.
  const Quaternion q(0.3, -1.2, 0.5, 2.0);
  const Eigen::Vector3d w(0.7, -0.4, 1.9);
  const Quaternion expected = 0.5 * hamilton_product(q, Quaternion(w[0], w[1], w[2], 0));
  EXPECT_NEAR((quaternion_derivative(q, w) - expected).norm(), 0, 1e-15);
}

}  // namespace
}  // namespace qel_core::attitude
