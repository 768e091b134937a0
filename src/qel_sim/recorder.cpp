#include "qel_sim/recorder.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "qel_sim/flight.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::recorder {

namespace {

constexpr std::string_view interval_quantity = "recorder interval";
// Below this a flight would record rows without bound; the Python flight holds the same floor.
constexpr double min_interval_s = 0.001;
// 2^64: grid indices from here on do not fit the counter.
constexpr double index_limit = 18446744073709551616.0;

// How close two times are that count as one row, relative to the time: 8 to 16 units in its
// last place. A grid time k·w and an event at the same round time (a timed device, a motor's
// delay) are each rounded their own way and can miss each other by a unit or two; rows that
// close would make nonsense of a numerical derivative of the columns. Real events do not fall
// this close to a grid time but by that rounding.
constexpr double same_row_fraction = 8 * std::numeric_limits<double>::epsilon();

// Whether a row at t comes after the last row recorded (or is the first), and not so close to it
// that it is the same time rounded otherwise.
bool after(const std::optional<double>& last_time_s, double t) {
  return !last_time_s || t - *last_time_s > same_row_fraction * std::abs(t);
}

// "a recorder channel numbered above N", N the last channel's number. The error holds a view of
// constant text, so the text is made when the program is compiled, from the channel count.
struct ConstantText {
  std::array<char, 64> chars{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {chars.data(), size}; }
};
constexpr ConstantText numbered_above = [] {
  ConstantText text;
  for (const char c : std::string_view("a recorder channel numbered above ")) text.chars[text.size++] = c;
  char digits[20]{};
  std::size_t n = 0;
  for (std::size_t last = channel_count - 1; n == 0 || last != 0; last /= 10) {
    digits[n++] = static_cast<char>('0' + last % 10);
  }
  while (n > 0) text.chars[text.size++] = digits[--n];
  return text;
}();

void push3(const Eigen::Vector3d& v, std::vector<double>& row) {
  row.push_back(v[0]);
  row.push_back(v[1]);
  row.push_back(v[2]);
}

struct Columns {
  std::string_view prefix;  // empty: a single named column
  std::string_view unit;
  bool enu = true;  // east, north, up; else x, y, z
};

Columns columns_of(Channel channel) {
  switch (channel) {
    case Channel::Position:
      return {"position", "m"};
    case Channel::Velocity:
      return {"velocity", "m_s"};
    case Channel::BodyRate:
      return {"body_rate", "rad_s", false};
    case Channel::Cg:
      return {"cg", "m"};
    case Channel::Acceleration:
      return {"acceleration", "m_s2"};
    default:
      return {};
  }
}

std::string_view single_column(Channel channel) {
  switch (channel) {
    case Channel::Time:
      return "time_s";
    case Channel::HeightAboveGround:
      return "height_above_ground_m";
    case Channel::VerticalSpeed:
      return "vertical_speed_m_s";
    case Channel::Airspeed:
      return "airspeed_m_s";
    case Channel::Mach:
      return "mach";
    case Channel::AngleOfAttack:
      return "angle_of_attack_rad";
    case Channel::DynamicPressure:
      return "dynamic_pressure_pa";
    case Channel::AxialCoefficient:
      return "axial_coefficient";
    case Channel::Thrust:
      return "thrust_n";
    case Channel::Mass:
      return "mass_kg";
    case Channel::RecoveryDragArea:
      return "recovery_drag_area_m2";
    default:
      return {};
  }
}

}  // namespace

void push(Channel channel, const Sample& s, std::vector<double>& row) {
  switch (channel) {
    case Channel::Time:
      row.push_back(s.time_s);
      return;
    case Channel::Position:
      push3(s.state.position_enu_m, row);
      return;
    case Channel::Velocity:
      push3(s.state.velocity_enu_m_s, row);
      return;
    case Channel::Attitude: {
      // The state keeps the quaternion as integrated; the record shows the rotation it means.
      const Eigen::Vector4d& q = s.state.attitude;
      const double scale = 1.0 / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      for (int i = 0; i < 4; ++i) row.push_back(q[i] * scale);
      return;
    }
    case Channel::BodyRate:
      push3(s.state.body_rate_rad_s, row);
      return;
    case Channel::Cg:
      push3(s.cg_enu_m, row);
      return;
    case Channel::HeightAboveGround:
      row.push_back(s.height_above_ground_m);
      return;
    case Channel::VerticalSpeed:
      row.push_back(s.vertical_speed_m_s);
      return;
    case Channel::Acceleration:
      push3(s.acceleration_enu_m_s2, row);
      return;
    case Channel::Airspeed:
      row.push_back(s.airspeed_m_s);
      return;
    case Channel::Mach:
      row.push_back(s.mach);
      return;
    case Channel::AngleOfAttack:
      row.push_back(s.angle_of_attack_rad);
      return;
    case Channel::DynamicPressure:
      row.push_back(s.dynamic_pressure_pa);
      return;
    case Channel::AxialCoefficient:
      row.push_back(s.axial_coefficient);
      return;
    case Channel::Thrust:
      row.push_back(s.thrust_n);
      return;
    case Channel::Mass:
      row.push_back(s.mass_kg);
      return;
    case Channel::RecoveryDragArea:
      row.push_back(s.recovery_drag_area_m2);
      return;
  }
}

std::vector<std::string> columns(Channel channel) {
  if (channel == Channel::Attitude) return {"attitude_w", "attitude_x", "attitude_y", "attitude_z"};
  const Columns c = columns_of(channel);
  if (c.prefix.empty()) return {std::string(single_column(channel))};
  static constexpr std::string_view enu[] = {"east", "north", "up"};
  static constexpr std::string_view xyz[] = {"x", "y", "z"};
  std::vector<std::string> out;
  for (const std::string_view axis : c.enu ? enu : xyz) {
    std::string name(c.prefix);
    name += '_';
    name += axis;
    name += '_';
    name += c.unit;
    out.push_back(std::move(name));
  }
  return out;
}

// ---- Recorder ----

std::expected<Recorder, SimError> Recorder::create(std::span<const std::uint8_t> channels,
                                                   std::optional<double> interval_s) {
  // Written so that NaN fails too.
  if (interval_s && !(std::isfinite(*interval_s) && *interval_s >= min_interval_s)) {
    return std::unexpected(SimError::domain(interval_quantity, *interval_s));
  }
  Recorder r;
  r.interval_s_ = interval_s;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channels[i] >= channel_count) {
      return std::unexpected(SimError::Unsupported{numbered_above.view()});
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (channels[j] == channels[i]) {
        return std::unexpected(SimError::Unsupported{"a recorder channel listed twice"});
      }
    }
    r.channels_.push_back(static_cast<Channel>(channels[i]));
  }
  r.scratch_.reserve(max_columns);
  for (const Channel c : r.channels_) {
    r.scratch_.clear();
    push(c, Sample{}, r.scratch_);
    r.series_.resize(r.series_.size() + r.scratch_.size());
  }
  return r;
}

void Recorder::record(const Sample& sample) {
  scratch_.clear();
  for (const Channel c : channels_) push(c, sample, scratch_);
  for (std::size_t i = 0; i < series_.size(); ++i) series_[i].push_back(scratch_[i]);
  ++samples_recorded_;
  last_time_s_ = sample.time_s;
}

std::expected<void, SimError> Recorder::record_at(const FlightStep& step, double t) {
  QEL_TRY(sample, step.sample(t));
  record(sample);
  return {};
}

std::expected<void, SimError> Recorder::step(const FlightStep& step) {
  if (!interval_s_) {
    if (samples_recorded_ == 0) {
      QEL_TRY_VOID(record_at(step, step.start_s()));
    }
    return record_at(step, step.end_s());
  }
  const double w = *interval_s_;
  const double c = std::ceil(step.start_s() / w);
  // Converting a grid index beyond the counter's range would be undefined.
  if (!(std::isfinite(c) && c < index_limit)) {
    return std::unexpected(SimError::domain(interval_quantity, w));
  }
  if (c > static_cast<double>(next_multiple_)) next_multiple_ = static_cast<std::uint64_t>(c);
  // Every grid time is k·w afresh, so rounding does not pile up over a long flight.
  while (static_cast<double>(next_multiple_) * w <= step.end_s()) {
    const double at = static_cast<double>(next_multiple_) * w;
    // A row may already stand at this time: the events at launch are recorded before the first
    // step, and an event may have fallen on this grid time. No time is recorded twice, nor
    // before the last row.
    if (after(last_time_s_, at)) {
      QEL_TRY_VOID(record_at(step, at));
    }
    ++next_multiple_;
  }
  return {};
}

void Recorder::event(const flight::FlightEvent& event) {
  // Without an interval every step's end is kept, and a step cut at an event ends there.
  if (!interval_s_) return;
  if (after(last_time_s_, event.sample.time_s)) record(event.sample);
}

std::vector<std::string> Recorder::columns() const {
  std::vector<std::string> out;
  out.reserve(series_.size());
  for (const Channel c : channels_) {
    for (std::string& name : recorder::columns(c)) out.push_back(std::move(name));
  }
  return out;
}

std::vector<double> Recorder::row(std::size_t index) const {
  std::vector<double> out;
  if (index >= samples_recorded_) return out;
  out.reserve(series_.size());
  for (const std::vector<double>& s : series_) out.push_back(s[index]);
  return out;
}

// ---- Pair ----

std::expected<void, SimError> PairObserver::step(const FlightStep& step) {
  QEL_TRY_VOID(metrics_->step(step));
  return other_->step(step);
}

void PairObserver::event(const flight::FlightEvent& event) {
  metrics_->event(event);
  other_->event(event);
}

}  // namespace qel_sim::recorder
