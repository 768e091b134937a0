#include "qel_analysis/montecarlo/draw.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace qel_analysis::montecarlo {
namespace {

// tests/qel_analysis/normal_deviate.py computes both numbers apart from this code.
TEST(Draw, DeviateMatchesTheIndependentScript) {
  auto rng = qel_core::random::SeededRng::for_stream(42, {7, 4, 2});
  EXPECT_EQ(std::bit_cast<std::uint64_t>(standard_normal(rng)), 0x3ff885bafc5276e3ULL);  // 1.5326490265210218
  EXPECT_EQ(std::bit_cast<std::uint64_t>(drawn(42, 7, Stream::Impulse, 2, 1.0, 0.05)),
            0x3ff139e2f3041f8bULL);  // 1.076632451326051
}

TEST(Draw, ZeroSpreadDrawsNothing) {
  EXPECT_EQ(drawn(42, 7, Stream::Impulse, 2, 1.0, 0.0), 1.0);
  EXPECT_EQ(drawn(42, 7, Stream::CenterOfMass, 2, 0.0, -0.0), 0.0);
}

TEST(Draw, EachValueHasItsOwnStream) {
  // The deviate depends on every word of the path and on the seed, and on nothing drawn before.
  const double n = drawn(42, 7, Stream::Impulse, 2, 0.0, 1.0);
  EXPECT_NE(n, drawn(42, 7, Stream::Impulse, 1, 0.0, 1.0));
  EXPECT_NE(n, drawn(42, 7, Stream::BurnTime, 2, 0.0, 1.0));
  EXPECT_NE(n, drawn(42, 6, Stream::Impulse, 2, 0.0, 1.0));
  EXPECT_NE(n, drawn(43, 7, Stream::Impulse, 2, 0.0, 1.0));
  (void)drawn(42, 7, Stream::BurnTime, 2, 0.0, 1.0);
  EXPECT_EQ(n, drawn(42, 7, Stream::Impulse, 2, 0.0, 1.0));
  EXPECT_EQ(drawn(42, 7, Stream::Impulse, 2, 1.0, 0.05), 1.0 + 0.05 * n);
}

}  // namespace
}  // namespace qel_analysis::montecarlo
