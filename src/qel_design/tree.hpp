#pragma once
// The design tree: the rocket as its designer states it (stages, body stacks, attached parts).
// Its laid-out form (placed components and stages with their masses) is in tree/layout.hpp.
#include <array>
#include <cstddef>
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

// The laid-out form, in tree/layout.hpp.
struct PlacedComponent;
struct StageMasses;
struct Placed;
struct Layout;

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
      std::variant<parts::NoseCone, parts::BodyTube, parts::Transition, parts::InnerTube,
                   parts::CenteringRing, fins::FinSet, fins::TubeFinSet, parts::LaunchLug, parts::RailButton,
                   parts::PodSet, parts::MassComponent, parts::Parachute, parts::Streamer, parts::ShockCord>;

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
  bool operator==(const Stage&) const = default;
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

  bool operator==(const Rocket&) const = default;
};

// A rocket's `.json` file: read from its bytes (only white space may follow the rocket), and
// written as pretty text. Writing fails, naming the value, where the text would not read back
// (a number that is not finite, text that is not UTF-8, nesting past the readers' limit). Within a design
// document a rocket is read and written by its rule: qel_json::typed::read<Rocket>(source),
// from_value<Rocket>(value), to_value(rocket).
qel_json::Result<Rocket> read_json(std::string_view bytes);
qel_json::Result<std::string> design_json(const Rocket& rocket);

}  // namespace qel_design::tree

// JSON: positions and reference diameters are internally tagged ("from", "kind"), automatic
// dimensions their names; overrides are read from an object only.
QEL_JSON_RULE(qel_design::tree::Position);
QEL_JSON_RULE(qel_design::tree::ReferenceDiameter);
QEL_JSON_RULE(qel_design::tree::AutoDimension);
QEL_JSON_RULE(qel_design::tree::InertiaOverride);
QEL_JSON_RULE(qel_design::tree::Overrides);
QEL_JSON_RULE(qel_design::tree::DragOverride);
// The part kinds externally tagged by their tags; components, stages and the rocket records.
QEL_JSON_RULE(qel_design::tree::Part);
QEL_JSON_RULE(qel_design::tree::Component);
QEL_JSON_RULE(qel_design::tree::ParallelStage);
QEL_JSON_RULE(qel_design::tree::Stage);
QEL_JSON_RULE(qel_design::tree::Rocket);
