#pragma once
// The stage separations with which an imported motor configuration flies, as the import
// works them out from the file's ignitions and separation events, and as a design document
// keeps them. Stages are numbered from 0 at the top of the design's stage list.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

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

// JSON: {"after_stage": 0, "trigger": {"time": {"time_s": 3}}, "time_s": 3}, with
// "drops_burning" written only when true; the trigger {"time": {…}} or {"burnout": {…}}.
QEL_JSON_RULE(qel_io::ork::staging::StagingTrigger);
QEL_JSON_RULE(qel_io::ork::staging::Staging);
