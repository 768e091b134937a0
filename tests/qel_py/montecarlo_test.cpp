/*
 * Tests the Monte Carlo helpers: the run-count check, the conversion of positional standard
 * deviations into a Dispersion, the grouping of failed samples and its JSON form, the repr, and
 * fly. fly flies a nominal flight first and then the dispersed runs. The failed and flown helpers
 * build samples by hand, so grouping is tested without flying. fly is compared with the engine's
 * own MonteCarlo run on the same builder inputs, seed and run count, so the two tables must agree
 * column for column.
 */
#include "qel_py/montecarlo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qel/environment.hpp"
#include "qel_py/convert.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_py::montecarlo {
namespace {

using qel_analysis::montecarlo::Sample;

using support::error_of;
using support::inf;
using support::quiet_nan;

TEST(CheckRuns, AcceptsOneToTheMostAndNamesTheLimit) {
  struct Case {
    std::uint64_t runs;
    std::string text;
  };
  // Both limits, 1 and 100000, are inclusive, and the largest 64-bit count is printed in full in
  // the refusal.
  const Case cases[] = {
      {0, "runs=0: a run flies 1 to 100000 flights"},
      {1, "accepted"},
      {100000, "accepted"},
      {100001, "runs=100001: a run flies 1 to 100000 flights"},
      {std::numeric_limits<std::uint64_t>::max(),
       "runs=18446744073709551615: a run flies 1 to 100000 flights"},
  };
  // error_of yields "accepted" for a success, so accepted and refused cases share one table.
  for (const auto& c : cases) EXPECT_EQ(error_of(check_runs(c.runs)), c.text) << c.runs;
}

TEST(Dispersion, RefusesTheFirstValueThatIsNoFiniteNonNegativeNumber) {
  struct Case {
    std::size_t at;
    double value;
    std::string text;
  };
  // Deviations are positional: as the messages show, index 0 is mass_sd_fraction, 1 cg_sd_m, 9
  // heading_sd_deg and 10 deployment_lag_sd_s. The negative double closest to zero, -5e-324, is
  // written out in plain decimal, with 323 zeros after the point before the 5.
  const Case cases[] = {
      {1, -0.01, "cg_sd_m=-0.01: a standard deviation is a finite number, at least 0"},
      {1, quiet_nan, "cg_sd_m=NaN: a standard deviation is a finite number, at least 0"},
      {0, inf, "mass_sd_fraction=inf: a standard deviation is a finite number, at least 0"},
      {9, -5e-324,
       "heading_sd_deg=-0." + std::string(323, '0') +
           "5: a standard deviation is a finite number, "
           "at least 0"},
      {10, -inf, "deployment_lag_sd_s=-inf: a standard deviation is a finite number, at least 0"},
  };
  for (const auto& c : cases) {
    Deviations deviations{};
    deviations[c.at] = c.value;
    // Index 10 is also made bad, so a message naming the earlier index shows that checking stops
    // at the first bad value in index order.
    if (c.at < 10) deviations[10] = -1.0;  // only the first bad value is named
    const auto made = dispersion(deviations);
    EXPECT_EQ(made ? std::string("(made)") : made.error(), c.text);
  }
}

TEST(Dispersion, FillsTheFieldsInArgumentOrderWithTheAnglesInRadians) {
  Deviations deviations{};
  // The values 0.5, 1.5, ..., 10.5 make every field distinct, so a field filled from the wrong
  // index would show.
  for (std::size_t i = 0; i < deviations.size(); ++i) deviations[i] = 0.5 + static_cast<double>(i);
  deviations[1] = -0.0;  // accepted, sign and all
  const auto made = dispersion(deviations);
  ASSERT_TRUE(made) << made.error();
  // This is the degrees-to-radians factor. Indices 7, 8 and 9 are angles and come out multiplied
  // by it; the rest pass through unchanged.
  const double per_degree = 0.017453292519943295;
  EXPECT_EQ(*made, (qel_analysis::montecarlo::Dispersion{0.5, -0.0, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5 * per_degree,
                                                         8.5 * per_degree, 9.5 * per_degree, 10.5}));
  // EXPECT_EQ treats -0.0 as equal to 0.0, so the sign bit is checked on its own.
  EXPECT_TRUE(std::signbit(made->cg_sd_m));
}

// Builds a sample that failed at the given place with the given reason.
Sample failed(std::uint64_t index, qel_analysis::montecarlo::FailedAt at, std::string reason) {
  Sample s;
  s.index = index;
  s.outcome = Sample::Failed{std::move(reason)};
  s.failed_at = at;
  return s;
}

// Builds a sample that flew, with a default-built summary, so that group_failures must pass over
// it.
Sample flown(std::uint64_t index) {
  Sample s;
  s.index = index;
  s.outcome = Sample::Flown{std::make_unique<const qel_sim::metrics::FlightSummary>()};
  return s;
}

TEST(GroupFailures, GroupsByPlaceAndReasonInOrderOfFirstOccurrence) {
  using enum qel_analysis::montecarlo::FailedAt;
  std::vector<Sample> samples;
  samples.push_back(flown(3));
  samples.push_back(failed(4, Flight, "drag coefficient is -0.1, outside its domain"));
  samples.push_back(failed(5, Inputs, "impulse factor out of range: -0.2"));
  samples.push_back(flown(6));
  samples.push_back(
      failed(7, Inputs, "drag coefficient is -0.1, outside its domain"));  // same text, other place
  samples.push_back(failed(8, Flight, "drag coefficient is -0.1, outside its domain"));
  samples.push_back(failed(9, Flight, "drag coefficient is -0.1, outside its domain "));  // a byte more
  samples.push_back(failed(10, Flight, "drag coefficient is -0.1, outside its domain"));
  // Groups are keyed by place and exact reason text. The same text at Inputs forms a separate
  // group, and one extra trailing space forms another. Each group keeps its count and the index of
  // its first sample: the Flight group has samples 4, 8 and 10, so its count is 3 and its first
  // index 4.
  const std::vector<Failure> expected = {
      {Flight, "drag coefficient is -0.1, outside its domain", 3, 4},
      {Inputs, "impulse factor out of range: -0.2", 1, 5},
      {Inputs, "drag coefficient is -0.1, outside its domain", 1, 7},
      {Flight, "drag coefficient is -0.1, outside its domain ", 1, 9},
  };
  EXPECT_EQ(group_failures(samples), expected);
  // This leaves only the flown sample, which yields no groups.
  samples.erase(samples.begin() + 1, samples.end());
  EXPECT_TRUE(group_failures(samples).empty());
}

TEST(GroupFailures, WritesEachGroupAsAnObjectInOrder) {
  const std::vector<Failure> failures = {
      {qel_analysis::montecarlo::FailedAt::Flight, "a \"quoted\" reason", 2, 0},
      {qel_analysis::montecarlo::FailedAt::Inputs, "b", 1, 18446744073709551615ULL},
  };
  // Each group becomes an object with the place in lower case, the reason JSON-escaped, and the
  // count and first index as plain integers up to the largest 64-bit value.
  EXPECT_EQ(json_text(failures, OwnWriter{}).value(),
            R"([{"at":"flight","reason":"a \"quoted\" reason","count":2,"first_index":0},)"
            R"({"at":"inputs","reason":"b","count":1,"first_index":18446744073709551615}])");
  EXPECT_EQ(json_text(std::vector<Failure>{}, OwnWriter{}).value(), "[]");
}

TEST(Repr, ShowsTheThreeCounts) {
  // The arguments are the run count, the seed and the failed count, in that order.
  EXPECT_EQ(repr(32, 3, 0), "MonteCarlo(runs=32, seed=3, failed=0)");
  EXPECT_EQ(repr(1, 18446744073709551615ULL, 1), "MonteCarlo(runs=1, seed=18446744073709551615, failed=1)");
}

// Holds one rocket and environment, so every builder in a test is made from the same pair.
struct Flown {
  qel::rocket::Rocket rocket;
  qel::environment::Environment environment;
};

Flown single_stage() {
  return {qel::rocket::Rocket::from_design(support::rockets::single_stage(), "F52C").value(),
          qel::environment::create(31.5, -106.0, 1400.0).value()};
}

// The default 85-degree inclination flies; the tests pass 0 to make the nominal flight fail.
qel::flight::FlightBuilder builder_of(const Flown& f, double inclination_deg = 85.0) {
  return qel::flight::FlightBuilder(f.rocket, f.environment, qel_sim::rail::Rail{1.5, 0.0, 1.5, 0.0, 0.0},
                                    inclination_deg, 0.0, {});
}

TEST(Fly, KeepsTheNominalSummaryTheGroupsAndTheTable) {
  const auto f = single_stage();
  qel_analysis::montecarlo::Dispersion spread;
  spread.impulse_sd = 0.05;
  spread.wind_heading_sd_rad = 0.1;
  // This uses seed 11 and 6 runs, as the table's 6 rows show, with both the impulse and the wind
  // heading dispersed.
  const auto outcome = fly(builder_of(f), spread, 11, 6);
  ASSERT_TRUE(outcome) << outcome.error();
  // The nominal summary equals a plain fly of the same builder.
  EXPECT_EQ(outcome->nominal, builder_of(f).fly().value().summary);
  EXPECT_EQ(outcome->failed, 0u);
  EXPECT_TRUE(outcome->failures.empty());
  EXPECT_EQ(outcome->table.rows, 6u);
  // The same as the engine's own run of the builder's inputs.
  const auto prepared =
      qel_analysis::montecarlo::MonteCarlo::create(builder_of(f).inputs().value(), spread).value();
  // The same seed and run count go straight through the engine; equal columns show that fly's
  // table comes from the same runs.
  const auto table = qel_analysis::table::RunTable::create(prepared.run_parallel(11, 6));
  EXPECT_EQ(outcome->table.columns, table.columns);
}

TEST(Fly, CountsFailedSamplesAndFailsOnlyForTheNominalFlight) {
  const auto f = single_stage();
  qel_analysis::montecarlo::Dispersion spread;
  spread.impulse_sd = 0.7;  // one draw in thirteen gives an impulse factor of 0 or less
  const auto outcome = fly(builder_of(f), spread, 1, 40);
  ASSERT_TRUE(outcome) << outcome.error();
  std::uint64_t failed = 0;
  // Every group must be an input failure from a negative impulse factor, so this spread causes no
  // other kind of failure in these 40 runs.
  for (const auto& group : outcome->failures) {
    EXPECT_EQ(group.at, qel_analysis::montecarlo::FailedAt::Inputs);
    EXPECT_TRUE(group.reason.starts_with("impulse factor out of range: -")) << group.reason;
    failed += group.count;
  }
  // Some runs fail but not all of them, and the per-group counts add up to the outcome's failed
  // total.
  EXPECT_GT(failed, 0u);
  EXPECT_LT(failed, 40u);
  EXPECT_EQ(outcome->failed, failed);

  // At 0 degrees the nominal flight itself fails, and fly is refused with that flight's own error
  // text instead of counting failed samples.
  const auto refused = fly(builder_of(f, 0.0), spread, 1, 40);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), builder_of(f, 0.0).fly().error().to_string());
  EXPECT_EQ(refused.error(), "rail inclination, degrees above the horizon is 0, outside its domain");
}

}  // namespace
}  // namespace qel_py::montecarlo
