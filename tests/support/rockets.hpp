#pragma once
// Named reference rockets, each built through the design API and defined only here, for the
// tests and benchmarks of every component.
#include <cstddef>

#include "qel_design/tree.hpp"

namespace support::rockets {

// A small single-stage rocket: a 0.25 m ogive nose, a 0.6 m body tube of 41 mm with four
// trapezoidal fins and a 0.15 m motor tube (mount "mmt", overhang 5 mm, ending with the body at
// 0.85 m), built-in materials. One configuration, "F52C", holds the bundled F52C motor. Its mass,
// centre of gravity and inertia over the burn are checked against a hand computation.
qel_design::tree::Rocket single_stage();

// A two-stage rocket: a sustainer (ogive nose; 0.8 m body with fins, a motor tube "mmt" held by
// two rings, a parachute) above a booster (0.5 m body with fins and a three-tube cluster mount
// "cluster"). Configuration "c" lights the cluster at launch and the sustainer 1 s after the
// cluster burns out.
qel_design::tree::Rocket two_stage();

// The same rocket with its booster hung beside the sustainer's body on two pods (0.08 m off the
// axis, at its aft end) instead of stacked below it.
qel_design::tree::Rocket two_stage_with_parallel_booster();

// The classical aerodynamic layout: a 0.3 m conical nose, a 0.9 m body tube of 40 mm radius with
// four trapezoidal fins at its aft end (root 0.12 m, tip 0.06 m, span 0.08 m, sweep 0.05 m) and
// a 0.1 m conical boattail down to 30 mm. The reference diameter is the tube's. No motors.
qel_design::tree::Rocket aero_reference();

// A 0.2 m conical nose and a 1 m body tube of 40 mm radius with four fins at its aft end and
// `pod_sets` pod sets along it, each of two pods (a short nose and a tube) 0.07 m off the axis
// whose tubes hold a motor mount "pods<k>_mmt". Configuration "pods" lights the same small motor
// (1 s burn) in every mount at launch. Test materials: only the motors weigh.
qel_design::tree::Rocket motor_pods(std::size_t pod_sets);

}  // namespace support::rockets

namespace support::rockets {

// The same with two fins, turned 0.7 rad about the axis: its normal force depends on the roll,
// and its weakest roll plane is not roll 0.
qel_design::tree::Rocket aero_reference_two_fins();

}  // namespace support::rockets
