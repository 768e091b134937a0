#include "qel_text/quote.hpp"

#include <unicode/uchar.h>

#include "qel_text/unicode.hpp"

namespace qel_text::quote {

namespace {

bool is_printable(char32_t c) {
  // The plain space is let through before the category test, because its category (space
  // separator) is refused below; every other space becomes hexadecimal.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
    // A combining mark would join the quote or the character before it.
    case U_NON_SPACING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_ENCLOSING_MARK:
      return false;
    default:
      return true;
  }
}

void append_escaped(std::string& out, char32_t c, bool in_single_quotes = false) {
  // Checked before the switch, so a single quote is escaped only in a character literal; in
  // double-quoted text it is printable and passes through.
  if (in_single_quotes && c == U'\'') {
    out += "\\'";
    return;
  }
  switch (c) {
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\0':
      out += "\\0";
      return;
    case U'"':
      out += "\\\"";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (is_printable(c)) {
    unicode::append_utf8(out, c);
    return;
  }
  static const char hex[] = "0123456789abcdef";
  std::string digits;
  char32_t v = c;
  // Nibbles go in at the front, lowest first, with no padding: U+200B gives "200b".
  do {
    digits.insert(digits.begin(), hex[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  out += "\\u{";
  out += digits;
  out += '}';
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto d = unicode::decode(text, at);
    if (!d) {
      unicode::append_utf8(out, U'\uFFFD');
      // Advancing one byte gives one U+FFFD per bad byte: "\xC3(" becomes U+FFFD then "(".
      ++at;
      continue;
    }
    append_escaped(out, d->code_point);
    at += d->length;
  }
  return out;
}

std::string char_literal(char32_t c) {
  std::string out = "'";
  append_escaped(out, c, true);
  out += '\'';
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  out += escaped(text);
  out += '"';
  return out;
}

}  // namespace qel_text::quote
