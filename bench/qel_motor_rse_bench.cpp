// The RockSim reader against texts built to exhaust it: a document at the node limit is read
// whole, and texts far past it (one element with ten million attributes, ten million empty
// elements) are refused by the scan before the XML reader builds anything.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "qel_motor/rse.hpp"
#include "qel_text/number.hpp"

namespace {

// `head`, `count` pieces, then `tail`.
template <class Piece>
std::string repeated(std::string head, int count, Piece piece, std::string_view tail) {
  for (int i = 0; i < count; ++i) head += piece(i);
  head += tail;
  return head;
}

// One engine of 15 nodes, then empty elements up to exactly the limit.
const std::string& at_the_node_limit() {
  static const std::string text = repeated(
      "<engine-database>\n<engine code=\"E1\" mfg=\"AT\" dia=\"24\" len=\"70\" initWt=\"50\" propWt=\"20\">\n"
      "<data>\n<eng-data t=\"0\" f=\"10\"/>\n<eng-data t=\"1\" f=\"0\"/>\n</data>\n</engine>\n",
      static_cast<int>(qel_motor::rse::node_limit - 15), [](int) { return "<x/>"; }, "\n</engine-database>\n");
  return text;
}

// 129 MB: one element with ten million attributes.
const std::string& ten_million_attributes() {
  static const std::string text = repeated("<engine", 10'000'000, [](int i) {
    return " a" + qel_text::number::integer(std::uint64_t(i)) + "=\"1\"";
  }, "/>");
  return text;
}

// 40 MB: ten million empty elements in a root.
const std::string& ten_million_elements() {
  static const std::string text = repeated("<r>", 10'000'000, [](int) { return "<a/>"; }, "</r>");
  return text;
}

void parse_each_time(benchmark::State& state, const std::string& text, bool reads) {
  for (auto _ : state) {
    auto parsed = qel_motor::rse::parse(text);
    if (parsed.has_value() != reads) state.SkipWithError(reads ? "refused" : "read");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RseReadAtTheNodeLimit(benchmark::State& state) { parse_each_time(state, at_the_node_limit(), true); }
BENCHMARK(BM_RseReadAtTheNodeLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RseRefuseTenMillionAttributes(benchmark::State& state) {
  parse_each_time(state, ten_million_attributes(), false);
}
BENCHMARK(BM_RseRefuseTenMillionAttributes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RseRefuseTenMillionElements(benchmark::State& state) {
  parse_each_time(state, ten_million_elements(), false);
}
BENCHMARK(BM_RseRefuseTenMillionElements)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
