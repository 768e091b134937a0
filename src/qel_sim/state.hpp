#pragma once
// The 13 integrated numbers of a rigid flight, and the one place where the state's quaternion
// order (w, x, y, z) meets the core's (x, y, z, w).
#include <Eigen/Core>
#include <array>
#include <cstddef>

#include "qel_core/attitude.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::state {

// The attitude as the state holds it: w, x, y, z.
using StateQuaternion = Eigen::Vector4d;

// The state's (w, x, y, z) as the core's (x, y, z, w), and back.
inline qel_core::attitude::Quaternion to_core(const StateQuaternion& wxyz) {
  return qel_core::attitude::Quaternion(wxyz[1], wxyz[2], wxyz[3], wxyz[0]);
}
inline StateQuaternion from_core(const qel_core::attitude::Quaternion& xyzw) {
  return StateQuaternion(xyzw[3], xyzw[0], xyzw[1], xyzw[2]);
}

// Where each slice of a state vector starts; its derivative keeps the same places (the
// position's slice holds the velocity, the attitude's the quaternion rate). A separated body's
// six numbers are the first two slices alone.
namespace offset {
inline constexpr std::size_t position = 0;  // launch frame, of the body origin
inline constexpr std::size_t velocity = 3;  // launch frame, of the body origin
inline constexpr std::size_t attitude = 6;  // w, x, y, z
inline constexpr std::size_t body_rate = 10;
}  // namespace offset

// The three numbers of a vector slice starting at `at`, as a vector, and written back.
template <std::size_t N>
Eigen::Vector3d vector_at(const std::array<double, N>& y, std::size_t at) {
  return Eigen::Vector3d(y[at], y[at + 1], y[at + 2]);
}
template <std::size_t N>
void put_vector_at(std::array<double, N>& y, std::size_t at, const Eigen::Vector3d& v) {
  for (std::size_t i = 0; i < 3; ++i) y[at + i] = v[i];
}

struct State {
  static constexpr std::size_t size = offset::body_rate + 3;
  using Vector = std::array<double, size>;

  Eigen::Vector3d position_enu_m = Eigen::Vector3d::Zero();    // of the body origin (nose tip)
  Eigen::Vector3d velocity_enu_m_s = Eigen::Vector3d::Zero();  // of the body origin
  // Turns body vectors into the launch frame; not kept at unit length. Every rotation normalises
  // it; the attitude's rate alone is taken from the stored quaternion as it stands, so that the
  // integrator sees the derivative of the very state it holds.
  StateQuaternion attitude = StateQuaternion(1.0, 0.0, 0.0, 0.0);
  Eigen::Vector3d body_rate_rad_s = Eigen::Vector3d::Zero();

  // The integrator's order: position, velocity, attitude (w, x, y, z), body rates.
  static State from_vector(const Vector& y);
  Vector to_vector() const;

  // Where a body-frame point stands in the launch frame: position + R(q/|q|) point.
  Eigen::Vector3d point_enu_m(const Eigen::Vector3d& point_body_m) const;

  friend bool operator==(const State&, const State&) = default;
};

// Compact JSON: position, velocity, attitude as [x, y, z, w], body rates.
void write_json(qel_json::writer::Sink& sink, const State& state);

}  // namespace qel_sim::state
