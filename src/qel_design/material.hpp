#pragma once
// A part's material: a name and a density of one of three kinds, held by value in each part.
// Values are kept as given; the accessors check the kind and the value where they are used.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "qel_design/error.hpp"
#include "qel_json/rule.hpp"

namespace qel_design::material {

// Mass per volume, for solids and walls.
struct Bulk {
  double kg_m3 = 0.0;
  bool operator==(const Bulk&) const = default;
};

// Mass per area of a sheet, for fabrics and films.
struct Surface {
  double kg_m2 = 0.0;
  bool operator==(const Surface&) const = default;
};

// Mass per length of a cord.
struct Line {
  double kg_m = 0.0;
  bool operator==(const Line&) const = default;
};

// The kind's position in the variant is its number, 0 to 2.
using Density = std::variant<Bulk, Surface, Line>;

// The kind's name as messages and JSON write it: "bulk", "surface" or "line".
std::string_view kind_name(const Density& density);

// The density's value in its own unit.
double value(const Density& density);

struct Material {
  std::string name;
  Density density;

  // The density as the kind the piece `what` needs: a material of another kind fails with
  // the material-kind error; a value that is negative or not finite with the domain error
  // "material density". Zero and negative zero pass.
  std::expected<double, error::DesignError> bulk_kg_m3(std::string_view what) const;
  std::expected<double, error::DesignError> surface_kg_m2(std::string_view what) const;
  std::expected<double, error::DesignError> line_kg_m(std::string_view what) const;

  bool operator==(const Material&) const = default;
};

}  // namespace qel_design::material

// The JSON forms: a density is tagged by "kind" with its one value key; a material is
// {"name", "density"}. Both also read as arrays of their fields in order, exactly that many.
// Values are read as given; the accessors check them where they are used.
QEL_JSON_RULE(qel_design::material::Density);
QEL_JSON_RULE(qel_design::material::Material);
