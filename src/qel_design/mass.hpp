#pragma once
// Mass properties: mass, centre of mass and inertia tensor about the centre of mass, in the
// body frame (z along the axis, z = -station). Every operation is pure; all but `placed` and
// `copied` work on a fixed number of values and allocate nothing, since the flight combines
// mass properties at every derivative evaluation.
#include <Eigen/Core>
#include <array>
#include <expected>
#include <initializer_list>
#include <iterator>
#include <span>

#include "qel_design/error.hpp"

namespace qel_design::mass {

// One copy of a body in a pattern around the axis: turned by `roll_rad` about the axis, then
// moved laterally by (x_m, y_m).
struct Placement {
  double x_m = 0.0;
  double y_m = 0.0;
  double roll_rad = 0.0;
  bool operator==(const Placement&) const = default;
};

struct MassProperties {
  double mass_kg = 0.0;
  Eigen::Vector3d cg_m = Eigen::Vector3d::Zero();
  // About the centre of mass; diagonal entries are moments of inertia, off-diagonal entries the
  // negated products of inertia. Neither symmetry nor plausibility is guaranteed (see validate).
  Eigen::Matrix3d inertia_kg_m2 = Eigen::Matrix3d::Zero();

  // A point mass at a place.
  static MassProperties point(double mass_kg, const Eigen::Vector3d& at_m);

  // The combined body by the parallel-axis rule, parts taken in the order given.
  template <std::forward_iterator It>
  static MassProperties combine(It first, It last);
  template <class Range>
    requires requires(const Range& r) { std::begin(r); }
  static MassProperties combine(const Range& parts) {
    return combine(std::begin(parts), std::end(parts));
  }
  static MassProperties combine(std::initializer_list<MassProperties> parts) {
    return combine(parts.begin(), parts.end());
  }
  static MassProperties combine(const MassProperties& a, const MassProperties& b);

  // The tensor of this body about the point p.
  Eigen::Matrix3d inertia_about(const Eigen::Vector3d& p) const;

  // One copy per placement, combined; an empty list gives the zero value.
  MassProperties placed(std::span<const Placement> placements) const;
  // One copy per lateral offset (x, y), only shifted, combined.
  MassProperties copied(std::span<const std::array<double, 2>> offsets) const;
  // Turned about the frame's origin by the quaternion (x, y, z, w), used as given.
  MassProperties rotated(const Eigen::Vector4d& quaternion) const;
  // Turned about the body axis by an angle (rad).
  MassProperties rolled(double angle_rad) const;
  // The same body with its centre moved by an offset; the tensor about the centre is unchanged.
  MassProperties moved(const Eigen::Vector3d& offset_m) const;

  // The whole with `part` (as it stands in the whole) taken out. The caller ensures part mass <
  // whole mass.
  MassProperties without_part(const MassProperties& part) const;
  // The whole with `part` (as it stands in the whole) displaced by an offset. The caller ensures
  // a positive whole mass.
  MassProperties with_part_moved(const MassProperties& part, const Eigen::Vector3d& offset_m) const;

  // The three principal moments, ascending (IEEE total order).
  std::array<double, 3> principal_moments_kg_m2() const;

  // Physical plausibility, for values that user input can make wrong.
  std::expected<void, error::DesignError> validate() const;
  // Whether the mass, the centre and every entry of the tensor are finite; else the first that is
  // not, as a domain error ("mass (kg)", "center of mass (m)", "inertia (kg·m²)"). Sizes too large
  // for a double overflow the integrals; nothing else is judged.
  std::expected<void, error::DesignError> check_finite() const;

  bool operator==(const MassProperties&) const = default;
};

namespace detail {
// I + m(|d|²E − ddᵀ) with d = c − p, entry by entry.
Eigen::Matrix3d shifted_tensor(const Eigen::Matrix3d& inertia, double mass, const Eigen::Vector3d& d);
}  // namespace detail

template <std::forward_iterator It>
MassProperties MassProperties::combine(It first, It last) {
  MassProperties out;
  double total = 0.0;
  std::size_t n = 0;
  for (It it = first; it != last; ++it) {
    const MassProperties& part = *it;
    total += part.mass_kg;
    ++n;
  }
  out.mass_kg = total;
  if (n == 0) return out;
  if (total != total) {
    const double nan = total;
    out.cg_m = Eigen::Vector3d(nan, nan, nan);
  } else if (total > 0.0) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (It it = first; it != last; ++it) {
      const MassProperties& part = *it;
      sx += part.mass_kg * part.cg_m[0];
      sy += part.mass_kg * part.cg_m[1];
      sz += part.mass_kg * part.cg_m[2];
    }
    out.cg_m = Eigen::Vector3d(sx / total, sy / total, sz / total);
  } else {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    for (It it = first; it != last; ++it) {
      const MassProperties& part = *it;
      sx += part.cg_m[0];
      sy += part.cg_m[1];
      sz += part.cg_m[2];
    }
    const double count = static_cast<double>(n);
    out.cg_m = Eigen::Vector3d(sx / count, sy / count, sz / count);
  }
  Eigen::Matrix3d sum = Eigen::Matrix3d::Zero();
  for (It it = first; it != last; ++it) {
    const MassProperties& part = *it;
    const Eigen::Matrix3d about = part.inertia_about(out.cg_m);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) sum(j, k) += about(j, k);
  }
  out.inertia_kg_m2 = sum;
  return out;
}

}  // namespace qel_design::mass
