// component: qel_io
// Opens arbitrary bytes as a ZIP archive and reads every entry through a 1 MiB limit, once
// whole and once in two pieces. Nothing may crash or read outside the input, no output may
// pass the limit, and the two readings must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "qel_io/zip.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint64_t limit = 1 << 20;
constexpr std::uint64_t first_piece = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel_io::zip;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  auto archive = Archive::open(bytes);
  if (!archive) return 0;
  check(archive->directory_offset() <= size);
  const auto& entries = archive->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto located = archive->locate(i);
    if (located) check(*located <= size && entries[i].compressed_size <= size - *located);
    auto whole_reader = archive->open(i);
    if (!whole_reader) continue;
    check(located.has_value());
    auto whole = whole_reader->read(limit);
    if (whole) {
      check(whole->size() <= limit);
      check(whole_reader->finished() ? whole->size() == entries[i].size : whole->size() == limit);
    }

    auto pieces_reader = archive->open(i);
    check(pieces_reader.has_value());
    auto first = pieces_reader->read(first_piece);
    if (!first) {
      check(!whole);
      continue;
    }
    check(first->size() <= first_piece);
    auto rest = pieces_reader->read(limit - first->size());
    check(rest.has_value() == whole.has_value());
    if (!rest) continue;
    first->insert(first->end(), rest->begin(), rest->end());
    check(*first == *whole);
    check(pieces_reader->finished() == whole_reader->finished());
  }
  return 0;
}
