#pragma once
// The airframe of an OpenRocket document read into the design tree: the walk over the rocket
// and its stages, and the readers of body components (nose cones, body tubes, transitions)
// and of the properties that attached parts share with them.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "qel_design/tree.hpp"
#include "qel_io/ork/document.hpp"
#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/recovery.hpp"
#include "qel_io/ork/value.hpp"
#include "qel_io/ork/warning.hpp"

namespace qel_io::ork::component {

using Locations = std::set<std::string, std::less<>>;

// What one walk has given out and met so far; every airframe mapper adds to it.
struct Ids {
  std::vector<std::pair<std::string, motors::MountRead>> mounts;              // by component id
  std::vector<std::pair<std::string, recovery::DeviceRead>> devices;          // by component id
  std::vector<std::pair<std::string, recovery::SeparationRead>> separations;  // by stage id
  std::vector<qel_design::tree::Stage> pending;  // parallel stages waiting for their axial stage
  std::uint64_t count = 0;                       // ids taken
  std::set<std::string, std::less<>> taken;
  std::map<std::string, std::uint64_t, std::less<>> next_suffix;  // by base: the first suffix not yet tried
  Locations part_locations;
  bool one_axial_stage = false;

  // The element's `id`, else "{fallback}-{count}"; an id already given out is renamed with the
  // first free "-2", "-3", … and a note.
  std::string take(const value::Values& view, std::string_view fallback);
};

// The walk's result.
struct Walked {
  warning::Imported<qel_design::tree::Rocket> rocket;
  std::vector<std::pair<std::string, motors::MountRead>> mounts;
  std::vector<std::pair<std::string, recovery::DeviceRead>> devices;
  std::vector<std::pair<std::string, recovery::SeparationRead>> separations;
  Locations part_locations;
};

// The `rocket` element of the document's root into the design tree. Never fails; keeps nothing
// between calls, so two walks of one document give the same ids and warnings.
Walked walk(const document::Element& root);

// The first stage, in stage order, holding a component of this id at any depth.
std::optional<std::uint64_t> stage_of(const qel_design::tree::Rocket& rocket, std::string_view id);

// One body component as read, with the wall a body tube was read with.
struct BodyRead {
  qel_design::tree::Component component;
  std::optional<qel_design::solids::Wall> tube_wall;  // body tubes only
};

// A `nosecone`, `bodytube` or (any other tag) `transition` element at `at`, with its parts.
BodyRead body(const document::Element& element, std::string_view at, Ids& ids,
              std::vector<std::string>& left_out, std::vector<warning::Warning>& warnings);

// A radius that may be automatic.
struct StatedRadius {
  std::optional<double> stated;  // when the file states it
  double radius = 0.0;           // the value to use: stated, else cached, else 0
};

using Autos = std::vector<qel_design::tree::AutoDimension>;

// An automatic radius adds `dimension` to `autos`. A missing tag is warned and read as zero.
StatedRadius stated_radius(const value::Values& view, value::Values::Names names,
                           qel_design::tree::AutoDimension dimension, Autos& autos);

// The `thickness` of a nose cone, body tube or transition of the given radius.
qel_design::solids::Wall wall(const value::Values& view, bool stated, double radius_m);

qel_design::shapes::NoseShape shape(const value::Values& view);

// The shoulder on side "fore" or "aft"; none without a length.
std::optional<qel_design::parts::Shoulder> shoulder(const value::Values& view, std::string_view side,
                                                    qel_design::tree::AutoDimension dimension, Autos& autos);

// `kind` is "bulk", "surface" or "line"; the default stands when the tag is absent.
qel_design::material::Material material_or(const value::Values& view, value::Values::Names names,
                                           std::string_view kind,
                                           const qel_design::material::Material& fallback);

struct ReadOverrides {
  qel_design::tree::Overrides overrides;
  bool include_children = false;
  std::optional<qel_design::tree::DragOverride> drag;
};

ReadOverrides overrides(const value::Values& view);

// The message of a filled body tube whose radius is automatic, with and without a cached one.
inline constexpr std::string_view filled_stale =
    "a filled tube whose radius is automatic; it was read as solid to the radius OpenRocket last worked out, "
    "which "
    "may be stale";
inline constexpr std::string_view filled_uncached =
    "a filled tube whose radius is automatic and nothing cached; it carries no mass, because there is no "
    "radius to "
    "fill until the layout resolves one";

// Shared by the airframe mappers.
namespace detail {

// Calls f(child, index) for each element child, the index counting element children only.
template <class F>
void for_each_element(const document::Element& e, F&& f) {
  std::size_t i = 0;
  for (const auto& node : e.children) {
    if (const auto* c = std::get_if<document::Element>(&node.value)) f(*c, i++);
  }
}

// "{at}/{tag}[{index}]".
std::string child_at(std::string_view at, std::string_view tag, std::size_t index);

using warning::ticked;

inline bool holds(const Autos& autos, qel_design::tree::AutoDimension d) {
  return std::find(autos.begin(), autos.end(), d) != autos.end();
}

// The material of tubes, rings, lugs and fins that state none.
const qel_design::material::Material& cardboard();

}  // namespace detail

}  // namespace qel_io::ork::component
