#pragma once
// The built-in materials table: 49 rows, fixed order (bulk rows first, then surface, then
// line), each with the figure's citation. Parts built from a row hold a copy of its material;
// nothing links a part back to the table.
#include <cstdint>
#include <span>
#include <string_view>

#include "qel_design/material.hpp"

namespace qel_design::materials {

struct BuiltinMaterial {
  material::Density density;
  std::string_view id;            // unique; lower-case letters, digits and underscores
  std::string_view display_name;  // what a part built from the row names its material
  std::string_view citation;      // the publication or data sheet that gives the figure
  std::string_view source_link;   // the cited document's address; may be empty
  // 0 quoted from a data sheet, handbook or standard table; 1 derived from the cited data;
  // 2 a limit that a material standard sets; 3 approximate, from a supplier's listing.
  // Documentation only.
  std::uint8_t source_kind = 0;

  // The row as a part's material: its display name (not its id) and its density.
  material::Material material() const;
};

// The rows in table order. The texts live as long as the program.
std::span<const BuiltinMaterial> table();

// The row whose id has exactly these bytes (no trimming, no case folding), or null.
const BuiltinMaterial* find(std::string_view id);

}  // namespace qel_design::materials
