/*
 * Revolves a body's radius profile into a filled solid and collects the figures its aerodynamics
 * reads: length, fore and aft disc areas, volume, planform area and centroid, and the slope angle
 * at the aft end. Each figure is checked after it is built, so a bad profile fails with an error
 * naming that figure.
 */
#include "qel_aero/body.hpp"

#include <cmath>
#include <numbers>

#include "qel_design/solids.hpp"
#include "qel_text/try.hpp"

namespace qel_aero::body {

std::expected<BodyGeometry, AeroError> BodyGeometry::from_profile(
    const qel_design::shapes::Profile& profile) {
  // The solid is needed only for the volume, planform area and centroid. A failure to revolve is
  // returned as it stands.
  QEL_TRY(solid, qel_design::solids::revolve(profile, qel_design::solids::Filled{}));
  const double length = profile.length_m();
  const double fore_radius = profile.fore_radius_m();
  const double aft_radius = profile.aft_radius_m();
  // The end areas are π r² from the end radii. The aft angle is the arctangent of the profile's
  // slope at its full length, which is its aft end.
  const BodyGeometry g{length,
                       std::numbers::pi * (fore_radius * fore_radius),
                       std::numbers::pi * (aft_radius * aft_radius),
                       solid.volume_m3,
                       solid.planform_area_m2,
                       solid.planform_centroid_m,
                       std::atan(profile.radius_and_slope(length).slope)};
  using error::finite_non_negative;
  using error::finite_positive;
  using error::require;
  // Both end areas may be zero for a pointed end, but length, volume and planform area must be
  // positive.
  QEL_TRY_VOID(require(finite_positive(g.length_m), "body length", g.length_m));
  QEL_TRY_VOID(require(finite_non_negative(g.fore_area_m2), "body fore area", g.fore_area_m2));
  QEL_TRY_VOID(require(finite_non_negative(g.aft_area_m2), "body aft area", g.aft_area_m2));
  QEL_TRY_VOID(require(finite_positive(g.volume_m3), "body volume", g.volume_m3));
  QEL_TRY_VOID(require(finite_positive(g.planform_area_m2), "body planform area", g.planform_area_m2));
  // Only a NaN slope fails: an infinite one is a blunt end.
  QEL_TRY_VOID(require(std::fabs(g.aft_angle_rad) <= std::numbers::pi / 2.0, "body angle at the aft end",
                       g.aft_angle_rad));
  QEL_TRY_VOID(
      require(std::isfinite(g.planform_centroid_m), "body planform centroid", g.planform_centroid_m));
  return g;
}

}  // namespace qel_aero::body
