#pragma once
// The flight loop's insides, for the loop's own units and their tests: what it alone reads of a
// simulation, the watches and stops of an interval, the evaluation caches, the equation systems
// of the rigid flight and of a separated body, the view of a committed step, the separated
// bodies' descents, and the entry point that can switch the caches off.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "qel_design/config.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/integrator.hpp"
#include "qel_sim/metrics/lifts.hpp"

namespace qel_sim::flight {

// What only the loop reads of a prepared flight.
struct LoopAccess {
  static const rail::Guides& guides(const Simulation& simulation) { return simulation.guides_; }
  // Per device, its trigger time when known before the flight.
  static const recovery::Plan& plan(const Simulation& simulation) { return simulation.plan_; }
  // Per separation, its time when known before the flight.
  static const std::vector<std::optional<double>>& separation_times_s(const Simulation& simulation) {
    return simulation.separation_times_s_;
  }
};

// The body whose devices the rocket carries and acts on: the nose's once anything separates;
// none (every device) otherwise.
inline std::optional<std::size_t> recovery_body(const Simulation& simulation) {
  return simulation.separations().empty() ? std::nullopt : std::optional<std::size_t>(0);
}
// Whether the rigid flight acts on a device: whether it hangs on the body the rocket carries.
inline bool rocket_carries(const Simulation& simulation, std::size_t device) {
  const auto body = recovery_body(simulation);
  return !body || simulation.devices()[device].body == *body;
}
// The recovery drag area at t of the devices the rocket itself carries.
double ascent_drag_area_m2(const Simulation& simulation, const recovery::Run& runs, double t_s);
// The launch stack's ignition times once separation i has happened at times_s[i], for the
// separations listed.
std::vector<std::optional<double>> ignitions_after(const Simulation& simulation,
                                                   std::span<const double> times_s);
// Refuses a separation at t while a motor aft of the boundary still has to burn: with aft burn
// allowed at a powered separation, one that has not lit.
std::expected<void, SimError> check_aft_body_spent(std::span<const qel_design::config::PlacedMotor> motors,
                                                   std::size_t stage_boundary, bool powered,
                                                   std::span<const std::optional<double>> ignitions_s,
                                                   bool aft_burn_allowed, double t_s);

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

// The watches of an interval in the given phase, into `out` (whose room is kept), with the next
// separation's height when one is left.
void watches(const Simulation& simulation, Phase phase, const recovery::Run& runs,
             std::optional<std::size_t> next_separation, std::vector<Watch>& out);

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

// `Simulation::run` with the caches on or off.
std::expected<FlightResult, SimError> run_flight(const Simulation& simulation, recorder::Observer& observer,
                                                 Caching caching);

// What the loop hands over when bodies separate.
struct Split {
  std::optional<std::size_t> only;  // the one body to fly, by its leader; none: every body
  std::vector<char> parted;         // per separation, whether it has happened; missing: not
};

// The separated bodies' descents from the rigid vehicle's state at the split, in body order.
// The devices' runs carry on from the rigid flight; the ignition times are the launch stack's.
std::expected<std::vector<recovery::BodyFlight>, SimError> fly_bodies(
    const Simulation& simulation, const State& split_state, recovery::Run& runs,
    std::span<const std::optional<double>> ignitions_s, const Split& split, double split_time_s);

// A point mass's state rate (velocity, acceleration) at the state (position, velocity).
std::expected<integrator::Vector<6>, SimError> point_mass_derivative(
    const environment::Environment& environment, const integrator::Vector<6>& y, double mass_kg,
    double drag_area_m2);
std::expected<recovery::BodySample, SimError> point_sample(const environment::Environment& environment,
                                                           const integrator::Vector<6>& y, double t_s,
                                                           double mass_kg, double drag_area_m2);
// With the drag area of the body's devices at t.
std::expected<recovery::BodySample, SimError> body_sample(const Simulation& simulation, std::size_t leader,
                                                          const integrator::Vector<6>& y,
                                                          const recovery::Run& runs, double t_s,
                                                          double mass_kg);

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

}  // namespace qel_sim::flight
