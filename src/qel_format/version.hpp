#pragma once
// The version of the design document's format, written "major.minor".
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qel_json/rule.hpp"

namespace qel_format {

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;

  // Two parts of ASCII digits around the first full stop, without leading zeros, each at
  // most 4294967295. The error quotes the text: "{} is not a version: it is written
  // major.minor, as 0.1".
  static std::expected<Version, std::string> try_from(std::string_view text);
  std::string to_string() const;

  // By major, then minor: 0.10 is newer than 0.2.
  auto operator<=>(const Version&) const = default;
};

// The one version read directly, and the oldest (and only) one that migrates to it.
inline constexpr Version reader_version{0, 2};
inline constexpr Version oldest_migrated_version{0, 1};

}  // namespace qel_format

// JSON: the text form as a string.
QEL_JSON_RULE(qel_format::Version);
