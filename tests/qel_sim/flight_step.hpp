#pragma once
// A committed step for the observers' tests: samples and stabilities come from chosen functions
// of time, and every call is counted.
#include <expected>
#include <functional>
#include <utility>

#include "qel_sim/dynamics.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_sim/recorder.hpp"

namespace test_support {

using qel_sim::dynamics::Phase;
using qel_sim::error::SimError;
using qel_sim::metrics::Stability;
using qel_sim::recorder::Sample;

// The flight as functions of time. A sample at its time with nothing else set, and a
// stability of defaults, unless chosen.
struct TestFlight {
  std::function<std::expected<Sample, SimError>(double)> sample = [](double t) {
    Sample s;
    s.time_s = t;
    return std::expected<Sample, SimError>(s);
  };
  std::function<std::expected<Stability, SimError>(double)> stability = [](double t) {
    Stability s;
    s.time_s = t;
    return std::expected<Stability, SimError>(s);
  };
};

class TestStep final : public qel_sim::recorder::FlightStep {
 public:
  TestStep(const TestFlight& flight, Phase phase, double start_s, double end_s)
      : flight_(&flight), phase_(phase), start_s_(start_s), end_s_(end_s) {}

  Phase phase() const override { return phase_; }
  double start_s() const override { return start_s_; }
  double end_s() const override { return end_s_; }
  qel_sim::state::State state_at(double t) const override {
    const auto s = flight_->sample(t);
    return s ? s->state : qel_sim::state::State{};
  }
  std::expected<Sample, SimError> sample(double t) const override {
    ++samples;
    return flight_->sample(t);
  }
  std::expected<Stability, SimError> stability(double t) const override {
    ++stabilities;
    return flight_->stability(t);
  }

  mutable int samples = 0;
  mutable int stabilities = 0;

 private:
  const TestFlight* flight_;
  Phase phase_;
  double start_s_;
  double end_s_;
};

}  // namespace test_support
