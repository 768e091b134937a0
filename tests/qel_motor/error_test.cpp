/*
 * Checks the text each MotorError variant shows and that the .eng and .rse readers refuse a text
 * with no motor by a NoMotor case of its own. The first test pairs a built error with the exact
 * string its to_string gives. The second runs each reader's parse on a refused text and compares
 * the returned error with an expected MotorError by equality, so the variant and its fields must
 * match, not only its words.
 */
#include "qel_motor/error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "qel_motor/eng.hpp"
#include "qel_motor/rse.hpp"
#include "support/numbers.hpp"

namespace qel_motor::error {
namespace {

TEST(MotorError, DisplayTexts) {
  struct Case {
    MotorError error;
    std::string text;
  };
  using support::inf;
  const Case cases[] = {
      {Domain{"thrust-curve time (s)", -1.0}, "thrust-curve time (s) is outside its domain: -1"},
      {Domain{"thrust-curve thrust (N)", inf}, "thrust-curve thrust (N) is outside its domain: inf"},
      {Domain{"x (m)", std::numeric_limits<double>::quiet_NaN()}, "x (m) is outside its domain: NaN"},
      {Domain{"x (m)", 0.05}, "x (m) is outside its domain: 0.05"},
      {Parse{"the time", "a\"b\\c\t\x01"}, "can't read the time from \"a\\\"b\\\\c\\t\\u{1}\""},
      {NoImpulse{}, "a thrust curve needs positive total impulse and burn time"},
      {TimesDecrease{2, 1.0}, "thrust-curve times must not decrease; sample 2 at 1 s is earlier"},
      {Located{"no motor entries", ".eng", 1}, ".eng line 1: no motor entries"},
      {NoMotor{".rse", "no <engine> elements"}, ".rse line 1: no <engine> elements"},
      {Catalog{"expected value at line 1 column 1"},
       "invalid motor catalog index: expected value at line 1 column 1"},
      {Inconsistent{"a grain stack needs at least one grain"},
       "inconsistent motor: a grain stack needs at least one grain"},
      // The message-carrying variant shows its text and nothing else.
      {Message{"E18 is a hybrid; QEL Sim models solid motors only"},
       "E18 is a hybrid; QEL Sim models solid motors only"},
  };
  // EXPECT_EQ lets the remaining cases run after one mismatch.
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

// Each reader refuses a text without any motor by a case of its own, which a caller can tell
// from a located error without its words; a text whose only motor fails at line 1 is that
// motor's located error.
TEST(MotorError, NoMotorIsItsOwnCase) {
  // Every text in the table is one the reader refuses, so each parse result holds an error to
  // take.
  const auto eng = [](std::string_view text) { return eng::parse(text).error(); };
  const auto rse = [](std::string_view text) { return rse::parse(text).error(); };
  struct Case {
    // std::function lets one table hold both lambdas, whose closure types differ.
    std::function<MotorError(std::string_view)> refusal;
    std::string text;
    MotorError error;
  };
  const Case cases[] = {
      {eng, "", NoMotor{".eng", "no motor entries"}},
      {eng, "; only a comment\n\n;\n", NoMotor{".eng", "no motor entries"}},
      {eng, "H1 29 124 6 0.1 0.2 AT\n", Located{"the entry \"H1\" has no points", ".eng", 1}},
      {rse, "<r/>", NoMotor{".rse", "no <engine> elements"}},
      {rse, "<engine-database>\n<engine-list/>\n</engine-database>", NoMotor{".rse", "no <engine> elements"}},
      {rse, "<engine mfg=\"AT\"/>", Located{"missing the `code` attribute", ".rse", 1}},
  };
  // Streaming the text labels a failing case with its input.
  for (const auto& c : cases) EXPECT_EQ(c.refusal(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace qel_motor::error
