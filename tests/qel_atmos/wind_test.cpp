/*
 * Checks `ConstantWind`, which is built from a speed and the direction the wind comes from, keeps
 * that direction in [0, 2π), and gives the same east-north-up velocity at every finite height. The
 * velocity points away from the source: a source direction d, taken from north toward east, gives
 * velocity −speed·(sin d, cos d, 0). Bad speeds, directions and heights are refused with domain
 * errors.
 */
#include "qel_atmos/wind.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "support/numbers.hpp"

namespace qel_atmos::wind {
namespace {

constexpr double pi = std::numbers::pi;
using support::inf;
using support::quiet_nan;

TEST(ConstantWind, DirectionIsHeldInOneTurn) {
  struct Case {
    double given, held;
  };
  // −1e-17 wraps to 2π in floating point once a full turn is added, so it must be held as 0 to
  // stay below 2π; 2π itself also becomes 0.
  const Case cases[] = {
      {0, 0},
      {-pi / 2, 3 * pi / 2},
      {7, 7 - 6.283185307179586},
      {-1e-17, 0},
      {2 * pi, 0},
      {-4 * pi - 1, std::fmod(-4 * pi - 1, 6.283185307179586) + 6.283185307179586},
  };
  for (const auto& c : cases) {
    const auto w = ConstantWind::create(5, c.given);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->direction_from_rad(), c.held) << c.given;
    EXPECT_GE(w->direction_from_rad(), 0.0);
    EXPECT_LT(w->direction_from_rad(), 2 * pi);
  }
}

TEST(ConstantWind, AirMovesAwayFromWhereTheWindComesFrom) {
  struct Case {
    double from;
    double east, north;
  };
  const Case cases[] = {
      {0, 0, -4},       // from the north: toward the south
      {pi / 2, -4, 0},  // from the east: toward the west
      {-pi / 2, 4, 0},  // from the west, given negatively: toward the east
      {pi, 0, 4},
  };
  for (const auto& c : cases) {
    const auto w = ConstantWind::create(4, c.from);
    // The heights include a negative one and 100 km; every one gives the same horizontal velocity
    // and Inside coverage.
    for (const double z : {-300.0, 0.0, 1500.0, 1e5}) {
      const auto v = w->wind(z);
      ASSERT_TRUE(v.has_value());
      EXPECT_NEAR(v->velocity_enu_m_s[0], c.east, 1e-14) << c.from;
      EXPECT_NEAR(v->velocity_enu_m_s[1], c.north, 1e-14) << c.from;
      EXPECT_EQ(v->velocity_enu_m_s[2], 0.0);
      EXPECT_EQ(v->coverage, Coverage::Inside);
    }
  }
  // A speed of −0.0 counts as not negative and is accepted; with zero speed the velocity is zero
  // and there are no direction turns.
  const auto calm = ConstantWind::create(-0.0, 1.0);
  ASSERT_TRUE(calm.has_value());
  EXPECT_EQ(calm->wind(123.0)->velocity_enu_m_s.norm(), 0.0);
  EXPECT_TRUE(calm->direction_turns().empty());
}

TEST(ConstantWind, Refusals) {
  struct Case {
    double speed, from;
    std::string text;
  };
  const Case cases[] = {
      {-1, 0, "wind speed (m/s) is outside its domain: -1"},
      {quiet_nan, quiet_nan, "wind speed (m/s) is outside its domain: NaN"},
      {inf, 0, "wind speed (m/s) is outside its domain: inf"},
      {3, -inf, "wind direction (rad) is outside its domain: -inf"},
  };
  for (const auto& c : cases) {
    const auto w = ConstantWind::create(c.speed, c.from);
    ASSERT_FALSE(w.has_value()) << c.text;
    EXPECT_EQ(w.error().to_string(), c.text);
  }
  const auto w = ConstantWind::create(3, 0);
  // Non-finite heights are refused only when the wind is sampled, not when it is built.
  for (const double z : {quiet_nan, inf}) {
    const auto v = w->wind(z);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().to_string(),
              "height (m) is outside its domain: " + std::string(std::isnan(z) ? "NaN" : "inf"));
  }
}

}  // namespace
}  // namespace qel_atmos::wind
