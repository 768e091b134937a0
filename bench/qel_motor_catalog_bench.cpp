// A catalog lookup as the facade makes one: the document parsed anew, the name found, and
// the motor built from its held curve text.
#include <benchmark/benchmark.h>

#include "qel_motor/catalog.hpp"

namespace {

using qel_motor::catalog::Catalog;

void BM_CatalogParse(benchmark::State& state) {
  for (auto _ : state) {
    auto catalog = Catalog::bundled();
    benchmark::DoNotOptimize(catalog);
  }
}
BENCHMARK(BM_CatalogParse)->Unit(benchmark::kMicrosecond);

void BM_CatalogFind(benchmark::State& state) {
  for (auto _ : state) {
    auto catalog = Catalog::bundled();
    if (!catalog) {
      state.SkipWithError("the catalog does not parse");
      return;
    }
    auto search = catalog->find("i175");
    benchmark::DoNotOptimize(search.next());
    benchmark::DoNotOptimize(search.next());
  }
}
BENCHMARK(BM_CatalogFind)->Unit(benchmark::kMicrosecond);

void BM_CatalogMotor(benchmark::State& state) {
  for (auto _ : state) {
    auto catalog = Catalog::bundled();
    if (!catalog) {
      state.SkipWithError("the catalog does not parse");
      return;
    }
    auto search = catalog->find("H170M");  // the longest curve text, read by the XML reader
    const auto* found = search.next();
    auto motor = found->bundled_motor();
    benchmark::DoNotOptimize(motor);
  }
}
BENCHMARK(BM_CatalogMotor)->Unit(benchmark::kMicrosecond);

}  // namespace
