/*
 * Checks SoundingProfile, which builds an atmosphere from measured levels. The tests cover the
 * checks made on construction, the filling in of missing pressures, and the temperature, pressure
 * and density between the levels and beyond them. They also cover moist-air density above the top
 * level and the wind passed on from the levels. The MoistAir test checks saturation vapour
 * pressure and moist_air directly. Samples between levels are placed by inverting the geopotential
 * height; each level's geopotential is g·R·z/(R+z), with R from radius_m() and g from
 * gravity_ratio().
 */
#include "qel_atmos/profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qel_atmos/air.hpp"
#include "qel_text/number.hpp"
#include "support/numbers.hpp"

namespace qel_atmos::profile {
namespace {

using qel_core::interp::Coverage;

using support::quiet_nan;

// Pressure and humidity are optional per level; a missing pressure is filled in from the levels
// beneath, except at the lowest level, which must give one.
SoundingLevel level(double z, double t, std::optional<double> p = std::nullopt,
                    std::optional<double> rh = std::nullopt) {
  SoundingLevel l;
  l.height_msl_m = z;
  l.temperature_k = t;
  l.pressure_pa = p;
  l.relative_humidity = rh;
  return l;
}

// Speed and direction are set separately, so the tests can leave either one missing on some
// levels.
SoundingLevel windy(double z, double t, std::optional<double> p, std::optional<double> speed,
                    std::optional<double> from) {
  SoundingLevel l = level(z, t, p);
  l.wind_speed_m_s = speed;
  l.wind_direction_from_rad = from;
  return l;
}

TEST(SoundingProfile, ConstructionChecks) {
  struct Case {
    std::vector<SoundingLevel> levels;
    std::string text;
  };
  // Each case fails one check; the level number in a message counts from 0 at the lowest level.
  const Case cases[] = {
      {{}, "a profile or wind table needs at least one level"},
      {{level(0, 290, 100000), level(0, 289, 99000)},
       "profile heights must strictly increase; level 1 does not"},
      {{level(10, 290, 100000), level(500, 287), level(400, 280)},
       "profile heights must strictly increase; level 2 does not"},
      {{level(0, 290), level(100, 289, 99000)}, "the lowest sounding level must give its pressure"},
      {{level(0, 290, 100000, 0.5), level(100, 289, 99000)},
       "level 1 has no relative humidity, but other levels do; give it on every level or none"},
      {{level(0, 290, 100000), level(100, 289, 99000, 0.3)},
       "level 0 has no relative humidity, but other levels do; give it on every level or none"},
      {{windy(0, 290, 100000, 3, 1), windy(500, 287, {}, {}, 1)},
       "level 1 has no wind speed, but other levels do; give it on every level or none"},
      {{windy(0, 290, 100000, 3, {}), windy(500, 287, {}, 4, {})},
       "level 0 has no wind direction, but other levels do; give it on every level or none"},
      {{level(0, 290, 100000), level(100, 289, 101325)},
       "sounding level 1 has pressure 101325 Pa, not below 100000 Pa beneath it"},
      {{level(quiet_nan, 290, 100000)}, "sounding height (m) is outside its domain: NaN"},
      {{level(0, 0, 100000)}, "sounding temperature (K) is outside its domain: 0"},
      {{level(0, 290, -1)}, "sounding pressure (Pa) is outside its domain: -1"},
      {{level(0, 290, 100000, 1.5)}, "relative humidity (fraction, 0 to 1) is outside its domain: 1.5"},
      {{windy(0, 290, 100000, -2, 0)}, "wind speed (m/s) is outside its domain: -2"},
  };
  for (const auto& c : cases) {
    const auto p = SoundingProfile::create(c.levels, 0.5);
    ASSERT_FALSE(p.has_value()) << c.text;
    EXPECT_EQ(p.error().to_string(), c.text);
  }
  const auto lat = SoundingProfile::create({level(0, 290, 100000)}, 1.6);
  ASSERT_FALSE(lat.has_value());
  // Latitude 0.5 is accepted above, and 1.6 rad, just past π/2, is rejected.
  EXPECT_EQ(lat.error().to_string(), "sounding latitude (rad) is outside its domain: 1.6");

  // A given pressure is compared with the one filled in beneath it.
  const auto two = SoundingProfile::create({level(0, 290, 100000), level(100, 289)}, 0.5);
  ASSERT_TRUE(two.has_value());
  const double filled = two->pressures_pa()[1];
  const auto three =
      SoundingProfile::create({level(0, 290, 100000), level(100, 289), level(200, 288, filled + 1)}, 0.5);
  ASSERT_FALSE(three.has_value());
  EXPECT_EQ(three.error().to_string(), "sounding level 2 has pressure " +
                                           qel_text::number::plain(filled + 1) + " Pa, not below " +
                                           qel_text::number::plain(filled) + " Pa beneath it");
}

TEST(SoundingProfile, LevelsAndBetween) {
  // An isothermal layer, then a layer with a lapse rate; one pressure filled in.
  const auto p =
      SoundingProfile::create({level(100, 280, 95000), level(1100, 280, 83500), level(3100, 267)}, 0.7);
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->pressures_pa().size(), 3u);
  EXPECT_LT(p->pressures_pa()[2], 83500.0);
  EXPECT_GT(p->pressures_pa()[2], 65000.0);
  EXPECT_FALSE(p->wind().has_value());
  EXPECT_TRUE(p->humidities().empty());

  for (std::size_t i = 0; i < 3; ++i) {
    // At a level's own height the temperature comes back exactly, while the pressure is rebuilt
    // and allowed a relative error of 1e-9.
    const auto a = p->sample(p->heights_m()[i]);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->temperature_k, p->temperatures_k()[i]) << i;
    EXPECT_NEAR(a->pressure_pa, p->pressures_pa()[i], 1e-9 * a->pressure_pa) << i;
    EXPECT_EQ(a->coverage, Coverage::Inside);
  }

  // ln P is linear in geopotential height within the isothermal layer.
  const auto& g = p->geopotentials_m();
  for (const double frac : {0.2, 0.5, 0.9}) {
    const double target = g[0] + frac * (g[1] - g[0]);
    // Invert the geopotential for the geometric height that gives it.
    const double r = p->radius_m() * p->gravity_ratio();
    // This solves target = r·z/(R+z) for z, which gives z = target·R/(r − target).
    const double z = target * p->radius_m() / (r - target);
    const auto a = p->sample(z);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->temperature_k, 280.0);
    // ln P is linear in geopotential height, so P = 95000·(83500/95000)^frac; at frac 0.5 that is
    // about 89065 Pa.
    const double expected = 95000.0 * std::exp(std::log(83500.0 / 95000.0) * frac);
    EXPECT_NEAR(a->pressure_pa, expected, 1e-8 * expected) << frac;
  }

  // Dry air: density from the ideal gas of dry air's molar mass.
  const auto mid = p->sample(2000.0);
  ASSERT_TRUE(mid.has_value());
  // 28.9644 kg/kmol is dry air's molar mass and 8314.32 J/(kmol·K) the gas constant; 1.4 is the
  // ratio of specific heats used for the speed of sound.
  EXPECT_NEAR(mid->density_kg_m3, mid->pressure_pa * 28.9644 / (mid->temperature_k * 8314.32), 1e-15);
  EXPECT_NEAR(mid->speed_of_sound_m_s, std::sqrt(mid->temperature_k * 1.4 * 8314.32 / 28.9644), 1e-9);
}

TEST(SoundingProfile, BeyondTheLevels) {
  // Both levels give humidity, so the air is moist throughout and the humidity keeps to 0 to 1.
  const auto p = SoundingProfile::create({level(500, 285, 95500, 0.6), level(4000, 265, 61500, 0.3)}, 0.4);
  ASSERT_TRUE(p.has_value());
  // Just beneath and above the end levels the fitted standards continue their values.
  const auto low = p->sample(499.999);
  const auto high = p->sample(4000.001);
  ASSERT_TRUE(low && high);
  // Outside the levels the coverage says which side the height lies on, and the values join the
  // end levels to within 1e-4 K and 0.05 Pa.
  EXPECT_EQ(low->coverage, Coverage::Below);
  EXPECT_EQ(high->coverage, Coverage::Above);
  EXPECT_NEAR(low->temperature_k, 285.0, 1e-4);
  EXPECT_NEAR(low->pressure_pa, 95500.0, 0.05);
  EXPECT_NEAR(high->temperature_k, 265.0, 1e-4);
  EXPECT_NEAR(high->pressure_pa, 61500.0, 0.05);
  // Far above: the standard's shape, thin and cold; far below: warm and dense.
  const auto space = p->sample(30000.0);
  const auto deep = p->sample(-2000.0);
  ASSERT_TRUE(space && deep);
  EXPECT_LT(space->pressure_pa, 2000.0);
  EXPECT_GT(deep->density_kg_m3, low->density_kg_m3);

  struct Case {
    double z;
    std::string text;
  };
  const Case cases[] = {
      {quiet_nan, "height (m) is outside its domain: NaN"},
      {-6356766, "geometric height (m) is outside its domain: -6356766"},
  };
  for (const auto& c : cases) {
    const auto a = p->sample(c.z);
    ASSERT_FALSE(a.has_value()) << c.text;
    EXPECT_EQ(a.error().to_string(), c.text);
  }
  // Near the poles gravity exceeds g0, and far enough out the geopotential height passes the
  // standard's earth radius, where the standard has no altitude for it.
  const auto polar = SoundingProfile::create({level(0, 250, 100000)}, 1.5);
  ASSERT_TRUE(polar.has_value());
  ASSERT_GT(polar->gravity_ratio(), 1.0);
  // With z = 1e12 the geopotential z·r/(z+R) comes close to r = R·gravity_ratio, which is more
  // than R, so it passes the standard's radius.
  const double z = 1e12;
  const auto far = polar->sample(z);
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().to_string(),
            "geopotential altitude (m') is outside its domain: " +
                qel_text::number::plain(z * (polar->radius_m() * polar->gravity_ratio()) /
                                        (z + polar->radius_m())));
}

// Density of moist air from temperature, pressure and vapour pressure.
double moist_density(double t, double p, double e) {
  const double x = std::min(e / p, 1.0);
  return p * (18.01528 * x + 28.9644 * (1.0 - x)) / (t * 8314.32);
}

TEST(SoundingProfile, LapseLayerAndHumidity) {
  const auto p = SoundingProfile::create({level(200, 290, 98000, 0.8), level(2200, 277, 77000, 0.4)}, 0.5);
  ASSERT_TRUE(p.has_value());
  // Between the levels T is linear in geopotential height, ln P linear in ln T, and the
  // humidity follows the temperature's weight.
  const auto& g = p->geopotentials_m();
  const double r = p->radius_m() * p->gravity_ratio();
  for (const double frac : {0.25, 0.5, 0.75}) {
    const double target = g[0] + frac * (g[1] - g[0]);
    const auto a = p->sample(target * p->radius_m() / (r - target));
    ASSERT_TRUE(a.has_value());
    // Temperature is linear in geopotential height, so at frac 0.5 it is 283.5 K.
    const double t = 290.0 + frac * (277.0 - 290.0);
    EXPECT_NEAR(a->temperature_k, t, 1e-9) << frac;
    // ln P is linear in ln T across the layer: P =
    // 98000·exp(ln(77000/98000)·ln(T/290)/ln(277/290)).
    const double pressure =
        98000.0 * std::exp(std::log(77000.0 / 98000.0) * std::log(t / 290.0) / std::log(277.0 / 290.0));
    EXPECT_NEAR(a->pressure_pa, pressure, 1e-10 * pressure) << frac;
    // The humidity moves with the same weight as the temperature, so at frac 0.5 it is 0.6, and
    // the vapour pressure is rh times the saturation pressure.
    const double rh = 0.8 + frac * (0.4 - 0.8);
    EXPECT_NEAR(a->density_kg_m3, moist_density(t, pressure, rh * saturation_vapour_pressure_pa(t)), 1e-12)
        << frac;
  }

  // Above the top the vapour keeps the top level's mole fraction until the cold air can
  // hold no more.
  const double fraction = 0.4 * saturation_vapour_pressure_pa(277.0) / 77000.0;
  EXPECT_EQ(p->top_vapour_fraction(), fraction);
  for (const double z : {2600.0, 15000.0}) {
    const auto a = p->sample(z);
    ASSERT_TRUE(a.has_value());
    const double es = saturation_vapour_pressure_pa(a->temperature_k);
    const double e = a->pressure_pa * fraction;
    // At 2600 m the vapour stays below saturation, while at 15000 m the cold air caps it at es.
    EXPECT_EQ(z < 5000.0, e < es) << z;  // one case of each
    EXPECT_NEAR(a->density_kg_m3, moist_density(a->temperature_k, a->pressure_pa, std::min(e, es)),
                1e-12 * a->density_kg_m3)
        << z;
  }
  // Below the lowest level its humidity applies.
  const auto low = p->sample(0.0);
  ASSERT_TRUE(low.has_value());
  EXPECT_NEAR(low->density_kg_m3,
              moist_density(low->temperature_k, low->pressure_pa,
                            0.8 * saturation_vapour_pressure_pa(low->temperature_k)),
              1e-12 * low->density_kg_m3);
}

TEST(SoundingProfile, OneLevelAndItsWind) {
  auto l = windy(1200, 275, 88000, 6, -1);
  // A single level at a negative latitude is accepted, and the Components interpolation choice is
  // passed on to the wind table.
  const auto p = SoundingProfile::create({l}, -0.3, wind::WindInterpolation::Components);
  ASSERT_TRUE(p.has_value());
  const auto at = p->sample(1200);
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(at->temperature_k, 275.0);
  EXPECT_EQ(at->pressure_pa, 88000.0);
  EXPECT_EQ(at->coverage, Coverage::Inside);
  ASSERT_TRUE(p->wind().has_value());
  EXPECT_EQ(p->wind()->interpolation, wind::WindInterpolation::Components);
  ASSERT_EQ(p->wind()->levels.size(), 1u);
  // The wind level copies the height, speed and from-direction given, including the negative
  // direction.
  EXPECT_EQ(p->wind()->levels[0], (wind::WindLevel{1200, 6, -1}));
}

TEST(MoistAir, VapourFractionAndSaturation) {
  // At 273.15 K the saturation pressure is 611.2 Pa, while at the very cold 30.03 K and 20 K it is
  // exactly 0.
  EXPECT_NEAR(saturation_vapour_pressure_pa(273.15), 611.2, 1e-12);
  EXPECT_NEAR(saturation_vapour_pressure_pa(293.15), 2332.6, 0.05);
  EXPECT_EQ(saturation_vapour_pressure_pa(273.15 - 243.12), 0.0);
  EXPECT_EQ(saturation_vapour_pressure_pa(20.0), 0.0);

  // Saturated hot air at low pressure: the vapour fraction is capped at 1.
  const double t = 420.0;
  const double e = saturation_vapour_pressure_pa(t);
  // At 420 K the saturation pressure exceeds the 1000 Pa total, so the mole fraction caps at 1 and
  // the gas is pure vapour with molar mass 18.01528 and a specific-heat ratio of 4/3.
  const air::Air steam = moist_air(t, 1000.0, e, Coverage::Inside);
  EXPECT_GT(e, 1000.0);
  EXPECT_NEAR(steam.density_kg_m3, 1000.0 * 18.01528 / (t * 8314.32), 1e-15);
  EXPECT_NEAR(steam.speed_of_sound_m_s, std::sqrt(t * (4.0 / 3.0) * 8314.32 / 18.01528), 1e-9);

  // Humid air is lighter than dry air at the same temperature and pressure.
  const air::Air dry = moist_air(300.0, 1e5, 0.0, Coverage::Inside);
  const air::Air humid = moist_air(300.0, 1e5, 3000.0, Coverage::Inside);
  EXPECT_LT(humid.density_kg_m3, dry.density_kg_m3);
  // Viscosity does not depend on the vapour pressure.
  EXPECT_EQ(humid.viscosity_pa_s, dry.viscosity_pa_s);
  // No pressure and no vapour stays dry.
  const air::Air vacuum = moist_air(200.0, 0.0, 0.0, Coverage::Above);
  EXPECT_EQ(vacuum.density_kg_m3, 0.0);
  EXPECT_TRUE(std::isfinite(vacuum.speed_of_sound_m_s));
}

}  // namespace
}  // namespace qel_atmos::profile
