#pragma once
// Attitude quaternions, held as (x, y, z, w) with w the scalar part; unit length; they turn
// vectors from the vehicle's body axes into the launch frame. Eigen's Quaternion constructor
// takes (w, x, y, z): convert only through to_eigen / from_eigen.
#include <Eigen/Core>
#include <Eigen/Geometry>

namespace qel_core::attitude {

using Quaternion = Eigen::Vector4d;  // (x, y, z, w)

inline Eigen::Quaterniond to_eigen(const Quaternion& q) { return Eigen::Quaterniond(q[3], q[0], q[1], q[2]); }

inline Quaternion from_eigen(const Eigen::Quaterniond& q) { return Quaternion(q.x(), q.y(), q.z(), q.w()); }

// The Hamilton product a ⊗ b.
Quaternion hamilton_product(const Quaternion& a, const Quaternion& b);

// q̇ = ½ · q ⊗ (ω, 0), the body rate ω multiplied on the right; q need not be of unit length.
Quaternion quaternion_derivative(const Quaternion& q, const Eigen::Vector3d& body_rate_rad_s);

// q v q*: a body vector expressed in the launch frame (q taken as of unit length). Inline: a
// flight's every evaluation turns a dozen vectors.
inline Eigen::Vector3d rotate(const Quaternion& q, const Eigen::Vector3d& body) {
  // v' = v + 2w (u × v) + 2 u × (u × v), with u the vector part.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double tx = 2.0 * (y * body[2] - z * body[1]);
  const double ty = 2.0 * (z * body[0] - x * body[2]);
  const double tz = 2.0 * (x * body[1] - y * body[0]);
  return Eigen::Vector3d(body[0] + w * tx + (y * tz - z * ty), body[1] + w * ty + (z * tx - x * tz),
                         body[2] + w * tz + (x * ty - y * tx));
}

}  // namespace qel_core::attitude
