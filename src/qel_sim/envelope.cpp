/*
 * Turns a flight's peaks into envelope flags and writes each flag's message. `flags` tests each
 * optional peak against a fixed limit: an absent peak raises nothing, and a peak that is not a
 * number raises its flag. The two stability flags exclude each other, the static margin taking
 * precedence, while the three Mach tests are independent, so one high Mach can raise several
 * flags. `FlightSummary::envelope_flags` passes its four peaks straight through.
 */
#include "qel_sim/envelope.hpp"

#include "qel_core/angles.hpp"
#include "qel_sim/fill.hpp"
#include "qel_text/number.hpp"

namespace qel_sim::envelope {

namespace {

using qel_text::number::fixed;

using qel_core::angles::degrees_per_radian;
// The flight metrics leave the first second of free flight out of the angle of attack.
constexpr double settling_s = 1.0;

// The sign written before a positive number only.
std::string signed_fixed(double x, int decimals) {
  std::string text = fixed(x, decimals);
  // Only a positive x gets a '+'; a negative keeps the sign `fixed` writes, and zero or a value
  // that is not a number gets none, as x > 0 is false for both.
  if (x > 0) text.insert(text.begin(), '+');
  return text;
}

}  // namespace

std::string_view name(FlagKind kind) {
  switch (kind) {
    case FlagKind::UnstableUnderPower:
      return "unstable_under_power";
    case FlagKind::UnstableWithoutMargin:
      return "unstable_without_margin";
    case FlagKind::BeyondValidatedRange:
      return "beyond_validated_range";
    case FlagKind::HighAngleOfAttack:
      return "high_angle_of_attack";
    case FlagKind::OutsideCoreBand:
      return "outside_core_band";
    case FlagKind::BeyondEnvelope:
      return "beyond_envelope";
  }
  // Reached only for a value outside the enumerators, since the switch lists each one and has no
  // default.
  return "unknown";
}

std::string EnvelopeFlag::message() const {
  using fill::fill;
  // The value's unit depends on the kind: calibres for the margin, per radian for the moment
  // slope, Mach for the speed flags, radians for the angle, which is written in degrees.
  const double v = peak.value;
  const double t = peak.time_s;
  switch (kind) {
    case FlagKind::UnstableUnderPower:
      return fill(
          "the static margin falls to {} calibres at {} s while a motor burns: the rocket is unstable under "
          "power, so the air turns it away from its path rather than back, and its apogee is not a "
          "prediction",
          {fixed(v, 2), fixed(t, 2)});
    case FlagKind::UnstableWithoutMargin:
      return fill(
          "while a motor burns, the pitching moment turns the rocket away from its path (C_m\u03b1 {:+} per "
          "radian at {} s) where QEL Sim can give no static margin: the rocket is unstable under power, so "
          "its apogee is not a prediction",
          {signed_fixed(v, 1), fixed(t, 2)});
    case FlagKind::BeyondValidatedRange:
      return fill(
          "reaches Mach {} at {} s, faster than any public flight QEL Sim has been compared with an "
          "independent reference (Mach {}): its numbers past that speed are unchecked",
          {fixed(v, 2), fixed(t, 1), fixed(validated_mach, 2)});
    case FlagKind::HighAngleOfAttack:
      return fill(
          "flies at {}\u00b0 angle of attack at {} s, past the {}\u00b0 its aerodynamics assume more than {} "
          "s "
          "after the rail exit: its numbers from then on are rough",
          {fixed(v * degrees_per_radian, 1), fixed(t, 1),
           fixed(high_angle_of_attack_rad * degrees_per_radian, 0), fixed(settling_s, 0)});
    case FlagKind::OutsideCoreBand:
      return fill(
          "reaches Mach {} at {} s, past the core band (Mach 0 to {}): its aerodynamics there are checked "
          "less",
          {fixed(v, 2), fixed(t, 1), fixed(core_band_mach, 1)});
    case FlagKind::BeyondEnvelope:
      return fill(
          "reaches Mach {} at {} s, beyond the envelope (Mach {}): its aerodynamics there are not validated",
          {fixed(v, 2), fixed(t, 1), fixed(envelope_mach, 1)});
  }
  // Like `name`, reached only for a kind outside the enumerators; it gives an empty message.
  return {};
}

std::vector<EnvelopeFlag> flags(const std::optional<metrics::Peak>& max_mach,
                                const std::optional<metrics::Peak>& max_angle_of_attack_rad,
                                const std::optional<metrics::Peak>& min_powered_static_margin_cal,
                                const std::optional<metrics::Peak>& max_powered_moment_slope_per_rad) {
  std::vector<EnvelopeFlag> out;
  // Written as negated comparisons so that a peak that is not a number raises its flag.
  const auto above = [](const std::optional<metrics::Peak>& p, double limit) {
    return p && !(p->value <= limit);
  };
  // The margin test is negated too, so a margin that is not a number reads as unstable; e.g. a
  // margin of −0.3 cal raises UnstableUnderPower and the moment slope is not looked at.
  if (min_powered_static_margin_cal && !(min_powered_static_margin_cal->value >= 0)) {
    out.push_back({FlagKind::UnstableUnderPower, *min_powered_static_margin_cal});
  } else if (above(max_powered_moment_slope_per_rad, 0)) {
    out.push_back({FlagKind::UnstableWithoutMargin, *max_powered_moment_slope_per_rad});
  }
  if (above(max_mach, validated_mach)) out.push_back({FlagKind::BeyondValidatedRange, *max_mach});
  if (above(max_angle_of_attack_rad, high_angle_of_attack_rad)) {
    out.push_back({FlagKind::HighAngleOfAttack, *max_angle_of_attack_rad});
  }
  // Each Mach limit is tested on its own, with no order assumed among validated_mach,
  // core_band_mach and envelope_mach, so the flags come out in this fixed order.
  if (above(max_mach, core_band_mach)) out.push_back({FlagKind::OutsideCoreBand, *max_mach});
  if (above(max_mach, envelope_mach)) out.push_back({FlagKind::BeyondEnvelope, *max_mach});
  return out;
}

}  // namespace qel_sim::envelope

namespace qel_sim::metrics {

std::vector<envelope::EnvelopeFlag> FlightSummary::envelope_flags() const {
  return envelope::flags(max_mach, max_angle_of_attack_rad, min_powered_static_margin_cal,
                         max_powered_moment_slope_per_rad);
}

}  // namespace qel_sim::metrics
