/*
 * Checks base64::decode against fixed cases. Well-formed padded input must decode to the expected
 * bytes, and malformed input must be refused with the decoder's exact message text. Any change in
 * wording, or in which error is reported first, breaks these tests.
 */
#include "qel_text/base64.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qel_text {
namespace {

// Views the decoded bytes as a std::string of the same length, so embedded zero bytes still
// compare.
std::string as_text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(Base64, Decodes) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"", ""},       {"Zm9v", "foo"},        {"Zg==", "f"},
      {"Zm8=", "fo"}, {"Zm9vYmFy", "foobar"}, {"AP8+/w==", std::string("\x00\xff\x3e\xff", 4)},
  };
  for (const auto& c : cases) {
    auto bytes = base64::decode(c.text);
    ASSERT_TRUE(bytes.has_value()) << c.text << ": " << bytes.error();
    EXPECT_EQ(as_text(*bytes), c.bytes) << c.text;
  }
}

TEST(Base64, RefusesWithTheDecodersMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Symbols outside the alphabet, including whitespace and padding followed by more data, are
  // reported by character code and offset. Bad lengths, bad padding counts and unusable last
  // symbols each get their own message.
  const Case cases[] = {
      {"Zm 9v", "Invalid symbol 32, offset 2."},
      {"Zm9v\nZm9v", "Invalid symbol 10, offset 4."},
      {"Zm-9", "Invalid symbol 45, offset 2."},
      {"Zg=a", "Invalid symbol 61, offset 2."},
      {"Zg==a", "Invalid symbol 61, offset 3."},
      {"Zg= ", "Invalid symbol 61, offset 2."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY=", "Invalid input length: 6"},
      {"Zm9vYg", "Invalid padding"},
      {"Zm9vYmE", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zg===", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"=", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& c : cases) {
    auto bytes = base64::decode(c.text);
    ASSERT_FALSE(bytes.has_value()) << c.text;
    EXPECT_EQ(bytes.error(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace qel_text
