#pragma once
// The aerodynamic model of a test rocket, for the tests and benchmarks above the aerodynamics.
// Header-only: the support library itself stops at the design model.
#include <stdexcept>
#include <utility>

#include "qel_aero/model.hpp"
#include "qel_design/tree.hpp"

namespace support {

// Laid out and modelled; a rocket the layout or the model refuses throws, failing its caller.
inline qel_aero::model::AeroModel aero_model(const qel_design::tree::Rocket& rocket) {
  auto layout = rocket.layout();
  if (!layout) throw std::runtime_error(layout.error().to_string());
  auto model = qel_aero::model::AeroModel::create(*layout);
  if (!model) throw std::runtime_error(model.error().to_string());
  return *std::move(model);
}

}  // namespace support
