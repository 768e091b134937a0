/*
 * Checks a Dispersion by walking all eleven fields in declaration order, each paired with the
 * label it is reported under. The first negative, infinite or NaN field ends the walk as
 * OutOfRange, and later fields are not looked at.
 */
#include "qel_analysis/montecarlo/dispersion.hpp"

#include <cmath>
#include <string_view>
#include <utility>

namespace qel_analysis::montecarlo {

std::expected<void, AnalysisError> Dispersion::validate() const {
  // The labels are string literals, so the string_view kept in OutOfRange stays valid after this
  // call returns.
  const std::pair<std::string_view, double> fields[] = {
      {"dry-mass standard deviation", dry_mass_sd},
      {"center-of-mass standard deviation (m)", cg_sd_m},
      {"drag standard deviation", drag_sd},
      {"impulse standard deviation", impulse_sd},
      {"burn-time standard deviation", burn_time_sd},
      {"ejection-delay standard deviation (s)", ejection_delay_sd_s},
      {"wind-speed standard deviation", wind_speed_sd},
      {"wind-heading standard deviation (rad)", wind_heading_sd_rad},
      {"rail-elevation standard deviation (rad)", rail_elevation_sd_rad},
      {"rail-azimuth standard deviation (rad)", rail_azimuth_sd_rad},
      {"deployment-lag standard deviation (s)", deployment_lag_sd_s},
  };
  for (const auto& [label, sd] : fields) {
    // -0.0 compares equal to 0 and passes; NaN fails both comparisons.
    if (!(sd >= 0 && std::isfinite(sd))) return std::unexpected(AnalysisError::OutOfRange{label, sd});
  }
  return {};
}

}  // namespace qel_analysis::montecarlo
