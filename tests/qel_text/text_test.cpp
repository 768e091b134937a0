/*
 * Table-driven tests of the quoting and Unicode helpers. Each test lists inputs with their
 * expected outputs and checks every row, so a new case is one more row. They pin down how
 * `quote::quoted` and `quote::char_literal` escape control, combining and invalid characters. They
 * also pin which characters `unicode` counts as white space, which byte sequences pass as UTF-8,
 * and which byte starts read as UTF-16 markup.
 */
#include <gtest/gtest.h>

#include <string>

#include "qel_text/quote.hpp"
#include "qel_text/unicode.hpp"

namespace qel_text {
namespace {

TEST(Quote, Escapes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The zero-byte row passes its length, 3, so the embedded zero stays in the string; built from
  // the literal alone it would stop at the first zero.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"t\tr\rn\n", "\"t\\tr\\rn\\n\""},
      {std::string("z\0z", 3), "\"z\\0z\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"caf\xc3\xa9 \xe2\x80\x8b", "\"caf\xc3\xa9 \\u{200b}\""},  // é kept, zero-width space escaped
      {"\xc2\xa0", "\"\\u{a0}\""},                                // no-break space
      {"\xff", "\"\xef\xbf\xbd\""},                               // invalid byte shown as U+FFFD
      // Combining marks, which would join the character before them: Mn, Mc, Me.
      {"e\xcc\x81", "\"e\\u{301}\""},
      {"\xe0\xa4\x95\xe0\xa4\x83", "\"\xe0\xa4\x95\\u{903}\""},
      {"\xe2\x83\x9d\"", "\"\\u{20dd}\\\"\""},
  };
  // Streaming the expected text makes a failure name its row, since the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(quote::quoted(c.text), c.expected) << c.expected;
}

TEST(Quote, CharLiteral) {
  struct Case {
    char32_t c;
    std::string expected;
  };
  const Case cases[] = {
      {U':', "':'"},           {U'\'', "'\\''"},       {U'"', "'\\\"'"},
      {U'\\', "'\\\\'"},       {U'\t', "'\\t'"},       {U'\0', "'\\0'"},
      {U'\x7f', "'\\u{7f}'"},  {U'\x85', "'\\u{85}'"}, {U'\x301', "'\\u{301}'"},
      {U'\xe9', "'\xc3\xa9'"},
  };
  // Both quote marks are escaped in a literal, and U+7F and U+301, which `quoted` also escapes,
  // come out the same way here.
  for (const auto& c : cases) EXPECT_EQ(quote::char_literal(c.c), c.expected) << c.expected;
}

TEST(Unicode, TrimWhiteSpace) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"  a b\t", "a b"},
      {"\xe3\x80\x80x\xc2\x85", "x"},        // ideographic space, next line
      {"\xe2\x80\x8a y \xe2\x80\xa9", "y"},  // hair space, paragraph separator
      {"\xe2\x80\x8bz", "\xe2\x80\x8bz"},    // zero-width space is not White_Space
      {"\xc3\x89", "\xc3\x89"},
      {" \t\n\v\f\r", ""},
      {"", ""},
  };
  // Only the ends are trimmed: inner spaces survive, and a text of white space alone becomes
  // empty.
  for (const auto& c : cases) EXPECT_EQ(unicode::trim_white_space(c.text), c.expected);
}

TEST(Unicode, WhiteSpaceSet) {
  int count = 0;
  // Every code point up to U+10FFFF is tried, surrogates included, and each true adds one, so any
  // character wrongly in or out of the set changes the count.
  for (char32_t c = 0; c < 0x110000; ++c) count += unicode::is_white_space(c);
  EXPECT_EQ(count, 25);
}

TEST(Unicode, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"abc", true},
      {"\xc3\xa9", true},
      {"\xf0\x9f\x9a\x80", true},
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xe2\x82", false},          // truncated
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Unicode, Utf16MarkupStart) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    std::string bytes;
    bool utf16;
  };
  // The s suffix builds a std::string with its zero bytes kept, where a plain literal would be cut
  // at the first zero.
  const Case cases[] = {
      {"little-endian", "<\0a\0"s, true},
      {"big-endian", "\0<\0a"s, true},
      {"little-endian with its mark", "\xFF\xFE<\0"s, true},
      {"big-endian with its mark", "\xFE\xFF\0<"s, true},
      {"white space first", "\xFF\xFE\r\0\n\0 \0\t\0<\0"s, true},
      {"big-endian, white space first", "\0\n\0<"s, true},
      {"UTF-8 markup", "<a/>"s, false},
      {"a mark, then no markup", "\xFF\xFE\x61\0<\0"s, false},
      {"a mark alone", "\xFF\xFE"s, false},
      {"zero bytes", "\0\0\0<"s, false},
      {"a character above U+00FF first", "\x22\x30<\0"s, false},
      {"a half character", "\0"s, false},
      {"nothing", ""s, false},
  };
  // The case name is streamed instead of the bytes, which hold zeros and do not print readably.
  for (const auto& c : cases) EXPECT_EQ(unicode::is_utf16_markup_start(c.bytes), c.utf16) << c.name;
}

}  // namespace
}  // namespace qel_text
