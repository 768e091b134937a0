#pragma once
// UTF-8 and Unicode white space.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel_text::unicode {

// Whether the code point has the Unicode White_Space property (the 25 characters from
// tab to the ideographic space).
bool is_white_space(char32_t c);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Whether the bytes begin as markup saved as UTF-16 (as some editors save "Unicode" text): an
// optional UTF-16 byte-order mark, white space, then "<", two bytes to a character in either byte
// order. Such a text is told apart from one that is no markup at all, and a byte scan meant for
// UTF-8 sees none of its markup.
bool is_utf16_markup_start(std::string_view bytes);

// Length in bytes of the UTF-8 sequence starting at `at` and its code point, or nothing
// when the bytes there are not well-formed UTF-8.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};
std::optional<Decoded> decode(std::string_view bytes, std::size_t at);

// Appends the UTF-8 form of a code point (which must be a scalar value).
void append_utf8(std::string& out, char32_t c);

// The text with leading and trailing White_Space characters removed. The text must be
// UTF-8; ill-formed bytes are never white space and stop the trimming.
std::string_view trim_white_space(std::string_view text);

// Lower-cases A to Z and leaves every other byte as it is.
std::string ascii_lower(std::string_view text);

}  // namespace qel_text::unicode
