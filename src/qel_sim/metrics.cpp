/*
 * FlightMetrics watches a rigid-vehicle flight one integrator step at a time and condenses it into
 * a FlightSummary of peaks, lowest stability margins, apogee and landings. Each step is sampled at
 * its start, middle and end. Where a parabola through those three values peaks strictly inside the
 * step, a golden-section search refines the extreme. Free-flight steps before apogee also compute
 * Stability figures, the weakest static and flight margins over roll, and chain each step's end
 * figures into the next step's start. event marks apogee and separations between steps. summary
 * then checks that the watcher saw every accepted step and reads apogee, rail exit and landings
 * from the result.
 */
#include "qel_sim/metrics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include <utility>

#include "qel_core/angles.hpp"
#include "qel_core/geodesy.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::metrics {

namespace {

using dynamics::Phase;
using flight::EventKind;
using qel_aero::model::AeroModel;
using qel_aero::model::Flow;
using qel_aero::model::NormalForceTerms;
using recorder::FlightStep;
using recorder::Sample;

constexpr double pi = std::numbers::pi;
// sqrt10 bounds how much the components' forces may cancel in margin_of. golden is the reciprocal
// of the golden ratio, used to place the search points.
constexpr double sqrt10 = 3.1622776601683795;
constexpr double sqrt3 = 1.7320508075688772;
constexpr double golden = 0.6180339887498949;
// The fit's rolls π/3 and 2π/3, as these exact doubles (one step above the quotients).
constexpr double fit_roll_1_rad = 1.0471975511965979;
constexpr double fit_roll_2_rad = 2.0943951023931957;
using qel_core::angles::degrees_per_radian;
// Used as the quantity of the domain error summary returns when the watcher's step count or last
// step end disagrees with the result.
constexpr std::string_view steps_quantity =
    "steps this watcher saw (it must watch each step of the flight it sums up, and be cleared "
    "before another)";

double magnitude(const Eigen::Vector3d& v) { return std::sqrt(qel_core::geodesy::dot3(v, v)); }

// ---- Margins ----

std::expected<Lift, SimError> lift_at(const AeroModel& model, const Flow& flow) {
  // Only the figures a margin needs are kept. A model error propagates out through QEL_TRY.
  QEL_TRY(spread, model.normal_force_spread(flow));
  const NormalForceTerms& terms = spread.terms;
  return Lift{terms.lift, terms.cp_station_m, terms.normal_slope, terms.slope_moment_m,
              spread.slope_magnitude_sum};
}

// The margin in calibres is (cp − cg)/d: cp 1.2 m, cg 1.0 m and d 0.1 m give 2 cal. The pitch
// slope with slope_moment 3.6, cg 1.0, slope 3 and d 0.1 is −(3.6 − 3)/0.1 = −6.
Margin margin_of(const AeroModel& model, const Flow& flow, const Lift& l, double cg_station_m) {
  const double d = model.reference_diameter_m();
  Margin m;
  m.mach = flow.mach;
  m.angle_of_attack_rad = flow.angle_of_attack_rad;
  m.roll_rad = flow.roll_rad;
  m.normal_force_slope_per_rad = l.slope;
  m.slope_magnitude_sum_per_rad = l.magnitude_sum;
  m.pitch_moment_slope_per_rad = -(l.slope_moment - cg_station_m * l.slope) / d;
  // Components whose forces largely cancel put the centre of pressure anywhere; no margin then.
  if (l.lift && l.slope > 0 && l.slope * sqrt10 >= l.magnitude_sum) {
    m.cp_station_m = l.cp_station_m;
    m.margin_cal = (l.cp_station_m - cg_station_m) / d;
  }
  return m;
}

// A + B cos 2φ + C sin 2φ through the values at rolls 0, π/3 and 2π/3.
struct Fit {
  double a = 0;
  double b = 0;
  double c = 0;
};

// The samples sit at 2φ = 0, 2π/3 and 4π/3, so y0 = A + B and y1 − y2 = C√3. For example, y = (4,
// 1, 1) gives A = 2, B = 2, C = 0.
Fit fit(double y0, double y1, double y2) {
  return {(y0 + y1 + y2) / 3.0, (2.0 * y0 - y1 - y2) / 3.0, (y1 - y2) / sqrt3};
}

// The two angles θ with sin(θ + α) = r, α = atan2(y, x) and r = r_numerator / hypot(x, y),
// where a ratio of two fits is stationary; none where there are none (a hair of slack on |r|).
struct Angles {
  bool found = false;
  double first = 0;
  double second = 0;
};

Angles stationary(double x, double y, double r_numerator) {
  const double h = std::hypot(x, y);
  // With zero amplitude no angle is stationary, so nothing is found.
  if (!(h > 0)) return {};
  double r = r_numerator / h;
  // |r| up to 1 + 1e-9 is clamped onto ±1 so rounding does not lose a touching solution. NaN, or
  // anything beyond that slack, finds none. Example: x = 1, y = 0, r = 0.5 gives π/6 and 5π/6.
  if (std::isnan(r) || !(std::fabs(r) <= 1.000000001)) return {};
  r = std::clamp(r, -1.0, 1.0);
  const double a = std::asin(r);
  const double alpha = std::atan2(y, x);
  return {true, a - alpha, pi - a - alpha};
}

// An angle θ of the fit's 2φ as a roll in [0, π).
double roll_of(double theta) {
  constexpr double two_pi = 2.0 * pi;
  // fmod keeps the sign of theta, so a negative angle is shifted up: θ = −π/2 becomes 3π/2, which
  // is roll 3π/4.
  double t = std::fmod(theta, two_pi);
  if (t < 0) t += two_pi;
  // A remainder a hair below 0 rounds up to 2π itself, which is roll 0 again.
  if (t >= two_pi) t = 0;
  return t / 2.0;
}

// ---- Keeping extremes ----

Peak peak_at(const Sample& s, double value) { return {value, s.time_s, s.height_above_ground_m}; }
Peak peak_at(const Stability& s, double value) { return {value, s.time_s, s.height_above_ground_m}; }

void keep_larger(std::optional<Peak>& kept, const Peak& candidate) {
  // A tie keeps the earlier peak. A NaN candidate never replaces a number, and a kept NaN is never
  // replaced, since comparisons with NaN are false.
  if (!kept || candidate.value > kept->value) kept = candidate;
}

// A NaN once kept stays, and a NaN candidate takes over a number: a value that could not be
// computed must not be hidden by later numbers.
void keep_larger_or_nan(std::optional<Peak>& kept, const Peak& candidate) {
  // Ties keep the earlier peak, as in keep_larger.
  if (!kept || (!std::isnan(kept->value) && (std::isnan(candidate.value) || candidate.value > kept->value))) {
    kept = candidate;
  }
}

void keep_lower_margin(std::optional<Peak>& kept, const std::optional<Peak>& candidate) {
  // Replacement uses lower_margin's tolerance and sign rule, and an absent candidate leaves kept
  // unchanged.
  if (candidate && lower_margin(kept, candidate->value)) kept = candidate;
}

// ---- Extremes inside a step ----

// Golden-section search over the whole step for the largest value; the point it settles on.
template <typename Eval, typename Value>
auto golden_section(const FlightStep& step, Eval eval, Value value)
    -> std::expected<typename std::invoke_result_t<Eval, double>::value_type, SimError> {
  // The search assumes a single maximum in the step. Each pass shrinks the bracket by the golden
  // ratio and reuses one of the two inner evaluations, so each pass costs one new eval. It returns
  // the evaluated object, a Sample or a Stability, not its value.
  double a = step.start_s();
  double b = step.end_s();
  double c = b - golden * (b - a);
  double d = a + golden * (b - a);
  QEL_TRY(pc, eval(c));
  QEL_TRY(pd, eval(d));
  double fc = value(pc);
  double fd = value(pd);
  // It stops once the bracket is under 1e-9 of max(|b|, 1) seconds, so it stays relative at late
  // times and absolute near zero.
  while (b - a > 1e-9 * std::max(std::fabs(b), 1.0)) {
    if (fc >= fd) {
      b = d;
      d = c;
      pd = std::move(pc);
      fd = fc;
      c = b - golden * (b - a);
      QEL_TRY(next, eval(c));
      pc = std::move(next);
      fc = value(pc);
    } else {
      a = c;
      c = d;
      pc = std::move(pd);
      fc = fd;
      d = a + golden * (b - a);
      QEL_TRY(next, eval(d));
      pd = std::move(next);
      fd = value(pd);
    }
  }
  // On a tie the earlier inner point c wins.
  if (fc < fd) return pd;
  return pc;
}

// Whether the parabola through (f0, fm, f1) at the start, middle and end of a step has its
// largest value strictly inside.
bool peak_inside(double f0, double fm, double f1) {
  // The parabola's vertex lies at u = ½ + (f0 − f1)/(4k) with k the curvature, which falls
  // strictly inside (0, 1) only for k < 0 and |f0 − f1| < −2k. Example: (0, 1, 0) refines, while
  // (0, 2, 3.5) has its vertex past the end and does not.
  const double curvature = f0 - 2.0 * fm + f1;
  return curvature < 0 && std::fabs(f0 - f1) < -2.0 * curvature;
}

using SampleQuantity = double (*)(const Sample&);

double speed_of(const Sample& s) { return magnitude(s.cg_velocity_enu_m_s); }
double mach_of(const Sample& s) { return s.mach; }
double dynamic_pressure_of(const Sample& s) { return s.dynamic_pressure_pa; }
double acceleration_of(const Sample& s) { return magnitude(s.acceleration_enu_m_s2); }

// The step's largest value of a sample quantity; an equal later point does not replace an
// earlier one.
std::expected<Peak, SimError> largest(const FlightStep& step, SampleQuantity f, const Sample& s0,
                                      const Sample& sm, const Sample& s1) {
  const double f0 = f(s0);
  const double fm = f(sm);
  const double f1 = f(s1);
  Peak best = peak_at(s0, f0);
  if (fm > best.value) best = peak_at(sm, fm);
  if (f1 > best.value) best = peak_at(s1, f1);
  if (!peak_inside(f0, fm, f1)) return best;
  // The search runs only when the parabola test suggests an interior maximum, and its point
  // replaces the best endpoint only if strictly larger.
  QEL_TRY(point, golden_section(step, [&step](double t) { return step.sample(t); }, f));
  const double v = f(point);
  if (v > best.value) best = peak_at(point, v);
  return best;
}

using MarginOf = const Margin& (*)(const Stability&);

const Margin& static_of(const Stability& s) { return s.static_margin; }
const Margin& flight_of(const Stability& s) { return s.flight_margin; }

// The step's lowest margin, none where no point has one.
std::expected<std::optional<Peak>, SimError> lowest(const FlightStep& step, MarginOf margin,
                                                    const Stability& s0, const Stability& sm,
                                                    const Stability& s1) {
  std::optional<Peak> best;
  for (const Stability* s : {&s0, &sm, &s1}) {
    // Points without a margin are skipped, so a step where none has one yields no Peak.
    if (const auto& v = margin(*s).margin_cal) keep_lower_margin(best, peak_at(*s, *v));
  }
  const auto& v0 = margin(s0).margin_cal;
  const auto& vm = margin(sm).margin_cal;
  const auto& v1 = margin(s1).margin_cal;
  // A lowest is a largest of the negated margin.
  if (!(v0 && vm && v1) || !peak_inside(-*v0, -*vm, -*v1)) return best;
  const auto negated = [margin](const Stability& s) {
    const auto& v = margin(s).margin_cal;
    return v ? -*v : -std::numeric_limits<double>::infinity();
  };
  QEL_TRY(point, golden_section(step, [&step](double t) { return step.stability(t); }, negated));
  const auto& v = margin(point).margin_cal;
  // A refined point is kept only if it has a finite margin.
  if (v && std::isfinite(*v)) keep_lower_margin(best, peak_at(point, *v));
  return best;
}

// ---- Landings ----

std::expected<Landing, SimError> landing_at(std::optional<std::size_t> body, double time_s,
                                            const Eigen::Vector3d& cg_enu_m,
                                            const Eigen::Vector3d& cg_velocity_enu_m_s,
                                            double vertical_speed_m_s, const qel_core::earth::Earth& earth) {
  // Latitude and longitude come from the earth's frame, and a conversion error propagates out.
  // distance_m is the horizontal distance from the ENU origin.
  QEL_TRY(where, earth.frame().geodetic_from_enu(cg_enu_m));
  Landing l;
  l.body = body;
  l.time_s = time_s;
  l.latitude_deg = where.latitude_rad * degrees_per_radian;
  l.longitude_deg = where.longitude_rad * degrees_per_radian;
  l.east_m = cg_enu_m[0];
  l.north_m = cg_enu_m[1];
  l.distance_m = std::hypot(cg_enu_m[0], cg_enu_m[1]);
  l.ground_hit_speed_m_s = magnitude(cg_velocity_enu_m_s);
  // The descent rate is positive when falling: a vertical speed of −6 m/s gives 6.
  l.descent_rate_m_s = -vertical_speed_m_s;
  return l;
}

// Returns the first matching event in list order, or nullptr if there is none.
template <typename K>
const flight::FlightEvent* first_event(const flight::FlightResult& result) {
  for (const flight::FlightEvent& e : result.events) {
    if (e.kind.is<K>()) return &e;
  }
  return nullptr;
}

}  // namespace

// ---- Margins ----

std::expected<Margin, SimError> margin(const AeroModel& model, const Flow& flow, double cg_station_m) {
  QEL_TRY(lift, lift_at(model, flow));
  return margin_of(model, flow, lift, cg_station_m);
}

// Roll 0 is always evaluated. A model without roll dependence (rolls() false) yields no
// candidates. Otherwise rolls π/3 and 2π/3 fix the three fits, and the stationary rolls of the
// centre of pressure and of the spread ratio are evaluated in full.
std::expected<MarginLifts, SimError> margin_lifts(const AeroModel& model, double mach) {
  MarginLifts out;
  out.mach = mach;
  QEL_TRY(lift0, lift_at(model, {mach, 0, 0}));
  out.roll_0 = lift0;
  if (!model.rolls()) return out;

  // Roll 0's figures are m0's own.
  QEL_TRY(lift1, lift_at(model, {mach, 0, fit_roll_1_rad}));
  QEL_TRY(lift2, lift_at(model, {mach, 0, fit_roll_2_rad}));
  const Fit n = fit(lift0.slope, lift1.slope, lift2.slope);
  const Fit m = fit(lift0.slope_moment, lift1.slope_moment, lift2.slope_moment);
  const Fit s = fit(lift0.magnitude_sum, lift1.magnitude_sum, lift2.magnitude_sum);

  // Where the centre of pressure M/N is stationary, then where S/N is.
  const Angles cp = stationary(n.b * m.a - n.a * m.b, n.a * m.c - n.c * m.a, -(n.b * m.c - n.c * m.b));
  const Angles spread = stationary(n.a * s.b - n.b * s.a, n.c * s.a - n.a * s.c, n.b * s.c - n.c * s.b);
  for (const Angles* angles : {&cp, &spread}) {
    if (!angles->found) continue;
    // Both solutions of each set are evaluated without telling minimum from maximum, so this loop
    // adds at most four candidates.
    for (const double theta : {angles->first, angles->second}) {
      const double roll = roll_of(theta);
      QEL_TRY(lift, lift_at(model, {mach, 0, roll}));
      out.candidates[out.candidate_count++] = RollLift{roll, lift};
    }
  }
  return out;
}

// The weakest margin starts from roll 0. Once it has no margin it stays to the end, and a
// candidate without a margin replaces one that has. Example: roll 0 at 1.8 cal and a candidate at
// 1.5 keeps 1.5.
Margin weakest_margin(const AeroModel& model, const MarginLifts& lifts, double cg_station_m) {
  Margin weakest = margin_of(model, {lifts.mach, 0, 0}, lifts.roll_0, cg_station_m);
  for (std::size_t k = 0; k < lifts.candidate_count; ++k) {
    const RollLift& c = lifts.candidates[k];
    const Margin candidate = margin_of(model, {lifts.mach, 0, c.roll_rad}, c.lift, cg_station_m);
    // A weakest without a margin is kept to the end; equal margins keep the earlier.
    if (!weakest.margin_cal) continue;
    if (!candidate.margin_cal || *candidate.margin_cal < *weakest.margin_cal) {
      weakest = candidate;
    }
  }
  return weakest;
}

std::expected<Margin, SimError> weakest_margin(const AeroModel& model, double mach, double cg_station_m) {
  // The lifts are recomputed at this Mach number on every call.
  QEL_TRY(lifts, margin_lifts(model, mach));
  return weakest_margin(model, lifts, cg_station_m);
}

std::expected<Stability, SimError> stability(const AeroModel& model, double time_s,
                                             double height_above_ground_m, double dynamic_pressure_pa,
                                             double cg_station_m, double mach) {
  // The static margin uses the lifts at Mach 0.
  QEL_TRY(static_lifts, margin_lifts(model, 0));
  return stability(model, static_lifts, time_s, height_above_ground_m, dynamic_pressure_pa, cg_station_m,
                   mach);
}

std::expected<Stability, SimError> stability(const AeroModel& model, const MarginLifts& static_lifts,
                                             double time_s, double height_above_ground_m,
                                             double dynamic_pressure_pa, double cg_station_m, double mach) {
  // Passing precomputed mach-0 lifts saves re-evaluating them for each stability point. Only the
  // flight margin is evaluated afresh at the actual Mach number.
  Margin static_margin = weakest_margin(model, static_lifts, cg_station_m);
  QEL_TRY(flight_margin, weakest_margin(model, mach, cg_station_m));
  return Stability{time_s,
                   height_above_ground_m,
                   dynamic_pressure_pa,
                   cg_station_m,
                   model.reference_diameter_m(),
                   std::move(static_margin),
                   std::move(flight_margin)};
}

// A candidate must undercut by more than 1e-12 relative, or cross from non-negative to negative.
// Kept 0 with candidate −1e-15 counts as lower; kept 1.0 with candidate 1.0 − 1e-13 does not. A
// NaN on either side never counts as lower.
bool lower_margin(const std::optional<Peak>& kept, double candidate) {
  if (!kept) return true;
  const double m = kept->value;
  if (std::isnan(m) || std::isnan(candidate)) return false;
  return m - candidate > 1e-12 * std::max(std::fabs(m), 1.0) || (candidate < 0 && m >= 0);
}

void keep_powered(std::optional<Peak>& kept, const Stability& start, const Stability& middle,
                  const Stability& end, const std::optional<Peak>& step_lowest) {
  // Once a NaN is kept it stays. A NaN static margin at any of the three points takes over at
  // once, ahead of the step's lowest.
  if (kept && std::isnan(kept->value)) return;
  for (const Stability* s : {&start, &middle, &end}) {
    const auto& v = s->static_margin.margin_cal;
    if (v && std::isnan(*v)) {
      kept = peak_at(*s, *v);
      return;
    }
  }
  keep_lower_margin(kept, step_lowest);
}

void keep_moment_without_margin(std::optional<Peak>& kept, const Stability& start, const Stability& middle,
                                const Stability& end) {
  // Only points without a static margin contribute their pitch-moment slope, kept as the largest,
  // with NaN taking over.
  for (const Stability* s : {&start, &middle, &end}) {
    if (s->static_margin.margin_cal) continue;
    keep_larger_or_nan(kept, peak_at(*s, s->static_margin.pitch_moment_slope_per_rad));
  }
}

std::optional<Landing> FlightSummary::nose_landing() const {
  // The vehicle's own ground landing comes first; otherwise body 0's landing is used if there is
  // one.
  if (landing) return landing;
  for (const Landing& l : body_landings) {
    if (l.body == std::size_t{0}) return l;
  }
  return std::nullopt;
}

std::expected<Landing, SimError> Landing::at(std::optional<std::size_t> body,
                                             const recovery::BodySample& sample,
                                             const qel_core::earth::Earth& earth) {
  return landing_at(body, sample.time_s, sample.cg_enu_m, sample.cg_velocity_enu_m_s,
                    sample.vertical_speed_m_s, earth);
}

// ---- The observer ----

std::expected<void, SimError> FlightMetrics::step(const FlightStep& step) {
  // On the first step only: a flight starting in free flight or descent with non-positive vertical
  // speed counts as past apogee, and any other first phase records the launch height. Pad steps
  // are counted but not measured.
  const Phase phase = step.phase();
  const double t0 = step.start_s();
  const double t1 = step.end_s();
  QEL_TRY(s0, step.sample(t0));
  if (!last_step_end_s_) {
    if (phase == Phase::Free || phase == Phase::Descent) {
      if (s0.vertical_speed_m_s <= 0) apogee_passed_ = true;
    } else {
      launch_height_m_ = s0.height_above_ground_m;
    }
  }
  ++steps_seen_;
  last_step_end_s_ = t1;
  if (phase == Phase::Pad) return {};

  // The middle and end samples are evaluated only for steps off the pad.
  QEL_TRY(sm, step.sample((t0 + t1) * 0.5));
  QEL_TRY(s1, step.sample(t1));
  QEL_TRY(speed, largest(step, speed_of, s0, sm, s1));
  keep_larger(max_speed_m_s_, speed);
  QEL_TRY(mach, largest(step, mach_of, s0, sm, s1));
  keep_larger(max_mach_, mach);
  // vehicle_max_mach_ holds one entry per stack, and back() is the stack flying now.
  if (vehicle_max_mach_.empty()) vehicle_max_mach_.emplace_back();
  keep_larger(vehicle_max_mach_.back(), mach);
  QEL_TRY(pressure, largest(step, dynamic_pressure_of, s0, sm, s1));
  keep_larger(max_dynamic_pressure_pa_, pressure);
  QEL_TRY(acceleration, largest(step, acceleration_of, s0, sm, s1));
  // Descent accelerations, such as from recovery, are kept apart from the ascent peak.
  keep_larger(phase == Phase::Descent ? max_descent_acceleration_m_s2_ : max_acceleration_m_s2_,
              acceleration);

  // Rail steps record that a rail was flown, which decides whether the first free-flight stability
  // is the rail-exit stability.
  if (phase == Phase::Rail) {
    rail_seen_ = true;
    separated_ = false;
    return {};
  }
  // After apogee or in descent no stability figures are computed.
  if (phase == Phase::Descent || apogee_passed_) {
    separated_ = false;
    return {};
  }
  return free_flight_step(step, s0, sm, s1);
}

std::expected<void, SimError> FlightMetrics::free_flight_step(const FlightStep& step, const Sample& s0,
                                                              const Sample& sm, const Sample& s1) {
  const double t0 = step.start_s();
  const double t1 = step.end_s();
  // The start is set once and is set before count_angle_of_attack dereferences it.
  if (!free_flight_start_s_) free_flight_start_s_ = t0;
  // The last step's end is this one's start, unless a separation changed the vehicle between.
  std::optional<Stability> start;
  if (last_stability_ && !separated_) {
    start = *last_stability_;
  } else {
    QEL_TRY(fresh, step.stability(t0));
    // Only the first fresh stability after a rail is recorded as the rail-exit stability.
    if (!last_stability_ && rail_seen_) rail_exit_stability_ = fresh;
    last_stability_ = fresh;
    start = std::move(fresh);
  }
  QEL_TRY(end, step.stability(t1));
  // The end is evaluated before the middle. Both use the stability figures for the step's own
  // vehicle.
  QEL_TRY(middle, step.stability((t0 + t1) * 0.5));

  count_angle_of_attack(s0, *start);
  count_angle_of_attack(sm, middle);
  count_angle_of_attack(s1, end);

  QEL_TRY(static_lowest, lowest(step, static_of, *start, middle, end));
  keep_lower_margin(min_static_margin_cal_, static_lowest);
  QEL_TRY(flight_lowest, lowest(step, flight_of, *start, middle, end));
  keep_lower_margin(min_flight_margin_cal_, flight_lowest);

  // Written as !(≤ 0) so that a NaN thrust also counts as powered.
  if (!(sm.thrust_n <= 0)) {
    keep_powered(min_powered_static_margin_cal_, *start, middle, end, static_lowest);
    keep_moment_without_margin(max_powered_moment_slope_per_rad_, *start, middle, end);
  }
  // The end figures become the next step's start, and any separation is now accounted for.
  last_stability_ = std::move(end);
  separated_ = false;
  return {};
}

void FlightMetrics::count_angle_of_attack(const Sample& s, const Stability& stability) {
  // Not while the flight is still settling after the rail, nor while the air is too thin or
  // slow to turn the rocket: the normal force at 15° below a fifth of the weight.
  if (!(s.time_s - *free_flight_start_s_ > 1.0)) return;
  const double d = stability.reference_diameter_m;
  // The force is slope × q × reference area × 15° in radians. Example: slope 10, q 1000 Pa, d 0.1
  // m gives ≈ 20.6 N, above 9.8 N for 5 kg, so the point counts.
  const double force = std::fabs(stability.flight_margin.normal_force_slope_per_rad) * s.dynamic_pressure_pa *
                       (pi * (d * d) / 4.0) * 0.2617993877991494;
  if (force < 0.2 * 9.80665 * s.mass_kg) return;
  keep_larger_or_nan(max_angle_of_attack_rad_, peak_at(s, s.angle_of_attack_rad));
}

void FlightMetrics::event(const flight::FlightEvent& event) {
  if (event.kind.is<EventKind::Apogee>()) {
    apogee_passed_ = true;
  } else if (event.kind.is<EventKind::Separation>()) {
    // The stack flown before the separation gets its entry first.
    if (vehicle_max_mach_.empty()) vehicle_max_mach_.emplace_back();
    // Each separation opens a new per-stack Mach entry. separated_ makes the next free-flight step
    // recompute its start stability instead of reusing the last one.
    vehicle_max_mach_.emplace_back();
    separated_ = true;
  }
}

// ---- The summary ----

std::expected<FlightSummary, SimError> FlightMetrics::summary(const flight::FlightResult& result,
                                                              const qel_core::earth::Earth& earth) const {
  // The watcher must have seen exactly the accepted steps and ended no later than the final
  // sample, or the peaks would describe another flight.
  if (steps_seen_ != result.stats.accepted_steps ||
      (last_step_end_s_ && *last_step_end_s_ > result.final_sample.time_s)) {
    return std::unexpected(SimError::domain(steps_quantity, static_cast<double>(steps_seen_)));
  }
  FlightSummary out;
  out.termination = result.termination;
  out.launch_height_m = launch_height_m_;

  // The apogee comes from the first apogee event. Failing that, when the flight ended at a
  // separation, it is taken from body 0's first apogee event.
  if (const flight::FlightEvent* e = first_event<EventKind::Apogee>(result)) {
    out.apogee = Apogee{e->sample.time_s, e->sample.height_above_ground_m, std::nullopt};
  } else if (result.termination == flight::Termination::Separated &&
             first_event<EventKind::Separation>(result) != nullptr) {
    // The flight ended at a separation before apogee: the nose's body flew on to it.
    const auto body0 = std::ranges::find(result.bodies, std::size_t{0}, &recovery::BodyFlight::body);
    if (body0 != result.bodies.end()) {
      const auto apogee = std::ranges::find_if(
          body0->events, [](const recovery::BodyEvent& e) { return e.kind.is<EventKind::Apogee>(); });
      if (apogee != body0->events.end()) {
        out.apogee = Apogee{apogee->sample.time_s, apogee->sample.height_above_ground_m, std::nullopt};
      }
    }
  }
  if (out.apogee && launch_height_m_) {
    out.apogee->gain_m = out.apogee->height_above_ground_m - *launch_height_m_;
  }

  if (const flight::FlightEvent* e = first_event<EventKind::RailExit>(result)) {
    // The rail-exit speed is the speed at the first rail-exit event, stored as a Peak so it
    // carries its time and height.
    out.rail_exit_speed_m_s = peak_at(e->sample, magnitude(e->sample.cg_velocity_enu_m_s));
  }

  out.max_speed_m_s = max_speed_m_s_;
  out.max_mach = max_mach_;
  out.max_dynamic_pressure_pa = max_dynamic_pressure_pa_;
  out.max_acceleration_m_s2 = max_acceleration_m_s2_;
  out.max_descent_acceleration_m_s2 = max_descent_acceleration_m_s2_;
  out.min_static_margin_cal = min_static_margin_cal_;
  out.min_flight_margin_cal = min_flight_margin_cal_;
  out.min_powered_static_margin_cal = min_powered_static_margin_cal_;
  out.max_powered_moment_slope_per_rad = max_powered_moment_slope_per_rad_;
  out.rail_exit_stability = rail_exit_stability_;
  out.max_angle_of_attack_rad = max_angle_of_attack_rad_;

  // The vehicle's own landing exists only for a ground-hit termination.
  if (result.termination == flight::Termination::GroundHit) {
    const Sample& f = result.final_sample;
    QEL_TRY(landing, landing_at(std::nullopt, f.time_s, f.cg_enu_m, f.cg_velocity_enu_m_s,
                                f.vertical_speed_m_s, earth));
    out.landing = std::move(landing);
  }
  // Body landings keep the bodies' order and include only bodies that hit the ground.
  for (const recovery::BodyFlight& body : result.bodies) {
    if (body.termination != flight::Termination::GroundHit) continue;
    QEL_TRY(landing, Landing::at(body.body, body.final_sample, earth));
    out.body_landings.push_back(std::move(landing));
  }
  return out;
}

}  // namespace qel_sim::metrics
