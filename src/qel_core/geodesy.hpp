#pragma once
// The reference ellipsoid and conversions between earth-centred earth-fixed (ECEF)
// coordinates and geodetic latitude, longitude and ellipsoidal height.
#include <Eigen/Core>
#include <expected>

#include "qel_core/error.hpp"

namespace qel_core::geodesy {

using error::CoreError;

struct Geodetic {
  double latitude_rad = 0;
  double longitude_rad = 0;
  double height_m = 0;
};

struct Ellipsoid {
  double semi_major_axis_m = 0;
  double flattening = 0;

  static Ellipsoid wgs84() { return {6378137.0, 0.0033528106647474805}; }

  // First eccentricity squared, f·(2 − f).
  double eccentricity_squared() const { return flattening * (2.0 - flattening); }

  // Closed form (Vermeille), valid inside the evolute too.
  std::expected<Geodetic, CoreError> geodetic_from_ecef(const Eigen::Vector3d& ecef_m) const;
  // The same with the point's distance from the polar axis, hypot(x, y), already worked out.
  std::expected<Geodetic, CoreError> geodetic_from_ecef(const Eigen::Vector3d& ecef_m,
                                                        double axis_distance_m) const;

  // The point at (φ, λ, h); the caller has checked the arguments.
  Eigen::Vector3d ecef_from_geodetic(double latitude_rad, double longitude_rad, double height_m) const;
};

// The checks every site or point given geodetically passes: latitude within ±π/2, longitude
// and height finite.
std::expected<void, CoreError> check_geodetic(double latitude_rad, double longitude_rad, double height_m);

// a·b for 3-vectors, summed left to right so that results do not depend on vectorisation.
inline double dot3(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace qel_core::geodesy
