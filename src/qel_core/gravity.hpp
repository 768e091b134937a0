#pragma once
// Normal gravity of a rotating level ellipsoid (Somigliana–Pizzetti), exact in
// ellipsoidal-harmonic coordinates; the centrifugal acceleration is part of it.
#include <Eigen/Core>
#include <expected>

#include "qel_core/error.hpp"

namespace qel_core::gravity {

using error::CoreError;

struct NormalGravity {
  double semi_major_axis_m = 0;        // a
  double flattening = 0;               // f
  double gm_m3_s2 = 0;                 // GM
  double rotation_rad_s = 0;           // ω
  double q0 = 0;                       // Legendre q at the surface
  double m = 0;                        // ω²·a²·b / GM
  double equatorial_gravity_mps2 = 0;  // γa
  double polar_gravity_mps2 = 0;       // γb
  double somigliana_k = 0;             // (b·γb − a·γa) / (a·γa)

  static NormalGravity wgs84();

  // The normal gravity vector at an ECEF point, in ECEF.
  std::expected<Eigen::Vector3d, CoreError> ecef_mps2(const Eigen::Vector3d& ecef_m) const;
  // The same with the point's distance from the polar axis, hypot(x, y), already worked out.
  std::expected<Eigen::Vector3d, CoreError> ecef_mps2(const Eigen::Vector3d& ecef_m,
                                                      double axis_distance_m) const;

  // The normal gravity vector at (φ, λ, h), on the local east-north-up axes of that point.
  std::expected<Eigen::Vector3d, CoreError> enu_at_mps2(double latitude_rad, double longitude_rad,
                                                        double height_m) const;

  // Somigliana's closed form on the ellipsoid at latitude φ.
  double surface_gravity_mps2(double latitude_rad) const;
};

// q(ε) = ½·[(1 + 3/ε²)·arctan ε − 3/ε] and q'(ε) = 3·(1 + 1/ε²)·(1 − arctan(ε)/ε) − 1 by their
// series in ε; they converge fast for small ε, where the closed forms cancel badly.
struct LegendreQ {
  double q = 0;
  double q_prime = 0;
};
LegendreQ legendre_q_series(double epsilon);

}  // namespace qel_core::gravity
