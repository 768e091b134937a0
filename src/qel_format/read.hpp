#pragma once
// Reading a design document: the gates on its format and version, the migration of an older
// version, the typed reading of every record, and the checks of the whole document.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel_format/document.hpp"
#include "qel_format/error.hpp"
#include "qel_format/version.hpp"
#include "qel_json/value.hpp"

namespace qel_format {

// A document read, and the version it was written in (0.1 for a migrated one, whose own
// `version` reads 0.2).
struct Read {
  DesignFile document;
  Version version;
};

// Reads the text of a whole document (UTF-8; one leading byte-order mark is dropped). The
// first gate that fails is the error: not JSON, not a design, an invalid or unread version,
// a record that does not read, a record given as an array, or DesignFile::check.
std::expected<Read, FormatError> read_json(std::string_view text);

// One step of a path into a JSON value: an object's key or an array's position.
struct Step {
  struct Key {
    std::string text;
    bool operator==(const Key&) const = default;
  };
  struct Index {
    std::uint64_t position = 0;
    bool operator==(const Index&) const = default;
  };
  std::variant<Key, Index> value;
  bool operator==(const Step&) const = default;
};

// The path as a message shows it: keys (shortened) joined by full stops, positions in
// brackets, "the document" when empty; past 200 characters, "…" and its last 200.
std::string path_text(const std::vector<Step>& path);

// Walks the input beside the value written from what was read, depth first, object keys in
// their order, and stops at the first place where the input has an array and the written
// value an object; `path` then holds the steps to it.
bool array_for_an_object(const qel_json::Value& input, const qel_json::Value& written,
                         std::vector<Step>& path);

// Refuses a document whose input gave any record in the array form.
std::expected<void, FormatError> no_array_for_an_object(const qel_json::Value& input,
                                                        const DesignFile& document);

}  // namespace qel_format
