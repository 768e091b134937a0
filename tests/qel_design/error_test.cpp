/*
 * Tests DesignError: the text each kind of error renders to, how within() nests an error under an
 * id, equality of nested errors, and how a CoreError returned through QEL_TRY arrives as the Core
 * variant of a DesignError.
 */
#include "qel_design/error.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <limits>
#include <string>

#include "qel_text/try.hpp"
#include "support/numbers.hpp"

namespace qel_design::error {
namespace {

TEST(DesignError, Texts) {
  using support::inf;
  using support::quiet_nan;
  // Domain values print in full decimal form (1e21 as all its digits), with NaN and -inf by name.
  // Each within() puts its id and ": " before the inner text, so nested ones read outermost first.
  const struct {
    DesignError error;
    std::string text;
  } cases[] = {
      {DesignError::domain("fin count (1 to 64)", 65), "fin count (1 to 64) is outside its domain: 65"},
      {DesignError::domain("fin thickness", -0.0005), "fin thickness is outside its domain: -0.0005"},
      {DesignError::domain("mass", 1e21), "mass is outside its domain: 1000000000000000000000"},
      {DesignError::domain("mass", quiet_nan), "mass is outside its domain: NaN"},
      {DesignError::domain("mass", -inf), "mass is outside its domain: -inf"},
      {DesignError::geometry("the fin has no area"), "inconsistent geometry: the fin has no area"},
      {DesignError::inertia("the tensor has a non-finite entry"),
       "unphysical inertia: the tensor has a non-finite entry"},
      {DesignError::material_kind("Cardboard (spiral kraft tube)", "streamer", "surface", "bulk"),
       "streamer needs a surface material, but Cardboard (spiral kraft tube) is a bulk material"},
      {DesignError::tree("booster", "a stage needs at least one body component"),
       "booster: a stage needs at least one body component"},
      {DesignError::ids("nose"), "ids must be unique and non-empty, but `nose` is not"},
      {DesignError::ids(""), "ids must be unique and non-empty, but `` is not"},
      {DesignError::not_found("configuration", "default"), "no configuration has the id `default`"},
      {DesignError::within("fins", DesignError::domain("fin count (1 to 64)", 0)),
       "fins: fin count (1 to 64) is outside its domain: 0"},
      {DesignError(qel_core::error::CoreError::IntegrandNotFinite{0.25}),
       "the integrand is not finite at 0.25"},
      {DesignError::within("nose",
                           DesignError(qel_core::error::CoreError::NotConverged{2, 0.5, 0.001, 4000})),
       "nose: integration did not converge: component 2 is 0.5 with error estimate 0.001 after 4000 "
       "subintervals"},
      {DesignError::within("stage", DesignError::within("tube", DesignError::geometry("x"))),
       "stage: tube: inconsistent geometry: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

// within() keeps the id and a whole copy of the inner error, so equality reaches into the inner
// error's value: domain -1 and domain -2 under "nose" differ.
TEST(DesignError, WithinKeepsTheInnerErrorWhole) {
  const DesignError inner = DesignError::domain("nose cone base radius", -1);
  const DesignError outer = DesignError::within("nose", inner);
  const auto* within = outer.as<Within>();
  ASSERT_NE(within, nullptr);
  EXPECT_EQ(within->id, "nose");
  EXPECT_EQ(*within->inner, inner);
  EXPECT_EQ(outer, DesignError::within("nose", DesignError::domain("nose cone base radius", -1)));
  EXPECT_NE(outer, DesignError::within("nose", DesignError::domain("nose cone base radius", -2)));
  EXPECT_TRUE(inner.is<Domain>());
  // A core error passes up through QEL_TRY-style returns as the Core variant.
  const auto core = []() -> std::expected<int, qel_core::error::CoreError> {
    return std::unexpected(qel_core::error::CoreError::Domain{"integration lower limit", 1});
  };
  // QEL_TRY either unwraps the value or returns early with the error, which here has to become a
  // DesignError.
  const auto up = [&]() -> std::expected<int, DesignError> {
    QEL_TRY(value, core());
    return value;
  }();
  ASSERT_FALSE(up.has_value());
  EXPECT_TRUE(up.error().is<Core>());
  // is<> checks only the outermost kind, so a plain Domain error is not a Within.
  EXPECT_FALSE(inner.is<Within>());
}

}  // namespace
}  // namespace qel_design::error
