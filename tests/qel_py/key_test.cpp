/*
 * Tests key(), which turns a caller's keyword into the form the enum names use, and by_name, which
 * matches an enum through that form. key trims white space at both ends, lowers ASCII capitals and
 * maps each space or hyphen to an underscore. by_name reports an unknown name as "no <what>
 * `<text>`", quoting the caller's text unchanged.
 */
#include "qel_py/key.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qel_design/fins.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_py {
namespace {

TEST(Key, Normalises) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Each space maps to its own underscore, so "Ring  Sail" becomes "ring__sail" rather than
  // collapsing; "--x--" likewise gives "__x__". Tabs are trimmed only at the ends.
  const Case cases[] = {
      {"  Vertical-Taylor\t", "vertical_taylor"},
      {" Power Series ", "power_series"},
      {"Ring  Sail", "ring__sail"},
      {"a\tb", "a\tb"},                              // inner tabs stay
      {"\xc3\x89LLIPSOIDAL", "\xc3\x89llipsoidal"},  // only A to Z are lowered
      {"\xe3\x80\x80"
       "cone\xe2\x80\xa8",
       "cone"},  // Unicode white space trimmed
      {"--x--", "__x__"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(key(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace qel_py

namespace qel_py {
namespace {

TEST(ByName, ReadsTheNormalisedKeywordAndQuotesTheTextAsWritten) {
  using qel_design::fins::FinCrossSection;
  using qel_sim::recovery::CanopyType;
  // The trailing space and the capital are normalised away before the match.
  EXPECT_EQ(by_name<FinCrossSection>("fin cross-section", "Rounded "), FinCrossSection::Rounded);
  EXPECT_EQ(by_name<FinCrossSection>("fin cross-section", "\tAIRFOIL"), FinCrossSection::Airfoil);
  // "ROUNDED-X" normalises to "rounded_x", which names no enumerator, and the message keeps the
  // original capitals and hyphen.
  EXPECT_EQ(by_name<FinCrossSection>("fin cross-section", "ROUNDED-X").error(),
            "no fin cross-section `ROUNDED-X`");
  EXPECT_EQ(by_name<FinCrossSection>("fin cross-section", "Diamond").error(),
            "no fin cross-section `Diamond`");
  EXPECT_EQ(by_name<CanopyType>("canopy type", "Flat Circular"), CanopyType::FlatCircular);
  EXPECT_EQ(by_name<CanopyType>("canopy type", "conical-ribbon"), CanopyType::ConicalRibbon);
  // The double space yields "ring__sail", which matches no canopy, so doubled separators are
  // refused.
  EXPECT_EQ(by_name<CanopyType>("canopy type", "Ring  Sail").error(), "no canopy type `Ring  Sail`");
  // A text that would break a JSON string stays a plain unknown name.
  EXPECT_EQ(by_name<CanopyType>("canopy type", "\"cross\"").error(), "no canopy type `\"cross\"`");
  // The empty text is an unknown name like any other, leaving an empty pair of backticks in the
  // message.
  EXPECT_EQ(by_name<CanopyType>("canopy type", "").error(), "no canopy type ``");
}

}  // namespace
}  // namespace qel_py
