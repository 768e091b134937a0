/*
 * Builds a sample's motor by scaling the nominal motor's thrust curve in time and in thrust and
 * its propellant by the impulse factor. The scaled data then goes back through the thrust-curve
 * and motor factories, so their checks apply to it and any refusal is passed up as the sample's
 * error.
 */
#include "qel_analysis/montecarlo/dispersed_motor.hpp"

#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_text/try.hpp"

namespace qel_analysis::montecarlo {

using error::AnalysisError;

std::expected<qel_motor::motor::SolidMotor, AnalysisError> dispersed_motor(
    const qel_motor::motor::SolidMotor& motor, double impulse_factor, double burn_time_factor) {
  // The negated form also refuses NaN, which fails the comparison with 0.
  if (!(impulse_factor > 0 && std::isfinite(impulse_factor))) {
    return std::unexpected(AnalysisError::OutOfRange{"impulse factor", impulse_factor});
  }
  if (!(burn_time_factor > 0 && std::isfinite(burn_time_factor))) {
    return std::unexpected(AnalysisError::OutOfRange{"burn-time factor", burn_time_factor});
  }
  const auto& curve = motor.curve();
  std::vector<double> times(curve.times_s().begin(), curve.times_s().end());
  std::vector<double> thrusts(curve.thrusts_n().begin(), curve.thrusts_n().end());
  // Impulse is thrust integrated over time, so times × fb and thrusts × fi/fb scale it by fi: fi
  // 1.1 and fb 0.9 give thrusts × 1.2222 over a burn 0.9 as long.
  const double thrust_factor = impulse_factor / burn_time_factor;
  for (double& t : times) t = t * burn_time_factor;
  for (double& f : thrusts) f = f * thrust_factor;
  QEL_TRY(scaled, qel_motor::curve::ThrustCurve::create(std::move(times), std::move(thrusts)));

  auto propellant = motor.propellant();
  // A column alternative has its mass scaled; every other alternative has its density scaled
  // instead, keeping the grains' shape.
  std::visit(
      [impulse_factor](auto& p) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(p)>, qel_motor::motor::PropellantColumn>) {
          p.mass_kg = p.mass_kg * impulse_factor;
        } else {
          p.density_kg_m3 = p.density_kg_m3 * impulse_factor;
        }
      },
      propellant);
  // Dry mass and nozzle are carried over from the nominal motor unchanged.
  QEL_TRY(rebuilt, qel_motor::motor::SolidMotor::create(std::move(scaled), std::move(propellant), motor.dry(),
                                                        motor.nozzle()));
  return rebuilt;
}

}  // namespace qel_analysis::montecarlo
