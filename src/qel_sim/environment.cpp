/*
 * Builds and rebuilds `Environment` values. `standard` makes a WGS84 earth at the site and pairs
 * it with the standard atmosphere model and a calm wind. Each `with_` function takes an
 * environment by value, replaces one member and returns it, so the caller's own copy is untouched.
 * A null wind or atmosphere handed to a `with_` function is replaced by the same default
 * `standard` uses, so neither pointer is left null by these functions.
 */
#include "qel_sim/environment.hpp"

namespace qel_sim::environment {

namespace {

// Each call allocates a fresh constant wind whose two components are both zero.
std::shared_ptr<const qel_atmos::wind::Wind> calm() {
  return std::make_shared<const qel_atmos::wind::ConstantWind>(
      *qel_atmos::wind::ConstantWind::create(0.0, 0.0));
}

}  // namespace

Environment::Environment(qel_core::earth::Earth earth,
                         std::shared_ptr<const qel_atmos::air::Atmosphere> atmosphere,
                         std::shared_ptr<const qel_atmos::wind::Wind> wind)
    : earth_(std::move(earth)), atmosphere_(std::move(atmosphere)), wind_(std::move(wind)) {}

std::expected<Environment, SimError> Environment::standard(double latitude_rad, double longitude_rad,
                                                           double height_m) {
  auto earth = qel_core::earth::Earth::wgs84(latitude_rad, longitude_rad, height_m);
  // The earth's refusal of the site is wrapped as the `Core` case through `SimError`'s implicit
  // constructor.
  if (!earth) return std::unexpected(SimError(earth.error()));
  return Environment(std::move(*earth), std::make_shared<const qel_atmos::air::AtmosphereModel>(), calm());
}

Environment Environment::with_wind(Environment environment,
                                   std::shared_ptr<const qel_atmos::wind::Wind> wind) {
  environment.wind_ = wind ? std::move(wind) : calm();
  return environment;
}

Environment Environment::with_atmosphere(Environment environment,
                                         std::shared_ptr<const qel_atmos::air::Atmosphere> atmosphere) {
  environment.atmosphere_ =
      atmosphere ? std::move(atmosphere) : std::make_shared<const qel_atmos::air::AtmosphereModel>();
  return environment;
}

Environment Environment::with_earth(Environment environment, qel_core::earth::Earth earth) {
  environment.earth_ = std::move(earth);
  return environment;
}

}  // namespace qel_sim::environment
