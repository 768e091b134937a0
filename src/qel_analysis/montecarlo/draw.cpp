/*
 * Makes the normal deviates of a Monte Carlo run. drawn seeds a fresh generator for each quantity
 * from the run seed, the sample index, the stream and the item, so a value depends only on those
 * and not on what was drawn before it.
 */
#include "qel_analysis/montecarlo/draw.hpp"

#include <cmath>

namespace qel_analysis::montecarlo {

namespace {

// A uniform number in [-1, 1) from the top 53 bits of an output.
double signed_unit(std::uint64_t x) { return 2.0 * (static_cast<double>(x >> 11) * 0x1.0p-53) - 1.0; }

}  // namespace

double standard_normal(qel_core::random::SeededRng& rng) {
  for (;;) {
    const double u = signed_unit(rng.next_u64());
    const double v = signed_unit(rng.next_u64());
    const double s = u * u + v * v;
    // Points at the origin (log 0) or on or outside the unit circle are thrown away and the pair
    // drawn again.
    if (s > 0.0 && s < 1.0) return u * std::sqrt(-2.0 * std::log(s) / s);
  }
}

double drawn(std::uint64_t seed, std::uint64_t index, Stream stream, std::uint64_t item, double base,
             double sd) {
  // A zero, negative or NaN spread returns the base without seeding a generator.
  if (!(sd > 0.0)) return base;
  auto rng = qel_core::random::SeededRng::for_stream(seed, {index, static_cast<std::uint64_t>(stream), item});
  return base + sd * standard_normal(rng);
}

}  // namespace qel_analysis::montecarlo
