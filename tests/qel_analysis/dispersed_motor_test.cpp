/*
 * Tests dispersed_motor, which rebuilds a motor with its impulse scaled by one factor and its burn
 * time by another. It must refuse factors that are not finite and positive. Both an envelope motor
 * and a BATES grain motor are checked, the second built from the same data with its propellant
 * replaced, so the scaling must hold for either kind.
 */
#include "qel_analysis/montecarlo/dispersed_motor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "qel_motor/grains.hpp"
#include "support/design.hpp"
#include "support/numbers.hpp"

namespace qel_analysis::montecarlo {
namespace {

TEST(DispersedMotor, ScalesImpulseAndBurnTime) {
  const auto column =
      support::envelope_motor({0.0, 0.1, 1.0, 1.7}, {0.0, 60.0, 45.0, 0.0}, 0.029, 0.12, 0.06, 0.1);
  auto grains_data = column->to_data();
  grains_data.propellant = qel_motor::grains::BatesGrains{.count = 2,
                                                          .density_kg_m3 = 1700,
                                                          .outer_radius_m = 0.012,
                                                          .initial_inner_radius_m = 0.005,
                                                          .initial_height_m = 0.05,
                                                          .separation_m = 0.002,
                                                          .center_m = 0.06,
                                                          .inhibited_ends = false};
  // The grain motor keeps the envelope motor's other data, so the two differ only in how the
  // propellant is described.
  const auto grains = qel_motor::motor::SolidMotor::create(grains_data).value();

  for (const auto* motor : {column.get(), &grains}) {
    for (const auto& [fi, fb] : {std::pair{1.07, 0.93}, std::pair{0.8, 1.3}, std::pair{1.0, 1.0}}) {
      const auto scaled = dispersed_motor(*motor, fi, fb).value();
      const double impulse = motor->curve().total_impulse_ns();
      // Impulse and propellant mass scale together with the impulse factor within a relative
      // 1e-12, while the burn time must scale exactly; dry mass and nozzle never change.
      EXPECT_NEAR(scaled.curve().total_impulse_ns(), fi * impulse, 1e-12 * fi * impulse);
      EXPECT_EQ(scaled.curve().burn_time_s(), fb * motor->curve().burn_time_s());
      EXPECT_NEAR(scaled.initial_propellant_mass_kg(), fi * motor->initial_propellant_mass_kg(),
                  1e-12 * motor->initial_propellant_mass_kg());
      EXPECT_EQ(scaled.dry(), motor->dry());
      EXPECT_EQ(scaled.nozzle(), motor->nozzle());
    }
    // Factors of one give back a motor equal to the original, not merely close to it.
    EXPECT_EQ(dispersed_motor(*motor, 1.0, 1.0).value(), *motor);
  }
}

TEST(DispersedMotor, RefusesFactors) {
  const auto motor = support::envelope_motor({0.0, 0.1, 1.0}, {0.0, 60.0, 0.0}, 0.029, 0.12, 0.06, 0.1);
  struct Case {
    double fi, fb;
    std::string text;
  };
  using support::quiet_nan;
  // The impulse factor is checked first, so a NaN impulse factor hides the bad burn-time factor
  // beside it; zero is refused as well as negatives.
  const std::vector<Case> cases = {
      {-0.2, 1.0, "impulse factor out of range: -0.2"},
      {0.0, 1.0, "impulse factor out of range: 0"},
      {quiet_nan, -1.0, "impulse factor out of range: NaN"},
      {1.0, 0.0, "burn-time factor out of range: 0"},
      {1.0, std::numeric_limits<double>::infinity(), "burn-time factor out of range: inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(dispersed_motor(*motor, c.fi, c.fb).error().to_string(), c.text);
}

}  // namespace
}  // namespace qel_analysis::montecarlo
