#pragma once
// The right-hand side of a rigid flight: the six-degree-of-freedom equations of a body whose
// mass, centre of mass and inertia change as its motors burn, in the pad, rail, free and descent
// phases. The evaluation runs six times per integration step: it allocates nothing, takes no
// lock, and reads only what the vehicle fixed when it was made.
#include <Eigen/Core>
#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_atmos/air.hpp"
#include "qel_design/config.hpp"
#include "qel_sim/environment.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/state.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::dynamics {

using error::SimError;
using state::State;

// Pad: standing on the rail. Rail: sliding along it. Free: six degrees of freedom. Descent:
// hanging under an open device of body 0, the attitude held.
enum class Phase { Pad = 0, Rail = 1, Free = 2, Descent = 3 };

// What the evaluation keeps of one placed motor.
struct MotorTerms {
  bool in_pod_set = false;                             // its mount lies in a pod set that holds motor mounts
  std::size_t pod_set = 0;                             // that pod set's place among them, 0 to 3
  Eigen::Vector3d nozzle_m = Eigen::Vector3d::Zero();  // its aft end in the body frame
  double exit_radius_m = 0;                            // 0 without a nozzle
  double motor_area_m2 = 0;                            // π (d/2)²
  double ignition_s = 0;                               // after launch; +∞ when it does not light
  double burn_end_s = 0;  // ignition plus its curve's last time; +∞ when it does not light
  friend bool operator==(const MotorTerms&, const MotorTerms&) = default;
};

// The vehicle's mass at one time, in the body frame.
struct MassState {
  double mass_kg = 0;
  double mass_rate_kg_s = 0;  // negative while propellant burns
  Eigen::Vector3d cg_m = Eigen::Vector3d::Zero();
  Eigen::Vector3d cg_rate_m_s = Eigen::Vector3d::Zero();
  Eigen::Vector3d cg_acceleration_m_s2 = Eigen::Vector3d::Zero();
  Eigen::Matrix3d inertia_cg_kg_m2 = Eigen::Matrix3d::Zero();
  Eigen::Matrix3d inertia_origin_kg_m2 = Eigen::Matrix3d::Zero();  // about the nose tip
  Eigen::Matrix3d inertia_origin_rate_kg_m2_s = Eigen::Matrix3d::Zero();
};

// Loads in body axes, the moment about the body origin, with the flow they were found at.
struct AeroLoads {
  Eigen::Vector3d force_n = Eigen::Vector3d::Zero();
  Eigen::Vector3d moment_n_m = Eigen::Vector3d::Zero();
  double airspeed_m_s = 0;
  double mach = 0;
  double angle_of_attack_rad = 0;
  double dynamic_pressure_pa = 0;
  double axial_coefficient = 0;  // 0 under a recovery device
};

// One component's normal and side force and their moment about the body origin.
struct ComponentLoad {
  Eigen::Vector3d force_n = Eigen::Vector3d::Zero();
  Eigen::Vector3d moment_n_m = Eigen::Vector3d::Zero();
};

// What the free motion takes besides the mass state and the body rates, in body axes.
struct ForceTerms {
  Eigen::Vector3d force_n = Eigen::Vector3d::Zero();     // loads, weight, thrust and mass-change terms
  Eigen::Vector3d moment_n_m = Eigen::Vector3d::Zero();  // weight, loads and thrust about the origin
  Eigen::Vector3d flow_momentum_kg_m_s = Eigen::Vector3d::Zero();  // Σ −2 ṁ_k (r_k − c)
  Eigen::Matrix3d jet_damping_kg_m2_s = Eigen::Matrix3d::Zero();
};

// Accelerations in body axes: of the body origin, and of the body rates.
struct FreeMotion {
  Eigen::Vector3d origin_acceleration_m_s2 = Eigen::Vector3d::Zero();
  Eigen::Vector3d body_rate_rate_rad_s2 = Eigen::Vector3d::Zero();
};

// One evaluation at (t, state).
struct Evaluation {
  MassState mass;
  State::Vector derivative{};  // in state order; the quaternion rate as w, x, y, z
  Eigen::Vector3d cg_enu_m = Eigen::Vector3d::Zero();
  Eigen::Vector3d cg_velocity_enu_m_s = Eigen::Vector3d::Zero();
  double height_above_ground_m = 0;  // of the CG over the launch site's ellipsoidal height
  double vertical_speed_m_s = 0;     // of the CG along its local up
  double airspeed_m_s = 0;
  double mach = 0;
  double angle_of_attack_rad = 0;
  double dynamic_pressure_pa = 0;
  double axial_coefficient = 0;
  double thrust_n = 0;
  double rail_force_n = 0;  // along the rail, pad and rail phases; 0 otherwise
  Eigen::Vector3d acceleration_enu_m_s2 = Eigen::Vector3d::Zero();
  double recovery_drag_area_m2 = 0;  // in descent; 0 otherwise
};

class Vehicle {
 public:
  // The stack with one optional ignition time per placed motor (none: it does not light on
  // its own schedule). Refuses another count of times, more than four pod sets with motors, and
  // an ignition time that is not finite.
  static std::expected<Vehicle, SimError> lit(std::shared_ptr<const qel_design::config::Assembly> assembly,
                                              std::shared_ptr<const qel_aero::model::AeroModel> model,
                                              std::vector<std::optional<double>> ignitions_s);

  // The same stack and ignitions flying another aerodynamic model of the same layout (its drag
  // from a table or a user model, or scaled).
  Vehicle with_model(std::shared_ptr<const qel_aero::model::AeroModel> model) &&;

  // Every lit motor's ignition and thrust-curve knots after launch, the times > 0, ascending,
  // each once.
  std::vector<double> thrust_knots_s() const;

  // The derivative and everything a sample shows. The interval is the smooth stretch between
  // stop times that t lies in; it bounds the finite differences of the mass rates. The drag
  // area counts only in descent. Refuses a time that is not finite and an interval bound that is
  // not a number.
  std::expected<Evaluation, SimError> evaluate(const environment::Environment& environment,
                                               double interval_start_s, double interval_end_s,
                                               double recovery_drag_area_m2, Phase phase, const State& state,
                                               double rail_friction, double t_s) const;
  // The same, made in `out`, which a failure leaves half written.
  std::expected<void, SimError> evaluate_into(Evaluation& out, const environment::Environment& environment,
                                              double interval_start_s, double interval_end_s,
                                              double recovery_drag_area_m2, Phase phase, const State& state,
                                              double rail_friction, double t_s) const;

  // The airframe's loads at the air-relative velocity of the origin u_O (body axes), body
  // rates ω and centre of mass c; the motor areas of pod sets 0 to 3, then the main body's.
  std::expected<AeroLoads, SimError> aerodynamics(const qel_atmos::air::Air& air,
                                                  const Eigen::Vector3d& origin_air_velocity_m_s,
                                                  const Eigen::Vector3d& body_rate_rad_s,
                                                  const Eigen::Vector3d& cg_m,
                                                  const std::array<double, 5>& motor_areas_m2) const;
  // One aerodynamic component's loads at its local air-relative velocity.
  std::expected<ComponentLoad, SimError> component_force(std::size_t component, double density_kg_m3,
                                                         double speed_of_sound_m_s,
                                                         const Eigen::Vector3d& air_velocity_m_s) const;

  const std::shared_ptr<const qel_design::config::Assembly>& assembly() const { return assembly_; }
  const std::shared_ptr<const qel_aero::model::AeroModel>& model() const { return model_; }
  const std::vector<MotorTerms>& motor_terms() const { return motor_terms_; }
  const std::vector<std::optional<double>>& ignitions_s() const { return ignitions_s_; }
  std::size_t fin_set_start() const { return fin_set_start_; }
  double reference_area_m2() const { return reference_area_m2_; }

 private:
  Vehicle() = default;

  class MotorStates;
  // The mass state at t, made in `out`, with rates over the interval when a motor burns in it;
  // the motors' states through `states` when given. Made in place: a copy of it would cost
  // every evaluation.
  void mass_state(MassState& out, double interval_start_s, double interval_end_s, double t_s,
                  MotorStates* states) const;
  // evaluate_into with the burning motors' states kept in `states` (none: no motor burns).
  std::expected<void, SimError> evaluate_with(Evaluation& out, MotorStates* states,
                                              const environment::Environment& environment,
                                              double interval_start_s, double interval_end_s,
                                              double recovery_drag_area_m2, Phase phase, const State& state,
                                              double rail_friction, double t_s) const;
  // Whether every lit motor's own time at t is past its thrust curve's last time.
  bool burnt_out_at(double t_s) const;
  static MassState mass_state_without_rates(const qel_design::mass::MassProperties& now);

  std::shared_ptr<const qel_design::config::Assembly> assembly_;
  std::shared_ptr<const qel_aero::model::AeroModel> model_;
  std::vector<MotorTerms> motor_terms_;
  std::vector<std::optional<double>> ignitions_s_;
  std::vector<double> burn_times_s_;  // per placed motor, its thrust curve's last time
  // Once every lit motor has burnt out the mass cannot change: the mass state of every later time,
  // without rates, made once.
  MassState burnt_out_;
  std::size_t fin_set_start_ = 0;
  std::size_t component_count_ = 0;
  double reference_area_m2_ = 0;
  double reference_diameter_m_ = 0;
};

// The air and the wind at a height above sea level, refused where either is not physical.
struct AirAndWind {
  qel_atmos::air::Air air;
  Eigen::Vector3d wind_enu_m_s = Eigen::Vector3d::Zero();
};
std::expected<AirAndWind, SimError> air_and_wind(const environment::Environment& environment,
                                                 double height_m);

// A recovery device's drag on the CG's air-relative velocity u (body axes): −½ ρ S |u| u,
// no moment, no axial coefficient.
AeroLoads canopy_drag(const Eigen::Vector3d& cg_air_velocity_m_s, double density_kg_m3,
                      double speed_of_sound_m_s, double drag_area_m2);

// The rigid body's accelerations with its mass changing; refuses an inertia about the centre of
// mass whose determinant is not finite and positive.
std::expected<FreeMotion, SimError> free_motion(const MassState& mass, const Eigen::Vector3d& body_rate_rad_s,
                                                const ForceTerms& terms);

// "pad", "rail", "free" or "descent".
void write_json(qel_json::writer::Sink& sink, Phase phase);

}  // namespace qel_sim::dynamics
