/*
 * Computes the US Standard Atmosphere 1976 layer table once per model in the constructor: base
 * temperatures from the lapse rates, base pressures by the hydrostatic formulas, then the values
 * at the standard's top. create validates the inputs and the derived top before returning a model.
 * sample converts geometric altitude to geopotential, finds the layer or the isothermal extension
 * above the top, and derives the air's properties.
 */
#include "qel_atmos/ussa76.hpp"

#include <cmath>

#include "qel_atmos/air.hpp"
#include "qel_text/number.hpp"

namespace qel_atmos::ussa76 {

namespace {

// The standard's molecular-weight ratio M/M0 from 80 km to 86 km at 0.5 km steps.
constexpr std::array<double, 13> molecular_weight_ratios = {1.000000, 0.999996, 0.999989, 0.999971, 0.999941,
                                                            0.999909, 0.999870, 0.999829, 0.999786, 0.999741,
                                                            0.999694, 0.999641, 0.999579};

// Linear between the 0.5 km entries; 1 up to 80 km, and the last entry from 86 km. For example,
// 80250 m gives steps = 0.5 and (1.0 + 0.999996)/2 = 0.999998.
double molecular_weight_ratio(double altitude_m) {
  if (altitude_m <= 80000.0) return 1.0;
  if (altitude_m >= 86000.0) return molecular_weight_ratios[12];
  const double steps = (altitude_m - 80000.0) / 500.0;
  int i = static_cast<int>(std::floor(steps));
  // Keeps i + 1 within the 13 entries.
  if (i > 11) i = 11;
  const double t = steps - i;
  return molecular_weight_ratios[i] + (molecular_weight_ratios[i + 1] - molecular_weight_ratios[i]) * t;
}

}  // namespace

double sutherland_viscosity_pa_s(double temperature_k) {
  // For example, 288.15 K gives 1.458e-6·288.15^1.5/398.55 ≈ 1.789e-5 Pa·s.
  return sutherland_beta * std::pow(temperature_k, 1.5) / (temperature_k + sutherland_s);
}

Ussa76::Ussa76() : Ussa76(0.0, 101325.0) {}

// The offset shifts the sea-level temperature and so every base temperature. Base pressures chain
// from the sea-level pressure by factors of temperature alone, so every pressure is proportional
// to it; fitted_standard relies on this.
Ussa76::Ussa76(double temperature_offset_k, double sea_level_pressure_pa)
    : temperature_offset_k_(temperature_offset_k), sea_level_pressure_pa_(sea_level_pressure_pa) {
  const double g = hydrostatic_k_per_m;
  base_temperatures_k_[0] = 288.15 + temperature_offset_k;
  base_pressures_pa_[0] = sea_level_pressure_pa;
  for (int i = 0; i + 1 < layers; ++i) {
    const double thickness = base_geopotential_m[i + 1] - base_geopotential_m[i];
    const double lapse = lapse_k_per_m[i];
    base_temperatures_k_[i + 1] = base_temperatures_k_[i] + lapse * thickness;
    // Layers 1 and 4 have zero lapse and need the exponential form to avoid dividing by the lapse.
    if (lapse != 0.0) {
      base_pressures_pa_[i + 1] =
          base_pressures_pa_[i] * std::pow(base_temperatures_k_[i] / base_temperatures_k_[i + 1], g / lapse);
    } else {
      base_pressures_pa_[i + 1] = base_pressures_pa_[i] * std::exp(-g * thickness / base_temperatures_k_[i]);
    }
  }
  // The last layer runs on to the top of the standard.
  const double t6 = base_temperatures_k_[6];
  const double lapse6 = lapse_k_per_m[6];
  top_geopotential_m_ = standard_top_geopotential_m;
  // The last lapse is −0.002, so only the power form applies. With no offset this gives 214.65 −
  // 0.002·13852.05 ≈ 186.95 K.
  top_temperature_k_ = t6 + lapse6 * (standard_top_geopotential_m - base_geopotential_m[6]);
  top_pressure_pa_ = base_pressures_pa_[6] * std::pow(t6 / top_temperature_k_, g / lapse6);
}

std::expected<Ussa76, AtmosError> Ussa76::create(double temperature_offset_k, double sea_level_pressure_pa) {
  // Checked before construction so that the derived table is not computed from NaN or infinity.
  if (!std::isfinite(temperature_offset_k)) {
    return std::unexpected(AtmosError::Domain{
        "temperature offset (K), which must keep every temperature above 0 K", temperature_offset_k});
  }
  if (!std::isfinite(sea_level_pressure_pa) || !(sea_level_pressure_pa > 0.0)) {
    return std::unexpected(AtmosError::Domain{"sea-level pressure (Pa)", sea_level_pressure_pa});
  }
  // Lapses add linearly, so the top temperature is about 186.95 K plus the offset. Any offset at
  // or below about −186.95 K is therefore rejected just below.
  Ussa76 model(temperature_offset_k, sea_level_pressure_pa);
  // The coldest air of the model is at the top of the standard and above it.
  if (!(model.top_temperature_k_ > 0.0)) {
    return std::unexpected(AtmosError::Domain{
        "temperature offset (K), which must keep every temperature above 0 K", temperature_offset_k});
  }
  // The layers' pressures must neither overflow nor vanish.
  if (!std::isfinite(model.top_pressure_pa_) || !(model.top_pressure_pa_ > 0.0)) {
    return std::unexpected(AtmosError::Domain{"sea-level pressure (Pa)", sea_level_pressure_pa});
  }
  return model;
}

std::expected<air::Air, AtmosError> Ussa76::sample(double altitude_m) const {
  const double z = altitude_m;
  if (!std::isfinite(z) || z <= -earth_radius_m) {
    return std::unexpected(AtmosError::Domain{"geometric altitude (m)", z});
  }
  const double g = hydrostatic_k_per_m;
  // Geopotential height from geometric altitude with the standard's radius.
  const double h = z * earth_radius_m / (z + earth_radius_m);

  double tm;
  double p;
  // Above the top the temperature stays at the top's, and pressure falls exponentially.
  if (h > top_geopotential_m_) {
    tm = top_temperature_k_;
    p = top_pressure_pa_ * std::exp(-g * (h - top_geopotential_m_) / tm);
  } else {
    int b = 0;
    // Searches from the highest layer down. A negative h, including below −5 km, falls to layer 0,
    // whose lapse continues downward.
    for (int i = layers - 1; i > 0; --i) {
      if (h >= base_geopotential_m[i]) {
        b = i;
        break;
      }
    }
    const double tb = base_temperatures_k_[b];
    const double hb = base_geopotential_m[b];
    const double lapse = lapse_k_per_m[b];
    tm = tb + lapse * (h - hb);
    if (lapse == 0.0) {
      p = base_pressures_pa_[b] * std::exp(-g * (h - hb) / tb);
    } else {
      p = base_pressures_pa_[b] * std::pow(tb / tm, g / lapse);
    }
  }

  air::Air out;
  // The molecular-scale temperature tm drives density and the speed of sound. The kinetic
  // temperature, tm times the ratio, is reported and feeds viscosity.
  out.temperature_k = tm * molecular_weight_ratio(z);
  out.pressure_pa = p;
  out.density_kg_m3 = p / (tm * gas_constant);
  out.speed_of_sound_m_s = std::sqrt(gamma_r * tm);
  out.viscosity_pa_s = sutherland_viscosity_pa_s(out.temperature_k);
  // Coverage is judged on geometric altitude; −5 km to 86 km inclusive counts as Inside.
  out.coverage = z < -5000.0   ? qel_core::interp::Coverage::Below
                 : z > 86000.0 ? qel_core::interp::Coverage::Above
                               : qel_core::interp::Coverage::Inside;
  return out;
}

std::string Ussa76::to_string() const {
  return "Ussa76 { temperature_offset_k: " + qel_text::number::debug(temperature_offset_k_) +
         ", sea_level_pressure_pa: " + qel_text::number::debug(sea_level_pressure_pa_) + " }";
}

}  // namespace qel_atmos::ussa76
