/*
 * Checks integrator settings before use. A fixed step must be finite and positive. An adaptive
 * setup checks its relative tolerance, then its absolute tolerance, then any initial step and
 * maximum step it has, and returns the first failure, named by its quantity.
 */
#include "qel_sim/integrator/settings.hpp"

#include <cmath>
#include <string_view>

#include "qel_text/try.hpp"

namespace qel_sim::integrator {

namespace {

std::expected<void, SimError> positive(std::string_view quantity, double value) {
  if (std::isfinite(value) && value > 0) return {};
  return std::unexpected(SimError::not_finite(quantity, value, false));
}

}  // namespace

std::expected<void, SimError> IntegratorSettings::check() const {
  if (const auto* fixed = as<Fixed>()) return positive("RK4 step", fixed->step_s);
  // as<Fixed>() returned null here, so the variant holds Adaptive and std::get cannot throw.
  const auto& adaptive = std::get<Adaptive>(variant_);
  QEL_TRY_VOID(positive("relative tolerance", adaptive.relative_tolerance));
  QEL_TRY_VOID(positive("absolute tolerance", adaptive.absolute_tolerance));
  if (adaptive.initial_step_s) {
    QEL_TRY_VOID(positive("initial step", *adaptive.initial_step_s));
  }
  if (adaptive.max_step_s) {
    QEL_TRY_VOID(positive("maximum step", *adaptive.max_step_s));
  }
  return {};
}

}  // namespace qel_sim::integrator
