#include "qel_format/message.hpp"

#include <cstddef>

#include "qel_text/quote.hpp"
#include "qel_text/unicode.hpp"

namespace qel_format {

namespace {

constexpr std::size_t shown_characters = 40;

}  // namespace

std::string shortened(std::string_view text) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size(); ++count) {
    if (count == shown_characters) return std::string(text.substr(0, at)) + "…";
    // A byte that is not UTF-8 counts as one character, as the quoted form shows it.
    const auto d = qel_text::unicode::decode(text, at);
    at += d ? d->length : 1;
  }
  return std::string(text);
}

std::string quoted_shortened(std::string_view text) { return qel_text::quote::quoted(shortened(text)); }

}  // namespace qel_format
