/*
 * Checks ImpulseClass::from_str with two case tables. Accepted texts must give the expected
 * numeric code and an upper-case name once surrounding blanks are trimmed. Refused texts must give
 * a Parse error whose message quotes the input exactly as it was passed in.
 */
#include "qel_motor/class.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel_motor::class_ {
namespace {

TEST(ImpulseClass, ReadsLettersAndFractions) {
  struct Case {
    std::string text;
    int code;
    std::string name;
  };
  // Letters count up from A as 1 to Z as 26, and each halving below A lowers the code by one. So
  // 1/2A is 0, 1/4A is -1 and 1/8A is -2.
  const Case cases[] = {
      {"A", 1, "A"},
      {"Z", 26, "Z"},
      {" h ", 8, "H"},
      {"o", 15, "O"},
      {"1/2a", 0, "1/2A"},
      {"1/4A", -1, "1/4A"},
      {"\t1/8A\n", -2, "1/8A"},
      {"\xc2\xa0"
       "K\xe3\x80\x80",
       11, "K"},  // no-break and ideographic spaces are trimmed
  };
  for (const auto& c : cases) {
    const auto got = ImpulseClass::from_str(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->code(), c.code) << c.text;
    EXPECT_EQ(got->to_string(), c.name) << c.text;
  }
}

TEST(ImpulseClass, RefusesOtherTextsQuotingThemUntrimmed) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Refused cases: blanks inside the text, a fraction other than a halving, and a non-ASCII
  // letter. The quoted text keeps its outer blanks, and a tab is escaped as \t.
  const Case cases[] = {
      {"", "can't read impulse class from \"\""},
      {"AA", "can't read impulse class from \"AA\""},
      {" 1/3A ", "can't read impulse class from \" 1/3A \""},
      {"1/2 A", "can't read impulse class from \"1/2 A\""},
      {"\xc3\xa9", "can't read impulse class from \"\xc3\xa9\""},  // only a to z change case
      {"a\tb", "can't read impulse class from \"a\\tb\""},
  };
  for (const auto& c : cases) {
    const auto got = ImpulseClass::from_str(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    // The error kind is checked before the message, so a non-Parse error fails here even if its
    // text matched.
    ASSERT_NE(got.error().get_if<error::Parse>(), nullptr);
    EXPECT_EQ(got.error().to_string(), c.message);
  }
}

}  // namespace
}  // namespace qel_motor::class_
