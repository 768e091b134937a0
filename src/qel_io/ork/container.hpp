#pragma once
// The container of an OpenRocket file: a zip archive of the design document and its
// attachments, a gzip stream of the document, or the plain document. It is told apart by its
// first bytes and unpacked within a fixed budget of decompressed bytes, so that a compressed
// bomb costs at most the budget.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qel_io/ork/error.hpp"
#include "qel_io/ork/warning.hpp"

namespace qel_io::ork::container {

enum class Container : std::uint8_t { Zip, Gzip, Xml };

// A zip entry kept beside the design.
struct Attachment {
  std::string name;              // as the ZIP reader decodes it
  std::vector<std::byte> bytes;  // decompressed
  bool operator==(const Attachment&) const = default;
};

struct Unpacked {
  std::string text;                         // the design document, UTF-8, without a byte-order mark
  std::vector<Attachment> attachments;      // archive order; empty for gzip and XML
  std::optional<std::string> design_entry;  // none for gzip and XML
  Container container = Container::Xml;
  std::vector<warning::Warning> warnings;  // in the order raised
};

// Decompressed bytes per file: shared by all the entries of an archive, design included.
inline constexpr std::uint64_t budget = 268'435'456;

// Zip by its signature, gzip by its magic, XML by "<" after an optional byte-order mark and
// ASCII white space; nothing else.
std::optional<Container> sniff(std::span<const std::byte> bytes);

// How a file begins, for the message that it is no .ork: up to four bytes in hexadecimal.
std::string head(std::span<const std::byte> bytes);

// Every decompressed byte counts against the budget, whether its entry is kept, left out or
// fails midway, and an entry whose bytes overlap an earlier entry's is not opened: otherwise
// many directory records pointing at one bomb would each inflate it afresh.
std::expected<Unpacked, error::OrkError> unpack_within(std::span<const std::byte> bytes,
                                                       std::uint64_t budget);

struct Choice {
  std::size_t index = 0;                 // into the attachments
  std::optional<warning::Warning> note;  // when the design is not an exact "rocket.ork"
};

// The first "rocket.ork"; else the first entry whose name ends ".ork" or ".xml" in any case.
std::optional<Choice> choose_design(const std::vector<Attachment>& attachments);

// The bytes as UTF-8 text, one leading byte-order mark removed.
std::expected<std::string, error::OrkError> utf8(std::string bytes);

}  // namespace qel_io::ork::container
