// The facade's builder: every part added gets a default id unique in the whole tree, so adding
// many parts of one kind must not cost a walk of the tree per id it tries.
#include <benchmark/benchmark.h>

#include "qel/rocket.hpp"

namespace {

void BM_AddTubes(benchmark::State& state) {
  const qel::rocket::Tube tube{0.2, 0.002, std::nullopt, qel::rocket::material("carbon_fiber").value(),
                               "Tube"};
  for (auto _ : state) {
    auto rocket = qel::rocket::Rocket::create("R", 0.05).value();
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      if (!rocket.add_tube(tube)) state.SkipWithError("refused");
    }
    benchmark::DoNotOptimize(rocket);
  }
}
BENCHMARK(BM_AddTubes)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace
