#pragma once
// The flight: its records (how it ended, its events, its final sample and the flights of the
// bodies it dropped), its settings and the prepared simulation that makes them. The loop's own
// pieces, and what it alone reads of a simulation, are in qel_sim/flight/internal.hpp.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_aero/custom.hpp"
#include "qel_aero/model.hpp"
#include "qel_aero/table.hpp"
#include "qel_design/config.hpp"
#include "qel_design/tree.hpp"
#include "qel_sim/dynamics.hpp"
#include "qel_sim/environment.hpp"
#include "qel_sim/flight/kinds.hpp"
#include "qel_sim/integrator/settings.hpp"
#include "qel_sim/integrator/stats.hpp"
#include "qel_sim/rail.hpp"
#include "qel_sim/recorder.hpp"
#include "qel_sim/recovery.hpp"
#include "qel_sim/staging.hpp"

namespace qel_sim::flight {

using dynamics::Evaluation;
using dynamics::Phase;
using dynamics::Vehicle;
using error::SimError;
using state::State;

struct FlightEvent {
  EventKind kind;
  recorder::Sample sample;  // the vehicle at the event
  friend bool operator==(const FlightEvent&, const FlightEvent&) = default;
};

struct FlightResult {
  Termination termination = Termination::GroundHit;
  std::vector<FlightEvent> events;  // the rigid flight's, in the order they happened
  recorder::Sample final_sample;    // at the end of the rigid flight
  integrator::Stats stats;
  std::vector<recovery::BodyFlight> bodies;  // the separated bodies', in the order flown
  // Released parts' flights. Nothing the system builds releases a part, so this stays empty.
  std::vector<recovery::BodyFlight> released;
  friend bool operator==(const FlightResult&, const FlightResult&) = default;
};

struct FlightSettings {
  integrator::IntegratorSettings integration = integrator::IntegratorSettings::adaptive(1e-8, 1e-8);
  double time_cap_s = 3600;
  std::uint64_t step_cap = 1'000'000;  // accepted plus rejected steps
  // Error findings of the design check do not stop the set-up.
  bool allow_design_errors = false;
  friend bool operator==(const FlightSettings&, const FlightSettings&) = default;
};

// A prepared flight: one configuration of a laid-out design with its aerodynamic model, its
// environment, its rail, its settings and its recovery devices. Builders take it and give it
// back; flying it changes nothing, so it can be flown again, also on other threads.
class Simulation {
 public:
  // Checks the design, the settings and the rail, assembles the configuration and builds its
  // vehicle; the first failure is the result.
  static std::expected<Simulation, SimError> from_laid_out(qel_design::config::LaidOut laid_out,
                                                           std::string_view configuration_id,
                                                           environment::Environment environment,
                                                           rail::Rail rail, FlightSettings settings);

  // The zero-lift drag from a user drag model, or from a drag table, in place of the build-up.
  Simulation with_shared_drag_model(std::shared_ptr<const qel_aero::custom::DragModel> model) &&;
  Simulation with_drag_table(qel_aero::table::DragTable table) &&;
  // The zero-lift drag scaled; the model's refusal of the factor is the aerodynamic case.
  std::expected<Simulation, SimError> with_drag_scale(double factor) &&;
  // The devices, checked, with their trigger times known before the flight.
  std::expected<Simulation, SimError> with_recovery(std::vector<recovery::Device> devices) &&;
  // The stage separations, listed from the tail forward, checked against the stack, the
  // devices and the motors' burn, with their times known before the flight.
  std::expected<Simulation, SimError> with_separations(std::vector<recovery::Separation> separations) &&;
  // Lets the model share the nominal model's supersonic body, built once for all who share it.
  void share_supersonic_table(const qel_aero::model::AeroModel& nominal);

  // Flies from the pad to the end; every committed step and every event goes to the observer.
  std::expected<FlightResult, SimError> run(recorder::Observer& observer) const;

  // Every rigid vehicle the flight flew: the launch stack, then each sustainer.
  std::expected<std::vector<staging::FlownVehicle>, SimError> flown_vehicles(
      const FlightResult& result) const;

  const Vehicle& vehicle() const { return vehicle_; }
  const FlightSettings& settings() const { return settings_; }
  const std::shared_ptr<const qel_design::tree::Rocket>& design() const { return design_; }
  const environment::Environment& environment() const { return environment_; }
  const std::vector<recovery::Device>& devices() const { return devices_; }
  const std::string& configuration_id() const { return configuration_id_; }
  const rail::Rail& rail() const { return rail_; }
  bool user_drag() const { return user_drag_; }
  double drag_scale() const { return drag_scale_; }
  const std::vector<recovery::Separation>& separations() const { return separations_; }

 private:
  Simulation(Vehicle vehicle, rail::Guides guides, FlightSettings settings,
             std::shared_ptr<const qel_design::tree::Rocket> design, environment::Environment environment,
             std::string configuration_id, rail::Rail rail);

  // The same simulation flying another aerodynamic model.
  Simulation with_model(qel_aero::model::AeroModel model) &&;

  // What only the flight loop reads: qel_sim/flight/internal.hpp.
  friend struct LoopAccess;

  Vehicle vehicle_;
  rail::Guides guides_;
  FlightSettings settings_;
  std::shared_ptr<const qel_design::tree::Rocket> design_;
  environment::Environment environment_;
  std::vector<recovery::Device> devices_;
  recovery::Plan plan_;
  std::string configuration_id_;
  rail::Rail rail_;
  bool user_drag_ = false;
  double drag_scale_ = 1;  // given to a sustainer's model too
  std::vector<recovery::Separation> separations_;
  std::vector<std::optional<double>> separation_times_s_;  // per separation, when known before the flight
};

}  // namespace qel_sim::flight
