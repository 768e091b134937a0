/*
 * Checks the event helpers. crossed decides whether a watched value changed sign in a given
 * direction between two samples. find_root searches a bracket whose end values the caller has
 * already computed. It refuses a bad bracket or tolerance without calling the function, returns a
 * zero end at once, and ends on the side of the crossing that shares f(b)'s sign. It stops after
 * root_search_budget evaluations or at the first value that is not finite.
 */
#include "qel_sim/events.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "support/numbers.hpp"

namespace qel_sim::events {
namespace {

using support::inf;
using support::quiet_nan;

TEST(Crossing, CountsOnlyItsDirectionAndNeverFromZero) {
  struct Case {
    Direction direction;
    double w0, w1;
    bool crossed;
  };
  // Landing exactly on zero counts as a crossing, but leaving zero never does, and -0.0 is treated
  // as zero.
  const Case cases[] = {
      {Direction::Rising, -1, 1, true},     {Direction::Rising, -1, 0, true},
      {Direction::Rising, 1, -1, false},    {Direction::Rising, 0, 1, false},
      {Direction::Rising, -1, -0.5, false}, {Direction::Falling, 1, -1, true},
      {Direction::Falling, 1, 0, true},     {Direction::Falling, -1, 1, false},
      {Direction::Falling, 0, -1, false},   {Direction::Falling, -0.0, -1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crossed(c.direction, c.w0, c.w1), c.crossed) << c.w0 << " -> " << c.w1;
  }
}

TEST(FindRoot, RefusesWithoutEvaluating) {
  struct Case {
    double a, b, fa, fb, xtol;
    RootFailure failure;
  };
  // RootNotFinite carries an abscissa: -inf when a is infinite, 1 (that is, b) when fb is
  // infinite, and 0 (that is, a) when fa is NaN. A NegativeTolerance is reported even when the
  // bracket is valid.
  const Case cases[] = {
      {0, 1, 1, 2, 1e-12, NoSignChange{}},      {0, 1, -1, -2, 1e-12, NoSignChange{}},
      {0, 1, -1, 1, -1, NegativeTolerance{-1}}, {-inf, 1, -1, 1, 1e-12, RootNotFinite{-inf}},
      {0, 1, -1, inf, 1e-12, RootNotFinite{1}}, {0, 2, quiet_nan, 1, 1e-12, RootNotFinite{0}},
  };
  for (const auto& c : cases) {
    int calls = 0;
    const auto root = find_root([&](double) { return ++calls, 0.0; }, c.a, c.b, c.fa, c.fb, c.xtol);
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(root.error(), c.failure);
    EXPECT_EQ(calls, 0);
  }
  // A NaN tolerance is refused as a NegativeTolerance too.
  const auto nan_tolerance = find_root([](double) { return 0.0; }, 0, 1, -1, 1, quiet_nan);
  ASSERT_FALSE(nan_tolerance.has_value());
  EXPECT_TRUE(std::holds_alternative<NegativeTolerance>(nan_tolerance.error()));
}

TEST(FindRoot, AZeroEndIsTheRoot) {
  int calls = 0;
  const auto count = [&](double) { return ++calls, 1.0; };
  // A zero at a wins even when fb is also zero. A -0.0 at b counts as zero as well.
  EXPECT_EQ(find_root(count, 0, 1, 0, 0, 1e-12), 0.0);
  EXPECT_EQ(find_root(count, 0, 1, 0, 5, 1e-12), 0.0);
  EXPECT_EQ(find_root(count, 0, 1, -3, 0, 1e-12), 1.0);
  EXPECT_EQ(find_root(count, 0, 1, 3, -0.0, 1e-12), 1.0);
  EXPECT_EQ(calls, 0);
}

TEST(FindRoot, ConvergesOnTheEndSideOfTheCrossing) {
  struct Case {
    std::string name;
    std::function<double(double)> f;
    double a, b, root;
  };
  const Case cases[] = {
      {"cos falling", [](double x) { return std::cos(x); }, 0, 3, std::numbers::pi / 2},
      {"cos rising", [](double x) { return -std::cos(x); }, 0, 3, std::numbers::pi / 2},
      {"cubic", [](double x) { return x * x * x - 2; }, 0, 4, std::cbrt(2.0)},
      {"steep", [](double x) { return std::exp(40 * (x - 0.3)) - 1; }, 0, 1, 0.3},
      {"flat", [](double x) { return std::pow(x - 0.7, 5); }, 0, 1, 0.7},
      {"shifted line", [](double x) { return 0.1 - x; }, 0, 1, 0.1},
      {"step", [](double x) { return x < 1.0 / 3.0 ? 1.0 : -1.0; }, 0, 1, 1.0 / 3.0},
  };
  for (const auto& c : cases) {
    const double fb = c.f(c.b);
    const auto root = find_root(c.f, c.a, c.b, c.f(c.a), fb, 1e-12);
    ASSERT_TRUE(root.has_value()) << c.name;
    EXPECT_NEAR(*root, c.root, 1e-12) << c.name;
    const double there = c.f(*root);
    // The result lies on b's side of the crossing: its value is zero or shares fb's sign. For the
    // step case, the root is at or just past 1/3, where f is -1.
    EXPECT_TRUE(there == 0 || (there > 0) == (fb > 0)) << c.name << ": " << there;
  }
}

TEST(FindRoot, StopsAtItsBudgetOrAtAValueThatIsNotFinite) {
  // A jump at 0 reached from 1e300 away: the relative resolution near 0 keeps the search
  // halving far past its budget.
  int calls = 0;
  const auto sign = [&](double x) { return ++calls, x > 0 ? 1.0 : -1.0; };
  // A tolerance of 0 over a span of about 4e300 cannot be met by halving before the budget runs
  // out. The call count shows that the budget is spent exactly, with no extra evaluations.
  const auto spent = find_root(sign, -1e300, 3e300, -1, 1, 0);
  ASSERT_FALSE(spent.has_value());
  EXPECT_EQ(spent.error(), RootFailure{NoConvergence{}});
  EXPECT_EQ(calls, root_search_budget);

  // where keeps the last x evaluated, so the failure can be compared with the point that returned
  // NaN.
  double where = 0;
  const auto hole = [&](double x) {
    where = x;
    return x > 0.35 && x < 0.45 ? quiet_nan : 0.4 - x;
  };
  const auto failed = find_root(hole, 0, 1, 0.4, -0.6, 1e-12);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), RootFailure{RootNotFinite{where}});
  EXPECT_GT(where, 0.35);
  EXPECT_LT(where, 0.45);
}

}  // namespace
}  // namespace qel_sim::events
