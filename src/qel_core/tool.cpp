/*
 * Recognises export stamp lines. Each stamp pairs a fixed leading text with a fixed trailing text,
 * and is_stamp accepts a trimmed line that begins and ends with one such pair and has, between
 * them, a token that is_version accepts.
 */
#include "qel_core/tool.hpp"

#include <array>
#include <cstddef>

#include "qel_text/unicode.hpp"

namespace qel_core::tool {

namespace {

struct Stamp {
  std::string_view leading;
  std::string_view trailing;
};

// The library's and the simulator's exports; the simulator also signs with the module name.
constexpr std::string_view library = "Written by Kelvara QEL ";
constexpr std::string_view simulator = "Written by QEL Sim ";
constexpr std::string_view motor_export = " motor export";
constexpr std::string_view module = " (kelvara.qel)";

// The library pairs only with the export suffix, while the simulator pairs with either suffix.
constexpr std::array<Stamp, 3> stamps{{
    {library, motor_export},
    {simulator, motor_export},
    {simulator, module},
}};

bool is_version(std::string_view token) {
  // Only the first byte must be an ASCII digit.
  if (token.empty() || token[0] < '0' || token[0] > '9') return false;
  std::size_t i = 0;
  while (i < token.size()) {
    const auto decoded = qel_text::unicode::decode(token, i);
    // A byte that does not decode is skipped on its own and does not reject the token; only
    // decoded white space does.
    if (!decoded) {
      ++i;
      continue;
    }
    if (qel_text::unicode::is_white_space(decoded->code_point)) return false;
    i += decoded->length;
  }
  return true;
}

}  // namespace

bool is_stamp(std::string_view text) {
  const std::string_view t = qel_text::unicode::trim_white_space(text);
  for (const Stamp& s : stamps) {
    // The <= demands at least one byte between the two texts, so they cannot overlap and the
    // version is never empty.
    if (t.size() <= s.leading.size() + s.trailing.size()) continue;
    if (!t.starts_with(s.leading) || !t.ends_with(s.trailing)) continue;
    if (is_version(t.substr(s.leading.size(), t.size() - s.leading.size() - s.trailing.size()))) return true;
  }
  return false;
}

}  // namespace qel_core::tool
