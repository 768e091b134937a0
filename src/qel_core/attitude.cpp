/*
 * Quaternion arithmetic on the (x, y, z, w) layout, written out component by component rather than
 * through Eigen's (w, x, y, z) type: the Hamilton product that composes rotations, and the
 * attitude rate for a given body rate.
 */
#include "qel_core/attitude.hpp"

namespace qel_core::attitude {

Quaternion hamilton_product(const Quaternion& a, const Quaternion& b) {
  const double ax = a[0], ay = a[1], az = a[2], aw = a[3];
  const double bx = b[0], by = b[1], bz = b[2], bw = b[3];
  return Quaternion(aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
                    aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz);
}

Quaternion quaternion_derivative(const Quaternion& q, const Eigen::Vector3d& body_rate_rad_s) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double p = body_rate_rad_s[0], ry = body_rate_rad_s[1], rz = body_rate_rad_s[2];
  // The vector part is ½(w·ω + u × ω) and the scalar part is −½ u·ω, with u the vector part of q.
  return Quaternion(0.5 * (w * p + y * rz - z * ry), 0.5 * (w * ry - x * rz + z * p),
                    0.5 * (w * rz + x * ry - y * p), 0.5 * (-x * p - y * ry - z * rz));
}

}  // namespace qel_core::attitude
