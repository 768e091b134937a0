#pragma once
#include <cstddef>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "qel_sim/flight/kinds.hpp"
#include "qel_sim/integrator.hpp"

namespace qel_sim::recovery {

// ---- The records of a separated body's flight ----

// A separated body, flown as a point mass, at one time.
struct BodySample {
  double time_s = 0;
  Eigen::Vector3d cg_enu_m = Eigen::Vector3d::Zero();
  Eigen::Vector3d cg_velocity_enu_m_s = Eigen::Vector3d::Zero();
  double height_above_ground_m = 0;
  double vertical_speed_m_s = 0;  // positive up
  double airspeed_m_s = 0;
  double recovery_drag_area_m2 = 0;
  double mass_kg = 0;
  friend bool operator==(const BodySample&, const BodySample&) = default;
};

// Apogee, ground hit, or a trigger, deployment or release of one of the body's devices.
struct BodyEvent {
  flight::EventKind kind;
  BodySample sample;
  friend bool operator==(const BodyEvent&, const BodyEvent&) = default;
};

struct BodyFlight {
  std::size_t body = 0;  // its leader piece
  std::pair<std::size_t, std::size_t> stages;  // the lowest and highest stage of its components
  std::vector<std::size_t> pieces;              // ascending
  double mass_kg = 0;
  BodySample start_sample;
  flight::Termination termination = flight::Termination::GroundHit;  // ground hit, time cap or step limit
  std::vector<BodyEvent> events;  // in the order they happened
  BodySample final_sample;
  integrator::Stats stats;
  double impulse_left_n_s = 0;  // not yet delivered by its lit motors at its start
  friend bool operator==(const BodyFlight&, const BodyFlight&) = default;
};

}  // namespace qel_sim::recovery
