// Reading a design document of about 20 MB, mostly a stored simulation's rows and a kept
// element tree, beside parsing the same text into a JSON value.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "qel_format/document.hpp"
#include "qel_format/read.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/value.hpp"
#include "qel_text/number.hpp"
#include "stored_branch.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// About 16 MB of rows of 50 columns, numbers of up to 17 digits with a few not computed, and
// about 4 MB of kept elements.
const std::string& document_of_20_mb() {
  static const std::string text = [] {
    using namespace qel_io::ork;
    simulations::StoredResults results;
    results.branches.push_back(bench_support::stored_branch(16000));
    simulations::StoredSimulation simulation;
    simulation.name = "Flight 1";
    simulation.results = std::move(results);

    document::Element tree{"level", {{"id", "0"}}, {}};
    for (int i = 0; i < 20000; ++i) {
      document::Element part{"part", {{"n", qel_text::number::integer(i)}, {"unit", "m"}}, {}};
      part.children.push_back(document::Node::Text{"\n    "});
      part.children.push_back(document::Element{"length", {}, {document::Node::Text{"0.0254"}}});
      part.children.push_back(document::Element{"name", {}, {document::Node::Text{"Ring é " + qel_text::number::integer(i)}}});
      tree.children.push_back(document::Node(std::move(part)));
    }

    qel_format::DesignFile doc;
    doc.provenance = {"bench", "1", {}, {}};
    doc.simulations.push_back(std::move(simulation));
    doc.extensions.openrocket.sections.push_back({"openrocket/rocket", std::move(tree)});
    return qel_json::typed::to_compact(doc);
  }();
  return text;
}

void BM_ReadJson20MBAgainstParse(benchmark::State& state) {
  const std::string& text = document_of_20_mb();
  double parse_s = 0;
  double read_s = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto value = qel_json::value::parse(text);
    parse_s += seconds_since(start);
    if (!value) state.SkipWithError("not parsed");
    benchmark::DoNotOptimize(value);
    value = {};

    start = std::chrono::steady_clock::now();
    auto read = qel_format::read_json(text);
    read_s += seconds_since(start);
    if (!read) state.SkipWithError(read.error().to_string().c_str());
    benchmark::DoNotOptimize(read);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["mb"] = static_cast<double>(text.size()) / 1e6;
  state.counters["parse_ms"] = 1000 * parse_s / n;
  state.counters["read_ms"] = 1000 * read_s / n;
  state.counters["read_over_parse"] = read_s / parse_s;
}
BENCHMARK(BM_ReadJson20MBAgainstParse)->Unit(benchmark::kMillisecond);

}  // namespace
