// The JSON rules of the numerical core, compiled once.
#include <expected>
#include <string>
#include <utility>

#include "qel_core/earth.hpp"
#include "qel_json/typed.hpp"

namespace qel_core::earth {

// GravityModel is read as an internally tagged object whose "kind" field picks one of four
// variants. Only the constant variant carries a field, the required g_mps2.
static auto json_rule(qel_json::typed::For<GravityModel>) {
  using namespace qel_json::typed;
  using Model = GravityModel;
  auto tagged = internally_tagged<Model::Variant>(
      "internally tagged enum GravityModel", "kind",
      variant_of<Model::Constant>("constant",
                                  record<Model::Constant>("struct variant GravityModel::Constant",
                                                          required("g_mps2", &Model::Constant::g_mps2))
                                      .lenient()),
      variant_of<Model::VerticalTaylor>(
          "vertical_taylor",
          record<Model::VerticalTaylor>("struct variant GravityModel::VerticalTaylor").lenient()),
      variant_of<Model::Vertical>("vertical",
                                  record<Model::Vertical>("struct variant GravityModel::Vertical").lenient()),
      variant_of<Model::Ellipsoidal>(
          "ellipsoidal", record<Model::Ellipsoidal>("struct variant GravityModel::Ellipsoidal").lenient()));
  // Reading wraps the parsed variant in a GravityModel and cannot fail. Writing takes the model's
  // variant back out, so both directions pass through the one tagged rule above.
  return converted<Model>(
      std::move(tagged),
      [](Model::Variant v) { return std::expected<Model, std::string>(Model(std::move(v))); },
      [](const Model& m) { return m.variant(); });
}

}  // namespace qel_core::earth

QEL_JSON_RULE_DEFINE(qel_core::earth::GravityModel)
