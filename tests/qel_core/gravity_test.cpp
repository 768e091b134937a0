#include "qel_core/gravity.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qel_core::gravity {
namespace {

TEST(NormalGravity, Wgs84Constants) {
  const NormalGravity n = NormalGravity::wgs84();
  EXPECT_NEAR(n.equatorial_gravity_mps2, 9.7803253359, 1e-10);
  EXPECT_NEAR(n.polar_gravity_mps2, 9.8321849379, 1e-10);
  EXPECT_NEAR(n.somigliana_k, 0.00193185265, 1e-11);
  // The series agrees with the closed form at the surface's second eccentricity.
  const double e = 0.08209443794969568;
  const double closed = 0.5 * ((1 + 3 / (e * e)) * std::atan(e) - 3 / e);
  EXPECT_NEAR(n.q0, closed, 1e-9 * closed);
}

TEST(NormalGravity, SeriesMatchesClosedFormWhereBothHold) {
  for (const double eps : {0.5, 0.45, 0.3}) {
    const LegendreQ s = legendre_q_series(eps);
    const double q = 0.5 * ((1 + 3 / (eps * eps)) * std::atan(eps) - 3 / eps);
    const double qp = 3 * (1 + 1 / (eps * eps)) * (1 - std::atan(eps) / eps) - 1;
    EXPECT_NEAR(s.q, q, 1e-13 * q) << eps;
    EXPECT_NEAR(s.q_prime, qp, 1e-13 * qp) << eps;
  }
}

// The normal potential in ellipsoidal-harmonic coordinates; its gradient is normal gravity.
double potential(const NormalGravity& n, const Eigen::Vector3d& x) {
  const double a = n.semi_major_axis_m;
  const double e = a * std::sqrt(n.flattening * (2 - n.flattening));
  const double r2 = x.squaredNorm();
  const double z = x[2];
  const double u2 = 0.5 * ((r2 - e * e) + std::sqrt((r2 - e * e) * (r2 - e * e) + 4 * e * e * z * z));
  const double u = std::sqrt(u2);
  const double sin_beta = z / u;
  const double cos2 = 1 - sin_beta * sin_beta;
  const double eps = e / u;
  const double q = 0.5 * ((1 + 3 / (eps * eps)) * std::atan(eps) - 3 / eps);
  const double w2 = n.rotation_rad_s * n.rotation_rad_s;
  return n.gm_m3_s2 / e * std::atan(eps) + 0.5 * w2 * a * a * (q / n.q0) * (sin_beta * sin_beta - 1.0 / 3.0) +
         0.5 * w2 * (u2 + e * e) * cos2;
}

TEST(NormalGravity, IsTheGradientOfTheNormalPotential) {
  const NormalGravity n = NormalGravity::wgs84();
  const Eigen::Vector3d points[] = {
      {6378137.0 + 1000.0, 0, 0}, {3.0e6, 4.0e6, 3.2e6}, {-2.1e6, 1.0e6, -5.9e6}, {1.0e5, -2.0e5, 6.36e6},
      {2.0e7, 1.0e7, 1.5e7},      {4.0e5, 3.0e5, 2.0e5},  // deep inside: E/u >= 0.5, where q takes its closed
                                                          // form
  };
  for (const auto& x : points) {
    const auto g = n.ecef_mps2(x);
    ASSERT_TRUE(g.has_value());
    for (int i = 0; i < 3; ++i) {
      const double step = 100.0;  // the closed-form q of the potential is noisy at 1e-11
      Eigen::Vector3d hi = x, lo = x;
      hi[i] += step;
      lo[i] -= step;
      const double numeric = (potential(n, hi) - potential(n, lo)) / (2 * step);
      // Gravity pulls toward lower potential energy, i.e. it is +∇U with U positive.
      // Deep inside, where the field is strong and curves fast, the difference quotient
      // itself is off by a few parts in 1e8.
      EXPECT_NEAR((*g)[i], numeric, std::max(2e-6, 1e-7 * std::fabs(numeric)))
          << x.transpose() << " axis " << i;
    }
  }
}

TEST(NormalGravity, SurfaceGravityIsPerpendicularToTheEllipsoid) {
  const NormalGravity n = NormalGravity::wgs84();
  for (const double lat : {0.0, 0.4, -0.9, 1.3}) {
    const auto g = n.enu_at_mps2(lat, 0.25, 0.0);
    ASSERT_TRUE(g.has_value());
    EXPECT_NEAR((*g)[0], 0.0, 1e-12);
    EXPECT_NEAR((*g)[1], 0.0, 1e-9);
    EXPECT_NEAR((*g)[2], -n.surface_gravity_mps2(lat), 1e-9) << lat;
  }
}

TEST(NormalGravity, RefusedPoints) {
  const NormalGravity n = NormalGravity::wgs84();
  const auto centre = n.ecef_mps2({0, 0, 0});
  ASSERT_FALSE(centre.has_value());
  EXPECT_EQ(centre.error().to_string(),
            "distance from the Earth's center for normal gravity (m) is outside its domain: 0");
  const auto far = n.ecef_mps2({1e308, 1e308, 0});
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().to_string(),
            "distance from the Earth's center for normal gravity (m) is outside its domain: inf");
  const auto lat = n.enu_at_mps2(2.0, 0, 0);
  ASSERT_FALSE(lat.has_value());
  EXPECT_EQ(lat.error().to_string(), "geodetic latitude (rad) is outside its domain: 2");
}

}  // namespace
}  // namespace qel_core::gravity
