#pragma once
// Texts quoted inside messages: in double quotes, a backslash before an inner double quote
// or backslash, the escapes \t, \r, \n and \0, and \u{…} in lower-case hexadecimal for
// every other control or non-printable character and every combining mark (general
// categories Mn, Mc, Me). Invalid UTF-8 bytes are shown as U+FFFD, as a lossy decoding would.
#include <string>
#include <string_view>

namespace qel_text::quote {

std::string quoted(std::string_view text);

// The same escapes without the surrounding quotes.
std::string escaped(std::string_view text);

// One character in single quotes, with the same escapes and \' for a single quote.
std::string char_literal(char32_t c);

}  // namespace qel_text::quote
