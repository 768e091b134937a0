#pragma once
// The flight inputs of a test rocket as a single flight would make them: its first
// configuration, a standard environment and a rail 1 m long at 1.5 rad.
#include <string>
#include <utility>

#include "qel_sim/flight/inputs.hpp"

namespace support {

inline qel_sim::flight::FlightInputs inputs_of(qel_design::tree::Rocket design) {
  std::string id = design.configurations.at(0).id;
  return qel_sim::flight::FlightInputs{
      .design = std::move(design),
      .configuration = std::move(id),
      .settings = {},
      .environment = qel_sim::environment::Environment::standard(0.5, 0.3, 100.0).value(),
      .drag = std::nullopt,
      .devices = {},
      .separations = {},
      .rail = qel_sim::rail::Rail{1.0, 0.0, 1.5, 0.3, 0.0},
      .drag_scale = 1.0,
  };
}

}  // namespace support
