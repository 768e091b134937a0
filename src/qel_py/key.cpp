#include "qel_py/key.hpp"

#include "qel_text/unicode.hpp"

namespace qel_py {

std::string key(std::string_view text) {
  std::string out = qel_text::unicode::ascii_lower(qel_text::unicode::trim_white_space(text));
  for (char& c : out) {
    if (c == ' ' || c == '-') c = '_';
  }
  return out;
}

}  // namespace qel_py
