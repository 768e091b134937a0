/*
 * Checks the text helpers the motor readers use. read_number takes a strict number syntax and
 * turns overflow into infinity. finite trims white space around a value and refuses any value that
 * is not finite. split_white_space cuts a text into tokens. Each case pairs an input with the
 * expected result, so a change in syntax shows up as the one case that fails.
 */
#include "qel_motor/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_motor::text {
namespace {

// An optional sign, a dot at either end and an exponent are accepted. Overflow gives ±inf and
// underflow gives 0: "123456789e305" is about 1.2e313, past the double maximum of about 1.8e308,
// and "0.0001e-320" is 1e-324, below the smallest subnormal. Spaces, hex, separators and part
// words are refused.
TEST(Text, NumberSyntax) {
  using support::inf;
  struct Case {
    std::string text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", -5},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"1e-3", 0.001},
      {"-.5e1", -5},
      {"0", 0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0},
      {"0.0001e-320", 0},
      {"123456789e305", inf},
      {".", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0x10", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,000", std::nullopt},
      {"infinit", std::nullopt},
      {"e5", std::nullopt},
      {"--1", std::nullopt},
  };
  // NaN never equals itself, so EXPECT_EQ could not match a NaN case; those are checked apart with
  // isnan.
  for (const auto& c : cases) EXPECT_EQ(read_number(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isnan(*read_number("NaN")));
  EXPECT_TRUE(std::isnan(*read_number("-nan")));
}

TEST(Text, Finite) {
  EXPECT_EQ(finite(" \xe3\x80\x80"
                   "2.5\t",
                   "length"),
            2.5);
  struct Case {
    std::string text;
    std::string message;
  };
  // The message quotes the raw text untrimmed, as " nan " shows. "1e999" fails here even though
  // read_number reads it as infinity.
  const Case cases[] = {
      {"inf", "can't read length from \"inf\""},
      {" nan ", "can't read length from \" nan \""},
      {"12mm", "can't read length from \"12mm\""},
      {"1e999", "can't read length from \"1e999\""},
  };
  for (const auto& c : cases) {
    auto r = finite(c.text, "length");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.message);
  }
}

TEST(Text, SplitWhiteSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space("a  b\tc"), (V{"a", "b", "c"}));
  EXPECT_EQ(split_white_space("a\xc2\xa0"
                              "b"),
            (V{"a", "b"}));  // no-break space separates
  EXPECT_EQ(split_white_space("\xff \xfe"), (V{"\xff", "\xfe"}));
  EXPECT_EQ(split_white_space(""), V{});
}

}  // namespace
}  // namespace qel_motor::text
