// The JSON rules of materials and finishes, compiled once.
#include "qel_design/material.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "qel_design/finish.hpp"
#include "qel_json/typed.hpp"

namespace qel_design::material {

static auto json_rule(qel_json::typed::For<Density>) {
  using namespace qel_json::typed;
  // Like the planform, a density names its variant in "kind"; each variant holds one required
  // value whose unit is in its field name. exact_array, used again for materials and the custom
  // finish, is what admits the array form that the finish rule's comment describes.
  return internally_tagged<Density>(
      "internally tagged enum Density", "kind",
      variant_of<Bulk>(
          "bulk",
          record<Bulk>("struct variant Density::Bulk", required("kg_m3", &Bulk::kg_m3)).exact_array()),
      variant_of<Surface>(
          "surface", record<Surface>("struct variant Density::Surface", required("kg_m2", &Surface::kg_m2))
                         .exact_array()),
      variant_of<Line>(
          "line", record<Line>("struct variant Density::Line", required("kg_m", &Line::kg_m)).exact_array()));
}

static auto json_rule(qel_json::typed::For<Material>) {
  using namespace qel_json::typed;
  // A material needs both its name and its density.
  return record<Material>("struct Material", required("name", &Material::name),
                          required("density", &Material::density))
      .exact_array();
}

}  // namespace qel_design::material

namespace qel_design::finish {

namespace json_detail {

// A record type for the custom finish's height alone: the rule reads into this plain struct and
// the Finish is built from it afterwards.
struct CustomHeight {
  double roughness_m = 0.0;
};

// The "custom" variant of the JSON form: the one finish that carries a field.
struct CustomVariant {
  std::string_view name = "custom";
  qel_json::typed::RecordRule<CustomHeight, qel_json::typed::Field<CustomHeight, double>> record_rule =
      qel_json::typed::record<CustomHeight>(
          "struct variant Finish::Custom",
          qel_json::typed::required("roughness_m", &CustomHeight::roughness_m))
          .exact_array();

  // Reads the custom fields from the held source and makes the finish with Finish::custom; a read
  // error is passed on unchanged.
  template <class T>
  qel_json::Result<T> read_held(qel_json::typed::Source& held) const {
    auto v = record_rule.read(held);
    if (!v) return std::unexpected(std::move(v).error());
    return Finish::custom(v->roughness_m);
  }
  template <class T>
  bool holds(const T& f) const {
    // Chooses this variant when writing: only a custom finish is written through it, the named
    // kinds through the fieldless values.
    return f.kind() == FinishKind::Custom;
  }
  template <class T>
  void write_fields(qel_json::typed::Sink& k, const T& f) const {
    // Copies the finish's height into a CustomHeight so the same record rule writes it as it reads
    // it.
    record_rule.write_fields(k, CustomHeight{f.roughness_m()});
  }
};

template <std::size_t... I>
auto finish_rule(std::index_sequence<I...>) {
  using namespace qel_json::typed;
  static constexpr std::array<std::string_view, sizeof...(I)> expecting = {
      "struct variant Finish::Mirror",
      "struct variant Finish::AverageGlass",
      "struct variant Finish::Polished",
      "struct variant Finish::SheetMetal",
      "struct variant Finish::OptimumPaint",
      "struct variant Finish::PlanedWood",
      "struct variant Finish::MassProductionPaint",
      "struct variant Finish::BareSteel",
      "struct variant Finish::SmoothCement",
      "struct variant Finish::AsphaltCoating",
      "struct variant Finish::DipGalvanized",
      "struct variant Finish::PoorPaint",
      "struct variant Finish::CastIron",
      "struct variant Finish::RawWood",
      "struct variant Finish::Concrete",
  };
  // Each named kind is a fieldless variant whose tag is tag(kind) and whose value is Finish(kind);
  // the custom variant comes last because Custom is the last kind and is left out of the index
  // sequence.
  return internally_tagged<Finish>(
      "internally tagged enum Finish", "kind",
      fieldless_value(tag(static_cast<FinishKind>(I)), expecting[I], Finish(static_cast<FinishKind>(I)))...,
      CustomVariant{});
}

}  // namespace json_detail

// The JSON form: {"kind": tag}, and {"kind": "custom", "roughness_m": height}; also the arrays
// [tag] and ["custom", height]. The height is read as given; the layout checks it.
static auto json_rule(qel_json::typed::For<Finish>) {
  // The named kinds, all but the last, Custom.
  return json_detail::finish_rule(std::make_index_sequence<finish_kinds - 1>{});
}

}  // namespace qel_design::finish

QEL_JSON_RULE_DEFINE(qel_design::material::Density)
QEL_JSON_RULE_DEFINE(qel_design::material::Material)
QEL_JSON_RULE_DEFINE(qel_design::finish::Finish)
