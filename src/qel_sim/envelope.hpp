#pragma once
// Envelope flags: where a flight left the range in which its numbers can be trusted. They are
// read from the summary's peaks after the flight and change nothing in it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_sim/metrics.hpp"

namespace qel_sim::envelope {

enum class FlagKind : std::uint8_t {
  UnstableUnderPower,
  UnstableWithoutMargin,
  BeyondValidatedRange,
  HighAngleOfAttack,
  OutsideCoreBand,
  BeyondEnvelope,
};

// "unstable_under_power", …, "beyond_envelope".
std::string_view name(FlagKind kind);

// The fastest a public flight has been compared with an independent reference.
inline constexpr double validated_mach = 1.1467406183042437;
// 15°: past it, the aerodynamics' small-angle terms stop holding.
inline constexpr double high_angle_of_attack_rad = 0.2617993877991494;
inline constexpr double core_band_mach = 2.5;
inline constexpr double envelope_mach = 3.5;

struct EnvelopeFlag {
  FlagKind kind = FlagKind::UnstableUnderPower;
  metrics::Peak peak;  // the one that raised the flag

  std::string message() const;

  friend bool operator==(const EnvelopeFlag&, const EnvelopeFlag&) = default;
};

// The flags the peaks raise, in kind order but for the two unstable kinds, of which the first
// that applies stands alone. An absent peak raises nothing; a peak that is not a number raises
// its flag.
std::vector<EnvelopeFlag> flags(const std::optional<metrics::Peak>& max_mach,
                                const std::optional<metrics::Peak>& max_angle_of_attack_rad,
                                const std::optional<metrics::Peak>& min_powered_static_margin_cal,
                                const std::optional<metrics::Peak>& max_powered_moment_slope_per_rad);

}  // namespace qel_sim::envelope
