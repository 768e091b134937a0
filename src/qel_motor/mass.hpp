#pragma once
// A rigid mass on the motor axis: positions from the motor's aft end toward its fore end,
// inertias about axes through its own centre of mass.

#include "qel_json/typed.hpp"

namespace qel_motor::mass {

struct MassElement {
  double mass_kg = 0.0;
  double cg_m = 0.0;
  double axial_inertia_kg_m2 = 0.0;
  double transverse_inertia_kg_m2 = 0.0;
  bool operator==(const MassElement&) const = default;
};

inline auto json_rule(qel_json::typed::For<MassElement>) {
  using namespace qel_json::typed;
  return record<MassElement>("struct MassElement", required("mass_kg", &MassElement::mass_kg),
                             required("cg_m", &MassElement::cg_m),
                             required("axial_inertia_kg_m2", &MassElement::axial_inertia_kg_m2),
                             required("transverse_inertia_kg_m2", &MassElement::transverse_inertia_kg_m2))
      .exact_array();
}

}  // namespace qel_motor::mass
