/*
 * Checks SimError. Each variant's message text is tested, including numbers printed in shortest
 * plain form: 2.0 prints as "2", 1e-8 as "0.00000001", and NaN and inf by name. The summary of
 * design findings is tested too. QEL_TRY is shown lifting core, atmosphere and aerodynamic
 * failures into SimError, where each keeps its own kind and message, even when it wraps an error
 * from a lower layer.
 */
#include "qel_sim/error.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <limits>
#include <string>
#include <vector>

#include "qel_design/checks.hpp"
#include "qel_text/try.hpp"
#include "support/numbers.hpp"

namespace qel_sim::error {
namespace {

using support::quiet_nan;

TEST(SimError, Messages) {
  using qel_atmos::error::AtmosError;
  using qel_core::error::CoreError;
  using qel_design::error::DesignError;
  struct Case {
    SimError error;
    std::string text;
  };
  // Domain values are printed without an exponent and without a trailing ".0".
  const Case cases[] = {
      {SimError::domain("rail length", 0), "rail length is outside its domain: 0"},
      {SimError::domain("body index", 2.0), "body index is outside its domain: 2"},
      {SimError::domain("time step (s)", 1e-8), "time step (s) is outside its domain: 0.00000001"},
      {SimError::Unsupported{"channel `q`"}, "unsupported: channel `q`"},
      {SimError::missing("no stage with the id", "booster"), "no stage with the id: `booster`"},
      {CoreError(CoreError::NanLookup{}), "lookup at NaN"},
      {AtmosError(AtmosError::Domain{"height (m)", quiet_nan}), "height (m) is outside its domain: NaN"},
      {DesignError::within("nose", DesignError::geometry("too long")),
       "nose: inconsistent geometry: too long"},
      {SimError::not_finite("relative tolerance", -1, false),
       "the relative tolerance must be finite and positive, not -1"},
      {SimError::not_finite("relative tolerance", quiet_nan, false),
       "the relative tolerance must be finite and positive, not NaN"},
      {SimError::not_finite("time", -std::numeric_limits<double>::infinity(), true),
       "the time must be finite, not -inf"},
      {SimError::Integration{}, "the integration failed"},
      {SimError::refusal("time of a separation, s (it must come once the rocket has left the rail)", 0.25),
       "time of a separation, s (it must come once the rocket has left the rail) is outside its domain: "
       "0.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(SimError, DesignFindingsCountErrorsAndShowTheFirst) {
  using namespace qel_design::checks;
  // The list mixes warnings and errors. Only errors are counted: here 2 of 4. The first error, not
  // the first finding, is printed.
  const std::vector<Finding> findings = {
      NoNoseCone{"body"},  // a warning
      MotorWiderThanMount{"default", "mmt", 0.038, 0.029},
      RadiusStep{"a", "b", 0.05, 0.04},  // a warning
      MotorWiderThanMount{"default", "booster", 0.054, 0.038},
  };
  ASSERT_FALSE(findings[0].is_error());
  ASSERT_TRUE(findings[1].is_error());
  EXPECT_EQ(SimError(SimError::DesignFindings{findings}).to_string(),
            "the design has 2 error finding(s); the first is MotorWiderThanMount { configuration: "
            "\"default\", mount: \"mmt\", motor_diameter_m: 0.038, mount_inner_diameter_m: 0.029 }");
  // With no error findings, the count is 0 and the first is reported as missing.
  EXPECT_EQ(SimError(SimError::DesignFindings{{findings[0], findings[2]}}).to_string(),
            "the design has 0 error finding(s); the first is missing");
  // Held behind a pointer, the findings still compare by value.
  EXPECT_EQ(SimError(SimError::DesignFindings{findings}), SimError(SimError::DesignFindings{findings}));
  EXPECT_NE(SimError(SimError::DesignFindings{findings}), SimError(SimError::DesignFindings{{findings[0]}}));
}

// Each helper fails with an error type from a different lower library, so the pass_ functions can
// show how each converts into SimError.
std::expected<double, qel_core::error::CoreError> core_failure() {
  return std::unexpected(
      qel_core::error::CoreError::Domain{"longitude (rad)", std::numeric_limits<double>::infinity()});
}
std::expected<double, qel_atmos::error::AtmosError> atmos_failure() {
  return std::unexpected(qel_atmos::error::AtmosError::NoLevels{});
}
std::expected<double, qel_aero::error::AeroError> aero_failure() {
  return std::unexpected(qel_aero::error::AeroError::unmodelled("x"));
}
std::expected<int, SimError> pass_aero() {
  // QEL_TRY returns the aerodynamic error as a SimError before the cast is reached, as the test
  // below checks.
  QEL_TRY(x, aero_failure());
  return static_cast<int>(x);
}
std::expected<int, SimError> pass_core() {
  QEL_TRY(x, core_failure());
  return static_cast<int>(x);
}
std::expected<int, SimError> pass_atmos() {
  QEL_TRY(x, atmos_failure());
  return static_cast<int>(x);
}

TEST(SimError, LowerErrorsPassUpUnchanged) {
  const auto core = pass_core();
  ASSERT_FALSE(core.has_value());
  EXPECT_TRUE(core.error().is<SimError::Core>());
  EXPECT_EQ(core.error().to_string(), "longitude (rad) is outside its domain: inf");
  const auto atmos = pass_atmos();
  ASSERT_FALSE(atmos.has_value());
  EXPECT_TRUE(atmos.error().is<SimError::Atmos>());
  EXPECT_EQ(atmos.error().to_string(), "a profile or wind table needs at least one level");
  const auto aero = pass_aero();
  ASSERT_FALSE(aero.has_value());
  ASSERT_TRUE(aero.error().is<SimError::Aero>());
  // The Aero alternative sits at index 5 of SimError's variant, and unmodelled reads "no
  // aerodynamic model: " followed by its text.
  EXPECT_EQ(aero.error().variant().index(), 5u);
  EXPECT_EQ(aero.error().to_string(), "no aerodynamic model: x");
  // An aerodynamic error that holds a design or core error stays an aerodynamic error.
  const SimError aero_design{
      qel_aero::error::AeroError(qel_design::error::DesignError::domain("roughness height", -1))};
  EXPECT_TRUE(aero_design.is<SimError::Aero>());
  EXPECT_EQ(aero_design.to_string(), "roughness height is outside its domain: -1");
  // A design error that holds a core error stays a design error.
  const SimError design{qel_design::error::DesignError(qel_core::error::CoreError::NanLookup{})};
  EXPECT_TRUE(design.is<SimError::Design>());
  EXPECT_EQ(design.to_string(), "lookup at NaN");
}

}  // namespace
}  // namespace qel_sim::error
