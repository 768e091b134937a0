/*
 * Tests the helpers that build drag curves from (mach, cd) rows, attach a reference diameter to a
 * drag table, pick a gravity model from a keyword, and write environment and drag-table reprs.
 * Each helper returns either a value or an error message. The tests compare the exact message
 * text, so a change in wording or in the order of checks fails here. Gravity keywords go through
 * the same normalisation as key(), and the refusal quotes the caller's text unchanged.
 */
#include "qel_py/flight.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "qel/environment.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_py::flight {
namespace {

using support::error_of;
using support::inf;
using support::quiet_nan;

TEST(Curve, RefusesRowsInOrderOfTheChecks) {
  struct Case {
    std::vector<Row> rows;
    std::string text;
  };
  // Each case is built so that exactly one check fails first. The cases move from row lengths, to
  // the mach column (too few knots, not increasing, not finite), to a negative drag coefficient.
  // An empty row list passes the length check and fails on its knot count of 0.
  const Case cases[] = {
      {{{0.0, 0.5}, {0.5, 0.6, 0.7}}, "power_off's row 1 has 3 values, not two: (mach, cd)"},
      {{{0.0}, {0.5, 0.6}}, "power_off's row 0 has 1 values, not two: (mach, cd)"},
      {{{}, {0.5, 0.6}}, "power_off's row 0 has 0 values, not two: (mach, cd)"},
      // Every row's length is checked before the table is built, and the table before the signs.
      {{{0.5, -1.0}, {0.2, 0.6}, {1.0}}, "power_off's row 2 has 1 values, not two: (mach, cd)"},
      {{{0.5, -1.0}, {0.2, 0.6}}, "power_off: table abscissae must strictly increase; index 1 does not"},
      {{{0.0, 0.5}, {0.5, -0.1}},
       "power_off's row 1 has a drag coefficient of -0.1, and it can't be negative"},
      {{{0.0, 0.5}}, "power_off: a table needs at least 2 knots, got 1"},
      {{}, "power_off: a table needs at least 2 knots, got 0"},
      {{{0.0, 0.5}, {0.5, quiet_nan}}, "power_off: table value at index 1 is not finite"},
      {{{0.0, 0.5}, {inf, 0.5}}, "power_off: table value at index 1 is not finite"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(curve("power_off", c.rows)), c.text) << c.text;
  // The curve's name begins every message, and a repeated mach of 0.0 counts as not strictly
  // increasing.
  EXPECT_EQ(error_of(curve("power_on", {{0.0, 0.5}, {0.0, 0.5}})),
            "power_on: table abscissae must strictly increase; index 1 does not");
}

TEST(Curve, AcceptsZeroAndHoldsTheEnds) {
  // A drag coefficient of -0.0 compares equal to zero, so it passes the no-negative check.
  const auto table = curve("power_off", {{0.1, 0.0}, {0.5, -0.0}, {1.0, 0.8}});
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->knots(), (std::vector<double>{0.1, 0.5, 1.0}));
  // Below the first knot at mach 0.1, the lookup holds the first value instead of extrapolating;
  // above the last knot it holds the last value.
  EXPECT_EQ(table->lookup(0.0)->value, 0.0);
  EXPECT_EQ(table->lookup(2.0)->value, 0.8);
  // The lookup interpolates linearly between (0.5, -0.0) and (1.0, 0.8); 0.75 is halfway, so the
  // value is 0.4.
  EXPECT_EQ(table->lookup(0.75)->value, 0.4);
}

TEST(WithReference, ChecksTheDiameterItself) {
  // One power-off curve is enough here, since only the diameter is under test.
  const auto table = qel_aero::table::DragTable::create(*curve("power_off", {{0.0, 0.5}, {1.0, 0.6}}));
  struct Case {
    double diameter_m;
    std::string text;
  };
  // Zero, negative zero, negative, NaN and infinite diameters are all refused, and the message
  // prints the number as given, keeping the sign of -0.
  const Case cases[] = {
      {0.0, "the drag table's reference diameter is 0 m, and must be finite and positive"},
      {-0.0, "the drag table's reference diameter is -0 m, and must be finite and positive"},
      {-0.1, "the drag table's reference diameter is -0.1 m, and must be finite and positive"},
      {quiet_nan, "the drag table's reference diameter is NaN m, and must be finite and positive"},
      {inf, "the drag table's reference diameter is inf m, and must be finite and positive"},
  };
  for (const auto& c : cases) {
    const auto refused = with_reference(table, c.diameter_m);
    ASSERT_FALSE(refused) << c.text;
    EXPECT_EQ(refused.error(), c.text);
  }
  // Passing no diameter leaves the table without one instead of failing.
  EXPECT_EQ(with_reference(table, std::nullopt)->reference_diameter_m(), std::nullopt);
  EXPECT_EQ(with_reference(table, 0.1)->reference_diameter_m(), 0.1);
}

TEST(Gravity, NamesTheModelsByKeyword) {
  using qel_core::earth::GravityModel;
  EXPECT_TRUE(gravity("ellipsoidal")->is<GravityModel::Ellipsoidal>());
  // Surrounding white space is trimmed, A to Z are lowered and a hyphen becomes an underscore
  // before the match.
  EXPECT_TRUE(gravity(" Vertical-Taylor ")->is<GravityModel::VerticalTaylor>());
  EXPECT_TRUE(gravity("VERTICAL\t")->is<GravityModel::Vertical>());
  // A near-miss word, an extra trailing word, the empty text and a name whose first bytes are
  // outside ASCII are all refused. Each message quotes the text exactly as passed.
  for (const std::string text :
       {"constant", " Constant", "flat", "", "vertical taylor x", "\xc3\x89llipsoidal"}) {
    const auto refused = gravity(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(),
              "no gravity `" + text + "`: \"ellipsoidal\", \"vertical\" or \"vertical_taylor\"");
  }
}

TEST(Reprs, WriteTheNumbersShortest) {
  // Each number is written in its shortest round-tripping form, so a zero prints as "0".
  EXPECT_EQ(environment_repr(*qel::environment::create(0, 0, 0)),
            "Environment(latitude_deg=0, longitude_deg=0, elevation_m=0)");
  // The angles go to radians and back, so a last digit may move.
  EXPECT_EQ(environment_repr(*qel::environment::create(28.5, -106.974998, 1400.5)),
            "Environment(latitude_deg=28.500000000000004, longitude_deg=-106.974998, elevation_m=1400.5)");

  // Twelve knots at mach 0, 0.1, ..., 1.1 strictly increase, so the curve is valid and the repr
  // can show its row count.
  std::vector<Row> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back({0.1 * i, 0.5});
  const auto off = *curve("power_off", twelve);
  const auto on = *curve("power_on", {{0.0, 0.6}, {0.5, 0.7}, {1.0, 0.8}});
  // A table without a reference diameter prints it as None.
  EXPECT_EQ(drag_table_repr(qel_aero::table::DragTable::create(off)),
            "DragTable(12 power-off rows, reference_diameter_m=None)");
  EXPECT_EQ(drag_table_repr(*with_reference(qel_aero::table::DragTable::create(off, on), 0.1)),
            "DragTable(12 power-off rows, 3 power-on rows, reference_diameter_m=0.1)");
}

}  // namespace
}  // namespace qel_py::flight
