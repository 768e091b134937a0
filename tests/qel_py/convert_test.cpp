/*
 * Checks json_text: it writes compact JSON with NaN and infinities as null, and refuses strings
 * that could not be read back as UTF-8.
 */
#include "qel_py/convert.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "qel_core/earth.hpp"
#include "support/numbers.hpp"

namespace qel_py {
namespace {

using support::quiet_nan;

TEST(JsonText, CompactWithNonFiniteFloatsAsNull) {
  const std::vector<double> numbers{1.0, quiet_nan, 0.1, -std::numeric_limits<double>::infinity(), 1e16};
  // 1.0 keeps its fraction and 1e16 takes exponent form.
  EXPECT_EQ(json_text(numbers).value(), "[1.0,null,0.1,null,1e+16]");
  const qel_core::earth::GravityModel model = qel_core::earth::GravityModel::Constant{quiet_nan};
  EXPECT_EQ(json_text(model).value(), R"({"kind":"constant","g_mps2":null})");
}

TEST(JsonText, RefusesWhatCantBeReadBack) {
  const std::vector<std::string> texts{"fine", "not \xc3 UTF-8"};
  const auto refused = json_text(texts);
  ASSERT_FALSE(refused);
  // The error names the array index of the bad string.
  EXPECT_EQ(refused.error().to_string(), "[1] is not UTF-8 text");
}

}  // namespace
}  // namespace qel_py
