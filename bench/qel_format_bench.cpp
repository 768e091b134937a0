// Reading a design document of about 20 MB, mostly a stored simulation's rows and a kept
// element tree, beside parsing the same text into a JSON value; reading a container of 50 MiB
// in 1,000 attachments, and checking 100,000 attachments' names.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qel_format/container.hpp"
#include "qel_format/document.hpp"
#include "qel_format/read.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/value.hpp"
#include "qel_text/number.hpp"
#include "stored_branch.hpp"
#include "support/zip_builder.hpp"

namespace {

// Elapsed seconds on the monotonic steady clock, used to time two parts of one iteration
// separately.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// About 16 MB of rows of 50 columns, numbers of up to 17 digits with a few not computed, and
// about 4 MB of kept elements.
const std::string& document_of_20_mb() {
  // A static built by a lambda on the first call, so building the document is never counted in any
  // timed loop.
  static const std::string text = [] {
    using namespace qel_io::ork;
    simulations::StoredResults results;
    results.branches.push_back(bench_support::stored_branch(16000));
    simulations::StoredSimulation simulation;
    simulation.name = "Flight 1";
    simulation.results = std::move(results);

    document::Element tree{"level", {{"id", "0"}}, {}};
    // 20,000 part elements, each with a whitespace text node, a length and a name carrying a
    // non-ASCII letter, so text handling sees escapes and multibyte characters.
    for (int i = 0; i < 20000; ++i) {
      document::Element part{"part", {{"n", qel_text::number::integer(i)}, {"unit", "m"}}, {}};
      part.children.push_back(document::Node::Text{"\n    "});
      part.children.push_back(document::Element{"length", {}, {document::Node::Text{"0.0254"}}});
      part.children.push_back(
          document::Element{"name", {}, {document::Node::Text{"Ring é " + qel_text::number::integer(i)}}});
      tree.children.push_back(document::Node(std::move(part)));
    }

    qel_format::DesignFile doc;
    doc.provenance = {"bench", "1", {}, {}};
    doc.simulations.push_back(std::move(simulation));
    doc.extensions.openrocket.sections.push_back({"openrocket/rocket", std::move(tree)});
    // The compact text is what both value::parse and read_json consume below.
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
    // SkipWithError ends the loop only at its next check, so the read half of this iteration still
    // runs.
    if (!value) state.SkipWithError("not parsed");
    benchmark::DoNotOptimize(value);
    // The parsed value is released between the two timed spans, so neither its teardown nor its
    // memory falls into the read timing.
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
  // Reported as a plain ratio: for example, a 40 ms parse and a 100 ms read give 2.5.
  state.counters["read_over_parse"] = read_s / parse_s;
}
BENCHMARK(BM_ReadJson20MBAgainstParse)->Unit(benchmark::kMillisecond);

// 1,000 attachments of 52,429 bytes of logged rows (DEFLATE), beside a small design.
const std::string& container_of_50_mib() {
  static const std::string archive = [] {
    std::vector<zip_builder::Item> items;
    // A small design entry with every list empty sits beside the logs.
    items.emplace_back(
        "design.qel",
        R"({"format":"qel-design","version":"0.2","provenance":{"tool":"t","tool_version":"1"},)"
        R"("rocket":{"stages":[]},"motors":{"configurations":[]},)"
        R"("recovery":{"devices":[],"separations":[],"unread":[],"unread_separations":[]},)"
        R"("simulations":[],"extensions":{},"source_files":[]})");
    for (int i = 0; i < 1000; ++i) {
      std::string rows;
      // Row k is "k,a,b" with x = (k+1)·2654435761·(i+1) in wrapping 64-bit arithmetic, a = x mod
      // 100,000 and b = (x >> 20) mod 9,973, so each attachment's rows differ.
      for (std::uint64_t k = 0; rows.size() < 52'429; ++k) {
        const std::uint64_t x = (k + 1) * 2654435761u * static_cast<std::uint64_t>(i + 1);
        rows += qel_text::number::integer(k) + "," + qel_text::number::integer(x % 100'000) + "," +
                qel_text::number::integer((x >> 20) % 9'973) + "\n";
      }
      // Truncation may cut a row in half, but it fixes every log at exactly 52,429 bytes,
      // 52,429,000 in all, the figure reported below.
      rows.resize(52'429);
      items.emplace_back("logs/flight-" + qel_text::number::integer(i) + ".csv", std::move(rows));
    }
    return zip_builder::build(items);
  }();
  return archive;
}

void BM_ReadContainer50MiB(benchmark::State& state) {
  const std::string& archive = container_of_50_mib();
  for (auto _ : state) {
    auto opened = qel_format::container::read(zip_builder::bytes_of(archive));
    if (!opened) state.SkipWithError(opened.error().to_string().c_str());
    benchmark::DoNotOptimize(opened);
  }
  state.counters["archive_mb"] = static_cast<double>(archive.size()) / 1e6;
  // Throughput counts only the uncompressed log bytes, not the design entry or the archive size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1000 * 52'429);
}
BENCHMARK(BM_ReadContainer50MiB)->Unit(benchmark::kMillisecond);

// Names of a flight archive: folders, accents and mixed case, all distinct.
void BM_CheckNames100000(benchmark::State& state) {
  std::vector<std::string> names;
  names.reserve(100'000);
  for (int i = 0; i < 100'000; ++i) {
    // i / 1000 gives 100 folders of 1,000 names each; i = 12345 lands in folder "Vol 12" as
    // run-12345.CSV.
    names.push_back("Vol " + qel_text::number::integer(i / 1000) +
                    "/Caf\xC3\xA9-Stra\xC3\x9F"
                    "e/run-" +
                    qel_text::number::integer(i) + ".CSV");
  }
  for (auto _ : state) {
    // Every iteration checks all 100,000 names from scratch.
    auto checked = qel_format::container::check_names(names);
    if (!checked) state.SkipWithError(checked.error().to_string().c_str());
    benchmark::DoNotOptimize(checked);
  }
}
BENCHMARK(BM_CheckNames100000)->Unit(benchmark::kMillisecond);

}  // namespace
