/*
 * Computes rigid-body mass properties (a mass, a centre of mass and an inertia tensor held about
 * that centre) and derives new ones from them, as without_part and with_part_moved do without
 * going back to the parts. Within this file, each move of the tensor to another point goes through
 * shifted_tensor, either through inertia_about or through the unit point tensor. Copies and pairs
 * are merged by the range form of combine, and rotations turn both the centre and the tensor about
 * the origin. validate checks finiteness, the zero-mass case and symmetry, then tests the
 * principal moments found by Jacobi sweeps.
 */
#include "qel_design/mass.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <string>
#include <vector>

#include "qel_text/number.hpp"

namespace qel_design::mass {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using error::DesignError;

namespace detail {

// Adds the point-mass term m(|d|²δjk − dj·dk) to each entry. For m = 2 and d = (0, 0, 3), |d|² =
// 9, so xx and yy gain 18, zz gains nothing and no product of inertia changes.
Matrix3d shifted_tensor(const Matrix3d& inertia, double mass, const Vector3d& d) {
  const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  Matrix3d out;
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 3; ++k) {
      if (j == k) {
        out(j, k) = inertia(j, k) + mass * (d2 - d[j] * d[j]);
      } else {
        out(j, k) = inertia(j, k) + -(mass * d[j] * d[k]);
      }
    }
  }
  return out;
}

}  // namespace detail

namespace {

// |d|²E − ddᵀ, the point-mass tensor per unit mass.
Matrix3d unit_point_tensor(const Vector3d& d) { return detail::shifted_tensor(Matrix3d::Zero(), 1.0, d); }

}  // namespace

MassProperties MassProperties::point(double mass_kg, const Vector3d& at_m) {
  MassProperties out;
  out.mass_kg = mass_kg;
  out.cg_m = at_m;
  return out;
}

MassProperties MassProperties::combine(const MassProperties& a, const MassProperties& b) {
  const std::array<MassProperties, 2> pair{a, b};
  return combine(pair.begin(), pair.end());
}

// d points from p to the centre; the stored tensor is about the centre, so adding the point term
// gives the tensor about p.
Matrix3d MassProperties::inertia_about(const Vector3d& p) const {
  const Vector3d d(cg_m[0] - p[0], cg_m[1] - p[1], cg_m[2] - p[2]);
  return detail::shifted_tensor(inertia_kg_m2, mass_kg, d);
}

MassProperties MassProperties::placed(std::span<const Placement> placements) const {
  // A single placement with no offset and no roll returns the value unchanged rather than going
  // through combine.
  if (placements.size() == 1 && placements[0].x_m == 0.0 && placements[0].y_m == 0.0 &&
      placements[0].roll_rad == 0.0) {
    return *this;
  }
  std::vector<MassProperties> copies;
  copies.reserve(placements.size());
  for (const Placement& p : placements) {
    // The roll turns the centre about the z axis through the origin before the x and y offsets are
    // added. A centre at (0.1, 0, z) rolled by π/2 lands at (0, 0.1, z), and z is not shifted.
    MassProperties copy = p.roll_rad != 0.0 ? rolled(p.roll_rad) : *this;
    copy.cg_m[0] = copy.cg_m[0] + p.x_m;
    copy.cg_m[1] = copy.cg_m[1] + p.y_m;
    copies.push_back(copy);
  }
  return combine(copies.begin(), copies.end());
}

// Works like placed without a roll: one zero offset returns the value as is; otherwise each copy's
// centre is shifted in x and y, and the copies are combined.
MassProperties MassProperties::copied(std::span<const std::array<double, 2>> offsets) const {
  if (offsets.size() == 1 && offsets[0][0] == 0.0 && offsets[0][1] == 0.0) return *this;
  std::vector<MassProperties> copies;
  copies.reserve(offsets.size());
  for (const auto& o : offsets) {
    MassProperties copy = *this;
    copy.cg_m[0] = copy.cg_m[0] + o[0];
    copy.cg_m[1] = copy.cg_m[1] + o[1];
    copies.push_back(copy);
  }
  return combine(copies.begin(), copies.end());
}

// q is (x, y, z, w) with w the scalar part; the matrix built here is a rotation only for a unit
// quaternion.
MassProperties MassProperties::rotated(const Eigen::Vector4d& q) const {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  Matrix3d r;
  r(0, 0) = 1.0 - 2.0 * (y * y + z * z);
  r(0, 1) = 2.0 * (x * y - z * w);
  r(0, 2) = 2.0 * (x * z + y * w);
  r(1, 0) = 2.0 * (x * y + z * w);
  r(1, 1) = 1.0 - 2.0 * (x * x + z * z);
  r(1, 2) = 2.0 * (y * z - x * w);
  r(2, 0) = 2.0 * (x * z - y * w);
  r(2, 1) = 2.0 * (y * z + x * w);
  r(2, 2) = 1.0 - 2.0 * (x * x + y * y);

  MassProperties out;
  out.mass_kg = mass_kg;
  for (int i = 0; i < 3; ++i) {
    // The centre is rotated about the origin, not about itself.
    out.cg_m[i] = r(i, 0) * cg_m[0] + r(i, 1) * cg_m[1] + r(i, 2) * cg_m[2];
  }
  // ri is R·I; the next loop multiplies it by Rᵀ, giving the rotated tensor R·I·Rᵀ.
  Matrix3d ri;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      ri(i, j) =
          r(i, 0) * inertia_kg_m2(0, j) + r(i, 1) * inertia_kg_m2(1, j) + r(i, 2) * inertia_kg_m2(2, j);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.inertia_kg_m2(i, j) = ri(i, 0) * r(j, 0) + ri(i, 1) * r(j, 1) + ri(i, 2) * r(j, 2);
  return out;
}

MassProperties MassProperties::rolled(double angle_rad) const {
  // A roll is a turn about the z axis. An angle of π gives q = (0, 0, 1, 0) and R = diag(−1, −1,
  // 1), so x and y change sign.
  const double half = angle_rad / 2.0;
  return rotated(Eigen::Vector4d(0.0, 0.0, std::sin(half), std::cos(half)));
}

// The tensor is held about the centre, so a translation moves only the centre.
MassProperties MassProperties::moved(const Vector3d& offset_m) const {
  MassProperties out = *this;
  for (int i = 0; i < 3; ++i) out.cg_m[i] = cg_m[i] + offset_m[i];
  return out;
}

MassProperties MassProperties::without_part(const MassProperties& part) const {
  MassProperties out;
  const double rest = mass_kg - part.mass_kg;
  out.mass_kg = rest;
  // The new centre is the mass-weighted difference: 3 kg at x = 1 less 1 kg at x = 0 leaves 2 kg
  // at x = (3 − 0)/2 = 1.5.
  for (int i = 0; i < 3; ++i) out.cg_m[i] = (mass_kg * cg_m[i] - part.mass_kg * part.cg_m[i]) / rest;
  const Matrix3d whole = inertia_about(out.cg_m);
  const Matrix3d taken = part.inertia_about(out.cg_m);
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) out.inertia_kg_m2(j, k) = whole(j, k) - taken(j, k);
  return out;
}

MassProperties MassProperties::with_part_moved(const MassProperties& part, const Vector3d& offset_m) const {
  MassProperties out;
  out.mass_kg = mass_kg;
  // share is the part's fraction of the whole mass: moving a 1 kg part of a 4 kg body by 0.2 m in
  // x moves the centre by 0.05 m.
  const double share = part.mass_kg / mass_kg;
  for (int i = 0; i < 3; ++i) out.cg_m[i] = cg_m[i] + offset_m[i] * share;
  Vector3d a, b, d;
  for (int i = 0; i < 3; ++i) {
    a[i] = cg_m[i] - out.cg_m[i];
    b[i] = part.cg_m[i] + offset_m[i] - out.cg_m[i];
    d[i] = part.cg_m[i] - out.cg_m[i];
  }
  // The a term shifts the whole tensor from the old centre to the new one. td removes the part's
  // point term at its old place and tb adds it at the moved place. The part's own tensor is
  // unchanged by a translation.
  const Matrix3d ta = unit_point_tensor(a);
  const Matrix3d tb = unit_point_tensor(b);
  const Matrix3d td = unit_point_tensor(d);
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      out.inertia_kg_m2(j, k) =
          inertia_kg_m2(j, k) + mass_kg * ta(j, k) + part.mass_kg * (tb(j, k) - td(j, k));
  return out;
}

std::array<double, 3> MassProperties::principal_moments_kg_m2() const {
  const Matrix3d& t = inertia_kg_m2;
  double a[3][3];
  for (int i = 0; i < 3; ++i) a[i][i] = t(i, i);
  a[0][1] = a[1][0] = (t(0, 1) + t(1, 0)) / 2.0;
  a[0][2] = a[2][0] = (t(0, 2) + t(2, 0)) / 2.0;
  a[1][2] = a[2][1] = (t(1, 2) + t(2, 1)) / 2.0;

  static constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  // These are cyclic Jacobi sweeps in which each rotation zeroes one off-diagonal pair. They stop
  // once all three off-diagonals are exactly zero, or after 32 sweeps.
  for (int sweep = 0; sweep < 32; ++sweep) {
    if (std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]) == 0.0) break;
    for (const auto& pair : pairs) {
      const int p = pair[0], q = pair[1];
      if (a[p][q] == 0.0) continue;
      const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
      // The smaller root is taken, so |tangent| ≤ 1. Equal diagonal entries give θ = 0 and a 45°
      // turn; for [[1,1],[1,1]] that turn leaves diagonal entries 0 and 2.
      const double tangent =
          theta == 0.0 ? 1.0
                       : std::copysign(1.0, theta) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
      const double c = 1.0 / std::sqrt(tangent * tangent + 1.0);
      const double s = tangent * c;
      for (int k = 0; k < 3; ++k) {
        const double ap = a[k][p], aq = a[k][q];
        a[k][p] = c * ap - s * aq;
        a[k][q] = s * ap + c * aq;
      }
      for (int k = 0; k < 3; ++k) {
        const double ap = a[p][k], aq = a[q][k];
        a[p][k] = c * ap - s * aq;
        a[q][k] = s * ap + c * aq;
      }
    }
  }
  // The diagonal now holds the principal moments; they are sorted ascending, so l[0] is the
  // smallest.
  std::array<double, 3> out{a[0][0], a[1][1], a[2][2]};
  // The IEEE total order: -NaN < -inf < ... < -0 < +0 < ... < inf < +NaN.
  std::sort(out.begin(), out.end(), [](double x, double y) { return std::is_lt(std::strong_order(x, y)); });
  return out;
}

std::expected<void, DesignError> MassProperties::check_finite() const {
  if (!std::isfinite(mass_kg)) return std::unexpected(DesignError::domain("mass (kg)", mass_kg));
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(cg_m[k])) return std::unexpected(DesignError::domain("center of mass (m)", cg_m[k]));
  }
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(inertia_kg_m2(j, k))) {
        return std::unexpected(DesignError::domain("inertia (kg·m²)", inertia_kg_m2(j, k)));
      }
  return {};
}

std::expected<void, DesignError> MassProperties::validate() const {
  using qel_text::number::scientific;
  // The test is written as a negated conjunction so that a NaN mass, for which both comparisons
  // fail, is refused.
  if (!(std::isfinite(mass_kg) && mass_kg >= 0.0)) {
    return std::unexpected(DesignError::domain("mass", mass_kg));
  }
  const double x = cg_m[0], y = cg_m[1], z = cg_m[2];
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) {
    // A comparison with NaN keeps the second operand; the final maximum ignores a NaN.
    const double yz_max = y > z ? y : z;
    const double greatest = x > yz_max ? x : yz_max;
    const double yz_min = y < z ? y : z;
    const double least = x < yz_min ? x : yz_min;
    return std::unexpected(DesignError::domain("center of mass", std::fmax(greatest, -least)));
  }
  const Matrix3d& t = inertia_kg_m2;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(t(j, k))) {
        return std::unexpected(DesignError::inertia("the tensor has a non-finite entry"));
      }
  double largest = 0.0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(t(j, k)));
  // The tolerance scales with the largest entry, so an all-zero tensor gets none.
  const double tolerance = 1e-9 * largest;
  // A zero mass must come with a tensor whose entries are all zero.
  if (mass_kg == 0.0 && largest > 0.0) {
    return std::unexpected(DesignError::inertia("a body with no mass has no inertia, but this one has " +
                                                scientific(largest) + " kg·m²"));
  }
  const double asymmetry =
      std::max({std::fabs(t(0, 1) - t(1, 0)), std::fabs(t(0, 2) - t(2, 0)), std::fabs(t(1, 2) - t(2, 1))});
  if (asymmetry > tolerance) {
    return std::unexpected(DesignError::inertia("the tensor is not symmetric (largest difference " +
                                                scientific(asymmetry) + " kg·m²)"));
  }
  const auto l = principal_moments_kg_m2();
  if (l[0] < -tolerance) {
    return std::unexpected(
        DesignError::inertia("a principal moment is negative (" + scientific(l[0]) + " kg·m²)"));
  }
  // With the moments sorted, only the largest needs this triangle test: (1, 1, 3) fails because 2
  // < 3, while (1, 2, 3) passes at equality.
  if (l[0] + l[1] < l[2] - tolerance) {
    return std::unexpected(DesignError::inertia("the principal moments " + scientific(l[0]) + ", " +
                                                scientific(l[1]) + ", " + scientific(l[2]) +
                                                " kg·m² break I1 + I2 ≥ I3"));
  }
  return {};
}

}  // namespace qel_design::mass
