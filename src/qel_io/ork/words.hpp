#pragma once
// Events the file names by a word, read through a table of the words OpenRocket writes; a word
// outside the table is kept as written.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qel_text/unicode.hpp"

namespace qel_io::ork::words {

template <class Event, std::size_t N>
using Table = std::array<std::pair<std::string_view, typename Event::Variant>, N>;

template <class Event, std::size_t N>
Event parse(std::string_view word, const Table<Event, N>& words) {
  const std::string_view w = qel_text::unicode::trim_white_space(word);
  for (const auto& [text, event] : words)
    if (w == text) return Event(event);
  return Event(typename Event::Other{std::string(w)});
}

// The file's word for the event: the text itself for `Other`.
template <class Event, std::size_t N>
std::string as_str(const Event& e, const Table<Event, N>& words) {
  if (const auto* other = std::get_if<typename Event::Other>(&e.value)) return other->word;
  for (const auto& [text, event] : words)
    if (event.index() == e.value.index()) return std::string(text);
  return {};
}

}  // namespace qel_io::ork::words
