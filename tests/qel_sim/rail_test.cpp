#include "qel_sim/rail.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "support/design.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_sim::rail {
namespace {

using namespace qel_design;

using support::inf;
using support::quiet_nan;

TEST(Rail, ChecksEachValueInOrder) {
  const Rail good{1.5, 0.2, std::numbers::pi / 2, 0.1, -0.3};
  EXPECT_TRUE(good.validate().has_value());
  struct Case {
    Rail rail;
    std::string text;  // empty: accepted
  };
  const double above = std::nextafter(std::numbers::pi / 2, 4.0);
  const Case cases[] = {
      {{0, 0.2, 1.0, 0, 0}, "rail length is outside its domain: 0"},
      {{inf, 0.2, 1.0, 0, 0}, "rail length is outside its domain: inf"},
      {{1, 0, 1.0, 0, 0}, ""},
      {{1, -0.1, 1.0, 0, 0}, "rail friction coefficient is outside its domain: -0.1"},
      {{1, quiet_nan, 1.0, 0, 0}, "rail friction coefficient is outside its domain: NaN"},
      {{1, 0.1, 0, 0, 0}, "rail elevation is outside its domain: 0"},
      {{1, 0.1, -0.2, 0, 0}, "rail elevation is outside its domain: -0.2"},
      {{1, 0.1, above, 0, 0}, "rail elevation is outside its domain: 1.5707963267948968"},
      {{1, 0.1, inf, 0, 0}, "rail elevation is outside its domain: inf"},
      {{1, 0.1, 1.0, quiet_nan, 0}, "rail azimuth is outside its domain: NaN"},
      {{1, 0.1, 1.0, 0, -inf}, "rail roll is outside its domain: -inf"},
      // The first failing value is the one named.
      {{-1, -1, -1, quiet_nan, quiet_nan}, "rail length is outside its domain: -1"},
  };
  for (const auto& c : cases) {
    const auto checked = c.rail.validate();
    EXPECT_EQ(checked ? std::string() : checked.error().to_string(), c.text);
  }
}

// A 1.0 m tube behind a 0.2 m nose with two rail buttons 0.5 m apart, the first 0.39 m aft of
// the tip, and the airframe's aft end `tail_m` aft of the second button's aft edge (0.9 m).
config::Assembly buttoned(double tail_m) {
  parts::RailButton button;
  button.outer_diameter_m = 0.01;
  button.inner_diameter_m = 0.006;
  button.height_m = 0.008;
  button.count = 2;
  button.spacing_m = 0.5;
  button.material = support::bulk();
  tree::Rocket r = support::rocket({support::stage(
      "s", {support::component("nose", support::nose(0.2, 0.03)),
            support::component("body", support::tube(0.7 + tail_m, 0.03), std::nullopt,
                               {support::component("buttons", button, tree::Position::Top{0.19})})})});
  r.configurations = {config::Configuration{"none", "", {}}};
  return r.assemble("none").value();
}

TEST(Guides, AftEdgesOfTheButtonsGiveTheTravelToExit) {
  const Guides near = Guides::of(buttoned(0.3));
  ASSERT_TRUE(near.forward_guide_m && near.aft_guide_m);
  EXPECT_NEAR(*near.forward_guide_m, 0.4, 1e-15);
  EXPECT_NEAR(*near.aft_guide_m, 0.9, 1e-15);
  EXPECT_NEAR(near.aft_end_m, 1.2, 1e-15);
  EXPECT_NEAR(near.travel_to_exit_m(1.0), 0.7, 1e-12);
  // A rail shorter than the aft end's lead on the last guide: the set-up refuses this travel.
  EXPECT_NEAR(Guides::of(buttoned(1.2)).travel_to_exit_m(1.0), -0.2, 1e-12);
}

TEST(Guides, WithoutGuidesTheFullRailAndAnOverhangingMotorMovesTheStart) {
  const config::Assembly assembly = support::rockets::single_stage().assemble("F52C").value();
  const Guides guides = Guides::of(assembly);
  EXPECT_FALSE(guides.forward_guide_m);
  EXPECT_FALSE(guides.aft_guide_m);
  EXPECT_EQ(guides.travel_to_exit_m(1.5), 1.5);
  // The motor stands 5 mm aft of its mount, which ends with the airframe at 0.85 m.
  EXPECT_EQ(assembly.layout.length_m, 0.85);
  EXPECT_NEAR(guides.aft_end_m, 0.855, 1e-15);

  const Rail rail{1.5, 0.1, 1.4, 0.5, 0.2};
  const RailStart from_motor = start(rail, guides);
  Guides airframe_only = guides;
  airframe_only.aft_end_m = assembly.layout.length_m;
  const RailStart from_airframe = start(rail, airframe_only);
  EXPECT_TRUE((from_motor.state.position_enu_m - from_airframe.state.position_enu_m)
                  .isApprox(0.005 * from_motor.axis_enu, 1e-12));
  // The aft end stands at the launch frame's origin, nothing moves, and the axis is the rail's.
  EXPECT_LT(from_motor.state.point_enu_m(Eigen::Vector3d(0, 0, -guides.aft_end_m)).norm(), 1e-15);
  EXPECT_EQ(from_motor.state.velocity_enu_m_s, Eigen::Vector3d::Zero());
  EXPECT_EQ(from_motor.state.body_rate_rad_s, Eigen::Vector3d::Zero());
  EXPECT_NEAR(from_motor.axis_enu[2], std::sin(1.4), 1e-15);
  EXPECT_NEAR(from_motor.axis_enu[0], std::cos(1.4) * std::sin(0.5), 1e-15);
}

}  // namespace
}  // namespace qel_sim::rail
