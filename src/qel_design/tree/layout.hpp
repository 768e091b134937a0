#pragma once
// The design tree after layout: every component placed along the axis with its copies and its
// masses, and the stages with theirs. Stations are measured aft from the tip; masses are in the
// rocket frame (z = -station).
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "qel_design/error.hpp"
#include "qel_design/finish.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/tree.hpp"

namespace qel_design::tree {

// One component after layout.
struct PlacedComponent {
  std::optional<std::size_t> parent;  // absent for a member of the axial body stack
  // The radius of the body an external part sits on; absent for body and internal parts.
  std::optional<double> body_radius_m;
  std::optional<config::MotorMount> motor_mount;
  Part part;              // with its automatic dimensions resolved
  finish::Finish finish;  // the component's own, else mass production paint
  std::string id;
  std::string name;
  std::vector<Placement> copies;  // one per cluster tube and pod that holds it, outer first
  std::optional<DragOverride> drag_override;
  std::size_t stage = 0;
  double station_m = 0.0;  // the part's fore end
  double length_m = 0.0;
  MassProperties own;    // its own part over all copies, after its own overrides
  MassProperties total;  // with everything attached (parallel stages excepted), over all copies
  bool cg_stated = false;

  // Where this component's contents stand: each copy composed with each repeat of its part
  // (cluster tubes, pods), outer-major.
  std::expected<std::vector<Placement>, DesignError> contents_copies() const;
};

// The per-stage masses of a placement; shared by every design relayed from it.
struct StageMasses {
  std::vector<std::vector<MassProperties>> masses;  // per stage: its parts, then its parallel stages
  std::vector<std::optional<std::pair<double, double>>> extents;  // per stage: fore and aft station
  double length_m = 0.0;                                          // of the axial body stack
};

// The output of Rocket::placed_components.
struct Placed {
  std::vector<PlacedComponent> components;  // in placement order
  StageMasses stage_masses;
};

// One stage after layout.
struct PlacedStage {
  std::optional<std::size_t> carrier_stage;  // the axial stage that carries a parallel stage
  std::string id;
  std::optional<DragOverride> drag_override;
  double fore_station_m = 0.0;
  double aft_station_m = 0.0;
  MassProperties mass;  // after the stage's overrides, rocket frame
  bool cg_stated = false;
};

// The placed rocket without motors.
struct Layout {
  std::vector<PlacedComponent> components;  // placement order
  std::vector<PlacedStage> stages;          // one per stage, in list order
  double length_m = 0.0;                    // of the axial body stack
  double reference_diameter_m = 0.0;
  MassProperties structural;  // all stages combined, without motors

  // The first placed component with exactly this id, with its index; when there is none, the
  // number of placed components and null.
  std::pair<std::size_t, const PlacedComponent*> find(std::string_view id) const;

  // The placed pod sets that hold motor mounts: for each mount in placement order its nearest
  // pod-set ancestor, each once.
  std::vector<std::size_t> motor_pod_sets() const;
  // The nearest pod-set ancestor of a placed component, if any.
  std::optional<std::size_t> pod_set_of(std::size_t component) const;

  // The body components (placed without parent), as indices in placement order.
  std::vector<std::size_t> body() const;

  // One placed motor per tube of its mount for each motor of the configuration, or the first
  // reason the configuration cannot fly. The layout is not changed.
  std::expected<std::vector<config::PlacedMotor>, DesignError> place_motors(
      const config::Configuration& configuration) const;
};

}  // namespace qel_design::tree
