/*
 * Checks recovery devices, finds their drag areas and works out the trigger times that are known
 * before flight; during flight a Run keeps each device's state. plan comes first: it rejects
 * releases across bodies and release cycles, checks every device, and gives each device its known
 * trigger time or none. In flight, Run::trigger schedules a deployment after the device's lag.
 * Run::deploy then opens the device, sets its fill time and releases the devices it frees once it
 * is fully open. Run::drag_area_m2 and Run::hung_before read that state at any time. The
 * Separation helpers decide from motor ignitions and burn times whether the stages up to a
 * boundary are still powered.
 */
#include "qel_sim/recovery.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "qel_json/typed.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::recovery {

namespace {

// Kept in CanopyType's order: to_string uses a value's enum number as its index here, and
// json_rule pairs each index with its enumerator.
constexpr std::array<std::string_view, 13> canopy_names = {
    "flat_circular",         "conical",       "biconical", "triconical", "extended_skirt10_flat",
    "extended_skirt14_full", "hemispherical", "annular",   "cross",      "flat_ribbon",
    "conical_ribbon",        "ringslot",      "ringsail"};

bool finite_positive(double x) { return std::isfinite(x) && x > 0; }
bool finite_not_negative(double x) { return std::isfinite(x) && x >= 0; }

// Builds the error so that functions returning any std::expected can return it directly.
std::unexpected<SimError> domain(std::string_view quantity, double value) {
  return std::unexpected(SimError::domain(quantity, value));
}
// An index is reported as the error's numeric value.
double index_value(std::size_t i) { return static_cast<double>(i); }

// Carruthers and Filippone's fit C_D = c·AR^e at one streamer area.
struct StreamerFit {
  double area_m2;
  double c;
  double e;
  // The exponents are negative, so the coefficient falls as the aspect ratio grows; e.g. the first
  // fit at aspect ratio 4 gives 0.561·4^-0.48 ≈ 0.288.
  double at(double aspect_ratio) const { return c * std::pow(aspect_ratio, e); }
};
// Ordered by rising area; the clamping and bracketing below depend on that order.
constexpr std::array<StreamerFit, 3> streamer_fits = {
    StreamerFit{0.025, 0.561, -0.48}, StreamerFit{0.05, 0.6514, -0.6075}, StreamerFit{0.075, 0.405, -0.494}};

// With a fabric density the density correlation is used; e.g. 0.07 kg/m², 2 m by 0.1 m gives
// 0.034·0.095/0.105·1.5 ≈ 0.0461, so about 0.0092 m². Otherwise the area fits are used, clamped to
// the end fits outside 0.025 to 0.075 m².
double streamer_drag_area_m2(const DeviceDrag::Streamer& s) {
  const double area = s.length_m * s.width_m;
  double cd = 0;
  if (s.fabric_density_kg_m2) {
    cd = 0.034 * (*s.fabric_density_kg_m2 + 0.025) / 0.105 * (s.length_m + 1) / s.length_m;
  } else {
    const double ar = s.length_m / s.width_m;
    if (area <= streamer_fits[0].area_m2) {
      cd = streamer_fits[0].at(ar);
    } else if (area >= streamer_fits[2].area_m2) {
      cd = streamer_fits[2].at(ar);
    } else {
      // Blended by the logarithm of the area between the two fits around it.
      const StreamerFit& lo = area <= streamer_fits[1].area_m2 ? streamer_fits[0] : streamer_fits[1];
      const StreamerFit& hi = area <= streamer_fits[1].area_m2 ? streamer_fits[1] : streamer_fits[2];
      const double f_lo = lo.at(ar);
      const double f_hi = hi.at(ar);
      cd = f_lo + std::log(area / lo.area_m2) / std::log(hi.area_m2 / lo.area_m2) * (f_hi - f_lo);
    }
  }
  return cd * area;
}

// E.g. 0.01 m² of side and 0.005 m² of fin give 0.0056 + 0.0071 = 0.0127 m².
double tumbling_area_m2(double side_area_m2, double fin_area_m2) {
  return 0.56 * side_area_m2 + 1.42 * fin_area_m2;
}

// The known time of a trigger that counts from a motor's burnout, once its ignition is known.
std::optional<double> after_burnout_s(const PlacedMotor& motor,
                                      std::span<const std::optional<double>> ignitions_s, std::size_t index,
                                      double delay_s) {
  // No time while the motor's ignition is unknown. E.g. ignition at 0 s, a 1.6 s burn and a 5 s
  // delay give 6.6 s.
  if (index >= ignitions_s.size() || !ignitions_s[index]) return std::nullopt;
  return *ignitions_s[index] + burn_time_s(motor) + delay_s;
}

// A canopy returns after its own checks. A streamer, a tumbling body and a plain drag area all
// reach the shared drag-area check at the end. The negated comparisons also reject NaN.
std::expected<void, SimError> check_drag(const DeviceDrag& drag) {
  if (const auto* s = drag.as<DeviceDrag::Streamer>()) {
    if (!finite_positive(s->length_m)) return domain("streamer length, m", s->length_m);
    if (!finite_positive(s->width_m)) return domain("streamer width, m", s->width_m);
    if (s->fabric_density_kg_m2 && !finite_not_negative(*s->fabric_density_kg_m2)) {
      return domain("streamer fabric surface density, kg/m²", *s->fabric_density_kg_m2);
    }
    const double ar = s->length_m / s->width_m;
    if (!(ar >= 1)) {
      return domain(
          "streamer aspect ratio, length over width (Carruthers and Filippone fit 3.3 to 30, and "
          "both correlations are meaningless below 1)",
          ar);
    }
  } else if (const auto* t = drag.as<DeviceDrag::Tumbling>()) {
    if (!finite_not_negative(t->side_area_m2)) {
      return domain("tumbling body side profile area, m²", t->side_area_m2);
    }
    if (!finite_not_negative(t->fin_area_m2)) {
      return domain("tumbling effective fin area, m²", t->fin_area_m2);
    }
    const double expected = tumbling_area_m2(t->side_area_m2, t->fin_area_m2);
    // The stored area must match what DeviceDrag::tumbling computes from the two areas. The
    // tolerance is relative, 1e-9, and is absolute below an area of 1, so a hand-built Tumbling
    // with a different area fails.
    if (!(std::abs(t->drag_area_m2 - expected) <= 1e-9 * std::fmax(std::abs(t->drag_area_m2), 1.0))) {
      return domain("tumbling drag area against its body and fin areas (build one with DeviceDrag::tumbling)",
                    t->drag_area_m2);
    }
  } else if (const auto* c = drag.as<DeviceDrag::Canopy>()) {
    // The coefficient must lie in (0, 2].
    if (!finite_positive(c->drag_coefficient) || !(c->drag_coefficient <= 2)) {
      return domain("canopy drag coefficient on the nominal area (0 to 2]", c->drag_coefficient);
    }
    const double area = drag.drag_area_m2();
    if (!finite_positive(area)) return domain("recovery device drag area, m²", area);
    if (!finite_positive(c->diameter_m)) return domain("canopy nominal diameter, m", c->diameter_m);
    return {};
  }
  const double area = drag.drag_area_m2();
  if (!finite_positive(area)) return domain("recovery device drag area, m²", area);
  return {};
}

// index and device_count are there for released_by, which must name another device that exists. A
// fill constant needs a canopy because deploy turns it into a time through the diameter. The
// growth exponent is checked only when filling is not instant, since drag_area_m2 uses 1 for an
// instant fill.
std::expected<void, SimError> check_device(const Device& d, std::size_t index, std::size_t device_count) {
  QEL_TRY_VOID(check_drag(d.drag));
  if (!finite_not_negative(d.lag_s)) return domain("recovery device lag, s", d.lag_s);
  if (const auto* f = d.fill.as<Fill::FillTime>()) {
    if (!finite_not_negative(f->time_s)) return domain("canopy filling time, s", f->time_s);
  } else if (const auto* k = d.fill.as<Fill::FillConstant>()) {
    if (!finite_positive(k->constant)) return domain("canopy fill constant", k->constant);
    if (!d.drag.is<DeviceDrag::Canopy>()) {
      return domain("canopy fill constant without a nominal diameter (give a canopy, or a filling time)",
                    k->constant);
    }
  }
  if (!d.fill.is<Fill::Instant>() && !finite_positive(d.growth_exponent)) {
    return domain("canopy drag-area growth exponent", d.growth_exponent);
  }
  // A height trigger must be positive; a time trigger may be 0.
  if (const auto* h = d.trigger.as<Trigger::Height>()) {
    if (!finite_positive(h->height_m)) {
      return domain("deployment height above the launch site, m", h->height_m);
    }
  } else if (const auto* t = d.trigger.as<Trigger::Time>()) {
    if (!finite_not_negative(t->time_s)) return domain("deployment time after launch, s", t->time_s);
  }
  if (d.released_by && (*d.released_by >= device_count || *d.released_by == index)) {
    return domain("index of the device that releases this one", index_value(*d.released_by));
  }
  return {};
}

}  // namespace

std::string to_string(CanopyType type) { return std::string(canopy_names[static_cast<std::size_t>(type)]); }

// Builds a drag area that check_drag accepts, because it is computed as the check computes it.
DeviceDrag DeviceDrag::tumbling(double side_area_m2, double fin_area_m2) {
  return Tumbling{tumbling_area_m2(side_area_m2, fin_area_m2), side_area_m2, fin_area_m2};
}

// A canopy's area is its coefficient times the nominal area πd²/4; e.g. d = 1 m and C_D = 0.8 give
// about 0.628 m².
double DeviceDrag::drag_area_m2() const {
  struct Area {
    double operator()(const DragArea& d) const { return d.drag_area_m2; }
    double operator()(const Streamer& s) const { return streamer_drag_area_m2(s); }
    double operator()(const Tumbling& t) const { return t.drag_area_m2; }
    double operator()(const Canopy& c) const {
      return c.drag_coefficient * (std::numbers::pi * c.diameter_m * c.diameter_m / 4);
    }
  };
  return std::visit(Area{}, variant_);
}

double burn_time_s(const PlacedMotor& motor) {
  const auto& curve = motor.mounted.motor->curve();
  // A motor with an empty thrust curve counts as burning for zero seconds.
  return curve.size() == 0 ? 0.0 : curve.burn_time_s();
}

// Only time, motor-delay and burnout triggers can be fixed before flight. The last two also give
// none while the motor's ignition is unknown. A bad motor index or a missing or invalid delay is
// an error.
std::expected<std::optional<double>, SimError> trigger_time_s(
    const Trigger& trigger, std::span<const PlacedMotor> motors,
    std::span<const std::optional<double>> ignitions_s) {
  if (const auto* t = trigger.as<Trigger::Time>()) {
    if (!finite_not_negative(t->time_s)) return domain("deployment time after launch, s", t->time_s);
    return t->time_s;
  }
  if (const auto* m = trigger.as<Trigger::MotorDelay>()) {
    if (m->motor >= motors.size()) {
      return domain("index of the motor whose delay fires a device", index_value(m->motor));
    }
    const PlacedMotor& motor = motors[m->motor];
    // A mounted delay with no value in seconds is treated like no delay at all.
    const std::optional<double> delay = motor.mounted.delay ? motor.mounted.delay->seconds() : std::nullopt;
    if (!delay) {
      return domain(
          "the motor firing a device has no ejection delay in seconds (it is plugged, or its "
          "delay is unset)",
          index_value(m->motor));
    }
    if (!finite_not_negative(*delay)) return domain("motor ejection delay, s", *delay);
    return after_burnout_s(motor, ignitions_s, m->motor, *delay);
  }
  if (const auto* b = trigger.as<Trigger::Burnout>()) {
    if (b->motor >= motors.size()) {
      return domain("index of the motor whose burnout a trigger counts from", index_value(b->motor));
    }
    if (!finite_not_negative(b->delay_s)) return domain("delay after a motor's burnout, s", b->delay_s);
    return after_burnout_s(motors[b->motor], ignitions_s, b->motor, b->delay_s);
  }
  return std::nullopt;  // apogee and height depend on the flight
}

std::expected<std::optional<double>, SimError> Trigger::known_time_s(const Assembly& assembly) const {
  const auto ignitions = qel_design::config::ignition_times_s(assembly.motors, true, {});
  return trigger_time_s(*this, assembly.motors, ignitions);
}

// The first two passes skip an out-of-range released_by; the third pass rejects it through
// check_device. The result has one entry per device, in device order.
std::expected<Plan, SimError> plan(std::span<const Device> devices, std::span<const PlacedMotor> motors,
                                   std::span<const std::optional<double>> ignitions_s) {
  const std::size_t n = devices.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& by = devices[i].released_by;
    if (by && *by < n && devices[*by].body != devices[i].body) {
      return domain(
          "release across a separation (a device can only be released by one on its own body); "
          "index of the released device",
          index_value(i));
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = i;
    // Bounding the walk to n + 1 hops ends chains that run into a cycle not through i. E.g. if 0
    // is released by 1, 1 by 2 and 2 by 1, the walk from 0 never returns to 0; the cycle is
    // reported when the walk starts from 1.
    for (std::size_t step = 0; step <= n; ++step) {
      const auto& by = devices[j].released_by;
      if (!by || *by >= n) break;
      j = *by;
      if (j == i) {
        return domain(
            "recovery device releases run in a cycle, so every one of them could be released at "
            "once; index of a device in the cycle",
            index_value(i));
      }
    }
  }
  Plan known;
  known.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    QEL_TRY_VOID(check_device(devices[i], i, n));
    QEL_TRY(time, trigger_time_s(devices[i].trigger, motors, ignitions_s));
    known.push_back(time);
  }
  return known;
}

// The callback gives t_s for the boundary stage and nothing for any other stage; the resulting
// ignitions are tested at that same t_s.
bool Separation::powered_at(const Assembly& assembly, double t_s) const {
  const std::size_t boundary = stage_boundary;
  const auto ignitions = qel_design::config::ignition_times_s(
      assembly.motors, true, [boundary, t_s](std::size_t stage) -> std::optional<double> {
        if (stage == boundary) return t_s;
        return std::nullopt;
      });
  return powered_with(assembly.motors, ignitions, t_s);
}

// Motors without an ignition time are skipped, and only as many entries as both spans hold are
// compared. E.g. ignition at 2 s with a 1.5 s burn is powered for t < 3.5 s.
bool Separation::powered_with(std::span<const PlacedMotor> motors,
                              std::span<const std::optional<double>> ignitions_s, double t_s) const {
  const std::size_t count = std::min(motors.size(), ignitions_s.size());
  for (std::size_t k = 0; k < count; ++k) {
    const PlacedMotor& motor = motors[k];
    if (motor.stage <= stage_boundary && ignitions_s[k] && t_s < *ignitions_s[k] + burn_time_s(motor)) {
      return true;
    }
  }
  return false;
}

// Returns one past the index of the first separation whose boundary is below the stage, or 0 if
// there is none. E.g. boundaries [1, 0] put stage 2 on body 1, stage 1 on body 2 and stage 0 on
// body 0, so the order of the separations matters.
std::size_t Separation::body_of(std::span<const Separation> separations, std::size_t stage) {
  for (std::size_t k = 0; k < separations.size(); ++k) {
    if (separations[k].stage_boundary < stage) return k + 1;
  }
  return 0;
}

// The index i in the other methods must be below this count and name the same device in their
// devices span.
Run Run::create(std::size_t device_count) {
  Run run;
  run.runs_.resize(device_count);
  return run;
}

// Returns the deployment time; e.g. a 1.5 s lag triggered at 10 s deploys at 11.5 s.
double Run::trigger(std::span<const Device> devices, std::size_t i, double t_s) {
  DeviceRun& r = runs_[i];
  r.triggered = true;
  r.trigger_time_s = t_s;
  r.deployment_scheduled = true;
  r.deployment_time_s = t_s + devices[i].lag_s;
  return r.deployment_time_s;
}

// The fill time comes from a FillTime, or is the fill constant times the diameter over the
// airspeed. E.g. a constant of 4, 1.2 m and 30 m/s give 0.16 s. It stays 0 when the airspeed is
// not positive. Devices released by this one go at full opening, and a release time already set is
// kept.
double Run::deploy(std::span<const Device> devices, std::size_t i, double t_s, double airspeed_m_s) {
  const Device& device = devices[i];
  double fill_s = 0;
  if (const auto* f = device.fill.as<Fill::FillTime>()) {
    fill_s = f->time_s;
  } else if (const auto* k = device.fill.as<Fill::FillConstant>()) {
    const auto* canopy = device.drag.as<DeviceDrag::Canopy>();
    if (canopy != nullptr && airspeed_m_s > 0) fill_s = k->constant * canopy->diameter_m / airspeed_m_s;
  }
  DeviceRun& r = runs_[i];
  r.open = true;
  r.opening_time_s = t_s;
  r.fill_time_s = fill_s;
  r.drag_area_m2 = device.drag.drag_area_m2();
  const double full_s = t_s + fill_s;
  for (std::size_t j = 0; j < devices.size(); ++j) {
    if (devices[j].released_by == i && !runs_[j].released) {
      runs_[j].released = true;
      runs_[j].release_time_s = full_s;
    }
  }
  return full_s;
}

// Lists, in that order, the deployment, full-opening and release times that have been set, leaving
// out any that are not finite.
std::vector<double> Run::times_of(std::size_t i) const {
  const DeviceRun& r = runs_[i];
  std::vector<double> times;
  auto keep = [&times](double t) {
    if (std::isfinite(t)) times.push_back(t);
  };
  if (r.deployment_scheduled) keep(r.deployment_time_s);
  if (r.open) keep(r.opening_time_s + r.fill_time_s);
  if (r.released) keep(r.release_time_s);
  return times;
}

// With no device contributing, the result stays -0.0, which compares equal to 0.
double Run::drag_area_m2(std::span<const Device> devices, double t_s, std::optional<std::size_t> body) const {
  double sum = -0.0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const DeviceRun& r = runs_[i];
    const Device& device = devices[i];
    if (!r.open || (r.released && t_s >= r.release_time_s)) continue;
    if (body && device.body != *body) continue;
    double g = 1;
    if (t_s < r.opening_time_s) {
      g = 0;
    } else if (r.fill_time_s > 0) {
      // The area grows as x^n over the fill; e.g. a 0.5 s fill with exponent 2, 0.25 s after
      // opening, gives x = 0.5 and a factor of 0.25.
      const double x = std::fmin((t_s - r.opening_time_s) / r.fill_time_s, 1.0);
      const double n = device.fill.is<Fill::Instant>() ? 1.0 : device.growth_exponent;
      g = n == 1 ? x : n == 2 ? x * x : std::pow(x, n);
    }
    sum += r.drag_area_m2 * g;
  }
  return sum;
}

bool Run::hung_before(std::span<const Device> devices, double t_s, std::optional<std::size_t> body) const {
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const DeviceRun& r = runs_[i];
    const Device& device = devices[i];
    if (device.drag.is<DeviceDrag::Tumbling>() || (body && device.body != *body)) continue;
    // The comparisons are strict, so a device opening exactly at t_s, or released exactly then,
    // does not change the answer.
    if (r.open && r.opening_time_s < t_s && !(r.released && r.release_time_s < t_s)) return true;
  }
  return false;
}

// Reads and writes canopy types by the names in canopy_names, each paired by index with its
// enumerator.
static auto json_rule(qel_json::typed::For<CanopyType>) {
  using namespace qel_json::typed;
  return unit_enum<CanopyType>(
      unit_value(canopy_names[0], CanopyType::FlatCircular), unit_value(canopy_names[1], CanopyType::Conical),
      unit_value(canopy_names[2], CanopyType::Biconical), unit_value(canopy_names[3], CanopyType::Triconical),
      unit_value(canopy_names[4], CanopyType::ExtendedSkirt10Flat),
      unit_value(canopy_names[5], CanopyType::ExtendedSkirt14Full),
      unit_value(canopy_names[6], CanopyType::Hemispherical),
      unit_value(canopy_names[7], CanopyType::Annular), unit_value(canopy_names[8], CanopyType::Cross),
      unit_value(canopy_names[9], CanopyType::FlatRibbon),
      unit_value(canopy_names[10], CanopyType::ConicalRibbon),
      unit_value(canopy_names[11], CanopyType::Ringslot), unit_value(canopy_names[12], CanopyType::Ringsail));
}

}  // namespace qel_sim::recovery

QEL_JSON_RULE_DEFINE(qel_sim::recovery::CanopyType)
