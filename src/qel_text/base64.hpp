#pragma once
// Base64 with the standard alphabet (A–Z, a–z, 0–9, "+", "/"), read strictly: padding with
// "=" is required and canonical, and the spare bits of the last symbol must be zero, so one
// byte sequence has exactly one text.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qel_text::base64 {

// The bytes the text encodes, or why it encodes none:
//   "Invalid symbol {byte}, offset {i}."       a byte outside the alphabet, or an "=" followed
//                                              by anything but "=" (the first such, from the start)
//   "Invalid input length: {length}"           a last group of one symbol
//   "Invalid padding"                          padding missing or beyond what the last group needs
//   "Invalid last symbol {byte}, offset {i}."  spare bits that are not zero
std::expected<std::vector<std::byte>, std::string> decode(std::string_view text);

}  // namespace qel_text::base64
