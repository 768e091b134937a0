#pragma once
// Provisional: the flight phases, until the vehicle dynamics land.
namespace qel_sim::dynamics {

enum class Phase { Pad, Rail, Free, Descent };

}  // namespace qel_sim::dynamics
