/*
 * Tests the largest Newtonian pressure coefficient of a blunt tip's cap. The coefficient is built
 * from the pitot pressure behind a normal shock. The tests check it at Mach 3, in its high-Mach
 * limit with γ = 1.4, and check its refusals of Mach 1, NaN, and Mach numbers too large for the
 * pitot pressure.
 */
#include "qel_aero/blunt_tip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/error_of.hpp"

namespace qel_aero::blunt_tip {
namespace {

using support::error_of;

TEST(NewtonianPressureCoefficientMax, PitotPressure) {
  // Behind a normal shock at Mach 3 the pitot pressure is 12.061 p∞.
  EXPECT_NEAR(*newtonian_pressure_coefficient_max(3.0), (12.061 - 1.0) / (0.7 * 9.0), 1e-4);
  // Far above it the coefficient tends to ((γ+1)²/4γ)^(γ/(γ−1))·4/(γ+1).
  EXPECT_NEAR(*newtonian_pressure_coefficient_max(1e6), std::pow(2.4 * 2.4 / 5.6, 3.5) * 4.0 / 2.4, 1e-9);
}

TEST(NewtonianPressureCoefficientMax, Refusals) {
  struct Case {
    double mach;
    std::string text;
  };
  // Mach must exceed 1. Mach 1e50 is refused as too large, and the message prints the value in
  // full as a 1 followed by fifty zeros.
  const Case cases[] = {
      {1.0, "Mach number of a blunt tip's cap is outside its domain: 1"},
      {std::numeric_limits<double>::quiet_NaN(),
       "Mach number of a blunt tip's cap is outside its domain: NaN"},
      {1e50, "Mach number of a blunt tip's cap, too large for the pitot pressure is outside its domain: 1" +
                 std::string(50, '0')},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(newtonian_pressure_coefficient_max(c.mach)), c.text);
}

}  // namespace
}  // namespace qel_aero::blunt_tip
