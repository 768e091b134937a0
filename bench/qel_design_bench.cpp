// Hot paths of the design model: the mass-property arithmetic that the flight runs at every
// derivative evaluation, and the profile evaluation that quadratures and the aerodynamics call.
#include <benchmark/benchmark.h>

#include <vector>

#include "qel_design/fins.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/shapes.hpp"

namespace {

using Eigen::Vector3d;
using qel_design::mass::MassProperties;

// Mass m sits at (0.001z, -0.002z, -z); the inertia diagonal scales with m (0.5m, 0.6m, 0.02m)
// while the small products of inertia stay fixed, so for m = 2.5 the diagonal is 1.25, 1.5, 0.05.
MassProperties sample(double m, double z) {
  MassProperties p;
  p.mass_kg = m;
  p.cg_m = Vector3d(0.001 * z, -0.002 * z, -z);
  // The comma initializer fills row by row, and each off-diagonal value appears at its mirrored
  // position, so the matrix is symmetric.
  p.inertia_kg_m2 << 0.5 * m, -0.001, 0.002, -0.001, 0.6 * m, -0.003, 0.002, -0.003, 0.02 * m;
  return p;
}

void BM_CombinePair(benchmark::State& state) {
  const MassProperties a = sample(2.5, 0.8), b = sample(0.9, 1.6);
  for (auto _ : state) {
    auto c = MassProperties::combine(a, b);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CombinePair);

// A vehicle's placed components folded together.
void BM_CombineList(benchmark::State& state) {
  std::vector<MassProperties> parts;
  // Part i has mass 0.1 + 0.05i at depth 0.1i; with Arg(4) the masses are 0.1, 0.15, 0.2, 0.25 at
  // depths 0 to 0.3.
  for (int i = 0; i < state.range(0); ++i) parts.push_back(sample(0.1 + 0.05 * i, 0.1 * i));
  for (auto _ : state) {
    auto c = MassProperties::combine(parts);
    benchmark::DoNotOptimize(c);
  }
}
// Four and sixteen parts show how the fold's cost grows with the list length.
BENCHMARK(BM_CombineList)->Arg(4)->Arg(16);

void BM_InertiaAbout(benchmark::State& state) {
  const MassProperties a = sample(2.5, 0.8);
  const Vector3d origin = Vector3d::Zero();
  for (auto _ : state) {
    auto t = a.inertia_about(origin);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_InertiaAbout);

void BM_Rotated(benchmark::State& state) {
  const MassProperties a = sample(2.5, 0.8);
  // The raw vector has norm sqrt(0.01 + 0.04 + 0.09 + 0.81) = sqrt(0.95), about 0.975, so it is
  // normalized before use as a rotation.
  const Eigen::Vector4d q = Eigen::Vector4d(0.1, -0.2, 0.3, 0.9).normalized();
  for (auto _ : state) {
    auto r = a.rotated(q);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Rotated);

void BM_WithoutPart(benchmark::State& state) {
  const MassProperties part = sample(0.3, 1.2);
  // The whole is built from this very part, so without_part and with_part_moved work on a part
  // that is really inside it.
  const MassProperties whole = MassProperties::combine(sample(2.5, 0.8), part);
  for (auto _ : state) {
    auto r = whole.without_part(part);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_WithoutPart);

void BM_WithPartMoved(benchmark::State& state) {
  const MassProperties part = sample(0.3, 1.2);
  const MassProperties whole = MassProperties::combine(sample(2.5, 0.8), part);
  const Vector3d offset(0.0, 0.0, 0.05);
  for (auto _ : state) {
    auto r = whole.with_part_moved(part, offset);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_WithPartMoved);

void BM_PrincipalMoments(benchmark::State& state) {
  const MassProperties a = sample(2.5, 0.8);
  for (auto _ : state) {
    auto m = a.principal_moments_kg_m2();
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_PrincipalMoments);

void profile_eval(benchmark::State& state, const qel_design::shapes::NoseShape& shape) {
  const auto profile = *qel_design::shapes::Profile::transition(shape, false, 0.3, 0.0, 0.05);
  double z = 0.0;
  for (auto _ : state) {
    auto r = profile.radius_and_slope(z);
    benchmark::DoNotOptimize(r);
    z += 0.00731;
    // Subtracting 0.3 instead of resetting to zero lets the sample points drift across the range
    // rather than repeating one fixed cycle.
    if (z > 0.3) z -= 0.3;
  }
}
void BM_ProfileOgive(benchmark::State& state) { profile_eval(state, qel_design::shapes::Ogive{1.0}); }
void BM_ProfileHaack(benchmark::State& state) { profile_eval(state, qel_design::shapes::Haack{0.0}); }
BENCHMARK(BM_ProfileOgive);
BENCHMARK(BM_ProfileHaack);

// Chords of a freeform fin, once per quadrature node of the fin integrals.
void BM_FreeformChords(benchmark::State& state) {
  const qel_design::fins::FinPlanform fin =
      qel_design::fins::Freeform{{{0, 0}, {0.05, 0.1}, {0.1, 0.02}, {0.15, 0.1}, {0.2, 0}}, {}};
  // The chord buffer lives outside the loop and chords_at writes into it, so its storage is reused
  // across calls.
  std::vector<qel_design::fins::Chord> chords;
  double y = 0.0;
  for (auto _ : state) {
    fin.chords_at(y, chords);
    benchmark::DoNotOptimize(chords.data());
    y += 0.0037;
    if (y > 0.1) y -= 0.1;
  }
}
BENCHMARK(BM_FreeformChords);

}  // namespace
