#include "qel_core/quadrature.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_core::quadrature {
namespace {

using support::inf;
using support::quiet_nan;
constexpr double pi = std::numbers::pi;

TEST(Quadrature, PolynomialsConvergeOnTheFirstRule) {
  auto f = [](double x) { return std::array<double, 3>{1.0, x * x, std::pow(x, 13)}; };
  const auto r = integrate<3>(f, -1.0, 2.0, {1e-12, 1e-14, 4000});
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->subintervals, 1u);
  EXPECT_NEAR(r->value[0], 3.0, 1e-14);
  EXPECT_NEAR(r->value[1], 3.0, 1e-14);
  EXPECT_NEAR(r->value[2], (std::pow(2.0, 14) - 1.0) / 14.0, 1e-10);
}

TEST(Quadrature, SmoothIntegrandsMatchClosedForms) {
  auto f = [](double x) {
    return std::array<double, 4>{std::exp(x), std::sin(x), 1.0 / (1.0 + x * x), std::sqrt(x)};
  };
  const auto r = integrate<4>(f, 0.0, pi, {0.0, 0.0, 4000});
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  const double expected[4] = {std::exp(pi) - 1.0, 2.0, std::atan(pi), 2.0 / 3.0 * std::pow(pi, 1.5)};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(r->value[k], expected[k], 1e-13 * std::fabs(expected[k])) << k;
    EXPECT_LE(r->error[k], 1.1102230246251565e-14 * std::fabs(r->value[k])) << k;
  }
  EXPECT_GT(r->subintervals, 1u);  // sqrt is not resolved by one rule
}

TEST(Quadrature, ReversedLimitsNegate) {
  auto f = [](double x) { return std::array<double, 2>{std::cos(x), std::fabs(x - 0.3)}; };
  const Tolerance tol{1e-13, 1e-15, 4000};
  const auto forward = integrate<2>(f, 0.0, 1.0, tol);
  const auto backward = integrate<2>(f, 1.0, 0.0, tol);
  ASSERT_TRUE(forward && backward);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(backward->value[k], -forward->value[k], 1e-15);
    EXPECT_GE(backward->error[k], 0.0);
  }
  EXPECT_NEAR(forward->value[1], (0.3 * 0.3 + 0.7 * 0.7) / 2.0, 1e-13);
}

TEST(Quadrature, EqualLimitsNeverCallTheIntegrand) {
  int calls = 0;
  auto f = [&calls](double) {
    ++calls;
    return std::array<double, 1>{quiet_nan};
  };
  const auto r = integrate<1>(f, 2.5, 2.5, {1e-12, 0, 4000});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value[0], 0.0);
  EXPECT_EQ(r->error[0], 0.0);
  EXPECT_EQ(r->subintervals, 1u);
  EXPECT_EQ(calls, 0);
}

TEST(Quadrature, BadArgumentsAreRefusedBeforeAnyCall) {
  struct Case {
    double lower, upper;
    Tolerance tol;
    std::string text;
  };
  const Case cases[] = {
      {inf, 1, {0, 0, 10}, "integration lower limit is outside its domain: inf"},
      {0, quiet_nan, {0, 0, 10}, "integration upper limit is outside its domain: NaN"},
      {0, 1, {-1, 0, 10}, "relative tolerance is outside its domain: -1"},
      {0, 1, {quiet_nan, 0, 10}, "relative tolerance is outside its domain: NaN"},
      {0, 1, {0, -1e-9, 10}, "absolute tolerance is outside its domain: -0.000000001"},
      {0, 1, {0, 0, 0}, "maximum number of subintervals is outside its domain: 0"},
      // An equal pair of limits is still checked first.
      {1, 1, {0, 0, 0}, "maximum number of subintervals is outside its domain: 0"},
  };
  int calls = 0;
  auto f = [&calls](double x) {
    ++calls;
    return std::array<double, 1>{x};
  };
  for (const auto& c : cases) {
    const auto r = integrate<1>(f, c.lower, c.upper, c.tol);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.text);
  }
  EXPECT_EQ(calls, 0);
}

TEST(Quadrature, InfiniteToleranceStopsAfterTheFirstRule) {
  auto f = [](double x) { return std::array<double, 1>{std::fabs(x - 0.3)}; };
  const auto r = integrate<1>(f, 0.0, 1.0, {inf, 0, 4000});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->subintervals, 1u);
  const auto a = integrate<1>(f, 0.0, 1.0, {0, inf, 4000});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->subintervals, 1u);
}

TEST(Quadrature, ZeroIntegralWithZeroTolerancesNamesTheComponent) {
  // The constant converges; the second component oscillates without end at both limits and
  // its integral is zero, so its tolerance is near zero and is never met.
  auto f = [](double x) { return std::array<double, 2>{1.0, std::sin(1.0 / x) - std::sin(1.0 / (1.0 - x))}; };
  const auto r = integrate<2>(f, 0.0, 1.0, {0.0, 0.0, 4000});
  ASSERT_FALSE(r.has_value());
  const auto* e = std::get_if<CoreError::NotConverged>(&r.error().variant());
  ASSERT_NE(e, nullptr) << r.error().to_string();
  EXPECT_EQ(e->component, 1u);
  EXPECT_EQ(e->subintervals, 4000u);
  EXPECT_EQ(r.error().to_string().rfind("integration did not converge: component 1 is ", 0), 0u);
}

TEST(Quadrature, OneSubintervalFailsAtOnce) {
  auto f = [](double x) { return std::array<double, 1>{std::fabs(x - 0.3)}; };
  const auto r = integrate<1>(f, 0.0, 1.0, {1e-12, 0, 1});
  ASSERT_FALSE(r.has_value());
  const auto* e = std::get_if<CoreError::NotConverged>(&r.error().variant());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->component, 0u);
  EXPECT_EQ(e->subintervals, 1u);
}

TEST(Quadrature, NonFiniteIntegrandNamesTheFirstBadNode) {
  // Bad at the centre and elsewhere: the centre is evaluated first.
  auto centre = [](double x) { return std::array<double, 2>{1.0, x >= 0.5 ? quiet_nan : 1.0}; };
  const auto r = integrate<2>(centre, 0.0, 1.0, {1e-10, 0, 100});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "the integrand is not finite at 0.5");

  // Next come the outermost nodes, the lower one first.
  auto low = [](double x) { return std::array<double, 1>{x < 0.1 ? -inf : 1.0}; };
  const auto s = integrate<1>(low, 0.0, 1.0, {1e-10, 0, 100});
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), CoreError(CoreError::IntegrandNotFinite{0.5 - 0.5 * detail::kronrod_nodes[0]}));
}

TEST(Quadrature, WorstPieceIsHalvedLeftInPlaceRightAppended) {
  // Two steps at the same relative place of [0, 0.5] and [0.5, 1] give exactly equal error
  // estimates, so the tie rule decides: the later piece in the list is halved first.
  std::vector<double> nodes;
  auto f = [&nodes](double x) {
    nodes.push_back(x);
    const double v = (x >= 0.375 && x < 0.5 ? 1.0 : 0.0) + (x >= 0.875 ? 1.0 : 0.0);
    return std::array<double, 1>{v};
  };
  const auto r = integrate<1>(f, 0.0, 1.0, {0.0, 1e-12, 5});
  ASSERT_FALSE(r.has_value());
  const auto* e = std::get_if<CoreError::NotConverged>(&r.error().variant());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->subintervals, 5u);
  std::vector<double> centres;
  for (std::size_t i = 0; i < nodes.size(); i += 15) centres.push_back(nodes[i]);
  // [0,1]; then [0,.5] and [.5,1] tie and the later is halved; then [0,.5]; then the pieces
  // [.25,.5] (appended last) and [.75,1] tie, and [.25,.5] comes later in the list.
  const std::vector<double> expected = {0.5, 0.25, 0.75, 0.625, 0.875, 0.125, 0.375, 0.3125, 0.4375};
  EXPECT_EQ(centres, expected);
  EXPECT_EQ(nodes.size() % 15, 0u);

  // Unlimited, the pieces whose step falls on an end have no error left.
  const auto done = integrate<1>(f, 0.0, 1.0, {0.0, 1e-12, 100});
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->subintervals, 6u);
  EXPECT_EQ(done->value[0], 0.25);
}

TEST(Quadrature, WorstComponentUsesTheTotalOrder) {
  struct Case {
    std::vector<double> errors, tolerances;
    std::size_t expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, {1, 1, 1}, 2},
      {{3, 3, 1}, {1, 1, 1}, 1},          // equal ratios: the later one
      {{1, quiet_nan, 1}, {1, 1, 1}, 1},  // not-a-number beyond infinity
      {{inf, 1, 0}, {1, 1, 0}, 0},        // zero tolerance floored: 0 / tiny is 0
      {{1e-300, 1}, {0, 1}, 0},           // 1e-300 / tiny is large
      {{-1, -2}, {1, 1}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(worst_component(c.errors, c.tolerances), c.expected);
}

}  // namespace
}  // namespace qel_core::quadrature
