/*
 * Checks AtmosphereModel. A default model must match a plain USSA76 sample exactly and pass its
 * domain error through with the same text. A model built from a sounding must give the sounding's
 * temperature at its level. In both cases debug_text names the source together with its settings.
 */
#include "qel_atmos/air.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace qel_atmos::air {
namespace {

TEST(AtmosphereModel, DefaultIsTheStandard) {
  // The model is held through its Atmosphere base, so air() and debug_text() are reached through
  // that interface.
  const std::shared_ptr<const Atmosphere> model = std::make_shared<const AtmosphereModel>();
  const auto a = model->air(1234.5);
  const auto b = ussa76::Ussa76().sample(1234.5);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pressure_pa, b->pressure_pa);
  EXPECT_EQ(a->temperature_k, b->temperature_k);
  EXPECT_EQ(model->debug_text(),
            "Standard(Ussa76 { temperature_offset_k: 0.0, sea_level_pressure_pa: 101325.0 })");
  // An altitude of -7e6 m is outside the standard's domain, and the error text prints the number
  // without a fraction.
  const auto bad = model->air(-7e6);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(), "geometric altitude (m) is outside its domain: -7000000");
}

TEST(AtmosphereModel, SoundingDelegates) {
  profile::SoundingLevel l;
  l.height_msl_m = 0;
  l.temperature_k = 300;
  l.pressure_pa = 100000;
  auto sounding = profile::SoundingProfile::create({l}, 0.1);
  ASSERT_TRUE(sounding.has_value());
  const AtmosphereModel model(*sounding);
  const auto a = model.air(0.0);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->temperature_k, 300.0);
  EXPECT_EQ(model.debug_text(),
            "Sounding(SoundingProfile { levels: 1, latitude_rad: 0.1, wind_interpolation: "
            "SpeedDirection })");
}

}  // namespace
}  // namespace qel_atmos::air
