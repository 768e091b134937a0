#pragma once
// Known-issue warnings: after a flight, testers look at the laid-out design, the result and the
// summary and name the known weaknesses of the models that the flight met, each with its number
// on the issue tracker and a sentence that says what reads wrong and which way.
//
// Every tester takes the flight's highest Mach number (the summary's `max_mach`) and returns
// nothing when it is absent. A Mach number that is not a number counts as above every threshold.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_atmos/wind.hpp"
#include "qel_core/alternatives.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/tree/layout.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/metrics.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::issues {

using metrics::Peak;

enum class KnownIssue : std::uint8_t {
  TransonicNoseDrag,
  BaseDrag,
  SharpFinDrag,
  SteepBoattailDrag,
  SupersonicPressureDrag,
  RadiusStepFallback,
  LongLipFallback,
  SteepTipFallback,
  MarginReadsHigh,
  ForwardSweptFinSlope,
  SubsonicBoattailDrag,
  FinSetsAtOneStation,
  TurbulentFriction,
  FreeformFinCenterOfPressure,
  BoosterAirframeDrag,
  DragFreeSeparatedPart,
  OffAxisCenterOfGravity,
  SinglePodMoment,
  BodyDampingStation,
  NearCalmWindDirection,
};
inline constexpr std::size_t known_issue_count = 20;

// The tracker's page of an issue is this address, a slash and the issue's number.
inline constexpr std::string_view tracker_issues_url = "https://github.com/kelvara/qel/issues";

// "transonic_nose_drag", …
std::string_view name(KnownIssue issue);
// The issue's number on the tracker.
std::uint32_t number(KnownIssue issue);
// What the issue bears on: "drag", "stability" or "flight".
std::string_view kind(KnownIssue issue);
// The issue's page on the tracker.
std::string url(KnownIssue issue);

// Where, for one flown vehicle, the shock-expansion method takes over from slender-body theory.
struct SupersonicJoin {
  std::size_t vehicle = 0;  // 0 the launch stack, k the sustainer flown after the k-th separation
  double join_start_mach = 0;
  std::optional<double> join_end_mach;  // where the blend is complete, when it ever is

  // "the launch stack", "the sustainer after the first separation", "the sustainer after
  // separation {k}".
  std::string vehicle_name() const;
  // "from Mach {:.2} to {:.2}", or "at every speed past Mach {:.2}" without an end.
  std::string span() const;

  friend bool operator==(const SupersonicJoin&, const SupersonicJoin&) = default;
};

class IssueDetail : public qel_core::Alternatives<IssueDetail> {
 public:
  // The largest lateral offset of the centre of gravity from the rocket's axis.
  struct CenterOfGravityOffset {
    double offset_m = 0;
    friend bool operator==(const CenterOfGravityOffset&, const CenterOfGravityOffset&) = default;
  };
  struct SupersonicJoins {
    std::vector<SupersonicJoin> joins;
    friend bool operator==(const SupersonicJoins&, const SupersonicJoins&) = default;
  };
  // The wind's levels between which the direction turns near a calm.
  struct DirectionTurns {
    std::vector<qel_atmos::wind::DirectionTurn> turns;
    friend bool operator==(const DirectionTurns&, const DirectionTurns&) = default;
  };

  using Variant = std::variant<CenterOfGravityOffset, SupersonicJoins, DirectionTurns>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, IssueDetail>)
  IssueDetail(V&& v) : variant_(std::forward<V>(v)) {}

  const Variant& variant() const { return variant_; }

  friend bool operator==(const IssueDetail&, const IssueDetail&) = default;

 private:
  Variant variant_;
};

struct IssueWarning {
  KnownIssue issue = KnownIssue::TransonicNoseDrag;
  Peak max_mach;                   // the flight's highest Mach number
  std::vector<std::string> parts;  // ids of the components concerned
  std::optional<IssueDetail> detail;

  std::uint32_t number() const { return issues::number(issue); }
  // The whole sentence: "issue #{number}: …", with the flight's top speed where the issue
  // depends on it, and the tracker's page.
  std::string message() const;

  friend bool operator==(const IssueWarning&, const IssueWarning&) = default;
};

// A length in millimetres to three decimals: "0.400 mm", "under 0.001 mm", "an unknown
// distance".
std::string millimeters(double length_m);

// The largest height above ground that the flight's records hold: its events, its final sample,
// and the start, events and end of every separated body.
double highest_height_m(const flight::FlightResult& result);

// ---- The testers ----

// Drag-shape warnings of the laid-out design; only for the built-in drag build-up.
std::vector<IssueWarning> layout_issue_warnings(const qel_design::tree::Layout& layout,
                                                const std::optional<Peak>& max_mach);
// Fully turbulent skin friction; only for the built-in drag build-up.
std::vector<IssueWarning> friction_issue_warnings(const std::optional<Peak>& max_mach);
// The separated bodies' flights as points.
std::vector<IssueWarning> separated_part_issue_warnings(const flight::FlightResult& result,
                                                        const std::optional<Peak>& max_mach);
// Fin shapes and arrangements that the stability terms handle roughly.
std::vector<IssueWarning> layout_stability_issue_warnings(const qel_design::tree::Layout& layout,
                                                          const std::optional<Peak>& max_mach);
// Why the supersonic bodies fell back to slender-body theory, and the margin's known bias.
std::vector<IssueWarning> stability_issue_warnings(
    const std::optional<qel_aero::model::SupersonicFallback>& fallback,
    const std::optional<Peak>& min_static_margin_cal, const std::optional<Peak>& max_mach);
// A centre of gravity off the axis, over the flown vehicles' mass samples.
std::vector<IssueWarning> center_of_gravity_issue_warnings(
    std::span<const qel_design::mass::MassProperties> mass_samples, const std::optional<Peak>& max_mach);
// Single pods off the axis.
std::vector<IssueWarning> pod_issue_warnings(const qel_design::tree::Layout& layout,
                                             const std::optional<Peak>& max_mach);

// One flown vehicle's aerodynamic model and its own highest Mach number, if it had one.
struct VehicleMach {
  const qel_aero::model::AeroModel& model;
  std::optional<Peak> max_mach;
};
// Where each flown vehicle's supersonic body joins slender-body theory.
std::vector<IssueWarning> body_station_issue_warnings(std::span<const VehicleMach> vehicles,
                                                      const std::optional<Peak>& max_mach);
// Direction turns of the wind's table near a calm, within the heights above sea level flown.
std::vector<IssueWarning> wind_issue_warnings(std::span<const qel_atmos::wind::DirectionTurn> turns,
                                              double low_msl_m, double high_msl_m,
                                              const std::optional<Peak>& max_mach);

// What the testers look at after one flight.
struct FlightFacts {
  const qel_design::tree::Layout& layout;
  // The flight's own model: whether its zero-lift drag is the built-in build-up, and why its
  // supersonic bodies fall back.
  const qel_aero::model::AeroModel& model;
  const flight::FlightResult& result;
  const metrics::FlightSummary& summary;
  // Every flown vehicle's mass samples, in vehicle order.
  std::span<const qel_design::mass::MassProperties> mass_samples;
  std::span<const VehicleMach> vehicles;
  std::span<const qel_atmos::wind::DirectionTurn> wind_turns;
  double launch_height_msl_m = 0;  // the launch site's height above sea level
};

// Every tester in turn, with the summary's highest Mach number: the drag-shape and friction
// testers only for the built-in drag build-up; the supersonic fallback asked only past Mach 1.2;
// the wind's turns over the heights from the launch site to the highest the flight reached.
std::vector<IssueWarning> flight_issue_warnings(const FlightFacts& facts);

// ---- Compact JSON ----

void write_json(qel_json::writer::Sink& sink, KnownIssue issue);
void write_json(qel_json::writer::Sink& sink, const SupersonicJoin& join);
void write_json(qel_json::writer::Sink& sink, const IssueDetail& detail);
void write_json(qel_json::writer::Sink& sink, const IssueWarning& warning);
void write_json(qel_json::writer::Sink& sink, const qel_atmos::wind::WindLevel& level);
void write_json(qel_json::writer::Sink& sink, const qel_atmos::wind::DirectionTurn& turn);

}  // namespace qel_sim::issues
