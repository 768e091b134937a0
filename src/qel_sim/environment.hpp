#pragma once
// Where a flight happens: the earth at the launch site, the air and its motion. A value:
// copying it copies the earth and shares the atmosphere and the wind.
#include <expected>
#include <memory>
#include <type_traits>
#include <utility>

#include "qel_atmos/air.hpp"
#include "qel_atmos/wind.hpp"
#include "qel_core/earth.hpp"
#include "qel_sim/error.hpp"

namespace qel_sim::environment {

using error::SimError;

class Environment {
 public:
  // The WGS84 earth at the site (ellipsoidal gravity, rotation on), the US Standard
  // Atmosphere 1976 and calm air; the earth's refusal comes back as the core case.
  static std::expected<Environment, SimError> standard(double latitude_rad, double longitude_rad,
                                                       double height_m);

  // The same environment with another wind; the previous wind's reference is released.
  // A null wind stands for calm air.
  static Environment with_wind(Environment environment, std::shared_ptr<const qel_atmos::wind::Wind> wind);
  template <typename W>
    requires std::is_base_of_v<qel_atmos::wind::Wind, std::remove_cvref_t<W>>
  static Environment with_wind(Environment environment, W&& wind) {
    return with_wind(std::move(environment),
                     std::make_shared<const std::remove_cvref_t<W>>(std::forward<W>(wind)));
  }

  // The same environment with other air; a null atmosphere stands for the standard one.
  static Environment with_atmosphere(Environment environment,
                                     std::shared_ptr<const qel_atmos::air::Atmosphere> atmosphere);

  // The same environment on another earth (another gravity model at the same site).
  static Environment with_earth(Environment environment, qel_core::earth::Earth earth);

  const qel_core::earth::Earth& earth() const { return earth_; }
  const std::shared_ptr<const qel_atmos::air::Atmosphere>& atmosphere() const { return atmosphere_; }
  const std::shared_ptr<const qel_atmos::wind::Wind>& wind() const { return wind_; }
  // Subtracted from an ellipsoidal height to give the height above sea level at which the
  // air and the wind are asked; 0 in the standard environment.
  double sea_level_offset_m() const { return sea_level_offset_m_; }

 private:
  Environment(qel_core::earth::Earth earth, std::shared_ptr<const qel_atmos::air::Atmosphere> atmosphere,
              std::shared_ptr<const qel_atmos::wind::Wind> wind);

  qel_core::earth::Earth earth_;
  std::shared_ptr<const qel_atmos::air::Atmosphere> atmosphere_;
  std::shared_ptr<const qel_atmos::wind::Wind> wind_;
  double sea_level_offset_m_ = 0;
};

}  // namespace qel_sim::environment
