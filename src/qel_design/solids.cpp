/*
 * Integrates a radius profile into per-unit-density volume, centroid and moments, plus the outer
 * surface's areas, for a filled body or a shell. Outer integrals use normalised x = z/L and r̂ =
 * r/r_max, taken in two halves with x = s² and x = 1 − s² so that nodes crowd toward both ends.
 * For a shell, inner_radius finds the bore point by point, and those integrals run piecewise
 * between the stations envelope_breaks returns. They are then subtracted from the outer ones.
 * revolve scales the dimensionless sums back to metres.
 */
#include "qel_design/solids.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <numbers>

#include "qel_core/quadrature.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_design::solids {

using error::DesignError;
using qel_core::quadrature::integrate;
using qel_core::quadrature::Tolerance;
using shapes::Profile;

namespace {

constexpr double pi = std::numbers::pi;
constexpr double half_root = 0.7071067811865476;  // √(1/2): each half of the length in s
// (√5 − 1)/2, the golden-section step ratio.
constexpr double golden = 0.6180339887498949;

constexpr Tolerance outer_tolerance{1e-12, 1e-14, 4000};

// Exact bit equality, which tells +0 from −0.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
constexpr Tolerance inner_tolerance{1e-11, 1e-13, 4000};

// The solid integrand r̂², x·r̂², r̂⁴, x²·r̂².
std::array<double, 4> solid_terms(double x, double r) {
  // In revolve, indices 0 to 3 give the volume, the first moment about the fore end, the axial
  // moment and the second moment about the fore end.
  const double r2 = r * r;
  return {r2, x * r2, r * r * r * r, x * x * r2};
}

// One half of the outer integrals in s: the station from the fore end is s² (first half) or
// 1 − s² (second half), and the curve is read at that station directly, run backwards for a
// profile that narrows aft.
struct OuterHalf {
  const Profile& profile;
  double r_max;
  bool aft_half;

  struct Node {
    double x;  // normalised station from the fore end
    double r;  // normalised radius
    double slope;
  };

  Node node(double s) const {
    const double s2 = s * s;
    const double one_minus = 1.0 - s2;
    const double x = aft_half ? one_minus : s2;
    // True when exactly one of aft_half and narrows_aft holds. The curve station is then 1 − s²,
    // measured from the curve's narrow end, so each half reads the station near its own end as s²
    // itself.
    const bool from_aft = aft_half != profile.narrows_aft();
    const shapes::WithSlope rs = profile.at_curve_station(from_aft ? one_minus : s2);
    // The radius is normalised, but the slope stays dr/dz, which is dimensionless.
    return {x, rs.value / r_max, rs.slope};
  }
};

// A0 is the wetted area, A1 the planform area and A2 the planform's first moment, each in x and
// r̂.
struct Outer {
  std::array<double, 3> surface{};  // A0, A1, A2
  std::array<double, 4> solid{};    // I0 … I3
};

std::expected<Outer, DesignError> outer_integrals(const Profile& profile, double r_max, bool with_solid) {
  Outer out;
  for (const bool aft_half : {false, true}) {
    const OuterHalf half{profile, r_max, aft_half};
    QEL_TRY(surface, integrate<3>(
                         [&half](double s) {
                           const auto n = half.node(s);
                           // dx = 2s ds is the Jacobian of x = s². For the aft half, running s
                           // from 0 at x = 1 turns −2s into +2s.
                           const double j = 2.0 * s;
                           // An infinite slope at a zero radius does no harm.
                           const double arc = n.r == 0.0 ? 0.0 : std::hypot(n.r, n.r * n.slope);
                           // r̂√(1 + r′²) for the surface, r̂ for the planform and x·r̂ for the
                           // planform's first moment.
                           return std::array<double, 3>{arc * j, n.r * j, n.x * n.r * j};
                         },
                         0.0, half_root, outer_tolerance));
    for (int k = 0; k < 3; ++k) out.surface[k] += surface.value[k];
  }
  // A massless skin skips the solid integrals, which stay 0.
  if (!with_solid) return out;
  for (const bool aft_half : {false, true}) {
    const OuterHalf half{profile, r_max, aft_half};
    QEL_TRY(solid, integrate<4>(
                       [&half](double s) {
                         const auto n = half.node(s);
                         const double j = 2.0 * s;
                         auto t = solid_terms(n.x, n.r);
                         for (auto& v : t) v *= j;
                         return t;
                       },
                       0.0, half_root, outer_tolerance));
    for (int k = 0; k < 4; ++k) out.solid[k] += solid.value[k];
  }
  return out;
}

std::expected<std::array<double, 4>, DesignError> inner_integrals(const Profile& profile, double r_max,
                                                                  double thickness) {
  const double length = profile.length_m();
  // Each piece covers stations where one candidate gives the bore and it stays open or closed
  // throughout.
  const std::vector<double> breaks = envelope_breaks(profile, thickness);
  std::array<double, 4> sum{};
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    QEL_TRY(piece, integrate<4>(
                       [&](double x) {
                         // Normalised by the same outer r_max as the outer integrals, so revolve
                         // subtracts the sums term by term.
                         const double r = inner_radius(profile, x * length, thickness).radius_m / r_max;
                         return solid_terms(x, r);
                       },
                       breaks[k], breaks[k + 1], inner_tolerance));
    for (int i = 0; i < 4; ++i) sum[i] += piece.value[i];
  }
  return sum;
}

}  // namespace

InnerRadius inner_radius(const Profile& profile, double z, double t) {
  const double length = profile.length_m();
  // g(z′) is the outer radius at z′, less the half-chord of a circle of radius t centred there, at
  // axial distance z − z′. At the edges of the window the root is 0.
  const auto g = [&](double zp) {
    const double dz = z - zp;
    return profile.radius_m(zp) - std::sqrt(std::max(t * t - dz * dz, 0.0));
  };
  // Only outer-surface points within t axially are considered, and the window is clipped to the
  // profile.
  const double lo = std::max(z - t, 0.0);
  const double hi = std::min(z + t, length);
  const double h = (hi - lo) / 32.0;

  // Scan the window's cell midpoints; the first least value wins.
  double best_z = lo + 0.5 * h;
  double best = g(best_z);
  for (int i = 1; i < 32; ++i) {
    const double zi = lo + (static_cast<double>(i) + 0.5) * h;
    const double gi = g(zi);
    // strong_order ranks a NaN with a clear sign bit above every number, so such a value never
    // replaces a number. It also ranks −0 below +0.
    if (std::is_lt(std::strong_order(gi, best))) {
      best = gi;
      best_z = zi;
    }
  }

  // Golden-section refinement around the best midpoint. A new interior point often has the bits
  // of the one kept from the step before; its value is then the one already found.
  double a = std::max(best_z - h, lo);
  // The bracket spans one cell on either side of the best midpoint, clipped to the window.
  double b = std::min(best_z + h, hi);
  // Infinite values and NaN positions make the first step evaluate both points.
  double last_c = std::numeric_limits<double>::infinity();
  double last_d = std::numeric_limits<double>::infinity();
  double at_c = std::numeric_limits<double>::quiet_NaN();
  double at_d = std::numeric_limits<double>::quiet_NaN();
  // Since φ² = 1 − φ, after b = d the new d equals the old c, and after a = c the new c equals the
  // old d, whenever rounding agrees.
  const auto g_again = [&](double zp) {
    if (same_bits(zp, at_c)) return last_c;
    if (same_bits(zp, at_d)) return last_d;
    return g(zp);
  };
  // Each step shrinks the bracket by about 0.618. It stops at a width of t·10⁻⁹ or after 80 steps.
  for (int step = 0; step < 80 && !(b - a <= t * 1e-9); ++step) {
    const double c = b - golden * (b - a);
    const double d = a + golden * (b - a);
    const double gc = g_again(c);
    const double gd = g_again(d);
    last_c = gc;
    last_d = gd;
    at_c = c;
    at_d = d;
    // Ties keep the lower part.
    if (last_c <= last_d) {
      b = d;
    } else {
      a = c;
    }
  }
  // The refined minimum is kept only if it beats the scanned one.
  double candidate = last_c < last_d ? last_c : last_d;
  if (best < candidate) candidate = best;

  InnerForm form = InnerForm::Interior;
  // Cell midpoints never land on the ends, so an end within reach is tried separately. The form
  // records that end only when it is strictly lower.
  if (std::fabs(z) <= t) {
    const double fore = g(0.0);
    if (fore < candidate) {
      candidate = fore;
      form = InnerForm::ForeEnd;
    }
  }
  if (std::fabs(z - length) <= t) {
    const double aft = g(length);
    if (aft < candidate) {
      candidate = aft;
      form = InnerForm::AftEnd;
    }
  }
  // A negative least value means the wall fills the section there, so it is raised to 0.
  return {std::max(candidate, 0.0), form};
}

std::vector<double> envelope_breaks(const Profile& profile, double t) {
  const double length = profile.length_m();
  // A class is the winning candidate plus whether the bore is open, that is, has a radius above 0.
  struct Form {
    InnerForm form;
    bool open;
    bool operator==(const Form&) const = default;
  };
  const auto classify = [&](double x) {
    const InnerRadius in = inner_radius(profile, x * length, t);
    return Form{in.form, in.radius_m > 0.0};
  };
  std::vector<double> breaks{0.0};
  double prev_x = 0.0;
  Form prev = classify(0.0);
  // There are 129 samples at steps of 1/128. At each change of class, the boundary is bisected 60
  // times between the two neighbouring samples.
  for (int k = 1; k <= 128; ++k) {
    const double x = static_cast<double>(k) / 128.0;
    const Form here = classify(x);
    if (here != prev) {
      double a = prev_x, b = x;
      for (int i = 0; i < 60; ++i) {
        const double m = (a + b) * 0.5;
        // A midpoint that still shows the earlier class moves the lower end up.
        if (classify(m) == prev) {
          a = m;
        } else {
          b = m;
        }
      }
      breaks.push_back((a + b) * 0.5);
    }
    prev = here;
    prev_x = x;
  }
  breaks.push_back(1.0);
  return breaks;
}

std::expected<Revolved, DesignError> revolve(const Profile& profile, const Wall& wall) {
  // A Filled wall keeps thickness 0 and shell false.
  double thickness = 0.0;
  bool shell = false;
  if (const auto* s = std::get_if<Shell>(&wall)) {
    thickness = s->thickness_m;
    if (!(std::isfinite(thickness) && thickness >= 0.0)) {
      return std::unexpected(DesignError::domain("wall thickness", thickness));
    }
    shell = true;
  }
  const double length = profile.length_m();
  const double r_max = profile.max_radius_m();

  // A shell of no thickness is a massless skin: only its surface counts.
  const bool massless = shell && thickness == 0.0;
  QEL_TRY(outer, outer_integrals(profile, r_max, !massless));
  std::array<double, 4> solid = outer.solid;
  if (shell && thickness > 0.0) {
    QEL_TRY(inner, inner_integrals(profile, r_max, thickness));
    // Both sets share r_max and length, so the shell's integrals are the difference.
    for (int k = 0; k < 4; ++k) solid[k] = solid[k] - inner[k];
  }
  const auto& a = outer.surface;

  Revolved out;
  // V = π∫r² dz = π r_max² L I0.
  out.volume_m3 = pi * (r_max * r_max) * length * solid[0];
  // An empty volume falls back to mid-length.
  out.centroid_m = solid[0] <= 0.0 ? length / 2.0 : length * solid[1] / solid[0];
  const double r4 = r_max * r_max * r_max * r_max;
  // A sum of thin discs, each contributing πr⁴/2 per unit thickness.
  out.axial_moment_m5 = (pi / 2.0) * r4 * length * solid[2];
  // About a transverse axis at the fore end: π∫r²z² dz for the axial spread, plus π∫r⁴/4 dz for
  // each disc's own transverse moment.
  const double fore_moment =
      pi * (length * length * length * (r_max * r_max) * solid[3] + r4 * length * solid[2] / 4.0);
  // The parallel-axis shift to the centroid.
  const double centroid_moment = fore_moment - out.centroid_m * out.centroid_m * out.volume_m3;
  // A negative value beyond 10⁻⁹ of the fore-end moment is refused. Smaller negatives from
  // rounding are set to 0 below.
  if (centroid_moment < -1e-9 * fore_moment) {
    return std::unexpected(DesignError::geometry("the transverse moment came out negative (" +
                                                 qel_text::number::scientific(centroid_moment) + " m⁵)"));
  }
  out.transverse_moment_m5 = centroid_moment < 0.0 ? 0.0 : centroid_moment;
  // 2π∫r√(1 + r′²) dz = 2π r_max L A0.
  out.wetted_area_m2 = 2.0 * pi * r_max * length * a[0];
  // The side view is 2r wide, giving 2 r_max L A1.
  out.planform_area_m2 = 2.0 * r_max * length * a[1];
  out.planform_centroid_m = a[1] <= 0.0 ? length / 2.0 : length * a[2] / a[1];
  return out;
}

}  // namespace qel_design::solids
