#pragma once
// A stack of Bates grains: hollow cylinders on one axis that burn outward from the bore
// and, unless inhibited, inward from both ends.
#include <cstdint>
#include <expected>

#include "qel_json/rule.hpp"
#include "qel_motor/error.hpp"

namespace qel_motor::grains {

struct BatesGrains {
  std::uint32_t count = 0;
  double density_kg_m3 = 0.0;
  double outer_radius_m = 0.0;
  double initial_inner_radius_m = 0.0;
  double initial_height_m = 0.0;
  double separation_m = 0.0;
  double center_m = 0.0;  // the stack's centre, from the motor's aft end
  bool inhibited_ends = false;
  bool operator==(const BatesGrains&) const = default;
};

// How far every grain has burnt: the web, and each grain's bore radius and height.
struct GrainShape {
  double web_m = 0.0;
  double bore_radius_m = 0.0;
  double height_m = 0.0;
};

std::expected<void, error::MotorError> validate(const BatesGrains& grains);

// The loaded propellant mass of the stack, N × ρ × π × (R² − r0²) × h0.
double loaded_mass_kg(const BatesGrains& grains);

// The shape of the stack when `mass_kg` of propellant is left; never fails, never allocates.
GrainShape shape(const BatesGrains& grains, double mass_kg);

}  // namespace qel_motor::grains

// JSON: the eight fields in this order; the checks run when a motor is made of them.
QEL_JSON_RULE(qel_motor::grains::BatesGrains);
