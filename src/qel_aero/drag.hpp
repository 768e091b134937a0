#pragma once
// The zero-lift drag build-up: each component's drag terms, fixed while the model is built,
// and their evaluation at the conditions of one drag query.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_aero/afterbody.hpp"
#include "qel_aero/body.hpp"
#include "qel_aero/error.hpp"
#include "qel_aero/fins.hpp"
#include "qel_aero/nose_drag.hpp"
#include "qel_core/interp.hpp"
#include "qel_design/fins.hpp"
#include "qel_design/parts.hpp"
#include "qel_design/shapes.hpp"
#include "qel_design/tree.hpp"
#include "qel_design/tree/layout.hpp"

namespace qel_aero::drag {

using afterbody::Boattail;
using error::AeroError;
using nose_drag::PressureDragCurve;

// The state of one drag query.
struct DragConditions {
  double reynolds_per_m = 0;                   // air speed over kinematic viscosity
  double thrusting_motor_area_m2 = 0;          // the main body's thrusting motors, taken from its base
  std::array<double, 4> pod_motor_areas_m2{};  // by the pod set's place among those with motors
  bool thrusting = false;

  // Every number finite and not negative; no thrusting motor area while coasting.
  std::expected<void, AeroError> validate() const;
};

// An open boattail or step upstream of the body being walked, while a run is coupled.
struct Tail {
  double x0_m = 0;  // start station along the run, and its radius
  double r0_m = 0;
  double x1_m = 0;  // end station and radius
  double r1_m = 0;
  double half_angle_rad = 0;
  Boattail boattail;
  double diameter_drop_m = 0;
  double weight = 0;
  double used_m = 0;  // how much of its diameter drop later bodies have used up
  double share = 1;

  // W = w·c·q: what is left of it, c the unused part of its diameter drop.
  double remaining() const;

  friend bool operator==(const Tail&, const Tail&) = default;
};

// A boattail (A) that runs on through a later body, with the part (B) ahead of that body.
struct MergedBoattail {
  Boattail whole;
  Boattail upstream;
  double area_ratio = 0;
  double weight = 0;
  friend bool operator==(const MergedBoattail&, const MergedBoattail&) = default;
};

// A boattail ahead of a base, which relieves that base's drag.
struct ReliefSource {
  Boattail boattail;
  double area_ratio = 0;
  double weight = 0;
  friend bool operator==(const ReliefSource&, const ReliefSource&) = default;
};

// A narrowing body's own boattail and the boattails merged into it.
struct Afterbody {
  std::vector<MergedBoattail> merged;
  Boattail own;
  double area_ratio = 0;  // its fore area over the reference area
  double share = 1;
  friend bool operator==(const Afterbody&, const Afterbody&) = default;
};

// A forward face or widening in the wake of a boattail or step ahead: the parts s1 and s2 of
// the fore and shoulder curves' weights that the wake takes.
struct CurveShares {
  Boattail relieving;  // kept for reference; the evaluation does not read it
  double fore = 0;
  double shoulder = 0;
  friend bool operator==(const CurveShares&, const CurveShares&) = default;
};

struct WeightedCurve {
  PressureDragCurve curve;
  double weight = 0;  // an area over the reference area
  friend bool operator==(const WeightedCurve&, const WeightedCurve&) = default;
};

struct FinEdges {
  qel_design::fins::FinCrossSection section = qel_design::fins::FinCrossSection::Square;
  double leading_edge_sweep_rad = 0;
  double area_ratio = 0;  // thickness × span × fins over the reference area
  friend bool operator==(const FinEdges&, const FinEdges&) = default;
};

struct MachLimit {
  double limit = 0;
  std::string_view model;  // a constant of the program
  friend bool operator==(const MachLimit&, const MachLimit&) = default;
};

// Where the table's coefficient came from in a drag-table query.
struct TablePosition {
  double coefficient = 0;
  qel_core::interp::Coverage coverage = qel_core::interp::Coverage::Inside;
  friend bool operator==(const TablePosition&, const TablePosition&) = default;
};

struct DragBreakdown {
  double total = 0;  // the zero-lift drag coefficient
  double axial = 0;  // the axial force coefficient, positive backwards
  double friction = 0;
  double pressure = 0;
  double base = 0;
  double stagnation = 0;
  double stated = 0;
  std::optional<TablePosition> table;
  friend bool operator==(const DragBreakdown&, const DragBreakdown&) = default;
};

// One component's zero-lift drag. Areas are over the reference area unless named in m².
struct ComponentDragTerms {
  // A stated coefficient that replaces the build-up; absent: the build-up.
  std::optional<double> stated_coefficient;
  std::string id;
  // A component without a drag model fails every evaluation with this reason.
  std::optional<std::string> unmodelled;
  std::optional<MachLimit> mach_limit;
  std::uint32_t copies = 1;
  bool in_pod = false;
  std::optional<std::size_t> pod_place;  // among the pod sets that hold motor mounts
  double wetted_ratio = 0;
  double relative_roughness = 0;  // roughness height over the rocket length
  // Fixed with the relative roughness, so that no query raises it to a power: the Reynolds
  // number from which the surface is roughness-limited (infinite for a mirror), and the friction
  // coefficient there.
  double roughness_limit_reynolds = std::numeric_limits<double>::infinity();
  double rough_friction = 0;
  std::optional<WeightedCurve> fore_curve;
  std::optional<WeightedCurve> shoulder_curve;
  std::optional<CurveShares> curve_shares;
  std::optional<Afterbody> afterbody;
  std::vector<ReliefSource> relief_sources;
  std::optional<FinEdges> fin_edges;
  double base_coefficient_ratio = 0;  // areas of abrupt steps down, which take the base pressure
  double step_ratio = 0;              // the part of it at the component's fore end
  double stagnation_ratio = 0;        // protuberance frontal area times its blockage factor
  double base_area_m2 = 0;            // the aft-facing base, set on a run's last body

  // A nose cone, body tube or transition. `shape` is absent for a body tube; `covered_area_m2`
  // is the aft area of the body directly ahead in the same run, when there is one; `form_factor`
  // raises the friction of a stubby body.
  static std::expected<ComponentDragTerms, AeroError> body(const qel_design::tree::PlacedComponent& component,
                                                           const body::BodyGeometry& geometry,
                                                           std::optional<qel_design::shapes::NoseShape> shape,
                                                           std::optional<double> covered_area_m2,
                                                           double form_factor, double rocket_length_m,
                                                           double reference_area_m2);
  static std::expected<ComponentDragTerms, AeroError> fins(const qel_design::tree::PlacedComponent& component,
                                                           const qel_design::fins::FinSet& set,
                                                           const fins::FinGeometry& geometry,
                                                           double rocket_length_m, double reference_area_m2);
  static std::expected<ComponentDragTerms, AeroError> tube_fins(
      const qel_design::tree::PlacedComponent& component, const qel_design::fins::TubeFinSet& set,
      double rocket_length_m, double reference_area_m2);
  static std::expected<ComponentDragTerms, AeroError> launch_lugs(
      const qel_design::tree::PlacedComponent& component, const qel_design::parts::LaunchLug& lug,
      double rocket_length_m, double reference_area_m2);
  static std::expected<ComponentDragTerms, AeroError> rail_buttons(
      const qel_design::tree::PlacedComponent& component, const qel_design::parts::RailButton& button,
      double rocket_length_m, double reference_area_m2);

  // The component's drag at the query's conditions, Reynolds number (on the rocket length) and
  // Mach number. Allocates nothing.
  std::expected<DragBreakdown, AeroError> evaluate(const DragConditions& conditions, double reynolds,
                                                   double mach, double reference_area_m2) const;
};

// The drag of a blunt protuberance, on its frontal area.
std::expected<double, AeroError> stagnation_drag_coefficient(double mach);
// The pressure drag of fin edges on their thickness × span area.
std::expected<double, AeroError> fin_pressure_drag_coefficient(qel_design::fins::FinCrossSection section,
                                                               double leading_edge_sweep_rad, double mach);
// The base pressure coefficient (magnitude): 0.12 + 0.13·M² below Mach 1, 0.25/M from it.
double base_pressure_coefficient(double mach);

}  // namespace qel_aero::drag
