#pragma once
// Variants of the single-stage reference rocket that fly faster, for the tests of the flight's
// road through the facade and the Monte Carlo inputs.
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "qel_aero/custom.hpp"
#include "qel_aero/table.hpp"
#include "qel_design/parts.hpp"
#include "qel_design/shapes.hpp"
#include "qel_design/tree.hpp"
#include "support/design.hpp"
#include "support/rockets.hpp"

namespace support::flight_rockets {

// The single-stage rocket on a motor of 24 mm by 0.1 m with the given curve, an exhaust velocity
// of 1000 m/s and 40 g dry.
inline qel_design::tree::Rocket single_stage_on(std::vector<double> times_s, std::vector<double> thrusts_n) {
  double impulse_ns = 0;
  for (std::size_t i = 1; i < times_s.size(); ++i) {
    impulse_ns += (times_s[i] - times_s[i - 1]) * (thrusts_n[i] + thrusts_n[i - 1]) / 2;
  }
  const double propellant_kg = impulse_ns / 1000;
  auto r = support::rockets::single_stage();
  auto& mounted = r.configurations.at(0).motors.at(0);
  mounted.motor = envelope_motor(std::move(times_s), std::move(thrusts_n), 0.024, 0.1, propellant_kg,
                                 propellant_kg + 0.04);
  mounted.designation = "test";
  mounted.diameter_m = 0.024;
  mounted.length_m = 0.1;
  return r;
}

// Past Mach 2.5 on 900 N for a second.
inline qel_design::tree::Rocket supersonic() {
  return single_stage_on({0, 0.05, 1.0, 1.1}, {0, 900, 900, 0});
}

// The same with a nose narrower than the tube behind it: the step keeps the supersonic bodies
// from the shock-expansion method.
inline qel_design::tree::Rocket supersonic_with_step() {
  auto r = supersonic();
  r.stages.at(0).components.at(0).part.as<qel_design::parts::NoseCone>()->base_radius_m = 0.015;
  return r;
}

// A conical nose, just past Mach 0.8.
inline qel_design::tree::Rocket transonic_conical() {
  auto r = single_stage_on({0, 0.05, 0.5, 0.55}, {0, 200, 200, 0});
  r.stages.at(0).components.at(0).part.as<qel_design::parts::NoseCone>()->shape =
      qel_design::shapes::Conical{};
  return r;
}

// A user drag model of half a coefficient at every speed.
class FlatDrag final : public qel_aero::custom::DragModel {
 public:
  std::string debug_description() const override { return "flat"; }
  std::expected<double, qel_aero::error::AeroError> zero_lift_drag(
      const qel_aero::custom::DragQuery&) const override {
    return 0.5;
  }
};

// The same as a drag table.
inline qel_aero::table::DragTable flat_table() {
  return qel_aero::table::DragTable::from_csv("0,0.5\n3,0.5\n").value();
}

}  // namespace support::flight_rockets
