#include "qel_aero/model.hpp"

#include <cmath>
#include <numbers>

#include "qel_text/try.hpp"

namespace qel_aero::model {

std::expected<void, AeroError> Flow::validate() const {
  // Negated comparisons, so that NaN fails each of them.
  if (!(mach >= 0.0 && mach < 5.0)) {
    return std::unexpected(AeroError::mach_range(mach, "the normal force", 5.0));
  }
  QEL_TRY_VOID(error::require(angle_of_attack_rad >= 0.0 && angle_of_attack_rad <= std::numbers::pi,
                              "angle of attack", angle_of_attack_rad));
  return error::require(std::isfinite(roll_rad), "flow roll angle", roll_rad);
}

}  // namespace qel_aero::model
