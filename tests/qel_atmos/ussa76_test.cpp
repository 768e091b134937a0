/*
 * Checks a standard atmosphere model that maps geometric altitude to an air state (temperature,
 * pressure, density, speed of sound, viscosity) and tags each result with a coverage value. The
 * cases cover sea-level values, the tabulated pressure at each layer base and the continuity
 * across each base, and the continuations beyond the model's range. They also cover the
 * molecular-weight ratio above 80 km, the refused altitudes, and the two construction parameters:
 * a temperature offset and a sea-level pressure. `geometric` turns a layer's geopotential base
 * into a geometric altitude so that a layer boundary can be sampled exactly; `at` does the
 * sampling and reports any failure together with the altitude.
 */
#include "qel_atmos/ussa76.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qel_atmos/air.hpp"
#include "support/numbers.hpp"

namespace qel_atmos::ussa76 {
namespace {

using qel_core::interp::Coverage;

using support::inf;
using support::quiet_nan;

// The geometric altitude whose geopotential height is H.
double geometric(double h) { return h * earth_radius_m / (earth_radius_m - h); }

// Used for altitudes the model should accept; a refused sample is reported as a test failure, with
// the altitude as the message.
air::Air at(const Ussa76& model, double z) {
  const auto a = model.sample(z);
  EXPECT_TRUE(a.has_value()) << z;
  return *a;
}

TEST(Ussa76, SeaLevel) {
  // The sea-level temperature and pressure must match exactly, not just to within a tolerance,
  // because they are the model's starting values.
  const air::Air a = at(Ussa76(), 0.0);
  EXPECT_EQ(a.temperature_k, 288.15);
  EXPECT_EQ(a.pressure_pa, 101325.0);
  EXPECT_NEAR(a.density_kg_m3, 1.2250, 0.00005);
  EXPECT_NEAR(a.speed_of_sound_m_s, 340.294, 0.0005);
  EXPECT_NEAR(a.viscosity_pa_s, 1.78938e-5, 0.000005e-5);
  EXPECT_EQ(a.coverage, Coverage::Inside);
}

TEST(Ussa76, LayerBases) {
  const Ussa76 model;
  struct Base {
    double pressure, tolerance;
  };
  // Each tolerance is half a unit in the last printed digit, so 22632.06 must lie within ±0.005
  // Pa.
  const Base bases[] = {{101325, 0},         {22632.06, 0.005},    {5474.889, 0.0005},   {868.0187, 0.00005},
                        {110.9063, 0.00005}, {66.93887, 0.000005}, {3.956420, 0.0000005}};
  for (int i = 0; i < layers; ++i) {
    EXPECT_NEAR(model.base_pressures_pa()[i], bases[i].pressure, bases[i].tolerance) << i;
    // Continuous across the base: just below and at it.
    const double z = geometric(base_geopotential_m[i]);
    const air::Air base = at(model, z);
    EXPECT_NEAR(base.pressure_pa, model.base_pressures_pa()[i], 1e-9 * base.pressure_pa) << i;
    EXPECT_NEAR(base.temperature_k, model.base_temperatures_k()[i], 1e-9) << i;
    // `nextafter` toward -inf gives the largest double below the base, so for every layer but the
    // first the sample comes from the layer underneath, and the two readings must agree to 1e-9
    // relative.
    const air::Air below = at(model, std::nextafter(z, -inf));
    EXPECT_NEAR(below.pressure_pa, base.pressure_pa, 1e-9 * base.pressure_pa) << i;
    EXPECT_NEAR(below.temperature_k, base.temperature_k, 1e-9) << i;
  }
  // 11000 m geometric is only about 10981 m geopotential (z·r/(r+z) with r near 6.357e6 m), so the
  // sample is still in the first layer: 288.15 − 0.0065·10981 ≈ 216.77 K.
  EXPECT_NEAR(at(model, 11000.0).temperature_k, 216.77, 0.005);
}

TEST(Ussa76, RangeAndContinuations) {
  const Ussa76 model;
  struct Case {
    double z;
    Coverage coverage;
  };
  // Both range ends, -5000 and 86000, count as Inside, while 1 mm beyond either is Below or Above;
  // far-off altitudes still give a sample rather than an error.
  const Case cases[] = {{-5000, Coverage::Inside},    {-5000.001, Coverage::Below}, {86000, Coverage::Inside},
                        {86000.001, Coverage::Above}, {-2e6, Coverage::Below},      {1e6, Coverage::Above}};
  for (const auto& c : cases) EXPECT_EQ(at(model, c.z).coverage, c.coverage) << c.z;

  // Below: the first layer continues, warmer and denser.
  const air::Air deep = at(model, -20000.0);
  EXPECT_GT(deep.temperature_k, at(model, -5000.0).temperature_k);
  // Below the range the first layer's 0.0065 K/m lapse goes on in geopotential height: z = −20000
  // gives h = −20000·r/(r−20000), so T = 288.15 + 0.0065·20000·r/(r−20000), about 418.6 K.
  EXPECT_NEAR(deep.temperature_k, 288.15 + 0.0065 * 20000 * earth_radius_m / (earth_radius_m - 20000), 1e-9);

  // Above: isothermal at the top's temperature, pressure falling exponentially.
  const air::Air top = at(model, 86000.0);
  const air::Air above = at(model, 86000.001);
  const air::Air high = at(model, 120000.0);
  // Above the top, temperature does not change with height, so the samples 1 mm and 34 km above
  // the top must match exactly.
  EXPECT_EQ(above.temperature_k, high.temperature_k);
  EXPECT_NEAR(high.temperature_k, model.top_temperature_k() * 0.999579, 1e-12);
  // Pressure is continuous at the top to 1e-6 relative, and by 120 km it has fallen below 1% of
  // the top's value without reaching zero.
  EXPECT_NEAR(above.pressure_pa, top.pressure_pa, 1e-6 * top.pressure_pa);
  EXPECT_LT(high.pressure_pa, 1e-2 * top.pressure_pa);
  EXPECT_GT(high.pressure_pa, 0.0);
  EXPECT_NEAR(model.top_temperature_k(), 214.65 - 27.704091689811495, 1e-9);
}

TEST(Ussa76, MolecularWeightRatioAbove80Km) {
  const Ussa76 model;
  // At 83 km the ratio is the tabulated 0.999870; density and sound speed use the
  // molecular-scale temperature.
  const air::Air a = at(model, 83000.0);
  // The model reports kinetic temperature as the molecular-scale temperature times the ratio, so
  // dividing by 0.999870 recovers the molecular-scale temperature.
  const double tm = a.temperature_k / 0.999870;
  EXPECT_NEAR(a.density_kg_m3, a.pressure_pa / (tm * gas_constant), 1e-15);
  EXPECT_NEAR(a.speed_of_sound_m_s, std::sqrt(gamma_r * tm), 1e-12);
  // Guards against the ratio being ignored: density taken from the kinetic temperature must
  // differ.
  EXPECT_NE(a.density_kg_m3, a.pressure_pa / (a.temperature_k * gas_constant));
  // Halfway between 83 and 83.5 km: halfway between the tabulated ratios.
  const air::Air mid = at(model, 83250.0);
  // Geopotential height of 83250 m; layer 6 starts at 71000 m geopotential and has a lapse of
  // −0.002 K/m.
  const double h = 83250.0 * earth_radius_m / (83250.0 + earth_radius_m);
  const double tm_mid = model.base_temperatures_k()[6] - 0.002 * (h - 71000.0);
  EXPECT_NEAR(mid.temperature_k, tm_mid * (0.999870 + 0.999829) / 2, 1e-10);
  // Up to 80 km the ratio is 1.
  const air::Air low = at(model, 80000.0);
  // A tolerance of 0 requires exact equality: at 80 km the ratio is exactly 1.
  EXPECT_NEAR(low.density_kg_m3, low.pressure_pa / (low.temperature_k * gas_constant), 0);
}

TEST(Ussa76, RefusedAltitudes) {
  const Ussa76 model;
  struct Case {
    double z;
    std::string text;
  };
  // −6356766 is the altitude at which r + z vanishes in the geopotential conversion; anything at
  // or below it is refused, as are NaN and inf. The message prints the value as given.
  const Case cases[] = {
      {-6356766, "geometric altitude (m) is outside its domain: -6356766"},
      {-7e6, "geometric altitude (m) is outside its domain: -7000000"},
      {quiet_nan, "geometric altitude (m) is outside its domain: NaN"},
      {inf, "geometric altitude (m) is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    const auto a = model.sample(c.z);
    ASSERT_FALSE(a.has_value()) << c.text;
    EXPECT_EQ(a.error().to_string(), c.text);
  }
}

TEST(Ussa76, OffsetAndSeaLevelPressure) {
  const auto warm = Ussa76::create(10.0, 100000.0);
  ASSERT_TRUE(warm.has_value());
  const air::Air a = at(*warm, 0.0);
  // The offset is added to every layer temperature, so sea level becomes 288.15 + 10 = 298.15 K
  // exactly.
  EXPECT_EQ(a.temperature_k, 298.15);
  EXPECT_EQ(a.pressure_pa, 100000.0);
  // Pressures scale with the sea-level pressure.
  const auto base = Ussa76::create(10.0, 101325.0);
  // With the same offset, the two models' pressures at 30 km differ only by the ratio of their
  // sea-level pressures, so pressure scales linearly with it.
  EXPECT_NEAR(at(*warm, 30000.0).pressure_pa / at(*base, 30000.0).pressure_pa, 100000.0 / 101325.0, 1e-14);

  struct Case {
    double offset, pressure;
    std::string text;
  };
  // An offset of −200 would take some layer temperature to 0 K or below, so it is refused; a zero
  // or non-finite sea-level pressure is refused as well.
  const Case cases[] = {
      {-200, 101325,
       "temperature offset (K), which must keep every temperature above 0 K is outside its "
       "domain: -200"},
      {quiet_nan, 101325,
       "temperature offset (K), which must keep every temperature above 0 K is outside its "
       "domain: NaN"},
      {0, 0, "sea-level pressure (Pa) is outside its domain: 0"},
      {0, -inf, "sea-level pressure (Pa) is outside its domain: -inf"},
  };
  for (const auto& c : cases) {
    const auto m = Ussa76::create(c.offset, c.pressure);
    ASSERT_FALSE(m.has_value()) << c.text;
    EXPECT_EQ(m.error().to_string(), c.text);
  }
}

}  // namespace
}  // namespace qel_atmos::ussa76
