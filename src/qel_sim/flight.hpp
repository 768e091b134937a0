#pragma once
// The flight: its records (how it ended, its events, its final sample and the flights of the
// bodies it dropped), the prepared simulation that makes them, and the pieces of its loop: the
// equation system of one interval, the view of a committed step, the stop times and the
// evaluation caches.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qel_aero/custom.hpp"
#include "qel_aero/model.hpp"
#include "qel_aero/table.hpp"
#include "qel_design/config.hpp"
#include "qel_design/tree.hpp"
#include "qel_sim/dynamics.hpp"
#include "qel_sim/environment.hpp"
#include "qel_sim/flight/kinds.hpp"
#include "qel_sim/integrator.hpp"
#include "qel_sim/metrics/lifts.hpp"
#include "qel_sim/pieces.hpp"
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

// One watched quantity of an interval; an event where it crosses zero.
struct Watch {
  enum class Kind {
    Liftoff,           // the rail force, rising
    RailExit,          // travel along the rail less the travel to exit, rising
    RailSpeed,         // speed along the rail, falling
    Apogee,            // vertical speed, falling
    Ground,            // height above ground, falling
    DeviceHeight,      // height above ground less a device's trigger height, falling
    SeparationHeight,  // height above ground less a separation's trigger height, falling
  };
  Kind kind = Kind::Liftoff;
  std::size_t index = 0;  // the device or separation
  friend bool operator==(const Watch&, const Watch&) = default;
};

// Inserts t into the ascending stop list unless t is not finite, lies beyond the time cap or
// is there already (by the total order of doubles, so −0 and 0 are two times).
void insert_stop(std::vector<double>& stops, double t, double time_cap_s);
// The flight's error for an integrator failure other than the step limit: a failed evaluation's
// own error, else "the integration failed" holding the failure.
SimError integration_error(integrator::IntegrationFailure failure);

// With separations, every body from 0 to their count must carry a device: a separated body
// falls without airframe drag.
std::expected<void, SimError> check_bodies_carry_devices(std::span<const recovery::Device> devices,
                                                         std::size_t separation_count);
// The first stop later than t; none when there is none.
std::optional<double> next_stop(std::span<const double> stops, double t);

// What an evaluation depends on besides the vehicle's fixed data. The vehicle generation
// changes whenever the loop flies another vehicle.
struct EvaluationKey {
  double t_s = 0;
  State::Vector state{};
  Phase phase = Phase::Pad;
  double interval_start_s = 0;
  double interval_end_s = 0;
  double recovery_drag_area_m2 = 0;
  std::uint64_t vehicle_generation = 0;
  // Bit for bit, so that a hit gives exactly what a fresh evaluation would.
  bool same_as(const EvaluationKey& other) const;
};

// The last few evaluations made, each returned again for the same key. A step's observers ask
// for its start, middle and end, which its own stages (its end among them) and the step before
// have mostly evaluated already, so room for a step's work saves most of theirs. A disabled
// cache never hits. A pointer it gives stays good until the next `keep` or `clear`.
class EvaluationCache {
 public:
  // Room for two steps' stages and observers' middles, so that a rejected attempt or a peak
  // search between two steps leaves the step's start in: once out, evaluating it again would
  // push the next step's start out too, and so on to the interval's end.
  static constexpr std::size_t capacity = 16;

  explicit EvaluationCache(bool enabled = true) : enabled_(enabled) {}
  const Evaluation* find(const EvaluationKey& key) const {
    if (!enabled_) return nullptr;
    // Newest first: the one just made is the one most often asked for again.
    for (std::size_t k = 0; k < held_; ++k) {
      const Entry& entry = entries_[(next_ + capacity - 1 - k) % capacity];
      if (entry.key.same_as(key)) return &entry.evaluation;
    }
    return nullptr;
  }
  const Evaluation& keep(const EvaluationKey& key, Evaluation evaluation) {
    next_slot() = std::move(evaluation);
    return keep_next(key);
  }
  // The slot the next evaluation is made in, so that it need not be copied in. It may hold the
  // oldest evaluation, which is no longer found.
  Evaluation& next_slot() {
    if (held_ == capacity) --held_;
    return entries_[next_].evaluation;
  }
  // Keeps what was made in next_slot() under its key.
  const Evaluation& keep_next(const EvaluationKey& key) {
    Entry& entry = entries_[next_];
    entry.key = key;
    next_ = (next_ + 1) % capacity;
    if (held_ < capacity) ++held_;
    return entry.evaluation;
  }
  void clear() { held_ = 0; }

 private:
  struct Entry {
    EvaluationKey key;
    Evaluation evaluation;
  };
  std::array<Entry, capacity> entries_;
  std::size_t next_ = 0;  // the slot the next evaluation goes to
  std::size_t held_ = 0;
  bool enabled_ = true;
};

// The cached evaluation for the key, or the maker's, which is kept; a failure is not kept. The
// maker returns the evaluation, or makes it in the slot it is given.
template <typename Maker>
std::expected<const Evaluation*, SimError> cached(EvaluationCache& cache, const EvaluationKey& key,
                                                  Maker&& make) {
  if (const Evaluation* hit = cache.find(key)) return hit;
  if constexpr (std::is_invocable_v<Maker&, Evaluation&>) {
    std::expected<void, SimError> made = make(cache.next_slot());
    if (!made) return std::unexpected(std::move(made).error());
    return &cache.keep_next(key);
  } else {
    std::expected<Evaluation, SimError> made = make();
    if (!made) return std::unexpected(std::move(made).error());
    return &cache.keep(key, *std::move(made));
  }
}

// The sample of an evaluation already made.
recorder::Sample sample_of(const Evaluation& evaluation, Phase phase, const State& state, double t_s);

// Whether a flight's caches may return what they hold; off only to show that they change nothing.
enum class Caching { On, Off };

class Simulation;

// What the loop hands over when bodies separate.
struct Split {
  std::optional<std::size_t> only;  // the one body to fly, by its leader; none: every body
  std::vector<char> parted;         // per separation, whether it has happened; missing: not
};

// A separated body ready to descend.
struct Start {
  std::size_t leader = 0;
  double time_s = 0;
  Eigen::Vector3d cg_enu_m = Eigen::Vector3d::Zero();
  Eigen::Vector3d velocity_enu_m_s = Eigen::Vector3d::Zero();
  double mass_kg = 0;
};

// A separated body's equations: a point mass under gravity, the earth's rotation and the drag
// of its own open devices. Its state is the centre of mass's position and velocity. Watch 0 is
// the height above ground, watch 1 the vertical speed while the apogee is to come, then the
// heights above ground less each watched device height. All fall through zero.
class BodySystem {
 public:
  using Vector = integrator::Vector<6>;
  BodySystem(const Simulation& simulation, const recovery::Run& runs, std::span<const double> heights_m,
             std::size_t leader, double mass_kg, bool apogee_watch)
      : simulation_(&simulation),
        runs_(&runs),
        heights_m_(heights_m),
        leader_(leader),
        mass_kg_(mass_kg),
        apogee_watch_(apogee_watch) {}

  std::expected<Vector, SimError> derivative(double t, const Vector& y);
  double event_value(std::size_t watch, const Vector& y, double t);
  std::size_t watch_count() const { return 1 + (apogee_watch_ ? 1 : 0) + heights_m_.size(); }
  events::Direction watch_direction(std::size_t) const { return events::Direction::Falling; }
  bool observe_step(const integrator::Step<6>&) { return false; }

  // The first error an event value met, taken out.
  std::optional<SimError> take_error() { return std::exchange(error_, std::nullopt); }

 private:
  std::optional<SimError> error_;
  const Simulation* simulation_;
  const recovery::Run* runs_;
  std::span<const double> heights_m_;
  std::size_t leader_ = 0;
  double mass_kg_ = 0;
  bool apogee_watch_ = false;
};

// The rigid flight's equations over one interval, the integrator's system. The loop keeps one
// for the whole flight and moves it from interval to interval.
class PhaseSystem {
 public:
  PhaseSystem(const Simulation& simulation, const recovery::Run& runs, recorder::Observer& observer,
              const state::State& start, const Eigen::Vector3d& rail_axis_enu, double rail_travel_m,
              Caching caching);

  // The next interval: its phase, bounds, watches, and the vehicle flown in it.
  void begin(const Vehicle& vehicle, std::uint64_t vehicle_generation, Phase phase, double start_s,
             double end_s, std::span<const Watch> watches);

  // ---- The integrator's system ----
  std::expected<integrator::Vector<State::size>, SimError> derivative(double t, const State::Vector& y);
  double event_value(std::size_t watch, const State::Vector& y, double t);
  std::size_t watch_count() const { return watches_.size(); }
  events::Direction watch_direction(std::size_t watch) const;
  bool observe_step(const integrator::Step<State::size>& step);

  // The evaluation at (t, y) through the cache.
  std::expected<const Evaluation*, SimError> evaluation(double t, const State::Vector& y);
  // The recovery drag area at t of the devices whose drag the vehicle feels.
  double drag_area_m2(double t) const;
  // The lifts of the static margin (at Mach 0) of the model flown: they hold as long as the
  // model does, so they are worked out once for it.
  std::expected<const metrics::MarginLifts*, SimError> static_lifts();

  Phase phase() const { return phase_; }
  double start_s() const { return start_s_; }
  double end_s() const { return end_s_; }
  const Vehicle& vehicle() const { return *vehicle_; }
  // The first error a watch or the observer met, taken out.
  std::optional<SimError> take_error() { return std::exchange(error_, std::nullopt); }

 private:
  const Simulation* simulation_;
  const recovery::Run* runs_;
  recorder::Observer* observer_;
  const Vehicle* vehicle_ = nullptr;
  std::uint64_t vehicle_generation_ = 0;
  Phase phase_ = Phase::Pad;
  double start_s_ = 0;
  double end_s_ = 0;
  std::span<const Watch> watches_;
  Eigen::Vector3d start_position_enu_m_;
  Eigen::Vector3d rail_axis_enu_;
  double rail_travel_m_ = 0;
  EvaluationCache cache_;
  // Whose lifts static_lifts_ holds: a vehicle generation and its model; none before the first.
  std::optional<std::pair<std::uint64_t, const qel_aero::model::AeroModel*>> static_lifts_of_;
  metrics::MarginLifts static_lifts_;
  std::optional<SimError> error_;
};

// One committed step as the observers see it, read through its continuous solution.
class StepView final : public recorder::FlightStep {
 public:
  StepView(PhaseSystem& system, const integrator::Step<State::size>& step) : system_(&system), step_(&step) {}

  Phase phase() const override { return system_->phase(); }
  double start_s() const override { return step_->t0; }
  double end_s() const override { return step_->t1; }
  State state_at(double t) const override { return State::from_vector(step_->state_at(t)); }
  std::expected<recorder::Sample, SimError> sample(double t) const override;
  std::expected<metrics::Stability, SimError> stability(double t) const override;

 private:
  PhaseSystem* system_;
  const integrator::Step<State::size>* step_;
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
  std::expected<FlightResult, SimError> run(recorder::Observer& observer, Caching caching = Caching::On) const;

  // Every rigid vehicle the flight flew: the launch stack, then each sustainer.
  std::expected<std::vector<staging::FlownVehicle>, SimError> flown_vehicles(const FlightResult& result) const;

  // The separated bodies' descents from the rigid vehicle's state at the split, in body order.
  // The devices' runs carry on from the rigid flight; the ignition times are the launch stack's.
  std::expected<std::vector<recovery::BodyFlight>, SimError> fly_bodies(
      const State& split_state, recovery::Run& runs, std::span<const std::optional<double>> ignitions_s,
      const Split& split, double split_time_s) const;

  // A point mass's state rate (velocity, acceleration) at the state (position, velocity).
  std::expected<BodySystem::Vector, SimError> point_mass_derivative(const BodySystem::Vector& y, double mass_kg,
                                                                    double drag_area_m2) const;
  std::expected<recovery::BodySample, SimError> point_sample(const BodySystem::Vector& y, double t_s,
                                                             double mass_kg, double drag_area_m2) const;
  // With the drag area of the body's devices at t.
  std::expected<recovery::BodySample, SimError> body_sample(std::size_t leader, const BodySystem::Vector& y,
                                                            const recovery::Run& runs, double t_s,
                                                            double mass_kg) const;

  // Refuses a separation at t while a motor aft of the boundary still has to burn: with aft burn
  // allowed at a powered separation, one that has not lit.
  static std::expected<void, SimError> check_aft_body_spent(std::span<const qel_design::config::PlacedMotor> motors,
                                                            std::size_t stage_boundary, bool powered,
                                                            std::span<const std::optional<double>> ignitions_s,
                                                            bool aft_burn_allowed, double t_s);
  // The launch stack's ignition times once separation i has happened at times_s[i], for the
  // separations listed.
  std::vector<std::optional<double>> ignitions_after(std::span<const double> times_s) const;

  // The vehicle evaluated at (t, state) and its sample.
  std::expected<recorder::Sample, SimError> sample(const Vehicle& vehicle, Phase phase, const State& state,
                                                   double interval_start_s, double interval_end_s, double t_s,
                                                   double recovery_drag_area_m2) const;
  // The recovery drag area at t of the devices the rocket itself carries.
  double ascent_drag_area_m2(const recovery::Run& runs, double t_s) const;
  // The watches of an interval in the given phase, into `out` (whose room is kept), with the
  // next separation's height when one is left.
  void watches(Phase phase, const recovery::Run& runs, std::optional<std::size_t> next_separation,
               std::vector<Watch>& out) const;
  // The body whose devices the rocket carries and acts on: the nose's once anything separates;
  // none (every device) otherwise.
  std::optional<std::size_t> recovery_body() const {
    return separations_.empty() ? std::nullopt : std::optional<std::size_t>(0);
  }

  const Vehicle& vehicle() const { return vehicle_; }
  const rail::Guides& guides() const { return guides_; }
  const FlightSettings& settings() const { return settings_; }
  const std::shared_ptr<const qel_design::tree::Rocket>& design() const { return design_; }
  const environment::Environment& environment() const { return environment_; }
  const std::vector<recovery::Device>& devices() const { return devices_; }
  const recovery::Plan& plan() const { return plan_; }
  const std::string& configuration_id() const { return configuration_id_; }
  const rail::Rail& rail() const { return rail_; }
  bool user_drag() const { return user_drag_; }
  double drag_scale() const { return drag_scale_; }
  const std::vector<recovery::Separation>& separations() const { return separations_; }
  // Per separation, its time when known before the flight.
  const std::vector<std::optional<double>>& separation_times_s() const { return separation_times_s_; }

 private:
  Simulation(Vehicle vehicle, rail::Guides guides, FlightSettings settings,
             std::shared_ptr<const qel_design::tree::Rocket> design, environment::Environment environment,
             std::string configuration_id, rail::Rail rail);

  // The same simulation flying another aerodynamic model.
  Simulation with_model(qel_aero::model::AeroModel model) &&;

  friend class PhaseSystem;

  // One separated body's descent.
  std::expected<recovery::BodyFlight, SimError> fly_body(const Start& start, const pieces::Pieces& pieces,
                                                         std::span<const std::size_t> leaders,
                                                         const recovery::Plan& plan, recovery::Run& runs,
                                                         std::span<const std::optional<double>> ignitions_s) const;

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
  std::vector<std::optional<double>> separation_times_s_;
};

}  // namespace qel_sim::flight
