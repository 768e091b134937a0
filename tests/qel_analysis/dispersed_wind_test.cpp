/*
 * Tests DispersedWind, which wraps a base wind, multiplies its velocity by a speed factor and
 * turns it by an angle. It also shifts the base's direction turns by that angle. FixedWind gives a
 * known velocity, coverage and error, so each effect can be read off directly.
 */
#include "qel_analysis/montecarlo/dispersed_wind.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace qel_analysis::montecarlo {
namespace {

using qel_atmos::wind::DirectionTurn;
using qel_atmos::wind::WindVelocity;

// A fixed velocity with a rising air column, one direction turn, and an error above 10 km.
class FixedWind final : public qel_atmos::wind::Wind {
 public:
  std::string debug_text() const override { return "FixedWind"; }
  std::expected<WindVelocity, qel_atmos::error::AtmosError> wind(double height_msl_m) const override {
    if (height_msl_m > 10000)
      return std::unexpected(qel_atmos::error::AtmosError::Domain{"height", height_msl_m});
    return WindVelocity{Eigen::Vector3d(3, 4, 1), height_msl_m > 5000 ? qel_core::interp::Coverage::Above
                                                                      : qel_core::interp::Coverage::Inside};
  }
  std::vector<DirectionTurn> direction_turns() const override {
    // One turn from direction 6.0 rad at the lower level to 0.25 rad at the upper one, so shifting
    // it can push either end across north.
    return {DirectionTurn{{100, 5, 6.0}, {200, 7, 0.25}}};
  }
};

TEST(DispersedWind, TurnsAndScales) {
  const auto base = std::make_shared<const FixedWind>();
  // Factor 2 doubles the vertical component as well as the horizontal ones.
  const auto doubled = DispersedWind::create(base, 2.0, 0.0).value().wind(100).value();
  EXPECT_EQ(doubled.velocity_enu_m_s, Eigen::Vector3d(6, 8, 2));

  const auto quarter = DispersedWind::create(base, 1.0, std::numbers::pi / 2).value();
  // A quarter turn maps east 3, north 4 to east 4, north −3 and leaves the vertical speed alone.
  // At 6000 m the coverage passes through as Above, and the base's error at 20000 m passes through
  // unchanged.
  const auto turned = quarter.wind(6000).value();
  EXPECT_NEAR(turned.velocity_enu_m_s.x(), 4, 1e-15);
  EXPECT_NEAR(turned.velocity_enu_m_s.y(), -3, 1e-15);
  EXPECT_EQ(turned.velocity_enu_m_s.z(), 1);
  EXPECT_EQ(turned.coverage, qel_core::interp::Coverage::Above);
  EXPECT_EQ(quarter.wind(20000).error(), base->wind(20000).error());
}

TEST(DispersedWind, DirectionTurnsStayInOneTurn) {
  const auto base = std::make_shared<const FixedWind>();
  const auto turns = DispersedWind::create(base, 3.0, 0.5).value().direction_turns();
  ASSERT_EQ(turns.size(), 1u);
  // 6.0 + 0.5 = 6.5 is brought back under 2π by subtracting it, while 0.25 + 0.5 = 0.75 needs no
  // change; the first two fields of each level come through unchanged even with factor 3.
  EXPECT_EQ(turns[0].lower, (qel_atmos::wind::WindLevel{100, 5, 6.5 - 6.283185307179586}));
  EXPECT_EQ(turns[0].upper, (qel_atmos::wind::WindLevel{200, 7, 0.75}));
  // Turned back below north, and by a turn so small that adding 2π rounds to 2π.
  EXPECT_EQ(DispersedWind::create(base, 1.0, -0.5).value().direction_turns()[0].upper.direction_from_rad,
            -0.25 + 6.283185307179586);
  // −6.0 − 1e-17 takes the lower level's 6.0 to just below zero, and the result must still land in
  // [0, 2π), not at 2π itself.
  const auto tiny = DispersedWind::create(base, 1.0, -6.0 - 1e-17).value().direction_turns()[0].lower;
  EXPECT_GE(tiny.direction_from_rad, 0.0);
  EXPECT_LT(tiny.direction_from_rad, 6.283185307179586);
}

TEST(DispersedWind, CalmAndBadFactors) {
  // A null base stands for calm air: zero velocity and no turns, whatever the factors.
  const auto calm = DispersedWind::create(nullptr, 2.0, 1.0).value();
  EXPECT_EQ(calm.wind(100).value().velocity_enu_m_s, Eigen::Vector3d::Zero());
  EXPECT_TRUE(calm.direction_turns().empty());
  const auto base = std::make_shared<const FixedWind>();
  // Negative zero counts as a valid speed factor.
  EXPECT_TRUE(DispersedWind::create(base, -0.0, 0.0));
  EXPECT_EQ(DispersedWind::create(base, -0.5, 0.0).error().to_string(),
            "wind-speed factor out of range: -0.5");
  EXPECT_EQ(DispersedWind::create(base, 1.0, std::numeric_limits<double>::infinity()).error().to_string(),
            "wind turn (rad) out of range: inf");
}

}  // namespace
}  // namespace qel_analysis::montecarlo
