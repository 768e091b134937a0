// Hot paths of the aerodynamics: what each drag and normal-force query of a flight asks.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "qel_aero/table.hpp"
#include "qel_text/number.hpp"

namespace {

using qel_aero::table::DragTable;

// A header and `rows` rows, or more rows until the text is at least `bytes` long.
std::string csv_rows(std::size_t rows, std::size_t bytes = 0) {
  std::string text = "mach,cd\n";
  for (std::size_t i = 0; i < rows || text.size() < bytes; ++i) {
    const double mach = static_cast<double>(i) * 0.001;
    text += qel_text::number::plain(mach) + "," + qel_text::number::plain(0.45 + 0.1 * mach / (1.0 + mach)) + "\n";
  }
  return text;
}

void BM_DragTableLookup(benchmark::State& state) {
  const DragTable table = *DragTable::from_csv(csv_rows(static_cast<std::size_t>(state.range(0))));
  double mach = 0.0;
  for (auto _ : state) {
    auto found = table.lookup(false, mach);
    benchmark::DoNotOptimize(found);
    mach += 0.0137;
    if (mach > 4.9) mach = 0.0;
  }
}
BENCHMARK(BM_DragTableLookup)->Arg(20)->Arg(200)->Arg(5000);

// Outside text: linear in its length; a 10 MB table reads in well under a second.
void BM_DragCsvRead10MB(benchmark::State& state) {
  const std::string text = csv_rows(0, 10'000'000);
  for (auto _ : state) {
    auto table = qel_aero::table::parse_mach_csv(text);
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_DragCsvRead10MB)->Unit(benchmark::kMillisecond);

}  // namespace
