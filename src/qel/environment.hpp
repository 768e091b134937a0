#pragma once
// The facade's launch environments: the flight simulation's environment, made from a launch site
// given in degrees, then changed by a gravity model or a constant wind. Copying an environment
// shares its atmosphere and wind.
#include <expected>

#include "qel/error.hpp"
#include "qel_core/angles.hpp"
#include "qel_core/earth.hpp"
#include "qel_sim/environment.hpp"

namespace qel::environment {

using error::Error;
using Environment = qel_sim::environment::Environment;

using qel_core::angles::radians_per_degree;

// The standard environment at a site: latitude (degrees, positive north) at most 90 from the
// equator, longitude (degrees, positive east) and elevation (m) finite.
std::expected<Environment, Error> create(double latitude_deg, double longitude_deg, double elevation_m);

// The same site, ellipsoid and rotation setting with another gravity model; the atmosphere and
// the wind are kept.
std::expected<Environment, Error> with_gravity(Environment environment,
                                               const qel_core::earth::GravityModel& model);

// A constant wind of `speed_m_s` blowing from `from_deg` (degrees clockwise from true north) in
// place of the environment's wind.
std::expected<Environment, Error> with_constant_wind(Environment environment, double speed_m_s,
                                                     double from_deg);

}  // namespace qel::environment
