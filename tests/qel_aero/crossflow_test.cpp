/*
 * Tests the crossflow lift model. held_linear interpolates a knot table and holds its end values.
 * compressible_share is a fixed table. crossflow_factor_from_eta_low scales the low-speed
 * efficiency η by Mach-dependent tables. eta_low is looked up by the first argument. body_lift
 * combines sin α, sin α/α and the factor at crossflow Mach M·sin α.
 */
#include "qel_aero/crossflow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/numbers.hpp"

namespace qel_aero::crossflow {
namespace {

using support::inf;
using support::quiet_nan;

TEST(HeldLinear, Lookup) {
  const std::vector<double> knots = {0.0, 1.0, 3.0};
  const std::vector<double> values = {2.0, 4.0, 0.0};
  struct Case {
    double x, value;
  };
  // Inside the table the value is linear: 0.5 lies halfway from 2 to 4, so 3, and 2.0 lies halfway
  // from 4 to 0, so 2. Outside it, including ±inf, the end value is held.
  const Case cases[] = {
      {-5.0, 2.0}, {-inf, 2.0}, {0.0, 2.0}, {0.5, 3.0}, {1.0, 4.0},
      {2.0, 2.0},  {3.0, 0.0},  {7.0, 0.0}, {inf, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(held_linear(knots, values, c.x), c.value) << c.x;
  // NaN passes through. A single knot returns its only value anywhere.
  EXPECT_TRUE(std::isnan(held_linear(knots, values, quiet_nan)));
  const std::vector<double> one = {1.5};
  EXPECT_EQ(held_linear(one, std::vector<double>{0.25}, 9.0), 0.25);
}

TEST(HeldLinearDeathTest, ReversedTableStops) {
  const std::vector<double> reversed = {3.0, 1.0};
  const std::vector<double> values = {0.0, 1.0};
  // Knots that are not ascending, or a value list of a different length, end the process. The
  // empty pattern accepts any death message.
  EXPECT_DEATH(held_linear(reversed, values, 2.0), "");
  EXPECT_DEATH(held_linear(values, std::vector<double>{1.0}, 2.0), "");
}

TEST(Crossflow, SharesOfTheCompressibleEfficiency) {
  const double listed[12] = {0,         0.0870968, 0.3677419, 0.4032258, 0.5,       0.9806452,
                             0.9806452, 0.9806452, 0.9806452, 0.9806452, 0.9806452, 0.9806452};
  for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(compressible_share[i], listed[i], 5e-8) << i;
}

TEST(Crossflow, Factor) {
  for (const double eta : {0.577, 0.7, 0.815}) {
    // At crossflow Mach 0 the factor is 1.2·η. NaN and negative Mach are treated as Mach 0.
    EXPECT_DOUBLE_EQ(crossflow_factor_from_eta_low(eta, 0.0), 1.2 * eta);
    EXPECT_EQ(crossflow_factor_from_eta_low(eta, quiet_nan), crossflow_factor_from_eta_low(eta, 0.0));
    EXPECT_EQ(crossflow_factor_from_eta_low(eta, -0.5), crossflow_factor_from_eta_low(eta, 0.0));
    // Past Mach 1.6 the efficiency stays at its 1.6 value; the cylinder's drag follows its table.
    const double at16 = crossflow_factor_from_eta_low(eta, 1.6) / 1.489;
    for (const auto& [mc, cdc] : {std::pair{2.0, 1.403}, std::pair{3.0, (1.32 + 1.336) / 2.0},
                                  std::pair{4.8, 1.266}, std::pair{7.0, 1.266}}) {
      EXPECT_NEAR(crossflow_factor_from_eta_low(eta, mc) / cdc, at16, 1e-14) << mc;
    }
    // Once a share of 0.98 is reached, the dip of ηM at Mach 1 no longer lowers it.
    const double eta_m = 0.769;
    const double share = (0.994 - 0.69) / (1.0 - 0.69);
    // The shape of the factor is cylinder value · ηM · (η + (1 − η)·share) / (0.69 + 0.31·share),
    // with share = (ηM − 0.69)/0.31.
    EXPECT_NEAR(crossflow_factor_from_eta_low(eta, 1.0),
                1.985 * eta_m * (eta + (1.0 - eta) * share) / (0.69 + (1.0 - 0.69) * share), 1e-14);
  }
  // Between points the share grows with ηM: at 0.45 it is that of the interpolated ηM.
  const double eta_m = (0.717 + 0.804) / 2.0;
  const double share = (eta_m - 0.69) / (1.0 - 0.69);
  EXPECT_NEAR(crossflow_factor_from_eta_low(0.6, 0.45),
              1.305 * eta_m * (0.6 + 0.4 * share) / (0.69 + 0.31 * share), 1e-14);
}

TEST(Crossflow, EtaLowAndBodyLift) {
  // The end values are held, and 9.0 falls midway between two entries.
  EXPECT_EQ(eta_low(1.0), 0.577);
  EXPECT_EQ(eta_low(50.0), 0.815);
  EXPECT_DOUBLE_EQ(eta_low(9.0), (0.668 + 0.685) / 2.0);

  // Zero lift at α = 0 and at −0.
  EXPECT_EQ(body_lift(0.0, 2.0, 0.7), 0.0);
  EXPECT_EQ(body_lift(-0.0, 2.0, 0.7), 0.0);
  // A value compared with itself fails only when it is NaN, so this checks that α = π gives a
  // number.
  EXPECT_EQ(body_lift(std::numbers::pi, 2.0, 0.7), body_lift(std::numbers::pi, 2.0, 0.7));
  // Small angles take the series for sin α/α.
  const double small = 5e-5;
  // Below some small α, sin α/α is replaced by 1 − α²/6. The crossflow Mach is M·sin α.
  EXPECT_DOUBLE_EQ(body_lift(small, 0.3, 0.7), std::sin(small) * (1.0 - small * small / 6.0) *
                                                   crossflow_factor_from_eta_low(0.7, 0.3 * std::sin(small)));
  const double alpha = 0.3;
  EXPECT_DOUBLE_EQ(body_lift(alpha, 2.0, 0.7), std::sin(alpha) * (std::sin(alpha) / alpha) *
                                                   crossflow_factor_from_eta_low(0.7, 2.0 * std::sin(alpha)));
}

}  // namespace
}  // namespace qel_aero::crossflow
