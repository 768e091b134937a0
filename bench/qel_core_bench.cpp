// Hot paths of the numerical core: table lookups, random steps, gravity, frames, attitude.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qel_core/interp.hpp"
#include "qel_core/random.hpp"

namespace {

using qel_core::interp::Beyond;
using qel_core::interp::Table1D;

Table1D drag_like_table(bool spline) {
  std::vector<double> mach, cd;
  for (int i = 0; i <= 60; ++i) {
    mach.push_back(0.1 * i);
    cd.push_back(0.4 + 0.3 * std::exp(-10.0 * (0.1 * i - 1.0) * (0.1 * i - 1.0)));
  }
  return *Table1D::create(mach, cd, spline, Beyond::Hold);
}

void lookup(benchmark::State& state, bool spline) {
  const Table1D table = drag_like_table(spline);
  double x = 0.0;
  for (auto _ : state) {
    auto r = table.lookup(x);
    benchmark::DoNotOptimize(r);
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
    auto rng = qel_core::random::SeededRng::for_stream(7, {i++, 4, 1});
    benchmark::DoNotOptimize(rng.next_u64());
    benchmark::DoNotOptimize(rng.next_u64());
  }
}
BENCHMARK(BM_SeededRngStream);

}  // namespace
