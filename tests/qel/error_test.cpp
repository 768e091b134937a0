/*
 * Checks the text of qel::error::Error for its own variants and every Order case. It also checks
 * that errors from the sim, design, motor, aero, atmosphere and core libraries, wrapped in Error,
 * print with their own text. Finally it checks that QEL_TRY passes a component error up into the
 * matching Error variant unchanged.
 */
#include "qel/error.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <limits>
#include <string>
#include <vector>

#include "qel_text/try.hpp"
#include "support/numbers.hpp"

namespace qel::error {
namespace {

using support::inf;
using support::quiet_nan;

TEST(Error, Messages) {
  using namespace qel_design::checks;
  // The messages below name the third finding as the first error and the lone NoNoseCone case
  // names none. So neither the missing nose cone nor the radius step counts as an error here.
  const std::vector<Finding> one_error_third = {
      NoNoseCone{"tube"},
      RadiusStep{"nose", "tube", 0.02, 0.025},
      MotorWiderThanMount{"H54", "motor-tube", 0.029, 0.024},
  };
  struct Case {
    Error error;
    std::string text;
  };
  const Case cases[] = {
      {Error::domain("rocket diameter, m", -0.1), "rocket diameter, m is -0.1, outside its domain"},
      {Error::domain("rocket diameter, m", quiet_nan), "rocket diameter, m is NaN, outside its domain"},
      {Error::domain("rocket diameter, m", 1e-7), "rocket diameter, m is 0.0000001, outside its domain"},
      {Error::domain("time, s", -inf), "time, s is -inf, outside its domain"},
      {Error::domain("motor delay, s", 3), "motor delay, s is 3, outside its domain"},
      {Order::NoseFirst, "the nose goes first, before any other body part"},
      {Order::TransitionNeedsBody, "a transition needs a body part before it"},
      {Order::NeedsBodyTube, "fins, a motor tube and masses go on a body tube: add one first"},
      {Order::MotorTubeTaken, "the rocket has a motor tube already"},
      {Order::MotorNeedsTube, "a motor needs a motor tube to go in"},
      {Order::FromDesign, "parts can't be added to a rocket read from a design"},
      {Error::UnknownMaterial{"unobtainium"},
       "no built-in material `unobtainium` (`qel_design::materials` lists them)"},
      {Error::NoCatalogMatch{"M1670"}, "no motor with a bundled thrust curve matches `M1670`"},
      {Error::AmbiguousCatalogMatch{"I175", {"I175WS (AeroTech)", "411I175-14A (Cesaroni)"}},
       "`I175` matches several motors: I175WS (AeroTech), 411I175-14A (Cesaroni)"},
      {Error::NoDesignation{}, "a motor needs a designation"},
      {Error::MotorCount{2}, "the motor file holds 2 motors, not one"},
      {Error::MotorCount{0}, "the motor file holds 0 motors, not one"},
      {Error::NoMotor{}, "the rocket has no motor; give it one with `Rocket::set_motor`"},
      {Error::UnknownConfiguration{"x"}, "the design has no configuration `x`"},
      {Error::DesignChecks{one_error_third},
       "the design's checks found 3 finding(s), errors among them; the first error is MotorWiderThanMount { "
       "configuration: \"H54\", mount: \"motor-tube\", motor_diameter_m: 0.029, mount_inner_diameter_m: "
       "0.024 }"},
      {Error::DesignChecks{{NoNoseCone{"tube"}}},
       "the design's checks found 1 finding(s), errors among them; the first error is missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(Error, WrappedErrorsShowTheirOwnMessage) {
  using qel_aero::error::AeroError;
  using qel_atmos::error::AtmosError;
  using qel_core::error::CoreError;
  using qel_design::error::DesignError;
  using qel_motor::error::MotorError;
  using qel_sim::error::SimError;
  struct Case {
    Error error;
    std::string text;
  };
  const Case cases[] = {
      {SimError::domain("rail length", 0), "rail length is outside its domain: 0"},
      {DesignError::within("nose", DesignError::geometry("too long")),
       "nose: inconsistent geometry: too long"},
      {MotorError(qel_motor::error::Message{"X1 is a hybrid; QEL Sim models solid motors only"}),
       "X1 is a hybrid; QEL Sim models solid motors only"},
      {AeroError::unmodelled("a drag function raised"), "no aerodynamic model: a drag function raised"},
      {AtmosError(AtmosError::Domain{"wind speed (m/s)", -1}), "wind speed (m/s) is outside its domain: -1"},
      {CoreError(CoreError::Domain{"ellipsoidal height (m)", inf}),
       "ellipsoidal height (m) is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.text);
    // The domain errors of sim, atmosphere and core stay in their own library's variant, not in
    // Error::Domain, and keep that library's wording.
    EXPECT_FALSE(c.error.is<Error::Domain>());
  }
  // Each lands in its own variant, not in one of the wrappers that could also hold it.
  EXPECT_TRUE(Error(CoreError(CoreError::NanLookup{})).is<Error::Core>());
  EXPECT_TRUE(Error(DesignError::geometry("x")).is<Error::Design>());
  EXPECT_TRUE(Error(AtmosError(AtmosError::NoLevels{})).is<Error::Atmos>());
  EXPECT_TRUE(Error(AeroError::unmodelled("x")).is<Error::Aero>());
}

std::expected<int, qel_design::error::DesignError> design_failure() {
  return std::unexpected(qel_design::error::DesignError::geometry("no room"));
}
// QEL_TRY returns the DesignError as std::unexpected, and it converts to Error on return. Only the
// error path is ever taken here.
std::expected<int, Error> passes_design_up() {
  QEL_TRY(x, design_failure());
  return x;
}

TEST(Error, PassesComponentErrorsUpUnchanged) {
  const auto result = passes_design_up();
  ASSERT_FALSE(result);
  ASSERT_TRUE(result.error().is<Error::Design>());
  // The held DesignError compares equal to the one raised, and to_string adds no prefix of its
  // own.
  EXPECT_EQ(result.error().as<Error::Design>()->error, qel_design::error::DesignError::geometry("no room"));
  EXPECT_EQ(result.error().to_string(), "inconsistent geometry: no room");
}

}  // namespace
}  // namespace qel::error
