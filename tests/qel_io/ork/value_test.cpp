// Property values: the accessors of one element's tags, their warnings and what they note.
#include "qel_io/ork/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_io/ork/reads.hpp"
#include "qel_text/number.hpp"

namespace qel_io::ork::value {
namespace {

using document::Element;
using warning::Warning;

// Tests Values, the accessors that read one element's child tags as flags, numbers, counts,
// dimensions, words, placed flags and overrides, together with Dimension::parse. Each test builds
// the element with holder_of, reads through a Values bound to it, the path at and a warnings
// vector, and compares the results and the warnings, each expected one made by ignored with that
// path. Through reads::recording the tests also check which tag names were noted as asked: a
// refused value and the aliases it stands for are left unasked, while a tag that is merely absent
// is still noted.
constexpr const char* at = "openrocket/rocket/stage[0]/bodytube[1]";

// The one element child of a root holding `inside`.
Element holder_of(const std::string& inside) {
  // The wrapper holds `inside` in a `c` element with no whitespace around it, so the root's first
  // child is that element.
  auto d = document::Document::parse(R"(<openrocket version="1.11" creator="t"><c>)" + inside +
                                     "</c></openrocket>");
  EXPECT_TRUE(d) << d.error().to_string();
  // On a parse failure the failure is recorded and an empty element returned, so the case still
  // runs.
  return d ? std::get<Element>(d->value.root.children.at(0).value) : Element{};
}

// Every expected warning here carries the same path and the 1 passed to Warning::create.
Warning ignored(std::string message) { return Warning::create(at, 1, std::move(message)); }

TEST(OrkValueDimension, ParsesAutoOrANumber) {
  struct Case {
    std::string text;
    std::optional<Dimension> expected;
  };
  // The automatic form with no number after `auto` holds no cached value.
  const Dimension::Automatic no_cache{};
  // `auto` must be lowercase and stand alone or be followed by whitespace and one finite number;
  // otherwise one finite decimal number, including forms like `-.5` and `5.E1`, is accepted;
  // decimal commas, infinity, overflow such as 1e400, a lone point, hex and empty text are
  // refused.
  const std::vector<Case> cases = {
      {"auto", Dimension(no_cache)},
      {" auto\n", Dimension(no_cache)},
      {"auto 0.0125", Dimension(Dimension::Automatic{0.0125})},
      {"auto\t0.0125 ", Dimension(Dimension::Automatic{0.0125})},
      {"auto\xC2\xA0"
       "2",
       Dimension(Dimension::Automatic{2.0})},
      {" 0.0125 ", Dimension(Dimension::Stated{0.0125})},
      {"-.5", Dimension(Dimension::Stated{-0.5})},
      {"5.E1", Dimension(Dimension::Stated{50.0})},
      {"Auto", std::nullopt},
      {"automatic", std::nullopt},
      {"auto0.5", std::nullopt},
      {"auto nan", std::nullopt},
      {"auto 1 2", std::nullopt},
      {"0,5", std::nullopt},
      {"inf", std::nullopt},
      {"1e400", std::nullopt},
      {".", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Dimension::parse(c.text), c.expected) << c.text;
}

TEST(OrkValues, ReadsEachTypeAndRefusesWhatItCannotRead) {
  struct Case {
    std::string inside;
    std::string got;  // what the accessor gave, written out
    std::string warning;
  };
  // Each accessor is asked for its own tag, and only a present, readable tag adds to the output,
  // so an absent or refused one leaves nothing.
  const auto run = [](const Values& v) -> std::string {
    std::string out;
    if (auto f = v.flag({"flag"})) out += *f ? "flag true;" : "flag false;";
    if (auto n = v.number({"number"})) out += "number " + qel_text::number::plain(*n) + ";";
    if (auto c = v.count({"count"})) out += "count " + qel_text::number::integer(std::uint64_t{*c}) + ";";
    if (auto d = v.dimension({"dim"})) {
      out += std::holds_alternative<Dimension::Stated>(d->value) ? "stated;" : "automatic;";
    }
    if (auto w = v.word({"word"})) out += "word `" + *w + "`;";
    return out;
  };
  // Flags take only lowercase true or false after trimming; a number joins the element's own text
  // around children, ignoring the children's text; a count allows a tiny distance from a whole
  // number, so 3.0000000005 is 3 and -0.0000000001 is 0, up to 4294967295; a word is the trimmed
  // own text; an unknown tag reads as nothing.
  const std::vector<Case> cases = {
      {"<flag> true </flag>", "flag true;", ""},
      {"<flag>false</flag>", "flag false;", ""},
      {"<flag>True</flag>", "", "`flag` says `True`, which is neither true nor false; it was ignored"},
      {"<flag>1</flag>", "", "`flag` says `1`, which is neither true nor false; it was ignored"},
      {"<flag>yes</flag>", "", "`flag` says `yes`, which is neither true nor false; it was ignored"},
      {"<number>0.<x/>3</number>", "number 0.3;", ""},
      {"<number><x>1</x></number>", "", "`number` says ``, which is not a number; it was ignored"},
      {"<number>nan</number>", "", "`number` says `nan`, which is not a number; it was ignored"},
      {"<number>1,5</number>", "", "`number` says `1,5`, which is not a number; it was ignored"},
      {"<count>3.0000000005</count>", "count 3;", ""},
      {"<count>-0.0000000001</count>", "count 0;", ""},
      {"<count>4294967295</count>", "count 4294967295;", ""},
      {"<count>2.5</count>", "", "a count of `2.5` is not a whole number of things; it was ignored"},
      {"<count>4294967296</count>", "",
       "a count of `4294967296` is not a whole number of things; it was ignored"},
      {"<count>-1</count>", "", "a count of `-1` is not a whole number of things; it was ignored"},
      {"<count>x</count>", "", "`count` says `x`, which is not a number; it was ignored"},
      {"<dim>auto 0.1</dim>", "automatic;", ""},
      {"<dim>Auto</dim>", "", "`dim` says `Auto`, which is neither a number nor `auto`; it was ignored"},
      {"<word><x/></word>", "word ``;", ""},
      {"<word> any text </word>", "word `any text`;", ""},
      {"<other>1</other>", "", ""},
  };
  for (const Case& c : cases) {
    const Element holder = holder_of(c.inside);
    std::vector<Warning> warnings;
    // A fresh warnings vector per case, so each case expects at most its own single warning.
    EXPECT_EQ(run(Values(holder, at, warnings)), c.got) << c.inside;
    const std::vector<Warning> expected =
        c.warning.empty() ? std::vector<Warning>{} : std::vector<Warning>{ignored(c.warning)};
    EXPECT_EQ(warnings, expected) << c.inside;
  }
}

TEST(OrkValues, NotesEveryTagAndForgetsEveryNameOfARefusal) {
  const Element holder = holder_of("<len>x</len><size>2</size>");
  std::vector<Warning> warnings;
  auto [value, set] = reads::recording([&] {
    const Values v(holder, at, warnings);
    // `len` holds x and is refused under both its names; `size` holds 2 and its alias `missing` is
    // absent.
    return std::pair(v.number({"len", "length"}), v.number({"size", "missing"}));
  });
  EXPECT_EQ(value.first, std::nullopt);
  EXPECT_EQ(value.second, 2.0);
  // The refused tag and its unused alias are both left unasked, so a later check still sees them
  // as unread.
  EXPECT_FALSE(reads::asked(set, holder, "len"));
  EXPECT_FALSE(reads::asked(set, holder, "length"));
  EXPECT_TRUE(reads::asked(set, holder, "size"));
  // The tag that was read and its absent alias are both noted.
  EXPECT_TRUE(reads::asked(set, holder, "missing"));
}

TEST(OrkValues, ComparesLaterAliasesWithTheFirstFound) {
  struct Case {
    std::string inside;
    std::vector<std::string> warnings;
    bool later_kept;  // whether the second alias stays read
  };
  // Equal values, even with extra spaces, pass silently and keep b noted; a `method` attribute
  // that differs or is stated on only one side warns and leaves b unasked; a `type` attribute is
  // not compared; differing values warn, and a, the first name, is taken.
  const std::vector<Case> cases = {
      {"<a>1</a><b> 1 </b>", {}, true},
      {R"(<a method="top">1</a><b method="bottom">1</b>)",
       {"`a` and `b` both say `1` but measure it from `top` and `bottom`; `a` was taken"},
       false},
      {R"(<a method="top">1</a><b>1</b>)",
       {"`a` and `b` both say `1` but measure it from `top` and nowhere stated; `a` was taken"},
       false},
      {R"(<a type="top">1</a><b method="top">1</b>)", {}, true},
      {"<a>1</a><b>2</b>",
       {"`a` says `1` and `b` says `2`; they are two names for one value, so `a` was taken"},
       false},
  };
  for (const Case& c : cases) {
    const Element holder = holder_of(c.inside);
    std::vector<Warning> warnings;
    auto [number, set] = reads::recording([&] { return Values(holder, at, warnings).number({"a", "b"}); });
    // Whatever the warnings, each case's result is the first name's value, 1.
    EXPECT_EQ(number, 1.0) << c.inside;
    std::vector<Warning> expected;
    for (const auto& w : c.warnings) expected.push_back(ignored(w));
    EXPECT_EQ(warnings, expected) << c.inside;
    EXPECT_TRUE(reads::asked(set, holder, "a")) << c.inside;
    EXPECT_EQ(reads::asked(set, holder, "b"), c.later_kept) << c.inside;
  }

  // The preferred tag missing: the first alias present is taken, the next compared with it.
  const Element holder = holder_of("<b>1</b><c>2</c><d>3</d>");
  std::vector<Warning> warnings;
  // With a absent, b is taken and c and d are each compared with b, giving two warnings.
  EXPECT_EQ(Values(holder, at, warnings).number({"a", "b", "c", "d"}), 1.0);
  const std::vector<Warning> expected = {
      ignored("`b` says `1` and `c` says `2`; they are two names for one value, so `b` was taken"),
      ignored("`b` says `1` and `d` says `3`; they are two names for one value, so `b` was taken"),
  };
  EXPECT_EQ(warnings, expected);
}

TEST(OrkValues, PlacedFlagGivesItsPositionAmongElements) {
  const Element holder = holder_of("text<x/><f>true</f><y/><f>false</f>");
  std::vector<Warning> warnings;
  // The position counts element children only: the text is skipped, `x` is 0 and the first `f` is
  // 1, whose true is read, while the second `f` only adds the warning.
  EXPECT_EQ(Values(holder, at, warnings).placed_flag("f"), (PlacedFlag{true, 1}));
  EXPECT_EQ(warnings, std::vector<Warning>{ignored("`f` is written 2 times; only the first is read")});
  // An absent tag gives nothing rather than a default.
  EXPECT_EQ(Values(holder, at, warnings).placed_flag("g"), std::nullopt);
}

TEST(OrkValues, OverridesTakeTheLaterTagAndKeepUnclearFlagsAsWritten) {
  struct Case {
    std::string inside;
    Overrides expected;
    bool flags_kept;  // all four flag tags refused in the read set
  };
  const std::optional<double> none;
  const std::optional<bool> unset;
  // Expected values list the mass, cg and cd overrides, then the subcomponent flags for mass, cg
  // and cd; `overridesubcomponents` sets all three flags and, as the first two cases show, the
  // later of it and a specific flag tag wins.
  const std::vector<Case> cases = {
      {"<overridesubcomponentsmass>false</overridesubcomponentsmass>"
       "<overridesubcomponents>true</overridesubcomponents>",
       {none, none, none, true, true, true},
       false},
      {"<overridesubcomponents>true</overridesubcomponents>"
       "<overridesubcomponentsmass>false</overridesubcomponentsmass>",
       {none, none, none, false, true, true},
       false},
      {"<overridemass>0.5</overridemass><overridecg>0.2</overridecg><overridesubcomponentscg>true"
       "</overridesubcomponentscg>",
       {0.5, 0.2, none, unset, true, unset},
       false},
      {"<overridecd>0.4</overridecd><overridesubcomponents>false</overridesubcomponents>",
       {none, none, 0.4, false, false, false},
       true},
      {"<overridesubcomponentscd>true</overridesubcomponentscd><overridesubcomponents>false</"
       "overridesubcomponents>",
       {none, none, none, false, false, false},
       true},
      {"<overridesubcomponentscd>true</overridesubcomponentscd><overridecd>0.4</overridecd>",
       {none, none, 0.4, unset, unset, true},
       false},
      {"<overridesubcomponentsmass>yes</overridesubcomponentsmass>",
       {none, none, none, unset, unset, unset},
       true},
      {"<overridesubcomponentscg>true</overridesubcomponentscg><overridesubcomponentscg>true"
       "</overridesubcomponentscg>",
       {none, none, none, unset, true, unset},
       true},
  };
  for (const Case& c : cases) {
    const Element holder = holder_of(c.inside);
    std::vector<Warning> warnings;
    auto [got, set] = reads::recording([&] { return Values(holder, at, warnings).overrides(); });
    EXPECT_EQ(got, c.expected) << c.inside;
    for (const char* tag : {"overridesubcomponents", "overridesubcomponentsmass", "overridesubcomponentscg",
                            "overridesubcomponentscd"}) {
      // When flags_kept is true none of the four flag tags is noted, present ones included;
      // otherwise all four are, absent ones included.
      EXPECT_EQ(reads::asked(set, holder, tag), !c.flags_kept) << c.inside << " " << tag;
    }
  }
}

}  // namespace
}  // namespace qel_io::ork::value
