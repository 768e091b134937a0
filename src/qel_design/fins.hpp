#pragma once
// Fins: planforms (trapezoidal, elliptical, freeform) and cross-sections, fin sets with tabs,
// fillets, cant and curved roots, and tube fin sets. Planform coordinates: x along the root,
// aft positive, 0 at the root's leading edge; y spanwise, outward from the body surface.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/error.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/material.hpp"
#include "qel_design/shapes.hpp"
#include "qel_json/rule.hpp"

namespace qel_design::fins {

using MassResult = std::expected<mass::MassProperties, error::DesignError>;

// A point [x, y] of a planform (m).
using Point = std::array<double, 2>;
// A chord interval [x_leading, x_trailing] (m), leading < trailing.
using Chord = std::array<double, 2>;

struct Trapezoidal {
  double root_chord_m = 0.0;
  double tip_chord_m = 0.0;
  double span_m = 0.0;
  double sweep_m = 0.0;  // how far aft of the root's leading edge the tip's leading edge lies
  bool operator==(const Trapezoidal&) const = default;
};

// A half ellipse over the root chord, centred on the root chord's midpoint.
struct Elliptical {
  double root_chord_m = 0.0;
  double span_m = 0.0;
  bool operator==(const Elliptical&) const = default;
};

// The outline from the root's leading edge [0, 0] over the fin to the root's trailing edge
// [c, h]; `root_m` holds further root points running forward, for a root that is not straight.
struct Freeform {
  std::vector<Point> points_m;
  std::vector<Point> root_m;
  bool operator==(const Freeform&) const = default;
};

// Area (m²) and centroid (m) of a planform.
struct PlanformGeometry {
  double area_m2 = 0.0;
  double centroid_x_m = 0.0;
  double centroid_y_m = 0.0;
  bool operator==(const PlanformGeometry&) const = default;
};

class FinPlanform {
 public:
  using Variant = std::variant<Trapezoidal, Elliptical, Freeform>;

  FinPlanform() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, FinPlanform>)
  FinPlanform(T&& planform) : variant_(std::forward<T>(planform)) {}

  const Variant& variant() const noexcept { return variant_; }

  // Freeform: the x of the outline's last point (0 for an empty outline).
  double root_chord_m() const noexcept;
  // Freeform: the largest y over the outline and root points, starting from 0.
  double span_m() const noexcept;
  std::expected<void, error::DesignError> validate() const;
  // 0, the span and, for a freeform fin, the y of every outline and root point; increasing,
  // without duplicates.
  std::vector<double> breakpoints() const;
  // Clears `chords` and fills it with the chord intervals that the outline cuts at span station
  // y, in increasing x. Reuses the caller's list, so a quadrature allocates nothing per node.
  void chords_at(double y, std::vector<Chord>& chords) const;
  std::expected<PlanformGeometry, error::DesignError> geometry() const;

  bool operator==(const FinPlanform&) const = default;

 private:
  Variant variant_;
};

enum class FinCrossSection : std::uint8_t {
  Square,   // a rectangle of the fin's thickness
  Rounded,  // a rectangle whose ends are semicircles of the thickness's diameter
  Airfoil,  // the NACA four-digit symmetric thickness form, the thickness its largest
};

// Area and moments of one chord's section, in the units of the inputs.
struct ChordMoments {
  double area = 0.0;
  double first = 0.0;   // about x = 0
  double second = 0.0;  // about x = 0
  double across = 0.0;  // second moment across the thickness
  bool operator==(const ChordMoments&) const = default;
};

ChordMoments chord_moments(FinCrossSection section, const Chord& chord, double thickness);

// A plate of the fin's thickness reaching into the body through a slot.
struct FinTab {
  double height_m = 0.0;  // how deep below the root
  double length_m = 0.0;  // along the root
  double offset_m = 0.0;  // its fore end, aft of the root's leading edge
  bool operator==(const FinTab&) const = default;
};

// A concave fillet along each side of every fin's root.
struct FinFillet {
  double radius_m = 0.0;
  material::Material material;  // bulk
  bool operator==(const FinFillet&) const = default;
};

// Area and moments of a piece of a fillet's section in the plane across the body axis: along
// (r) and across (n) the fin's plane.
struct SectionMoments {
  double area = 0.0;
  double moment_r = 0.0;  // first moment along the fin's plane
  double j_r = 0.0;       // second moment along the plane
  double j_n = 0.0;       // second moment across the plane
  bool operator==(const SectionMoments&) const = default;
};

// A circular sector of radius rho centred at (x0, y0), from the direction d to −π/2.
SectionMoments sector(double rho, double x0, double y0, double d);

// Largest distance of a root point off a curved surface, and the area between the root and it.
struct RootFit {
  double largest_gap_m = 0.0;
  double gap_area_m2 = 0.0;
};

struct FinSet {
  std::uint32_t count = 1;
  FinPlanform planform;
  double thickness_m = 0.0;
  FinCrossSection cross_section = FinCrossSection::Square;
  std::optional<FinTab> tab;
  std::optional<FinFillet> fillet;
  double cant_rad = 0.0;        // each fin turned about its radial axis through mid root chord
  double base_angle_rad = 0.0;  // roll of the first fin
  material::Material material;  // bulk

  std::expected<void, error::DesignError> validate() const;
  // Fin 0 (along +x) with its tab and fillets, canted, on a body of radius `body_radius_m`.
  MassResult single_fin(double body_radius_m) const;
  // The whole set: fin 0 and its copies around the axis.
  MassResult mass_properties(double body_radius_m) const;
  // Fin 0's two fillets, or nothing when they have no mass.
  std::expected<std::optional<mass::MassProperties>, error::DesignError> fillets(double body_radius_m) const;
  // The root's points from the leading edge aft.
  std::vector<Point> root_points() const;
  // On a body tube the root must be level.
  std::expected<void, error::DesignError> check_level_root() const;
  // The body radius under the root's leading edge, for a set on a nose cone or transition whose
  // root's leading edge lies `station_m` aft of the profile's fore end.
  std::expected<double, error::DesignError> root_radius_on(const shapes::Profile& profile,
                                                           double station_m) const;
  RootFit root_on_surface(const shapes::Profile& profile, double station_m) const;

  bool operator==(const FinSet&) const = default;
};

// A ring of short tubes standing on the body.
struct TubeFinSet {
  std::uint32_t count = 1;
  double length_m = 0.0;
  double outer_radius_m = 0.0;
  double thickness_m = 0.0;
  double base_angle_rad = 0.0;
  material::Material material;  // bulk

  MassResult mass_properties(double body_radius_m) const;

  bool operator==(const TubeFinSet&) const = default;
};

}  // namespace qel_design::fins

// The JSON forms of the fins. A planform is tagged by "kind" ("trapezoidal", "elliptical",
// "freeform"; a freeform's `root_m` may be left out and is written only when not empty); a
// cross-section is a bare name. Tabs, fillets and both sets are records; a fin set's `tab` is
// written null when absent and its `fillet` left out. Values are read as given; the layout
// checks them.
QEL_JSON_RULE(qel_design::fins::FinPlanform);
QEL_JSON_RULE(qel_design::fins::FinCrossSection);
QEL_JSON_RULE(qel_design::fins::FinTab);
QEL_JSON_RULE(qel_design::fins::FinFillet);
QEL_JSON_RULE(qel_design::fins::FinSet);
QEL_JSON_RULE(qel_design::fins::TubeFinSet);
