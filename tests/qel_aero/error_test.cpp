/*
 * Tests that AeroError turns each kind of failure into the exact text a user sees. It also tests
 * that errors wrapping another error compare by the wrapped error's contents. Finally it checks
 * that design and core errors passed up through QEL_TRY keep their own kind and message. The
 * message test is table-driven: each row pairs a built error with its expected string, and one
 * loop compares them.
 */
#include "qel_aero/error.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <limits>
#include <string>

#include "qel_text/try.hpp"
#include "support/numbers.hpp"

namespace qel_aero::error {
namespace {

using support::inf;
using support::quiet_nan;

TEST(AeroError, Messages) {
  using qel_core::error::CoreError;
  using qel_design::error::DesignError;
  struct Case {
    AeroError error;
    std::string text;
  };
  // DesignError and CoreError rows convert implicitly into AeroError here. The last row checks
  // that the converted CoreError prints exactly what the CoreError prints on its own. The
  // mach_range rows show a half-open range whose upper end is the third argument, so a Mach number
  // equal to that end is reported as outside.
  const Case cases[] = {
      {AeroError::domain("angle of attack", -0.5), "angle of attack is outside its domain: -0.5"},
      {AeroError::domain("Mach number", quiet_nan), "Mach number is outside its domain: NaN"},
      {AeroError::mach_range(5, "the normal force", 5), "Mach 5 is outside the normal force's range [0, 5)"},
      {AeroError::mach_range(0.8, "the tube-fin model", 0.8),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {AeroError::unmodelled("x"), "no aerodynamic model: x"},
      {AeroError::layout("a fin set needs the radius of the body tube it is on"),
       "inconsistent layout: a fin set needs the radius of the body tube it is on"},
      {AeroError::context("fins", AeroError::domain("fin cant", 0.3)),
       "fins: fin cant is outside its domain: 0.3"},
      {AeroError::context("stage", AeroError::context("fins", AeroError::unmodelled("x"))),
       "stage: fins: no aerodynamic model: x"},
      {AeroError::drag_model(AeroError::unmodelled("the Python drag function raised at Mach 0.5")),
       "drag model: no aerodynamic model: the Python drag function raised at Mach 0.5"},
      {DesignError::domain("roughness height", -inf), "roughness height is outside its domain: -inf"},
      {AeroError::csv(3, "expected 2 columns, found 3"), "CSV line 3: expected 2 columns, found 3"},
      {AeroError::csv(0, "no rows"), "CSV line 0: no rows"},
      {CoreError(CoreError::TooFewKnots{2, 1}), CoreError(CoreError::TooFewKnots{2, 1}).to_string()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

// context and drag_model own their inner error, so equality must look at the inner error's
// contents. Each inequality changes exactly one part: the inner message, the context label, or the
// inner error's kind.
TEST(AeroError, OwnedInnerErrorsCompareByValue) {
  const AeroError a = AeroError::context("fins", AeroError::unmodelled("x"));
  EXPECT_EQ(a, AeroError::context("fins", AeroError::unmodelled("x")));
  EXPECT_NE(a, AeroError::context("fins", AeroError::unmodelled("y")));
  EXPECT_NE(a, AeroError::context("nose", AeroError::unmodelled("x")));
  EXPECT_EQ(AeroError::drag_model(AeroError::unmodelled("x")),
            AeroError::drag_model(AeroError::unmodelled("x")));
  EXPECT_NE(AeroError::drag_model(AeroError::unmodelled("x")), AeroError::drag_model(AeroError::layout("x")));
}

// Failures from the design and core layers. The pass_ functions run them through QEL_TRY, which
// returns early and converts the lower error into AeroError.
std::expected<double, qel_design::error::DesignError> design_failure() {
  return std::unexpected(qel_design::error::DesignError::domain("roughness height", -1));
}
std::expected<double, qel_core::error::CoreError> core_failure() {
  return std::unexpected(qel_core::error::CoreError::NanLookup{});
}
std::expected<double, AeroError> pass_design() {
  QEL_TRY(x, design_failure());
  return x;
}
std::expected<double, AeroError> pass_core() {
  QEL_TRY(x, core_failure());
  return x;
}

// is<Design> and is<Core> show that the conversion keeps the original kind; the text checks show
// it adds no prefix.
TEST(AeroError, LowerErrorsPassUpUnchanged) {
  const auto design = pass_design();
  ASSERT_FALSE(design.has_value());
  ASSERT_TRUE(design.error().is<Design>());
  EXPECT_EQ(design.error().to_string(), "roughness height is outside its domain: -1");
  const auto core = pass_core();
  ASSERT_FALSE(core.has_value());
  ASSERT_TRUE(core.error().is<Core>());
  EXPECT_EQ(core.error().to_string(), "lookup at NaN");
}

}  // namespace
}  // namespace qel_aero::error
