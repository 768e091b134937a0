/*
 * Tests the envelope checks. flags() takes optional peaks for Mach, angle of attack, powered
 * static margin and powered moment slope, and returns the flags they raise in a fixed order, each
 * flag holding its peak. FlightSummary::envelope_flags() passes its own peak fields to the same
 * check. name() and message() turn each flag into an identifier and a sentence.
 */
#include "qel_sim/envelope.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_sim::envelope {
namespace {

using metrics::Peak;

using support::quiet_nan;

// Only the value decides which flags are raised. The time and height matter only where a message
// prints them.
Peak at(double value, double time_s = 1.0, double height_m = 100.0) { return Peak{value, time_s, height_m}; }

// Drops the peaks so the table can compare just the kinds and their order.
std::vector<FlagKind> kinds(const std::vector<EnvelopeFlag>& flags) {
  std::vector<FlagKind> out;
  for (const auto& f : flags) out.push_back(f.kind);
  return out;
}

TEST(EnvelopeFlags, WhichFlagsInWhichOrder) {
  using K = FlagKind;
  struct Case {
    const char* name;
    std::optional<Peak> mach, angle, margin, slope;
    std::vector<FlagKind> expected;
  };
  // The limits are strict: a margin of 0, a slope of 0, Mach at validated_mach, 2.5 or 3.5, and an
  // angle of exactly high_angle_of_attack_rad raise nothing new. A NaN margin or Mach fails every
  // check, so it raises its flags. A negative margin takes the place of the moment-slope flag. A
  // positive slope raises UnstableWithoutMargin whether the margin is absent or positive. Mach 4
  // passes every limit and raises three flags.
  const Case cases[] = {
      {"no peaks", {}, {}, {}, {}, {}},
      {"a margin of exactly 0", {}, {}, at(0.0), {}, {}},
      {"a margin below 0", {}, {}, at(-0.01), {}, {K::UnstableUnderPower}},
      {"a margin below 0 and a turning moment", {}, {}, at(-0.01), at(0.5), {K::UnstableUnderPower}},
      {"a turning moment beside a margin", {}, {}, at(0.2), at(0.5), {K::UnstableWithoutMargin}},
      {"a turning moment alone", {}, {}, {}, at(0.5), {K::UnstableWithoutMargin}},
      {"a moment slope of exactly 0", {}, {}, {}, at(0.0), {}},
      {"a margin that is not a number", {}, {}, at(quiet_nan), at(0.5), {K::UnstableUnderPower}},
      {"Mach exactly at the validated speed", at(validated_mach), {}, {}, {}, {}},
      {"Mach 2.5 exactly", at(2.5), {}, {}, {}, {K::BeyondValidatedRange}},
      {"Mach 2.51", at(2.51), {}, {}, {}, {K::BeyondValidatedRange, K::OutsideCoreBand}},
      {"Mach 3.5 exactly", at(3.5), {}, {}, {}, {K::BeyondValidatedRange, K::OutsideCoreBand}},
      {"Mach 4", at(4.0), {}, {}, {}, {K::BeyondValidatedRange, K::OutsideCoreBand, K::BeyondEnvelope}},
      {"Mach not a number",
       at(quiet_nan),
       {},
       {},
       {},
       {K::BeyondValidatedRange, K::OutsideCoreBand, K::BeyondEnvelope}},
      {"15 degrees exactly", {}, at(high_angle_of_attack_rad), {}, {}, {}},
      {"0.3 rad", {}, at(0.3), {}, {}, {K::HighAngleOfAttack}},
      {"every kind of peak",
       at(4.0),
       at(0.3),
       at(-1.0),
       at(2.0),
       {K::UnstableUnderPower, K::BeyondValidatedRange, K::HighAngleOfAttack, K::OutsideCoreBand,
        K::BeyondEnvelope}},
  };
  // The case name is printed on failure so the failing row can be found.
  for (const Case& c : cases) {
    const auto got = flags(c.mach, c.angle, c.margin, c.slope);
    EXPECT_EQ(kinds(got), c.expected) << c.name;
  }
}

// The Mach peak is shared by three flags, and each of them must hold the whole Peak, including
// time and height, not just the value.
TEST(EnvelopeFlags, EachFlagCarriesThePeakThatRaisedIt) {
  const Peak mach{4.0, 6.5, 1500.0}, angle{0.3, 4.26, 900.0}, margin{-0.2, 0.8, 20.0};
  const auto got = flags(mach, angle, margin, std::nullopt);
  // The order mixes sources: the stability flag comes first, then the Mach and angle flags are
  // interleaved as listed.
  const std::vector<EnvelopeFlag> expected{{FlagKind::UnstableUnderPower, margin},
                                           {FlagKind::BeyondValidatedRange, mach},
                                           {FlagKind::HighAngleOfAttack, angle},
                                           {FlagKind::OutsideCoreBand, mach},
                                           {FlagKind::BeyondEnvelope, mach}};
  EXPECT_EQ(got, expected);

  metrics::FlightSummary summary;
  summary.max_mach = mach;
  summary.max_angle_of_attack_rad = angle;
  // With no powered margin, this positive slope raises UnstableWithoutMargin.
  summary.max_powered_moment_slope_per_rad = Peak{1.5, 0.4, 5.0};
  summary.min_static_margin_cal = Peak{-3.0, 0.1, 1.0};  // not the powered one: raises nothing
  const std::vector<EnvelopeFlag> from_summary{{FlagKind::UnstableWithoutMargin, Peak{1.5, 0.4, 5.0}},
                                               {FlagKind::BeyondValidatedRange, mach},
                                               {FlagKind::HighAngleOfAttack, angle},
                                               {FlagKind::OutsideCoreBand, mach},
                                               {FlagKind::BeyondEnvelope, mach}};
  EXPECT_EQ(summary.envelope_flags(), from_summary);
  // A default summary has no peaks, so it raises no flags.
  EXPECT_TRUE(metrics::FlightSummary{}.envelope_flags().empty());
}

// These rows fix the number formats. Margin and time in the stability messages use two decimals:
// 2.5 shows as 2.50 and 0.125 as 0.12. The slope uses one decimal with a sign (+0.8). The angle is
// shown in degrees: 0.3 rad is 17.2°. The Mach messages use two decimals for Mach and one for
// time: 3.21 shows as 3.2 and 7.25 as 7.2. A NaN value prints as NaN.
TEST(EnvelopeFlags, Messages) {
  struct Case {
    FlagKind kind;
    Peak peak;
    const char* name;
    std::string message;
  };
  const Case cases[] = {
      {FlagKind::UnstableUnderPower, at(-0.456, 2.5), "unstable_under_power",
       "the static margin falls to -0.46 calibres at 2.50 s while a motor burns: the rocket is unstable "
       "under "
       "power, so the air turns it away from its path rather than back, and its apogee is not a prediction"},
      {FlagKind::UnstableUnderPower, at(quiet_nan, 0.125), "unstable_under_power",
       "the static margin falls to NaN calibres at 0.12 s while a motor burns: the rocket is unstable under "
       "power, so the air turns it away from its path rather than back, and its apogee is not a prediction"},
      {FlagKind::UnstableWithoutMargin, at(0.84, 1.234), "unstable_without_margin",
       "while a motor burns, the pitching moment turns the rocket away from its path (C_mα +0.8 per radian "
       "at "
       "1.23 s) where QEL Sim can give no static margin: the rocket is unstable under power, so its apogee "
       "is "
       "not a prediction"},
      {FlagKind::BeyondValidatedRange, at(1.234, 3.21), "beyond_validated_range",
       "reaches Mach 1.23 at 3.2 s, faster than any public flight QEL Sim has been compared with an "
       "independent "
       "reference (Mach 1.15): its numbers past that speed are unchecked"},
      {FlagKind::HighAngleOfAttack, at(0.3, 4.26), "high_angle_of_attack",
       "flies at 17.2° angle of attack at 4.3 s, past the 15° its aerodynamics assume more than 1 s after "
       "the "
       "rail exit: its numbers from then on are rough"},
      {FlagKind::OutsideCoreBand, at(2.6, 5.0), "outside_core_band",
       "reaches Mach 2.60 at 5.0 s, past the core band (Mach 0 to 2.5): its aerodynamics there are checked "
       "less"},
      {FlagKind::BeyondEnvelope, at(4.0, 7.25), "beyond_envelope",
       "reaches Mach 4.00 at 7.2 s, beyond the envelope (Mach 3.5): its aerodynamics there are not "
       "validated"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name(c.kind), c.name);
    EXPECT_EQ((EnvelopeFlag{c.kind, c.peak}.message()), c.message) << c.name;
  }
}

}  // namespace
}  // namespace qel_sim::envelope
