/*
 * Tests Version: try_from accepts only two decimal numbers joined by one full stop, with no
 * leading zero except a lone 0 and each at most 4294967295; to_string gives the same text back;
 * and versions compare by major, then minor.
 */
#include "qel_format/version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qel_format {
namespace {

TEST(Version, ParsesMajorDotMinor) {
  struct Case {
    std::string text;
    Version version;
  };
  // 4294967295 is the largest value a 32-bit unsigned number holds, and it is accepted in either
  // part.
  const Case cases[] = {
      {"0.2", {0, 2}},
      {"0.0", {0, 0}},
      {"10.0", {10, 0}},
      {"4294967295.0", {4294967295u, 0}},
      {"1.4294967295", {1, 4294967295u}},
  };
  for (const auto& c : cases) {
    auto v = Version::try_from(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.version) << c.text;
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(Version, RefusesAnyOtherText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Refused: one past that limit in either part, a leading zero, a missing or extra part, a sign,
  // whitespace on either side, an empty text and a digit outside ASCII. The message quotes the
  // text, escapes a newline as \n, and cuts it after 40 characters with "…".
  const Case cases[] = {
      {"4294967296.0", "\"4294967296.0\" is not a version: it is written major.minor, as 0.1"},
      {"0.4294967296", "\"0.4294967296\" is not a version: it is written major.minor, as 0.1"},
      {"0.02", "\"0.02\" is not a version: it is written major.minor, as 0.1"},
      {"00.2", "\"00.2\" is not a version: it is written major.minor, as 0.1"},
      {"1", "\"1\" is not a version: it is written major.minor, as 0.1"},
      {".2", "\".2\" is not a version: it is written major.minor, as 0.1"},
      {"1.", "\"1.\" is not a version: it is written major.minor, as 0.1"},
      {"1.2.3", "\"1.2.3\" is not a version: it is written major.minor, as 0.1"},
      {"+1.2", "\"+1.2\" is not a version: it is written major.minor, as 0.1"},
      {" 0.2", "\" 0.2\" is not a version: it is written major.minor, as 0.1"},
      {"0.2\n", "\"0.2\\n\" is not a version: it is written major.minor, as 0.1"},
      {"", "\"\" is not a version: it is written major.minor, as 0.1"},
      {"\xd9\xa1.2",
       "\"\xd9\xa1.2\" is not a version: it is written major.minor, as 0.1"},  // an Arabic-Indic one
      {std::string(45, '1') + ".0",
       "\"" + std::string(40, '1') + "…\" is not a version: it is written major.minor, as 0.1"},
  };
  for (const auto& c : cases) {
    auto v = Version::try_from(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error(), c.message);
  }
}

// Minor numbers compare as numbers, so 0.10 comes after 0.2 even though the text "0.10" sorts
// before "0.2".
TEST(Version, OrdersByMajorThenMinorNumerically) {
  EXPECT_LT((Version{0, 2}), (Version{0, 10}));
  EXPECT_LT((Version{0, 10}), (Version{1, 0}));
  EXPECT_LT((Version{0, 99}), (Version{1, 0}));
  EXPECT_GT((Version{0, 3}), reader_version);
  EXPECT_LT(oldest_migrated_version, reader_version);
}

}  // namespace
}  // namespace qel_format
