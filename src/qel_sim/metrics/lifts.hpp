#pragma once
// What a weakest margin is made of: the whole rocket's lift figures at the rolls it looks at.
// They depend on the Mach number but not on the centre of gravity, so a flight works out those at
// Mach 0 once and makes every static margin from them.
#include <array>
#include <cstddef>
#include <expected>

#include "qel_aero/model.hpp"
#include "qel_sim/error.hpp"

namespace qel_sim::metrics {

// The whole rocket's figures at one flow.
struct Lift {
  bool lift = false;
  double cp_station_m = 0;
  double slope = 0;          // N = CNα
  double slope_moment = 0;   // M = Mo
  double magnitude_sum = 0;  // S = Σ |CNα| over the components
};

struct RollLift {
  double roll_rad = 0;
  Lift lift;
};

// The lift at roll 0 and, for a model whose lift depends on the roll, at each further roll where
// the weakest margin may lie, in the order they are weighed.
struct MarginLifts {
  double mach = 0;
  Lift roll_0;
  std::array<RollLift, 4> candidates{};
  std::size_t candidate_count = 0;
};

// The model's query errors are passed up, in the order the rolls are asked.
std::expected<MarginLifts, error::SimError> margin_lifts(const qel_aero::model::AeroModel& model,
                                                         double mach);

}  // namespace qel_sim::metrics
