/*
 * Tests Integrator<N> for creation, reset and advance, in adaptive and fixed RK4 settings, against
 * a function-built System that meets OdeSystem. System supplies the derivative and the directed
 * watches, records each accepted step and can fail the observer through its hook. The tests check
 * the refusal order, step sizing, evaluation and step counts, failure records, event search and
 * firing, and the handling of non-finite values. Cross-checks compare results with closed forms
 * such as e, cos and free fall. A final test counts allocations to show that repeated advances
 * allocate nothing once the watch lists have grown.
 */
#include "qel_sim/integrator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// Counts the program's allocations, to show that the step loop makes none.
#include "support/counting_new.hpp"
#include "support/numbers.hpp"

namespace qel_sim::integrator {
namespace {

using support::allocations;

using support::inf;
using support::quiet_nan;
using Failure = IntegrationFailure;

// A watch fires when its value crosses zero in the given direction; the value is a function of
// state and time.
template <std::size_t N>
struct Watch {
  Direction direction;
  std::function<double(const Vector<N>&, double)> value;
};

// An equation system made of functions; it records the steps it is shown.
template <std::size_t N>
struct System {
  using Derivative = std::function<std::expected<Vector<N>, SimError>(double, const Vector<N>&)>;
  explicit System(Derivative f, std::vector<Watch<N>> watches = {})
      : f(std::move(f)), watches(std::move(watches)) {}

  Derivative f;
  std::vector<Watch<N>> watches;
  // The hook's return is the observer's verdict: true makes advance stop with ObserverFailed.
  std::function<bool(const Step<N>&)> hook;
  // Cleared only in the allocation test, so that recording steps does not grow a vector during the
  // loop.
  bool record = true;
  std::vector<Step<N>> steps;
  // Counts event_value calls, so a test can show that no crossing search ran.
  std::size_t watch_calls = 0;

  std::expected<Vector<N>, SimError> derivative(double t, const Vector<N>& y) { return f(t, y); }
  double event_value(std::size_t i, const Vector<N>& y, double t) {
    ++watch_calls;
    return watches[i].value(y, t);
  }
  std::size_t watch_count() const { return watches.size(); }
  Direction watch_direction(std::size_t i) const { return watches[i].direction; }
  bool observe_step(const Step<N>& step) {
    if (record) steps.push_back(step);
    return hook ? hook(step) : false;
  }
};
// Checks at compile time that System meets the integrator's concept for both state sizes the tests
// use most.
static_assert(OdeSystem<System<13>, 13>);
static_assert(OdeSystem<System<6>, 6>);

template <std::size_t N>
Vector<N> filled(double v) {
  Vector<N> y;
  y.fill(v);
  return y;
}

// y' = c for every component.
template <std::size_t N>
typename System<N>::Derivative constant(double c) {
  return [c](double, const Vector<N>&) -> std::expected<Vector<N>, SimError> { return filled<N>(c); };
}

// y' = rate·y componentwise.
template <std::size_t N>
typename System<N>::Derivative growth(double rate) {
  return [rate](double, const Vector<N>& y) -> std::expected<Vector<N>, SimError> {
    Vector<N> d;
    for (std::size_t i = 0; i < N; ++i) d[i] = rate * y[i];
    return d;
  };
}

// Pairs (x, v) of harmonic oscillators: x'' = -x.
template <std::size_t N>
typename System<N>::Derivative oscillators() {
  return [](double, const Vector<N>& y) -> std::expected<Vector<N>, SimError> {
    Vector<N> d{};
    for (std::size_t i = 0; i + 1 < N; i += 2) {
      d[i] = y[i + 1];
      d[i + 1] = -y[i];
    }
    return d;
  };
}

// The error carries its time, so a test can compare the reported failure with the one raised at
// that time.
SimError failure_at(double t) { return SimError::domain("test evaluation time", t); }

template <std::size_t N>
Integrator<N> make(IntegratorSettings settings, const Vector<N>& y, double t = 0) {
  // Setup failure aborts, since every caller uses the integrator right away.
  auto made = Integrator<N>::create(std::move(settings), y, t);
  if (!made) {
    ADD_FAILURE() << made.error().to_string();
    std::abort();
  }
  return *std::move(made);
}

// Adaptive settings with both tolerances at 1e-6 and an optional initial and maximum step.
IntegratorSettings loose(std::optional<double> initial = std::nullopt,
                         std::optional<double> max = std::nullopt) {
  return IntegratorSettings::adaptive(1e-6, 1e-6, initial, max);
}

template <std::size_t N, typename S>
Failure failure_of(Integrator<N>& integrator, S& system, double until) {
  const auto outcome = integrator.advance(system, until);
  EXPECT_FALSE(outcome.has_value());
  // If advance unexpectedly succeeds, a sentinel failure with time -12345 is returned, so the
  // caller's comparison fails as well.
  if (outcome) return {Failure::NonFiniteStep{-12345}};
  return outcome.error();
}

template <std::size_t N>
void expect_refusals() {
  struct Case {
    IntegratorSettings settings;
    double t;
    double bad_component;
    std::string text;
  };
  // Every case also breaks later checks, so each message shows the check that runs first: step,
  // relative tolerance, absolute tolerance, initial step, maximum step, time, state. For example,
  // the first case has a NaN time and a NaN state, yet the zero step is reported.
  const Case cases[] = {
      {IntegratorSettings::fixed(0), quiet_nan, quiet_nan, "the RK4 step must be finite and positive, not 0"},
      {IntegratorSettings::fixed(-inf), 0, 1, "the RK4 step must be finite and positive, not -inf"},
      {IntegratorSettings::adaptive(-1, quiet_nan, -1.0, -1.0), quiet_nan, quiet_nan,
       "the relative tolerance must be finite and positive, not -1"},
      {IntegratorSettings::adaptive(1e-8, quiet_nan, -1.0), 0, 1,
       "the absolute tolerance must be finite and positive, not NaN"},
      {IntegratorSettings::adaptive(1e-8, 1e-8, inf, 0.0), quiet_nan, 1,
       "the initial step must be finite and positive, not inf"},
      {IntegratorSettings::adaptive(1e-8, 1e-8, std::nullopt, 0.0), quiet_nan, 1,
       "the maximum step must be finite and positive, not 0"},
      {IntegratorSettings::adaptive(1e-8, 1e-8, 0.1, 1.0), -inf, quiet_nan,
       "the time must be finite, not -inf"},
      {IntegratorSettings::fixed(0.1), 0, quiet_nan, "the state must be finite, not NaN"},
      {IntegratorSettings::adaptive(1e-8, 1e-8), 0, -inf, "the state must be finite, not -inf"},
  };
  for (const auto& c : cases) {
    Vector<N> y = filled<N>(1);
    // The bad value sits at N-2 with a NaN after it, so the message must name the first bad
    // component.
    y[N - 2] = c.bad_component;
    y[N - 1] = quiet_nan;  // a later bad component is not the one named
    const auto made = Integrator<N>::create(c.settings, y, c.t);
    ASSERT_FALSE(made.has_value()) << c.text;
    EXPECT_EQ(made.error().to_string(), c.text);
  }
}

TEST(Integrator, CreateRefusesInOrder) {
  expect_refusals<13>();
  expect_refusals<6>();
}

TEST(Integrator, ResetRefusesAndOtherwiseKeepsStepAndCounters) {
  // One advance gives the integrator a proposed step and nonzero stats to compare after the
  // resets.
  auto integrator = make<6>(loose(), filled<6>(1), 0);
  System<6> system{growth<6>(-1)};
  ASSERT_EQ(integrator.advance(system, 1.0), AdvanceOutcome::Reached);
  const double step = integrator.step();
  const Stats stats = integrator.stats();
  ASSERT_GT(step, 0);

  struct Case {
    double t, component;
    std::string text;
  };
  const Case cases[] = {{quiet_nan, 0, "the time must be finite, not NaN"},
                        {5, inf, "the state must be finite, not inf"}};
  for (const auto& c : cases) {
    Vector<6> y = filled<6>(2);
    y[3] = c.component;
    const auto reset = integrator.reset(c.t, y);
    ASSERT_FALSE(reset.has_value());
    EXPECT_EQ(reset.error().to_string(), c.text);
    // A refused reset leaves the time where the advance ended.
    EXPECT_EQ(integrator.t(), 1.0);
  }
  ASSERT_TRUE(integrator.reset(5, filled<6>(2)).has_value());
  EXPECT_EQ(integrator.t(), 5.0);
  EXPECT_EQ(integrator.state(), filled<6>(2));
  // A successful reset moves time and state but keeps the proposed step and the counters.
  EXPECT_EQ(integrator.step(), step);
  EXPECT_EQ(integrator.stats(), stats);
}

TEST(Integrator, TargetsAtOrJustPastTheCurrentTimeAreReachedWithoutEvaluation) {
  // 2.3e-15 ahead of 1 is within the clock's resolution; 16 ulps is not.
  const double t0 = 1;
  for (const auto& settings : {loose(), IntegratorSettings::fixed(0.1)}) {
    // Targets of 0, 2 ulps (about 4.4e-16) and 2.2e-15 past t0 are reached without any evaluation;
    // the final 16 ulps, about 3.55e-15, needs a real step.
    for (const double until : {t0, t0 + 2 * 0x1p-52, t0 + 2.2e-15}) {
      auto integrator = make<6>(settings, filled<6>(3), t0);
      System<6> system{growth<6>(1)};
      ASSERT_EQ(integrator.advance(system, until), AdvanceOutcome::Reached);
      EXPECT_EQ(integrator.t(), until);
      EXPECT_EQ(integrator.state(), filled<6>(3));
      EXPECT_EQ(integrator.stats(), Stats{});
    }
    auto integrator = make<6>(settings, filled<6>(3), t0);
    System<6> system{growth<6>(1)};
    ASSERT_EQ(integrator.advance(system, t0 + 16 * 0x1p-52), AdvanceOutcome::Reached);
    EXPECT_GT(integrator.stats().evaluations, 0u);
  }
}

TEST(Integrator, TargetsBeforeTheCurrentTimeFail) {
  // A target before the current time, an infinite one or NaN is refused before any evaluation; the
  // NaN case is checked with isnan because NaN never compares equal.
  for (const double until : {0.5, -inf, quiet_nan}) {
    auto integrator = make<6>(loose(), filled<6>(1), 1);
    System<6> system{growth<6>(1)};
    const auto failure = failure_of(integrator, system, until);
    const auto* backwards = failure.as<Failure::TimeBackwards>();
    ASSERT_NE(backwards, nullptr);
    EXPECT_EQ(backwards->t_s, 1.0);
    EXPECT_TRUE(backwards->target_s == until || (std::isnan(until) && std::isnan(backwards->target_s)));
    EXPECT_EQ(integrator.stats(), Stats{});
  }
}

TEST(Integrator, StepsStretchOntoANearTarget) {
  // From a first step of 0.1; every step of y' = 0 proposes a tenfold step.
  struct Case {
    std::optional<double> max_step;
    double until;
    std::uint64_t steps;
    double kept;  // the step proposed for the next advance
  };
  // With y' = 0 each step proposes ten times itself. A target of 0.1005 lies close enough to the
  // 0.1 step to be taken in one stretched step, which proposes 1.005. At 0.102 a full 0.1 step
  // comes first, then a 0.002 step cut by the target, and the proposal of 1 stands. A target of
  // 0.001 shortens the first step and keeps 0.1. With a maximum of 0.1, stretching passes the
  // maximum only by up to one part in 10^9.
  const Case cases[] = {
      {std::nullopt, 0.1005, 1, 1.005},
      {std::nullopt, 0.102, 2, 1},  // the target cut the second step of 1; that step stands
      {std::nullopt, 0.001, 1, 0.1},
      {0.1, 0.1 * (1 + 0.5e-9), 1, 0.1},  // within one part in 10^9 of the maximum step
      {0.1, 0.1 * (1 + 2e-9), 2, 0.1},
  };
  for (const auto& c : cases) {
    auto integrator = make<6>(loose(0.1, c.max_step), filled<6>(1));
    System<6> system{constant<6>(0)};
    ASSERT_EQ(integrator.advance(system, c.until), AdvanceOutcome::Reached);
    EXPECT_EQ(integrator.t(), c.until);
    EXPECT_EQ(integrator.stats().accepted_steps, c.steps) << c.until;
    EXPECT_EQ(system.steps.back().t1, c.until);
    EXPECT_EQ(system.steps.front().h, c.steps == 1 ? c.until : 0.1);
    EXPECT_NEAR(integrator.step(), c.kept, 1e-15) << c.until;
  }
}

TEST(Integrator, StartStep) {
  struct Case {
    std::optional<double> max_step;
    double first_step;
  };
  for (const auto& c : {Case{std::nullopt, 1e-6}, Case{4e-7, 4e-7}}) {
    auto integrator = make<13>(loose(std::nullopt, c.max_step), filled<13>(0));
    System<13> system{constant<13>(0)};
    ASSERT_EQ(integrator.advance(system, 1e-3), AdvanceOutcome::Reached);
    // With state and slope both zero, the first step is 1e-6, or the maximum step when that is
    // smaller.
    EXPECT_EQ(system.steps.front().h, c.first_step);
    const Stats stats = integrator.stats();
    // Two evaluations pick the start step, then each attempt, accepted or rejected, costs six.
    EXPECT_EQ(stats.evaluations, 2 + 6 * (stats.accepted_steps + stats.rejected_steps));
  }
  // y' = y from 1 in 6 components with both tolerances 1e-6: a trial step of
  // 0.01 · |y|/|y'| = 0.01, whose Euler step gives |y''| about √6 · (0.01/2e-6)/0.01, so
  // h = (0.01 / (√6 · 5e5))^(1/5).
  auto integrator = make<6>(loose(), filled<6>(1));
  System<6> system{growth<6>(1)};
  ASSERT_EQ(integrator.advance(system, 1), AdvanceOutcome::Reached);
  EXPECT_NEAR(system.steps.front().h, std::pow(0.01 / (std::sqrt(6.0) * 5e5), 0.2), 1e-12);
}

TEST(Integrator, EvaluationCounts) {
  // From a far too large first step, so that some attempts are rejected.
  auto adaptive = make<13>(IntegratorSettings::adaptive(1e-10, 1e-10, 1.0), filled<13>(1));
  System<13> system{growth<13>(-1)};
  ASSERT_EQ(adaptive.advance(system, 2), AdvanceOutcome::Reached);
  Stats first = adaptive.stats();
  EXPECT_GT(first.rejected_steps, 0u);
  // With the initial step given, one evaluation opens the advance and each attempt costs six.
  EXPECT_EQ(first.evaluations, 1 + 6 * (first.accepted_steps + first.rejected_steps));
  ASSERT_EQ(adaptive.advance(system, 3), AdvanceOutcome::Reached);
  const Stats second = adaptive.stats();
  // A second advance again costs one opening evaluation plus six per attempt.
  EXPECT_EQ(second.evaluations - first.evaluations, 1 + 6 * (second.accepted_steps + second.rejected_steps -
                                                             first.accepted_steps - first.rejected_steps));

  auto fixed = make<13>(IntegratorSettings::fixed(0.1), filled<13>(1));
  ASSERT_EQ(fixed.advance(system, 1), AdvanceOutcome::Reached);
  ASSERT_EQ(fixed.advance(system, 1.5), AdvanceOutcome::Reached);
  // From 0 to 1 and then to 1.5 in steps of 0.1 makes 10 + 5 = 15 steps of four evaluations each,
  // plus one opening evaluation per advance.
  EXPECT_EQ(fixed.stats(), (Stats{2 + 4 * 15, 15, 0}));
}

TEST(Integrator, FailedStageEvaluationsAreRetriedWithAFifthOfTheStep) {
  // Still below t = 0.5, failing beyond: the first attempt (h = 1) fails at its fourth stage.
  auto integrator = make<6>(loose(1.0), filled<6>(1));
  System<6> system{[](double t, const Vector<6>&) -> std::expected<Vector<6>, SimError> {
    if (t > 0.5) return std::unexpected(failure_at(t));
    return filled<6>(0);
  }};
  double proposed = 0;
  // The hook records the step proposed right after the first accepted step.
  system.hook = [&](const Step<6>&) {
    if (proposed == 0) proposed = integrator.step();
    return false;
  };
  const auto failure = failure_of(integrator, system, 10);
  EXPECT_EQ(system.steps.front().h, 0.2);
  EXPECT_EQ(proposed, 0.2);  // no growth right after a rejection
  // Close to 0.5 the step runs out; the last rejection's cause is reported.
  const auto* failed = failure.as<Failure::EvaluationFailed>();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error, failure_at(failed->t_s));
  EXPECT_GT(failed->t_s, 0.5);
  // Retries shrink the step toward 0.5 until it runs out; the integrator stays at or just below
  // 0.5.
  EXPECT_NEAR(integrator.t(), 0.5, 1e-14);
  EXPECT_LE(integrator.t(), 0.5);
}

TEST(Integrator, FailedEvaluationsThatAreNotRetried) {
  struct Case {
    std::string name;
    IntegratorSettings settings;
    double fails_after;
    double t_s;
    std::uint64_t evaluations;
  };
  // In these cases no retry takes place. A failure at t = 0 ends after one evaluation. A failure
  // inside the start-step estimate ends at its second evaluation, at 1e-6. Fixed steps of 0.25
  // fail at 0.375, the midpoint of the second step. None of these counts as a rejection.
  const Case cases[] = {
      {"at the start", loose(0.1), -1, 0, 1},
      {"in the start step", loose(), 0, 1e-6, 2},
      {"in a fixed step", IntegratorSettings::fixed(0.25), 0.3, 0.375, 1 + 4 + 1},
  };
  for (const auto& c : cases) {
    auto integrator = make<6>(c.settings, filled<6>(1));
    const double limit = c.fails_after;
    System<6> system{[limit](double t, const Vector<6>&) -> std::expected<Vector<6>, SimError> {
      if (t > limit) return std::unexpected(failure_at(t));
      return filled<6>(0);
    }};
    const auto failure = failure_of(integrator, system, 1);
    EXPECT_EQ(failure, (Failure{Failure::EvaluationFailed{failure_at(c.t_s), c.t_s}})) << c.name;
    EXPECT_EQ(integrator.stats().evaluations, c.evaluations) << c.name;
    EXPECT_EQ(integrator.stats().rejected_steps, 0u) << c.name;
  }
}

TEST(Integrator, NonFiniteSteps) {
  struct Case {
    std::string name;
    IntegratorSettings settings;
    System<6>::Derivative f;
    double t_s;
  };
  const auto after = [](double start, double value) {
    return [=](double t, const Vector<6>&) -> std::expected<Vector<6>, SimError> {
      return filled<6>(t > start ? value : 0);
    };
  };
  // The reported time is where the failing step began: 1.0 for the fixed step, and 0 in the
  // adaptive cases.
  const Case cases[] = {
      // The step from 1 to 1.5 meets an infinite slope at 1.25.
      {"fixed step", IntegratorSettings::fixed(0.5), after(1.2, inf), 1.0},
      // Every attempt's error estimate is NaN until the step runs out.
      {"error estimate", loose(1.0), after(0, quiet_nan), 0},
      {"start step", loose(), after(-1, inf), 0},
  };
  for (const auto& c : cases) {
    auto integrator = make<6>(c.settings, filled<6>(1));
    System<6> system{c.f};
    EXPECT_EQ(failure_of(integrator, system, 3), (Failure{Failure::NonFiniteStep{c.t_s}})) << c.name;
  }
}

TEST(Integrator, StepTooSmallAtAJump) {
  // A jump of the slope that no step size can resolve.
  auto integrator = make<6>(IntegratorSettings::adaptive(1e-8, 1e-8), filled<6>(1));
  System<6> system{[](double t, const Vector<6>&) -> std::expected<Vector<6>, SimError> {
    return filled<6>(t >= 0.5 ? 1e10 : 0);
  }};
  const auto failure = failure_of(integrator, system, 1);
  const auto* small = failure.as<Failure::StepTooSmall>();
  ASSERT_NE(small, nullptr);
  // The failure is reported at the last accepted time, just below 0.5, once a tenth of the step is
  // at or below 2.3e-16.
  EXPECT_EQ(small->t_s, integrator.t());
  EXPECT_LT(small->t_s, 0.5);
  EXPECT_GT(small->t_s, 0.5 - 1e-14);
  EXPECT_LE(0.1 * small->step_s, 2.3e-16);
  EXPECT_GT(small->step_s, 0);
}

TEST(Integrator, StepLimitCountsRejectedAttempts) {
  struct Case {
    std::string name;
    IntegratorSettings settings;
    std::uint64_t limit;
    double t_s;
    Stats stats;
  };
  // The limit counts attempts, rejected ones included. With a limit of 0 only the opening
  // evaluation runs. Two rejected attempts cost 1 + 6·2 = 13 evaluations. Three fixed steps reach
  // 0.75 for 1 + 4·3 = 13.
  const Case cases[] = {
      {"adaptive, none allowed", loose(0.1), 0, 0, {1, 0, 0}},
      {"fixed, none allowed", IntegratorSettings::fixed(0.1), 0, 0, {1, 0, 0}},
      // Steps of 10 and 2 are both far too large for y' = -y.
      {"two rejections", IntegratorSettings::adaptive(1e-10, 1e-10, 10.0), 2, 0, {13, 0, 2}},
      {"three fixed steps", IntegratorSettings::fixed(0.25), 3, 0.75, {13, 3, 0}},
  };
  for (const auto& c : cases) {
    auto integrator = make<6>(c.settings, filled<6>(1));
    integrator.set_step_limit(c.limit);
    System<6> system{growth<6>(-1)};
    EXPECT_EQ(failure_of(integrator, system, 100), (Failure{Failure::StepLimitReached{c.t_s, c.limit}}))
        << c.name;
    EXPECT_EQ(integrator.stats(), c.stats) << c.name;
  }
}

TEST(Integrator, FailureRecordRidesInTheSimulationError) {
  // The failure record is held by shared pointer inside SimError::Integration, whose text stays
  // generic; the detail is read through as<>.
  const SimError error =
      SimError::Integration{std::make_shared<const IntegrationFailure>(Failure::StepTooSmall{12.5, 1e-15})};
  EXPECT_EQ(error.to_string(), "the integration failed");
  const auto* integration = error.as<SimError::Integration>();
  ASSERT_NE(integration, nullptr);
  EXPECT_EQ(*integration->failure, (Failure{Failure::StepTooSmall{12.5, 1e-15}}));

  // A failed evaluation keeps the system's own error.
  const Failure evaluation{Failure::EvaluationFailed{failure_at(2), 2}};
  EXPECT_EQ(evaluation.as<Failure::EvaluationFailed>()->error.to_string(),
            "test evaluation time is outside its domain: 2");
}

// y' = 1 from 0 in fixed steps of 0.1, watching y fall through 0.55.
TEST(Integrator, AStepCutAtAnEventCountsOnceAndEndsOnTheEventState) {
  auto integrator = make<6>(IntegratorSettings::fixed(0.1), filled<6>(0));
  System<6> system{constant<6>(1),
                   {{Direction::Falling, [](const Vector<6>& y, double) { return 0.55 - y[0]; }}}};
  ASSERT_EQ(integrator.advance(system, 1), AdvanceOutcome::StoppedAtEvent);
  EXPECT_NEAR(integrator.t(), 0.55, 1e-12);
  EXPECT_EQ(std::vector<std::size_t>(integrator.fired().begin(), integrator.fired().end()),
            std::vector<std::size_t>{0});
  // The step cut at the event counts once, giving six accepted steps.
  EXPECT_EQ(integrator.stats().accepted_steps, 6u);
  ASSERT_EQ(system.steps.size(), 6u);
  const Step<6>& cut = system.steps.back();
  EXPECT_EQ(cut.t1, integrator.t());
  EXPECT_EQ(cut.y1, integrator.state());
  EXPECT_EQ(cut.state_at(integrator.t()), integrator.state());
  // The cut step keeps the full 0.1 step's polynomial, and only its end moves to the event.
  EXPECT_NEAR(cut.h, 0.1, 1e-15);  // the full step's polynomial
  // The event state lies on the far side of the crossing, with the watch value at most zero.
  EXPECT_LE(0.55 - integrator.state()[0], 0);
}

TEST(Integrator, ResetKeepsTheProposedStep) {
  // A ball thrown up in x'' = -x; the watch is its height.
  auto integrator = make<6>(IntegratorSettings::adaptive(1e-9, 1e-9), Vector<6>{0, 1, 0, 0, 0, 0});
  // The watch falls through zero when the height first returns to 0, at t = π.
  System<6> system{oscillators<6>(), {{Direction::Falling, [](const Vector<6>& y, double) { return y[0]; }}}};
  ASSERT_EQ(integrator.advance(system, 10), AdvanceOutcome::StoppedAtEvent);
  EXPECT_NEAR(integrator.t(), std::numbers::pi, 1e-8);
  const double proposed = integrator.step();
  const Stats stats = integrator.stats();
  // The ball bounces.
  Vector<6> bounced = integrator.state();
  bounced[1] = -bounced[1];
  ASSERT_TRUE(integrator.reset(integrator.t(), bounced).has_value());
  // A reset clears the fired watches.
  EXPECT_TRUE(integrator.fired().empty());
  const std::size_t seen = system.steps.size();
  const double t = integrator.t();
  ASSERT_EQ(integrator.advance(system, 10), AdvanceOutcome::StoppedAtEvent);
  // The first step after the reset is the step proposed before it, up to the rounding of t +
  // proposed.
  EXPECT_EQ(system.steps[seen].h, (t + proposed) - t);
  EXPECT_EQ(integrator.stats().evaluations - stats.evaluations,
            1 + 6 * (integrator.stats().accepted_steps - stats.accepted_steps +
                     integrator.stats().rejected_steps - stats.rejected_steps));
  EXPECT_NEAR(integrator.t(), 2 * std::numbers::pi, 1e-7);
}

TEST(Integrator, WhichWatchesFire) {
  using Value = std::function<double(const Vector<6>&, double)>;
  const Value up = [](const Vector<6>&, double t) { return t - 0.5; };
  const Value down = [](const Vector<6>&, double t) { return 0.5 - t; };
  struct Case {
    std::string name;
    std::vector<Watch<6>> watches;
    double t0, until;
    AdvanceOutcome outcome;
    std::vector<std::size_t> fired;
  };
  // In fixed steps of 0.3 only a crossing in the watch's direction fires. A watch that starts at
  // exactly zero does not fire. When two watches cross at 0.5 together, both are reported in index
  // order, and the falling one at 0.75 waits.
  const Case cases[] = {
      {"rising from -1 to +1", {{Direction::Rising, up}}, 0, 1, AdvanceOutcome::StoppedAtEvent, {0}},
      {"rising watch going down", {{Direction::Rising, down}}, 0, 1, AdvanceOutcome::Reached, {}},
      {"falling from +1 to -1", {{Direction::Falling, down}}, 0, 1, AdvanceOutcome::StoppedAtEvent, {0}},
      {"falling watch going up", {{Direction::Falling, up}}, 0, 1, AdvanceOutcome::Reached, {}},
      {"starting at zero",
       {{Direction::Falling, down}, {Direction::Rising, up}},
       0.5,
       0.9,
       AdvanceOutcome::Reached,
       {}},
      {"two at one time",
       {{Direction::Falling, [](const Vector<6>&, double t) { return 0.75 - t; }},
        {Direction::Rising, up},
        {Direction::Rising, [](const Vector<6>&, double t) { return 2 * t - 1; }}},
       0,
       1,
       AdvanceOutcome::StoppedAtEvent,
       {1, 2}},
  };
  for (const auto& c : cases) {
    auto integrator = make<6>(IntegratorSettings::fixed(0.3), filled<6>(0), c.t0);
    System<6> system{constant<6>(0), c.watches};
    ASSERT_EQ(integrator.advance(system, c.until), c.outcome) << c.name;
    EXPECT_EQ(std::vector<std::size_t>(integrator.fired().begin(), integrator.fired().end()), c.fired)
        << c.name;
    if (c.outcome == AdvanceOutcome::StoppedAtEvent) {
      EXPECT_NEAR(integrator.t(), 0.5, 1e-12) << c.name;
    }
  }
}

TEST(Integrator, AWatchCrossingLaterIsMetByTheNextAdvance) {
  auto integrator = make<6>(IntegratorSettings::fixed(1), filled<6>(0));
  System<6> system{constant<6>(0),
                   {{Direction::Falling, [](const Vector<6>&, double t) { return 0.75 - t; }},
                    {Direction::Rising, [](const Vector<6>&, double t) { return t - 0.25; }}}};
  // The earliest crossing, watch 1 at 0.25, stops the advance; watch 0 at 0.75 waits.
  ASSERT_EQ(integrator.advance(system, 2), AdvanceOutcome::StoppedAtEvent);
  EXPECT_NEAR(integrator.t(), 0.25, 1e-12);
  EXPECT_EQ(integrator.fired().size(), 1u);
  EXPECT_EQ(integrator.fired()[0], 1u);
  ASSERT_EQ(integrator.advance(system, 2), AdvanceOutcome::StoppedAtEvent);
  EXPECT_NEAR(integrator.t(), 0.75, 1e-12);
  EXPECT_EQ(integrator.fired()[0], 0u);
  // With both watches spent, the third advance reaches its target.
  EXPECT_EQ(integrator.advance(system, 2), AdvanceOutcome::Reached);
}

TEST(Integrator, AnEndValueOfExactlyZeroFiresAtTheStepEndWithoutASearch) {
  auto integrator = make<6>(IntegratorSettings::fixed(0.25), filled<6>(0));
  System<6> system{constant<6>(0),
                   {{Direction::Falling, [](const Vector<6>&, double t) { return 0.5 - t; }}}};
  // The value 0.5 - t is exactly zero at the end of the second 0.25 step, so the event is that
  // step's end.
  ASSERT_EQ(integrator.advance(system, 1), AdvanceOutcome::StoppedAtEvent);
  EXPECT_EQ(integrator.t(), 0.5);
  // At the start, at two step ends and once more at the event.
  EXPECT_EQ(system.watch_calls, 4u);
}

// Whether the level is met falling or rising, the event state lies past it, with y - level ≤ 0 in
// both cases, since the falling watch tests y − level and the rising one its negation.
TEST(Integrator, EventTimesLieOnTheEndSideOfTheCrossing) {
  for (const double level : {0.9, 0.5, 0.1, 1.0 / 3.0, -0.7}) {
    for (const auto direction : {Direction::Falling, Direction::Rising}) {
      const double sign = direction == Direction::Falling ? 1 : -1;
      auto integrator = make<6>(IntegratorSettings::adaptive(1e-6, 1e-6), Vector<6>{1, 0, 0, 0, 0, 0});
      System<6> system{oscillators<6>(),
                       {{direction, [=](const Vector<6>& y, double) { return sign * (y[0] - level); }}}};
      ASSERT_EQ(integrator.advance(system, 3), AdvanceOutcome::StoppedAtEvent);
      EXPECT_LE(integrator.state()[0] - level, 0) << level;
      EXPECT_NEAR(integrator.t(), std::acos(level), 1e-5) << level;
    }
  }
}

TEST(Integrator, ObserverFailures) {
  auto integrator = make<6>(IntegratorSettings::fixed(0.1), filled<6>(0));
  System<6> system{constant<6>(1)};
  // The hook fails on the third recorded step, and the integrator stays at that step's end.
  system.hook = [&](const Step<6>&) { return system.steps.size() == 3; };
  ASSERT_EQ(integrator.advance(system, 1), AdvanceOutcome::ObserverFailed);
  EXPECT_EQ(integrator.t(), system.steps.back().t1);
  EXPECT_EQ(integrator.stats().accepted_steps, 3u);

  // A failing hook on the step cut at an event leaves the event standing.
  auto at_event = make<6>(IntegratorSettings::fixed(0.1), filled<6>(0));
  System<6> watched{constant<6>(1),
                    {{Direction::Rising, [](const Vector<6>& y, double) { return y[0] - 0.25; }}}};
  // This hook fails on the cut step from 0.2 to the event at 0.25, yet the outcome is still the
  // event.
  watched.hook = [](const Step<6>& step) { return step.t1 > 0.2; };
  EXPECT_EQ(at_event.advance(watched, 1), AdvanceOutcome::StoppedAtEvent);
}

TEST(Integrator, WatchValuesThatAreNotFinite) {
  using Value = std::function<double(const Vector<6>&, double)>;
  const auto hole = [](double from, double to, Value v) -> Value {
    // The watch value is NaN on the open interval from `from` to `to`, and v elsewhere.
    return [=](const Vector<6>& y, double t) { return t > from && t < to ? quiet_nan : v(y, t); };
  };
  const Value falling = [](const Vector<6>&, double t) { return 0.4 - t; };
  const Value flat = [](const Vector<6>&, double) { return 1.0; };
  struct Case {
    std::string name;
    std::vector<Watch<6>> watches;
    std::size_t watch;
    double from, to;  // where the failure's time lies
    double t_s;       // where the integrator stays
  };
  // In fixed 0.25 steps the integrator stays at the last time where all watches were finite. A NaN
  // at the start keeps it at 0. A NaN at the 0.5 step end, inside the search, or at the other
  // watch's event at 0.4 keeps it at 0.25. In each case no watch is left fired.
  const Case cases[] = {
      {"at the start", {{Direction::Falling, hole(-1, 1, flat)}}, 0, 0, 0, 0},
      {"at a step's end", {{Direction::Falling, hole(0.4, 0.6, flat)}}, 0, 0.5, 0.5, 0.25},
      {"inside the search", {{Direction::Falling, hole(0.35, 0.45, falling)}}, 0, 0.35, 0.45, 0.25},
      {"at the event",
       {{Direction::Falling, falling}, {Direction::Falling, hole(0.35, 0.45, flat)}},
       1,
       0.4 - 1e-12,
       0.4 + 1e-12,
       0.25},
  };
  for (const auto& c : cases) {
    auto integrator = make<6>(IntegratorSettings::fixed(0.25), filled<6>(0));
    System<6> system{constant<6>(0), c.watches};
    const auto failure = failure_of(integrator, system, 1);
    const auto* watch = failure.as<Failure::WatchNotFinite>();
    ASSERT_NE(watch, nullptr) << c.name;
    EXPECT_EQ(watch->watch, c.watch) << c.name;
    EXPECT_GE(watch->t_s, c.from) << c.name;
    EXPECT_LE(watch->t_s, c.to) << c.name;
    EXPECT_EQ(integrator.t(), c.t_s) << c.name;
    EXPECT_TRUE(integrator.fired().empty()) << c.name;
  }
}

// One accepted step of y' = y from 1 is the pair's stability polynomial at h.
TEST(IntegratorCrossCheck, OneStepIsTheStabilityPolynomial) {
  for (const double h : {0.05, 0.1, 0.3}) {
    // Tolerances of 1 ensure the single step h is accepted as given.
    auto integrator = make<1>(IntegratorSettings::adaptive(1, 1, h), Vector<1>{1});
    System<1> system{growth<1>(1)};
    ASSERT_EQ(integrator.advance(system, h), AdvanceOutcome::Reached);
    ASSERT_EQ(integrator.stats().accepted_steps, 1u);
    // The h^6/600 term is where the pair's polynomial departs from the series of e^h.
    const double expected = 1 + h + h * h / 2 + std::pow(h, 3) / 6 + std::pow(h, 4) / 24 +
                            std::pow(h, 5) / 120 + std::pow(h, 6) / 600;
    EXPECT_NEAR(integrator.state()[0], expected, 4e-16 * expected) << h;
  }
}

// On y' = y the error estimate of a step is the difference of the pair's stability
// polynomials, -97/120000 h^5 + 39/120000 h^6 - 1/24000 h^7, and the next step follows from it
// by the controller: h / clamp(err^0.17 / 1e-4^0.04 / 0.9, 0.1, 5).
TEST(IntegratorCrossCheck, TheErrorEstimateAndTheNextStep) {
  for (const double h : {0.04, 0.07, 0.1}) {
    const double atol = 1e-8;
    // A relative tolerance of 1e-300 leaves the absolute tolerance to set the error scale.
    auto integrator = make<1>(IntegratorSettings::adaptive(1e-300, atol, h), Vector<1>{1});
    System<1> system{growth<1>(1)};
    double proposed = 0;
    system.hook = [&](const Step<1>&) {
      if (proposed == 0) proposed = integrator.step();
      return false;
    };
    ASSERT_EQ(integrator.advance(system, 10 * h), AdvanceOutcome::Reached);
    ASSERT_EQ(system.steps.front().h, h);
    const double err =
        std::abs(-97.0 / 120000 * std::pow(h, 5) + 39.0 / 120000 * std::pow(h, 6) - std::pow(h, 7) / 24000) /
        atol;
    // An error of at most 1 means the first step is accepted, so the recorded proposal comes from
    // this error.
    ASSERT_LE(err, 1) << h;
    const double q = std::clamp(std::pow(err, 0.17) / std::pow(1e-4, 0.04) / 0.9, 0.1, 5.0);
    EXPECT_NEAR(proposed, h / q, 1e-8 * h) << h;
  }
}

TEST(IntegratorCrossCheck, FixedStepsAreOfFourthOrder) {
  const auto error_at_1 = [](double step) {
    auto integrator = make<1>(IntegratorSettings::fixed(step), Vector<1>{1});
    System<1> system{growth<1>(1)};
    EXPECT_EQ(integrator.advance(system, 1), AdvanceOutcome::Reached);
    return std::abs(integrator.state()[0] - std::numbers::e);
  };
  // Halving a fourth-order step divides the error by about 2^4 = 16.
  const double ratio = error_at_1(0.1) / error_at_1(0.05);
  EXPECT_GT(ratio, 15);
  EXPECT_LT(ratio, 17);
}

TEST(IntegratorCrossCheck, TenPeriodsOfAnOscillator) {
  auto integrator = make<2>(IntegratorSettings::adaptive(1e-10, 1e-10), Vector<2>{1, 0});
  System<2> system{oscillators<2>()};
  double worst_dense = 0;
  system.hook = [&](const Step<2>& step) {
    // Dense output at a quarter, half and three quarters of each step is checked against cos t and
    // -sin t.
    for (const double f : {0.25, 0.5, 0.75}) {
      const double t = step.t0 + f * (step.t1 - step.t0);
      const auto y = step.state_at(t);
      worst_dense =
          std::fmax(worst_dense, std::fmax(std::abs(y[0] - std::cos(t)), std::abs(y[1] + std::sin(t))));
    }
    return false;
  };
  const double end = 20 * std::numbers::pi;
  ASSERT_EQ(integrator.advance(system, end), AdvanceOutcome::Reached);
  EXPECT_NEAR(integrator.state()[0], std::cos(end), 1e-7);
  EXPECT_NEAR(integrator.state()[1], -std::sin(end), 1e-7);
  EXPECT_LT(worst_dense, 1e-7);
  EXPECT_GT(system.steps.size(), 50u);
}

TEST(IntegratorCrossCheck, ACosineFallsThroughZeroAtHalfPi) {
  auto integrator = make<2>(IntegratorSettings::adaptive(1e-10, 1e-10), Vector<2>{1, 0});
  // The watch depends on time alone, so the event time tests only the root search, to 1e-12.
  System<2> system{oscillators<2>(),
                   {{Direction::Falling, [](const Vector<2>&, double t) { return std::cos(t); }}}};
  ASSERT_EQ(integrator.advance(system, 10), AdvanceOutcome::StoppedAtEvent);
  EXPECT_NEAR(integrator.t(), std::numbers::pi / 2, 1e-12);
}

// A body thrown at 30 m/s up and 12 m/s east lands after 60/g s, 720/g m east.
TEST(IntegratorCrossCheck, APointMassLands) {
  constexpr double g = 9.80665;
  auto integrator = make<6>(IntegratorSettings::adaptive(1e-8, 1e-8), Vector<6>{0, 0, 0, 12, 0, 30});
  System<6> system{[](double, const Vector<6>& y) -> std::expected<Vector<6>, SimError> {
                     // The state is position then velocity, with gravity acting on the vertical
                     // velocity.
                     return Vector<6>{y[3], y[4], y[5], 0, 0, -g};
                   },
                   {{Direction::Falling, [](const Vector<6>& y, double) { return y[5]; }},
                    {Direction::Falling, [](const Vector<6>& y, double) { return y[2]; }}}};
  ASSERT_EQ(integrator.advance(system, 100), AdvanceOutcome::StoppedAtEvent);
  EXPECT_NEAR(integrator.t(), 30 / g, 1e-9);
  // Resetting at the same state clears the fired watch, so the next advance can go on to the
  // landing.
  ASSERT_TRUE(integrator.reset(integrator.t(), integrator.state()).has_value());
  ASSERT_EQ(integrator.advance(system, 100), AdvanceOutcome::StoppedAtEvent);
  EXPECT_EQ(integrator.fired()[0], 1u);
  EXPECT_NEAR(integrator.t(), 60 / g, 1e-9);
  // Horizontal travel is 12 m/s × 60/g s = 720/g m.
  EXPECT_NEAR(integrator.state()[0], 720 / g, 1e-7);
}

// The step loop of a 13-state flight allocates nothing once the watch lists have grown.
TEST(Integrator, TheStepLoopDoesNotAllocate) {
  auto integrator =
      make<13>(IntegratorSettings::adaptive(1e-8, 1e-8), Vector<13>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
  System<13> system{oscillators<13>(),
                    {{Direction::Falling, [](const Vector<13>& y, double) { return y[0] + 2; }},
                     {Direction::Rising, [](const Vector<13>& y, double) { return y[2] - 0.5; }},
                     {Direction::Falling, [](const Vector<13>& y, double) { return y[4] - 0.5; }}}};
  // Turning off recording keeps the steps vector from allocating.
  system.record = false;
  const std::size_t before = allocations;
  ASSERT_EQ(integrator.advance(system, 50), AdvanceOutcome::StoppedAtEvent);
  // The first advance grows the three watch lists, one allocation each.
  EXPECT_EQ(allocations - before, 3u);  // the first growth of the three lists
  const std::size_t grown = allocations;
  for (int i = 0; i < 10; ++i) {
    const auto outcome = integrator.advance(system, 50);
    ASSERT_TRUE(outcome.has_value());
    if (*outcome == AdvanceOutcome::StoppedAtEvent) {
      // A reset at the same state clears the fired watches so the loop can go on past each event.
      ASSERT_TRUE(integrator.reset(integrator.t(), integrator.state()).has_value());
    }
  }
  EXPECT_EQ(allocations.load(), grown);
  EXPECT_GT(integrator.stats().accepted_steps, 100u);
}

}  // namespace
}  // namespace qel_sim::integrator
