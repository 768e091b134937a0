#pragma once
// The launch site's east-north-up frame on the ellipsoid, and the rail's pointing.
#include <Eigen/Core>
#include <expected>

#include "qel_core/attitude.hpp"
#include "qel_core/error.hpp"
#include "qel_core/geodesy.hpp"

namespace qel_core::frames {

using error::CoreError;
using geodesy::Ellipsoid;
using geodesy::Geodetic;

class LaunchFrame {
 public:
  // Checks latitude (|φ| <= π/2), longitude and height (finite), in that order.
  static std::expected<LaunchFrame, CoreError> create(const Ellipsoid& ellipsoid, double latitude_rad,
                                                      double longitude_rad, double height_m);

  // Geodetic coordinates of a point of the launch frame (east, north, up; m).
  std::expected<Geodetic, CoreError> geodetic_from_enu(const Eigen::Vector3d& enu_m) const;

  // The point's ECEF position: site + e·east + n·north + u·up.
  Eigen::Vector3d ecef_from_enu(const Eigen::Vector3d& enu_m) const;
  // An ECEF vector expressed on the site's axes.
  Eigen::Vector3d enu_from_ecef_vector(const Eigen::Vector3d& ecef) const;
  // The local vertical at (φ, λ), expressed in the launch frame.
  Eigen::Vector3d local_up_enu(double latitude_rad, double longitude_rad) const;

  const Ellipsoid& ellipsoid() const { return ellipsoid_; }
  double latitude_rad() const { return latitude_rad_; }
  double longitude_rad() const { return longitude_rad_; }
  double height_m() const { return height_m_; }
  const Eigen::Vector3d& site_ecef_m() const { return site_ecef_m_; }
  const Eigen::Vector3d& east() const { return east_; }
  const Eigen::Vector3d& north() const { return north_; }
  const Eigen::Vector3d& up() const { return up_; }

 private:
  LaunchFrame() = default;

  Ellipsoid ellipsoid_;
  double latitude_rad_ = 0;
  double longitude_rad_ = 0;
  double height_m_ = 0;
  Eigen::Vector3d site_ecef_m_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d east_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d north_ = Eigen::Vector3d::Zero();
  Eigen::Vector3d up_ = Eigen::Vector3d::Zero();
};

// The unit vectors east, north and up of the local frame at (φ, λ), each in ECEF.
struct LocalAxes {
  Eigen::Vector3d east;
  Eigen::Vector3d north;
  Eigen::Vector3d up;
};
LocalAxes local_axes(double latitude_rad, double longitude_rad);

struct LaunchAngles {
  double azimuth_rad = 0;    // heading of the rail, from north toward east
  double elevation_rad = 0;  // above the horizon; π/2 is vertical
  double roll_rad = 0;       // about the vehicle's own axis

  // The attitude of a vehicle lying on the rail: body z along
  // (cos E·sin A, cos E·cos A, sin E).
  attitude::Quaternion to_quaternion() const;
};

}  // namespace qel_core::frames
