#include "qel_aero/model.hpp"

#include <cmath>
#include <numbers>

namespace qel_aero::model {

std::expected<void, AeroError> Flow::validate() const {
  // Negated comparisons, so that NaN fails each of them.
  if (!(mach >= 0.0 && mach < 5.0)) {
    return std::unexpected(AeroError::mach_range(mach, "the normal force", 5.0));
  }
  if (!(angle_of_attack_rad >= 0.0 && angle_of_attack_rad <= std::numbers::pi)) {
    return std::unexpected(AeroError::domain("angle of attack", angle_of_attack_rad));
  }
  if (!std::isfinite(roll_rad)) return std::unexpected(AeroError::domain("flow roll angle", roll_rad));
  return {};
}

}  // namespace qel_aero::model
