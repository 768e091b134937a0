#include "qel_sim/dynamics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>

#include "qel_core/attitude.hpp"
#include "qel_core/geodesy.hpp"
#include "qel_sim/recovery.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::dynamics {

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using qel_core::attitude::Quaternion;

constexpr double inf = std::numeric_limits<double>::infinity();

// Finite differences need room: shorter intervals give no rates.
constexpr double shortest_interval_s = 2e-5;
constexpr double largest_half_step_s = 1e-4;
// Below this speed the flow has no direction.
constexpr double still_air_m_s = 1e-9;

Quaternion conjugate(const Quaternion& q) { return Quaternion(-q[0], -q[1], -q[2], q[3]); }

// Whether the motor burns somewhere in the interval. The one test behind every choice of burning
// motors (whether to keep their states, the mass rates, the thrust): a NaN bound makes it false
// for all of them alike.
inline bool burns_in(const MotorTerms& motor, double start_s, double end_s) {
  return start_s < motor.burn_end_s && end_s > motor.ignition_s;
}
// A plain loop: every evaluation asks, and g++ keeps std::any_of out of line.
inline bool any_burns_in(const std::vector<MotorTerms>& motors, double start_s, double end_s) {
  for (const MotorTerms& motor : motors) {
    if (burns_in(motor, start_s, end_s)) return true;
  }
  return false;
}

// The centre and half step of a centred difference at t inside [start, end]: h = min(L/2, 1e-4)
// and the centre clamped to [start + h, end − h]. None for an interval too short.
struct Stencil {
  double centre = 0;
  double h = 0;
};
std::optional<Stencil> stencil(double start, double end, double t) {
  const double length = end - start;
  if (!(length >= shortest_interval_s)) return std::nullopt;
  const double h = std::fmin(length / 2, largest_half_step_s);
  return Stencil{std::fmin(std::fmax(t, start + h), end - h), h};
}

// The flow angles of an air-relative velocity in body axes: the angle of attack from the
// forward axis, and the roll of the crossflow plane (0 for a flow along the axis).
struct FlowAngles {
  double angle_of_attack_rad = 0;
  double roll_rad = 0;
};
FlowAngles flow_angles(const Vector3d& u) {
  FlowAngles a;
  a.angle_of_attack_rad = std::atan2(std::sqrt(u[0] * u[0] + u[1] * u[1]), u[2]);
  a.roll_rad = (u[0] == 0 && u[1] == 0) ? 0.0 : std::atan2(-u[1], -u[0]);
  return a;
}

// The place, among the pod sets that hold motor mounts, of the pod set holding this motor's mount.
std::optional<std::size_t> motor_pod_set(const qel_design::tree::Layout& layout,
                                         const std::vector<std::size_t>& pod_sets,
                                         const qel_design::config::PlacedMotor& motor) {
  const auto [mount, found] = layout.find(motor.mount);
  if (found == nullptr) return std::nullopt;
  const auto pod_set = layout.pod_set_of(mount);
  if (!pod_set) return std::nullopt;
  const auto place = std::find(pod_sets.begin(), pod_sets.end(), *pod_set);
  if (place == pod_sets.end()) return std::nullopt;
  return static_cast<std::size_t>(place - pod_sets.begin());
}

// Each failing air value stops the evaluation, naming the height it was asked at.
std::expected<void, SimError> check_air(const qel_atmos::air::Air& air, double height_m) {
  auto negative_or_not_finite = [](double x) { return !std::isfinite(x) || x < 0; };
  auto not_positive = [](double x) { return !std::isfinite(x) || !(x > 0); };
  if (negative_or_not_finite(air.density_kg_m3)) {
    return std::unexpected(SimError::domain(
        "height above sea level, m, at which the air's density is negative or not finite", height_m));
  }
  if (negative_or_not_finite(air.pressure_pa)) {
    return std::unexpected(SimError::domain(
        "height above sea level, m, at which the air's pressure is negative or not finite", height_m));
  }
  if (not_positive(air.temperature_k)) {
    return std::unexpected(SimError::domain(
        "height above sea level, m, at which the air's temperature is zero, negative or not finite",
        height_m));
  }
  if (not_positive(air.speed_of_sound_m_s)) {
    return std::unexpected(SimError::domain(
        "height above sea level, m, at which the air's speed of sound is zero, negative or not finite",
        height_m));
  }
  if (not_positive(air.viscosity_pa_s)) {
    return std::unexpected(SimError::domain(
        "height above sea level, m, at which the air's viscosity is zero, negative or not finite", height_m));
  }
  return {};
}

// The refusal of an evaluation at a time that is not finite, or over an interval with a bound
// that is not a number; each is named, the time first. Kept out of line: it never runs in a
// flight.
[[gnu::cold, gnu::noinline]] SimError not_a_time(double interval_start_s, double interval_end_s, double t_s) {
  if (!std::isfinite(t_s)) {
    return SimError::domain("time after launch at which the vehicle is evaluated, s", t_s);
  }
  if (std::isnan(interval_start_s)) {
    return SimError::domain("start of the interval in which the vehicle is evaluated, s", interval_start_s);
  }
  return SimError::domain("end of the interval in which the vehicle is evaluated, s", interval_end_s);
}

}  // namespace

std::expected<Vehicle, SimError> Vehicle::lit(std::shared_ptr<const qel_design::config::Assembly> assembly,
                                              std::shared_ptr<const qel_aero::model::AeroModel> model,
                                              std::vector<std::optional<double>> ignitions_s) {
  const auto& motors = assembly->motors;
  if (ignitions_s.size() != motors.size()) {
    return std::unexpected(
        SimError::domain("count of ignition times (one per motor)", static_cast<double>(ignitions_s.size())));
  }
  const std::vector<std::size_t> pod_sets = assembly->layout.motor_pod_sets();
  if (pod_sets.size() > 4) {
    return std::unexpected(
        SimError::domain("count of pod sets holding motor mounts", static_cast<double>(pod_sets.size())));
  }
  // An ignition time that is not finite names no moment: the motor would silently never burn.
  for (const std::optional<double>& ignition : ignitions_s) {
    if (ignition && !std::isfinite(*ignition)) {
      return std::unexpected(SimError::domain("ignition time after launch, s", *ignition));
    }
  }
  Vehicle v;
  v.motor_terms_.reserve(motors.size());
  for (std::size_t k = 0; k < motors.size(); ++k) {
    const auto& motor = motors[k];
    MotorTerms terms;
    if (const auto pod = motor_pod_set(assembly->layout, pod_sets, motor)) {
      terms.in_pod_set = true;
      terms.pod_set = *pod;
    }
    terms.nozzle_m = Vector3d(motor.position_m[0], motor.position_m[1], motor.position_m[2]);
    const auto& nozzle = motor.mounted.motor->nozzle();
    terms.exit_radius_m = nozzle ? nozzle->exit_radius_m : 0.0;
    const double radius = motor.mounted.diameter_m / 2;
    terms.motor_area_m2 = std::numbers::pi * (radius * radius);
    terms.ignition_s = ignitions_s[k] ? *ignitions_s[k] : inf;
    terms.burn_end_s = ignitions_s[k] ? *ignitions_s[k] + recovery::burn_time_s(motor) : inf;
    v.motor_terms_.push_back(terms);
    v.burn_times_s_.push_back(recovery::burn_time_s(motor));
  }
  v.assembly_ = std::move(assembly);
  v.ignitions_s_ = std::move(ignitions_s);
  // At +∞ every lit motor has burnt out, and the assembly's road gives the bits of any such time.
  v.burnt_out_ = v.mass_state_without_rates(v.assembly_->mass_properties_lit(v.ignitions_s_, inf));
  return std::move(v).with_model(std::move(model));
}

Vehicle Vehicle::with_model(std::shared_ptr<const qel_aero::model::AeroModel> model) && {
  fin_set_start_ = model->fin_set_start();
  component_count_ = model->component_count();
  reference_area_m2_ = model->reference_area_m2();
  reference_diameter_m_ = model->reference_diameter_m();
  model_ = std::move(model);
  return std::move(*this);
}

std::vector<double> Vehicle::thrust_knots_s() const {
  std::vector<double> knots;
  const auto& motors = assembly_->motors;
  for (std::size_t k = 0; k < motors.size() && k < ignitions_s_.size(); ++k) {
    if (!ignitions_s_[k]) continue;
    const double ignition = *ignitions_s_[k];
    if (ignition > 0) knots.push_back(ignition);
    for (const double at : motors[k].mounted.motor->curve().times_s()) {
      const double knot = ignition + at;
      if (knot > 0) knots.push_back(knot);
    }
  }
  std::sort(knots.begin(), knots.end());
  knots.erase(std::unique(knots.begin(), knots.end()), knots.end());
  return knots;
}

bool Vehicle::burnt_out_at(double t_s) const {
  for (std::size_t k = 0; k < ignitions_s_.size(); ++k) {
    if (!ignitions_s_[k]) continue;
    const double tau = qel_design::config::PlacedMotor::own_time_s(ignitions_s_[k], t_s);
    if (!(tau > 0.0 && tau >= burn_times_s_[k])) return false;
  }
  return true;
}

MassState Vehicle::mass_state_without_rates(const qel_design::mass::MassProperties& now) {
  MassState m;
  m.mass_kg = now.mass_kg;
  m.cg_m = now.cg_m;
  m.inertia_cg_kg_m2 = now.inertia_kg_m2;
  m.inertia_origin_kg_m2 = now.inertia_about(Vector3d::Zero());
  return m;
}

// The motor states that one evaluation asks for, each made once: while a motor burns, the mass
// state and the motor's thrust and flow ask for it at the same times. Keyed on the motor's place
// and the exact bits of its own time; when full, a state is made without being kept.
class Vehicle::MotorStates {
 public:
  explicit MotorStates(const std::vector<qel_design::config::PlacedMotor>& motors) : motors_(&motors) {}

  qel_motor::motor::MotorState at(std::size_t motor, double tau_s) {
    for (std::size_t k = 0; k < count_; ++k) {
      if (kept_[k].motor == motor && same_bits(kept_[k].tau_s, tau_s)) return kept_[k].state;
    }
    const qel_motor::motor::MotorState state = (*motors_)[motor].mounted.motor->state(tau_s);
    if (count_ < kept_.size()) kept_[count_++] = Kept{motor, tau_s, state};
    return state;
  }

 private:
  static bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
  struct Kept {
    std::size_t motor = 0;
    double tau_s = 0;
    qel_motor::motor::MotorState state;
  };
  const std::vector<qel_design::config::PlacedMotor>* motors_;
  // One motor's four mass-state times and three flow times.
  std::array<Kept, 8> kept_;
  std::size_t count_ = 0;
};

void Vehicle::mass_state(MassState& out, double interval_start_s, double interval_end_s, double t_s,
                         MotorStates* states) const {
  const bool burning = any_burns_in(motor_terms_, interval_start_s, interval_end_s);
  if (!burning && burnt_out_at(t_s)) {
    out = burnt_out_;
    return;
  }
  const auto& assembly = *assembly_;
  const auto properties_at = [&](double t) {
    if (states == nullptr) return assembly.mass_properties_lit(ignitions_s_, t);
    return assembly.mass_properties_lit_with(
        ignitions_s_, t, [states](std::size_t i, double tau) { return states->at(i, tau); });
  };
  const Vector3d origin = Vector3d::Zero();
  const auto now = properties_at(t_s);
  out = mass_state_without_rates(now);
  if (!burning) return;
  const auto s = stencil(interval_start_s, interval_end_s, t_s);
  if (!s) return;
  const double h = s->h;
  const auto minus = properties_at(s->centre - h);
  const auto plus = properties_at(s->centre + h);
  const auto centre = s->centre == t_s ? now : properties_at(s->centre);
  const double off = t_s - s->centre;
  out.mass_rate_kg_s = (plus.mass_kg - minus.mass_kg) / (2 * h) +
                       off * (plus.mass_kg - 2 * centre.mass_kg + minus.mass_kg) / (h * h);
  out.cg_acceleration_m_s2 = (plus.cg_m - 2 * centre.cg_m + minus.cg_m) / (h * h);
  out.cg_rate_m_s = (plus.cg_m - minus.cg_m) / (2 * h) + off * out.cg_acceleration_m_s2;
  out.inertia_origin_rate_kg_m2_s = (plus.inertia_about(origin) - minus.inertia_about(origin)) / (2 * h);
}

std::expected<AirAndWind, SimError> air_and_wind(const environment::Environment& environment,
                                                 double height_m) {
  QEL_TRY(air, environment.atmosphere()->air(height_m));
  QEL_TRY_VOID(check_air(air, height_m));
  QEL_TRY(wind, environment.wind()->wind(height_m));
  const Vector3d& w = wind.velocity_enu_m_s;
  if (!std::isfinite(w[0]) || !std::isfinite(w[1]) || !std::isfinite(w[2])) {
    return std::unexpected(
        SimError::domain("height above sea level, m, at which the wind's velocity is not finite", height_m));
  }
  return AirAndWind{air, w};
}

std::expected<Evaluation, SimError> Vehicle::evaluate(const environment::Environment& environment,
                                                      double interval_start_s, double interval_end_s,
                                                      double recovery_drag_area_m2, Phase phase,
                                                      const State& state, double rail_friction,
                                                      double t_s) const {
  Evaluation e;
  QEL_TRY_VOID(evaluate_into(e, environment, interval_start_s, interval_end_s, recovery_drag_area_m2, phase,
                             state, rail_friction, t_s));
  return e;
}

std::expected<void, SimError> Vehicle::evaluate_into(Evaluation& e,
                                                     const environment::Environment& environment,
                                                     double interval_start_s, double interval_end_s,
                                                     double recovery_drag_area_m2, Phase phase,
                                                     const State& state, double rail_friction,
                                                     double t_s) const {
  // A time that is not finite has no motor states, and a NaN bound would fail every test of
  // burning: no thrust in the middle of a burn.
  if (!std::isfinite(t_s) || std::isnan(interval_start_s) || std::isnan(interval_end_s)) [[unlikely]] {
    return std::unexpected(not_a_time(interval_start_s, interval_end_s, t_s));
  }
  // Only a motor burning in the interval is asked for its state more than once; the states are
  // kept only then, since making room for them costs every evaluation.
  if (any_burns_in(motor_terms_, interval_start_s, interval_end_s)) {
    MotorStates states(assembly_->motors);
    return evaluate_with(e, &states, environment, interval_start_s, interval_end_s, recovery_drag_area_m2,
                         phase, state, rail_friction, t_s);
  }
  return evaluate_with(e, nullptr, environment, interval_start_s, interval_end_s, recovery_drag_area_m2,
                       phase, state, rail_friction, t_s);
}

// ---- One evaluation's stages, in the order they run ----

namespace {

Vector3d rotate(const Quaternion& r, const Vector3d& v) { return qel_core::attitude::rotate(r, v); }

// Each stage that can fail fills its part, made in the caller, and reports only the failure:
// what passes through std::expected is copied once more on every evaluation.

// The turns between the body and launch frames. Every rotation uses the unit quaternion; the
// attitude's rate uses the stored one.
struct Orientation {
  Quaternion to_launch;
  Quaternion to_body;
};
std::expected<void, SimError> orientation(Orientation& out, const state::StateQuaternion& q) {
  const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  const double n = std::sqrt(n2);
  if (!(n2 > 0) || !std::isfinite(n)) {
    return std::unexpected(SimError::domain("attitude quaternion norm", n));
  }
  out.to_launch = state::to_core(q / n);
  out.to_body = conjugate(out.to_launch);
  return {};
}

// What the CG meets where it is: the air and the wind there, and the weight with the earth's
// rotation in body axes. The CG's place and velocity are written into `e`, whose mass is made.
struct Surroundings {
  qel_core::geodesy::Geodetic where;  // of the CG
  qel_atmos::air::Air air;
  Vector3d wind_enu_m_s;
  Vector3d weight_body_n;
};
std::expected<void, SimError> surroundings(Surroundings& out, Evaluation& e,
                                           const environment::Environment& environment, const State& state,
                                           const Orientation& turn, const Vector3d& omega) {
  const MassState& m = e.mass;
  const auto& earth = environment.earth();
  e.cg_enu_m = state.position_enu_m + rotate(turn.to_launch, m.cg_m);
  // Geodesy and gravity start alike: the point in ECEF and its distance from the polar axis.
  const Vector3d cg_ecef_m = earth.frame().ecef_from_enu(e.cg_enu_m);
  const double axis_distance_m = std::hypot(cg_ecef_m[0], cg_ecef_m[1]);
  QEL_TRY(where, earth.frame().ellipsoid().geodetic_from_ecef(cg_ecef_m, axis_distance_m));
  out.where = where;
  QEL_TRY(here, air_and_wind(environment, where.height_m - environment.sea_level_offset_m()));
  out.air = here.air;
  out.wind_enu_m_s = here.wind_enu_m_s;
  QEL_TRY(gravity, earth.gravity_enu_mps2(e.cg_enu_m, cg_ecef_m, axis_distance_m));

  e.cg_velocity_enu_m_s =
      state.velocity_enu_m_s + rotate(turn.to_launch, omega.cross(m.cg_m) + m.cg_rate_m_s);
  const Vector3d coriolis = earth.rotation_acceleration_enu_mps2(e.cg_velocity_enu_m_s);
  out.weight_body_n = rotate(turn.to_body, m.mass_kg * (gravity + coriolis));
  return {};
}

// The motors burning in the interval, summed in body axes: their thrust and its moment about the
// origin, the terms of the mass that leaves, and the motor areas the drag sees.
struct MotorSums {
  double thrust_n = 0;
  std::array<double, 5> motor_areas_m2{};  // pod sets 0 to 3, then the main body's
  Vector3d thrust_body_n = Vector3d::Zero();
  Vector3d thrust_moment_n_m = Vector3d::Zero();
  Vector3d flow_momentum_kg_m_s = Vector3d::Zero();
  Vector3d flow_change_n = Vector3d::Zero();
  Matrix3d jet_damping_kg_m2_s = Matrix3d::Zero();
};
// `flow_at(k, tau)` is motor k's mass flow at its own time tau.
template <typename FlowAt>
MotorSums motor_sums(const std::vector<MotorTerms>& motor_terms,
                     const std::vector<qel_design::config::PlacedMotor>& motors, double interval_start_s,
                     double interval_end_s, double t_s, double pressure_pa, const Vector3d& cg_m,
                     const FlowAt& flow_at) {
  MotorSums sums;
  const std::size_t pairs = std::min(motors.size(), motor_terms.size());
  for (std::size_t k = 0; k < pairs; ++k) {
    const MotorTerms& terms = motor_terms[k];
    if (!burns_in(terms, interval_start_s, interval_end_s)) continue;
    const auto& motor = *motors[k].mounted.motor;
    const double tau = std::fmin(std::fmax(t_s - terms.ignition_s, std::numeric_limits<double>::denorm_min()),
                                 std::nextafter(recovery::burn_time_s(motors[k]), -inf));
    const double thrust_k = motor.thrust_at_pressure_n(tau, pressure_pa);
    sums.thrust_n += thrust_k;
    sums.motor_areas_m2[terms.in_pod_set && terms.pod_set < 4 ? terms.pod_set : 4] += terms.motor_area_m2;
    const double flow = flow_at(k, tau);
    double flow_rate = 0;
    if (const auto s = stencil(interval_start_s - terms.ignition_s, interval_end_s - terms.ignition_s,
                               t_s - terms.ignition_s)) {
      flow_rate = (flow_at(k, s->centre + s->h) - flow_at(k, s->centre - s->h)) / (2 * s->h);
    }
    const Vector3d& r = terms.nozzle_m;
    const Vector3d thrust_k_body(0.0, 0.0, thrust_k);
    sums.thrust_body_n += thrust_k_body;
    sums.thrust_moment_n_m += r.cross(thrust_k_body);
    sums.flow_momentum_kg_m_s += -2 * flow * (r - cg_m);
    sums.flow_change_n += -flow_rate * (r - cg_m);
    const double exit2 = terms.exit_radius_m * terms.exit_radius_m;
    Matrix3d arm = r.squaredNorm() * Matrix3d::Identity() - r * r.transpose();
    arm(0, 0) += exit2 / 4;
    arm(1, 1) += exit2 / 4;
    arm(2, 2) += exit2 / 2;
    sums.jet_damping_kg_m2_s += flow * arm;
  }
  return sums;
}

// The loads: the airframe's, or in descent the open devices' on the CG.
std::expected<void, SimError> loads_on(AeroLoads& out, const Vehicle& vehicle, Phase phase,
                                       const Evaluation& e, const State& state, const Orientation& turn,
                                       const Surroundings& around, const Vector3d& omega,
                                       double recovery_drag_area_m2, const MotorSums& motors) {
  const qel_atmos::air::Air& air = around.air;
  const Vector3d& w = around.wind_enu_m_s;
  if (phase == Phase::Descent) {
    out = canopy_drag(rotate(turn.to_body, e.cg_velocity_enu_m_s - w), air.density_kg_m3,
                      air.speed_of_sound_m_s, recovery_drag_area_m2);
    return {};
  }
  const Vector3d origin_air_velocity = rotate(turn.to_body, state.velocity_enu_m_s - w);
  QEL_TRY(airframe,
          vehicle.aerodynamics(air, origin_air_velocity, omega, e.mass.cg_m, motors.motor_areas_m2));
  out = airframe;
  return {};
}

// The accelerations each phase allows: none on the pad, along the rail on it, all six degrees
// of freedom when free, and in descent the CG's alone with the attitude held. `out` comes fresh:
// what a phase does not allow stays zero.
struct Motion {
  double rail_force_n = 0;  // pad and rail
  Vector3d acceleration_enu_m_s2 = Vector3d::Zero();
  Quaternion attitude_rate = Quaternion::Zero();  // of the stored attitude, in the core's order
  Vector3d body_rate_rate_rad_s2 = Vector3d::Zero();
};
std::expected<void, SimError> motion(Motion& out, Phase phase, const MassState& m, const State& state,
                                     const Vector3d& omega, const Orientation& turn,
                                     const Surroundings& around, const AeroLoads& loads,
                                     const MotorSums& motors, double rail_friction) {
  const Vector3d air_and_weight = loads.force_n + around.weight_body_n;
  const Vector3d mass_change = motors.thrust_body_n - m.mass_kg * m.cg_acceleration_m_s2 -
                               2 * m.mass_rate_kg_s * m.cg_rate_m_s + motors.flow_change_n;
  const Vector3d net = air_and_weight + mass_change;

  switch (phase) {
    case Phase::Pad:
    case Phase::Rail: {
      out.rail_force_n = net[2] - rail_friction * std::sqrt(net[0] * net[0] + net[1] * net[1]);
      if (phase == Phase::Rail) {
        out.acceleration_enu_m_s2 =
            (out.rail_force_n / m.mass_kg) * rotate(turn.to_launch, Vector3d(0.0, 0.0, 1.0));
      }
      break;
    }
    case Phase::Free: {
      ForceTerms terms;
      terms.force_n = net;
      terms.moment_n_m = m.cg_m.cross(around.weight_body_n) + loads.moment_n_m + motors.thrust_moment_n_m;
      terms.flow_momentum_kg_m_s = motors.flow_momentum_kg_m_s;
      terms.jet_damping_kg_m2_s = motors.jet_damping_kg_m2_s;
      QEL_TRY(moving, free_motion(m, omega, terms));
      out.acceleration_enu_m_s2 = rotate(turn.to_launch, moving.origin_acceleration_m_s2);
      out.attitude_rate = qel_core::attitude::quaternion_derivative(state::to_core(state.attitude), omega);
      out.body_rate_rate_rad_s2 = moving.body_rate_rate_rad_s2;
      break;
    }
    case Phase::Descent:
      out.acceleration_enu_m_s2 = rotate(turn.to_launch, net / m.mass_kg);
      break;
  }
  return {};
}

// The derivative in state order. On the pad nothing moves, the position included.
void write_derivative(State::Vector& d, Phase phase, const State& state, const Motion& moved) {
  if (phase == Phase::Pad) {
    d = {};
    return;
  }
  using namespace state::offset;
  const state::StateQuaternion rate = state::from_core(moved.attitude_rate);
  for (std::size_t i = 0; i < 3; ++i) {
    d[position + i] = state.velocity_enu_m_s[i];
    d[velocity + i] = moved.acceleration_enu_m_s2[i];
    d[body_rate + i] = moved.body_rate_rate_rad_s2[i];
  }
  for (std::size_t i = 0; i < 4; ++i) d[attitude + i] = rate[i];
}

}  // namespace

std::expected<void, SimError> Vehicle::evaluate_with(Evaluation& e, MotorStates* states,
                                                     const environment::Environment& environment,
                                                     double interval_start_s, double interval_end_s,
                                                     double recovery_drag_area_m2, Phase phase,
                                                     const State& state, double rail_friction,
                                                     double t_s) const {
  // `e` may hold an earlier evaluation: every field is written on every road.
  // Zeroed, though the stage writes it before any use: g++ can't follow that through the
  // failing road and warns.
  Orientation turn{Quaternion::Zero(), Quaternion::Zero()};
  QEL_TRY_VOID(orientation(turn, state.attitude));
  mass_state(e.mass, interval_start_s, interval_end_s, t_s, states);
  const MassState& m = e.mass;
  const Vector3d omega = phase == Phase::Free ? state.body_rate_rad_s : Vector3d::Zero();
  Surroundings around;
  QEL_TRY_VOID(surroundings(around, e, environment, state, turn, omega));

  // The states are kept exactly when some motor burns: without them none does.
  const MotorSums motors =
      states == nullptr
          ? MotorSums{}
          : motor_sums(motor_terms_, assembly_->motors, interval_start_s, interval_end_s, t_s,
                       around.air.pressure_pa, m.cg_m,
                       [states](std::size_t k, double tau) { return states->at(k, tau).mass_flow_kg_s; });
  e.thrust_n = motors.thrust_n;

  AeroLoads loads;
  QEL_TRY_VOID(loads_on(loads, *this, phase, e, state, turn, around, omega, recovery_drag_area_m2, motors));
  e.recovery_drag_area_m2 = phase == Phase::Descent ? recovery_drag_area_m2 : 0.0;
  e.airspeed_m_s = loads.airspeed_m_s;
  e.mach = loads.mach;
  e.angle_of_attack_rad = loads.angle_of_attack_rad;
  e.dynamic_pressure_pa = loads.dynamic_pressure_pa;
  e.axial_coefficient = loads.axial_coefficient;

  Motion moved;
  QEL_TRY_VOID(motion(moved, phase, m, state, omega, turn, around, loads, motors, rail_friction));
  e.rail_force_n = moved.rail_force_n;
  e.acceleration_enu_m_s2 = moved.acceleration_enu_m_s2;
  write_derivative(e.derivative, phase, state, moved);

  const auto& frame = environment.earth().frame();
  e.height_above_ground_m = around.where.height_m - frame.height_m();
  e.vertical_speed_m_s =
      e.cg_velocity_enu_m_s.dot(frame.local_up_enu(around.where.latitude_rad, around.where.longitude_rad));
  return {};
}

std::expected<AeroLoads, SimError> Vehicle::aerodynamics(const qel_atmos::air::Air& air,
                                                         const Eigen::Vector3d& origin_air_velocity_m_s,
                                                         const Eigen::Vector3d& body_rate_rad_s,
                                                         const Eigen::Vector3d& cg_m,
                                                         const std::array<double, 5>& motor_areas_m2) const {
  const Vector3d u = origin_air_velocity_m_s + body_rate_rad_s.cross(cg_m);
  AeroLoads loads;
  loads.airspeed_m_s = u.norm();
  loads.mach = loads.airspeed_m_s / air.speed_of_sound_m_s;
  const double rho = air.density_kg_m3;
  const double v = loads.airspeed_m_s;
  if (!(rho > 0) || v < still_air_m_s) return loads;

  const FlowAngles angles = flow_angles(u);
  qel_aero::drag::DragConditions conditions;
  conditions.reynolds_per_m = v / (air.viscosity_pa_s / rho);
  if (std::any_of(motor_areas_m2.begin(), motor_areas_m2.end(), [](double a) { return a > 0; })) {
    conditions.thrusting_motor_area_m2 = motor_areas_m2[4];
    conditions.pod_motor_areas_m2 = {motor_areas_m2[0], motor_areas_m2[1], motor_areas_m2[2],
                                     motor_areas_m2[3]};
    conditions.thrusting = true;
  }
  const qel_aero::model::Flow flow{loads.mach, angles.angle_of_attack_rad, angles.roll_rad};
  QEL_TRY(drag, model_->drag(flow, conditions));
  QEL_TRY_VOID(flow.validate());

  const double a_ref = reference_area_m2_;
  loads.angle_of_attack_rad = angles.angle_of_attack_rad;
  loads.axial_coefficient = drag.axial;
  loads.dynamic_pressure_pa = 0.5 * rho * v * v;
  loads.force_n = Vector3d(0.0, 0.0, -loads.dynamic_pressure_pa * a_ref * drag.axial);

  // The flow is checked; where the model would refuse a station, the checked query gives the error.
  const bool stations_taken = model_->takes(flow);
  for (std::size_t i = 0; i < component_count_; ++i) {
    double station = 0;
    if (stations_taken) {
      station = model_->component_station_m_taken(i, loads.mach);
    } else {
      QEL_TRY(checked, model_->component_station_m(i, loads.mach));
      station = checked;
    }
    const Vector3d local = origin_air_velocity_m_s + body_rate_rad_s.cross(Vector3d(0.0, 0.0, -station));
    QEL_TRY(part, component_force(i, rho, air.speed_of_sound_m_s, local));
    loads.force_n += part.force_n;
    loads.moment_n_m += part.moment_n_m;
  }

  QEL_TRY(roll, model_->roll(loads.mach));
  const double d = reference_diameter_m_;
  loads.moment_n_m[2] +=
      std::cos(angles.angle_of_attack_rad) * loads.dynamic_pressure_pa * a_ref * d * roll.forcing +
      0.25 * rho * v * a_ref * (d * d) * roll.damping * body_rate_rad_s[2];
  return loads;
}

std::expected<ComponentLoad, SimError> Vehicle::component_force(
    std::size_t component, double density_kg_m3, double speed_of_sound_m_s,
    const Eigen::Vector3d& air_velocity_m_s) const {
  ComponentLoad load;
  const double v = air_velocity_m_s.norm();
  if (v < still_air_m_s) return load;
  const FlowAngles angles = flow_angles(air_velocity_m_s);
  const double alpha = angles.angle_of_attack_rad;
  const qel_aero::model::Flow flow{v / speed_of_sound_m_s, alpha, angles.roll_rad};
  qel_aero::model::NormalForceTerms terms;
  if (component < component_count_ && model_->takes(flow)) {
    terms = model_->component_normal_force_taken(component, flow);
  } else {
    QEL_TRY(checked, model_->component_normal_force(component, flow));
    terms = checked;
  }
  // The fins' normal force grows with sin α, not α.
  const double k = alpha > 0 && component >= fin_set_start_ ? std::sin(alpha) / alpha : 1.0;
  const double o = k * (0.5 * density_kg_m3 * v * v) * reference_area_m2_;
  const double c = std::cos(angles.roll_rad);
  const double s = std::sin(angles.roll_rad);
  load.force_n = o * Vector3d(terms.normal_coefficient * c - terms.side_coefficient * s,
                              terms.normal_coefficient * s + terms.side_coefficient * c, 0.0);
  load.moment_n_m = o * Vector3d(terms.side_moment_m * c + terms.normal_moment_m * s,
                                 terms.side_moment_m * s - terms.normal_moment_m * c, 0.0);
  return load;
}

AeroLoads canopy_drag(const Eigen::Vector3d& cg_air_velocity_m_s, double density_kg_m3,
                      double speed_of_sound_m_s, double drag_area_m2) {
  AeroLoads loads;
  const Vector3d& u = cg_air_velocity_m_s;
  loads.airspeed_m_s = u.norm();
  loads.mach = loads.airspeed_m_s / speed_of_sound_m_s;
  const double v = loads.airspeed_m_s;
  if (!(density_kg_m3 > 0) || !(drag_area_m2 > 0) || v < still_air_m_s) return loads;
  loads.angle_of_attack_rad = flow_angles(u).angle_of_attack_rad;
  loads.dynamic_pressure_pa = 0.5 * density_kg_m3 * v * v;
  loads.force_n = -0.5 * density_kg_m3 * drag_area_m2 * v * u;
  return loads;
}

std::expected<FreeMotion, SimError> free_motion(const MassState& mass, const Eigen::Vector3d& body_rate_rad_s,
                                                const ForceTerms& terms) {
  const Vector3d& w = body_rate_rad_s;
  const Vector3d& c = mass.cg_m;
  const Vector3d momentum = mass.inertia_origin_kg_m2 * w;
  const Vector3d moment = terms.moment_n_m - terms.jet_damping_kg_m2_s * w -
                          mass.inertia_origin_rate_kg_m2_s * w - w.cross(momentum);
  const Vector3d force = terms.force_n +
                         w.cross(terms.flow_momentum_kg_m_s - 2 * mass.mass_kg * mass.cg_rate_m_s) -
                         w.cross(mass.mass_kg * w.cross(c));
  // The inverse by the adjugate over the determinant.
  const Matrix3d& i = mass.inertia_cg_kg_m2;
  Matrix3d adjugate;
  adjugate(0, 0) = i(1, 1) * i(2, 2) - i(1, 2) * i(2, 1);
  adjugate(0, 1) = i(0, 2) * i(2, 1) - i(0, 1) * i(2, 2);
  adjugate(0, 2) = i(0, 1) * i(1, 2) - i(0, 2) * i(1, 1);
  adjugate(1, 0) = i(1, 2) * i(2, 0) - i(1, 0) * i(2, 2);
  adjugate(1, 1) = i(0, 0) * i(2, 2) - i(0, 2) * i(2, 0);
  adjugate(1, 2) = i(0, 2) * i(1, 0) - i(0, 0) * i(1, 2);
  adjugate(2, 0) = i(1, 0) * i(2, 1) - i(1, 1) * i(2, 0);
  adjugate(2, 1) = i(0, 1) * i(2, 0) - i(0, 0) * i(2, 1);
  adjugate(2, 2) = i(0, 0) * i(1, 1) - i(0, 1) * i(1, 0);
  const double det = i(0, 0) * adjugate(0, 0) + i(0, 1) * adjugate(1, 0) + i(0, 2) * adjugate(2, 0);
  if (!std::isfinite(det) || !(det > 0)) {
    return std::unexpected(SimError::domain("determinant of the inertia about the center of mass", det));
  }
  FreeMotion motion;
  motion.body_rate_rate_rad_s2 = (adjugate * (moment - c.cross(force))) / det;
  motion.origin_acceleration_m_s2 = force / mass.mass_kg - motion.body_rate_rate_rad_s2.cross(c);
  return motion;
}

}  // namespace qel_sim::dynamics
