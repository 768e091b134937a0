/*
 * Parses and prints the format version. try_from splits at the first full stop and passes each
 * side to read_part, which accepts only canonical decimal digits that fit in 32 bits. to_string
 * joins the two integers with a full stop.
 */
#include "qel_format/version.hpp"

#include <limits>

#include "qel_format/message.hpp"
#include "qel_text/number.hpp"

namespace qel_format {

namespace {

// ASCII digits only, no leading zero but "0" itself, within 32 bits.
bool read_part(std::string_view digits, std::uint32_t& out) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  // Accumulates in 64 bits so the range check below runs before the value can wrap.
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

std::expected<Version, std::string> Version::try_from(std::string_view text) {
  Version v;
  // Only the first full stop splits, so "1.2.3" gives the minor part "2.3", which read_part
  // refuses.
  const auto stop = text.find('.');
  if (stop != std::string_view::npos && read_part(text.substr(0, stop), v.major) &&
      read_part(text.substr(stop + 1), v.minor))
    return v;
  return std::unexpected(quoted_shortened(text) + " is not a version: it is written major.minor, as 0.1");
}

std::string Version::to_string() const {
  return qel_text::number::integer(major) + "." + qel_text::number::integer(minor);
}

}  // namespace qel_format
