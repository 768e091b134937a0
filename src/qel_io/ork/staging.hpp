#pragma once
// The stage separations with which an imported motor configuration flies, as the import
// works them out from the file's ignitions and separation events, and as a design document
// keeps them. Stages are numbered from 0 at the top of the design's stage list.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "qel_io/ork/recovery.hpp"
#include "qel_json/rule.hpp"

namespace qel_io::ork::staging {

// What sets a separation off.
struct StagingTrigger {
  struct Time {
    double time_s = 0.0;  // after launch
    bool operator==(const Time&) const = default;
  };
  struct Burnout {
    std::string mount;  // the design id of the mount whose motor's burnout starts the delay
    double delay_s = 0.0;
    bool operator==(const Burnout&) const = default;
  };
  using Variant = std::variant<Time, Burnout>;

  Variant value = Time{};

  StagingTrigger() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  StagingTrigger(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  bool operator==(const StagingTrigger&) const = default;
};

// One separation: stage after_stage + 1 comes off behind stage after_stage.
struct Staging {
  std::uint64_t after_stage = 0;
  StagingTrigger trigger;
  double time_s = 0.0;         // after launch
  bool drops_burning = false;  // a motor of the stages that come away still burns then
  bool operator==(const Staging&) const = default;
};

}  // namespace qel_io::ork::staging

// ---------------------------------------------------------------------------------------------
// Working out how one motor configuration flies: each motor's ignition, and the separations.
// Pure computation on the values handed in; a configuration that cannot be flown as written
// gives the message that says why. Messages number stages from 0 at the top.

namespace qel_io::ork::motors {
struct OrkMotor;  // motors.hpp holds it, and includes this header for Staging
}

namespace qel_io::ork::staging {

// One entry per design stage, in stage order: for a parallel stage, the stage whose body tube
// carries it; none for an axial stage (and for a parallel stage whose carrier is not found).
using Carriers = std::vector<std::optional<std::uint64_t>>;

using IgnitionOr = std::expected<qel_design::config::Ignition, std::string>;

// Each motor's ignition, in motor order, or the message why that motor can't be lit as
// written. Never fails as a whole, so the caller can name the first motor that can't be lit.
std::vector<IgnitionOr> ignitions(const std::vector<motors::OrkMotor>& motors, const Carriers& carriers);

// The ignitions with every motor that waits, directly or down a chain, on motors that never
// light set to `never`; a message when no motor lights at all.
std::expected<std::vector<qel_design::config::Ignition>, std::string> never_when_waiting_on_never(
    const std::vector<motors::OrkMotor>& motors, std::vector<qel_design::config::Ignition> ignitions);

// The configuration's separations, aft-most first, from the ignitions that
// never_when_waiting_on_never returned; or the message why its stages can't be flown apart.
std::expected<std::vector<Staging>, std::string> staging(
    std::string_view configuration_id, const std::vector<motors::OrkMotor>& motors,
    const std::vector<qel_design::config::Ignition>& ignitions,
    const std::vector<recovery::StageSeparation>& separations, const Carriers& carriers);

}  // namespace qel_io::ork::staging

// JSON: {"after_stage": 0, "trigger": {"time": {"time_s": 3}}, "time_s": 3}, with
// "drops_burning" written only when true; the trigger {"time": {…}} or {"burnout": {…}}.
QEL_JSON_RULE(qel_io::ork::staging::StagingTrigger);
QEL_JSON_RULE(qel_io::ork::staging::Staging);
