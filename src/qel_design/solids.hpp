#pragma once
// Solids of revolution under a radius profile, filled or a shell of a given wall thickness:
// volume, centroid and moments per unit density, and the outer surface's areas.
#include <cstdint>
#include <expected>
#include <variant>
#include <vector>

#include "qel_design/error.hpp"
#include "qel_design/shapes.hpp"
#include "qel_json/rule.hpp"

namespace qel_design::solids {

struct Filled {
  bool operator==(const Filled&) const = default;
};
// A shell whose wall, measured normal to the outer surface, is this thick; its ends are open,
// and where the wall fills the whole section (near a pointed tip) it is solid.
struct Shell {
  double thickness_m = 0.0;
  bool operator==(const Shell&) const = default;
};
using Wall = std::variant<Filled, Shell>;

// Per unit density: multiply the mass terms by a bulk density to get kg and kg·m².
struct Revolved {
  double volume_m3 = 0.0;
  double centroid_m = 0.0;            // aft of the profile's fore end
  double axial_moment_m5 = 0.0;       // about the axis of symmetry
  double transverse_moment_m5 = 0.0;  // about a transverse axis through the centroid, >= 0
  double wetted_area_m2 = 0.0;        // outer surface of revolution, ends excluded
  double planform_area_m2 = 0.0;      // side view, 2∫r dz
  double planform_centroid_m = 0.0;   // aft of the fore end
  bool operator==(const Revolved&) const = default;
};

std::expected<Revolved, error::DesignError> revolve(const shapes::Profile& profile, const Wall& wall);

// Which candidate gave a shell's inner radius.
enum class InnerForm : std::uint8_t { Interior, ForeEnd, AftEnd };

struct InnerRadius {
  double radius_m = 0.0;  // >= 0
  InnerForm form = InnerForm::Interior;
  bool operator==(const InnerRadius&) const = default;
};

// The radius of a shell's inner surface at station z: the least of r(z′) − √(t² − (z − z′)²)
// over the outer surface within reach, raised to 0.
InnerRadius inner_radius(const shapes::Profile& profile, double z_m, double thickness_m);

// Normalised stations (z/L, 0 to 1 inclusive, increasing) between which the inner surface keeps
// one form.
std::vector<double> envelope_breaks(const shapes::Profile& profile, double thickness_m);

}  // namespace qel_design::solids

// The JSON form: {"kind": "filled"} or {"kind": "shell", "thickness_m": t}; also ["filled"] and
// ["shell", t]. The thickness is read as given.
QEL_JSON_RULE(qel_design::solids::Wall);
