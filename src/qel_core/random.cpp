#include "qel_core/random.hpp"

namespace qel_core::random {

SeededRng SeededRng::for_stream(std::uint64_t seed, std::span<const std::uint64_t> path) {
  std::uint64_t x = seed;
  for (const std::uint64_t p : path) x = mix(x ^ mix(p + golden));
  State state;
  for (std::uint64_t j = 0; j < 4; ++j) state[j] = mix(x + (j + 1) * golden);
  // Four consecutive SplitMix64 outputs are never all zero (the finaliser is a bijection of
  // distinct inputs), so the state is a valid xoshiro256++ state.
  return SeededRng(state);
}

std::expected<SeededRng, CoreError> SeededRng::from_state(const State& state) {
  if (state[0] == 0 && state[1] == 0 && state[2] == 0 && state[3] == 0) {
    return std::unexpected(CoreError::BadRandomState{});
  }
  return SeededRng(state);
}

}  // namespace qel_core::random
