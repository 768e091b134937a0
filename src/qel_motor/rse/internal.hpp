#pragma once
// The RockSim reader under bounds other than a file's: for benchmarks that must pass them, and
// for tests of the XML reader's own count, which holds a text the checks before it let through.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "qel_motor/rse.hpp"

namespace qel_motor::rse {

struct Limits {
  std::uint64_t nodes = node_limit;
  std::size_t depth = nesting_limit;
  // Whether the byte checks and the nesting pre-scan run before the XML reader; without them
  // only the reader's own count of nodes and depth stands between a text and the tree.
  bool scan_first = true;
};

std::expected<text::Parsed<RseFile>, error::MotorError> parse_within(std::string_view text,
                                                                     const Limits& limits);

}  // namespace qel_motor::rse
