#pragma once
// The part kinds of the design tree other than the two fin kinds: their fields, geometry and
// mass properties in the part's own frame (axis z, fore end at z = 0, aft towards −z).
// Structural parts need a bulk material; canopies and streamers a surface material; cords a
// line material. Every check returns the first violated condition and no partial mass.
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "qel_design/error.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/material.hpp"
#include "qel_design/shapes.hpp"
#include "qel_design/solids.hpp"
#include "qel_json/rule.hpp"

namespace qel_design::parts {

using MassResult = std::expected<mass::MassProperties, error::DesignError>;

// Which way a shoulder runs from the station where it starts.
enum class ShoulderDirection : std::uint8_t { Aft, Forward };

// A short tube at one end of a nose cone or transition that slides into the next body tube.
struct Shoulder {
  double length_m = 0.0;
  double outer_radius_m = 0.0;
  double thickness_m = 0.0;
  bool capped = false;  // its far end closed by a disc

  // The tube (and cap) in the carrying part's material of bulk density `density_kg_m3`,
  // starting at station z0 (m, in the part's frame).
  MassResult mass_properties(ShoulderDirection direction, double density_kg_m3, double z0_m) const;

  bool operator==(const Shoulder&) const = default;
};

// Where a recovery part or mass sits: a solid cylinder with its fore end at z = 0.
struct Packing {
  double length_m = 0.0;
  double radius_m = 0.0;
  double radial_offset_m = 0.0;  // distance of its axis from the body axis
  double angle_rad = 0.0;        // direction of that offset

  MassResult place(double mass_kg) const;

  bool operator==(const Packing&) const = default;
};

struct NoseCone {
  shapes::NoseShape shape;
  double length_m = 0.0;
  double base_radius_m = 0.0;
  solids::Wall wall;
  std::optional<Shoulder> shoulder;  // runs aft from the base
  material::Material material;

  std::expected<shapes::Profile, error::DesignError> profile() const;
  MassResult mass_properties() const;

  bool operator==(const NoseCone&) const = default;
};

struct BodyTube {
  double length_m = 0.0;
  double outer_radius_m = 0.0;
  double thickness_m = 0.0;
  material::Material material;

  MassResult mass_properties() const;

  bool operator==(const BodyTube&) const = default;
};

struct Transition {
  shapes::NoseShape shape;
  bool clipped = false;
  double length_m = 0.0;
  double fore_radius_m = 0.0;
  double aft_radius_m = 0.0;
  solids::Wall wall;
  std::optional<Shoulder> fore_shoulder;  // runs forward from the fore end
  std::optional<Shoulder> aft_shoulder;   // runs aft from the aft end
  material::Material material;

  std::expected<shapes::Profile, error::DesignError> profile() const;
  MassResult mass_properties() const;

  bool operator==(const Transition&) const = default;
};

struct InnerTube {
  double length_m = 0.0;
  double outer_radius_m = 0.0;
  double thickness_m = 0.0;
  double radial_offset_m = 0.0;
  double angle_rad = 0.0;
  material::Material material;
  std::vector<std::array<double, 2>> cluster_m;  // one [x, y] per tube of a cluster; may be empty

  // The cluster's offsets, [[0, 0]] for an empty list.
  std::expected<std::vector<std::array<double, 2>>, error::DesignError> tubes_m() const;
  MassResult mass_properties() const;

  bool operator==(const InnerTube&) const = default;
};

struct CenteringRing {
  double length_m = 0.0;
  double outer_radius_m = 0.0;
  double inner_radius_m = 0.0;
  material::Material material;

  MassResult mass_properties() const;

  bool operator==(const CenteringRing&) const = default;
};

struct LaunchLug {
  double length_m = 0.0;
  double outer_radius_m = 0.0;
  double thickness_m = 0.0;
  double angle_rad = 0.0;
  std::uint32_t count = 1;
  double spacing_m = 0.0;
  material::Material material;

  // On a body of radius `body_radius_m`.
  MassResult mass_properties(double body_radius_m) const;

  bool operator==(const LaunchLug&) const = default;
};

// Stands radially on the body: a base of full diameter, a waist, a flange of full diameter
// (`height_m` in all) and a domed screw head on top.
struct RailButton {
  double outer_diameter_m = 0.0;
  double inner_diameter_m = 0.0;
  double height_m = 0.0;
  double base_height_m = 0.0;
  double flange_height_m = 0.0;
  double screw_height_m = 0.0;
  double angle_rad = 0.0;
  std::uint32_t count = 1;
  double spacing_m = 0.0;
  material::Material material;

  MassResult mass_properties(double body_radius_m) const;

  bool operator==(const RailButton&) const = default;
};

// Equal pods around a body tube; weighs nothing of its own.
struct PodSet {
  std::uint32_t count = 1;
  double radial_offset_m = 0.0;
  double angle_rad = 0.0;

  // Pod i at roll angle_rad + 2π·i/count, offset radial_offset_m in that direction.
  std::expected<std::vector<mass::Placement>, error::DesignError> pods() const;
  MassResult mass_properties() const;

  bool operator==(const PodSet&) const = default;
};

struct MassComponent {
  double mass_kg = 0.0;
  Packing packing;

  MassResult mass_properties() const;

  bool operator==(const MassComponent&) const = default;
};

struct Parachute {
  double diameter_m = 0.0;
  material::Material canopy_material;  // surface
  std::uint32_t line_count = 0;
  double line_length_m = 0.0;
  material::Material line_material;  // line
  Packing packing;

  MassResult mass_properties() const;

  bool operator==(const Parachute&) const = default;
};

struct Streamer {
  double length_m = 0.0;
  double width_m = 0.0;
  material::Material material;  // surface
  Packing packing;

  MassResult mass_properties() const;

  bool operator==(const Streamer&) const = default;
};

struct ShockCord {
  double length_m = 0.0;
  material::Material material;  // line
  Packing packing;

  MassResult mass_properties() const;

  bool operator==(const ShockCord&) const = default;
};

// The common tube model: a hollow cylinder from z = 0 to z = −length; `label` names it in the
// wall-thickness message. A solid cylinder is the case thickness = outer radius.
MassResult hollow_cylinder(std::string_view label, double density_kg_m3, double length_m,
                           double outer_radius_m, double thickness_m);

// `count` copies of a body, each `spacing_m` aft of the one before, combined.
MassResult instances(const mass::MassProperties& one, std::uint32_t count, double spacing_m);

// The field checks shared by the part kinds and the fins.
namespace detail {

inline bool finite_non_negative(double v) { return std::isfinite(v) && v >= 0.0; }
inline bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

// The domain error for `label` unless `ok`.
inline std::expected<void, error::DesignError> require(bool ok, const char* label, double value) {
  if (ok) return {};
  return std::unexpected(error::DesignError::domain(label, value));
}

}  // namespace detail

}  // namespace qel_design::parts

// The JSON forms of the body parts and what they hold: objects keyed by the field names above,
// in that order, or arrays of the values in that order whose defaulted tail may be left off.
// Values are read as given; the mass properties check them where they are used.
QEL_JSON_RULE(qel_design::parts::Shoulder);
QEL_JSON_RULE(qel_design::parts::NoseCone);
QEL_JSON_RULE(qel_design::parts::Transition);
QEL_JSON_RULE(qel_design::parts::BodyTube);
QEL_JSON_RULE(qel_design::parts::InnerTube);
QEL_JSON_RULE(qel_design::parts::CenteringRing);
QEL_JSON_RULE(qel_design::parts::LaunchLug);
QEL_JSON_RULE(qel_design::parts::RailButton);

// The JSON forms of pod sets, masses, packings and the recovery parts: records whose every
// key is always written. A packing's offset and angle, and a pod set's angle, may be left out
// and read as 0. Values are read as given; the layout checks them.
QEL_JSON_RULE(qel_design::parts::PodSet);
QEL_JSON_RULE(qel_design::parts::MassComponent);
QEL_JSON_RULE(qel_design::parts::Packing);
QEL_JSON_RULE(qel_design::parts::Parachute);
QEL_JSON_RULE(qel_design::parts::Streamer);
QEL_JSON_RULE(qel_design::parts::ShockCord);
