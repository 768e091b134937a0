/*
 * UTF-8 decoding and encoding, the White_Space test, and byte-level helpers built on them. decode
 * is the one validator: is_valid_utf8 and trim_white_space call it at each character boundary and
 * step by the length it reports. append_utf8 is its inverse and expects a scalar value.
 */
#include "qel_text/unicode.hpp"

namespace qel_text::unicode {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The eleven spaces U+2000 to U+200A; with the fourteen cases above they make the 25
      // White_Space characters.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::optional<Decoded> decode(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length;
  char32_t c;
  char32_t minimum;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms. Leads from
  // 0xF5 up would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    c = b0 & 0x1F;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    c = b0 & 0x0F;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    c = b0 & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Checking the length first keeps the loop inside `bytes`, so a sequence cut off at the end
  // fails instead of reading past it.
  if (at + length > bytes.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(at + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // `minimum` refuses overlong three- and four-byte forms. For example, E0 80 80 decodes to 0,
  // which is below 0x800.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return Decoded{c, length};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const auto d = decode(bytes, at);
    if (!d) return false;
    at += d->length;
  }
  return true;
}

bool is_utf16_markup_start(std::string_view bytes) {
  const bool marked = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  // With no mark, a leading zero byte means big-endian, since "<" or ASCII white space has its
  // zero byte first there. Otherwise the bytes are read as little-endian.
  const bool big_endian = bytes.starts_with("\xFE\xFF") || (!marked && bytes.starts_with('\0'));
  // Each two-byte unit must have a zero high byte and be ASCII white space until "<" is met. "\0<"
  // is true; "<\0" is read little-endian and is true as well. A lone last byte is ignored.
  for (std::size_t at = marked ? 2 : 0; at + 1 < bytes.size(); at += 2) {
    const char high = bytes[big_endian ? at : at + 1];
    const char low = bytes[big_endian ? at + 1 : at];
    if (high != '\0') return false;
    if (low == '<') return true;
    if (low != ' ' && low != '\t' && low != '\n' && low != '\r') return false;
  }
  return false;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto d = decode(text, start);
    if (!d || !is_white_space(d->code_point)) break;
    start += d->length;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t begin = end - 1;
    // Steps back at most three continuation bytes, which is the longest tail of a four-byte
    // sequence. "a" followed by U+3000 (E3 80 80) steps from end-1 to end-3.
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 && end - begin < 4)
      --begin;
    const auto d = decode(text, begin);
    // The character must end exactly at `end`. Stray continuation bytes or a sequence that decodes
    // shorter stop the trimming instead of being dropped.
    if (!d || begin + d->length != end || !is_white_space(d->code_point)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace qel_text::unicode
