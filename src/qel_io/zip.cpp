/*
 * Reads a Zip archive held whole in memory, borrowing its bytes. Archive::open finds the end of
 * central directory record (and the Zip64 one when its locator is present), walks the central
 * directory into Entry records with decoded names, and keeps only the first record of each name.
 * Archive::open(i) checks the entry's flags and method, finds its data past the local header, and
 * hands a State holding a view of those bytes to an EntryReader. Repeated EntryReader::read calls
 * stream the stored or inflated data out, checking it against the declared size and CRC-32. Every
 * offset taken from the file is checked with fits before any byte is read.
 */
#include "qel_io/zip.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "qel_text/number.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::zip {

namespace {

using Bytes = std::span<const std::byte>;

// Record signatures, compared with the first four bytes of each record as read little-endian by
// u32.
constexpr std::uint32_t local_signature = 0x04034B50;
constexpr std::uint32_t directory_signature = 0x02014B50;
constexpr std::uint32_t end_signature = 0x06054B50;
constexpr std::uint32_t zip64_end_signature = 0x06064B50;
constexpr std::uint32_t zip64_locator_signature = 0x07064B50;

// These sizes cover only the fixed part of each record; a name, extra field or comment of variable
// length follows it.
constexpr std::uint64_t local_header_size = 30;
constexpr std::uint64_t directory_record_size = 46;
constexpr std::uint64_t end_record_size = 22;
constexpr std::uint64_t zip64_locator_size = 20;
constexpr std::uint64_t zip64_end_size = 56;
// A comment's length is a 16-bit field, which bounds how far back from the end the end record can
// lie.
constexpr std::uint64_t longest_comment = 0xFFFF;

constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t flag_encrypted = 0x0001;
constexpr std::uint16_t flag_utf8 = 0x0800;

// These are the only two methods that can be read; any other gives a Method error when the entry
// is opened.
constexpr std::uint16_t method_stored = 0;
constexpr std::uint16_t method_deflate = 8;

constexpr std::uint64_t saturated16 = 0xFFFF;
// When a directory record holds this value for the size, compressed size or local header offset,
// the real value comes from the Zip64 extra field.
constexpr std::uint64_t saturated32 = 0xFFFFFFFF;

// Whether [offset, offset + length) lies within [0, size), without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Example: offset 10 and length 5 fit a size of 15 but not one of 14. Subtracting, instead of
  // adding offset and length, keeps a huge length from wrapping around and passing.
  return offset <= size && length <= size - offset;
}

// Little-endian fields at offsets the caller has checked.
std::uint64_t le(Bytes bytes, std::uint64_t at, int width) {
  std::uint64_t v = 0;
  // The bytes are read from the highest address down, so the first byte lands lowest: bytes 0x34
  // 0x12 at width 2 give 0x1234.
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
  return v;
}
std::uint16_t u16(Bytes b, std::uint64_t at) { return static_cast<std::uint16_t>(le(b, at, 2)); }
std::uint32_t u32(Bytes b, std::uint64_t at) { return static_cast<std::uint32_t>(le(b, at, 4)); }
std::uint64_t u64(Bytes b, std::uint64_t at) { return le(b, at, 8); }

std::string_view text_of(Bytes b, std::uint64_t at, std::uint64_t length) {
  // A view into the archive's bytes with no copy; it is valid only while those bytes live.
  return {reinterpret_cast<const char*>(b.data()) + at, static_cast<std::size_t>(length)};
}

// Code page 437 above 0x7F; below it the bytes are ASCII.
constexpr std::array<char16_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string from_cp437(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  // ASCII bytes are copied unchanged and each high byte becomes one code point, so the output is
  // never shorter than the input.
  for (char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      qel_text::unicode::append_utf8(out, cp437_high[b - 0x80]);
  }
  return out;
}

// How many bytes of an ill-formed sequence at `at` one U+FFFD stands for: the longest
// start of a well-formed sequence there, at least one byte.
std::size_t ill_formed_length(std::string_view s, std::size_t at) {
  // Traced: for E2 82 41, E2 expects two continuations; 82 is one, 41 is not, so two bytes become
  // one U+FFFD and decoding resumes at 41. A lead byte outside C2 to F4, such as a stray
  // continuation, gives 1.
  const auto lead = static_cast<unsigned char>(s[at]);
  std::size_t continuations;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    // Only the first continuation has a narrowed range, which rules out overlong forms, surrogates
    // and code points past U+10FFFF; the range then goes back to 80 to BF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  std::size_t n = 1;
  while (n <= continuations && at + n < s.size()) {
    const auto c = static_cast<unsigned char>(s[at + n]);
    if (c < low || c > high) break;
    low = 0x80;
    high = 0xBF;
    ++n;
  }
  return n;
}

// UTF-8 with every ill-formed sequence replaced by U+FFFD, so the result differs from the
// stored bytes exactly when they are not UTF-8.
std::string from_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t at = 0;
  while (at < raw.size()) {
    if (auto d = qel_text::unicode::decode(raw, at)) {
      // Well-formed sequences are copied byte for byte.
      out.append(raw.substr(at, d->length));
      at += d->length;
    } else {
      qel_text::unicode::append_utf8(out, U'\uFFFD');
      at += ill_formed_length(raw, at);
    }
  }
  return out;
}

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::uint64_t bound = 0;  // where the end records start; the directory lies before it
};

// The last 22 bytes are tried first and the search goes back no further than the longest comment
// allows. A signature at some offset counts only if the comment length it claims fits in the bytes
// after its record. Example: in 1000 bytes, a signature at 900 claiming a 200-byte comment fails,
// since only 78 bytes follow its record.
std::expected<Directory, ZipError> read_end_records(Bytes bytes) {
  const std::uint64_t n = bytes.size();
  // The end record nearest the end whose comment fits within the bytes: a comment may hold
  // anything, even the signature, so the search runs backward.
  std::optional<std::uint64_t> end;
  if (n >= end_record_size) {
    const std::uint64_t lowest =
        n > end_record_size + longest_comment ? n - end_record_size - longest_comment : 0;
    // Decrementing in the test visits every start from n - 22 down to `lowest`, including `lowest`
    // itself, without going below zero.
    for (std::uint64_t at = n - end_record_size + 1; at-- > lowest;) {
      if (u32(bytes, at) == end_signature && u16(bytes, at + 20) <= n - at - end_record_size) {
        end = at;
        break;
      }
    }
  }
  if (!end) return std::unexpected(ZipError::invalid("no end of central directory record was found"));
  const std::uint64_t at = *end;
  std::uint64_t disk = u16(bytes, at + 4);
  std::uint64_t directory_disk = u16(bytes, at + 6);
  std::uint64_t count_here = u16(bytes, at + 8);
  Directory d{
      .offset = u32(bytes, at + 16), .size = u32(bytes, at + 12), .count = u16(bytes, at + 10), .bound = at};

  // The Zip64 locator, when present, lies directly before the end record.
  const bool locator =
      at >= zip64_locator_size && u32(bytes, at - zip64_locator_size) == zip64_locator_signature;
  if (locator) {
    const std::uint64_t loc = at - zip64_locator_size;
    // A locator that names a nonzero disk for the Zip64 end record, or more than one disk in
    // total, means a multi-disk archive.
    if (u32(bytes, loc + 4) != 0 || u32(bytes, loc + 16) > 1) {
      return std::unexpected(ZipError::unsupported("the archive spans several disks"));
    }
    const std::uint64_t z = u64(bytes, loc + 8);
    // The Zip64 end record must lie wholly before its locator.
    if (!fits(z, zip64_end_size, loc) || u32(bytes, z) != zip64_end_signature) {
      return std::unexpected(
          ZipError::invalid("no Zip64 end of central directory record where its locator points"));
    }
    disk = u32(bytes, z + 16);
    directory_disk = u32(bytes, z + 20);
    count_here = u64(bytes, z + 24);
    // With a locator the Zip64 values replace the short ones whether or not these were saturated,
    // and the directory must then end before the Zip64 record.
    d = Directory{
        .offset = u64(bytes, z + 48), .size = u64(bytes, z + 40), .count = u64(bytes, z + 32), .bound = z};
  }
  // Without a locator a saturated field is taken as it stands: 65,535 entries fit 16 bits.
  if (disk != 0 || directory_disk != 0 || count_here != d.count) {
    return std::unexpected(ZipError::unsupported("the archive spans several disks"));
  }
  // Once this check passes, d.offset + d.size cannot overflow, which read_directory relies on.
  if (!fits(d.offset, d.size, d.bound)) {
    return std::unexpected(
        ZipError::invalid("the central directory runs past the end of central directory record"));
  }
  return d;
}

// The Zip64 extra field's values, in their fixed order, for the fields left saturated.
std::expected<void, ZipError> apply_zip64_extra(Bytes bytes, std::uint64_t at, std::uint64_t length,
                                                Entry& e) {
  // Blocks are walked by their 4-byte id and size header. In the first Zip64 block, 8-byte values
  // are taken in order only for fields left saturated. Example: with only the compressed size
  // saturated, the block's first 8 bytes give it.
  const std::uint64_t end = at + length;
  // Fewer than 4 bytes left cannot hold a block header and are skipped.
  while (end - at >= 4) {
    const std::uint16_t id = u16(bytes, at);
    const std::uint64_t size = u16(bytes, at + 2);
    at += 4;
    // A damaged block ends the walk; the record's own values then stand.
    if (size > end - at) break;
    if (id == zip64_extra_id) {
      std::uint64_t field = at;
      for (std::uint64_t* value : {&e.size, &e.compressed_size, &e.local_header_offset}) {
        if (*value != saturated32) continue;
        if (field + 8 > at + size) {
          return std::unexpected(
              ZipError::invalid("a Zip64 extra field is too short for the values it must give"));
        }
        *value = u64(bytes, field);
        field += 8;
      }
      return {};
    }
    at += size;
  }
  return {};
}

// Records are read back to back from the directory's offset, each one bounds-checked against the
// directory's end rather than the archive's. The name is decoded as UTF-8 when the entry's flag
// says so and as code page 437 otherwise, with the raw bytes kept beside it.
std::expected<std::vector<Entry>, ZipError> read_directory(Bytes bytes, const Directory& d) {
  const std::uint64_t end = d.offset + d.size;
  std::vector<Entry> records;
  // The count is only a claim; each record takes at least 46 of the directory's bytes.
  records.reserve(static_cast<std::size_t>(std::min(d.count, d.size / directory_record_size)));
  std::uint64_t at = d.offset;
  for (std::uint64_t k = 0; k < d.count; ++k) {
    if (!fits(at, directory_record_size, end) || u32(bytes, at) != directory_signature) {
      return std::unexpected(
          ZipError::invalid("the central directory ends after " + qel_text::number::integer(k) + " of the " +
                            qel_text::number::integer(d.count) + " records that its end record states"));
    }
    const std::uint64_t name_length = u16(bytes, at + 28);
    const std::uint64_t extra_length = u16(bytes, at + 30);
    const std::uint64_t comment_length = u16(bytes, at + 32);
    // The sum of three 16-bit lengths cannot overflow 64 bits.
    if (!fits(at + directory_record_size, name_length + extra_length + comment_length, end)) {
      return std::unexpected(
          ZipError::invalid("a central directory record runs past the end of the directory"));
    }
    Entry e;
    const std::uint16_t made_by = u16(bytes, at + 4);
    // Only the upper byte of the version-made-by field is kept.
    e.made_by = static_cast<std::uint8_t>(made_by >> 8);
    e.flags = u16(bytes, at + 8);
    e.method = u16(bytes, at + 10);
    e.crc32 = u32(bytes, at + 16);
    e.compressed_size = u32(bytes, at + 20);
    e.size = u32(bytes, at + 24);
    e.external_attributes = u32(bytes, at + 38);
    e.local_header_offset = u32(bytes, at + 42);
    const std::uint64_t name_at = at + directory_record_size;
    e.raw_name = std::string(text_of(bytes, name_at, name_length));
    e.utf8 = (e.flags & flag_utf8) != 0;
    e.name = e.utf8 ? from_utf8(e.raw_name) : from_cp437(e.raw_name);
    // The Zip64 values are applied before the entry is stored, so no saturated size or offset
    // leaves this function.
    QEL_TRY_VOID(apply_zip64_extra(bytes, name_at + name_length, extra_length, e));
    records.push_back(std::move(e));
    at = name_at + name_length + extra_length + comment_length;
  }
  return records;
}

// Keeps the first record of each decoded name, in directory order.
std::vector<Entry> first_of_each_name(std::vector<Entry> records) {
  std::vector<bool> keep(records.size());
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) keep[i] = seen.insert(records[i].name).second;
  }
  const auto kept_count = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true));
  if (kept_count == records.size()) return records;
  std::vector<Entry> kept;
  kept.reserve(kept_count);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (keep[i]) kept.push_back(std::move(records[i]));
  }
  return kept;
}

std::expected<std::uint64_t, ZipError> data_offset(Bytes bytes, const Entry& e) {
  const std::uint64_t n = bytes.size();
  const std::uint64_t at = e.local_header_offset;
  if (!fits(at, local_header_size, n) || u32(bytes, at) != local_signature) {
    return std::unexpected(ZipError::invalid("no local file header at the offset that the directory states"));
  }
  // The local header's own name and extra lengths decide where the data starts; they may differ
  // from the directory's. Widening first keeps the sum in 64 bits.
  const std::uint64_t names = std::uint64_t{u16(bytes, at + 26)} + u16(bytes, at + 28);
  if (!fits(at + local_header_size, names, n)) {
    return std::unexpected(ZipError::invalid("a local file header runs past the end of the archive"));
  }
  const std::uint64_t data = at + local_header_size + names;
  // The data's length comes from the directory's compressed size, not from the local header.
  if (!fits(data, e.compressed_size, n)) {
    return std::unexpected(ZipError::invalid("an entry's data runs past the end of the archive"));
  }
  return data;
}

// Each step inflates this much at most, so its CRC-32 is taken while the bytes are in cache;
// the output itself grows geometrically.
constexpr std::uint64_t largest_step = 256 * 1024;
// The first reservation is capped, so a large declared size cannot force a large allocation before
// any data has come out.
constexpr std::uint64_t largest_reservation = 1024 * 1024;
// zlib counts in 32 bits; larger spans go in pieces.
constexpr std::uint64_t largest_zlib_piece = std::uint64_t{1} << 30;

}  // namespace

std::string ZipError::to_string() const {
  struct Text {
    std::string operator()(const Io& e) const { return "i/o error: " + e.detail; }
    std::string operator()(const Invalid& e) const { return "invalid Zip archive: " + e.detail; }
    std::string operator()(const Unsupported& e) const { return "unsupported Zip archive: " + e.detail; }
    std::string operator()(const Method& e) const {
      return "compression method not supported: " + qel_text::number::integer(unsigned{e.method});
    }
    std::string operator()(const NotFound&) const { return "specified file not found in archive"; }
  };
  return std::visit(Text{}, variant_);
}

// Held behind a pointer, so moving an EntryReader never moves the z_stream. `produced` counts the
// bytes that reached take and were checked, while `taken` counts input consumed.
struct EntryReader::State {
  Bytes input;              // the entry's compressed bytes
  std::uint64_t taken = 0;  // of the input
  bool deflate = false;
  z_stream stream{};  // never moves: zlib keeps a pointer back to it
  bool stream_open = false;
  std::uint64_t declared_size = 0;
  std::uint32_t declared_crc = 0;
  std::uint64_t produced = 0;
  std::uint64_t inflated = 0;  // out of pump, checked or not
  std::uint32_t crc = 0;
  bool finished = false;
  std::optional<ZipError> failure;

  ~State() {
    // A stream is ended only when inflateInit2 succeeded.
    if (stream_open) inflateEnd(&stream);
  }

  ZipError longer_than_declared() const {
    return ZipError::invalid("the data is longer than the declared " +
                             qel_text::number::integer(declared_size) + " bytes");
  }

  struct Step {
    std::uint64_t produced = 0;
    bool ended = false;
  };

  // Fills `out` from the entry's data until it is full or the data ends.
  std::expected<Step, ZipError> pump(std::byte* out, std::uint64_t room) {
    if (!deflate) {
      const std::uint64_t copied = std::min(room, input.size() - taken);
      std::copy_n(input.data() + taken, copied, out);
      taken += copied;
      inflated += copied;
      return Step{copied, taken == input.size()};
    }
    Step step;
    while (room > 0) {
      const std::uint64_t in_piece = std::min(input.size() - taken, largest_zlib_piece);
      const std::uint64_t out_piece = std::min(room, largest_zlib_piece);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data() + taken));
      stream.avail_in = static_cast<uInt>(in_piece);
      stream.next_out = reinterpret_cast<Bytef*>(out + step.produced);
      stream.avail_out = static_cast<uInt>(out_piece);
      const int status = inflate(&stream, Z_NO_FLUSH);
      const std::uint64_t consumed = in_piece - stream.avail_in;
      const std::uint64_t made = out_piece - stream.avail_out;
      taken += consumed;
      inflated += made;
      step.produced += made;
      room -= made;
      if (status == Z_STREAM_END) {
        step.ended = true;
        return step;
      }
      // A memory failure in zlib is thrown, not returned as an archive error.
      if (status == Z_MEM_ERROR) throw std::bad_alloc();
      if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR) {
        const std::string why = stream.msg != nullptr ? stream.msg : "unreadable";
        return std::unexpected(ZipError::invalid("damaged DEFLATE data: " + why));
      }
      // If zlib takes no input and gives no output while room is left, it cannot go on.
      if (consumed == 0 && made == 0) {
        // Z_BUF_ERROR with room left: the entry's compressed bytes are used up.
        return std::unexpected(ZipError::invalid("the DEFLATE data ends before its final block"));
      }
    }
    return step;
  }

  // The CRC runs on across calls from a start of 0. Going past the declared size fails at once,
  // even before the end. Size and CRC are checked only at the stream's end, and only then is the
  // entry finished.
  std::expected<void, ZipError> take(const std::byte* data, std::uint64_t length, bool ended) {
    // libdeflate's CRC-32 picks carry-less multiplication where the processor has it: several
    // times zlib's, which would otherwise be a fifth of the time of a read.
    if (length > 0) crc = libdeflate_crc32(crc, data, static_cast<std::size_t>(length));
    produced += length;
    if (produced > declared_size) return std::unexpected(longer_than_declared());
    if (!ended) return {};
    if (produced < declared_size) {
      return std::unexpected(ZipError::invalid("the data ends after " + qel_text::number::integer(produced) +
                                               " of the declared " +
                                               qel_text::number::integer(declared_size) + " bytes"));
    }
    if (crc != declared_crc) {
      return std::unexpected(ZipError::invalid("the data does not match its CRC-32"));
    }
    finished = true;
    return {};
  }

  std::expected<std::vector<std::byte>, ZipError> read(std::uint64_t limit) {
    std::vector<std::byte> out;
    // `left` is clamped at zero, so the reservation stays correct after the entry has been partly
    // read.
    const std::uint64_t left = declared_size - std::min(produced, declared_size);
    out.reserve(static_cast<std::size_t>(std::min({left, limit, largest_reservation})));
    while (!finished) {
      // Each call gives at most `limit` bytes; a caller reads a large entry with repeated calls.
      const std::uint64_t room = limit - out.size();
      // Never more than one byte past the declared size, so a longer entry stops there.
      const std::uint64_t to_declared_and_one =
          declared_size - produced == std::numeric_limits<std::uint64_t>::max()
              ? declared_size - produced
              : declared_size - produced + 1;
      const std::uint64_t wanted = std::min(room, to_declared_and_one);
      // `to_declared_and_one` is never zero, so zero here means the limit is used up. Example:
      // declared size 100 and limit 100, with the deflate end not yet seen after 100 bytes; a
      // one-byte probe then finds either the end or an excess byte.
      if (wanted == 0) {
        // The limit is reached. Only at the declared size can the entry be whole, and then
        // one more byte or the stream's end decides it.
        if (produced != declared_size) break;
        std::byte probe{};
        QEL_TRY(step, pump(&probe, 1));
        // A byte out is past the declared size and fails; otherwise the data has ended.
        QEL_TRY_VOID(take(&probe, step.produced, step.ended));
        break;
      }
      const std::uint64_t old = out.size();
      const std::uint64_t step_size = std::min(wanted, largest_step);
      // Example: with a 1 MiB first reservation filled by four 256 KiB steps, the next reservation
      // is 4 MiB, or less if this read may give less.
      if (old + step_size > out.capacity()) {
        // Fourfold growth: fewer copies and fresh pages than doubling, and never past what
        // this read may give, so the declared size caps the memory without sizing it.
        out.reserve(static_cast<std::size_t>(
            std::min(old + wanted, std::max(4 * std::uint64_t{out.capacity()}, old + step_size))));
      }
      // The buffer is grown by a whole step for pump to write into, then cut back to what it
      // actually produced.
      out.resize(static_cast<std::size_t>(old + step_size));
      QEL_TRY(step, pump(out.data() + old, step_size));
      out.resize(static_cast<std::size_t>(old + step.produced));
      QEL_TRY_VOID(take(out.data() + old, step.produced, step.ended));
    }
    return out;
  }
};

// These are defined here, where State is complete, since a unique_ptr to an incomplete type cannot
// be destroyed in the header.
EntryReader::EntryReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

std::expected<std::vector<std::byte>, ZipError> EntryReader::read(std::uint64_t limit) {
  State& s = *state_;
  // Each later call after a failure returns the same stored error without touching the stream.
  if (s.failure) return std::unexpected(*s.failure);
  auto out = s.read(limit);
  // A failed entry stays failed: its stream is in no state to go on.
  if (!out) s.failure = out.error();
  return out;
}

// True only once the data has ended with the declared size and a matching CRC-32.
bool EntryReader::finished() const { return state_->finished; }
// Counts every byte that came out of pump, including a probe byte and bytes that failed the
// checks.
std::uint64_t EntryReader::inflated() const { return state_->inflated; }

// Counts records with a valid signature from `at` onward, stepping over each one's name, extra
// field and comment. It stops at the first signature that does not match or the first record that
// would run past the bytes, without regard to any count or directory size.
std::uint64_t consecutive_records(std::span<const std::byte> bytes, std::uint64_t at) {
  std::uint64_t count = 0;
  while (fits(at, directory_record_size, bytes.size()) && u32(bytes, at) == directory_signature) {
    ++count;
    at += directory_record_size + u16(bytes, at + 28) + u16(bytes, at + 30) + u16(bytes, at + 32);
  }
  return count;
}

std::expected<Archive, ZipError> Archive::open(std::span<const std::byte> bytes) {
  QEL_TRY(directory, read_end_records(bytes));
  QEL_TRY(records, read_directory(bytes, directory));
  // Repeated names are dropped after the whole directory has been read, so indices passed to
  // open(i) and locate refer to the kept entries.
  return Archive(bytes, first_of_each_name(std::move(records)), directory.offset);
}

std::expected<std::uint64_t, ZipError> Archive::locate(std::size_t i) const {
  // An index past the kept entries gives NotFound, just as a missing name would.
  if (i >= entries_.size()) return std::unexpected(ZipError::NotFound{});
  return data_offset(bytes_, entries_[i]);
}

std::expected<EntryReader, ZipError> Archive::open(std::size_t i) const {
  if (i >= entries_.size()) return std::unexpected(ZipError::NotFound{});
  const Entry& e = entries_[i];
  // Encryption is refused before the method is looked at, so an encrypted entry with an unknown
  // method reports encryption.
  if ((e.flags & flag_encrypted) != 0) {
    return std::unexpected(ZipError::unsupported("the entry is encrypted"));
  }
  if (e.method != method_stored && e.method != method_deflate) {
    return std::unexpected(ZipError::Method{e.method});
  }
  QEL_TRY(data, data_offset(bytes_, e));
  auto state = std::make_unique<EntryReader::State>();
  // The reader's input is a view of the archive's bytes, which must outlive the reader.
  state->input = bytes_.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(e.compressed_size));
  state->deflate = e.method == method_deflate;
  state->declared_size = e.size;
  state->declared_crc = e.crc32;
  if (state->deflate) {
    // A negative window size asks zlib for raw DEFLATE with no zlib header, which is how Zip
    // stores it; stored entries open no stream at all.
    const int status = inflateInit2(&state->stream, -MAX_WBITS);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_OK) return std::unexpected(ZipError::invalid("zlib could not start inflating"));
    state->stream_open = true;
  }
  return EntryReader(std::move(state));
}

}  // namespace qel_io::zip
