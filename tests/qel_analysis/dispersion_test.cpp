/*
 * Tests Dispersion::validate, which accepts a standard deviation that is finite and not negative.
 * For any other value it reports the field by its readable name and unit. Each case gives the
 * expected message, and an empty string stands for success.
 */
#include "qel_analysis/montecarlo/dispersion.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_analysis::montecarlo {
namespace {

using support::inf;
using support::quiet_nan;

TEST(Dispersion, Validate) {
  struct Case {
    Dispersion dispersion;
    std::string text;  // empty when it passes
  };
  const std::vector<Case> cases = {
      {Dispersion{}, ""},
      {Dispersion{.drag_sd = -0.0}, ""},
      {Dispersion{.dry_mass_sd = 0.1,
                  .cg_sd_m = 0.01,
                  .drag_sd = 0.05,
                  .impulse_sd = 0.02,
                  .burn_time_sd = 0.02,
                  .ejection_delay_sd_s = 0.3,
                  .wind_speed_sd = 0.2,
                  .wind_heading_sd_rad = 0.3,
                  .rail_elevation_sd_rad = 0.01,
                  .rail_azimuth_sd_rad = 0.01,
                  .deployment_lag_sd_s = 0.1},
       ""},
      {Dispersion{.cg_sd_m = quiet_nan}, "center-of-mass standard deviation (m) out of range: NaN"},
      // The first bad field in declaration order is the one reported.
      {Dispersion{.dry_mass_sd = -1, .drag_sd = quiet_nan}, "dry-mass standard deviation out of range: -1"},
      {Dispersion{.drag_sd = -1e-300},
       "drag standard deviation out of range: -" + std::string("0.") + std::string(299, '0') + "1"},
      {Dispersion{.impulse_sd = inf}, "impulse standard deviation out of range: inf"},
      {Dispersion{.burn_time_sd = -inf}, "burn-time standard deviation out of range: -inf"},
      {Dispersion{.ejection_delay_sd_s = -2}, "ejection-delay standard deviation (s) out of range: -2"},
      {Dispersion{.wind_speed_sd = -2}, "wind-speed standard deviation out of range: -2"},
      {Dispersion{.wind_heading_sd_rad = -2}, "wind-heading standard deviation (rad) out of range: -2"},
      {Dispersion{.rail_elevation_sd_rad = -2}, "rail-elevation standard deviation (rad) out of range: -2"},
      {Dispersion{.rail_azimuth_sd_rad = -2}, "rail-azimuth standard deviation (rad) out of range: -2"},
      {Dispersion{.deployment_lag_sd_s = quiet_nan},
       "deployment-lag standard deviation (s) out of range: NaN"},
  };
  for (const auto& c : cases) {
    const auto checked = c.dispersion.validate();
    // A passing check becomes an empty string, so passes and failures compare against the same
    // kind of expectation.
    EXPECT_EQ(checked ? std::string() : checked.error().to_string(), c.text);
  }
}

}  // namespace
}  // namespace qel_analysis::montecarlo
