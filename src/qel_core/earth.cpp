/*
 * Builds an Earth from a normal-gravity model, a launch site and a gravity choice. It then gives
 * the two accelerations a flight needs in the launch frame: gravity at a point and the Coriolis
 * term. The private constructor checks nothing. create checks the constant magnitude, and through
 * LaunchFrame::create it checks the site. The constructor then caches the earth-rate vector on the
 * site's axes and the site-only coefficients of the height series. gravity_enu_mps2 picks its case
 * by the model's variant index, so the case numbers follow the order of GravityModel::Variant.
 */
#include "qel_core/earth.hpp"

#include <cmath>

#include "qel_text/number.hpp"

namespace qel_core::earth {

// The tags are the JSON "kind" strings. The visitor has one overload per alternative, so a new
// alternative needs one here.
std::string_view GravityModel::kind() const {
  struct Tag {
    std::string_view operator()(const Constant&) const { return "constant"; }
    std::string_view operator()(const VerticalTaylor&) const { return "vertical_taylor"; }
    std::string_view operator()(const Vertical&) const { return "vertical"; }
    std::string_view operator()(const Ellipsoidal&) const { return "ellipsoidal"; }
  };
  return std::visit(Tag{}, variant_);
}

// Only Constant carries data, so it alone is printed with its field. The other alternatives print
// as bare names.
std::string GravityModel::to_string() const {
  if (const auto* c = std::get_if<Constant>(&variant_)) {
    return "Constant { g_mps2: " + qel_text::number::debug(c->g_mps2) + " }";
  }
  struct Name {
    std::string operator()(const Constant&) const { return "Constant"; }
    std::string operator()(const VerticalTaylor&) const { return "VerticalTaylor"; }
    std::string operator()(const Vertical&) const { return "Vertical"; }
    std::string operator()(const Ellipsoidal&) const { return "Ellipsoidal"; }
  };
  return std::visit(Name{}, variant_);
}

std::string to_string(EarthRotation rotation) { return rotation == EarthRotation::On ? "On" : "Off"; }

Earth::Earth(const GravityModel& gravity, const NormalGravity& normal, const LaunchFrame& frame,
             EarthRotation rotation)
    : gravity_(gravity), normal_(normal), frame_(frame), rotation_(rotation) {
  // The earth's angular velocity lies along the polar axis. On the site's axes it has no east
  // part, ω·cos φ north and ω·sin φ up. For example, at φ = 0 it is (0, ω, 0).
  const double phi = frame_.latitude_rad();
  const double omega = normal_.rotation_rad_s;
  earth_rate_enu_ = Eigen::Vector3d(0.0, omega * std::cos(phi), omega * std::sin(phi));

  // The site-only factors of g(h) ≈ γ(φ)·(1 − linear·h + quadratic·h²) are computed once, so each
  // VerticalTaylor evaluation is a few multiplies.
  const double a = normal_.semi_major_axis_m;
  const double f = normal_.flattening;
  const double sin_phi = std::sin(phi);
  const double s = sin_phi * sin_phi;
  taylor_gamma_mps2_ = normal_.surface_gravity_mps2(phi);
  taylor_linear_ = (2.0 / a) * (1.0 + f + normal_.m - 2.0 * f * s);
  taylor_quadratic_ = 3.0 / (a * a);
}

std::expected<Earth, CoreError> Earth::create(const NormalGravity& normal, double latitude_rad,
                                              double longitude_rad, double height_m,
                                              const GravityModel& gravity, EarthRotation rotation) {
  // Only the Constant model carries a number to check. The other models take everything from
  // normal and the site.
  if (const auto* c = std::get_if<GravityModel::Constant>(&gravity.variant())) {
    if (!std::isfinite(c->g_mps2) || c->g_mps2 < 0.0) {
      return std::unexpected(CoreError::Domain{
          "constant gravity magnitude (m/s²), which must be finite and not negative", c->g_mps2});
    }
  }
  // The frame's ellipsoid is built from the normal gravity's axis and flattening, so the site and
  // the gravity field share one figure.
  auto frame = LaunchFrame::create(geodesy::Ellipsoid{normal.semi_major_axis_m, normal.flattening},
                                   latitude_rad, longitude_rad, height_m);
  if (!frame) return std::unexpected(frame.error());
  return Earth(gravity, normal, *frame, rotation);
}

std::expected<Earth, CoreError> Earth::wgs84(double latitude_rad, double longitude_rad, double height_m) {
  return create(NormalGravity::wgs84(), latitude_rad, longitude_rad, height_m, GravityModel::Ellipsoidal{},
                EarthRotation::On);
}

std::expected<Eigen::Vector3d, CoreError> Earth::gravity_enu_mps2(
    const Eigen::Vector3d& position_enu_m) const {
  // Works out the ECEF point and its axis distance once, then hands both to the full overload.
  const Eigen::Vector3d ecef = frame_.ecef_from_enu(position_enu_m);
  return gravity_enu_mps2(position_enu_m, ecef, std::hypot(ecef[0], ecef[1]));
}

std::expected<Eigen::Vector3d, CoreError> Earth::gravity_enu_mps2(const Eigen::Vector3d& position_enu_m,
                                                                  const Eigen::Vector3d& position_ecef_m,
                                                                  double axis_distance_m) const {
  // The position is checked before the model is chosen, so a non-finite position fails the same
  // way under every model.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(position_enu_m[i])) {
      return std::unexpected(CoreError::Domain{"launch-frame position component (m)", position_enu_m[i]});
    }
  }
  // Height used by the vertical models: the site height plus the up coordinate, with east and
  // north ignored. For example, a site at 100 m and up = 250 m give h = 350 m. Two finite terms
  // can still sum to infinity, hence the checks below.
  const double h = position_enu_m[2] + frame_.height_m();

  // Index order is Constant, VerticalTaylor, Vertical, Ellipsoidal. Reordering the variant changes
  // which case runs, with no compile error.
  switch (gravity_.variant().index()) {
    case 0: {
      const double g = std::get<GravityModel::Constant>(gravity_.variant()).g_mps2;
      return Eigen::Vector3d(0.0, 0.0, -g);
    }
    case 1: {
      if (!std::isfinite(h)) return std::unexpected(CoreError::Domain{"ellipsoidal height (m)", h});
      const double g = taylor_gamma_mps2_ * (1.0 - taylor_linear_ * h + taylor_quadratic_ * (h * h));
      return Eigen::Vector3d(0.0, 0.0, -g);
    }
    case 2: {
      // Straight above the site: the site's own axes, so only the point moves with height.
      if (!std::isfinite(h)) return std::unexpected(CoreError::Domain{"ellipsoidal height (m)", h});
      // Evaluates the exact field at the point straight above the site at height h. Only its
      // magnitude is kept, and it is pointed down the site's up axis.
      auto ecef = normal_.ecef_mps2(
          frame_.ellipsoid().ecef_from_geodetic(frame_.latitude_rad(), frame_.longitude_rad(), h));
      if (!ecef) return std::unexpected(ecef.error());
      const Eigen::Vector3d g = frame_.enu_from_ecef_vector(*ecef);
      return Eigen::Vector3d(0.0, 0.0, -std::sqrt(geodesy::dot3(g, g)));
    }
    // Ellipsoidal: the full vector at the actual point, from the caller's ECEF position and axis
    // distance, expressed on the site's axes. Unlike the other cases, it keeps a horizontal part.
    default: {
      auto g = normal_.ecef_mps2(position_ecef_m, axis_distance_m);
      if (!g) return std::unexpected(g.error());
      return frame_.enu_from_ecef_vector(*g);
    }
  }
}

Eigen::Vector3d Earth::rotation_acceleration_enu_mps2(const Eigen::Vector3d& velocity_enu_m_s) const {
  // With rotation off the term is exactly zero. earth_rate_enu_ is still filled in, so
  // earth_rate_enu() reports the rate either way.
  if (rotation_ == EarthRotation::Off) return Eigen::Vector3d::Zero();
  const Eigen::Vector3d& w = earth_rate_enu_;
  const Eigen::Vector3d& v = velocity_enu_m_s;
  // For example, at the equator Ω = (0, ω, 0), and an upward velocity (0, 0, u) gives (−2ωu, 0,
  // 0): a push toward the west.
  return Eigen::Vector3d(-2.0 * (w[1] * v[2] - w[2] * v[1]), -2.0 * (w[2] * v[0] - w[0] * v[2]),
                         -2.0 * (w[0] * v[1] - w[1] * v[0]));
}

}  // namespace qel_core::earth
