#include "qel_motor/error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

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
      {Catalog{"expected value at line 1 column 1"},
       "invalid motor catalog index: expected value at line 1 column 1"},
      {Inconsistent{"a grain stack needs at least one grain"},
       "inconsistent motor: a grain stack needs at least one grain"},
      // The message-carrying variant shows its text and nothing else.
      {Message{"E18 is a hybrid; QEL Sim models solid motors only"},
       "E18 is a hybrid; QEL Sim models solid motors only"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
}  // namespace qel_motor::error
