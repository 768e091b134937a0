#pragma once
// A component's surface finish: one of fifteen named surfaces of fixed roughness height, or a
// custom height in metres. The height is what the aerodynamics reads for friction drag.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>

#include "qel_design/error.hpp"
#include "qel_json/rule.hpp"

namespace qel_design::finish {

// In declaration order; the position is the kind's number, 0 to 15.
enum class FinishKind : std::uint8_t {
  Mirror,
  AverageGlass,
  Polished,
  SheetMetal,
  OptimumPaint,
  PlanedWood,
  MassProductionPaint,
  BareSteel,
  SmoothCement,
  AsphaltCoating,
  DipGalvanized,
  PoorPaint,
  CastIron,
  RawWood,
  Concrete,
  Custom,
};

inline constexpr int finish_kinds = 16;

// The kind's JSON tag ("mirror", ..., "custom") and its name ("Mirror", ..., "Custom").
std::string_view tag(FinishKind kind);
std::string_view kind_name(FinishKind kind);

class Finish {
 public:
  // A named finish; Custom this way has the height 0.
  constexpr Finish(FinishKind kind = FinishKind::MassProductionPaint) : kind_(kind) {}
  static constexpr Finish custom(double roughness_m) {
    Finish f(FinishKind::Custom);
    f.custom_m_ = roughness_m;
    return f;
  }

  constexpr FinishKind kind() const { return kind_; }

  // The roughness height (m): the named kind's fixed height, or the custom height as held.
  double roughness_m() const;

  // A custom height must be finite and not negative (0 and -0 pass); named finishes always
  // pass. Fails with the domain error "roughness height".
  std::expected<void, error::DesignError> validate() const;

  // Two named finishes are equal by kind (bare steel and smooth cement stay apart); two
  // custom ones by their height's value.
  bool operator==(const Finish& other) const {
    return kind_ == other.kind_ && (kind_ != FinishKind::Custom || custom_m_ == other.custom_m_);
  }

 private:
  FinishKind kind_;
  double custom_m_ = 0.0;
};

// What a placed component carries when its component states no finish.
inline constexpr Finish default_finish{FinishKind::MassProductionPaint};

}  // namespace qel_design::finish

// The JSON form: {"kind": tag}, and {"kind": "custom", "roughness_m": height}; also the arrays
// [tag] and ["custom", height]. The height is read as given; the layout checks it.
QEL_JSON_RULE(qel_design::finish::Finish);
