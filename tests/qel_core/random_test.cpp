/*
 * Tests SeededRng, whose state is derived from a 64-bit seed and a path of 64-bit words, so that
 * each path names its own reproducible stream. for_stream folds the path words into the seed with
 * mix, then expands the result into four state words. from_state installs a state directly and
 * checks it. next_u64 steps the xoshiro256++ generator.
 */
#include "qel_core/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace qel_core::random {
namespace {

TEST(SeededRng, EmptyPathSeedsFromTheSeedAlone) {
  const auto rng = SeededRng::for_stream(0, {});
  EXPECT_EQ(rng.state()[0], 0xe220a8397b1dcdafULL);
  // A freshly seeded stream holds no cached spare value.
  EXPECT_FALSE(rng.spare.has_value());
  for (const std::uint64_t seed : {0ULL, 1ULL, 42ULL, ~0ULL}) {
    const auto r = SeededRng::for_stream(seed, {});
    // With an empty path, state word j is mix(seed + (j + 1) * golden), for j from 0 to 3. This
    // holds for every seed tried, including all bits set.
    for (std::uint64_t j = 0; j < 4; ++j) EXPECT_EQ(r.state()[j], mix(seed + (j + 1) * golden));
  }
  // SplitMix64 from 0: its first four outputs.
  const SeededRng::State expected = {0xe220a8397b1dcdafULL, 0x6e789e6aa1b965f4ULL, 0x06c45d188009454fULL,
                                     0xf88bb8a8724c81ecULL};
  EXPECT_EQ(rng.state(), expected);
}

TEST(SeededRng, PathsGiveDistinctReproducibleStreams) {
  const std::vector<std::vector<std::uint64_t>> paths = {
      {}, {0}, {1}, {0, 0}, {0, 1}, {1, 0}, {0, 0, 0}, {3, 7, 0}, {3, 7, 1}, {3, 8, 0}, {4, 7, 0}};
  std::set<SeededRng::State> seen;
  for (const auto& path : paths) {
    const auto a = SeededRng::for_stream(12345, path);
    const auto b = SeededRng::for_stream(12345, path);
    EXPECT_EQ(a.state(), b.state());
    // A false second member from insert would mean two paths gave the same state. Paths such as
    // {}, {0} and {0, 0} are included, so path length matters, not only the word values.
    EXPECT_TRUE(seen.insert(a.state()).second) << path.size();
  }
  EXPECT_NE(SeededRng::for_stream(1, {3, 7, 0}).state(), SeededRng::for_stream(2, {3, 7, 0}).state());
  // One path word folds in as mix(seed ^ mix(word + γ)).
  const std::uint64_t x = mix(99 ^ mix(5 + golden));
  // Once the path is folded in, the folded value x is expanded exactly as a seed is for an empty
  // path.
  EXPECT_EQ(SeededRng::for_stream(99, {5}).state()[0], mix(x + golden));
}

TEST(SeededRng, Xoshiro256PlusPlusStep) {
  auto rng = SeededRng::from_state({1, 2, 3, 4});
  ASSERT_TRUE(rng.has_value());
  const std::uint64_t expected[] = {41943041ULL, 58720359ULL, 3588806011781223ULL, 3591011842654386ULL};
  for (const std::uint64_t e : expected) EXPECT_EQ(rng->next_u64(), e);
}

TEST(SeededRng, AllZeroStateIsRefused) {
  const auto rng = SeededRng::from_state({0, 0, 0, 0});
  ASSERT_FALSE(rng.has_value());
  EXPECT_EQ(rng.error().to_string(),
            "a random generator state must be four 0x-prefixed 64-bit hex words, not all zero");
}

}  // namespace
}  // namespace qel_core::random
