#pragma once
// The design document's parse under bounds other than a file's: for tests of the XML reader's
// own count, which holds a text the checks before it let through.
#include <cstdint>
#include <expected>
#include <string_view>

#include "qel_io/ork/document.hpp"

namespace qel_io::ork::document {

struct Limits {
  std::uint64_t depth = nesting_limit;
  std::uint64_t nodes = node_limit;
  // Whether the markup scan and the byte check run before the XML reader; without them only
  // the reader's own count of nodes and depth stands between a text and the tree.
  bool scan_first = true;
};

std::expected<warning::Imported<Document>, error::OrkError> parse_within(std::string_view text,
                                                                         const Limits& limits);

}  // namespace qel_io::ork::document
