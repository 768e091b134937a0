/*
 * Normalises option keywords and looks enumeration values up by them. The lookup hands the
 * normalised text to the enumeration's own JSON reader, so a keyword and a JSON string are read
 * alike.
 */
#include "qel_py/key.hpp"

#include "qel_design/fins.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/writer.hpp"
#include "qel_sim/recovery.hpp"
#include "qel_text/unicode.hpp"

namespace qel_py {

std::string key(std::string_view text) {
  // White space is trimmed before the letters are lower-cased and the separators replaced, so "
  // Power-Series " becomes "power_series".
  std::string out = qel_text::unicode::ascii_lower(qel_text::unicode::trim_white_space(text));
  for (char& c : out) {
    if (c == ' ' || c == '-') c = '_';
  }
  return out;
}

template <class E>
std::expected<E, std::string> by_name(std::string_view label, std::string_view text) {
  // Read exactly as the enumeration's own JSON reader reads a string, so the two never differ.
  qel_json::writer::ValueWriter value;
  // The normalised text is written as a JSON string value and read back with from_value<E>. Any
  // failure to read it becomes the "no {label}" message.
  value.string(key(text));
  auto found = qel_json::typed::from_value<E>(value.take());
  if (found) return *found;
  std::string message = "no ";
  message += label;
  message += " `";
  message += text;
  message += '`';
  return std::unexpected(std::move(message));
}

// The template is defined only in this file, so these two explicit instantiations are the only
// enumerations the header's declaration can link against.
template std::expected<qel_design::fins::FinCrossSection, std::string> by_name(std::string_view,
                                                                               std::string_view);
template std::expected<qel_sim::recovery::CanopyType, std::string> by_name(std::string_view,
                                                                           std::string_view);

}  // namespace qel_py
