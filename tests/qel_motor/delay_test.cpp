/*
 * Checks DelayList::parse, which turns a delay text into Seconds, Plugged or ZeroOrPlugged values
 * plus warnings and never fails outright. Also checks Delay::seconds, which yields a number only
 * for Seconds. Each warning quotes the whole input text, and the number of warnings kept is
 * capped.
 */
#include "qel_motor/delay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel_motor::delay {
namespace {

using text::WarningKind;

TEST(DelayList, Parse) {
  struct Case {
    std::string text;
    std::vector<Delay> delays;
    std::vector<DelayWarning> warnings;
  };
  const std::string ambiguous =
      " is ambiguous: the RASP spec means an ejection charge with no delay, but files mostly mean plugged";
  // Pieces are split on commas and dashes, with blanks trimmed around each piece. 100, 1000, 100.0
  // and 1e3 all read as plugged, and a zero becomes the ambiguous ZeroOrPlugged. Empty,
  // non-numeric, non-finite and overflowing pieces are dropped with an ignored warning. A leading
  // dash leaves an empty first piece, so "-5" gives 5 s rather than a negative delay. Blank-only
  // text gives nothing, with no warning.
  const Case cases[] = {
      {"P", {Plugged{}}, {}},
      {"p", {Plugged{}}, {}},
      {"PP", {}, {{"unreadable delay \"PP\" in \"PP\" ignored", WarningKind::ignored}}},
      {"100,1000,100.0,1e3", {Plugged{}, Plugged{}, Plugged{}, Plugged{}}, {}},
      {"10-14.5", {Seconds{10}, Seconds{14.5}}, {}},
      {"6-10-14", {Seconds{6}, Seconds{10}, Seconds{14}}, {}},
      {"6 - 10", {Seconds{6}, Seconds{10}}, {}},
      {"0", {ZeroOrPlugged{}}, {{"delay 0 in \"0\"" + ambiguous, WarningKind::doubtful}}},
      {"0.0", {ZeroOrPlugged{}}, {{"delay 0 in \"0.0\"" + ambiguous, WarningKind::doubtful}}},
      {"6,,8", {Seconds{6}, Seconds{8}}, {{"empty delay in \"6,,8\" ignored", WarningKind::ignored}}},
      {"6,", {Seconds{6}}, {{"empty delay in \"6,\" ignored", WarningKind::ignored}}},
      {"-5", {Seconds{5}}, {{"empty delay in \"-5\" ignored", WarningKind::ignored}}},
      {"", {}, {}},
      {" \t ", {}, {}},
      {" 4,x ,nan,inf ",
       {Seconds{4}},
       {{"unreadable delay \"x\" in \" 4,x ,nan,inf \" ignored", WarningKind::ignored},
        {"unreadable delay \"nan\" in \" 4,x ,nan,inf \" ignored", WarningKind::ignored},
        {"unreadable delay \"inf\" in \" 4,x ,nan,inf \" ignored", WarningKind::ignored}}},
      {"1e400", {}, {{"unreadable delay \"1e400\" in \"1e400\" ignored", WarningKind::ignored}}},
  };
  for (const auto& c : cases) {
    const DelayList list = DelayList::parse(c.text);
    EXPECT_EQ(list.delays, c.delays) << c.text;
    EXPECT_EQ(list.warnings, c.warnings) << c.text;
  }
}

TEST(DelayList, WarningsStayLinearInTheText) {
  // Twelve unreadable pieces: ten warnings, then one that counts the other two.
  const std::string twelve = "a,b,c,d,e,f,g,h,i,j,k,l";
  const DelayList list = DelayList::parse(twelve);
  // Ten warnings are kept as they are, then one summary counts the rest: 10 + 1 = 11 here.
  ASSERT_EQ(list.warnings.size(), 11u);
  EXPECT_EQ(list.warnings[9],
            (DelayWarning{"unreadable delay \"j\" in \"" + twelve + "\" ignored", WarningKind::ignored}));
  EXPECT_EQ(list.warnings[10],
            (DelayWarning{"2 more delay warnings in \"" + twelve + "\" omitted", WarningKind::ignored}));

  // Every warning quotes the whole text: a long run of separators must not make a warning
  // per piece. The delays themselves are all kept.
  std::string many;
  // The 20000 zeros each warn as ambiguous, and the empty piece after the final comma warns too.
  // That makes 20001 warnings: 10 are kept and 19991 are counted in the summary.
  for (int i = 0; i < 20000; ++i) many += "0,";
  const DelayList big = DelayList::parse(many);
  EXPECT_EQ(big.delays.size(), 20000u);
  ASSERT_EQ(big.warnings.size(), 11u);
  EXPECT_EQ(big.warnings[10].message, "19991 more delay warnings in \"" + many + "\" omitted");
}

TEST(Delay, Seconds) {
  // Only Seconds carries a number; both plugged kinds give no value.
  EXPECT_EQ(Delay(Seconds{5}).seconds(), 5.0);
  EXPECT_EQ(Delay(Plugged{}).seconds(), std::nullopt);
  EXPECT_EQ(Delay(ZeroOrPlugged{}).seconds(), std::nullopt);
}

}  // namespace
}  // namespace qel_motor::delay
