// The ZIP reader: opening a large central directory, and inflating through EntryReader::read
// beside zlib's own inflate of the same stream, which the reader should keep pace with.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/zip_builder.hpp"
#include "qel_io/zip.hpp"
#include "qel_text/number.hpp"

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

}  // namespace
