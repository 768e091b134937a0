/*
 * Converts between impulse-class names and signed codes: a single letter maps by its alphabet
 * position to 1 to 26, and the three fractional names map through the fractions table, where a
 * name's index minus two is its code.
 */
#include "qel_motor/class.hpp"

#include "qel_text/unicode.hpp"

namespace qel_motor::class_ {

namespace {
// The fractional classes, from the smallest code up.
constexpr std::string_view fractions[] = {"1/8A", "1/4A", "1/2A"};
}  // namespace

std::expected<ImpulseClass, error::MotorError> ImpulseClass::from_str(std::string_view text) {
  std::string name(qel_text::unicode::trim_white_space(text));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
    return ImpulseClass(static_cast<std::int8_t>(name[0] - 'A' + 1));
  }
  for (int i = 0; i < 3; ++i) {
    // "1/8A" at index 0 gives code -2 and "1/2A" at index 2 gives code 0.
    if (name == fractions[i]) return ImpulseClass(static_cast<std::int8_t>(i - 2));
  }
  return std::unexpected(error::Parse{"impulse class", std::string(text)});
}

std::string ImpulseClass::to_string() const {
  if (code_ <= 0) return std::string(fractions[code_ + 2]);
  return std::string(1, static_cast<char>('A' + code_ - 1));
}

}  // namespace qel_motor::class_
