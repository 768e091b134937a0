#pragma once
// Attitude quaternions, held as (x, y, z, w) with w the scalar part; unit length; they turn
// vectors from the vehicle's body axes into the launch frame. Eigen's Quaternion constructor
// takes (w, x, y, z): convert only through to_eigen / from_eigen.
#include <Eigen/Core>
#include <Eigen/Geometry>

namespace qel_core::attitude {

using Quaternion = Eigen::Vector4d;  // (x, y, z, w)

inline Eigen::Quaterniond to_eigen(const Quaternion& q) {
  return Eigen::Quaterniond(q[3], q[0], q[1], q[2]);
}

inline Quaternion from_eigen(const Eigen::Quaterniond& q) {
  return Quaternion(q.x(), q.y(), q.z(), q.w());
}

// The Hamilton product a ⊗ b.
Quaternion hamilton_product(const Quaternion& a, const Quaternion& b);

// q̇ = ½ · q ⊗ (ω, 0), the body rate ω multiplied on the right; q need not be of unit length.
Quaternion quaternion_derivative(const Quaternion& q, const Eigen::Vector3d& body_rate_rad_s);

// q v q*: a body vector expressed in the launch frame (q taken as of unit length).
Eigen::Vector3d rotate(const Quaternion& q, const Eigen::Vector3d& body);

}  // namespace qel_core::attitude
