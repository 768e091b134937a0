/*
 * Tells an OpenRocket file's container apart by its first bytes and unpacks it into the design
 * text, its attachments and warnings. A zip archive goes through unzip, which reads each entry
 * against one shared decompression budget, skips entries whose bytes overlap earlier ones, and
 * then lets choose_design pick the design among the kept entries. A gzip stream goes through
 * gunzip under the same budget. Plain XML is taken as it is. Every path ends in utf8, which
 * rejects text that is not UTF-8 and drops a leading byte-order mark.
 */
#include "qel_io/ork/container.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <map>
#include <new>
#include <string_view>

#include "qel_io/zip.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::container {

namespace {

using warning::Warning;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::string_view design_name = "rocket.ork";
constexpr std::size_t gzip_input_piece = 32'768;
constexpr std::size_t first_output = 64 * 1024;

std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Saturates instead of wrapping, so a budget at the largest value still gives a usable limit.
std::uint64_t plus_one(std::uint64_t n) { return n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1; }

// Inflates into a buffer at most budget + 1 bytes long. Reaching that extra byte proves the stream
// is too large without decompressing any further.
std::expected<std::string, error::OrkError> gunzip(std::span<const std::byte> bytes, std::uint64_t budget) {
  // The destructor calls inflateEnd on every exit, the thrown bad_alloc included.
  struct Stream {
    z_stream z{};
    ~Stream() { inflateEnd(&z); }
  } s;
  // 16 + MAX_WBITS makes zlib expect a gzip header and trailer and reject raw or zlib-wrapped
  // data.
  const int init = inflateInit2(&s.z, 16 + MAX_WBITS);  // gzip framing only
  if (init == Z_MEM_ERROR) throw std::bad_alloc();
  if (init != Z_OK) return std::unexpected(error::Gzip{"the decoder could not start"});
  const std::uint64_t limit = plus_one(budget);
  std::string out;
  std::size_t produced = 0;
  std::size_t fed = 0;
  for (;;) {
    // Input is handed over in 32 KiB pieces, and only once the previous piece has been consumed.
    if (s.z.avail_in == 0 && fed < bytes.size()) {
      const std::size_t piece = std::min(gzip_input_piece, bytes.size() - fed);
      s.z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(bytes.data() + fed));
      s.z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    // This check comes before the buffer grows. With a budget of 100 and a limit of 101, reaching
    // 101 bytes stops the loop here, and the check after the loop then reports TooLarge.
    if (produced == limit) break;
    if (produced == out.size()) {
      // Doubling, never past the limit: the budget caps the memory, not a size the stream claims.
      out.resize(static_cast<std::size_t>(
          std::min<std::uint64_t>(limit, std::max<std::uint64_t>(first_output, 2 * out.size()))));
    }
    // avail_out is a uInt, so one call is never offered more room than UINT_MAX.
    const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    s.z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    s.z.avail_out = static_cast<uInt>(room);
    const uInt had_in = s.z.avail_in;
    const int status = inflate(&s.z, Z_NO_FLUSH);
    produced += room - s.z.avail_out;
    if (status == Z_STREAM_END) break;
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR) {
      return std::unexpected(error::Gzip{s.z.msg != nullptr ? s.z.msg : "damaged data"});
    }
    // No input consumed and no output produced, with all input already fed, means inflate cannot
    // go on. The stream was cut short before Z_STREAM_END.
    const bool stuck = s.z.avail_in == had_in && s.z.avail_out == room;
    if (stuck && s.z.avail_in == 0 && fed == bytes.size()) {
      return std::unexpected(error::Gzip{"the stream ends before its last block and trailer"});
    }
  }
  if (produced > budget) return std::unexpected(error::TooLarge{budget});
  out.resize(produced);
  return out;
}

bool is_folder(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

bool could_be_design(std::string_view name) {
  const std::string lower = qel_text::unicode::ascii_lower(name);
  return lower.ends_with(".ork") || lower.ends_with(".xml");
}

// The byte ranges, local header to end of data, of the entries read so far; they never overlap.
class Spans {
 public:
  // Spans are half-open [from, to). With {10→20} stored, the query (15, 25) overlaps because 20 >
  // 15. The query (20, 30) does not.
  bool overlaps(std::uint64_t from, std::uint64_t to) const {
    // lower_bound finds the first span starting at or after from. Only that span and the one just
    // before it can touch the query, because stored spans never overlap.
    auto next = spans_.lower_bound(from);
    if (next != spans_.end() && next->first < to) return true;
    return next != spans_.begin() && std::prev(next)->second > from;
  }
  void add(std::uint64_t from, std::uint64_t to) { spans_.emplace(from, to); }

 private:
  std::map<std::uint64_t, std::uint64_t> spans_;
};

Warning left_out(std::size_t index, const std::string& why) {
  return Warning::create("entry " + qel_text::number::integer(std::uint64_t{index}), warning::kind::left_out,
                         "this entry could not be opened and was left out: " + why);
}

std::expected<Unpacked, error::OrkError> unzip(std::span<const std::byte> bytes, std::uint64_t budget) {
  auto archive = zip::Archive::open(bytes);
  if (!archive) return std::unexpected(error::Zip{archive.error().to_string()});
  const auto& entries = archive->entries();
  Unpacked out;
  out.container = Container::Zip;
  std::uint64_t total = 0;
  Spans spans;
  // The entries left out that could have been the design, so that an archive whose design was
  // left out is not said to hold none.
  std::vector<error::UnreadDesign> unread;
  const auto leave_out = [&](std::string_view name, Warning warning) {
    if (could_be_design(name)) unread.push_back({std::string(name), warning.message});
    out.warnings.push_back(std::move(warning));
  };
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const zip::Entry& entry = entries[j];
    // The entry is opened before the folder test, so a folder entry that cannot be opened still
    // gets a warning.
    auto reader = archive->open(j);
    if (!reader) {
      leave_out(entry.name, left_out(j, reader.error().to_string()));
      continue;
    }
    if (is_folder(entry.name)) continue;
    // The ZIP reader lets records share bytes; inflating shared bytes once is enough.
    const std::uint64_t data = archive->locate(j).value_or(entry.local_header_offset);
    const std::uint64_t end = data + entry.compressed_size;
    // This is checked before reading, so bytes shared with an earlier entry are never inflated a
    // second time.
    if (spans.overlaps(entry.local_header_offset, end)) {
      leave_out(entry.name, left_out(j, zip::ZipError::invalid("its local header or data overlaps an earlier "
                                                               "entry's")
                                            .to_string()));
      continue;
    }
    spans.add(entry.local_header_offset, end);
    const std::uint64_t remaining = total >= budget ? 0 : budget - total;
    // Asking for one byte more than remains tells an entry that exactly fills the budget from one
    // that passes it.
    auto content = reader->read(plus_one(remaining));
    // Counted before the outcome is checked, so bytes inflated by a failed or rejected entry still
    // use up the budget. The sum saturates instead of wrapping.
    total = reader->inflated() > std::numeric_limits<std::uint64_t>::max() - total
                ? std::numeric_limits<std::uint64_t>::max()
                : total + reader->inflated();
    if (!content) {
      leave_out(entry.name, Warning::create(entry.name, 0,
                                            "this entry could not be decompressed and was left out: " +
                                                content.error().to_string()));
      continue;
    }
    if (content->size() > remaining) {
      leave_out(entry.name, Warning::create(entry.name, 0,
                                            "this entry was left out: unpacking it would pass the " +
                                                qel_text::number::integer(budget) +
                                                "-byte limit on what one archive may decompress to"));
      continue;
    }
    out.attachments.push_back(Attachment{entry.name, std::move(*content)});
  }
  const auto choice = choose_design(out.attachments);
  if (!choice) {
    // Only when no possible design was left out does the archive count as holding none.
    if (unread.empty()) return std::unexpected(error::NoDesign{});
    // The one that would have been chosen: an exact "rocket.ork" first.
    const auto exact = std::find_if(unread.begin(), unread.end(),
                                    [](const error::UnreadDesign& u) { return u.entry == design_name; });
    return std::unexpected(error::NoDesign{std::move(exact != unread.end() ? *exact : unread.front())});
  }
  Attachment design = std::move(out.attachments[choice->index]);
  // The chosen design is removed, so attachments keep only the other entries, in archive order.
  out.attachments.erase(out.attachments.begin() + static_cast<std::ptrdiff_t>(choice->index));
  if (choice->note) out.warnings.push_back(*choice->note);
  QEL_TRY(text, utf8(std::string(as_text(design.bytes))));
  out.text = std::move(text);
  out.design_entry = std::move(design.name);
  return out;
}

}  // namespace

std::optional<Container> sniff(std::span<const std::byte> bytes) {
  const std::string_view b = as_text(bytes);
  // These are the ZIP signatures of a local header, an empty archive's end record and a spanned
  // archive's marker.
  if (b.size() >= 4 && b.starts_with("PK") &&
      (b.substr(2, 2) == "\x03\x04" || b.substr(2, 2) == "\x05\x06" || b.substr(2, 2) == "\x07\x08")) {
    return Container::Zip;
  }
  if (b.starts_with("\x1F\x8B")) return Container::Gzip;
  // Only ASCII white space after an optional UTF-8 byte-order mark may come before the "<".
  std::size_t at = b.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
  while (at < b.size() &&
         (b[at] == ' ' || b[at] == '\t' || b[at] == '\n' || b[at] == '\f' || b[at] == '\r')) {
    ++at;
  }
  if (at < b.size() && b[at] == '<') return Container::Xml;
  return std::nullopt;
}

std::string head(std::span<const std::byte> bytes) {
  if (bytes.empty()) return "nothing (the file is empty)";
  constexpr char hex[] = "0123456789abcdef";
  std::string out;
  // Lowercase hex, space-separated; bytes AB 01 give "ab 01".
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i) {
    if (i > 0) out += ' ';
    const auto b = std::to_integer<unsigned>(bytes[i]);
    out += hex[b >> 4];
    out += hex[b & 0xF];
  }
  return out;
}

// An exact "rocket.ork" wins wherever it sits and needs no note. Otherwise the first name ending
// ".ork" or ".xml" in any case is chosen. With "a.ORK" and "b.xml", "a.ORK" is read, and the note
// says it is the first of 2.
std::optional<Choice> choose_design(const std::vector<Attachment>& attachments) {
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    if (attachments[i].name == design_name) return Choice{i, std::nullopt};
  }
  std::optional<std::size_t> first;
  std::uint64_t candidates = 0;
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    if (!could_be_design(attachments[i].name)) continue;
    if (!first) first = i;
    ++candidates;
  }
  if (!first) return std::nullopt;
  const std::string no_design = "the archive has no `" + std::string(design_name) + "`; ";
  std::string message = candidates == 1
                            ? no_design + "this entry was read as the design"
                            : no_design + "this is the first of " + qel_text::number::integer(candidates) +
                                  " entries that could be the design, and the others are kept as attachments";
  return Choice{*first, Warning::create(attachments[*first].name, warning::kind::note, std::move(message))};
}

std::expected<std::string, error::OrkError> utf8(std::string bytes) {
  // A design saved as UTF-16 is no UTF-8 text, though its bytes may pass for one.
  if (!qel_text::unicode::is_valid_utf8(bytes) || qel_text::unicode::is_utf16_markup_start(bytes)) {
    return std::unexpected(error::NotUtf8{});
  }
  // Only one byte-order mark is removed; a second one stays in the text.
  if (std::string_view(bytes).starts_with(byte_order_mark)) bytes.erase(0, byte_order_mark.size());
  return bytes;
}

std::expected<Unpacked, error::OrkError> unpack_within(std::span<const std::byte> bytes,
                                                       std::uint64_t budget) {
  const auto kind = sniff(bytes);
  if (!kind) {
    // A design saved as UTF-16 is a design in the wrong encoding, not some other kind of file.
    if (qel_text::unicode::is_utf16_markup_start(as_text(bytes))) return std::unexpected(error::NotUtf8{});
    return std::unexpected(error::NotOrk{head(bytes)});
  }
  if (*kind == Container::Zip) return unzip(bytes, budget);
  Unpacked out;
  out.container = *kind;
  if (*kind == Container::Gzip) {
    QEL_TRY(inflated, gunzip(bytes, budget));
    QEL_TRY(text, utf8(std::move(inflated)));
    out.text = std::move(text);
  } else {
    // Plain XML is not decompressed, so the budget does not apply to it.
    QEL_TRY(text, utf8(std::string(as_text(bytes))));
    out.text = std::move(text);
  }
  return out;
}

}  // namespace qel_io::ork::container
