#include "qel_py/key.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel_py {
namespace {

TEST(Key, Normalises) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"  Vertical-Taylor\t", "vertical_taylor"},
      {" Power Series ", "power_series"},
      {"Ring  Sail", "ring__sail"},
      {"a\tb", "a\tb"},                                  // inner tabs stay
      {"\xc3\x89LLIPSOIDAL", "\xc3\x89llipsoidal"},      // only A to Z are lowered
      {"\xe3\x80\x80" "cone\xe2\x80\xa8", "cone"},       // Unicode white space trimmed
      {"--x--", "__x__"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(key(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qel_py
