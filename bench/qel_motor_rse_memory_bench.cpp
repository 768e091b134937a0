// The peak memory of the RockSim reader on 255 MiB of line feeds against the same size of
// spaces: its line map must cost no more for a text of many lines. Each case reads in a child
// process of its own, so that its peak is its own; the peak counts the text itself.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "qel_motor/rse.hpp"

namespace {

constexpr std::size_t text_bytes = std::size_t{255} << 20;

void peak_memory(benchmark::State& state, char byte) {
  for (auto _ : state) {
    const pid_t child = fork();
    if (child < 0) {
      state.SkipWithError("fork failed");
      return;
    }
    if (child == 0) {
      const std::string text(text_bytes, byte);
      // A text of white space only is no document.
      _exit(qel_motor::rse::parse(text).has_value() ? 1 : 0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child failed");
      return;
    }
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  state.counters["text_MiB"] = static_cast<double>(text_bytes >> 20);
}

void BM_RsePeakMemoryLineFeeds(benchmark::State& state) { peak_memory(state, '\n'); }
BENCHMARK(BM_RsePeakMemoryLineFeeds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RsePeakMemorySpaces(benchmark::State& state) { peak_memory(state, ' '); }
BENCHMARK(BM_RsePeakMemorySpaces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
