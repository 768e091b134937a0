/*
 * Checks the text that `CoreError::to_string` gives for each error variant, one case per variant
 * plus a second Domain case. The texts fix how numbers are printed: small values appear in full
 * decimal form, and NaN and infinities appear as "NaN" and "inf" or "-inf".
 */
#include "qel_core/error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/numbers.hpp"

namespace qel_core::error {
namespace {

TEST(CoreError, TextOfEveryVariant) {
  using support::inf;
  using support::quiet_nan;
  struct Case {
    CoreError error;
    std::string text;
  };
  // 1e-20 and 3e-17 print as plain decimals with no exponent, and 2.25 and −0.5 keep only the
  // digits they need.
  const Case cases[] = {
      {CoreError::TooFewKnots{2, 1}, "a table needs at least 2 knots, got 1"},
      {CoreError::LengthMismatch{3, 1}, "table columns differ in length: 3 abscissae, 1 ordinates"},
      {CoreError::NotFinite{4}, "table value at index 4 is not finite"},
      {CoreError::NotIncreasing{1}, "table abscissae must strictly increase; index 1 does not"},
      {CoreError::OutOfRange{-0.5, 0, 2.25}, "lookup at -0.5 is outside the table range [0, 2.25]"},
      {CoreError::IntervalOverflow{0}, "table interval 0 overflows: its width or slope is not a finite f64"},
      {CoreError::ExtrapolationNotFinite{-inf}, "linear extrapolation to -inf does not give a finite value"},
      {CoreError::NanLookup{}, "lookup at NaN"},
      {CoreError::BadRandomState{},
       "a random generator state must be four 0x-prefixed 64-bit hex words, not all zero"},
      {CoreError::IntegrandNotFinite{0.5}, "the integrand is not finite at 0.5"},
      {CoreError::NotConverged{1, 1e-20, 3e-17, 4000},
       "integration did not converge: component 1 is 0.00000000000000000001 with error "
       "estimate 0.00000000000000003 after 4000 subintervals"},
      {CoreError::Domain{"relative tolerance", quiet_nan}, "relative tolerance is outside its domain: NaN"},
      {CoreError::Domain{"maximum number of subintervals", 0},
       "maximum number of subintervals is outside its domain: 0"},
  };
  // Comparing the exact text means any change to a message's wording or number formatting makes
  // the matching case fail.
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
}  // namespace qel_core::error
