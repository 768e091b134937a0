/*
 * Normal gravity of a rotating level ellipsoid, worked in ellipsoidal-harmonic coordinates. wgs84
 * derives equatorial and polar gravity and the Somigliana constant from the ellipsoid's defining
 * values. surface_gravity_mps2 gives the closed-form value on the surface. ecef_mps2 gives the
 * full vector at any point with positive u², and enu_at_mps2 wraps it for a geodetic point. The
 * Legendre function q and its derivative enter both the constants and the field; for small
 * arguments a series supplies them and avoids the cancellation of the closed forms.
 */
#include "qel_core/gravity.hpp"

#include <cmath>

#include "qel_core/frames.hpp"
#include "qel_core/geodesy.hpp"

namespace qel_core::gravity {

// Sums the power series of q(ε) and of q′ together. It stops once both latest terms are
// negligible, or after 40 terms. Successive terms shrink by roughly ε², so for the arguments used
// the cap is not reached.
LegendreQ legendre_q_series(double epsilon) {
  // Each term is at most 2^-54 of its sum once the series has converged.
  constexpr double stop = 5.551115123125783e-17;
  const double e2 = epsilon * epsilon;
  double q = 0.0;
  double q_prime = 0.0;
  double power_even = 1.0;  // ε^(2n)
  for (int n = 1; n <= 40; ++n) {
    power_even *= e2;
    const double power_odd = power_even * epsilon;  // ε^(2n+1)
    // Signs alternate, starting positive at n = 1.
    const double sign = (n % 2 == 1) ? 1.0 : -1.0;
    // The product (2n+1)(2n+3) is formed in int; at n = 40 it is 81·83 = 6723.
    const double denominator = static_cast<double>((2 * n + 1) * (2 * n + 3));
    const double term_q = sign * (2.0 * n) * power_odd / denominator;
    const double term_q_prime = 6.0 * sign * power_even / denominator;
    q += term_q;
    q_prime += term_q_prime;
    if (std::fabs(term_q) <= stop * std::fabs(q) && std::fabs(term_q_prime) <= stop * std::fabs(q_prime)) {
      break;
    }
  }
  return {q, q_prime};
}

// q0 is q at the second eccentricity e′. From it come gamma_a and gamma_b, the equatorial and
// polar gravity, and k, the constant surface_gravity_mps2 uses.
NormalGravity NormalGravity::wgs84() {
  const geodesy::Ellipsoid ellipsoid = geodesy::Ellipsoid::wgs84();
  const double a = ellipsoid.semi_major_axis_m;
  const double f = ellipsoid.flattening;
  const double gm = 3.986004418e14;
  const double omega = 7.292115e-5;
  const double e_prime = 0.08209443794969568;
  const double m = 0.0034497865068408447;
  const double b = 6356752.314245179;
  const LegendreQ series = legendre_q_series(e_prime);
  const double q0 = series.q;
  const double q0_prime = series.q_prime;
  const double gamma_a = gm / (a * b) * (1.0 - m - m * e_prime * q0_prime / (6.0 * q0));
  const double gamma_b = gm / (a * a) * (1.0 + m * e_prime * q0_prime / (3.0 * q0));
  const double k = (b * gamma_b - a * gamma_a) / (a * gamma_a);
  // Brace initialisation fills the fields in declaration order, so this list must follow the order
  // of NormalGravity's fields.
  return {a, f, gm, omega, q0, m, gamma_a, gamma_b, k};
}

double NormalGravity::surface_gravity_mps2(double latitude_rad) const {
  const double e2 = geodesy::Ellipsoid{semi_major_axis_m, flattening}.eccentricity_squared();
  const double sin_phi = std::sin(latitude_rad);
  const double s = sin_phi * sin_phi;
  // Somigliana's formula. At φ = 0 it returns exactly equatorial gravity. At the poles it gives
  // equatorial gravity times (1 + k)/√(1 − e²), which by k's definition equals polar gravity.
  return equatorial_gravity_mps2 * (1.0 + somigliana_k * s) / std::sqrt(1.0 - e2 * s);
}

std::expected<Eigen::Vector3d, CoreError> NormalGravity::ecef_mps2(const Eigen::Vector3d& ecef_m) const {
  return ecef_mps2(ecef_m, std::hypot(ecef_m[0], ecef_m[1]));
}

std::expected<Eigen::Vector3d, CoreError> NormalGravity::ecef_mps2(const Eigen::Vector3d& ecef_m,
                                                                   double axis_distance_m) const {
  const double x = ecef_m[0];
  const double y = ecef_m[1];
  const double z = ecef_m[2];
  const double p = axis_distance_m;
  const double r2 = x * x + y * y + z * z;
  // Every refusal reports the point's distance from the centre, whichever step failed.
  const auto refuse = [r2]() {
    return std::unexpected(
        CoreError::Domain{"distance from the Earth's center for normal gravity (m)", std::sqrt(r2)});
  };
  // A non-finite axis distance means a non-finite position, so it is refused before it reaches the
  // square roots.
  if (!std::isfinite(p)) return refuse();

  const double a = semi_major_axis_m;
  const double big_e = a * std::sqrt(geodesy::Ellipsoid{a, flattening}.eccentricity_squared());
  const double e2 = big_e * big_e;
  // E is the linear eccentricity a·e. u² is the squared minor semi-axis of the confocal ellipsoid
  // through the point, the positive root of a quadratic.
  const double d = r2 - e2;
  const double u2 = 0.5 * (d + std::sqrt(d * d + 4.0 * e2 * (z * z)));
  // u² is zero on the focal disc (z = 0, p ≤ E), where the coordinates degenerate, and NaN if r2
  // is. Both cases are refused.
  if (!(u2 > 0.0)) return refuse();
  const double u = std::sqrt(u2);
  if (!std::isfinite(u)) return refuse();
  const double v = std::sqrt(u2 + e2);

  const double beta = std::atan2(z * v, p * u);
  const double sin_beta = std::sin(beta);
  const double cos_beta = std::cos(beta);
  // w is the metric factor shared by both components below.
  const double w = std::sqrt((u2 + e2 * (sin_beta * sin_beta)) / (v * v));

  const double epsilon = big_e / u;
  double q;
  double q_prime;
  // For ε ≥ 0.5 the closed forms are used. Below that they lose digits to cancellation, so the
  // series is used instead.
  if (epsilon >= 0.5) {
    const double eps2 = epsilon * epsilon;
    const double atan_e = std::atan(epsilon);
    q = 0.5 * ((1.0 + 3.0 / eps2) * atan_e - 3.0 / epsilon);
    q_prime = 3.0 * (1.0 + 1.0 / eps2) * (1.0 - atan_e / epsilon) - 1.0;
  } else {
    const LegendreQ series = legendre_q_series(epsilon);
    q = series.q;
    q_prime = series.q_prime;
  }

  const double omega2 = rotation_rad_s * rotation_rad_s;
  const double v2 = v * v;
  // Components along the u and β coordinate directions. They include the centrifugal part, so the
  // result is gravity, not attraction alone.
  const double gamma_u =
      (omega2 * u * (cos_beta * cos_beta) - gm_m3_s2 / v2 -
       (0.5 * (sin_beta * sin_beta) - 1.0 / 6.0) * (q_prime / q0) * big_e * (a * a) * omega2 / v2) /
      w;
  const double gamma_beta = cos_beta * sin_beta * ((q / q0) * (a * a) * omega2 / v - v * omega2) / w;

  // Turns (γ_u, γ_β) into a horizontal component away from the polar axis and a z component.
  const double d_factor = u * cos_beta / (v * w);
  const double horizontal = d_factor * gamma_u - (sin_beta / w) * gamma_beta;
  const double vertical = d_factor * gamma_beta + (sin_beta / w) * gamma_u;
  double ux = 1.0;
  double uy = 0.0;
  // On the polar axis the horizontal component is zero up to rounding, so the x direction is used
  // for it.
  if (p != 0.0) {
    ux = x / p;
    uy = y / p;
  }
  return Eigen::Vector3d(horizontal * ux, horizontal * uy, vertical);
}

// Builds a frame at the point only to check the point and get its ECEF position and axes. Gravity
// is returned on that point's own east, north and up axes.
std::expected<Eigen::Vector3d, CoreError> NormalGravity::enu_at_mps2(double latitude_rad,
                                                                     double longitude_rad,
                                                                     double height_m) const {
  auto frame = frames::LaunchFrame::create(geodesy::Ellipsoid{semi_major_axis_m, flattening}, latitude_rad,
                                           longitude_rad, height_m);
  if (!frame) return std::unexpected(frame.error());
  auto g = ecef_mps2(frame->site_ecef_m());
  if (!g) return std::unexpected(g.error());
  return frame->enu_from_ecef_vector(*g);
}

}  // namespace qel_core::gravity
