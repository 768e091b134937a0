#pragma once
// What watches a flight while it is integrated: the observer interfaces, the vehicle's sample,
// and the recorder that keeps chosen quantities at every step or on a time grid.
#include <Eigen/Core>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qel_sim/dynamics.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/state.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::flight {
struct FlightEvent;
}
namespace qel_sim::metrics {
struct Stability;
class FlightMetrics;
}  // namespace qel_sim::metrics

namespace qel_sim::recorder {

using error::SimError;

// The vehicle at one time: its state and what one evaluation of it there gives.
struct Sample {
  double time_s = 0;
  dynamics::Phase phase = dynamics::Phase::Pad;
  state::State state;
  Eigen::Vector3d cg_enu_m = Eigen::Vector3d::Zero();
  Eigen::Vector3d cg_velocity_enu_m_s = Eigen::Vector3d::Zero();
  double height_above_ground_m = 0;
  double vertical_speed_m_s = 0;
  // The body origin's, as in the derivative; not the centre of gravity's.
  Eigen::Vector3d acceleration_enu_m_s2 = Eigen::Vector3d::Zero();
  double airspeed_m_s = 0;
  double mach = 0;
  double angle_of_attack_rad = 0;
  double dynamic_pressure_pa = 0;
  double axial_coefficient = 0;
  double thrust_n = 0;
  double mass_kg = 0;
  double recovery_drag_area_m2 = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// One committed step of the main flight, read through its continuous solution.
class FlightStep {
 public:
  virtual ~FlightStep() = default;
  // The phase the whole step was flown in.
  virtual dynamics::Phase phase() const = 0;
  virtual double start_s() const = 0;
  // The event's time when the step was cut short at an event.
  virtual double end_s() const = 0;
  virtual state::State state_at(double t) const = 0;
  virtual std::expected<Sample, SimError> sample(double t) const = 0;
  virtual std::expected<metrics::Stability, SimError> stability(double t) const = 0;
};

// Sees every committed step of the main flight in time order, and its events in order. It
// cannot change the flight; failing a step stops it.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual std::expected<void, SimError> step(const FlightStep& step) = 0;
  virtual void event(const flight::FlightEvent& event) = 0;
};

// Watches nothing.
class NullObserver final : public Observer {
 public:
  std::expected<void, SimError> step(const FlightStep&) override { return {}; }
  void event(const flight::FlightEvent&) override {}
};

// Shows each step and event to the metrics first, then to the other observer. A step the
// metrics fail is never shown to the other. Both are the caller's and outlive the pair.
class PairObserver final : public Observer {
 public:
  PairObserver(metrics::FlightMetrics& metrics, Observer& other) : metrics_(&metrics), other_(&other) {}
  std::expected<void, SimError> step(const FlightStep& step) override;
  void event(const flight::FlightEvent& event) override;

 private:
  metrics::FlightMetrics* metrics_;
  Observer* other_;
};

// The recordable quantities, numbered 0 to 16.
enum class Channel : std::uint8_t {
  Time,
  Position,
  Velocity,
  Attitude,
  BodyRate,
  Cg,
  HeightAboveGround,
  VerticalSpeed,
  Acceleration,
  Airspeed,
  Mach,
  AngleOfAttack,
  DynamicPressure,
  AxialCoefficient,
  Thrust,
  Mass,
  RecoveryDragArea,
};

// How many values the channel records: four for the attitude, three for each vector, one for
// each scalar; none for a number that is no channel. It names every channel and has no default,
// so a channel added without its count stops the build (-Werror=switch).
constexpr std::size_t value_count(Channel channel) {
  switch (channel) {
    case Channel::Attitude:
      return 4;
    case Channel::Position:
    case Channel::Velocity:
    case Channel::BodyRate:
    case Channel::Cg:
    case Channel::Acceleration:
      return 3;
    case Channel::Time:
    case Channel::HeightAboveGround:
    case Channel::VerticalSpeed:
    case Channel::Airspeed:
    case Channel::Mach:
    case Channel::AngleOfAttack:
    case Channel::DynamicPressure:
    case Channel::AxialCoefficient:
    case Channel::Thrust:
    case Channel::Mass:
    case Channel::RecoveryDragArea:
      return 1;
  }
  return 0;
}

// The channels are numbered from 0 without gaps: the first number that is none ends them.
inline constexpr std::size_t channel_count = [] {
  std::size_t count = 0;
  while (value_count(static_cast<Channel>(count)) != 0) ++count;
  return count;
}();
// Every channel, in channel order: what a recording of everything asks for.
inline constexpr std::array<std::uint8_t, channel_count> all_channels = [] {
  std::array<std::uint8_t, channel_count> channels{};
  for (std::size_t c = 0; c < channel_count; ++c) channels[c] = static_cast<std::uint8_t>(c);
  return channels;
}();
// Every channel's columns together.
inline constexpr std::size_t max_columns = [] {
  std::size_t columns = 0;
  for (std::size_t c = 0; c < channel_count; ++c) columns += value_count(static_cast<Channel>(c));
  return columns;
}();

// Appends the channel's 1, 3 or 4 values to the row. The attitude is written with unit norm.
void push(Channel channel, const Sample& sample, std::vector<double>& row);
// The channel's column names.
std::vector<std::string> columns(Channel channel);

// Keeps the chosen channels at every step's end (and the first step's start), or at each
// multiple of an interval and at each event; an event and a multiple that are one time rounded
// two ways share the first one's row. Values are kept by column, so recording grows
// each column and makes nothing per row.
class Recorder final : public Observer {
 public:
  // Channel numbers 0 to 16, each at most once, in the order of the columns; an interval of at
  // least 0.001 s and finite, or none to record every step.
  static std::expected<Recorder, SimError> create(std::span<const std::uint8_t> channels,
                                                  std::optional<double> interval_s);

  std::expected<void, SimError> step(const FlightStep& step) override;
  void event(const flight::FlightEvent& event) override;

  // Appends one row.
  void record(const Sample& sample);

  // The names of every column, channel by channel.
  std::vector<std::string> columns() const;
  std::size_t column_count() const { return series_.size(); }
  // The rows recorded, one per recorded sample (a recorder of no channels has empty rows).
  std::uint64_t row_count() const { return samples_recorded_; }
  // One column's values, a value per row; empty beyond the last column.
  std::span<const double> column(std::size_t index) const {
    return index < series_.size() ? std::span<const double>(series_[index]) : std::span<const double>();
  }
  // One row's values, in column order; empty beyond the last row.
  std::vector<double> row(std::size_t index) const;

  const std::optional<double>& interval_s() const { return interval_s_; }
  const std::optional<double>& last_time_s() const { return last_time_s_; }
  const std::vector<Channel>& channels() const { return channels_; }
  std::uint64_t next_multiple() const { return next_multiple_; }
  std::uint64_t samples_recorded() const { return samples_recorded_; }

 private:
  Recorder() = default;

  std::expected<void, SimError> record_at(const FlightStep& step, double t);

  std::optional<double> interval_s_;
  std::optional<double> last_time_s_;
  std::vector<Channel> channels_;
  std::vector<std::vector<double>> series_;  // one per column
  std::vector<double> scratch_;              // one row, its room kept
  std::uint64_t next_multiple_ = 0;
  std::uint64_t samples_recorded_ = 0;
};

// Compact JSON, every field always written; a number that is not finite is null.
void write_json(qel_json::writer::Sink& sink, const Sample& sample);

}  // namespace qel_sim::recorder
