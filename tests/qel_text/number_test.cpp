/*
 * Pins the text forms of doubles and integers. plain writes every digit with no exponent. json
 * adds .0 to whole numbers, uses exponents from 1e16 up and below 1e-5, and writes null for NaN
 * and infinities. debug switches to exponents from 1e16 up and below 1e-4, with no plus sign.
 * scientific always uses an exponent, and fixed rounds to a given count of decimals. Both plain
 * and scientific write the shortest digits that read back to the same double.
 */
#include "qel_text/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/numbers.hpp"

namespace qel_text::number {
namespace {

using support::inf;
using support::quiet_nan;
constexpr double largest = std::numeric_limits<double>::max();
// The smallest positive subnormal double, whose shortest form is 5e-324.
constexpr double tiny = 4.9406564584124654e-324;

struct Case {
  double value;
  std::string expected;
};

// The smallest subnormal's shortest digits written out in full: 323 zeros after the point, then 5,
// which is 5e-324.
std::string tiny_plain() { return "0." + std::string(323, '0') + "5"; }
// The largest double's shortest digits, 17 significant digits padded with 292 zeros to 309 digits,
// which is 1.7976931348623157e308. plain writes these digits, not the exact binary value.
std::string max_plain() { return "17976931348623157" + std::string(292, '0'); }

TEST(Number, Plain) {
  const Case cases[] = {
      {0.1, "0.1"},
      {1.5, "1.5"},
      {100, "100"},
      {0.0001, "0.0001"},
      {1e-7, "0.0000001"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-2.5, "-2.5"},
      {1e21, "1000000000000000000000"},
      {1e23, "100000000000000000000000"},
      {tiny, tiny_plain()},
      {largest, max_plain()},
      {123.456, "123.456"},
      {414.40000000000003, "414.40000000000003"},
      {quiet_nan, "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(c.value), c.expected) << c.expected;
}

TEST(Number, Json) {
  const Case cases[] = {
      {0.1, "0.1"},
      {100, "100.0"},
      {1, "1.0"},
      {250, "250.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.00001, "0.00001"},
      {0.00001234, "0.00001234"},
      {0.000001, "1e-6"},
      {2.5e-7, "2.5e-7"},
      {5e-324, "5e-324"},
      {1e23, "1e+23"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {largest, "1.7976931348623157e+308"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-123.456, "-123.456"},
      {0.001, "0.001"},
      {quiet_nan, "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json(c.value), c.expected) << c.expected;
}

TEST(Number, Debug) {
  const Case cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e-4, "0.0001"},
      {1e-5, "1e-5"},
      {2.5e-7, "2.5e-7"},
      {1.5e16, "1.5e16"},
      {1e16, "1e16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e23, "1e23"},
      {0.1, "0.1"},
      {5e-324, "5e-324"},
      {largest, "1.7976931348623157e308"},
      {quiet_nan, "NaN"},
      {inf, "inf"},
      {-inf, "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(debug(c.value), c.expected) << c.expected;
    // The appending form writes the same after what the buffer holds.
    std::string out = "a,";
    append_debug(out, c.value);
    EXPECT_EQ(out, "a," + c.expected);
  }
}

TEST(Number, Scientific) {
  const Case cases[] = {
      {2.5, "2.5e0"}, {1.0, "1e0"},       {0.0015, "1.5e-3"}, {0.0, "0e0"},       {-2.0, "-2e0"},
      {1e23, "1e23"}, {5e-324, "5e-324"}, {0.1, "1e-1"},      {quiet_nan, "NaN"}, {-inf, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(scientific(c.value), c.expected) << c.expected;
}

TEST(Number, Fixed) {
  struct FixedCase {
    double value;
    int decimals;
    std::string expected;
  };
  // Rounding follows the stored binary value with ties to even. 2.25, 0.125 and 2.5 are exact
  // halves and round to the even digit, while 2.35 is stored just above 2.35 and rounds up. -0.04
  // keeps its sign as -0.0.
  const FixedCase cases[] = {
      {2.25, 1, "2.2"},   {2.35, 1, "2.4"},          {0.125, 2, "0.12"},    {1.0, 0, "1"},   {2.5, 0, "2"},
      {-0.04, 1, "-0.0"}, {1234.5678, 2, "1234.57"}, {quiet_nan, 1, "NaN"}, {inf, 2, "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed(c.value, c.decimals), c.expected) << c.expected;
}

TEST(Number, ShortestDigitsReadBack) {
  // strtod must give back the same double from both the scientific and the plain text of each of
  // these values.
  for (double x : {0.1, 1e23, 5e-324, largest, 1.0 / 3.0, 2.0 / 3.0e-200, 123456789012345678.0}) {
    EXPECT_EQ(std::strtod(scientific(x).c_str(), nullptr), x);
    EXPECT_EQ(std::strtod(plain(x).c_str(), nullptr), x);
  }
}

TEST(Number, Integers) {
  // The int64 minimum is written as -9223372036854775807 - 1 because 9223372036854775808 does not
  // fit a signed 64-bit literal.
  EXPECT_EQ(integer(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(integer(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(integer(65), "65");
  // append_integer appends with no separator, so 0 followed by the uint64 maximum yields 1,0 then
  // 18446744073709551615.
  std::string out = "1,";
  append_integer(out, 0);
  append_integer(out, std::uint64_t{18446744073709551615u});
  EXPECT_EQ(out, "1,018446744073709551615");
}

}  // namespace
}  // namespace qel_text::number
