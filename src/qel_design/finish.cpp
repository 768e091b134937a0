/*
 * Maps each finish kind to its JSON tag, its display name and its roughness height through one
 * table indexed by the enum's value, so the rows must stay in the enum's declaration order. The
 * heights in metres are computed at compile time from the micrometre figures. The Custom row's
 * height of 0 is never read for a custom finish, because roughness_m returns the height the finish
 * holds.
 */
#include "qel_design/finish.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace qel_design::finish {

namespace {

// One row per kind: its tag, its name, and its fixed height in micrometres.
struct Row {
  std::string_view tag;
  std::string_view name;
  double micrometres;
};

// Heights in micrometres; the metres are the figure times 1e-6 in 64-bit arithmetic, so 5 µm
// is 4.9999999999999996e-06 m, not the double nearest 5e-6.
constexpr std::array<Row, finish_kinds> rows = {{
    {"mirror", "Mirror", 0},
    {"average_glass", "AverageGlass", 0.1},
    {"polished", "Polished", 0.5},
    {"sheet_metal", "SheetMetal", 2},
    {"optimum_paint", "OptimumPaint", 5},
    {"planed_wood", "PlanedWood", 15},
    {"mass_production_paint", "MassProductionPaint", 20},
    {"bare_steel", "BareSteel", 50},
    {"smooth_cement", "SmoothCement", 50},
    {"asphalt_coating", "AsphaltCoating", 100},
    {"dip_galvanized", "DipGalvanized", 150},
    {"poor_paint", "PoorPaint", 200},
    {"cast_iron", "CastIron", 250},
    {"raw_wood", "RawWood", 500},
    {"concrete", "Concrete", 1000},
    {"custom", "Custom", 0},
}};

constexpr std::array<double, finish_kinds> heights_m() {
  std::array<double, finish_kinds> h{};
  // Each height is scaled by 1e-6; for example, the polished row's 0.5 becomes 0.5 × 1e-6 m.
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = rows[i].micrometres * 1e-6;
  return h;
}

constexpr std::array<double, finish_kinds> finish_heights_m = heights_m();

}  // namespace

// The enum's underlying value is the row index.
std::string_view tag(FinishKind kind) { return rows[static_cast<std::size_t>(kind)].tag; }

std::string_view kind_name(FinishKind kind) { return rows[static_cast<std::size_t>(kind)].name; }

double Finish::roughness_m() const {
  if (kind_ == FinishKind::Custom) return custom_m_;
  return finish_heights_m[static_cast<std::size_t>(kind_)];
}

std::expected<void, error::DesignError> Finish::validate() const {
  if (kind_ != FinishKind::Custom) return {};
  // NaN and infinities fail isfinite; −0 passes because −0 >= 0 holds.
  if (std::isfinite(custom_m_) && custom_m_ >= 0.0) return {};
  return std::unexpected(error::DesignError::domain("roughness height", custom_m_));
}

}  // namespace qel_design::finish
