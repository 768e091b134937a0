#pragma once
// Recovery devices: their drag, what fires them, the checks a device list passes before a
// flight with the trigger times known then, and the per-flight record of each device's
// trigger, deployment, filling and release. Also the stage separations as values, and the
// records of a separated body's flight.
#include <Eigen/Core>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_core/alternatives.hpp"
#include "qel_design/config.hpp"
#include "qel_json/rule.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/flight/kinds.hpp"
#include "qel_sim/integrator/stats.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::recovery {

using error::SimError;
using qel_design::config::Assembly;
using qel_design::config::PlacedMotor;

// Descriptive only: the drag of a canopy comes from its drag coefficient.
enum class CanopyType {
  FlatCircular,
  Conical,
  Biconical,
  Triconical,
  ExtendedSkirt10Flat,
  ExtendedSkirt14Full,
  Hemispherical,
  Annular,
  Cross,
  FlatRibbon,
  ConicalRibbon,
  Ringslot,
  Ringsail,
};
// "flat_circular", "conical", …
std::string to_string(CanopyType type);

class DeviceDrag : public qel_core::Alternatives<DeviceDrag> {
 public:
  struct DragArea {
    double drag_area_m2 = 0;  // C_D·S
    friend bool operator==(const DragArea&, const DragArea&) = default;
  };
  struct Streamer {
    double length_m = 0;
    double width_m = 0;
    std::optional<double> fabric_density_kg_m2;
    friend bool operator==(const Streamer&, const Streamer&) = default;
  };
  // The drag area must match the two areas it is made from (see tumbling()).
  struct Tumbling {
    double drag_area_m2 = 0;
    double side_area_m2 = 0;  // side profile
    double fin_area_m2 = 0;   // effective fin area
    friend bool operator==(const Tumbling&, const Tumbling&) = default;
  };
  struct Canopy {
    double diameter_m = 0;        // nominal
    double drag_coefficient = 0;  // on the nominal area
    std::optional<CanopyType> type;
    friend bool operator==(const Canopy&, const Canopy&) = default;
  };

  using Variant = std::variant<DragArea, Streamer, Tumbling, Canopy>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, DeviceDrag>)
  DeviceDrag(V&& v) : variant_(std::forward<V>(v)) {}

  // A tumbling body with its drag area 0.56·side + 1.42·fin.
  static DeviceDrag tumbling(double side_area_m2, double fin_area_m2);

  // C_D·S (m²): the given area; a streamer's by its correlations; a canopy's C_D·πD²/4.
  double drag_area_m2() const;

  const Variant& variant() const { return variant_; }
  friend bool operator==(const DeviceDrag&, const DeviceDrag&) = default;

 private:
  Variant variant_;
};

class Trigger : public qel_core::Alternatives<Trigger> {
 public:
  struct Apogee {
    friend bool operator==(const Apogee&, const Apogee&) = default;
  };
  // Passing this height above the launch site on the way down.
  struct Height {
    double height_m = 0;
    friend bool operator==(const Height&, const Height&) = default;
  };
  struct Time {
    double time_s = 0;  // after launch
    friend bool operator==(const Time&, const Time&) = default;
  };
  // The motor's burnout plus its ejection delay in seconds; motors as the launch stack places them.
  struct MotorDelay {
    std::size_t motor = 0;
    friend bool operator==(const MotorDelay&, const MotorDelay&) = default;
  };
  struct Burnout {
    std::size_t motor = 0;
    double delay_s = 0;
    friend bool operator==(const Burnout&, const Burnout&) = default;
  };

  using Variant = std::variant<Apogee, Height, Time, MotorDelay, Burnout>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Trigger>)
  Trigger(V&& v) : variant_(std::forward<V>(v)) {}

  // The time after launch at which the trigger fires when that is known before the flight,
  // with the assembly's ignition schedule (motors lit at a separation have no time).
  std::expected<std::optional<double>, SimError> known_time_s(const Assembly& assembly) const;

  const Variant& variant() const { return variant_; }
  friend bool operator==(const Trigger&, const Trigger&) = default;

 private:
  Variant variant_;
};

// How a canopy opens after its deployment.
class Fill : public qel_core::Alternatives<Fill> {
 public:
  // Fully open at once.
  struct Instant {
    friend bool operator==(const Instant&, const Instant&) = default;
  };
  struct FillTime {
    double time_s = 0;
    friend bool operator==(const FillTime&, const FillTime&) = default;
  };
  // Fill time K·D/V at the deployment airspeed V; canopies only.
  struct FillConstant {
    double constant = 0;
    friend bool operator==(const FillConstant&, const FillConstant&) = default;
  };

  using Variant = std::variant<Instant, FillTime, FillConstant>;

  Fill() : variant_(Instant{}) {}
  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Fill>)
  Fill(V&& v) : variant_(std::forward<V>(v)) {}

  const Variant& variant() const { return variant_; }
  friend bool operator==(const Fill&, const Fill&) = default;

 private:
  Variant variant_;
};

struct Device {
  std::string name;  // the user's; the flight does not read it
  DeviceDrag drag = DeviceDrag::DragArea{};
  Trigger trigger = Trigger::Apogee{};
  double lag_s = 0;  // from the trigger to the deployment
  Fill fill;
  double growth_exponent = 1;  // of the drag area while filling; read only with a fill
  // The device whose full opening cuts this one away.
  std::optional<std::size_t> released_by;
  std::size_t body = 0;  // the leader piece of the body that carries it; 0 the nose's

  friend bool operator==(const Device&, const Device&) = default;
};

// The time from a motor's ignition to its burnout: its thrust curve's last time, 0 for a
// curve without points.
double burn_time_s(const PlacedMotor& motor);

// One trigger time known before the flight per device.
using Plan = std::vector<std::optional<double>>;

// The checks of a device list, in list order, the first failure returned; and each device's
// trigger time when it is known before the flight. The ignition times are one per placed motor.
std::expected<Plan, SimError> plan(std::span<const Device> devices, std::span<const PlacedMotor> motors,
                                   std::span<const std::optional<double>> ignitions_s);

// A trigger's time after launch when it is known before the flight (a time, or a motor's
// burnout plus a delay for a motor whose ignition is known); none for apogee and height.
std::expected<std::optional<double>, SimError> trigger_time_s(
    const Trigger& trigger, std::span<const PlacedMotor> motors,
    std::span<const std::optional<double>> ignitions_s);

// One stage separation. The stages aft of the boundary drop; a flight lists its separations
// from the tail forward.
struct Separation {
  Trigger trigger = Trigger::Apogee{};
  std::size_t stage_boundary = 0;  // the last stage kept by the forward part
  // With a powered separation, the dropped motors need only have lit, not burned out.
  bool aft_burn_allowed = false;

  // Whether some lit motor at or forward of the boundary still burns at t, a motor lit by this
  // separation counted from t plus its delay.
  bool powered_at(const Assembly& assembly, double t_s) const;
  // Whether some motor at or forward of the boundary, lit at the given times, still burns at t.
  bool powered_with(std::span<const PlacedMotor> motors, std::span<const std::optional<double>> ignitions_s,
                    double t_s) const;

  // The body a stage ends on: the 1-based number of the first separation that drops it (the
  // piece that separation makes), 0 when it stays with the nose.
  static std::size_t body_of(std::span<const Separation> separations, std::size_t stage);

  friend bool operator==(const Separation&, const Separation&) = default;
};

// One device during one flight. Flags start clear and times at 0.
struct DeviceRun {
  bool triggered = false;
  double trigger_time_s = 0;
  bool deployment_scheduled = false;
  double deployment_time_s = 0;
  bool open = false;  // stays set after a release
  double opening_time_s = 0;
  bool released = false;
  // Both kept for the whole flight, so that the rigid flight and the descents after it report
  // a release once and pass over a cut-away device once.
  bool release_reported = false;
  bool never_opens = false;  // cut away before its deployment came
  double release_time_s = 0;
  double fill_time_s = 0;   // fixed at the opening
  double drag_area_m2 = 0;  // the device's full drag area, taken at the opening
  friend bool operator==(const DeviceRun&, const DeviceRun&) = default;
};

// The devices' record during one flight, in device order. The indices passed are the flight's
// own (from its device list) and are not checked.
class Run {
 public:
  static Run create(std::size_t device_count);

  // Marks device i triggered at t; returns its deployment time t + lag.
  double trigger(std::span<const Device> devices, std::size_t i, double t_s);
  // Opens device i at t with its fill time and schedules the release of every device it cuts
  // away at its full opening; returns the full opening time t + fill time.
  double deploy(std::span<const Device> devices, std::size_t i, double t_s, double airspeed_m_s);
  // Marks device i's release as reported.
  void report_release(std::size_t i) { runs_[i].release_reported = true; }
  // Marks device i as never opening: it was cut away before its deployment came.
  void pass_over(std::size_t i) { runs_[i].never_opens = true; }

  // Device i's deployment, full opening and release times, as far as known and finite.
  std::vector<double> times_of(std::size_t i) const;

  // The drag area (m²) of the open devices not yet released at t, each grown over its fill;
  // only those on `body` when one is given. An empty sum is −0.
  double drag_area_m2(std::span<const Device> devices, double t_s,
                      std::optional<std::size_t> body = std::nullopt) const;

  // Whether a device other than a tumbling body opened before t and was not released before
  // t; only those on `body` when one is given.
  bool hung_before(std::span<const Device> devices, double t_s,
                   std::optional<std::size_t> body = std::nullopt) const;

  std::span<const DeviceRun> devices() const { return runs_; }

  friend bool operator==(const Run&, const Run&) = default;

 private:
  std::vector<DeviceRun> runs_;
};

// ---- The records of a separated body's flight ----

// A separated body, flown as a point mass, at one time.
struct BodySample {
  double time_s = 0;
  Eigen::Vector3d cg_enu_m = Eigen::Vector3d::Zero();
  Eigen::Vector3d cg_velocity_enu_m_s = Eigen::Vector3d::Zero();
  double height_above_ground_m = 0;
  double vertical_speed_m_s = 0;  // positive up
  double airspeed_m_s = 0;
  double recovery_drag_area_m2 = 0;
  double mass_kg = 0;
  friend bool operator==(const BodySample&, const BodySample&) = default;
};

// Apogee, ground hit, or a trigger, deployment or release of one of the body's devices.
struct BodyEvent {
  flight::EventKind kind;
  BodySample sample;
  friend bool operator==(const BodyEvent&, const BodyEvent&) = default;
};

struct BodyFlight {
  std::size_t body = 0;                        // its leader piece
  std::pair<std::size_t, std::size_t> stages;  // the lowest and highest stage of its components
  std::vector<std::size_t> pieces;             // ascending
  double mass_kg = 0;
  BodySample start_sample;
  flight::Termination termination = flight::Termination::GroundHit;  // ground hit, time cap or step limit
  std::vector<BodyEvent> events;                                     // in the order they happened
  BodySample final_sample;
  integrator::Stats stats;
  double impulse_left_n_s = 0;  // not yet delivered by its lit motors at its start
  friend bool operator==(const BodyFlight&, const BodyFlight&) = default;
};

// Compact JSON of a separated body's records.
void write_json(qel_json::writer::Sink& sink, const BodySample& sample);
void write_json(qel_json::writer::Sink& sink, const BodyEvent& event);
void write_json(qel_json::writer::Sink& sink, const BodyFlight& flight);

}  // namespace qel_sim::recovery

// A name, or an object of one name holding null.
QEL_JSON_RULE(qel_sim::recovery::CanopyType);
