#pragma once
// A sample's wind: the nominal wind turned and scaled, shared by the sample's flight alone.
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "qel_analysis/error.hpp"
#include "qel_atmos/wind.hpp"

namespace qel_analysis::montecarlo {

class DispersedWind final : public qel_atmos::wind::Wind {
 public:
  // A null `base` is calm air, as in an environment, and stays calm. The scale must be finite and not
  // negative (−0 accepted), the turn finite.
  static std::expected<DispersedWind, error::AnalysisError> create(
      std::shared_ptr<const qel_atmos::wind::Wind> base, double speed_scale, double turn_rad);

  std::string debug_text() const override;
  // The base wind turned clockwise seen from above by `turn_rad` and scaled by `speed_scale`;
  // where the height lay against the base's data is passed on unchanged, and so is an error.
  std::expected<qel_atmos::wind::WindVelocity, qel_atmos::error::AtmosError> wind(
      double height_msl_m) const override;
  // The base's turns with both directions turned as well, held in [0, 2π).
  std::vector<qel_atmos::wind::DirectionTurn> direction_turns() const override;

  const std::shared_ptr<const qel_atmos::wind::Wind>& base() const { return base_; }
  double speed_scale() const { return speed_scale_; }
  double turn_rad() const { return turn_rad_; }

 private:
  DispersedWind(std::shared_ptr<const qel_atmos::wind::Wind> base, double speed_scale, double turn_rad);

  std::shared_ptr<const qel_atmos::wind::Wind> base_;
  double speed_scale_ = 1;
  double turn_rad_ = 0;
  double cos_turn_ = 1;  // fixed at construction: the wind is asked at every step
  double sin_turn_ = 0;
};

}  // namespace qel_analysis::montecarlo
