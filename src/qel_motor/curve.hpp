#pragma once
// The validated thrust-time curve of a solid motor, with the impulse delivered up to each
// point precomputed so that the flight's queries are a binary search and a few operations.
#include <cstddef>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "qel_json/rule.hpp"
#include "qel_motor/error.hpp"

namespace qel_motor::curve {

// The curve's JSON form: its times and thrusts, without the cumulative impulse.
struct CurveData {
  std::vector<double> times_s;
  std::vector<double> thrusts_n;
  bool operator==(const CurveData&) const = default;
};

class ThrustCurve {
 public:
  // Checks the columns; puts a (0 s, 0 N) point in front when the first time is after 0.
  static std::expected<ThrustCurve, error::MotorError> create(std::vector<double> times_s,
                                                              std::vector<double> thrusts_n);
  static std::expected<ThrustCurve, error::MotorError> create(CurveData data);

  // Thrust at t s after ignition: 0 before 0 and from the last time on, NaN for NaN.
  double thrust_n(double t) const;
  // Impulse delivered from ignition to t: 0 up to 0, the total from the last time on.
  double impulse_ns(double t) const;
  double peak_thrust_n() const { return peak_thrust_n_; }
  // The burn between the crossings of 5 % of the peak thrust.
  std::pair<double, double> burn_window_s() const { return burn_window_s_; }
  // The time within segment i (points i and i+1) at which the thrust equals `level`,
  // clamped into the segment; the last time for an index past the last segment.
  double crossing(std::size_t i, double level) const;

  std::span<const double> times_s() const { return times_s_; }
  std::span<const double> thrusts_n() const { return thrusts_n_; }
  std::span<const double> cumulative_impulse_ns() const { return impulse_ns_; }
  // The last time: the motor burns out then.
  double burn_time_s() const { return times_s_.back(); }
  double total_impulse_ns() const { return impulse_ns_.back(); }
  std::size_t size() const { return times_s_.size(); }

  CurveData to_data() const&;
  CurveData to_data() &&;

  bool operator==(const ThrustCurve&) const = default;

 private:
  ThrustCurve() = default;
  // The index k of the first point whose time is after t; t must lie in [0, last time).
  std::size_t segment_end(double t) const;
  // The thrust at t on the segment that ends at point k.
  double thrust_in_segment(std::size_t k, double t) const;
  double compute_peak() const;
  std::pair<double, double> compute_burn_window() const;

  std::vector<double> times_s_;
  std::vector<double> thrusts_n_;
  std::vector<double> impulse_ns_;
  double peak_thrust_n_ = 0.0;
  std::pair<double, double> burn_window_s_{0.0, 0.0};
};

}  // namespace qel_motor::curve

// JSON: a curve is written as its CurveData and read through ThrustCurve::create, whose
// refusal becomes the reading error with the curve's own text (placed by the enclosing
// record).
QEL_JSON_RULE(qel_motor::curve::CurveData);
QEL_JSON_RULE(qel_motor::curve::ThrustCurve);
