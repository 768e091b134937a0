#pragma once
// Texts in UTF-16, which expat detects from their first bytes whatever it is told: the shapes
// the XML readers must refuse before expat reads them.
#include <string>
#include <string_view>

namespace support::utf16 {

// Little-endian bytes, without a byte-order mark.
inline std::string le(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Big-endian bytes, without a byte-order mark.
inline std::string be(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char16_t c : text) {
    out += static_cast<char>(c >> 8);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// The same text in UTF-8 (the BMP is enough here).
inline std::string utf8(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A text of ASCII characters only, widened: a text built as UTF-8 and then saved as UTF-16.
inline std::u16string widened(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

inline std::u16string repeated(std::u16string_view piece, int count) {
  std::u16string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// `inside` in an element named U+3022, whose UTF-16LE bytes 22 30 begin with a double quotation
// mark: a byte scan takes it for an opening quote and passes over what follows.
inline std::u16string in_quote_named(std::u16string_view inside) {
  return u"<\u3022>" + std::u16string(inside) + u"</\u3022>";
}

}  // namespace support::utf16
