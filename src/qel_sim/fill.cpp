/*
 * Copies the pattern, replacing each brace place with the next text. For example,
 * fill("a{}b{:.1}c{}", {"1", "2"}) gives "a1b2c{}": the third place has no text left, so the tail
 * is kept as written.
 */
#include "qel_sim/fill.hpp"

namespace qel_sim::fill {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> texts) {
  std::string out;
  out.reserve(pattern.size() + 64);
  const std::string_view* next = texts.begin();
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos || next == texts.end()) {
      out.append(pattern.substr(at));
      break;
    }
    out.append(pattern.substr(at, open - at));
    out.append(*next++);
    at = close + 1;
  }
  return out;
}

}  // namespace qel_sim::fill
