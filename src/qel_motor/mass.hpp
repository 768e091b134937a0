#pragma once
// A rigid mass on the motor axis: positions from the motor's aft end toward its fore end,
// inertias about axes through its own centre of mass.

#include "qel_json/rule.hpp"

namespace qel_motor::mass {

struct MassElement {
  double mass_kg = 0.0;
  double cg_m = 0.0;
  double axial_inertia_kg_m2 = 0.0;
  double transverse_inertia_kg_m2 = 0.0;
  bool operator==(const MassElement&) const = default;
};

}  // namespace qel_motor::mass

// JSON: the four fields in this order.
QEL_JSON_RULE(qel_motor::mass::MassElement);
