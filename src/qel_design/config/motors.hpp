#pragma once
// Motor configurations as the design states them: named sets of motors, each in a mount
// component of the tree, each with the rule by which it lights. The tree holds these values;
// the laid-out design and its assembly (qel_design/config.hpp) place them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qel_design/mass.hpp"
#include "qel_json/rule.hpp"
#include "qel_motor/delay.hpp"
#include "qel_motor/motor.hpp"

namespace qel_design::config {

// Marks a body tube or inner tube as a motor mount.
struct MotorMount {
  double overhang_m = 0.0;  // how far the motor's aft end stands aft of the mount's aft end
  bool operator==(const MotorMount&) const = default;
};

// When a motor lights.
struct Ignition {
  struct Launch {
    bool operator==(const Launch&) const = default;
  };
  struct Time {
    double time_s = 0.0;  // after launch
    bool operator==(const Time&) const = default;
  };
  struct Burnout {
    std::string mount;  // the id of the mount whose motor's burnout it waits for
    double delay_s = 0.0;
    bool operator==(const Burnout&) const = default;
  };
  struct Separation {
    double delay_s = 0.0;  // after its own stage separates from the stage aft of it
    bool operator==(const Separation&) const = default;
  };
  struct Never {
    bool operator==(const Never&) const = default;
  };
  using Variant = std::variant<Launch, Time, Burnout, Separation, Never>;

  Variant value = Launch{};

  Ignition() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  Ignition(T&& v) : value(std::forward<T>(v)) {}

  bool is_launch() const { return std::holds_alternative<Launch>(value); }
  bool operator==(const Ignition&) const = default;
};

// One motor in one mount.
struct MountedMotor {
  std::string mount;        // the mount component's id
  std::string designation;  // as the user knows the motor
  double diameter_m = 0.0;
  double length_m = 0.0;
  // Immutable once built, so copies of a design share it; never null.
  std::shared_ptr<const qel_motor::motor::SolidMotor> motor;
  std::optional<qel_motor::delay::Delay> delay;
  Ignition ignition;
  std::vector<std::uint64_t> failed_tubes;  // tubes of a cluster whose motor does not light

  // The motors compare by value: a design read back holds motors of its own.
  bool operator==(const MountedMotor& other) const;
};

struct Configuration {
  std::string id;
  std::string name;
  std::vector<MountedMotor> motors;
  bool operator==(const Configuration&) const = default;
};

// One motor in one tube of its mount, as motor placement makes it.
struct PlacedMotor {
  MountedMotor mounted;   // a full copy of the configuration's entry
  std::string mount;      // the mount component's id
  std::size_t stage = 0;  // the mount's stage
  // x, y: the tube's lateral position; z: the motor's aft end (z = -station).
  std::array<double, 3> position_m{};
  std::size_t tube = 0;       // which tube of the mount, in the order of its copies
  bool never_lights = false;  // ignition `never`, or the tube is a failed one

  // This motor alone at t s after launch: at max(t - ignition, 0) when it lights, else loaded.
  // Allocates nothing.
  mass::MassProperties mass_properties_lit(std::optional<double> ignition_s, double t_s) const;
  // The motor's own time that the above takes its state at: max(t − ignition, 0), a NaN counted
  // as 0. Inline: a flight asks it at every evaluation.
  static double own_time_s(std::optional<double> ignition_s, double t_s) {
    if (!ignition_s) return 0.0;
    const double since = t_s - *ignition_s;
    return since > 0.0 ? since : 0.0;
  }
  // This motor alone in the given state of its motor.
  mass::MassProperties mass_properties_in(const qel_motor::motor::MotorState& state) const;
};

// The time a stage separates (s after launch), or nothing when it is not known.
using SeparationTime = std::function<std::optional<double>(std::size_t stage)>;

// Each placed motor's ignition time after launch, in the same order, or nothing when it does not
// light or its time cannot be known. Burnout ignitions wait on the first tube of the awaited mount
// whose time is known; with `honour_failures`, motors that never light get nothing. An empty
// `separation_time_s` knows no separation.
std::vector<std::optional<double>> ignition_times_s(std::span<const PlacedMotor> motors, bool honour_failures,
                                                    const SeparationTime& separation_time_s);

}  // namespace qel_design::config

// JSON: records (and the ignition an externally tagged union); a mounted motor's motor is read
// and checked as a solid motor while it is read.
QEL_JSON_RULE(qel_design::config::MotorMount);
QEL_JSON_RULE(qel_design::config::Ignition);
QEL_JSON_RULE(qel_design::config::MountedMotor);
QEL_JSON_RULE(qel_design::config::Configuration);
