/*
 * Turns a flight's termination into its text name, and an event kind into its snake-case name and
 * optional index. Both event-kind answers come from visiting the kind's variant with one of two
 * function objects. A termination value outside the listed cases gets a numbered fallback.
 */
#include "qel_sim/flight/kinds.hpp"

#include "qel_text/number.hpp"

namespace qel_sim::flight {

std::string to_string(Termination termination) {
  switch (termination) {
    case Termination::GroundHit:
      return "GroundHit";
    case Termination::NoLiftoff:
      return "NoLiftoff";
    case Termination::StalledOnRail:
      return "StalledOnRail";
    case Termination::TimeCap:
      return "TimeCap";
    case Termination::StepLimit:
      return "StepLimit";
    case Termination::Separated:
      return "Separated";
  }
  // Reached only for a value outside the enumerators, e.g. static_cast<Termination>(9) gives
  // "Termination(9)".
  return "Termination(" + qel_text::number::integer(static_cast<int>(termination)) + ")";
}

namespace {

// Has one overload per alternative and no catch-all, so a kind added to the variant without a name
// here stops std::visit from compiling.
struct Name {
  std::string_view operator()(const EventKind::Liftoff&) const { return "liftoff"; }
  std::string_view operator()(const EventKind::RailExit&) const { return "rail_exit"; }
  std::string_view operator()(const EventKind::Burnout&) const { return "burnout"; }
  std::string_view operator()(const EventKind::Apogee&) const { return "apogee"; }
  std::string_view operator()(const EventKind::GroundHit&) const { return "ground_hit"; }
  std::string_view operator()(const EventKind::Trigger&) const { return "trigger"; }
  std::string_view operator()(const EventKind::Deployment&) const { return "deployment"; }
  std::string_view operator()(const EventKind::Release&) const { return "release"; }
  std::string_view operator()(const EventKind::Separation&) const { return "separation"; }
  std::string_view operator()(const EventKind::Ejection&) const { return "ejection"; }
  std::string_view operator()(const EventKind::Shift&) const { return "shift"; }
  std::string_view operator()(const EventKind::MassRelease&) const { return "mass_release"; }
  std::string_view operator()(const EventKind::User&) const { return "user"; }
  std::string_view operator()(const EventKind::Ignition&) const { return "ignition"; }
};

// Only the eight kinds that carry an item have overloads here; every other kind falls to the
// template and gives none.
struct Index {
  std::optional<std::size_t> operator()(const EventKind::Trigger& k) const { return k.device; }
  std::optional<std::size_t> operator()(const EventKind::Deployment& k) const { return k.device; }
  std::optional<std::size_t> operator()(const EventKind::Release& k) const { return k.device; }
  std::optional<std::size_t> operator()(const EventKind::Ejection& k) const { return k.ejection; }
  std::optional<std::size_t> operator()(const EventKind::Shift& k) const { return k.shift; }
  std::optional<std::size_t> operator()(const EventKind::MassRelease& k) const { return k.release; }
  std::optional<std::size_t> operator()(const EventKind::User& k) const { return k.event; }
  std::optional<std::size_t> operator()(const EventKind::Ignition& k) const { return k.motor; }
  // A non-template overload that matches exactly is preferred over this template, so this one
  // serves only the kinds without data. A new indexed kind with no overload of its own would
  // silently get none here.
  template <typename K>
  std::optional<std::size_t> operator()(const K&) const {
    return std::nullopt;
  }
};

}  // namespace

// Visits whichever alternative is active, e.g. Deployment{2} gives "deployment".
std::string_view EventKind::name() const { return std::visit(Name{}, variant_); }

// Deployment{2} gives 2; Apogee{} gives none.
std::optional<std::size_t> EventKind::index() const { return std::visit(Index{}, variant_); }

}  // namespace qel_sim::flight
