// The supersonic body: cone flows, one shock-expansion query, and the whole table a model
// builds once per run from such queries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numbers>
#include <vector>

#include "qel_aero/shock_expansion.hpp"

namespace {

using namespace qel_aero::shock_expansion;
using qel_design::shapes::Conical;
using qel_design::shapes::Ogive;
using qel_design::shapes::Profile;

constexpr double pi = std::numbers::pi;
constexpr double bench_radius = 0.05;
constexpr double bench_aref = pi * bench_radius * bench_radius;

// Argument: half-angle in degrees, at Mach 2.
void BM_ConeFlow(benchmark::State& state) {
  const double half_angle = static_cast<double>(state.range(0)) * pi / 180.0;
  for (auto _ : state) {
    auto flow = cone_flow(2.0, half_angle);
    benchmark::DoNotOptimize(flow);
  }
}
BENCHMARK(BM_ConeFlow)->Arg(5)->Arg(15)->Arg(30)->Unit(benchmark::kMicrosecond);

// A 5-calibre tangent ogive, a 16-calibre tube and a boattail; or, for the boattail's own
// correlation, the same with the boattail replaced by a cylinder.
std::vector<BodySegment> rocket_segments(bool boattail) {
  const Curved tail = Curved{*Profile::transition(Conical{}, false, 0.06, bench_radius, 0.04)};
  return {Curved{*Profile::nose(Ogive{1.0}, 0.5, bench_radius)}, Cylinder{1.6, bench_radius},
          boattail ? BodySegment{tail} : BodySegment{Cylinder{0.06, bench_radius}}};
}

void BM_SegmentSlopes(benchmark::State& state) {
  const ShockExpansionBody body = *ShockExpansionBody::create(rocket_segments(true), 10);
  for (auto _ : state) {
    auto slopes = body.segment_slopes(2.0, bench_aref);
    benchmark::DoNotOptimize(slopes);
  }
}
BENCHMARK(BM_SegmentSlopes)->Unit(benchmark::kMicrosecond);

// The table of a typical rocket: Mach 5 down the twentieths to where the method first fails,
// then 64 bisection rounds toward that edge; each point asks the body and its boattail's.
void BM_SupersonicBodyBuild(benchmark::State& state) {
  std::int64_t queries = 0;
  for (auto _ : state) {
    const ShockExpansionBody body = *ShockExpansionBody::create(rocket_segments(true), 10);
    const ShockExpansionBody forebody = *ShockExpansionBody::create(rocket_segments(false), 10);
    const auto shares_at = [&](double mach) {
      queries += 2;
      return body.segment_slopes(mach, bench_aref).has_value() &&
             forebody.segment_slopes(mach, bench_aref).has_value();
    };
    int first = 101;  // the lowest grid point that works so far, in twentieths
    while (first > 24 && shares_at(static_cast<double>(first - 1) / 20.0)) --first;
    if (first > 24 && first <= 100) {
      double lo = first - 1, hi = first;
      for (int round = 0; round < 64; ++round) {
        const double mid = (lo + hi) / 2.0;
        if (!(mid > lo && mid < hi)) break;
        (shares_at(mid / 20.0) ? hi : lo) = mid;
      }
    }
    benchmark::DoNotOptimize(first);
  }
  state.counters["queries"] =
      benchmark::Counter(static_cast<double>(queries), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SupersonicBodyBuild)->Unit(benchmark::kMillisecond);

}  // namespace
