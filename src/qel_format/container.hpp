#pragma once
// The design container (.qelz): a zip archive holding the design document as "design.qel"
// beside attachments kept under relative paths.
//
// The archive is untrusted. Every entry's name, kind and link bit is checked before anything
// is decompressed, and the whole container decompresses within one budget, so a bomb costs at
// most the budget and one byte. The bytes are never copied.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel_format/error.hpp"
#include "qel_format/opened.hpp"

namespace qel_format::container {

// One attachment: its name as stored, a relative path with "/" between folders, and its
// decompressed bytes.
struct Entry {
  std::string name;
  std::vector<std::byte> bytes;
  bool operator==(const Entry&) const = default;
};

// What a container holds beside its design: the attachments in directory order, neither
// folder entries nor the design among them.
struct Qelz {
  std::vector<Entry> attachments;
  bool operator==(const Qelz&) const = default;
};

// The design's entry, compared byte for byte.
inline constexpr std::string_view design_entry = "design.qel";
// Decompressed bytes that `read` allows one container, the design included.
inline constexpr std::uint64_t budget = 268'435'456;
// The longest part of an attachment's name, in bytes of UTF-8.
inline constexpr std::size_t longest_part = 255;

// Reads a container within the budget.
std::expected<Opened<Qelz>, FormatError> read(std::span<const std::byte> bytes);

// Reads a container whose entries decompress to at most `limit` bytes together. The first
// failure is the result: the container's own as FormatError::Container, the design
// document's as read_json gives it.
std::expected<Opened<Qelz>, FormatError> read_within(std::span<const std::byte> bytes, std::uint64_t limit);

// The attachments' names in container order: each passes check_name, and no two fold alike
// (`compared`), and none is the folder of another.
std::expected<void, FormatError> check_names(std::span<const std::string> names);

// One attachment's name: not empty, not the design's, a relative path of parts that every
// common file system takes.
std::expected<void, FormatError> check_name(std::string_view name);

// The form in which two names are compared: NFD, full upper case, full lower case, NFD, all
// in the root locale. Café, CAFÉ and Cafe with a combining accent fold alike; so do Straße
// and STRASSE.
std::string compared(std::string_view name);

}  // namespace qel_format::container
