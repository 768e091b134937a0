#pragma once
// The figures of one body component's radius profile that its normal force needs.
#include <expected>

#include "qel_aero/error.hpp"
#include "qel_design/shapes.hpp"

namespace qel_aero::body {

using error::AeroError;

struct BodyGeometry {
  double length_m = 0;
  double fore_area_m2 = 0;
  double aft_area_m2 = 0;
  double volume_m3 = 0;
  double planform_area_m2 = 0;     // projected side area, ∫2r dz
  double planform_centroid_m = 0;  // aft of the profile's fore end
  double aft_angle_rad = 0;        // atan of dr/dz at the aft end

  static std::expected<BodyGeometry, AeroError> from_profile(const qel_design::shapes::Profile& profile);

  friend bool operator==(const BodyGeometry&, const BodyGeometry&) = default;
};

}  // namespace qel_aero::body
