/*
 * Builds a SoundingProfile from measured levels and samples air from it. create validates the
 * levels, derives each level's geopotential height scaled by the latitude's normal gravity, fills
 * missing pressures hydrostatically, and fits one standard atmosphere to the lowest level and one
 * to the highest. It also records the top level's vapour fraction and the wind. sample turns a
 * height into geopotential and either interpolates between the two bracketing levels or, outside
 * them, samples the fitted standard through beyond; moist_air turns the temperature, pressure and
 * vapour pressure into the Air. The per-level vectors run in parallel by level index, and
 * humidities_ is empty when no humidity was given.
 */
#include "qel_atmos/profile.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "qel_atmos/air.hpp"
#include "qel_core/gravity.hpp"
#include "qel_text/number.hpp"

namespace qel_atmos::profile {

namespace {

using qel_core::interp::Coverage;

// Per kilomole, so the molar masses below in kg/kmol give density in kg/m³. Dry air at 288.15 K
// and 101325 Pa gives 101325·28.9644/(288.15·8314.32) ≈ 1.225 kg/m³.
constexpr double universal_gas = 8314.32;  // J/(kmol·K)
// Dividing latitude gravity by this makes the gravity ratio 1 wherever normal gravity equals the
// standard's.
constexpr double standard_gravity = 9.80665;

// Geometric altitude in the standard whose own geopotential height is H (H < r0).
double standard_altitude(double geopotential_m) {
  // Inverts the H = r0·z/(r0 + z) used by Ussa76::sample, so sampling the standard at the result
  // gives back geopotential H. For example, H = 10000 gives z ≈ 10015.76 m.
  return geopotential_m * ussa76::earth_radius_m / (ussa76::earth_radius_m - geopotential_m);
}

// Pressure at the upper level from the lower one, temperature linear in geopotential height.
double hydrostatic_pressure(double p_lower, double t_lower, double t_upper, double h_lower, double h_upper) {
  const double g = ussa76::hydrostatic_k_per_m;
  // An isothermal layer needs the exponential form, because the lapse below would be zero and
  // divide g by zero.
  if (t_upper == t_lower) return p_lower * std::exp(-g * (h_upper - h_lower) / t_lower);
  const double lapse = (t_upper - t_lower) / (h_upper - h_lower);
  // For example, 288.15 K to 281.65 K over 1000 m' gives a lapse of −0.0065, and
  // 101325·(288.15/281.65)^(−5.256) ≈ 89875 Pa.
  return p_lower * std::pow(t_lower / t_upper, g / lapse);
}

// A standard atmosphere whose temperature and pressure at geopotential H are the given ones.
std::expected<Ussa76, AtmosError> fitted_standard(double geopotential_m, double temperature_k,
                                                  double pressure_pa) {
  // The negated test also rejects NaN; at H ≥ r0 the denominator of standard_altitude would be
  // zero or negative.
  if (!(geopotential_m < ussa76::earth_radius_m)) {
    return std::unexpected(AtmosError::Domain{"geopotential altitude (m')", geopotential_m});
  }
  const double z = standard_altitude(geopotential_m);
  auto standard = Ussa76().sample(z);
  if (!standard) return std::unexpected(standard.error());
  // For example, a level at H = 0 with 293.15 K gives an offset of +5 K.
  const double offset_k = temperature_k - standard->temperature_k;
  // The pressure at the level depends on the offset, so the ratio must be taken from the shifted
  // model at 101325 Pa and not from the unshifted one.
  auto shifted = Ussa76::create(offset_k, 101325.0);
  if (!shifted) return std::unexpected(shifted.error());
  auto at_level = shifted->sample(z);
  if (!at_level) return std::unexpected(at_level.error());
  // Every pressure of the model scales with the sea-level pressure.
  return Ussa76::create(offset_k, 101325.0 * (pressure_pa / at_level->pressure_pa));
}

}  // namespace

double saturation_vapour_pressure_pa(double temperature_k) {
  const double t = temperature_k - 273.15;
  // At or below −243.12 °C the Magnus denominator is zero or negative, so no vapour is returned.
  if (t <= -243.12) return 0.0;
  // For example, 20 °C gives 611.2·exp(17.62·20/263.12) ≈ 2333 Pa.
  return 611.2 * std::exp(17.62 * t / (t + 243.12));
}

air::Air moist_air(double temperature_k, double pressure_pa, double vapour_pressure_pa, Coverage coverage) {
  const double t = temperature_k;
  const double p = pressure_pa;
  // No vapour means dry air even where the pressure has vanished.
  const double x = vapour_pressure_pa > 0.0 ? std::min(vapour_pressure_pa / p, 1.0) : 0.0;
  // Mixes molar mass and cp/R linearly in the mole fraction. With cp/R 3.5 for dry air and 4 for
  // vapour, γ = cp/(cp − R) is 1.4 for dry air and 4/3 for pure vapour.
  const double molar_mass = 18.01528 * x + 28.9644 * (1.0 - x);
  const double cp_over_r = 4.0 * x + 3.5 * (1.0 - x);
  const double gamma = cp_over_r / (cp_over_r - 1.0);
  air::Air out;
  out.temperature_k = t;
  out.pressure_pa = p;
  out.density_kg_m3 = p * molar_mass / (t * universal_gas);
  // Dry air at 288.15 K gives sqrt(288.15·1.4·8314.32/28.9644) ≈ 340.3 m/s.
  out.speed_of_sound_m_s = std::sqrt(t * gamma * universal_gas / molar_mass);
  // Viscosity follows temperature alone; the vapour fraction does not change it.
  out.viscosity_pa_s = ussa76::sutherland_viscosity_pa_s(t);
  out.coverage = coverage;
  return out;
}

namespace {

// One level's own values.
std::expected<void, AtmosError> check_level(const SoundingLevel& level) {
  // Heights must lie above −r0 because the geopotential formula divides by z + r0.
  if (!std::isfinite(level.height_msl_m) || level.height_msl_m <= -ussa76::earth_radius_m) {
    return std::unexpected(AtmosError::Domain{"sounding height (m)", level.height_msl_m});
  }
  // The negated comparison also rejects NaN.
  if (!std::isfinite(level.temperature_k) || !(level.temperature_k > 0.0)) {
    return std::unexpected(AtmosError::Domain{"sounding temperature (K)", level.temperature_k});
  }
  // Optional quantities are checked only where present. The negated comparisons reject NaN, and
  // both bounds of the humidity are allowed.
  if (level.pressure_pa && (!std::isfinite(*level.pressure_pa) || !(*level.pressure_pa > 0.0))) {
    return std::unexpected(AtmosError::Domain{"sounding pressure (Pa)", *level.pressure_pa});
  }
  if (level.relative_humidity && (!(*level.relative_humidity >= 0.0) || !(*level.relative_humidity <= 1.0))) {
    return std::unexpected(
        AtmosError::Domain{"relative humidity (fraction, 0 to 1)", *level.relative_humidity});
  }
  // A speed of −0 passes, since −0 < 0 is false.
  if (level.wind_speed_m_s && (!std::isfinite(*level.wind_speed_m_s) || *level.wind_speed_m_s < 0.0)) {
    return std::unexpected(AtmosError::Domain{"wind speed (m/s)", *level.wind_speed_m_s});
  }
  if (level.wind_direction_from_rad && !std::isfinite(*level.wind_direction_from_rad)) {
    return std::unexpected(AtmosError::Domain{"wind direction (rad)", *level.wind_direction_from_rad});
  }
  return {};
}

// The levels and the latitude, up to the lowest level's pressure.
std::expected<void, AtmosError> check_levels(const std::vector<SoundingLevel>& levels, double latitude_rad) {
  // Tested first, so every later access to levels[0] has a level to read.
  if (levels.empty()) return std::unexpected(AtmosError::NoLevels{});
  // An infinite latitude is caught by the magnitude test, and NaN by isnan.
  if (std::isnan(latitude_rad) || std::fabs(latitude_rad) > std::numbers::pi / 2.0) {
    return std::unexpected(AtmosError::Domain{"sounding latitude (rad)", latitude_rad});
  }
  // Each level's own values are checked before the heights' order, so a bad value is reported even
  // when the heights are also out of order.
  for (const SoundingLevel& level : levels) {
    auto checked = check_level(level);
    if (!checked) return checked;
  }
  for (std::size_t k = 1; k < levels.size(); ++k) {
    // The negation also rejects equal heights. The error names k, the upper level of the pair.
    if (!(levels[k - 1].height_msl_m < levels[k].height_msl_m)) {
      return std::unexpected(AtmosError::HeightsNotIncreasing{k});
    }
  }
  // level_pressures starts its chain from this pressure.
  if (!levels[0].pressure_pa) return std::unexpected(AtmosError::NoSurfacePressure{});
  return {};
}

// Which optional quantities the levels give.
struct Given {
  // True when every level gives the relative humidity.
  bool humidity = false;
  // True when every level gives both a wind speed and a wind direction.
  bool wind = false;
};

// An optional quantity is given on every level or on none; a wind needs both its speed and its
// direction.
std::expected<Given, AtmosError> given_on_every_level(const std::vector<SoundingLevel>& levels) {
  struct Optional {
    std::string_view quantity;
    bool (*given)(const SoundingLevel&);
  };
  // Captureless lambdas convert to the function pointer in Optional. The table's order fixes the
  // meaning of the on_all indices: 0 humidity, 1 speed, 2 direction.
  const Optional optionals[] = {
      {"relative humidity", [](const SoundingLevel& l) { return l.relative_humidity.has_value(); }},
      {"wind speed", [](const SoundingLevel& l) { return l.wind_speed_m_s.has_value(); }},
      {"wind direction", [](const SoundingLevel& l) { return l.wind_direction_from_rad.has_value(); }},
  };
  bool on_all[3] = {true, true, true};
  for (int q = 0; q < 3; ++q) {
    const auto given = optionals[q].given;
    const bool any = std::any_of(levels.begin(), levels.end(), given);
    // A quantity absent from every level is simply not given; once one level gives it, every level
    // must.
    if (!any) {
      on_all[q] = false;
      continue;
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
      // Reports the first level lacking it. For example, humidity on levels 0 and 2 only gives
      // MissingOnLevel{1, "relative humidity"}.
      if (!given(levels[i])) return std::unexpected(AtmosError::MissingOnLevel{i, optionals[q].quantity});
    }
  }
  // For example, speeds on every level but no directions gives MissingOnLevel{0, "wind
  // direction"}.
  if (on_all[1] != on_all[2]) {
    return std::unexpected(AtmosError::MissingOnLevel{0, on_all[1] ? "wind direction" : "wind speed"});
  }
  // Speed's flag stands for the wind, since it equals direction's flag here.
  return Given{on_all[0], on_all[1]};
}

// Every level's pressure: the given ones, strictly decreasing upward, and the missing ones filled
// hydrostatically from the level beneath.
std::expected<std::vector<double>, AtmosError> level_pressures(const std::vector<SoundingLevel>& levels,
                                                               const std::vector<double>& temperatures_k,
                                                               const std::vector<double>& geopotentials_m) {
  std::vector<double> pressures_pa;
  // check_levels has ensured this value exists. Pressure index i matches level index i.
  pressures_pa.push_back(*levels[0].pressure_pa);
  for (std::size_t i = 1; i < levels.size(); ++i) {
    const double beneath = pressures_pa[i - 1];
    if (levels[i].pressure_pa) {
      const double p = *levels[i].pressure_pa;
      // Compares with the pressure beneath, whether that was given or filled; an equal pressure is
      // rejected.
      if (!(p < beneath)) return std::unexpected(AtmosError::PressureNotDecreasing{i, p, beneath});
      pressures_pa.push_back(p);
    } else {
      // Uses the previous level's pressure, so filled pressures chain upward through consecutive
      // missing levels.
      const double p = hydrostatic_pressure(beneath, temperatures_k[i - 1], temperatures_k[i],
                                            geopotentials_m[i - 1], geopotentials_m[i]);
      // Rejects a filled pressure that came out zero, NaN or not below the one beneath.
      if (!(p > 0.0) || !(p < beneath)) {
        return std::unexpected(AtmosError::PressureNotDecreasing{i, p, beneath});
      }
      pressures_pa.push_back(p);
    }
  }
  return pressures_pa;
}

LayeredWind layered_wind(const std::vector<SoundingLevel>& levels, WindInterpolation interpolation) {
  LayeredWind layered;
  layered.interpolation = interpolation;
  for (const SoundingLevel& level : levels) {
    // Dereferences both wind values unchecked; create calls this only when given->wind, which
    // guarantees them on every level.
    layered.levels.push_back({level.height_msl_m, *level.wind_speed_m_s, *level.wind_direction_from_rad});
  }
  return layered;
}

}  // namespace

std::expected<SoundingProfile, AtmosError> SoundingProfile::create(std::vector<SoundingLevel> levels,
                                                                   double latitude_rad,
                                                                   WindInterpolation wind_interpolation) {
  auto checked = check_levels(levels, latitude_rad);
  if (!checked) return std::unexpected(checked.error());
  const auto given = given_on_every_level(levels);
  if (!given) return std::unexpected(given.error());

  SoundingProfile profile;
  profile.latitude_rad_ = latitude_rad;
  profile.wind_interpolation_ = wind_interpolation;
  profile.gravity_ratio_ =
      qel_core::gravity::NormalGravity::wgs84().surface_gravity_mps2(latitude_rad) / standard_gravity;
  profile.radius_m_ = ussa76::earth_radius_m;
  const double scale = profile.radius_m_ * profile.gravity_ratio_;
  const std::size_t n = levels.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double z = levels[i].height_msl_m;
    profile.heights_m_.push_back(z);
    // H = z·r0·ratio/(z + r0), which is the standard's own formula scaled by the gravity ratio.
    // With a ratio of 1, z = 10015.76 m gives H ≈ 10000.
    profile.geopotentials_m_.push_back(z * scale / (z + profile.radius_m_));
    profile.temperatures_k_.push_back(levels[i].temperature_k);
    // humidities_ stays empty when humidity is not given; sample and beyond test that.
    if (given->humidity) profile.humidities_.push_back(*levels[i].relative_humidity);
  }
  // Needs the temperatures and geopotentials pushed by the loop above.
  auto pressures = level_pressures(levels, profile.temperatures_k_, profile.geopotentials_m_);
  if (!pressures) return std::unexpected(pressures.error());
  profile.pressures_pa_ = std::move(*pressures);

  // Each fitted standard gives the end level's temperature and pressure at that level's
  // geopotential height. This joins the outer air to the sounding at its ends.
  auto below =
      fitted_standard(profile.geopotentials_m_[0], profile.temperatures_k_[0], profile.pressures_pa_[0]);
  if (!below) return std::unexpected(below.error());
  auto above = fitted_standard(profile.geopotentials_m_[n - 1], profile.temperatures_k_[n - 1],
                               profile.pressures_pa_[n - 1]);
  if (!above) return std::unexpected(above.error());
  profile.below_ = *below;
  profile.above_ = *above;

  if (given->humidity) {
    const double e =
        profile.humidities_[n - 1] * saturation_vapour_pressure_pa(profile.temperatures_k_[n - 1]);
    // The top level's vapour mole fraction, capped at 1; beyond carries it upward above the
    // sounding.
    profile.top_vapour_fraction_ = std::min(e / profile.pressures_pa_[n - 1], 1.0);
  }
  if (given->wind) profile.wind_ = layered_wind(levels, wind_interpolation);
  // Moved last, because layered_wind above still reads the levels.
  profile.levels_ = std::move(levels);
  return profile;
}

std::expected<air::Air, AtmosError> SoundingProfile::beyond(const Ussa76& model, double geopotential_m,
                                                            bool above) const {
  // The negation rejects NaN; H ≥ r0 has no standard altitude.
  if (!std::isfinite(geopotential_m) || !(geopotential_m < ussa76::earth_radius_m)) {
    return std::unexpected(AtmosError::Domain{"geopotential altitude (m')", geopotential_m});
  }
  // Samples the model at the standard altitude with the same geopotential, not at the caller's
  // geometric height.
  auto standard = model.sample(standard_altitude(geopotential_m));
  if (!standard) return std::unexpected(standard.error());
  const double t = standard->temperature_k;
  const double p = standard->pressure_pa;
  double vapour = 0.0;
  if (above) {
    // Above the sounding the top's vapour fraction is kept, but never more than saturation at the
    // model's colder temperature.
    vapour = std::min(p * top_vapour_fraction_, saturation_vapour_pressure_pa(t));
  } else if (!humidities_.empty()) {
    // Below the sounding the lowest level's relative humidity is kept.
    vapour = humidities_[0] * saturation_vapour_pressure_pa(t);
  }
  return moist_air(t, p, vapour, above ? Coverage::Above : Coverage::Below);
}

std::expected<air::Air, AtmosError> SoundingProfile::sample(double height_msl_m) const {
  const double z = height_msl_m;
  if (!std::isfinite(z)) return std::unexpected(AtmosError::Domain{"height (m)", z});
  // The geopotential below divides by z + r0.
  if (z <= -radius_m_) return std::unexpected(AtmosError::Domain{"geometric height (m)", z});
  const double h = z * (radius_m_ * gravity_ratio_) / (z + radius_m_);

  const std::size_t n = heights_m_.size();
  // The comparisons are strict, so heights equal to an end level take the interior path.
  if (z < heights_m_[0]) return beyond(below_, h, false);
  if (z > heights_m_[n - 1]) return beyond(above_, h, true);

  // z is between the end heights here, so upper_bound reaches the end only when z equals the top
  // height. It never returns begin, which keeps f = g − 1 valid.
  const auto next = std::upper_bound(heights_m_.begin(), heights_m_.end(), z);
  if (next == heights_m_.end()) {
    // Exactly at the highest level: its own values.
    const double t = temperatures_k_[n - 1];
    const double rh = humidities_.empty() ? 0.0 : humidities_[n - 1];
    return moist_air(t, pressures_pa_[n - 1], rh * saturation_vapour_pressure_pa(t), Coverage::Inside);
  }
  const std::size_t g = static_cast<std::size_t>(next - heights_m_.begin());
  const std::size_t f = g - 1;
  const double t_weight =
      std::clamp((h - geopotentials_m_[f]) / (geopotentials_m_[g] - geopotentials_m_[f]), 0.0, 1.0);
  const double tf = temperatures_k_[f];
  const double tg = temperatures_k_[g];
  const double t = tf + t_weight * (tg - tf);
  const double e = (tg - tf) / tf;
  // With temperature linear in H, ln(p/pf) is proportional to ln(T/tf) = ln(1 + w·e). For example,
  // tf = 288.15, tg = 281.65 and w = 0.5 give a fraction of ≈ 0.497 of the log-pressure change.
  // log1p keeps small e accurate, and e = 0 falls back to plain w.
  const double fraction = e == 0.0 ? t_weight : std::log1p(t_weight * e) / std::log1p(e);
  const double p = pressures_pa_[f] * std::exp(std::log(pressures_pa_[g] / pressures_pa_[f]) * fraction);
  double vapour = 0.0;
  if (!humidities_.empty()) {
    // Relative humidity is linear in the same weight. Vapour pressure uses saturation at the
    // interpolated temperature.
    const double rh = humidities_[f] + t_weight * (humidities_[g] - humidities_[f]);
    vapour = rh * saturation_vapour_pressure_pa(t);
  }
  return moist_air(t, p, vapour, Coverage::Inside);
}

std::string SoundingProfile::to_string() const {
  // Reports only the level count, latitude and wind interpolation, not the level data.
  return "SoundingProfile { levels: " + qel_text::number::integer(levels_.size()) +
         ", latitude_rad: " + qel_text::number::debug(latitude_rad_) +
         ", wind_interpolation: " + wind::to_string(wind_interpolation_) + " }";
}

}  // namespace qel_atmos::profile
