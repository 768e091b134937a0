/*
 * Makes and changes launch environments for the facade. `create` turns the site from degrees into
 * radians, checks it through the core's geodesy, and builds the standard environment.
 * `with_gravity` rebuilds the Earth from the current ellipsoid, site and rotation with the new
 * model, then swaps it in. `with_constant_wind` builds a constant wind and swaps it in. Every
 * component error passes up unchanged through `QEL_TRY`.
 */
#include "qel/environment.hpp"

#include <cmath>
#include <utility>

#include "qel_atmos/wind.hpp"
#include "qel_core/geodesy.hpp"
#include "qel_text/try.hpp"

namespace qel::environment {

std::expected<Environment, Error> create(double latitude_deg, double longitude_deg, double elevation_m) {
  // For example, 45° times `radians_per_degree` gives about 0.785 rad.
  const double latitude_rad = latitude_deg * radians_per_degree;
  const double longitude_rad = longitude_deg * radians_per_degree;
  // Checked here, so that a bad site is the core's error rather than the simulation's.
  QEL_TRY_VOID(qel_core::geodesy::check_geodetic(latitude_rad, longitude_rad, elevation_m));
  QEL_TRY(standard, Environment::standard(latitude_rad, longitude_rad, elevation_m));
  return standard;
}

std::expected<Environment, Error> with_gravity(Environment environment,
                                               const qel_core::earth::GravityModel& model) {
  const auto& earth = environment.earth();
  const auto& site = earth.frame();
  // Only the gravity model changes; the normal, the site coordinates and the rotation are taken
  // from the current Earth.
  QEL_TRY(rebuilt, qel_core::earth::Earth::create(earth.normal(), site.latitude_rad(), site.longitude_rad(),
                                                  site.height_m(), model, earth.rotation()));
  return Environment::with_earth(std::move(environment), std::move(rebuilt));
}

std::expected<Environment, Error> with_constant_wind(Environment environment, double speed_m_s,
                                                     double from_deg) {
  // A non-finite direction is refused here, in degrees, before conversion would hand a NaN or
  // infinity to the wind. The speed is left for `ConstantWind::create` to check.
  if (!std::isfinite(from_deg)) return std::unexpected(Error::domain("wind direction, degrees", from_deg));
  QEL_TRY(wind, qel_atmos::wind::ConstantWind::create(speed_m_s, from_deg * radians_per_degree));
  return Environment::with_wind(std::move(environment), std::move(wind));
}

}  // namespace qel::environment
