/*
 * Tests a stack of BATES grains: the order in which validate checks its fields and the message for
 * each, and shape, which turns a remaining propellant mass into the web, bore radius and height of
 * the grains. stack builds one valid stack of 3 grains that every case starts from, so each
 * refusal comes from the fields a case changes. The shape tests compare against loaded_mass_kg and
 * against the hollow-cylinder volume count × density × π(R² − b²)h.
 */
#include "qel_motor/grains.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/numbers.hpp"

namespace qel_motor::grains {
namespace {

// Braced order is count, density, outer radius, initial bore radius, initial height, separation,
// center, inhibited ends: 3 grains of 1700 kg/m³, R 0.02 m, r0 0.008 m, h0 0.05 m, 0.002 m apart,
// centred at 0.1 m.
BatesGrains stack(bool inhibited) { return BatesGrains{3, 1700.0, 0.02, 0.008, 0.05, 0.002, 0.1, inhibited}; }

TEST(BatesGrains, ValidationOrder) {
  using support::quiet_nan;
  struct Case {
    BatesGrains grains;
    std::string text;
  };
  // Copies the valid stack and applies one change, so a case differs from a valid stack only in
  // what it sets.
  const auto with = [](auto change) {
    BatesGrains g = stack(false);
    change(g);
    return g;
  };
  // The cases follow validate's order: the first sets both count 0 and density -1 and still gets
  // the count message, so count is checked first; a bore equal to the outer radius passes the
  // domain checks and fails only the inside rule; the last has finite fields whose product 1e300 ×
  // 1e300 overflows the mass to inf.
  const Case cases[] = {
      {with([](BatesGrains& g) {
         g.count = 0;
         g.density_kg_m3 = -1;
       }),
       "inconsistent motor: a grain stack needs at least one grain"},
      {with([](BatesGrains& g) { g.density_kg_m3 = 0; }), "grain density (kg/m³) is outside its domain: 0"},
      {with([&](BatesGrains& g) { g.outer_radius_m = quiet_nan; }),
       "grain outer radius (m) is outside its domain: NaN"},
      {with([](BatesGrains& g) { g.initial_inner_radius_m = 0; }),
       "grain bore radius (m) is outside its domain: 0"},
      {with([](BatesGrains& g) { g.initial_height_m = -0.0; }), "grain height (m) is outside its domain: -0"},
      {with([](BatesGrains& g) { g.separation_m = -0.001; }),
       "grain separation (m) is outside its domain: -0.001"},
      {with([](BatesGrains& g) { g.center_m = INFINITY; }),
       "grain stack center (m) is outside its domain: inf"},
      {with([](BatesGrains& g) { g.initial_inner_radius_m = 0.02; }),
       "inconsistent motor: grain bore radius 0.02 m is not inside the outer radius 0.02 m"},
      {with([](BatesGrains& g) {
         g.density_kg_m3 = 1e300;
         g.initial_height_m = 1e300;
       }),
       "inconsistent motor: the grains' propellant mass inf kg is not a positive finite number"},
  };
  for (const auto& c : cases) {
    auto r = validate(c.grains);
    // ASSERT stops the case before error() is read from a result that holds a value.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.text);
  }
  // Separation may be zero of either sign, unlike height, where -0 is refused above.
  BatesGrains ok = stack(false);
  ok.separation_m = 0.0;
  EXPECT_TRUE(validate(ok).has_value());
  ok.separation_m = -0.0;
  EXPECT_TRUE(validate(ok).has_value());
}

TEST(BatesGrains, LoadedAndBurntOutShapes) {
  // For both kinds of end, a mass equal to or above the loaded mass gives the loaded shape, so
  // extra mass is not turned into a larger grain.
  for (bool inhibited : {false, true}) {
    const BatesGrains g = stack(inhibited);
    const double m0 = loaded_mass_kg(g);
    for (double m : {m0, 2 * m0}) {
      const GrainShape s = shape(g, m);
      EXPECT_EQ(s.web_m, 0.0);
      EXPECT_EQ(s.bore_radius_m, g.initial_inner_radius_m);
      EXPECT_EQ(s.height_m, g.initial_height_m);
    }
  }
  // Burning ends, h0/2 < R − r0: the grain is gone when its height reaches 0.
  BatesGrains tall = stack(false);
  tall.initial_height_m = 0.01;
  GrainShape s = shape(tall, 0.0);
  EXPECT_EQ(s.height_m, 0.0);
  // h0/2 = 0.005 m is below R − r0 = 0.012 m, so at mass 0 the web is 0.005 m, the height 0.01 −
  // 2·0.005 = 0, and the bore 0.008 + 0.005.
  EXPECT_EQ(s.bore_radius_m, 0.008 + 0.005);
  // h0/2 >= R − r0: the bore reaches the outer radius first.
  s = shape(stack(false), -1.0);
  EXPECT_EQ(s.bore_radius_m, 0.02);
  // Here h0/2 = 0.025 m is at least 0.012 m, so the web stops at 0.012 m, leaving height 0.05 −
  // 0.024 = 0.026 m; a negative mass gives the same burnt-out shape as zero.
  EXPECT_EQ(s.height_m, 0.05 - 2 * (0.02 - 0.008));
  // Inhibited ends burn out at the outer radius with the full height.
  s = shape(stack(true), 0.0);
  EXPECT_EQ(s.bore_radius_m, 0.02);
  EXPECT_EQ(s.height_m, 0.05);
}

// With inhibited ends only the bore moves, so half the mass means half the annulus area r² − b² at
// the full height, and the web is just b − r0.
TEST(BatesGrains, InhibitedHalfMassKeepsHeight) {
  const BatesGrains g = stack(true);
  const GrainShape s = shape(g, loaded_mass_kg(g) / 2);
  const double r = g.outer_radius_m, r0 = g.initial_inner_radius_m, b = s.bore_radius_m;
  EXPECT_EQ(s.height_m, g.initial_height_m);
  // The 1e-15 tolerances allow for rounding in the bore radius shape returns.
  EXPECT_NEAR(r * r - b * b, (r * r - r0 * r0) / 2, 1e-15);
  EXPECT_NEAR(s.web_m, b - r0, 1e-15);
}

TEST(BatesGrains, ShapeHoldsTheMassAsked) {
  // Burning ends: bore and ends both move; the volume must match the mass left.
  const BatesGrains g = stack(false);
  const double m0 = loaded_mass_kg(g);
  // Fractions down to 1e-6 reach close to burnout; the mass rebuilt from the shape must match
  // within 1e-12 of the loaded mass.
  for (double fraction : {0.9, 0.5, 0.1, 1e-6}) {
    const GrainShape s = shape(g, m0 * fraction);
    const double r = g.outer_radius_m, b = s.bore_radius_m;
    const double mass = 3 * 1700.0 * M_PI * (r * r - b * b) * s.height_m;
    EXPECT_NEAR(mass, m0 * fraction, m0 * 1e-12) << fraction;
    // Both ends and the bore recede by the same web, so height is h0 − 2·web.
    EXPECT_NEAR(s.height_m, g.initial_height_m - 2 * s.web_m, 1e-15);
  }
}

// A NaN mass carries into every field of the shape instead of being clamped to the loaded or
// burnt-out shape.
TEST(BatesGrains, NanMassGivesNanShape) {
  const GrainShape s = shape(stack(false), std::nan(""));
  EXPECT_TRUE(std::isnan(s.web_m));
  EXPECT_TRUE(std::isnan(s.bore_radius_m));
  EXPECT_TRUE(std::isnan(s.height_m));
}

}  // namespace
}  // namespace qel_motor::grains
