// The RockSim reader against texts built to exhaust it: a document at the node limit is read
// whole; texts far past it (one element with ten million attributes, ten million empty
// elements, the same in UTF-16) are refused before the XML reader builds anything; and engines
// under deep nesting, with the limits raised past it, are read in time linear in the depth.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "qel_motor/rse.hpp"
#include "qel_motor/rse/internal.hpp"
#include "qel_text/number.hpp"
#include "support/utf16.hpp"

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
      static_cast<int>(qel_motor::rse::node_limit - 15), [](int) { return "<x/>"; },
      "\n</engine-database>\n");
  return text;
}

// 129 MB: one element with ten million attributes.
const std::string& ten_million_attributes() {
  static const std::string text = repeated(
      "<engine", 10'000'000,
      [](int i) { return " a" + qel_text::number::integer(std::uint64_t(i)) + "=\"1\""; }, "/>");
  return text;
}

// 40 MB: ten million empty elements in a root.
const std::string& ten_million_elements() {
  static const std::string text = repeated("<r>", 10'000'000, [](int) { return "<a/>"; }, "</r>");
  return text;
}

// 80 MB: ten million empty elements in an element whose UTF-16LE name begins with a quotation
// mark's byte, which hid them from the byte scan.
const std::string& ten_million_elements_utf16() {
  namespace u = support::utf16;
  static const std::string text = u::le(u::in_quote_named(u::repeated(u"<b/>", 10'000'000)));
  return text;
}

void parse_each_time(benchmark::State& state, const std::string& text, bool reads,
                     const qel_motor::rse::Limits& limits = {}) {
  for (auto _ : state) {
    auto parsed = qel_motor::rse::parse_within(text, limits);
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

void BM_RseRefuseTenMillionElementsInUtf16(benchmark::State& state) {
  parse_each_time(state, ten_million_elements_utf16(), false);
}
BENCHMARK(BM_RseRefuseTenMillionElementsInUtf16)->Unit(benchmark::kMillisecond)->Iterations(3);

// N levels of elements, N empty engines at the bottom (each refused for want of a code), and the
// N end tags, read with the limits raised past them: whether an engine lies inside another
// costs the same at any depth, so the time grows with N, not N squared.
void BM_RseEnginesUnderDeepNesting(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string text = repeated(
                               repeated(
                                   "<r>", n, [](int) { return "<a>"; }, ""),
                               n, [](int) { return "<engine/>"; }, "") +
                           repeated("", n, [](int) { return "</a>"; }, "</r>");
  const qel_motor::rse::Limits raised{qel_motor::rse::node_limit, static_cast<std::size_t>(n) + 1, true};
  parse_each_time(state, text, false, raised);
  state.SetComplexityN(n);
}
BENCHMARK(BM_RseEnginesUnderDeepNesting)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(60'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
