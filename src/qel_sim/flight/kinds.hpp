#pragma once
// Why a flight ended and what happened in it. Kept apart from the flight's records so that the
// separated bodies' records can name them without the whole flight.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"

namespace qel_sim::flight {

enum class Termination { GroundHit, NoLiftoff, StalledOnRail, TimeCap, StepLimit, Separated };

// "GroundHit", "NoLiftoff", …
std::string to_string(Termination termination);

// What happened, with the device, motor or other item it is about where the kind has one.
class EventKind : public qel_core::Alternatives<EventKind> {
 public:
  struct Liftoff {
    friend bool operator==(const Liftoff&, const Liftoff&) = default;
  };
  struct RailExit {
    friend bool operator==(const RailExit&, const RailExit&) = default;
  };
  struct Burnout {
    friend bool operator==(const Burnout&, const Burnout&) = default;
  };
  struct Apogee {
    friend bool operator==(const Apogee&, const Apogee&) = default;
  };
  struct GroundHit {
    friend bool operator==(const GroundHit&, const GroundHit&) = default;
  };
  struct Trigger {
    std::size_t device = 0;
    friend bool operator==(const Trigger&, const Trigger&) = default;
  };
  struct Deployment {
    std::size_t device = 0;
    friend bool operator==(const Deployment&, const Deployment&) = default;
  };
  struct Release {
    std::size_t device = 0;
    friend bool operator==(const Release&, const Release&) = default;
  };
  struct Separation {
    friend bool operator==(const Separation&, const Separation&) = default;
  };
  struct Ejection {
    std::size_t ejection = 0;
    friend bool operator==(const Ejection&, const Ejection&) = default;
  };
  struct Shift {
    std::size_t shift = 0;
    friend bool operator==(const Shift&, const Shift&) = default;
  };
  struct MassRelease {
    std::size_t release = 0;
    friend bool operator==(const MassRelease&, const MassRelease&) = default;
  };
  struct User {
    std::size_t event = 0;
    friend bool operator==(const User&, const User&) = default;
  };
  struct Ignition {
    std::size_t motor = 0;
    friend bool operator==(const Ignition&, const Ignition&) = default;
  };

  using Variant = std::variant<Liftoff, RailExit, Burnout, Apogee, GroundHit, Trigger, Deployment, Release,
                               Separation, Ejection, Shift, MassRelease, User, Ignition>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, EventKind>)
  EventKind(V&& v) : variant_(std::forward<V>(v)) {}

  const Variant& variant() const { return variant_; }

  // The kind's snake-case name: "liftoff", "rail_exit", …, "ignition".
  std::string_view name() const;
  // The device, motor or other item of an indexed kind; none for the others.
  std::optional<std::size_t> index() const;

  friend bool operator==(const EventKind&, const EventKind&) = default;

 private:
  Variant variant_;
};

}  // namespace qel_sim::flight
