/*
 * Builds the launch site's east-north-up frame and moves values between it and ECEF. create checks
 * the site and stores its ECEF point and three unit axes. Every later conversion uses those stored
 * axes. LaunchAngles turns rail azimuth, elevation and roll into an attitude quaternion.
 */
#include "qel_core/frames.hpp"

#include <cmath>
#include <numbers>

namespace qel_core::frames {

using geodesy::dot3;

// The three rows of the ECEF-to-ENU rotation. For example, at φ = 0, λ = 0: east (0, 1, 0), north
// (0, 0, 1), up (1, 0, 0).
LocalAxes local_axes(double latitude_rad, double longitude_rad) {
  const double sin_phi = std::sin(latitude_rad);
  const double cos_phi = std::cos(latitude_rad);
  const double sin_lambda = std::sin(longitude_rad);
  const double cos_lambda = std::cos(longitude_rad);
  return {Eigen::Vector3d(-sin_lambda, cos_lambda, 0.0),
          Eigen::Vector3d(-sin_phi * cos_lambda, -sin_phi * sin_lambda, cos_phi),
          Eigen::Vector3d(cos_phi * cos_lambda, cos_phi * sin_lambda, sin_phi)};
}

std::expected<LaunchFrame, CoreError> LaunchFrame::create(const Ellipsoid& ellipsoid, double latitude_rad,
                                                          double longitude_rad, double height_m) {
  if (auto checked = geodesy::check_geodetic(latitude_rad, longitude_rad, height_m); !checked) {
    return std::unexpected(checked.error());
  }
  // The default constructor is private, so create is the only way to get a frame, and fields are
  // set only after the checks pass.
  LaunchFrame frame;
  frame.ellipsoid_ = ellipsoid;
  frame.latitude_rad_ = latitude_rad;
  frame.longitude_rad_ = longitude_rad;
  frame.height_m_ = height_m;
  frame.site_ecef_m_ = ellipsoid.ecef_from_geodetic(latitude_rad, longitude_rad, height_m);
  const LocalAxes axes = local_axes(latitude_rad, longitude_rad);
  frame.east_ = axes.east;
  frame.north_ = axes.north;
  frame.up_ = axes.up;
  return frame;
}

Eigen::Vector3d LaunchFrame::ecef_from_enu(const Eigen::Vector3d& enu_m) const {
  Eigen::Vector3d x;
  for (int i = 0; i < 3; ++i) {
    // Written as an explicit sum in a fixed order, like dot3, rather than as a matrix product.
    x[i] = site_ecef_m_[i] + enu_m[0] * east_[i] + enu_m[1] * north_[i] + enu_m[2] * up_[i];
  }
  return x;
}

Eigen::Vector3d LaunchFrame::enu_from_ecef_vector(const Eigen::Vector3d& ecef) const {
  // A rotation only, with no site offset, so it is for vectors such as gravity, not for positions.
  return Eigen::Vector3d(dot3(east_, ecef), dot3(north_, ecef), dot3(up_, ecef));
}

Eigen::Vector3d LaunchFrame::local_up_enu(double latitude_rad, double longitude_rad) const {
  // The vertical at another point, expressed on the site's axes. At the site itself it is (0, 0,
  // 1) up to rounding.
  return enu_from_ecef_vector(local_axes(latitude_rad, longitude_rad).up);
}

std::expected<Geodetic, CoreError> LaunchFrame::geodetic_from_enu(const Eigen::Vector3d& enu_m) const {
  return ellipsoid_.geodetic_from_ecef(ecef_from_enu(enu_m));
}

attitude::Quaternion LaunchAngles::to_quaternion() const {
  // Three rotations: −A about z, E − π/2 about x, and roll about z, composed as qa ⊗ qe ⊗ qr. For
  // example, E = π/2, A = 0 and roll 0 give the identity (0, 0, 0, 1), with body z pointing up.
  const double half_azimuth = -azimuth_rad / 2.0;
  const double half_tilt = (elevation_rad - std::numbers::pi / 2.0) / 2.0;
  const double half_roll = roll_rad / 2.0;
  const attitude::Quaternion qa(0.0, 0.0, std::sin(half_azimuth), std::cos(half_azimuth));
  const attitude::Quaternion qe(std::sin(half_tilt), 0.0, 0.0, std::cos(half_tilt));
  const attitude::Quaternion qr(0.0, 0.0, std::sin(half_roll), std::cos(half_roll));
  return attitude::hamilton_product(attitude::hamilton_product(qa, qe), qr);
}

}  // namespace qel_core::frames
