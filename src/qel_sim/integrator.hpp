#pragma once
// The one integrator of every trajectory: adaptive Dormand–Prince 5(4) steps with Hairer's
// step-size control, or fixed classical Runge–Kutta steps, each followed by a continuous
// solution over the step on which watch crossings are located.
//
// The equation system is a template parameter, so the step loop makes no virtual call; the
// state and every stage are fixed-size arrays held by value, and the loop allocates nothing
// once the three watch lists have grown to the number of watches.
#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_sim/error.hpp"
#include "qel_sim/events.hpp"
#include "qel_sim/integrator/settings.hpp"
#include "qel_sim/integrator/stats.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::integrator {

using error::SimError;
using events::Direction;

template <std::size_t N>
using Vector = std::array<double, N>;

enum class StepKind {
  Quartic,  // the continuous extension of the Dormand–Prince pair
  Hermite,  // cubic, for fixed steps
};

// One accepted step with its continuous solution. A step cut at an event keeps the full
// step's polynomial (t0, h, coefficients) and ends at the event: t1 and y1 are the event's.
template <std::size_t N>
struct Step {
  StepKind kind = StepKind::Quartic;
  Vector<N> r2{};
  Vector<N> r3{};
  Vector<N> r4{};
  Vector<N> r5{};  // zero in a Hermite step
  double t0 = 0;
  double t1 = 0;
  double h = 0;
  Vector<N> y0{};
  Vector<N> y1{};

  // The state at t; times outside the step extrapolate. Exactly y1 at t1.
  Vector<N> state_at(double t) const {
    if (t == t1) return y1;
    if (h == 0) return y0;
    const double theta = (t - t0) / h;
    const double theta1 = 1 - theta;
    Vector<N> y;
    if (kind == StepKind::Quartic) {
      for (std::size_t i = 0; i < N; ++i) {
        y[i] = y0[i] + theta * (r2[i] + theta1 * (r3[i] + theta * (r4[i] + theta1 * r5[i])));
      }
    } else {
      for (std::size_t i = 0; i < N; ++i) {
        y[i] = y0[i] + theta * (r2[i] + theta1 * (r3[i] + theta * r4[i]));
      }
    }
    return y;
  }
};

// What a successful advance reports.
enum class AdvanceOutcome {
  Reached,         // t is the target exactly
  StoppedAtEvent,  // t and the state are the event's; fired lists the watches that fired
  ObserverFailed,  // the step hook failed on a committed step without an event
};

// Why an advance failed.
struct IntegrationFailure {
  // The system's derivative failed where the step could not be retried, or it caused the
  // last rejection before the step size ran out.
  struct EvaluationFailed {
    SimError error;
    double t_s = 0;  // of the failing evaluation
    friend bool operator==(const EvaluationFailed&, const EvaluationFailed&) = default;
  };
  // The step became too small for the resolution of t.
  struct StepTooSmall {
    double t_s = 0;
    double step_s = 0;
    friend bool operator==(const StepTooSmall&, const StepTooSmall&) = default;
  };
  // A fixed step produced a non-finite state or derivative, the step size stopped being
  // finite and positive, or a non-finite error estimate caused the last rejection before the
  // step size ran out.
  struct NonFiniteStep {
    double t_s = 0;
    friend bool operator==(const NonFiniteStep&, const NonFiniteStep&) = default;
  };
  // Accepted plus rejected steps reached the step limit.
  struct StepLimitReached {
    double t_s = 0;
    std::uint64_t limit = 0;
    friend bool operator==(const StepLimitReached&, const StepLimitReached&) = default;
  };
  // A watch value was not finite at t_s, or the search for its crossing failed.
  struct WatchNotFinite {
    std::size_t watch = 0;
    double t_s = 0;
    friend bool operator==(const WatchNotFinite&, const WatchNotFinite&) = default;
  };
  // The target is not a number or lies before t.
  struct TimeBackwards {
    double t_s = 0;
    double target_s = 0;
    friend bool operator==(const TimeBackwards&, const TimeBackwards&) = default;
  };

  using Variant = std::variant<EvaluationFailed, StepTooSmall, NonFiniteStep, StepLimitReached,
                               WatchNotFinite, TimeBackwards>;
  Variant kind;

  template <typename K>
  bool is() const {
    return std::holds_alternative<K>(kind);
  }
  template <typename K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
  friend bool operator==(const IntegrationFailure&, const IntegrationFailure&) = default;
};

// An equation system of N states. derivative may fail with the system's own error;
// event_value returns a non-finite number when the watch cannot be computed; observe_step
// returns true when the step hook failed.
template <typename S, std::size_t N>
concept OdeSystem =
    requires(S& system, double t, const Vector<N>& y, std::size_t watch, const Step<N>& step) {
      { system.derivative(t, y) } -> std::same_as<std::expected<Vector<N>, SimError>>;
      { system.event_value(watch, y, t) } -> std::convertible_to<double>;
      { system.watch_count() } -> std::convertible_to<std::size_t>;
      { system.watch_direction(watch) } -> std::same_as<Direction>;
      { system.observe_step(step) } -> std::same_as<bool>;
    };

// One term c·k of a stage sum.
template <std::size_t N>
struct Term {
  double c;
  const Vector<N>& k;
};

// y + Σ (h·c_j)·k_j componentwise, the terms added in the order given.
template <std::size_t N, std::same_as<Term<N>>... Terms>
Vector<N> lin(const Vector<N>& y, double h, const Terms&... terms) {
  Vector<N> out;
  for (std::size_t i = 0; i < N; ++i) {
    double v = y[i];
    ((v += (h * terms.c) * terms.k[i]), ...);
    out[i] = v;
  }
  return out;
}

// The Dormand–Prince 5(4) pair in the arrangement of Hairer's DOPRI5, each coefficient the
// double nearest its fraction.
namespace dopri {
inline constexpr double c2 = 1.0 / 5.0;
inline constexpr double c3 = 3.0 / 10.0;
inline constexpr double c4 = 4.0 / 5.0;
inline constexpr double c5 = 8.0 / 9.0;
inline constexpr double a21 = 1.0 / 5.0;
inline constexpr double a31 = 3.0 / 40.0;
inline constexpr double a32 = 9.0 / 40.0;
inline constexpr double a41 = 44.0 / 45.0;
inline constexpr double a42 = -56.0 / 15.0;
inline constexpr double a43 = 32.0 / 9.0;
inline constexpr double a51 = 19372.0 / 6561.0;
inline constexpr double a52 = -25360.0 / 2187.0;
inline constexpr double a53 = 64448.0 / 6561.0;
inline constexpr double a54 = -212.0 / 729.0;
inline constexpr double a61 = 9017.0 / 3168.0;
inline constexpr double a62 = -355.0 / 33.0;
inline constexpr double a63 = 46732.0 / 5247.0;
inline constexpr double a64 = 49.0 / 176.0;
inline constexpr double a65 = -5103.0 / 18656.0;
// The fifth-order weights, also the seventh stage's row (first same as last).
inline constexpr double b1 = 35.0 / 384.0;
inline constexpr double b3 = 500.0 / 1113.0;
inline constexpr double b4 = 125.0 / 192.0;
inline constexpr double b5 = -2187.0 / 6784.0;
inline constexpr double b6 = 11.0 / 84.0;
// The fifth-order less the embedded fourth-order weights.
inline constexpr double e1 = 71.0 / 57600.0;
inline constexpr double e3 = -71.0 / 16695.0;
inline constexpr double e4 = 71.0 / 1920.0;
inline constexpr double e5 = -17253.0 / 339200.0;
inline constexpr double e6 = 22.0 / 525.0;
inline constexpr double e7 = -1.0 / 40.0;
// Hairer's dense output.
inline constexpr double d1 = -1.1270175653862835;
inline constexpr double d3 = 2.675424484351598;
inline constexpr double d4 = -5.685526961588504;
inline constexpr double d5 = 3.5219323679207912;
inline constexpr double d6 = -1.7672812570757455;
inline constexpr double d7 = 2.382468931778144;
}  // namespace dopri

// The earliest crossing on a step: the watch and its time.
struct Event {
  std::size_t watch = 0;
  double t_s = 0;
  friend bool operator==(const Event&, const Event&) = default;
};

template <std::size_t N>
class Integrator {
 public:
  using State = Vector<N>;

  // Refuses settings that are not finite and positive, then a time and then the first state
  // component that is not finite.
  static std::expected<Integrator, SimError> create(IntegratorSettings settings, const State& state,
                                                    double t);

  // Moves to a new time and state, after an event has changed the state. The step size, the
  // error history, the counters and the step limit carry on.
  std::expected<void, SimError> reset(double t, const State& state);

  // Integrates from t towards until; stops there, at the first event, or when the step hook
  // fails.
  template <OdeSystem<N> S>
  std::expected<AdvanceOutcome, IntegrationFailure> advance(S& system, double until);

  // The earliest crossing on an accepted step, refilling the watch values at its end.
  template <OdeSystem<N> S>
  std::expected<std::optional<Event>, IntegrationFailure> locate_event(S& system, const Step<N>& step);

  double t() const { return t_; }
  const State& state() const { return state_; }
  // The watches that fired at the last event, ascending.
  std::span<const std::size_t> fired() const { return fired_; }
  Stats stats() const { return {evaluations_, accepted_steps_, rejected_steps_}; }
  const IntegratorSettings& settings() const { return settings_; }
  // The step size the next adaptive attempt tries; 0 until one is chosen.
  double step() const { return step_; }
  std::uint64_t step_limit() const { return step_limit_; }
  void set_step_limit(std::uint64_t limit) { step_limit_ = limit; }

 private:
  enum class Commit { Continue, StoppedAtEvent, ObserverFailed };

  Integrator(IntegratorSettings settings, const State& state, double t)
      : settings_(std::move(settings)), t_(t), state_(state) {}

  template <OdeSystem<N> S>
  std::expected<AdvanceOutcome, IntegrationFailure> advance_fixed(S& system, double until, double step_s);
  template <OdeSystem<N> S>
  std::expected<AdvanceOutcome, IntegrationFailure> advance_adaptive(
      S& system, double until, const IntegratorSettings::Adaptive& adaptive);
  template <OdeSystem<N> S>
  std::expected<Commit, IntegrationFailure> commit(S& system, const Step<N>& step,
                                                   const std::optional<Event>& event);

  // The stages 2 to 7 of a Dormand–Prince attempt and its fifth-order solution.
  struct Stages {
    State k2, k3, k4, k5, k6, k7, y1;
  };
  // The parts of an adaptive advance, in the order an attempt takes them.
  // The first step size: the one the last advance chose, the settings' initial step, or else
  // Hairer's estimate from y, y' and one more evaluation.
  template <OdeSystem<N> S>
  std::expected<double, IntegrationFailure> first_step(S& system, double until,
                                                       const IntegratorSettings::Adaptive& adaptive,
                                                       double hmax, const State& k1);
  // Fills the stages of an attempt of size hp ending at t1, up to a failing evaluation.
  template <OdeSystem<N> S>
  std::expected<void, IntegrationFailure> dopri_stages(S& system, double hp, double t1, const State& k1,
                                                       Stages& stages);
  // The attempt's error over the tolerances, as a root mean square; accepted at most 1.
  double error_norm(const IntegratorSettings::Adaptive& adaptive, double hp, const State& k1,
                    const Stages& stages) const;
  // The step size after an accepted attempt of size hp, from fac11 = err^0.17.
  double next_step(double fac11, double hp, double hmax, bool last_rejected) const;
  // The accepted attempt as a step from t with its continuous solution.
  void quartic_step(Step<N>& step, double hp, double t1, const State& k1, const Stages& stages) const;

  // One counted call of the derivative; its failure carries the time of the call.
  template <OdeSystem<N> S>
  std::expected<State, IntegrationFailure> evaluate(S& system, double t, const State& y) {
    ++evaluations_;
    auto derivative = system.derivative(t, y);
    if (!derivative) {
      return std::unexpected(
          IntegrationFailure{IntegrationFailure::EvaluationFailed{std::move(derivative).error(), t}});
    }
    return *derivative;
  }
  bool at_step_limit() const { return accepted_steps_ + rejected_steps_ >= step_limit_; }
  IntegrationFailure step_limit_failure() const {
    return {IntegrationFailure::StepLimitReached{t_, step_limit_}};
  }

  IntegratorSettings settings_;
  std::vector<double> start_values_;
  std::vector<double> end_values_;
  std::vector<std::size_t> fired_;
  double t_ = 0;
  State state_{};
  double step_ = 0;
  double last_error_ = 1e-4;
  std::uint64_t evaluations_ = 0;
  std::uint64_t accepted_steps_ = 0;
  std::uint64_t rejected_steps_ = 0;
  std::uint64_t step_limit_ = 1'000'000;
};

namespace detail {

// A gap of at most this is no step at all for a clock reading t.
inline bool below_resolution(double gap_s, double t) {
  return 0.1 * gap_s <= 2.3e-16 * std::fmax(std::abs(t), 1.0);
}

template <std::size_t N>
bool all_finite(const Vector<N>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// A start time and state must be finite: "time", then the first bad "state" component.
template <std::size_t N>
std::expected<void, SimError> check_start(double t, const Vector<N>& state) {
  if (!std::isfinite(t)) return std::unexpected(SimError::not_finite("time", t, true));
  for (double v : state) {
    if (!std::isfinite(v)) return std::unexpected(SimError::not_finite("state", v, true));
  }
  return {};
}

}  // namespace detail

template <std::size_t N>
std::expected<Integrator<N>, SimError> Integrator<N>::create(IntegratorSettings settings, const State& state,
                                                             double t) {
  QEL_TRY_VOID(settings.check());
  QEL_TRY_VOID(detail::check_start(t, state));
  return Integrator(std::move(settings), state, t);
}

template <std::size_t N>
std::expected<void, SimError> Integrator<N>::reset(double t, const State& state) {
  QEL_TRY_VOID(detail::check_start(t, state));
  t_ = t;
  state_ = state;
  fired_.clear();
  return {};
}

template <std::size_t N>
template <OdeSystem<N> S>
std::expected<AdvanceOutcome, IntegrationFailure> Integrator<N>::advance(S& system, double until) {
  using Failure = IntegrationFailure;
  fired_.clear();
  if (std::isnan(until) || until < t_) {
    return std::unexpected(Failure{Failure::TimeBackwards{t_, until}});
  }
  if (detail::below_resolution(until - t_, t_)) {
    t_ = until;
    return AdvanceOutcome::Reached;
  }
  const std::size_t watches = system.watch_count();
  start_values_.clear();
  start_values_.reserve(watches);
  for (std::size_t i = 0; i < watches; ++i) {
    const double v = system.event_value(i, state_, t_);
    if (!std::isfinite(v)) return std::unexpected(Failure{Failure::WatchNotFinite{i, t_}});
    start_values_.push_back(v);
  }
  if (const auto* fixed = settings_.as<IntegratorSettings::Fixed>()) {
    return advance_fixed(system, until, fixed->step_s);
  }
  return advance_adaptive(system, until, *settings_.as<IntegratorSettings::Adaptive>());
}

template <std::size_t N>
template <OdeSystem<N> S>
std::expected<AdvanceOutcome, IntegrationFailure> Integrator<N>::advance_fixed(S& system, double until,
                                                                               double step_s) {
  using Failure = IntegrationFailure;
  QEL_TRY(k1, evaluate(system, t_, state_));
  if (at_step_limit()) return std::unexpected(step_limit_failure());

  Step<N> step;
  step.kind = StepKind::Hermite;
  for (;;) {
    const State& y0 = state_;
    const bool reaches = t_ + 1.01 * step_s >= until;
    const double h = reaches ? until - t_ : step_s;
    const double t1 = reaches ? until : t_ + step_s;
    if (detail::below_resolution(h, t_)) {
      if (!reaches) return std::unexpected(Failure{Failure::StepTooSmall{t_, step_s}});
      t_ = until;
      return AdvanceOutcome::Reached;
    }
    const double half = h / 2;
    State y;
    for (std::size_t i = 0; i < N; ++i) y[i] = y0[i] + half * k1[i];
    QEL_TRY(k2, evaluate(system, t_ + half, y));
    for (std::size_t i = 0; i < N; ++i) y[i] = y0[i] + half * k2[i];
    QEL_TRY(k3, evaluate(system, t_ + half, y));
    for (std::size_t i = 0; i < N; ++i) y[i] = y0[i] + h * k3[i];
    QEL_TRY(k4, evaluate(system, t1, y));
    const double sixth = h / 6;
    const double third = h / 3;
    for (std::size_t i = 0; i < N; ++i) {
      step.y1[i] = y0[i] + sixth * k1[i] + third * k2[i] + third * k3[i] + sixth * k4[i];
    }
    QEL_TRY(f1, evaluate(system, t1, step.y1));
    // Fixed steps are never retried: a non-finite result ends the advance.
    if (!detail::all_finite(step.y1) || !detail::all_finite(f1)) {
      return std::unexpected(Failure{Failure::NonFiniteStep{t_}});
    }

    step.t0 = t_;
    step.t1 = t1;
    step.h = t1 - t_;
    step.y0 = y0;
    for (std::size_t i = 0; i < N; ++i) {
      step.r2[i] = step.y1[i] - y0[i];
      step.r3[i] = step.h * k1[i] - step.r2[i];
      step.r4[i] = step.r2[i] - step.h * f1[i] - step.r3[i];
    }
    auto event = locate_event(system, step);
    if (!event) return std::unexpected(std::move(event).error());
    auto committed = commit(system, step, *event);
    if (!committed) return std::unexpected(std::move(committed).error());
    if (*committed == Commit::StoppedAtEvent) return AdvanceOutcome::StoppedAtEvent;
    if (*committed == Commit::ObserverFailed) return AdvanceOutcome::ObserverFailed;
    if (reaches) return AdvanceOutcome::Reached;

    k1 = f1;  // the last evaluation of a step is the first of the next
    if (at_step_limit()) return std::unexpected(step_limit_failure());
  }
}

template <std::size_t N>
template <OdeSystem<N> S>
std::expected<AdvanceOutcome, IntegrationFailure> Integrator<N>::advance_adaptive(
    S& system, double until, const IntegratorSettings::Adaptive& adaptive) {
  using Failure = IntegrationFailure;
  const double hmax = adaptive.max_step_s.value_or(std::numeric_limits<double>::infinity());

  QEL_TRY(k1, evaluate(system, t_, state_));
  QEL_TRY(first, first_step(system, until, adaptive, hmax, k1));
  double h = first;

  // What made the last rejection, reported in place of a plain "too small" when the step
  // size runs out after it.
  std::optional<Failure> cause;
  bool last_rejected = false;
  if (at_step_limit()) return std::unexpected(step_limit_failure());
  h = std::fmin(h, hmax);

  Step<N> step;
  step.kind = StepKind::Quartic;
  Stages stages;
  for (;;) {
    if (!(std::isfinite(h) && h > 0)) {
      return std::unexpected(cause ? std::move(*cause) : Failure{Failure::NonFiniteStep{t_}});
    }
    // A target within 1.01 steps is hit exactly, by a step cut or stretched to end on it; a
    // stretched step exceeds the maximum step by at most one part in 10^9.
    const bool reaches = t_ + 1.01 * h >= until && until - t_ <= hmax * 1.000000001;
    const double hp = reaches ? until - t_ : h;
    const double t1 = reaches ? until : t_ + h;
    if (detail::below_resolution(hp, t_)) {
      if (!reaches) {
        return std::unexpected(cause ? std::move(*cause) : Failure{Failure::StepTooSmall{t_, h}});
      }
      t_ = until;
      return AdvanceOutcome::Reached;
    }

    double reject_factor = 5;
    if (auto staged = dopri_stages(system, hp, t1, k1, stages); !staged) {
      ++rejected_steps_;
      cause = std::move(staged).error();
    } else {
      const double err = error_norm(adaptive, hp, k1, stages);
      const double fac11 = std::pow(err, 0.17);  // 0.2 - 0.75 * beta, beta = 0.04
      if (!std::isfinite(err)) {
        ++rejected_steps_;
        cause = Failure{Failure::NonFiniteStep{t_}};
      } else if (err > 1) {
        ++rejected_steps_;
        cause.reset();
        reject_factor = std::fmin(fac11 / 0.9, 5.0);
      } else {
        const double hnew = next_step(fac11, hp, hmax, last_rejected);
        // A step cut short by the target says nothing about the step the solution allows.
        const double keep = reaches ? std::fmax(hnew, std::fmin(h, hmax)) : hnew;
        quartic_step(step, hp, t1, k1, stages);
        auto event = locate_event(system, step);
        if (!event) return std::unexpected(std::move(event).error());
        step_ = keep;
        last_error_ = std::fmax(err, 1e-4);
        auto committed = commit(system, step, *event);
        if (!committed) return std::unexpected(std::move(committed).error());
        if (*committed == Commit::StoppedAtEvent) return AdvanceOutcome::StoppedAtEvent;
        if (*committed == Commit::ObserverFailed) return AdvanceOutcome::ObserverFailed;
        if (reaches) return AdvanceOutcome::Reached;

        k1 = stages.k7;  // first same as last
        last_rejected = false;
        cause.reset();
        h = hnew;
        if (at_step_limit()) return std::unexpected(step_limit_failure());
        continue;
      }
    }
    last_rejected = true;
    h = hp / reject_factor;
    if (at_step_limit()) return std::unexpected(step_limit_failure());
  }
}

template <std::size_t N>
template <OdeSystem<N> S>
inline std::expected<double, IntegrationFailure> Integrator<N>::first_step(
    S& system, double until, const IntegratorSettings::Adaptive& adaptive, double hmax, const State& k1) {
  using Failure = IntegrationFailure;
  if (step_ > 0) return step_;
  if (adaptive.initial_step_s) return *adaptive.initial_step_s;
  // Hairer's starting step for an order-5 method: a step whose Euler error is about 0.01
  // of the tolerance, from the sizes of y, y' and an estimate of y''.
  const double rtol = adaptive.relative_tolerance;
  const double atol = adaptive.absolute_tolerance;
  const State& y0 = state_;
  double dnf = 0;
  double dny = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const double sk = atol + rtol * std::abs(y0[i]);
    dnf += (k1[i] / sk) * (k1[i] / sk);
    dny += (y0[i] / sk) * (y0[i] / sk);
  }
  double h = (dnf <= 1e-10 || dny <= 1e-10) ? 1e-6 : 0.01 * std::sqrt(dny / dnf);
  h = std::fmin(std::fmin(h, hmax), until - t_);
  State y;
  for (std::size_t i = 0; i < N; ++i) y[i] = y0[i] + h * k1[i];
  QEL_TRY(f1, evaluate(system, t_ + h, y));
  double der2 = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const double sk = atol + rtol * std::abs(y0[i]);
    const double d = (f1[i] - k1[i]) / sk;
    der2 += d * d;
  }
  der2 = std::sqrt(der2) / h;
  const double der12 = std::fmax(std::abs(der2), std::sqrt(dnf));
  const double h1 = der12 <= 1e-15 ? std::fmax(1e-6, 0.001 * std::abs(h)) : std::pow(0.01 / der12, 1.0 / 5.0);
  h = std::fmin(std::fmin(100 * std::abs(h), h1), hmax);
  if (!(std::isfinite(h) && h > 0)) return std::unexpected(Failure{Failure::NonFiniteStep{t_}});
  return h;
}

template <std::size_t N>
inline double Integrator<N>::error_norm(const IntegratorSettings::Adaptive& adaptive, double hp,
                                        const State& k1, const Stages& stages) const {
  using namespace dopri;
  const double rtol = adaptive.relative_tolerance;
  const double atol = adaptive.absolute_tolerance;
  const State& y0 = state_;
  double sum = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const double err_i = hp * (e1 * k1[i] + e3 * stages.k3[i] + e4 * stages.k4[i] + e5 * stages.k5[i] +
                               e6 * stages.k6[i] + e7 * stages.k7[i]);
    const double sk = atol + rtol * std::fmax(std::abs(y0[i]), std::abs(stages.y1[i]));
    sum += (err_i / sk) * (err_i / sk);
  }
  return std::sqrt(sum / static_cast<double>(N));
}

template <std::size_t N>
inline double Integrator<N>::next_step(double fac11, double hp, double hmax, bool last_rejected) const {
  // Hairer's controller with Lund stabilisation: grow at most tenfold, shrink at most
  // fivefold, and not at all right after a rejection.
  const double q = std::clamp(fac11 / std::pow(last_error_, 0.04) / 0.9, 0.1, 5.0);
  const double hnew = std::fmin(hp / q, hmax);
  return last_rejected ? std::fmin(hnew, hp) : hnew;
}

template <std::size_t N>
inline void Integrator<N>::quartic_step(Step<N>& step, double hp, double t1, const State& k1,
                                        const Stages& stages) const {
  using namespace dopri;
  const State& y0 = state_;
  step.t0 = t_;
  step.t1 = t1;
  step.h = t1 - t_;
  step.y0 = y0;
  step.y1 = stages.y1;
  for (std::size_t i = 0; i < N; ++i) {
    step.r2[i] = stages.y1[i] - y0[i];
    step.r3[i] = step.h * k1[i] - step.r2[i];
    step.r4[i] = step.r2[i] - step.h * stages.k7[i] - step.r3[i];
    step.r5[i] = hp * (d1 * k1[i] + d3 * stages.k3[i] + d4 * stages.k4[i] + d5 * stages.k5[i] +
                       d6 * stages.k6[i] + d7 * stages.k7[i]);
  }
}

template <std::size_t N>
template <OdeSystem<N> S>
std::expected<void, IntegrationFailure> Integrator<N>::dopri_stages(S& system, double hp, double t1,
                                                                    const State& k1, Stages& s) {
  using namespace dopri;
  using T = Term<N>;
  const State& y0 = state_;
  QEL_TRY(k2, evaluate(system, t_ + c2 * hp, lin(y0, hp, T{a21, k1})));
  s.k2 = k2;
  QEL_TRY(k3, evaluate(system, t_ + c3 * hp, lin(y0, hp, T{a31, k1}, T{a32, s.k2})));
  s.k3 = k3;
  QEL_TRY(k4, evaluate(system, t_ + c4 * hp, lin(y0, hp, T{a41, k1}, T{a42, s.k2}, T{a43, s.k3})));
  s.k4 = k4;
  QEL_TRY(k5,
          evaluate(system, t_ + c5 * hp, lin(y0, hp, T{a51, k1}, T{a52, s.k2}, T{a53, s.k3}, T{a54, s.k4})));
  s.k5 = k5;
  QEL_TRY(k6, evaluate(system, t1,
                       lin(y0, hp, T{a61, k1}, T{a62, s.k2}, T{a63, s.k3}, T{a64, s.k4}, T{a65, s.k5})));
  s.k6 = k6;
  s.y1 = lin(y0, hp, T{b1, k1}, T{b3, s.k3}, T{b4, s.k4}, T{b5, s.k5}, T{b6, s.k6});
  QEL_TRY(k7, evaluate(system, t1, s.y1));
  s.k7 = k7;
  return {};
}

template <std::size_t N>
template <OdeSystem<N> S>
std::expected<std::optional<Event>, IntegrationFailure> Integrator<N>::locate_event(S& system,
                                                                                    const Step<N>& step) {
  using Failure = IntegrationFailure;
  end_values_.clear();
  end_values_.reserve(start_values_.size());
  std::optional<Event> found;
  for (std::size_t i = 0; i < start_values_.size(); ++i) {
    const double w1 = system.event_value(i, step.y1, step.t1);
    if (!std::isfinite(w1)) return std::unexpected(Failure{Failure::WatchNotFinite{i, step.t1}});
    end_values_.push_back(w1);
    const double w0 = start_values_[i];
    if (!events::crossed(system.watch_direction(i), w0, w1)) continue;
    const auto root = events::find_root(
        [&](double s) { return static_cast<double>(system.event_value(i, step.state_at(s), s)); }, step.t0,
        step.t1, w0, w1, 1e-12);
    if (!root) {
      const auto* at = std::get_if<events::RootNotFinite>(&root.error());
      return std::unexpected(Failure{Failure::WatchNotFinite{i, at ? at->t_s : step.t1}});
    }
    // Of crossings at the same time, the lowest watch wins.
    if (!found || *root < found->t_s) found = Event{i, *root};
  }
  return found;
}

template <std::size_t N>
template <OdeSystem<N> S>
auto Integrator<N>::commit(S& system, const Step<N>& step, const std::optional<Event>& event)
    -> std::expected<Commit, IntegrationFailure> {
  if (!event) {
    ++accepted_steps_;
    t_ = step.t1;
    state_ = step.y1;
    // The end values are the next step's start values.
    start_values_.swap(end_values_);
    return system.observe_step(step) ? Commit::ObserverFailed : Commit::Continue;
  }
  const double te = event->t_s;
  Step<N> cut = step;
  cut.t1 = te;
  cut.y1 = step.state_at(te);
  fired_.clear();
  fired_.reserve(start_values_.size());
  for (std::size_t j = 0; j < start_values_.size(); ++j) {
    const double v = system.event_value(j, cut.y1, te);
    if (!std::isfinite(v)) {
      fired_.clear();
      return std::unexpected(IntegrationFailure{IntegrationFailure::WatchNotFinite{j, te}});
    }
    if (events::crossed(system.watch_direction(j), start_values_[j], v)) fired_.push_back(j);
  }
  const auto place = std::lower_bound(fired_.begin(), fired_.end(), event->watch);
  if (place == fired_.end() || *place != event->watch) fired_.insert(place, event->watch);
  ++accepted_steps_;
  t_ = te;
  state_ = cut.y1;
  // A failing hook has left its error in the system; the event stands either way.
  (void)system.observe_step(cut);
  return Commit::StoppedAtEvent;
}

// The flight's 13 states and a separated body's 6 are built once, in integrator.cpp.
extern template class Integrator<13>;
extern template class Integrator<6>;

}  // namespace qel_sim::integrator
