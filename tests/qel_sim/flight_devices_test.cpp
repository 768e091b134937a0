#include "qel_sim/flight/devices.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/numbers.hpp"

namespace qel_sim::flight {
namespace {

using support::quiet_nan;

struct Where {
  double height_above_ground_m = 0;
  double vertical_speed_m_s = 0;
};

// The rigid flight fires a height trigger also once its apogee is behind it, rising or level; a
// separated body only on the way down, apogee or not. Both refuse a height not yet reached.
TEST(DeviceTriggers, HeightByTheFliersRule) {
  struct Case {
    const char* name;
    double height_m;
    double vertical_speed_m_s;
    bool apogee_recorded;
    bool rigid;
    bool body;
  };
  const Case cases[] = {
      {"falling below", 100, -1, false, true, true},
      {"falling at it", 150, -1, false, true, true},
      {"level at the apogee", 100, 0, true, true, false},
      {"level at the apogee, -0", 100, -0.0, true, true, false},
      {"rising after the apogee", 100, 0.5, true, true, false},
      {"level before any apogee", 100, 0, false, false, false},
      {"rising before the apogee", 100, 2, false, false, false},
      {"falling above", 151, -1, true, false, false},
      {"height unknown", quiet_nan, -1, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(height_due(150, c.height_m, c.vertical_speed_m_s, HeightDue::FallingOrAfterApogee, c.apogee_recorded),
              c.rigid)
        << c.name;
    EXPECT_EQ(height_due(150, c.height_m, c.vertical_speed_m_s, HeightDue::Falling, c.apogee_recorded), c.body)
        << c.name;
  }
}

// An apogee trigger fires once the vertical speed is not positive; a timed one once its known
// time has come, and never without one; only the watched ones ask where the flier is.
TEST(DeviceTriggers, ApogeeAndTimed) {
  int asked = 0;
  const Where level{1000, 0.0};
  const Where rising{1000, 1e-9};
  const auto where = [&](const Where& w) {
    return [&asked, &w]() -> std::expected<const Where*, SimError> {
      ++asked;
      return &w;
    };
  };
  const recovery::Trigger apogee = recovery::Trigger::Apogee{};
  EXPECT_TRUE(trigger_due(apogee, std::nullopt, 1, HeightDue::Falling, false, where(level)).value());
  EXPECT_FALSE(trigger_due(apogee, std::nullopt, 1, HeightDue::FallingOrAfterApogee, true, where(rising)).value());
  EXPECT_EQ(asked, 2);

  const recovery::Trigger timed = recovery::Trigger::Time{2.0};
  EXPECT_FALSE(trigger_due(timed, 2.0, 1.999, HeightDue::Falling, false, where(level)).value());
  EXPECT_TRUE(trigger_due(timed, 2.0, 2.0, HeightDue::Falling, false, where(level)).value());
  EXPECT_FALSE(trigger_due(timed, std::nullopt, 1e9, HeightDue::Falling, false, where(level)).value());
  EXPECT_EQ(asked, 2);

  // A failure to say where the flier is fails the check.
  const auto failing = []() -> std::expected<const Where*, SimError> { return std::unexpected(SimError::domain("x", 1)); };
  const auto failed = trigger_due(recovery::Trigger::Height{10.0}, std::nullopt, 1, HeightDue::Falling, false, failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "x is outside its domain: 1");
}

}  // namespace
}  // namespace qel_sim::flight
