/*
 * Serves the built-in rows as a span over one static array and finds a row by a linear scan
 * comparing ids byte for byte, so returned pointers last for the program's life.
 */
#include "qel_design/materials.hpp"

#include <array>
#include <span>
#include <string>

namespace qel_design::materials {

// The rows, generated from data/materials.tsv at build time.
extern const std::array<BuiltinMaterial, 49> rows;

material::Material BuiltinMaterial::material() const {
  return material::Material{std::string(display_name), density};
}

std::span<const BuiltinMaterial> table() { return std::span<const BuiltinMaterial>(rows); }

const BuiltinMaterial* find(std::string_view id) {
  for (const BuiltinMaterial& row : rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace qel_design::materials
