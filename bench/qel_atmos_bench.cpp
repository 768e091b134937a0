// Hot paths of the atmosphere: the air and the wind at a height, asked at every derivative
// evaluation of a flight.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qel_atmos/air.hpp"
#include "qel_atmos/wind.hpp"

namespace {

using qel_atmos::air::Atmosphere;
using qel_atmos::air::AtmosphereModel;

void BM_StandardAtmosphereAir(benchmark::State& state) {
  // The model is held through the `Atmosphere` base, so each call goes through that interface.
  const std::shared_ptr<const Atmosphere> atmosphere = std::make_shared<const AtmosphereModel>();
  double z = 0.0;
  for (auto _ : state) {
    auto air = atmosphere->air(z);
    benchmark::DoNotOptimize(air);
    z += 97.0;
    // Height steps 97 m up to 100 km, then restarts at −1000 m, so heights below sea level are
    // also asked.
    if (z > 1.0e5) z = -1000.0;
  }
}
BENCHMARK(BM_StandardAtmosphereAir);

void BM_SoundingAtmosphereAir(benchmark::State& state) {
  std::vector<qel_atmos::profile::SoundingLevel> levels;
  for (int i = 0; i < 40; ++i) {
    qel_atmos::profile::SoundingLevel level;
    // The 40 levels span 300 m to 19,800 m, cooling from 290 K to 165.2 K.
    level.height_msl_m = 300.0 + 500.0 * i;
    level.temperature_k = 290.0 - 3.2 * i;
    level.relative_humidity = 0.8 - 0.015 * i;
    // Only the lowest level states a pressure.
    if (i == 0) level.pressure_pa = 97000.0;
    levels.push_back(level);
  }
  const std::shared_ptr<const Atmosphere> atmosphere =
      std::make_shared<const AtmosphereModel>(*qel_atmos::profile::SoundingProfile::create(levels, 0.6));
  double z = 0.0;
  for (auto _ : state) {
    auto air = atmosphere->air(z);
    benchmark::DoNotOptimize(air);
    z += 97.0;
    // The sweep runs from −500 m to 30 km, past the top level at 19.8 km.
    if (z > 3.0e4) z = -500.0;
  }
}
BENCHMARK(BM_SoundingAtmosphereAir);

void BM_ConstantWind(benchmark::State& state) {
  const std::shared_ptr<const qel_atmos::wind::Wind> wind =
      std::make_shared<const qel_atmos::wind::ConstantWind>(*qel_atmos::wind::ConstantWind::create(7.5, 4.0));
  double z = 0.0;
  for (auto _ : state) {
    auto v = wind->wind(z);
    benchmark::DoNotOptimize(v);
    // Height is never reset and grows without bound.
    z += 13.0;
  }
}
BENCHMARK(BM_ConstantWind);

}  // namespace
