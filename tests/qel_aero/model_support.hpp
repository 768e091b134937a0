#pragma once
// Laying out a test rocket and building its aerodynamic model; a failure throws, failing the
// test that asked.
#include <stdexcept>
#include <string_view>
#include <utility>

#include "qel_aero/model.hpp"
#include "qel_design/tree.hpp"

namespace qel_aero::test_support {

inline qel_design::tree::Layout laid_out(const qel_design::tree::Rocket& r) {
  auto layout = r.layout();
  if (!layout) throw std::runtime_error(layout.error().to_string());
  return *std::move(layout);
}

inline model::AeroModel model_of(const qel_design::tree::Layout& layout) {
  auto m = model::AeroModel::create(layout);
  if (!m) throw std::runtime_error(m.error().to_string());
  return *std::move(m);
}

inline model::AeroModel model_of(const qel_design::tree::Rocket& r) { return model_of(laid_out(r)); }

// The placed component with this id.
inline qel_design::tree::PlacedComponent& placed(qel_design::tree::Layout& layout, std::string_view id) {
  return layout.components.at(layout.find(id).first);
}

}  // namespace qel_aero::test_support
