// Hot paths of the flight environment: what one derivative evaluation asks of the world.
#include <benchmark/benchmark.h>

#include "qel_sim/environment.hpp"

namespace {

using qel_sim::environment::Environment;

void BM_EnvironmentQuery(benchmark::State& state) {
  const Environment env = Environment::with_wind(
      *Environment::standard(0.55, -1.85, 1400.0),
      *qel_atmos::wind::ConstantWind::create(6.0, 2.2));
  Eigen::Vector3d p(30.0, -80.0, 0.0);
  for (auto _ : state) {
    const auto where = env.earth().frame().geodetic_from_enu(p);
    const double h = where->height_m - env.sea_level_offset_m();
    auto air = env.atmosphere()->air(h);
    auto wind = env.wind()->wind(h);
    auto g = env.earth().gravity_enu_mps2(p);
    auto coriolis = env.earth().rotation_acceleration_enu_mps2(Eigen::Vector3d(5.0, 1.0, 200.0));
    benchmark::DoNotOptimize(air);
    benchmark::DoNotOptimize(wind);
    benchmark::DoNotOptimize(g);
    benchmark::DoNotOptimize(coriolis);
    p[2] += 5.3;
    if (p[2] > 3.0e4) p[2] = 0.0;
  }
}
BENCHMARK(BM_EnvironmentQuery);

}  // namespace
