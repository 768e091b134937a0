// Hot paths of the numerical core: table lookups, random steps, gravity, frames, attitude.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qel_core/attitude.hpp"
#include "qel_core/earth.hpp"
#include "qel_core/interp.hpp"
#include "qel_core/random.hpp"

namespace {

using qel_core::interp::Beyond;
using qel_core::interp::Table1D;

// Builds 61 knots at 0.0, 0.1, …, 6.0 with a value of 0.4 plus a bump of height 0.3 centred at
// 1.0, where the exponent is zero; at 0.5 the bump has fallen to 0.3·exp(-2.5), about 0.025.
Table1D drag_like_table(bool spline) {
  std::vector<double> mach, cd;
  for (int i = 0; i <= 60; ++i) {
    mach.push_back(0.1 * i);
    cd.push_back(0.4 + 0.3 * std::exp(-10.0 * (0.1 * i - 1.0) * (0.1 * i - 1.0)));
  }
  // The sweep in lookup runs past both ends of these knots, so Beyond::Hold decides the results
  // outside them.
  return *Table1D::create(mach, cd, spline, Beyond::Hold);
}

void lookup(benchmark::State& state, bool spline) {
  const Table1D table = drag_like_table(spline);
  double x = 0.0;
  for (auto _ : state) {
    auto r = table.lookup(x);
    benchmark::DoNotOptimize(r);
    // A step of 0.0137 is not a multiple of the 0.1 knot spacing, so lookups land at shifting
    // offsets inside intervals; wrapping from above 6.5 to -0.2 sends some inputs below the first
    // knot and some above the last.
    x += 0.0137;
    if (x > 6.5) x = -0.2;
  }
}

void BM_Table1DLinearLookup(benchmark::State& state) { lookup(state, false); }
void BM_Table1DSplineLookup(benchmark::State& state) { lookup(state, true); }
BENCHMARK(BM_Table1DLinearLookup);
BENCHMARK(BM_Table1DSplineLookup);

void BM_SeededRngStream(benchmark::State& state) {
  std::uint64_t i = 0;
  for (auto _ : state) {
    // A new generator is derived each iteration with a different first stream component, so the
    // timing covers stream setup plus two draws, not steady generation.
    auto rng = qel_core::random::SeededRng::for_stream(7, {i++, 4, 1});
    benchmark::DoNotOptimize(rng.next_u64());
    benchmark::DoNotOptimize(rng.next_u64());
  }
}
BENCHMARK(BM_SeededRngStream);

using qel_core::earth::Earth;
using qel_core::earth::EarthRotation;
using qel_core::earth::GravityModel;

void gravity(benchmark::State& state, const GravityModel& model) {
  const Earth earth = *Earth::create(qel_core::gravity::NormalGravity::wgs84(), 0.55, -1.85, 1400.0, model,
                                     EarthRotation::On);
  Eigen::Vector3d p(120.0, -340.0, 0.0);
  for (auto _ : state) {
    auto g = earth.gravity_enu_mps2(p);
    benchmark::DoNotOptimize(g);
    // The third coordinate climbs 3.7 per iteration and resets to 0 above 3.0e4, so each model is
    // timed over a range of heights rather than one repeated point.
    p[2] += 3.7;
    if (p[2] > 3.0e4) p[2] = 0.0;
  }
}
void BM_GravityEllipsoidal(benchmark::State& state) { gravity(state, GravityModel::Ellipsoidal{}); }
void BM_GravityVertical(benchmark::State& state) { gravity(state, GravityModel::Vertical{}); }
void BM_GravityVerticalTaylor(benchmark::State& state) { gravity(state, GravityModel::VerticalTaylor{}); }
BENCHMARK(BM_GravityEllipsoidal);
BENCHMARK(BM_GravityVertical);
BENCHMARK(BM_GravityVerticalTaylor);

void BM_CoriolisAcceleration(benchmark::State& state) {
  const Earth earth = *Earth::wgs84(0.55, -1.85, 1400.0);
  Eigen::Vector3d v(10.0, -20.0, 150.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(earth.rotation_acceleration_enu_mps2(v));
    // Changing the velocity each iteration keeps the call from being hoisted out of the loop as a
    // constant.
    v[2] += 0.5;
  }
}
BENCHMARK(BM_CoriolisAcceleration);

void BM_GeodeticFromEnu(benchmark::State& state) {
  const Earth earth = *Earth::wgs84(0.55, -1.85, 1400.0);
  Eigen::Vector3d p(120.0, -340.0, 0.0);
  for (auto _ : state) {
    auto g = earth.frame().geodetic_from_enu(p);
    benchmark::DoNotOptimize(g);
    p[2] += 3.7;
    if (p[2] > 3.0e4) p[2] = 0.0;
  }
}
BENCHMARK(BM_GeodeticFromEnu);

void BM_QuaternionDerivative(benchmark::State& state) {
  // The squares of these components sum to about 0.99999, so the quaternion is close to unit
  // length.
  qel_core::attitude::Quaternion q(0.01, 0.02, -0.03, 0.9993);
  Eigen::Vector3d w(0.1, -0.2, 3.0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qel_core::attitude::quaternion_derivative(q, w));
    // w changes each iteration for the same reason v does in the Coriolis benchmark above.
    w[2] += 1e-3;
  }
}
BENCHMARK(BM_QuaternionDerivative);

}  // namespace
