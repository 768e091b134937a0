#include "qel_aero/model.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <optional>
#include <string>

namespace qel_aero::model {
namespace {

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Flow, Validate) {
  struct Case {
    Flow flow;
    std::optional<AeroError> error;  // none: valid
    std::string text;
  };
  const Case cases[] = {
      {{0, 0, 0}, std::nullopt, ""},
      {{-0.0, 0, 0}, std::nullopt, ""},
      {{4.999, std::numbers::pi, -7.0}, std::nullopt, ""},
      {{5, 0, 0}, AeroError::mach_range(5, "the normal force", 5),
       "Mach 5 is outside the normal force's range [0, 5)"},
      {{-0.1, 0, 0}, AeroError::mach_range(-0.1, "the normal force", 5),
       "Mach -0.1 is outside the normal force's range [0, 5)"},
      {{inf, 0, 0}, AeroError::mach_range(inf, "the normal force", 5),
       "Mach inf is outside the normal force's range [0, 5)"},
      {{quiet_nan, quiet_nan, quiet_nan}, AeroError::mach_range(quiet_nan, "the normal force", 5),
       "Mach NaN is outside the normal force's range [0, 5)"},
      {{1, -0.25, 0}, AeroError::domain("angle of attack", -0.25),
       "angle of attack is outside its domain: -0.25"},
      {{1, quiet_nan, inf}, AeroError::domain("angle of attack", quiet_nan),
       "angle of attack is outside its domain: NaN"},
      {{1, std::numbers::pi + 1e-12, 0}, AeroError::domain("angle of attack", std::numbers::pi + 1e-12),
       AeroError::domain("angle of attack", std::numbers::pi + 1e-12).to_string()},
      {{1, 0.1, inf}, AeroError::domain("flow roll angle", inf), "flow roll angle is outside its domain: inf"},
      {{1, 0.1, -inf}, AeroError::domain("flow roll angle", -inf), "flow roll angle is outside its domain: -inf"},
  };
  for (const auto& c : cases) {
    const auto result = c.flow.validate();
    if (!c.error) {
      EXPECT_TRUE(result.has_value()) << c.flow.mach;
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().to_string(), c.text);
    // NaN fields make the values unequal; the kind still must match.
    EXPECT_EQ(result.error().variant().index(), c.error->variant().index()) << c.text;
  }
}

}  // namespace
}  // namespace qel_aero::model
