#include "qel_aero/expansion.hpp"

#include <cmath>

namespace qel_aero::expansion {

double prandtl_meyer(double mach) {
  const double b2 = mach * mach - 1.0;
  return std::sqrt(6.0) * std::atan(std::sqrt(b2 / 6.0)) - std::atan(std::sqrt(b2));
}

// Newton steps kept inside a bracket that every evaluation narrows.
double inverse_prandtl_meyer(double nu) {
  double lo = 1.0;
  double hi = 2.0;
  // ν nears its largest value only as M grows without bound; the cap stops the search should
  // rounding keep it just short.
  while (prandtl_meyer(hi) < nu && hi < 1e300) {
    lo = hi;
    hi *= 2.0;
  }
  double m = (lo + hi) / 2.0;
  for (int step = 0; step < 200; ++step) {
    const double f = prandtl_meyer(m) - nu;
    if (f == 0.0) break;
    if (f < 0.0) {
      lo = m;
    } else {
      hi = m;
    }
    const double slope = std::sqrt(m * m - 1.0) / (m * (1.0 + 0.2 * (m * m)));
    double next = m - f / slope;
    if (!(slope > 0.0) || !(next > lo && next < hi)) next = (lo + hi) / 2.0;
    const double change = std::fabs(next - m);
    m = next;
    if (change <= m * 0x1p-50) break;
  }
  return m;
}

}  // namespace qel_aero::expansion
