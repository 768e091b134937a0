/*
 * Builds a validated thrust curve from time and thrust columns and answers thrust and impulse
 * queries by linear interpolation. create checks the columns and puts a zero point in front when
 * needed. It then fills the cumulative trapezoid impulse, then the peak, then the 5 % burn window,
 * which needs the peak. thrust_n and impulse_ns share segment_end and thrust_in_segment, which
 * need the first time to be 0 and t to lie before the last time.
 */
#include "qel_motor/curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "qel_text/number.hpp"

namespace qel_motor::curve {

using error::MotorError;

std::expected<ThrustCurve, MotorError> ThrustCurve::create(CurveData data) {
  return create(std::move(data.times_s), std::move(data.thrusts_n));
}

std::expected<ThrustCurve, MotorError> ThrustCurve::create(std::vector<double> times,
                                                           std::vector<double> thrusts) {
  // This is checked before anything indexes the columns; an empty input or a size mismatch fails
  // with both counts in the message.
  if (times.empty() || times.size() != thrusts.size()) {
    return std::unexpected(error::Inconsistent{"a thrust curve needs matching, non-empty columns; got " +
                                               qel_text::number::integer(times.size()) + " times and " +
                                               qel_text::number::integer(thrusts.size()) + " thrusts"});
  }
  const std::size_t n = times.size();
  for (std::size_t i = 0; i < n; ++i) {
    // `!(x >= 0)` also catches NaN; negative zero passes.
    if (!std::isfinite(times[i]) || !(times[i] >= 0.0)) {
      return std::unexpected(error::Domain{"thrust-curve time (s)", times[i]});
    }
    if (!std::isfinite(thrusts[i]) || !(thrusts[i] >= 0.0)) {
      return std::unexpected(error::Domain{"thrust-curve thrust (N)", thrusts[i]});
    }
  }
  // Equal successive times are allowed and make a step in thrust; only a strict decrease fails,
  // and the error reports index j.
  for (std::size_t j = 1; j < n; ++j) {
    if (times[j] < times[j - 1]) return std::unexpected(error::TimesDecrease{j, times[j]});
  }
  if (std::none_of(thrusts.begin(), thrusts.end(), [](double f) { return f > 0.0; })) {
    return std::unexpected(error::NoImpulse{});
  }
  // The extra point makes times[0] = 0, which segment_end and impulse_ns rely on; for example,
  // times {0.5, 1} with thrusts {10, 0} become {0, 0.5, 1} and {0, 10, 0}.
  if (times[0] > 0.0) {
    times.insert(times.begin(), 0.0);
    thrusts.insert(thrusts.begin(), 0.0);
  }

  ThrustCurve curve;
  curve.times_s_ = std::move(times);
  curve.thrusts_n_ = std::move(thrusts);
  const auto& t = curve.times_s_;
  const auto& f = curve.thrusts_n_;
  curve.impulse_ns_.resize(t.size());
  curve.impulse_ns_[0] = 0.0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    // Trapezoid rule per segment: points (0 s, 0 N), (0.5 s, 10 N) and (1 s, 0 N) give cumulative
    // impulses of 0, 2.5 and 5 N·s.
    curve.impulse_ns_[i] = curve.impulse_ns_[i - 1] + (f[i - 1] + f[i]) * 0.5 * (t[i] - t[i - 1]);
  }
  const double total = curve.impulse_ns_.back();
  if (!std::isfinite(total)) return std::unexpected(error::Domain{"total impulse (N·s)", total});
  curve.peak_thrust_n_ = curve.compute_peak();
  curve.burn_window_s_ = curve.compute_burn_window();
  // Positive thrust alone is not enough: times {0, 0} with thrusts {0, 5} pass the checks above
  // but give zero impulse and an empty window.
  if (!(total > 0.0) || !(curve.burn_window_s_.first < curve.burn_window_s_.second)) {
    return std::unexpected(error::NoImpulse{});
  }
  return curve;
}

std::size_t ThrustCurve::segment_end(double t) const {
  // The number of points whose time is <= t; with times[0] = 0 and t < last it is in [1, n-1],
  // and picks the last point of a repeated time as the segment's start.
  return static_cast<std::size_t>(std::upper_bound(times_s_.begin(), times_s_.end(), t) - times_s_.begin());
}

double ThrustCurve::thrust_in_segment(std::size_t k, double t) const {
  const std::size_t i = k - 1;
  // The denominator is positive because segment_end returns a k with times[k-1] <= t < times[k].
  return thrusts_n_[i] + (t - times_s_[i]) * (thrusts_n_[k] - thrusts_n_[i]) / (times_s_[k] - times_s_[i]);
}

double ThrustCurve::thrust_n(double t) const {
  if (std::isnan(t)) return t;
  // The last time is burnout, so the thrust there is 0 even when the final point's thrust is not.
  if (t < 0.0 || t >= times_s_.back()) return 0.0;
  return thrust_in_segment(segment_end(t), t);
}

double ThrustCurve::impulse_ns(double t) const {
  if (std::isnan(t)) return t;
  if (t <= 0.0) return 0.0;
  if (t >= times_s_.back()) return impulse_ns_.back();
  const std::size_t k = segment_end(t);
  const std::size_t i = k - 1;
  const double f = thrust_in_segment(k, t);
  return impulse_ns_[i] + (t - times_s_[i]) * (thrusts_n_[i] + f) * 0.5;
}

double ThrustCurve::crossing(std::size_t i, double level) const {
  // A segment past the last point does not exist: its crossing is the burnout time.
  if (i + 1 >= times_s_.size()) return times_s_.back();
  const double t0 = times_s_[i];
  const double t1 = times_s_[i + 1];
  const double f0 = thrusts_n_[i];
  const double f1 = thrusts_n_[i + 1];
  if (f1 == f0) return t0;
  const double t = t0 + (t1 - t0) * (level - f0) / (f1 - f0);
  return std::clamp(t, t0, t1);
}

double ThrustCurve::compute_peak() const {
  // Only points at an end of a segment of positive duration count: a thrust that exists at a
  // single instant between two steps is never returned by thrust_n.
  double peak = 0.0;
  for (std::size_t j = 0; j + 1 < times_s_.size(); ++j) {
    if (times_s_[j] < times_s_[j + 1]) peak = std::max({peak, thrusts_n_[j], thrusts_n_[j + 1]});
  }
  return peak;
}

std::pair<double, double> ThrustCurve::compute_burn_window() const {
  const std::size_t n = times_s_.size();
  const double level = 0.05 * peak_thrust_n_;
  const auto qualifies = [&](std::size_t j) {
    // A point counts only if it ends at least one segment of positive duration, the same rule
    // compute_peak uses.
    return (j + 1 < n && times_s_[j] < times_s_[j + 1]) || (j > 0 && times_s_[j - 1] < times_s_[j]);
  };
  double start = times_s_[0];
  for (std::size_t j = 0; j < n; ++j) {
    if (qualifies(j) && thrusts_n_[j] >= level) {
      // The crossing is taken on the segment leading into the first qualifying point at or above
      // the level; for example, a rise from 0 N to a 200 N peak over 0 to 1 s gives a level of 10
      // N and a start at 0.05 s.
      start = j == 0 ? times_s_[0] : crossing(j - 1, level);
      break;
    }
  }
  double end = times_s_[n - 1];
  for (std::size_t j = n; j-- > 0;) {
    if (qualifies(j) && thrusts_n_[j] >= level) {
      // Scanning backward, the crossing is taken on the segment leaving the last qualifying point
      // at or above the level.
      end = j == n - 1 ? times_s_[n - 1] : crossing(j, level);
      break;
    }
  }
  return {start, end};
}

CurveData ThrustCurve::to_data() const& { return CurveData{times_s_, thrusts_n_}; }

CurveData ThrustCurve::to_data() && { return CurveData{std::move(times_s_), std::move(thrusts_n_)}; }

}  // namespace qel_motor::curve
