#pragma once
// Reproducible random streams. Each draw of a Monte Carlo run derives its own generator from
// the run's seed and a short path naming what is drawn, so no stream depends on another
// draw having happened, whatever the threads and their order.
#include <array>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>

#include "qel_core/error.hpp"

namespace qel_core::random {

using error::CoreError;

// The SplitMix64 finaliser.
constexpr std::uint64_t mix(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xbf58476d1ce4e5b9ULL;
  z ^= z >> 27;
  z *= 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return z;
}

inline constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ULL;

class SeededRng {
 public:
  using State = std::array<std::uint64_t, 4>;

  // Folds each path word into the seed, then fills the state with the next four outputs of a
  // SplitMix64 generator started there. Never fails; the state is never all zero.
  static SeededRng for_stream(std::uint64_t seed, std::span<const std::uint64_t> path);
  static SeededRng for_stream(std::uint64_t seed, std::initializer_list<std::uint64_t> path) {
    return for_stream(seed, std::span<const std::uint64_t>(path.begin(), path.size()));
  }

  // A generator at a given state; the all-zero state (a fixed point of the step) is refused.
  static std::expected<SeededRng, CoreError> from_state(const State& state);

  // One xoshiro256++ output, advancing the state.
  std::uint64_t next_u64() {
    const std::uint64_t result = rotl(state_[0] + state_[3], 23) + state_[0];
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  const State& state() const { return state_; }

  // The second normal deviate of the last pair drawn, kept by whoever draws pairs.
  std::optional<double> spare;

 private:
  explicit SeededRng(const State& state) : state_(state) {}
  static constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  State state_;
};

}  // namespace qel_core::random
