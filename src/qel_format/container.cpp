#include "qel_format/container.hpp"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "qel_format/message.hpp"
#include "qel_format/read.hpp"
#include "qel_io/zip.hpp"
#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_format::container {

namespace {

using Bytes = std::span<const std::byte>;

// The upper half of the external attributes, read as a Unix mode, marks a symbolic link.
constexpr std::uint32_t link_mode = 0xA000;

std::unexpected<FormatError> refused(std::string text) {
  return std::unexpected(FormatError(FormatError::Container{std::move(text)}));
}

std::string design_quoted() { return qel_text::quote::quoted(design_entry); }

std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

std::uint64_t plus_one(std::uint64_t n) { return n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1; }

bool starts_as_zip(Bytes bytes) {
  if (bytes.size() < 4 || as_text(bytes.first(2)) != "PK") return false;
  const std::string_view kind = as_text(bytes.subspan(2, 2));
  return kind == "\x03\x04" || kind == "\x05\x06";
}

bool is_folder(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

std::string entry_failure(std::size_t index, const qel_io::zip::ZipError& e) {
  return "entry " + qel_text::number::integer(std::uint64_t{index}) + " can't be opened: " + e.to_string();
}

// Buffers that folding reuses from one name to the next.
struct Folding {
  std::u16string utf16;
  std::u16string mapped;
};

// ICU writes into a buffer of the caller's size and tells the size it needed when that was
// too small (ß upper-cases to SS, so a mapping can grow the text).
template <class Write>
void write_into(std::u16string& out, std::size_t guess, Write&& write) {
  if (out.size() < guess) out.resize(guess);
  if (out.empty()) out.resize(1);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = write(out.data(), static_cast<std::int32_t>(out.size()), status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = write(out.data(), static_cast<std::int32_t>(out.size()), status);
  }
  // Well-formed UTF-16 in and room enough: only memory can run out.
  if (U_FAILURE(status)) throw std::bad_alloc();
  out.resize(static_cast<std::size_t>(length));
}

void nfd(const std::u16string& text, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* normalizer = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  write_into(out, text.size() + text.size() / 2, [&](UChar* to, std::int32_t room, UErrorCode& e) {
    return unorm2_normalize(normalizer, text.data(), static_cast<std::int32_t>(text.size()), to, room, &e);
  });
}

void fold_into(std::string_view name, Folding& f, std::string& out) {
  // Plain ASCII is its own decomposition, and its case maps stay within ASCII.
  if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(name);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  // Ill-formed bytes stand as U+FFFD, as the messages show them.
  write_into(f.mapped, name.size(), [&](UChar* to, std::int32_t room, UErrorCode& e) {
    std::int32_t length = 0;
    u_strFromUTF8WithSub(to, room, &length, name.data(), static_cast<std::int32_t>(name.size()), 0xFFFD,
                         nullptr, &e);
    return length;
  });
  nfd(f.mapped, f.utf16);
  // The root locale "", never the process's: a Turkish default would upper-case i to İ.
  write_into(f.mapped, f.utf16.size() + 8, [&](UChar* to, std::int32_t room, UErrorCode& e) {
    return u_strToUpper(to, room, f.utf16.data(), static_cast<std::int32_t>(f.utf16.size()), "", &e);
  });
  write_into(f.utf16, f.mapped.size() + 8, [&](UChar* to, std::int32_t room, UErrorCode& e) {
    return u_strToLower(to, room, f.mapped.data(), static_cast<std::int32_t>(f.mapped.size()), "", &e);
  });
  nfd(f.utf16, f.mapped);
  out.resize(f.mapped.size() * 3);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &length, f.mapped.data(),
              static_cast<std::int32_t>(f.mapped.size()), &status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  out.resize(static_cast<std::size_t>(length));
}

// Forbidden in a name: the separator of another system, and every C0 and C1 control.
bool is_forbidden(char32_t c) { return c == U':' || c == U'\\' || c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::optional<char32_t> first_forbidden(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const auto d = qel_text::unicode::decode(name, at);
    if (!d) {
      ++at;
      continue;
    }
    if (is_forbidden(d->code_point)) return d->code_point;
    at += d->length;
  }
  return std::nullopt;
}

// The first part of the name, split at every "/", for which `test` holds.
template <class Test>
std::optional<std::string_view> part_where(std::string_view name, Test&& test) {
  for (std::size_t from = 0;;) {
    const std::size_t slash = name.find('/', from);
    const std::string_view part =
        name.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    if (test(part)) return part;
    if (slash == std::string_view::npos) return std::nullopt;
    from = slash + 1;
  }
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT with one digit, superscripts ¹²³ included,
// before the first "." and any spaces there.
bool is_device(std::string_view part) {
  std::string_view stem = part.substr(0, part.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  // "CONOUT$" is the longest, at 7 bytes.
  if (stem.empty() || stem.size() > 7) return false;
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::array<std::string_view, 6> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(names.begin(), names.end(), upper) != names.end()) return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  static constexpr std::array<std::string_view, 3> superscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') ||
         std::find(superscripts.begin(), superscripts.end(), digit) != superscripts.end();
}

// The checks of one name, its first part already folded.
std::expected<void, FormatError> check_name_folded(std::string_view name,
                                                   std::string_view first_part_folded) {
  if (name.empty()) return refused("an attachment's name is empty");
  const auto the = [&] { return "the attachment " + quoted_shortened(name); };
  if (first_part_folded == design_entry) {
    return refused("an attachment is named " + quoted_shortened(name) +
                   ", which is the design's entry or a folder of that name");
  }
  if (const auto c = first_forbidden(name)) {
    return refused(the() + " has " + qel_text::quote::char_literal(*c) +
                   " in its name, which a relative path with `/` between folders doesn't");
  }
  if (part_where(name, [](std::string_view p) { return p.empty() || p == "." || p == ".."; })) {
    return refused(the() +
                   " is not a relative path: it starts or ends with `/`, or has an empty, `.` or `..` part");
  }
  if (part_where(name, [](std::string_view p) { return p.ends_with('.') || p.ends_with(' '); })) {
    return refused(the() + " has a part ending in `.` or a space, which Windows drops");
  }
  if (const auto part = part_where(name, [](std::string_view p) { return p.size() > longest_part; })) {
    return refused(the() + " has a part " + quoted_shortened(*part) + " longer than " +
                   qel_text::number::integer(std::uint64_t{longest_part}) +
                   " bytes, which file systems refuse");
  }
  if (const auto part = part_where(name, is_device)) {
    return refused(the() + " has a part named " + quoted_shortened(*part) + ", a Windows device's name");
  }
  return {};
}

std::string_view first_part(std::string_view name) { return name.substr(0, name.find('/')); }

}  // namespace

std::string compared(std::string_view name) {
  Folding f;
  std::string out;
  fold_into(name, f, out);
  return out;
}

std::expected<void, FormatError> check_name(std::string_view name) {
  return check_name_folded(name, compared(first_part(name)));
}

std::expected<void, FormatError> check_names(std::span<const std::string> names) {
  // Folded form to name, in the folded forms' byte order, so that a folder's contents stand
  // together right after "folder/".
  using ByFolded = std::map<std::string, std::string_view>;
  ByFolded by_folded;
  std::vector<ByFolded::const_iterator> in_order;
  in_order.reserve(names.size());
  Folding folding;
  for (const std::string& name : names) {
    // Folding the whole name once serves both tests: nothing folds across a "/".
    std::string folded;
    fold_into(name, folding, folded);
    QEL_TRY_VOID(check_name_folded(name, first_part(folded)));
    const auto [at, inserted] = by_folded.try_emplace(std::move(folded), name);
    if (!inserted) {
      if (at->second != name) {
        return refused("two attachments are named " + quoted_shortened(at->second) + " and " +
                       quoted_shortened(name) + ", one name ignoring case and how an accent is spelled");
      }
      return refused("two attachments are named " + quoted_shortened(name));
    }
    in_order.push_back(at);
  }
  std::string prefix;
  for (const auto& named : in_order) {
    prefix = named->first;
    prefix += '/';
    const auto next = by_folded.lower_bound(prefix);
    if (next != by_folded.end() && next->first.starts_with(prefix)) {
      return refused("the attachment " + quoted_shortened(named->second) +
                     " is also the folder of another, " + quoted_shortened(next->second));
    }
  }
  return {};
}

std::expected<Opened<Qelz>, FormatError> read(std::span<const std::byte> bytes) {
  return read_within(bytes, budget);
}

std::expected<Opened<Qelz>, FormatError> read_within(std::span<const std::byte> bytes, std::uint64_t limit) {
  using qel_io::zip::Archive;
  if (!starts_as_zip(bytes)) return refused("a .qelz is a zip archive, and these bytes don't start as one");
  auto archive = Archive::open(bytes);
  if (!archive) return refused(archive.error().to_string());
  const auto& entries = archive->entries();
  // Counted on the bytes: the ZIP reader keeps one entry per name, so a repeated name shows as
  // a difference.
  if (const std::uint64_t walked = qel_io::zip::consecutive_records(bytes, archive->directory_offset());
      walked != entries.size()) {
    return refused("its central directory holds " + qel_text::number::integer(walked) +
                   " entries, and the zip reader keeps " +
                   qel_text::number::integer(std::uint64_t{entries.size()}) +
                   ": two have the same name, and one would be lost, or the directory is damaged");
  }

  // Everything that can be refused without decompressing is refused first.
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const qel_io::zip::Entry& entry = entries[i];
    if (auto located = archive->locate(i); !located) return refused(entry_failure(i, located.error()));
    if (entry.name.ends_with('/') && entry.size == 0) continue;
    if (is_folder(entry.name)) {
      return refused(quoted_shortened(entry.name) + " is a folder's entry that is not an empty folder");
    }
    if (entry.name != entry.raw_name) {
      return refused(
          "the name of " + quoted_shortened(entry.name) +
          " isn't marked as UTF-8, as a name beyond plain ASCII must be (some zip tools leave the mark off)");
    }
    if (((entry.external_attributes >> 16) & link_mode) == link_mode) {
      return refused(quoted_shortened(entry.name) + " is a symbolic link, which a container doesn't hold");
    }
    names.push_back(entry.name);
  }
  const auto design_at = std::find(names.begin(), names.end(), design_entry);
  if (design_at == names.end()) return refused("it holds no " + design_quoted() + ", the design");
  names.erase(design_at);
  QEL_TRY_VOID(check_names(names));

  std::optional<std::vector<std::byte>> design;
  Qelz qelz;
  qelz.attachments.reserve(names.size());
  std::uint64_t total = 0;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const qel_io::zip::Entry& entry = entries[j];
    auto reader = archive->open(j);
    if (!reader) return refused(entry_failure(j, reader.error()));
    if (is_folder(entry.name)) continue;
    const std::uint64_t remaining = total > limit ? 0 : limit - total;
    // One byte past what is left tells an entry that would pass the budget, and no more is
    // decompressed. Saturating: with no limit, plus one must not wrap to a limit of nothing.
    auto content = reader->read(plus_one(remaining));
    if (!content) {
      return refused(quoted_shortened(entry.name) + " can't be decompressed: " + content.error().to_string());
    }
    if (content->size() > remaining) {
      return refused("it decompresses to more than " + qel_text::number::integer(limit) +
                     " bytes, the most one container may");
    }
    total += content->size();
    if (!design && entry.name == design_entry) {
      design = std::move(*content);
    } else {
      qelz.attachments.push_back(Entry{entry.name, std::move(*content)});
    }
  }
  if (!design) return refused("it holds no " + design_quoted() + ", the design");
  const std::string_view text = as_text(*design);
  if (!qel_text::unicode::is_valid_utf8(text))
    return refused("its " + design_quoted() + " is not UTF-8 text");
  QEL_TRY(read, read_json(text));
  return Opened<Qelz>{std::move(read.document), read.version, std::move(qelz)};
}

}  // namespace qel_format::container
