#pragma once
// A component's surface finish: one of fifteen named surfaces of fixed roughness height, or a
// custom height in metres. The height is what the aerodynamics reads for friction drag.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <expected>
#include <string_view>

#include "qel_design/error.hpp"
#include "qel_json/typed.hpp"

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

namespace json_detail {

struct CustomHeight {
  double roughness_m = 0.0;
};

// The "custom" variant of the JSON form: the one finish that carries a field.
struct CustomVariant {
  std::string_view name = "custom";
  qel_json::typed::RecordRule<CustomHeight, qel_json::typed::Field<CustomHeight, double>> record_rule =
      qel_json::typed::record<CustomHeight>("struct variant Finish::Custom",
                                            qel_json::typed::required("roughness_m", &CustomHeight::roughness_m))
          .exact_array();

  template <class T>
  qel_json::Result<T> read_held(qel_json::typed::Source& held) const {
    auto v = record_rule.read(held);
    if (!v) return std::unexpected(std::move(v).error());
    return Finish::custom(v->roughness_m);
  }
  template <class T>
  bool holds(const T& f) const {
    return f.kind() == FinishKind::Custom;
  }
  template <class T>
  void write_fields(qel_json::typed::Sink& k, const T& f) const {
    record_rule.write_fields(k, CustomHeight{f.roughness_m()});
  }
};

template <std::size_t... I>
auto finish_rule(std::index_sequence<I...>) {
  using namespace qel_json::typed;
  static constexpr std::array<std::string_view, sizeof...(I)> expecting = {
      "struct variant Finish::Mirror",         "struct variant Finish::AverageGlass",
      "struct variant Finish::Polished",       "struct variant Finish::SheetMetal",
      "struct variant Finish::OptimumPaint",   "struct variant Finish::PlanedWood",
      "struct variant Finish::MassProductionPaint", "struct variant Finish::BareSteel",
      "struct variant Finish::SmoothCement",   "struct variant Finish::AsphaltCoating",
      "struct variant Finish::DipGalvanized",  "struct variant Finish::PoorPaint",
      "struct variant Finish::CastIron",       "struct variant Finish::RawWood",
      "struct variant Finish::Concrete",
  };
  return internally_tagged<Finish>(
      "internally tagged enum Finish", "kind",
      fieldless_value(tag(static_cast<FinishKind>(I)), expecting[I], Finish(static_cast<FinishKind>(I)))...,
      CustomVariant{});
}

}  // namespace json_detail

// The JSON form: {"kind": tag}, and {"kind": "custom", "roughness_m": height}; also the arrays
// [tag] and ["custom", height]. The height is read as given; the layout checks it.
inline auto json_rule(qel_json::typed::For<Finish>) {
  // The named kinds, all but the last, Custom.
  return json_detail::finish_rule(std::make_index_sequence<finish_kinds - 1>{});
}

}  // namespace qel_design::finish
