#pragma once
// The flow state at which the aerodynamic model is queried.
#include <expected>

#include "qel_aero/error.hpp"

namespace qel_aero::model {

using error::AeroError;

struct Flow {
  double mach = 0;
  double angle_of_attack_rad = 0;  // between the body axis and the air velocity, 0 … π
  double roll_rad = 0;             // roll of the crossflow plane about the body axis

  // Mach finite in [0, 5), the angle of attack in [0, π], the roll angle finite; checked in
  // that order.
  std::expected<void, AeroError> validate() const;

  friend bool operator==(const Flow&, const Flow&) = default;
};

}  // namespace qel_aero::model
