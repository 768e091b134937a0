// The ZIP reader: opening a large central directory, and inflating through EntryReader::read
// beside zlib's own inflate of the same stream, which the reader should keep pace with. The
// kept records of a design document that grow large, its extensions and the rows of its
// stored simulations: read from its text and from a parsed value beside parsing the same text
// into a value, which reading should stay within a few times of. The OpenRocket file gate:
// reading a real example whole, the byte scan that bounds a document before it is parsed,
// reading a document at the node limit, and the design of stages that all give one id.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../tests/support/zip_builder.hpp"
#include "qel_io/ork.hpp"
#include "qel_io/ork/extensions.hpp"
#include "qel_io/ork/simulations.hpp"
#include "qel_io/zip.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/value.hpp"
#include "qel_text/number.hpp"
#include "stored_branch.hpp"

namespace {

using qel_io::zip::Archive;

void BM_OpenDirectoryOf65535Entries(benchmark::State& state) {
  std::vector<zip_builder::Item> items;
  items.reserve(65535);
  for (int i = 0; i < 65535; ++i) {
    items.emplace_back("decals/texture-" + qel_text::number::integer(i) + ".png", "", 0);
  }
  const std::string bytes = zip_builder::build(items);
  for (auto _ : state) {
    auto archive = Archive::open(zip_builder::bytes_of(bytes));
    if (!archive || archive->entries().size() != 65535) state.SkipWithError("not opened");
    benchmark::DoNotOptimize(archive);
  }
}
BENCHMARK(BM_OpenDirectoryOf65535Entries)->Unit(benchmark::kMillisecond);

// 64 MiB of text that deflates about as well as a design document does.
const std::string& archive_of_64_mib() {
  static const std::string bytes = [] {
    std::string text;
    text.reserve(64 << 20);
    std::uint64_t x = 88172645463325252u;
    while (text.size() < (64u << 20)) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      text += "<datapoint>" + qel_text::number::integer(x % 100000) + "," +
              qel_text::number::integer((x >> 20) % 1000) + ",0.0,101325</datapoint>\n";
    }
    text.resize(64u << 20);
    return zip_builder::build({zip_builder::Item("rocket.ork", text)});
  }();
  return bytes;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both in one benchmark, so the ratio compares runs on the same machine under the same load.
// zlib inflates into new memory of the known size, as read must give new bytes too; the
// CRC-32 that read takes as it goes is timed alone beside them.
void BM_Inflate64MiBReadAgainstZlib(benchmark::State& state) {
  const std::string& bytes = archive_of_64_mib();
  auto archive = Archive::open(zip_builder::bytes_of(bytes));
  if (!archive) {
    state.SkipWithError("not opened");
    return;
  }
  const auto& entry = archive->entries().at(0);
  const auto* compressed = reinterpret_cast<const Bytef*>(bytes.data() + *archive->locate(0));
  double read_s = 0;
  double zlib_s = 0;
  double crc_s = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto reader = archive->open(0);
    auto out = reader->read(std::numeric_limits<std::uint64_t>::max());
    read_s += seconds_since(start);
    if (!out || out->size() != entry.size) state.SkipWithError("not read");
    benchmark::DoNotOptimize(out);
    out = {};

    start = std::chrono::steady_clock::now();
    std::unique_ptr<Bytef[]> plain(new Bytef[entry.size]);
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = const_cast<Bytef*>(compressed);
    s.avail_in = static_cast<uInt>(entry.compressed_size);
    s.next_out = plain.get();
    s.avail_out = static_cast<uInt>(entry.size);
    const int status = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    zlib_s += seconds_since(start);
    if (status != Z_STREAM_END) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(plain.get());

    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(crc32_z(0, plain.get(), entry.size));
    crc_s += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = 1000 * read_s / n;
  state.counters["zlib_ms"] = 1000 * zlib_s / n;
  state.counters["crc_ms"] = 1000 * crc_s / n;
  state.counters["zlib_over_read"] = zlib_s / read_s;
}
BENCHMARK(BM_Inflate64MiBReadAgainstZlib)->Unit(benchmark::kMillisecond);

// About 5 MB of kept elements nesting 50 deep, most of the content at the deeper levels: a
// node holds its members back until it knows its kind, at every level.
const std::string& deep_extension() {
  using qel_io::ork::document::Element;
  using qel_io::ork::document::Node;
  static const std::string text = [] {
    Element e{"leaf", {{"id", "x"}}, {Node::Text{"the innermost text"}}};
    for (int level = 0; level < 50; ++level) {
      Element outer{
          "level" + qel_text::number::integer(level), {{"id", qel_text::number::integer(level)}}, {}};
      for (int i = 0; i < 900; ++i) {
        outer.children.push_back(Node::Text{"\n  "});
        outer.children.push_back(
            Element{"p", {{"n", qel_text::number::integer(i)}}, {Node::Text{"0.0254 é"}}});
      }
      outer.children.push_back(Node(std::move(e)));
      e = std::move(outer);
    }
    qel_io::ork::extensions::Extensions x;
    x.openrocket.parts.push_back({"openrocket/rocket/stage[0]", std::move(e)});
    return qel_json::typed::to_compact(x);
  }();
  return text;
}

// Reads `text` as a T by the text reader and by the value reader, beside parsing it into a
// Value, all timed in one benchmark so the ratios compare runs under the same load. What each
// gives is released outside the timing.
template <class T>
void read_against_parse(benchmark::State& state, const std::string& text) {
  const qel_json::Value parsed = *qel_json::value::parse(text);
  double parse_s = 0;
  double text_s = 0;
  double value_s = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto value = qel_json::value::parse(text);
    parse_s += seconds_since(start);
    benchmark::DoNotOptimize(value);
    value = {};

    start = std::chrono::steady_clock::now();
    auto from_text = qel_json::typed::from_text<T>(text);
    text_s += seconds_since(start);
    if (!from_text) state.SkipWithError("not read from text");
    benchmark::DoNotOptimize(from_text);
    from_text = {};

    start = std::chrono::steady_clock::now();
    auto from_value = qel_json::typed::from_value<T>(parsed);
    value_s += seconds_since(start);
    if (!from_value) state.SkipWithError("not read from a value");
    benchmark::DoNotOptimize(from_value);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["mb"] = static_cast<double>(text.size()) / 1e6;
  state.counters["parse_ms"] = 1000 * parse_s / n;
  state.counters["text_ms"] = 1000 * text_s / n;
  state.counters["value_ms"] = 1000 * value_s / n;
  state.counters["text_over_parse"] = text_s / parse_s;
  state.counters["value_over_parse"] = value_s / parse_s;
}

void BM_ReadDeepExtensionAgainstParse(benchmark::State& state) {
  read_against_parse<qel_io::ork::extensions::Extensions>(state, deep_extension());
}
BENCHMARK(BM_ReadDeepExtensionAgainstParse)->Unit(benchmark::kMillisecond);

// A branch of about 20 MB of compact text: rows of 50 columns as OpenRocket records them,
// numbers of up to 17 digits with a few values not computed.
const std::string& branch_of_20_mb() {
  static const std::string text = [] {
    const std::size_t per_row = qel_json::typed::to_compact(bench_support::stored_branch(1000)).size() / 1000;
    return qel_json::typed::to_compact(bench_support::stored_branch((20u << 20) / per_row));
  }();
  return text;
}

void BM_ReadStoredBranch20MBAgainstParse(benchmark::State& state) {
  read_against_parse<qel_io::ork::simulations::StoredBranch>(state, branch_of_20_mb());
}
BENCHMARK(BM_ReadStoredBranch20MBAgainstParse)->Unit(benchmark::kMillisecond);

// Deployable payload.ork: a zip holding 1.6 MB of design document.
const std::string& deployable_payload() {
  static const std::string bytes = [] {
    const auto path =
        std::filesystem::path(__FILE__).parent_path() / "../tests/fixtures/ork/Deployable payload.ork";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void BM_ReadDeployablePayload(benchmark::State& state) {
  const auto bytes = zip_builder::bytes_of(deployable_payload());
  for (auto _ : state) {
    auto file = qel_io::ork::read(bytes);
    if (!file || !file->warnings.empty()) state.SkipWithError("not read cleanly");
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_ReadDeployablePayload)->Unit(benchmark::kMillisecond);

// The whole import after `read`: the design, its stored simulations and the extension walk.
void BM_DesignDeployablePayload(benchmark::State& state) {
  auto file = qel_io::ork::read(zip_builder::bytes_of(deployable_payload()));
  if (!file) {
    state.SkipWithError("not read");
    return;
  }
  for (auto _ : state) {
    auto d = qel_io::ork::design(file->value);
    if (!d.warnings.empty()) state.SkipWithError("not designed cleanly");
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_DesignDeployablePayload)->Unit(benchmark::kMillisecond);

void BM_ScanMarkupOfDeployablePayload(benchmark::State& state) {
  const auto unpacked = qel_io::ork::container::unpack_within(zip_builder::bytes_of(deployable_payload()),
                                                              qel_io::ork::container::budget);
  if (!unpacked) {
    state.SkipWithError("not unpacked");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qel_io::ork::document::scan_markup(unpacked->text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(unpacked->text.size()));
}
BENCHMARK(BM_ScanMarkupOfDeployablePayload)->Unit(benchmark::kMicrosecond);

// A root with its two attributes and 1,048,573 empty children: exactly the node limit.
void BM_ReadAtTheNodeLimit(benchmark::State& state) {
  std::string text = R"(<openrocket version="1.11" creator="bench">)";
  for (int i = 0; i < 1'048'573; ++i) text += "<a/>";
  text += "</openrocket>";
  for (auto _ : state) {
    auto file = qel_io::ork::read(zip_builder::bytes_of(text));
    if (!file) state.SkipWithError("not read");
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_ReadAtTheNodeLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

// Stages that all give one id, read and turned into the design: each after the first is
// renamed with the next free suffix.
void BM_DesignOfStagesRepeatingOneId(benchmark::State& state) {
  std::string text = R"(<openrocket version="1.11" creator="bench"><rocket><subcomponents>)";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "<stage><id>s</id></stage>";
  text += "</subcomponents></rocket></openrocket>";
  for (auto _ : state) {
    auto file = qel_io::ork::read(zip_builder::bytes_of(text));
    if (!file) {
      state.SkipWithError("not read");
      break;
    }
    auto d = qel_io::ork::design(file->value);
    if (d.value.rocket.stages.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("stages lost");
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_DesignOfStagesRepeatingOneId)
    ->Arg(5'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
