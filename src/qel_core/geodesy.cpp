/*
 * Checks geodetic inputs and converts between geodetic coordinates and ECEF on an ellipsoid. The
 * forward map uses the prime-vertical radius. The inverse is a closed-form solution of a quartic,
 * with no iteration. The inverse rejects non-finite input and any non-finite or out-of-range
 * result, so callers get either a Geodetic or a Domain error naming the quantity.
 */
#include "qel_core/geodesy.hpp"

#include <cmath>
#include <numbers>

namespace qel_core::geodesy {

std::expected<void, CoreError> check_geodetic(double latitude_rad, double longitude_rad, double height_m) {
  // isnan is needed because NaN fails the > test and would otherwise pass. Infinities fail the
  // range test.
  if (std::isnan(latitude_rad) || std::fabs(latitude_rad) > std::numbers::pi / 2.0) {
    return std::unexpected(CoreError::Domain{"geodetic latitude (rad)", latitude_rad});
  }
  // Any finite longitude is accepted as given, without wrapping.
  if (!std::isfinite(longitude_rad)) {
    return std::unexpected(CoreError::Domain{"longitude (rad)", longitude_rad});
  }
  if (!std::isfinite(height_m)) {
    return std::unexpected(CoreError::Domain{"ellipsoidal height (m)", height_m});
  }
  return {};
}

Eigen::Vector3d Ellipsoid::ecef_from_geodetic(double latitude_rad, double longitude_rad,
                                              double height_m) const {
  const double e2 = eccentricity_squared();
  const double sin_phi = std::sin(latitude_rad);
  const double cos_phi = std::cos(latitude_rad);
  // Prime-vertical radius of curvature N: a at φ = 0, growing to a/√(1 − e²) at the poles.
  const double n = semi_major_axis_m / std::sqrt(1.0 - e2 * (sin_phi * sin_phi));
  return {(n + height_m) * cos_phi * std::cos(longitude_rad),
          (n + height_m) * cos_phi * std::sin(longitude_rad), ((1.0 - e2) * n + height_m) * sin_phi};
}

std::expected<Geodetic, CoreError> Ellipsoid::geodetic_from_ecef(const Eigen::Vector3d& ecef_m) const {
  return geodetic_from_ecef(ecef_m, std::hypot(ecef_m[0], ecef_m[1]));
}

std::expected<Geodetic, CoreError> Ellipsoid::geodetic_from_ecef(const Eigen::Vector3d& ecef_m,
                                                                 double axis_distance_m) const {
  const double x = ecef_m[0];
  const double y = ecef_m[1];
  const double z = ecef_m[2];
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(ecef_m[i])) {
      return std::unexpected(CoreError::Domain{"ECEF position component (m)", ecef_m[i]});
    }
  }
  const double a = semi_major_axis_m;
  const double e2 = eccentricity_squared();
  const double e4 = e2 * e2;

  const double big_r = axis_distance_m;
  // atan2(0, 0) is 0, so a point on the polar axis gets longitude 0.
  const double lambda = std::atan2(y, x);
  // p and q are the squared, a-normalised distances from the axis and from the equatorial plane.
  // r, s and delta are the cubic's coefficients and discriminant, whose root u leads to kappa.
  const double p = (big_r / a) * (big_r / a);
  const double q = (1.0 - e2) * ((z / a) * (z / a));
  const double r = (p + q - e4) / 6.0;
  const double s = e4 * p * q / 4.0;
  const double r3 = r * r * r;
  const double delta = s * (s + 2.0 * r3);

  double u;
  // With delta ≥ 0 the root comes from a cube root. copysign makes the two terms add rather than
  // cancel. A negative delta takes the trigonometric form.
  if (delta >= 0.0) {
    const double t = std::cbrt(s + r3 + std::copysign(std::sqrt(delta), s + r3));
    // t = 0 would divide by zero in r·r/t, so u is taken as 0 instead.
    u = t == 0.0 ? 0.0 : r + t + r * r / t;
  } else {
    u = r * (1.0 + 2.0 * std::cos(std::atan2(std::sqrt(-delta), -(s + r3)) / 3.0));
  }
  const double v = std::sqrt(u * u + e4 * q);
  // For negative u, u + v cancels, and the equal form e4·q/(v − u) keeps the digits.
  const double uv = u < 0.0 ? e4 * q / (v - u) : u + v;
  const double w = e2 * (uv - q) / (2.0 * v);
  const double kappa = uv / (w + std::sqrt(uv + w * w));

  const double phi = std::atan2(z / kappa, big_r / (kappa + e2));
  const double h = std::hypot(big_r * kappa / (kappa + e2), z) * (1.0 - (1.0 - e2) / kappa);

  // !(kappa > 0) also catches a NaN kappa. The error reports the point's distance from the centre
  // rather than an intermediate value.
  if (!std::isfinite(phi) || !std::isfinite(h) || !(kappa > 0.0)) {
    return std::unexpected(
        CoreError::Domain{"distance from the Earth's center (m)", std::sqrt(x * x + y * y + z * z)});
  }
  // A final latitude-range guard, matching check_geodetic.
  if (std::fabs(phi) > std::numbers::pi / 2.0) {
    return std::unexpected(CoreError::Domain{"geodetic latitude (rad)", phi});
  }
  if (!std::isfinite(lambda)) return std::unexpected(CoreError::Domain{"longitude (rad)", lambda});
  return Geodetic{phi, lambda, h};
}

}  // namespace qel_core::geodesy
