#pragma once
// The design tree: the rocket as its designer states it (stages, body stacks, attached parts),
// and the rocket after layout (placed components and stages with their masses).
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "qel_design/error.hpp"
#include "qel_design/finish.hpp"
#include "qel_design/fins.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/parts.hpp"
#include "qel_design/shapes.hpp"
#include "qel_json/rule.hpp"

namespace qel_design::config {
struct LaidOut;
struct Assembly;
}  // namespace qel_design::config

namespace qel_design::tree {

using error::DesignError;
using mass::MassProperties;
using mass::Placement;

// A Tree error: a fault of the tree's structure at the component or stage `id`.
DesignError tree(std::string id, std::string message);
// Wraps an error raised while handling the component or stage `id`, keeping it whole.
DesignError within(std::string id, DesignError error);

// The part kinds in declaration order; messages name a kind by its tag.
enum class PartKind : std::uint8_t {
  NoseCone,
  BodyTube,
  Transition,
  InnerTube,
  CenteringRing,
  FinSet,
  TubeFinSet,
  LaunchLug,
  RailButton,
  PodSet,
  MassComponent,
  Parachute,
  Streamer,
  ShockCord,
};

// "nose_cone", "body_tube", ...
std::string_view tag(PartKind kind);

// Where a kind may stand: body components stack along the axis, internal parts sit inside a
// body component or an inner tube, external parts on the outside of a body tube.
enum class PartClass : std::uint8_t { Body, Internal, External };
PartClass part_class(PartKind kind);

// A mass component, parachute, streamer or shock cord: a mass packed as a cylinder.
bool is_packed(PartKind kind);

// One of the fourteen part kinds.
struct Part {
  using Variant =
      std::variant<parts::NoseCone, parts::BodyTube, parts::Transition, parts::InnerTube, parts::CenteringRing,
                   fins::FinSet, fins::TubeFinSet, parts::LaunchLug, parts::RailButton, parts::PodSet,
                   parts::MassComponent, parts::Parachute, parts::Streamer, parts::ShockCord>;

  Variant value;

  Part() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Part>)
  Part(T&& v) : value(std::forward<T>(v)) {}

  PartKind kind() const { return static_cast<PartKind>(value.index()); }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(&value);
  }

  // The part's mass properties in its own frame (fore end at z = 0). Fin sets, tube fin sets,
  // launch lugs and rail buttons need the radius of the body they sit on; the others ignore it.
  std::expected<MassProperties, DesignError> mass_properties(std::optional<double> body_radius_m) const;

  // The axial length that placement uses (m). Never fails.
  double length_m() const;

  // The largest radius of a body part (m): a body tube's outer radius, the largest radius of a
  // nose cone's or transition's profile; nothing for the other kinds.
  std::expected<std::optional<double>, DesignError> max_radius_m() const;

  // How far from the lateral point (x, y) the part reaches across the axis (its copies, offset and
  // radius): for inner tubes, centering rings and the packed kinds; nothing for the others.
  std::optional<double> reach_from_m(double x_m, double y_m) const;

  // The part's own lateral centre: an inner tube's or a packing's radial offset turned by its
  // angle; the axis for every other kind.
  std::array<double, 2> lateral_m() const;

  bool operator==(const Part&) const = default;
};

// The packing of a mass component, parachute, streamer or shock cord; null for the other kinds.
const parts::Packing* packing_of(const Part& part);
parts::Packing* packing_of(Part& part);

// Where an attached part stands along its parent, which starts at station T and is L long, for
// a part l long. Offsets are positive aft.
struct Position {
  struct Top {  // fore end at T + offset
    double aft_offset_m = 0.0;
    bool operator==(const Top&) const = default;
  };
  struct Middle {  // fore end at T + (L - l)/2 + offset
    double aft_offset_m = 0.0;
    bool operator==(const Middle&) const = default;
  };
  struct Bottom {  // fore end at T + L - l + offset
    double aft_offset_m = 0.0;
    bool operator==(const Bottom&) const = default;
  };
  struct After {  // fore end at the previous sibling's aft end (T for the first) + offset
    double aft_offset_m = 0.0;
    bool operator==(const After&) const = default;
  };
  struct Absolute {  // fore end at the station
    double station_m = 0.0;
    bool operator==(const Absolute&) const = default;
  };
  using Variant = std::variant<Top, Middle, Bottom, After, Absolute>;

  Variant value = Top{};

  Position() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Position>)
  Position(T&& v) : value(std::forward<T>(v)) {}

  bool operator==(const Position&) const = default;
};

// The diameter whose circle is the reference area of the aerodynamic coefficients.
struct ReferenceDiameter {
  struct Maximum {  // twice the largest radius of the axial body stack
    bool operator==(const Maximum&) const = default;
  };
  struct NoseBase {  // twice the base radius of the axial stack's first nose cone
    bool operator==(const NoseBase&) const = default;
  };
  struct Custom {
    double diameter_m = 0.0;
    bool operator==(const Custom&) const = default;
  };
  using Variant = std::variant<Maximum, NoseBase, Custom>;

  Variant value = Maximum{};

  ReferenceDiameter() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> &&
             (!std::is_same_v<std::remove_cvref_t<T>, ReferenceDiameter>)
  ReferenceDiameter(T&& v) : value(std::forward<T>(v)) {}

  bool operator==(const ReferenceDiameter&) const = default;
};

// A stated inertia tensor about the centre of mass, in the rocket frame's axes (kg·m²).
struct InertiaOverride {
  double xx_kg_m2 = 0.0;
  double yy_kg_m2 = 0.0;
  double zz_kg_m2 = 0.0;
  double xy_kg_m2 = 0.0;
  double xz_kg_m2 = 0.0;
  double yz_kg_m2 = 0.0;
  bool operator==(const InertiaOverride&) const = default;
};

// Stated values that replace computed ones.
struct Overrides {
  std::optional<double> mass_kg = std::nullopt;
  std::optional<double> cg_aft_m = std::nullopt;  // aft of the component's (or stage's) fore end
  std::optional<std::array<double, 2>> cg_xy_m = std::nullopt;
  std::optional<InertiaOverride> inertia = std::nullopt;

  bool any() const { return mass_kg || cg_aft_m || cg_xy_m || inertia; }

  // The mass properties M of a body whose fore end stands at `station_m`, with these overrides
  // applied; the result must be plausible.
  std::expected<MassProperties, DesignError> apply(const MassProperties& m, double station_m) const;

  bool operator==(const Overrides&) const = default;
};

// A stated zero-lift drag coefficient on the rocket's reference area.
struct DragOverride {
  double coefficient = 0.0;
  bool include_children = false;
  bool operator==(const DragOverride&) const = default;
};

// The part dimensions the layout may take from the neighbours, in declaration order.
enum class AutoDimension : std::uint8_t {
  BaseRadius,
  OuterRadius,
  ForeRadius,
  AftRadius,
  ShoulderRadius,
  ForeShoulderRadius,
  AftShoulderRadius,
  InnerRadius,
  PackedRadius,
};

// "base_radius", "outer_radius", ...
std::string_view name(AutoDimension dimension);

// Whether a kind accepts the dimension as automatic.
bool accepts(PartKind kind, AutoDimension dimension);

// A node of the tree: one part, and what is attached to it.
struct Component {
  std::string id;
  std::string name;
  Part part;
  std::optional<Position> position;            // attached parts only
  std::vector<AutoDimension> auto_dimensions;  // the JSON form's "auto"
  std::optional<config::MotorMount> motor_mount;
  std::optional<finish::Finish> finish;
  Overrides overrides;
  bool overrides_include_children = false;
  std::optional<DragOverride> drag_override;
  std::vector<Component> children;

  bool is_auto(AutoDimension dimension) const;

  // The part's length; for a pod set the length of its pod's body stack.
  double length_m() const;

  bool operator==(const Component&) const = default;
};

// A stage hung beside a body tube of an earlier axial stage.
struct ParallelStage {
  std::string on;  // the carrying body tube's id
  Position position;
  parts::PodSet pods;
  bool operator==(const ParallelStage&) const = default;
};

struct Stage {
  std::string id;
  std::string name;
  std::vector<Component> components;  // the body stack, fore to aft
  Overrides overrides;
  std::optional<DragOverride> drag_override;
  std::optional<ParallelStage> parallel;
};

// Where a parallel stage hangs: the axial stage and the body tube's index in its components.
struct Carrier {
  std::size_t stage = 0;
  std::size_t component = 0;
  bool operator==(const Carrier&) const = default;
};

// A body radius that no fixed neighbour determines.
struct UnresolvableRadius {
  std::string id;
  std::size_t stage = 0;
  std::size_t component = 0;
  AutoDimension dimension = AutoDimension::OuterRadius;
  bool operator==(const UnresolvableRadius&) const = default;
};

// One component after layout.
struct PlacedComponent {
  std::optional<std::size_t> parent;  // absent for a member of the axial body stack
  // The radius of the body an external part sits on; absent for body and internal parts.
  std::optional<double> body_radius_m;
  std::optional<config::MotorMount> motor_mount;
  Part part;  // with its automatic dimensions resolved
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
  double length_m = 0.0;  // of the axial body stack
};

// A parallel stage turned into a pod-set component hanging on its carrying tube.
struct ParallelPod {
  std::size_t stage = 0;  // the parallel stage's index
  Component component;
};

// The parallel stages recorded under the id of the body tube that carries them, in stage order.
using ParallelByCarrier = std::map<std::string, std::vector<ParallelPod>, std::less<>>;

// A parallel stage as placed on one instance of its carrying tube: its mass with everything in
// it, and its extent (the pod set's station and station + length).
struct ParallelRecord {
  std::size_t stage = 0;
  MassProperties mass;
  double fore_m = 0.0;
  double aft_m = 0.0;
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

  // The body components (placed without parent), as indices in placement order.
  std::vector<std::size_t> body() const;

  // One placed motor per tube of its mount for each motor of the configuration, or the first
  // reason the configuration cannot fly. The layout is not changed.
  std::expected<std::vector<config::PlacedMotor>, DesignError> place_motors(
      const config::Configuration& configuration) const;
};

struct Rocket {
  std::string name;
  std::vector<Stage> stages;  // fore to aft
  ReferenceDiameter reference_diameter;
  std::vector<config::Configuration> configurations;

  // The first configuration with exactly this id, or null.
  const config::Configuration* configuration(std::string_view id) const;

  // For each stage, the carrier of a parallel stage or nothing for an axial stage.
  std::expected<std::vector<std::optional<Carrier>>, DesignError> carriers() const;

  // The automatic body radii of the axial stack that no fixed neighbour determines.
  std::vector<UnresolvableRadius> unresolvable_body_radii() const;
  // The same list; each listed radius is set to `radius_m` and made fixed.
  std::vector<UnresolvableRadius> fill_unresolvable_body_radii(double radius_m);

  // Checks the tree, resolves automatic dimensions, places every component and sums masses.
  std::expected<Placed, DesignError> placed_components() const;

  // placed_components, then staged_layout. Motor configurations are not examined.
  std::expected<Layout, DesignError> layout() const;

  // The stages' masses with their overrides, the structural mass and the reference diameter.
  std::expected<Layout, DesignError> staged_layout(std::vector<PlacedComponent> components,
                                                   const StageMasses& stage_masses) const;

  // The rocket laid out once for all its configurations (copied, or taken over).
  std::expected<config::LaidOut, DesignError> lay_out() const;
  std::expected<config::LaidOut, DesignError> into_laid_out() &&;

  // Lays the rocket out and places the motors of one configuration.
  std::expected<config::Assembly, DesignError> assemble(std::string_view configuration_id) const;
};

// Adds `id` to the ids seen; an empty or repeated id fails with the Ids error.
std::expected<void, DesignError> unique(std::set<std::string, std::less<>>& ids, std::string_view id);

// Checks one component and, recursively, its children.
std::expected<void, DesignError> check_node(std::set<std::string, std::less<>>& ids, const Component& component,
                                            std::optional<PartKind> parent, std::size_t depth,
                                            bool inside_pod);

// Sets the automatic body radii of a body stack: the stack's parts (changed in place) and, for
// each, the component whose `auto` list and id it has.
std::expected<void, DesignError> resolve_body_radii(std::span<Part> parts,
                                                    std::span<const Component* const> members);
// Sets the automatic shoulder radii of the same stack, after its body radii.
std::expected<void, DesignError> resolve_shoulders(std::span<Part> parts,
                                                   std::span<const Component* const> members);

// Places what is attached to the component whose placed entry is `placed[index]` (its children,
// then the parallel stages it carries), appending their entries and the parallel stages' records;
// gives the component's mass with everything attached, one instance, after its overrides.
std::expected<MassProperties, DesignError> finish(std::vector<PlacedComponent>& placed, std::size_t index,
                                                  const Component& component, const ParallelByCarrier& parallel,
                                                  std::vector<ParallelRecord>& records);

// The part's mass properties with its fore end at `station_m`, or its error wrapped with `id`.
std::expected<MassProperties, DesignError> place(const Part& part, std::string_view id, double station_m);

// Where a part repeats what it holds: a cluster's tubes, a pod set's pods, else one copy.
std::expected<std::vector<Placement>, DesignError> repeats(const Part& part);
std::vector<Placement> one_copy();

// A packed part's packing filled with the overriding mass, fore end at `station_m`; any other part,
// or no override, gives `m` unchanged.
std::expected<MassProperties, DesignError> packed_for_override(const Part& part, std::optional<double> mass_kg,
                                                               const MassProperties& m, double station_m);

// An outer placement composed with an inner one.
Placement compose(const Placement& outer, const Placement& inner);

}  // namespace qel_design::tree

// JSON: positions and reference diameters are internally tagged ("from", "kind"), automatic
// dimensions their names; overrides are read from an object only.
QEL_JSON_RULE(qel_design::tree::Position);
QEL_JSON_RULE(qel_design::tree::ReferenceDiameter);
QEL_JSON_RULE(qel_design::tree::AutoDimension);
QEL_JSON_RULE(qel_design::tree::InertiaOverride);
QEL_JSON_RULE(qel_design::tree::Overrides);
QEL_JSON_RULE(qel_design::tree::DragOverride);
