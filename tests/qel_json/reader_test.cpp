/*
 * Checks the byte-level JSON reader through the messages and values it produces. The three message
 * tables feed each input to value::parse_bytes and compare the whole error text, including the
 * line and column where reading stopped. A column names the offending byte on its line, as with
 * "]" at column 1, or the last byte read when input ends, with 0 meaning nothing yet on that line.
 * The value tests pin how numbers choose unsigned, signed or floating form, how escapes become
 * bytes, and how objects treat repeated keys under the default and held orders. The last test
 * drives Reader directly to compare position with peek_position.
 */
#include "qel_json/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "qel_json/value.hpp"
#include "support/error_of.hpp"

namespace qel_json::reader {

using value::Object;
namespace {

// Turns the outcome of value::parse_bytes into one string, so every table row is checked with a
// single EXPECT_EQ against its full message.
std::string bytes_error(std::string_view input) {
  return support::error_of(value::parse_bytes(input), "(read)");
}

struct ErrorCase {
  std::string input;
  std::string expected;
};

// At end of input the column is that of the last byte read, so "[1" stops at column 2. The row
// with three high bytes before "{}" shows that such bytes are not skipped; the first of them
// already fails at column 1.
TEST(Reader, SyntaxMessagesAtTheirPlaces) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"]", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"True", "expected value at line 1 column 1"},
      {"tru e", "expected ident at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 , ]", "trailing comma at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      // Lines count line feeds only; a carriage return takes a column.
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},
      {"[1,\r\n x]", "expected value at line 2 column 2"},
      {"[1 \r x]", "expected `,` or `]` at line 1 column 6"},
      {"\n\n  ]", "expected value at line 3 column 3"},
  };
  // The input is streamed after a mismatch so the failing row can be told from the others.
  for (const auto& c : cases) EXPECT_EQ(bytes_error(c.input), c.expected) << c.input;
}

// Out-of-range errors point at the number's last byte. In "[-1.7976931348623159e308]" the number
// spans columns 2 to 24, so the message names 24, not the "]" at 25. A number cut short by the end
// of input, such as "1e+", gives an EOF error rather than an invalid number.
TEST(Reader, NumberMessages) {
  const ErrorCase cases[] = {
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e+-1", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.7976931348623159e308]", "number out of range at line 1 column 24"},
      {"1e99999999999999999999", "number out of range at line 1 column 22"},
      {"NaN", "expected value at line 1 column 1"},
      {"Infinity", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes_error(c.input), c.expected) << c.input;
}

TEST(Reader, StringMessages) {
  const ErrorCase cases[] = {
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\U0041\"", "invalid escape at line 1 column 3"},
      {"\"\\u12x4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      // A byte that is no hexadecimal digit fails where it stands, before the input ends.
      {"\"\\u00\"", "invalid escape at line 1 column 6"},
      {"\"\\u1x", "invalid escape at line 1 column 5"},
      {"[\"\\u0\"]", "invalid escape at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"[\"\xFF\", 1]", "invalid unicode code point at line 1 column 4"},
      {"\"\xC3\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes_error(c.input), c.expected) << c.input;
}

// Only parse_bytes checks the bytes as UTF-8. The \xFF byte that StringMessages rejects comes
// through value::parse unchanged.
TEST(Reader, TextInputIsNotCheckedAsUtf8) {
  auto v = value::parse("\"\xFF\"");
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(*v->as_string(), "\xFF");
}

// 127 levels are accepted, and the 128th opening bracket fails at column 128. Each "{\"a\":"
// prefix is 5 bytes, so 127 of them fill columns 1 to 635 and the refused "{" is at 636.
TEST(Reader, NestingLimit) {
  const std::string open127(127, '['), close127(127, ']');
  EXPECT_TRUE(value::parse_bytes(open127 + close127));
  EXPECT_EQ(bytes_error(open127 + "[]" + close127), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  EXPECT_TRUE(value::parse_bytes(objects + "1" + std::string(127, '}')));
  EXPECT_EQ(bytes_error(objects + "{}" + std::string(127, '}')),
            "recursion limit exceeded at line 1 column 636");
  // Deep inputs far beyond the limit fail the same way, without exhausting anything.
  EXPECT_EQ(bytes_error(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(Reader, Numbers) {
  struct Case {
    std::string input;
    Value expected;
  };
  // 18446744073709551615 is the largest uint64 and stays an integer, while one more becomes a
  // double. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the integer form keeps it
  // exact. Likewise the int64 minimum stays signed and one below it turns floating. Underflow such
  // as 1e-400 gives zero rather than the error that overflow gives in NumberMessages.
  const Case cases[] = {
      {"0", Value::unsigned_integer(0)},
      {"18446744073709551615", Value::unsigned_integer(18446744073709551615ull)},
      {"18446744073709551616", Value::floating(18446744073709551616.0)},
      {"9007199254740993", Value::unsigned_integer(9007199254740993ull)},
      {"-1", Value::signed_integer(-1)},
      {"-9223372036854775808", Value::signed_integer(std::numeric_limits<std::int64_t>::min())},
      {"-9223372036854775809", Value::floating(-9223372036854775808.0)},
      {"100000000000000000000", Value::floating(1e20)},
      {"1.5", Value::floating(1.5)},
      {"1E2", Value::floating(100.0)},
      {"1e+2", Value::floating(100.0)},
      {"25e-1", Value::floating(2.5)},
      {"0.000", Value::floating(0.0)},
      {"1e-400", Value::floating(0.0)},
      {"1e-99999999999999999999", Value::floating(0.0)},
      {"0e99999999999999999999", Value::floating(0.0)},
      {"5e-324", Value::floating(4.9406564584124654e-324)},
      {"2.4703282292062328e-324", Value::floating(4.9406564584124654e-324)},
      {"1.7976931348623157e308", Value::floating(1.7976931348623157e308)},
      {"0.1000000000000000055511151231257827021181583404541015625", Value::floating(0.1)},
      // Exactly halfway between 1 and the next double: ties to the even significand.
      {"1.00000000000000011102230246251565404236316680908203125", Value::floating(1.0)},
      {"1.00000000000000011102230246251565404236316680908203126", Value::floating(1.0000000000000002)},
  };
  for (const auto& c : cases) {
    auto v = value::parse_bytes(c.input);
    ASSERT_TRUE(v) << c.input << ": " << v.error().to_string();
    EXPECT_EQ(*v, c.expected) << c.input;
  }
  // Signed zeros are floats and keep their sign.
  for (std::string input : {"-0", "-0.0", "-1e-400", "-0e5"}) {
    auto v = value::parse_bytes(input);
    ASSERT_TRUE(v && v->as_f64()) << input;
    EXPECT_EQ(*v->as_f64(), 0.0);
    EXPECT_TRUE(std::signbit(*v->as_f64())) << input;
  }
}

TEST(Reader, Strings) {
  auto v = value::parse_bytes("\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\\u0000\xC3\xA9\"");
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(*v->as_string(),
            std::string("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80") + std::string(1, '\0') + "\xC3\xA9");
}

// The default order sorts members by key, and a repeated key keeps its last value. So "b" ends as
// the object, itself sorted to y then z, with z equal to 3 from its second appearance.
TEST(Reader, ObjectsAreOrderedByKeyAndKeepTheLastRepeat) {
  auto v = value::parse_bytes(R"({"b": 1, "a": [true, false, null], "b": {"z": 1, "y": 2, "z": 3}})");
  ASSERT_TRUE(v) << v.error().to_string();
  const Object& o = *v->as_object();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.members()[0].first, "a");
  EXPECT_EQ(o.members()[1].first, "b");
  const Object& inner = *o.find("b")->as_object();
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner.members()[0].first, "y");
  EXPECT_EQ(*inner.find("z"), Value::unsigned_integer(3));
  EXPECT_EQ(o.find("c"), nullptr);
}

// Order::held keeps every member in written order, duplicates included, so "b" appears twice.
TEST(Reader, HeldOrderKeepsMembersAsWritten) {
  Reader r(R"({"b": 1, "a": 2, "b": 3})", Input::bytes);
  auto v = r.value(Order::held);
  ASSERT_TRUE(v);
  const auto& m = v->as_object()->members();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].first, "b");
  EXPECT_EQ(m[1].first, "a");
  EXPECT_EQ(m[2].first, "b");
}

// position() is where reading stands and peek_position() is where the next byte would be: (1,0)
// and (1,1) at the start. Eating "ab\n" moves position to (2,0). After the final line feed no byte
// remains, so both report (3,0).
TEST(Reader, Positions) {
  Reader r("ab\ncd\n", Input::text);
  EXPECT_EQ(r.position(), (Position{1, 0}));
  EXPECT_EQ(r.peek_position(), (Position{1, 1}));
  for (int i = 0; i < 3; ++i) r.eat();
  EXPECT_EQ(r.position(), (Position{2, 0}));  // just after the line feed
  EXPECT_EQ(r.peek_position(), (Position{2, 1}));
  for (int i = 0; i < 3; ++i) r.eat();
  EXPECT_EQ(r.position(), (Position{3, 0}));
  EXPECT_EQ(r.peek_position(), (Position{3, 0}));
}

}  // namespace
}  // namespace qel_json::reader
