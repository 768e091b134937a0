#pragma once
// A ZIP reader over bytes held in memory, for .ork files and design containers.
//
// The bytes are untrusted: every offset, length and count is checked against them, and no
// buffer is sized from what a header claims. The archive is never copied; the caller keeps
// the bytes alive for as long as the Archive and its readers are used.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_core/alternatives.hpp"

namespace qel_io::zip {

class ZipError : public qel_core::Alternatives<ZipError> {
 public:
  // "i/o error: {detail}"
  struct Io {
    std::string detail;
    friend bool operator==(const Io&, const Io&) = default;
  };
  // "invalid Zip archive: {detail}"
  struct Invalid {
    std::string detail;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  // "unsupported Zip archive: {detail}"
  struct Unsupported {
    std::string detail;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  // "compression method not supported: {method}"
  struct Method {
    std::uint16_t method = 0;
    friend bool operator==(const Method&, const Method&) = default;
  };
  // "specified file not found in archive": an index past the last entry.
  struct NotFound {
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };

  using Variant = std::variant<Io, Invalid, Unsupported, Method, NotFound>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, ZipError>)
  ZipError(V&& v) : variant_(std::forward<V>(v)) {}

  static ZipError invalid(std::string detail) { return Invalid{std::move(detail)}; }
  static ZipError unsupported(std::string detail) { return Unsupported{std::move(detail)}; }

  const Variant& variant() const { return variant_; }

  std::string to_string() const;

  friend bool operator==(const ZipError&, const ZipError&) = default;

 private:
  Variant variant_;
};

// One record of the central directory, its sizes as declared there (after the Zip64 extra
// field), not as measured.
struct Entry {
  std::string name;      // decoded: UTF-8 when `utf8`, else code page 437
  std::string raw_name;  // the stored bytes
  bool utf8 = false;     // general-purpose bit 11
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t external_attributes = 0;
  std::uint8_t made_by = 0;  // the upper byte of "version made by": the host system
  std::uint64_t local_header_offset = 0;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Reads one entry's data, inflating only the entry's own compressed bytes.
class EntryReader {
 public:
  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;
  ~EntryReader();

  // The next bytes of the entry, at most `limit` of them. Stopping at the limit is no
  // error; a later call goes on from there. Once the whole entry has come out, its CRC-32
  // and declared size are checked; data running past the declared size fails as soon as
  // the first byte past it comes out.
  std::expected<std::vector<std::byte>, ZipError> read(std::uint64_t limit);

  // Whether the whole entry has come out and passed its checks.
  bool finished() const;

  // Every byte decompressed so far, those of a read that failed midway included, so that a
  // caller can bound the work an archive makes it do.
  std::uint64_t inflated() const;

 private:
  friend class Archive;
  struct State;
  explicit EntryReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class Archive {
 public:
  // Finds the end record (and its Zip64 form) and reads the central directory.
  static std::expected<Archive, ZipError> open(std::span<const std::byte> bytes);

  // In directory order, one per distinct decoded name: the first record of a name is kept.
  const std::vector<Entry>& entries() const { return entries_; }
  // Where the central directory starts, as the end record states it.
  std::uint64_t directory_offset() const { return directory_offset_; }

  // The offset of entry i's data, once its local header and data are found within the bytes.
  std::expected<std::uint64_t, ZipError> locate(std::size_t i) const;

  // A reader of entry i's data (stored or DEFLATE, without encryption).
  std::expected<EntryReader, ZipError> open(std::size_t i) const;

 private:
  Archive(std::span<const std::byte> bytes, std::vector<Entry> entries, std::uint64_t directory_offset)
      : bytes_(bytes), entries_(std::move(entries)), directory_offset_(directory_offset) {}

  std::span<const std::byte> bytes_;
  std::vector<Entry> entries_;
  std::uint64_t directory_offset_ = 0;
};

// The central directory records that stand one after another from `at`, counted on the bytes
// alone (each a signature and its three lengths), whatever the end record states.
std::uint64_t consecutive_records(std::span<const std::byte> bytes, std::uint64_t at);

}  // namespace qel_io::zip
