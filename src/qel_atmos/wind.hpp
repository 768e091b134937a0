#pragma once
// Winds: the velocity of the air at a height above sea level. Implementations are immutable
// and shared between flights (and threads) by reference counting.
#include <Eigen/Core>
#include <expected>
#include <string>
#include <vector>

#include "qel_atmos/error.hpp"
#include "qel_core/interp.hpp"

namespace qel_atmos::wind {

using error::AtmosError;
using qel_core::interp::Coverage;

// One level of a wind profile.
struct WindLevel {
  double height_msl_m = 0;  // above sea level
  double speed_m_s = 0;
  double direction_from_rad = 0;  // where the wind blows from, clockwise from north
  friend bool operator==(const WindLevel&, const WindLevel&) = default;
};

enum class WindInterpolation { SpeedDirection, Components };
std::string to_string(WindInterpolation interpolation);

// A layered wind's data; nothing samples it.
struct LayeredWind {
  std::vector<WindLevel> levels;
  WindInterpolation interpolation = WindInterpolation::SpeedDirection;
};

// Two neighbouring levels of a wind table between which the direction turns.
struct DirectionTurn {
  WindLevel lower;
  WindLevel upper;
  friend bool operator==(const DirectionTurn&, const DirectionTurn&) = default;
};

// The air's velocity in the launch frame (east, north, up; m/s; the way the air moves) and
// where the height lay against the wind's data.
struct WindVelocity {
  Eigen::Vector3d velocity_enu_m_s = Eigen::Vector3d::Zero();
  Coverage coverage = Coverage::Inside;
};

class Wind {
 public:
  virtual ~Wind() = default;
  // For diagnostics only.
  virtual std::string debug_text() const = 0;
  // The wind at a height above sea level (m).
  virtual std::expected<WindVelocity, AtmosError> wind(double height_msl_m) const = 0;
  // Where the direction turns between two levels of the wind's table.
  virtual std::vector<DirectionTurn> direction_turns() const = 0;
};

// The same wind at every height.
class ConstantWind final : public Wind {
 public:
  // Speed finite and not negative (−0 accepted); direction finite, held in [0, 2π).
  static std::expected<ConstantWind, AtmosError> create(double speed_m_s, double direction_from_rad);

  std::string debug_text() const override;
  std::expected<WindVelocity, AtmosError> wind(double height_msl_m) const override;
  std::vector<DirectionTurn> direction_turns() const override { return {}; }

  double speed_m_s() const { return speed_m_s_; }
  double direction_from_rad() const { return direction_from_rad_; }

 private:
  ConstantWind(double speed_m_s, double direction_from_rad);

  double speed_m_s_ = 0;
  double direction_from_rad_ = 0;
  Eigen::Vector3d velocity_enu_m_s_ = Eigen::Vector3d::Zero();  // fixed at construction
};

}  // namespace qel_atmos::wind
