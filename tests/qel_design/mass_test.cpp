/*
 * Checks the mass-properties type: combining parts, moving the inertia tensor to another point,
 * placing, copying and rotating a body, taking out or moving one part, principal moments, and
 * validation messages. Helpers build bodies by setting fields directly and compare two bodies
 * entry by entry within a tolerance. Each expectation is either a hand-worked number or an
 * equivalent built from other methods. EXPECT_EQ is used where the bits must match, and
 * expect_near where trigonometry or subtraction leaves rounding.
 */
#include "qel_design/mass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_design::mass {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

using support::inf;
using support::quiet_nan;

// Sets the fields directly, so no check runs; the validation cases rely on this to get negative,
// infinite and NaN values into a body.
MassProperties body(double m, Vector3d c, Matrix3d i) {
  MassProperties p;
  p.mass_kg = m;
  p.cg_m = c;
  p.inertia_kg_m2 = i;
  return p;
}

Matrix3d diag(double a, double b, double c) { return Vector3d(a, b, c).asDiagonal(); }

// A lopsided body with a full, symmetric tensor.
MassProperties lopsided(double m, Vector3d c) {
  // Nonzero products of inertia make combining, rotating and removal exercise the off-diagonal
  // terms; the entries mirror across the diagonal.
  Matrix3d i;
  i << 0.5, -0.01, 0.02, -0.01, 0.6, -0.03, 0.02, -0.03, 0.2;
  return body(m, c, i);
}

// Compares each of the thirteen numbers on its own and tags failures with the index; a tolerance
// of 0 still demands exact equality.
void expect_near(const MassProperties& a, const MassProperties& b, double tol) {
  EXPECT_NEAR(a.mass_kg, b.mass_kg, tol);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.cg_m[i], b.cg_m[i], tol) << "cg " << i;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.inertia_kg_m2(j, k), b.inertia_kg_m2(j, k), tol) << j << k;
}

TEST(MassProperties, Combine) {
  const MassProperties nothing = MassProperties::combine(std::vector<MassProperties>{});
  EXPECT_EQ(nothing, MassProperties{});

  // Both parts have zero mass, yet the expected centre is the plain mean of (0,0,0) and (0,0,-2),
  // which is (0,0,-1).
  const auto massless = MassProperties::combine(
      {MassProperties::point(0, Vector3d(0, 0, 0)), MassProperties::point(0, Vector3d(0, 0, -2))});
  EXPECT_EQ(massless.mass_kg, 0.0);
  EXPECT_EQ(massless.cg_m, Vector3d(0, 0, -1));

  // A NaN mass spoils every centre coordinate, including x and y where both parts sit at zero.
  const auto with_nan = MassProperties::combine(MassProperties::point(1, Vector3d(0, 0, 0)),
                                                MassProperties::point(quiet_nan, Vector3d(0, 0, -2)));
  EXPECT_TRUE(std::isnan(with_nan.cg_m[0]) && std::isnan(with_nan.cg_m[1]) && std::isnan(with_nan.cg_m[2]));

  // Worked: the centre is at z = -1 and each unit mass is 1 m from it along z, so Ixx = Iyy = 1 +
  // 1 = 2 and Izz = 0.
  const auto two = MassProperties::combine(MassProperties::point(1, Vector3d(0, 0, 0)),
                                           MassProperties::point(1, Vector3d(0, 0, -2)));
  EXPECT_EQ(two.mass_kg, 2.0);
  EXPECT_EQ(two.cg_m, Vector3d(0, 0, -1));
  EXPECT_EQ(two.inertia_kg_m2, diag(2, 2, 0));

  // A pair, a list and an iterator range give the same bits.
  const std::vector<MassProperties> parts{lopsided(1.5, Vector3d(0.1, -0.2, -0.3)),
                                          lopsided(0.7, Vector3d(-0.05, 0.02, -1.1))};
  const auto from_list = MassProperties::combine(parts);
  EXPECT_EQ(MassProperties::combine(parts[0], parts[1]), from_list);
  EXPECT_EQ(MassProperties::combine(parts.begin(), parts.end()), from_list);

  // One part comes back as it was.
  const auto one = lopsided(2, Vector3d(0.25, 0.5, -0.75));
  EXPECT_EQ(MassProperties::combine(std::vector<MassProperties>{one}), one);
}

TEST(MassProperties, InertiaAboutKeepsAsymmetry) {
  Matrix3d i = diag(1, 2, 3);
  i(0, 1) = 0.5;  // deliberately not symmetric
  const auto p = body(2, Vector3d(1, 0, 0), i);
  // Each entry gets its own parallel-axis term: diagonals add m(|d|² − d_i²), giving 2, 2 and 4,
  // and off-diagonals add −m·d_i·d_j = 2, so the 0.5 above the diagonal survives.
  const Matrix3d about = p.inertia_about(Vector3d(0, 1, 0));
  // d = (1, -1, 0): |d|² = 2
  EXPECT_EQ(about(0, 0), 1 + 2 * (2 - 1));
  EXPECT_EQ(about(1, 1), 2 + 2 * (2 - 1));
  EXPECT_EQ(about(2, 2), 3 + 2 * 2);
  EXPECT_EQ(about(0, 1), 0.5 + 2);
  EXPECT_EQ(about(1, 0), 0 + 2);
}

TEST(MassProperties, PlacedAndCopied) {
  const auto p = lopsided(1.25, Vector3d(0.01, 0.02, -0.4));
  // One placement with no offset or roll, or one zero copy offset, returns the body exactly.
  const std::vector<Placement> origin{{0, 0, 0}};
  EXPECT_EQ(p.placed(origin), p);
  const std::vector<std::array<double, 2>> no_shift{{0, 0}};
  EXPECT_EQ(p.copied(no_shift), p);

  const std::vector<Placement> shift{{0.1, 0, 0}};
  expect_near(p.placed(shift), p.moved(Vector3d(0.1, 0, 0)), 1e-15);
  EXPECT_EQ(p.placed(std::vector<Placement>{}), MassProperties{});

  // Four copies of a point around the axis at rolls 0, 90°, 180°, 270°: centre on the axis.
  const auto point = MassProperties::point(1, Vector3d(0.2, 0, -1));
  std::vector<Placement> ring;
  for (int i = 0; i < 4; ++i) ring.push_back({0, 0, i * std::numbers::pi / 2});
  const auto four = point.placed(ring);
  EXPECT_EQ(four.mass_kg, 4);
  EXPECT_NEAR(four.cg_m[0], 0, 1e-15);
  EXPECT_NEAR(four.cg_m[1], 0, 1e-15);
  EXPECT_NEAR(four.cg_m[2], -1, 1e-15);
  expect_near(four, body(4, Vector3d(0, 0, -1), diag(0.08, 0.08, 0.16)), 1e-15);

  // Two offsets along x must equal, bit for bit, combining the two moved copies.
  const std::vector<std::array<double, 2>> pair{{0.1, 0}, {-0.1, 0}};
  expect_near(point.copied(pair),
              MassProperties::combine(point.moved(Vector3d(0.1, 0, 0)), point.moved(Vector3d(-0.1, 0, 0))),
              0);
}

TEST(MassProperties, Rotated) {
  const double h = std::numbers::pi / 4;
  const auto p = body(3, Vector3d(1, 0, 0), diag(1, 2, 3));
  // In x, y, z, w order this is a 90° turn about z: the centre (1,0,0) goes to (0,1,0) and Ixx,
  // Iyy swap, while rolled(π/2) must give the very same bits.
  const auto r = p.rotated(Eigen::Vector4d(0, 0, std::sin(h), std::cos(h)));
  EXPECT_EQ(r.mass_kg, 3);
  expect_near(r, body(3, Vector3d(0, 1, 0), diag(2, 1, 3)), 1e-15);
  expect_near(p.rolled(std::numbers::pi / 2), r, 0);
}

TEST(MassProperties, WithoutPartAndMovedPart) {
  const auto rest = lopsided(2, Vector3d(0.01, -0.02, -0.5));
  const auto part = lopsided(0.5, Vector3d(0.1, 0.05, -1.2));
  const auto whole = MassProperties::combine(rest, part);
  expect_near(whole.without_part(part), rest, 1e-12);

  EXPECT_EQ(whole.with_part_moved(part, Vector3d(0, 0, 0)), whole);
  const Vector3d offset(0.03, -0.01, 0.4);
  const auto moved = whole.with_part_moved(part, offset);
  EXPECT_EQ(moved.mass_kg, whole.mass_kg);
  expect_near(moved, MassProperties::combine(rest, part.moved(offset)), 1e-12);
}

TEST(MassProperties, PrincipalMoments) {
  // Moments come back sorted ascending, whatever the diagonal order.
  EXPECT_EQ(body(1, Vector3d::Zero(), diag(3, 1, 2)).principal_moments_kg_m2(),
            (std::array<double, 3>{1, 2, 3}));
  // A known tensor turned off its axes keeps its moments.
  const auto turned = body(1, Vector3d::Zero(), diag(0.5, 2, 4))
                          .rotated(Eigen::Vector4d(0.3, -0.5, 0.2, 0.787400787401181).normalized());
  // Rotation changes the tensor's entries but not its eigenvalues, so the moments return to 0.5, 2
  // and 4 within rounding.
  const auto m = turned.principal_moments_kg_m2();
  EXPECT_NEAR(m[0], 0.5, 1e-14);
  EXPECT_NEAR(m[1], 2, 1e-14);
  EXPECT_NEAR(m[2], 4, 1e-14);
  // -0 sorts before +0.
  const auto z = body(0, Vector3d::Zero(), diag(0.0, -0.0, 0.0)).principal_moments_kg_m2();
  EXPECT_TRUE(std::signbit(z[0]));
  EXPECT_FALSE(std::signbit(z[1]));
}

// Each case passes or must give exactly the text shown: -0 mass and a massless body off the origin
// pass, asymmetry of 1e-9 passes but 1.1e-9 fails, and diag(1, 1, 2) meets I1 + I2 ≥ I3 with
// equality.
TEST(MassProperties, Validate) {
  Matrix3d asym_ok = diag(1, 1, 1);
  asym_ok(0, 1) = 1e-9;
  Matrix3d asym_bad = diag(1, 1, 1);
  asym_bad(0, 1) = 1.1e-9;
  Matrix3d non_finite = diag(1, 1, 1);
  non_finite(2, 1) = quiet_nan;
  const struct {
    MassProperties value;
    std::string error;  // empty: passes
  } cases[] = {
      {body(-0.0, Vector3d::Zero(), Matrix3d::Zero()), ""},
      {body(-1e-300, Vector3d::Zero(), Matrix3d::Zero()),
       "mass is outside its domain: -" + std::string("0.") + std::string(299, '0') + "1"},
      {body(inf, Vector3d::Zero(), Matrix3d::Zero()), "mass is outside its domain: inf"},
      {body(0, Vector3d(1, 2, 3), Matrix3d::Zero()), ""},
      {body(1, Vector3d(1, quiet_nan, -3), diag(1, 1, 1)), "center of mass is outside its domain: 3"},
      {body(1, Vector3d(quiet_nan, quiet_nan, quiet_nan), diag(1, 1, 1)),
       "center of mass is outside its domain: NaN"},
      {body(1, Vector3d(0, -inf, 0.5), diag(1, 1, 1)), "center of mass is outside its domain: inf"},
      {body(1, Vector3d::Zero(), non_finite), "unphysical inertia: the tensor has a non-finite entry"},
      {body(0, Vector3d::Zero(), diag(0, 0.0015, 0)),
       "unphysical inertia: a body with no mass has no inertia, but this one has 1.5e-3 kg·m²"},
      {body(1, Vector3d::Zero(), asym_ok), ""},
      {body(1, Vector3d::Zero(), asym_bad),
       "unphysical inertia: the tensor is not symmetric (largest difference 1.1e-9 kg·m²)"},
      {body(1, Vector3d::Zero(), diag(-1, 2, 2)),
       "unphysical inertia: a principal moment is negative (-1e0 kg·m²)"},
      {body(1, Vector3d::Zero(), diag(1, 1, 2.5)),
       "unphysical inertia: the principal moments 1e0, 1e0, 2.5e0 kg·m² break I1 + I2 ≥ I3"},
      {body(1, Vector3d::Zero(), diag(1, 1, 2)), ""},
  };
  // The text after EXPECT_TRUE is built only when the check fails, so error() is read only when
  // present; ASSERT_FALSE ends the case before error() on a success.
  for (const auto& c : cases) {
    const auto result = c.value.validate();
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().to_string();
    } else {
      ASSERT_FALSE(result.has_value()) << c.error;
      EXPECT_EQ(result.error().to_string(), c.error);
    }
  }
}

}  // namespace
}  // namespace qel_design::mass
