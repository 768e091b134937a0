/*
 * Checks the simulation environment. Environment::standard builds a rotating earth with
 * ellipsoidal gravity at a site, a standard atmosphere and calm wind, and turns a site outside its
 * domain into a core error. with_wind, with_earth and with_atmosphere each replace one part and
 * keep the other two as the same shared pointers. A null wind gives calm air and a null atmosphere
 * gives the standard one.
 */
#include "qel_sim/environment.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "support/numbers.hpp"

namespace qel_sim::environment {
namespace {

using qel_atmos::wind::ConstantWind;
using qel_core::earth::EarthRotation;
using qel_core::earth::GravityModel;

TEST(Environment, StandardEnvironment) {
  const auto env = Environment::standard(0.6, -1.8, 1400.0);
  ASSERT_TRUE(env.has_value());
  EXPECT_TRUE(env->earth().gravity().is<GravityModel::Ellipsoidal>());
  EXPECT_EQ(env->earth().rotation(), EarthRotation::On);
  EXPECT_EQ(env->earth().frame().latitude_rad(), 0.6);
  EXPECT_EQ(env->earth().frame().height_m(), 1400.0);
  EXPECT_EQ(env->sea_level_offset_m(), 0.0);
  // Sea level of the standard atmosphere is compared exactly, so any rounding in its base values
  // would fail here.
  const auto air = env->atmosphere()->air(0.0);
  ASSERT_TRUE(air.has_value());
  EXPECT_EQ(air->temperature_k, 288.15);
  EXPECT_EQ(air->pressure_pa, 101325.0);
  // Calm wind is zero at any height and has no direction table.
  const auto wind = env->wind()->wind(3000.0);
  ASSERT_TRUE(wind.has_value());
  EXPECT_EQ(wind->velocity_enu_m_s.norm(), 0.0);
  EXPECT_TRUE(env->wind()->direction_turns().empty());
}

TEST(Environment, BadSitesComeBackAsCoreErrors) {
  struct Case {
    double lat, lon, h;
    std::string text;
  };
  using support::quiet_nan;
  // The first latitude lies just above π/2. The message prints it at full precision, and π/2
  // itself is accepted at the end of this test, even with a negative height. A NaN prints as "NaN"
  // and infinity as "inf".
  const Case cases[] = {
      {1.5707963267948968, 0, 0, "geodetic latitude (rad) is outside its domain: 1.5707963267948968"},
      {0, quiet_nan, 0, "longitude (rad) is outside its domain: NaN"},
      {0, 0, std::numeric_limits<double>::infinity(), "ellipsoidal height (m) is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    const auto env = Environment::standard(c.lat, c.lon, c.h);
    ASSERT_FALSE(env.has_value());
    EXPECT_TRUE(env.error().is<error::SimError::Core>());
    EXPECT_EQ(env.error().to_string(), c.text);
  }
  EXPECT_TRUE(Environment::standard(std::numbers::pi / 2, 9.4, -50.0).has_value());
}

TEST(Environment, ReplacingTheWindSharesTheAtmosphere) {
  auto env = *Environment::standard(0.3, 0.2, 0.0);
  const auto atmosphere = env.atmosphere();
  // A weak pointer watches the calm wind without keeping it alive, so expiry would show that no
  // one still owns it.
  const std::weak_ptr<const qel_atmos::wind::Wind> calm = env.wind();
  // Copying shares the atmosphere and wind objects rather than duplicating them, so the pointers
  // compare equal.
  const Environment copy = env;
  EXPECT_EQ(copy.wind(), env.wind());
  EXPECT_EQ(copy.atmosphere(), env.atmosphere());

  // env is moved from, so the atmosphere is checked against the pointer taken before the move.
  const Environment windy =
      Environment::with_wind(std::move(env), *ConstantWind::create(5.0, -std::numbers::pi / 2));
  EXPECT_EQ(windy.atmosphere(), atmosphere);
  const auto v = windy.wind()->wind(100.0);
  ASSERT_TRUE(v.has_value());
  EXPECT_NEAR(v->velocity_enu_m_s[0], 5.0, 1e-15);  // from the west: toward the east
  EXPECT_FALSE(calm.expired());                     // the copy still holds it
  {
    // with_wind also takes a const copy, and it reuses the very wind object it is handed.
    const Environment dropped = Environment::with_wind(copy, windy.wind());
    EXPECT_EQ(dropped.wind(), windy.wind());
  }
  // A null wind is calm air.
  const Environment still = Environment::with_wind(windy, nullptr);
  EXPECT_EQ(still.wind()->wind(0.0)->velocity_enu_m_s.norm(), 0.0);
}

TEST(Environment, AnotherEarthKeepsAirAndWind) {
  const auto env = *Environment::standard(0.3, 0.2, 10.0);
  const auto& site = env.earth().frame();
  // A second Earth repeats the site, normal and rotation and changes only the gravity model.
  const auto earth =
      qel_core::earth::Earth::create(env.earth().normal(), site.latitude_rad(), site.longitude_rad(),
                                     site.height_m(), GravityModel::VerticalTaylor{}, env.earth().rotation());
  ASSERT_TRUE(earth.has_value());
  const Environment other = Environment::with_earth(env, *earth);
  EXPECT_TRUE(other.earth().gravity().is<GravityModel::VerticalTaylor>());
  EXPECT_EQ(other.atmosphere(), env.atmosphere());
  EXPECT_EQ(other.wind(), env.wind());
}

TEST(Environment, OtherAirKeepsEarthAndWind) {
  const auto env = Environment::with_wind(*Environment::standard(0.3, 0.2, 10.0),
                                          *qel_atmos::wind::ConstantWind::create(4.0, 1.0));
  // The replacement atmosphere is a separate object, so pointer equality shows that it was adopted
  // rather than copied.
  const auto thin = std::make_shared<const qel_atmos::air::AtmosphereModel>(
      qel_atmos::ussa76::Ussa76::create(20.0, 90000.0).value());
  const Environment other = Environment::with_atmosphere(env, thin);
  EXPECT_EQ(other.atmosphere(), thin);
  EXPECT_EQ(other.wind(), env.wind());
  EXPECT_EQ(other.earth().frame().height_m(), 10.0);
  // A null atmosphere is the standard one.
  const Environment standard = Environment::with_atmosphere(other, nullptr);
  EXPECT_EQ(standard.atmosphere()->air(0.0)->pressure_pa, 101325.0);
}

}  // namespace
}  // namespace qel_sim::environment
