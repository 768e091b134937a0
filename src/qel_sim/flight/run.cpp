// The flight loop: the rigid vehicle integrated interval by interval between stop times, with
// what is due acted on between intervals and the events that end an interval acted on after it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "qel_core/attitude.hpp"
#include "qel_sim/flight/devices.hpp"
#include "qel_sim/staging.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::flight {

namespace {

using integrator::AdvanceOutcome;
using Integrator = integrator::Integrator<State::size>;

constexpr double inf = std::numeric_limits<double>::infinity();

// Room for the stops a flight adds as it goes: each device's deployment and full opening.
constexpr std::size_t stops_per_device = 3;

// The latest burn end among the vehicle's motors that light; 0 when none does.
double last_burnout_of(const Vehicle& vehicle) {
  double last = 0;
  for (const auto& terms : vehicle.motor_terms()) {
    if (std::isfinite(terms.burn_end_s)) last = std::fmax(last, terms.burn_end_s);
  }
  return last;
}

// The mutable state of one flight. It lives on the flying thread from start to end; the
// simulation is only read.
class FlightRun {
 public:
  FlightRun(const Simulation& simulation, recorder::Observer& observer, Caching caching,
            Integrator integrator, const rail::RailStart& start, double rail_travel_m)
      : sim_(simulation),
        observer_(observer),
        devices_(simulation.devices()),
        time_cap_s_(simulation.settings().time_cap_s),
        vehicle_(&simulation.vehicle()),
        integrator_(std::move(integrator)),
        runs_(recovery::Run::create(devices_.size())),
        plan_(LoopAccess::plan(simulation)),
        ignitions_(vehicle_->ignitions_s()),
        ignited_(ignitions_.size(), 0),
        parted_(simulation.separations().size(), 0),
        between_(caching == Caching::On),
        system_(simulation, runs_, observer, start.state, start.axis_enu, rail_travel_m, caching) {
    const std::vector<double> knots = vehicle_->thrust_knots_s();
    const auto& separation_times = LoopAccess::separation_times_s(simulation);
    stops_.reserve(knots.size() + 1 + stops_per_device * devices_.size() + separation_times.size());
    for (const double knot : knots) insert_stop(stops_, knot, time_cap_s_);
    insert_stop(stops_, time_cap_s_, time_cap_s_);
    for (const auto& known : plan_) {
      if (known) insert_stop(stops_, *known, time_cap_s_);
    }
    for (const auto& known : separation_times) {
      if (known) insert_stop(stops_, *known, time_cap_s_);
    }
    separation_times_.reserve(separation_times.size());
    last_burnout_s_ = last_burnout_of(*vehicle_);
    burnout_reported_ = 0 >= last_burnout_s_;
  }

  FlightRun(const FlightRun&) = delete;
  FlightRun& operator=(const FlightRun&) = delete;

  std::expected<FlightResult, SimError> fly();

  // ---- The flier of the device pass between intervals ----
  bool takes_part(std::size_t device) const { return rocket_carries(sim_, device); }
  std::expected<void, SimError> begin_pass() { return {}; }
  std::expected<const Evaluation*, SimError> now() { return now(phase_); }
  std::expected<void, SimError> triggered(std::size_t device, double deployment_s);
  // The first deployment turns the flight to its descent.
  std::expected<void, SimError> deployed(std::size_t device, double open_s);
  std::expected<void, SimError> released(std::size_t device);

 private:
  // A height trigger of the rigid flight also fires after its apogee.
  static constexpr HeightDue height_rule = HeightDue::FallingOrAfterApogee;

  // The flier of the triggers an event stands for: it stands where the event that ended the
  // interval just integrated was located, and its records span that interval.
  struct AtEvent {
    FlightRun& run;
    bool takes_part(std::size_t device) const { return run.takes_part(device); }
    std::expected<const Evaluation*, SimError> now() { return run.after_interval(run.phase_); }
    std::expected<void, SimError> triggered(std::size_t device, double deployment_s) {
      insert_stop(run.stops_, deployment_s, run.time_cap_s_);
      return run.record_after_interval(EventKind::Trigger{device}, run.phase_);
    }
  };

  double t() const { return integrator_.t(); }
  State state() const { return State::from_vector(integrator_.state()); }
  double until_next_stop() const { return next_stop(stops_, t()).value_or(time_cap_s_); }

  // The vehicle at t over the given interval, through the cache of the work between intervals.
  std::expected<const Evaluation*, SimError> evaluate(Phase phase, double start_s, double end_s,
                                                      double area_m2);
  // The same from t to the next stop with the ascent drag area, in the given or the current phase.
  std::expected<const Evaluation*, SimError> now(Phase phase);
  // The vehicle, or its sample, at t over the interval just integrated, with the ascent drag area.
  std::expected<const Evaluation*, SimError> after_interval(Phase phase);
  std::expected<recorder::Sample, SimError> sample_after_interval(Phase phase);

  std::expected<void, SimError> record(EventKind kind, const recorder::Sample& sample);
  // An event found between intervals: its sample spans t to the next stop.
  std::expected<void, SimError> record_now(EventKind kind, Phase phase);
  // An event that ended the interval just integrated.
  std::expected<void, SimError> record_after_interval(EventKind kind, Phase phase);

  std::expected<void, SimError> ignite();
  std::expected<void, SimError> enter_descent();
  std::expected<void, SimError> reach_apogee(const Watch& watch);
  // The triggers the event of a fired watch stands for, fired where it was located.
  std::expected<void, SimError> trigger_located(const Watch& watch);
  // The separations due now carried out; whether one ended the rigid flight.
  std::expected<bool, SimError> act_on_separations();
  std::expected<bool, SimError> separation_due(std::size_t separation);
  // Whether the separation ended the rigid flight.
  std::expected<bool, SimError> separate(std::size_t separation);
  // Every body's descent from an unpowered split, which ended the rigid flight now.
  std::expected<void, SimError> descend_after_split(const recorder::Sample& split);
  // Whether the flight ended at ground.
  std::expected<bool, SimError> act_on_events();
  std::expected<FlightResult, SimError> finish(Termination termination);

  const Simulation& sim_;
  recorder::Observer& observer_;
  const std::vector<recovery::Device>& devices_;
  double time_cap_s_;
  // The vehicle flown and its generation, which every change of vehicle moves on, so that no
  // evaluation of another vehicle is taken from a cache.
  const Vehicle* vehicle_;
  std::uint64_t vehicle_generation_ = 0;
  std::optional<Vehicle> sustainer_;  // flown from the first powered separation on
  Integrator integrator_;
  recovery::Run runs_;
  recovery::Plan plan_;
  std::vector<std::optional<double>> ignitions_;  // the launch stack's, by placed motor
  std::vector<char> ignited_;
  std::vector<char> parted_;              // per separation, done
  std::vector<double> separation_times_;  // of those done, in order
  std::size_t next_separation_ = 0;
  std::vector<double> stops_;
  std::vector<Watch> watches_;
  double last_burnout_s_ = 0;
  bool burnout_reported_ = false;
  bool lifted_off_ = false;
  bool apogee_recorded_ = false;
  Phase phase_ = Phase::Pad;
  FlightResult result_;
  EvaluationCache between_;
  PhaseSystem system_;
};

std::expected<const Evaluation*, SimError> FlightRun::evaluate(Phase phase, double start_s, double end_s,
                                                               double area_m2) {
  const double at = t();
  const EvaluationKey key{at, integrator_.state(), phase, start_s, end_s, area_m2, vehicle_generation_};
  return cached(between_, key, [&] {
    return vehicle_->evaluate(sim_.environment(), start_s, end_s, area_m2, phase, state(),
                              sim_.rail().friction_coefficient, at);
  });
}

std::expected<const Evaluation*, SimError> FlightRun::now(Phase phase) {
  return evaluate(phase, t(), next_stop(stops_, t()).value_or(inf), ascent_drag_area_m2(sim_, runs_, t()));
}

std::expected<const Evaluation*, SimError> FlightRun::after_interval(Phase phase) {
  return evaluate(phase, system_.start_s(), system_.end_s(), ascent_drag_area_m2(sim_, runs_, t()));
}

std::expected<recorder::Sample, SimError> FlightRun::sample_after_interval(Phase phase) {
  QEL_TRY(e, after_interval(phase));
  return sample_of(*e, phase, state(), t());
}

std::expected<void, SimError> FlightRun::record(EventKind kind, const recorder::Sample& sample) {
  FlightEvent event{kind, sample};
  observer_.event(event);
  result_.events.push_back(std::move(event));
  return {};
}

std::expected<void, SimError> FlightRun::record_now(EventKind kind, Phase phase) {
  QEL_TRY(e, now(phase));
  return record(kind, sample_of(*e, phase, state(), t()));
}

std::expected<void, SimError> FlightRun::record_after_interval(EventKind kind, Phase phase) {
  QEL_TRY(sample, sample_after_interval(phase));
  return record(kind, sample);
}

std::expected<void, SimError> FlightRun::ignite() {
  for (std::size_t k = 0; k < ignitions_.size(); ++k) {
    if (ignited_[k] || !ignitions_[k] || !(*ignitions_[k] <= t())) continue;
    ignited_[k] = 1;
    QEL_TRY_VOID(record_now(EventKind::Ignition{k}, phase_));
  }
  return {};
}

std::expected<void, SimError> FlightRun::triggered(std::size_t device, double deployment_s) {
  insert_stop(stops_, deployment_s, time_cap_s_);
  return record_now(EventKind::Trigger{device}, phase_);
}

std::expected<void, SimError> FlightRun::deployed(std::size_t device, double open_s) {
  insert_stop(stops_, open_s, time_cap_s_);
  if (phase_ != Phase::Descent) {
    QEL_TRY_VOID(enter_descent());
  }
  return record_now(EventKind::Deployment{device}, phase_);
}

std::expected<void, SimError> FlightRun::released(std::size_t device) {
  return record_now(EventKind::Release{device}, phase_);
}

std::expected<void, SimError> FlightRun::enter_descent() {
  QEL_TRY(e, now());
  State s = state();
  s.attitude /= s.attitude.norm();
  // The body rates stop; the origin moves so that the centre of mass keeps its velocity.
  const auto to_launch = state::to_core(s.attitude);
  s.velocity_enu_m_s = e->cg_velocity_enu_m_s - qel_core::attitude::rotate(to_launch, e->mass.cg_rate_m_s);
  s.body_rate_rad_s.setZero();
  phase_ = Phase::Descent;
  return integrator_.reset(t(), s.to_vector());
}

std::expected<void, SimError> FlightRun::reach_apogee(const Watch& watch) {
  QEL_TRY_VOID(record_after_interval(EventKind::Apogee{}, phase_));
  apogee_recorded_ = true;
  return trigger_located(watch);
}

std::expected<void, SimError> FlightRun::trigger_located(const Watch& watch) {
  AtEvent flier{*this};
  return trigger_at_event(watch, runs_, devices_, plan_, t(), height_rule, apogee_recorded_, flier);
}

std::expected<bool, SimError> FlightRun::separation_due(std::size_t j) {
  // A separation's height is met only on the way down, whatever came before.
  const auto& known = LoopAccess::separation_times_s(sim_);
  return trigger_due(sim_.separations()[j].trigger, known[j], t(), HeightDue::Falling, false,
                     [&] { return now(); });
}

std::expected<bool, SimError> FlightRun::act_on_separations() {
  const std::size_t count = parted_.size();
  if (phase_ == Phase::Pad || phase_ == Phase::Rail) {
    const auto& known = LoopAccess::separation_times_s(sim_);
    for (std::size_t j = next_separation_; j < count; ++j) {
      if (known[j] && *known[j] <= t()) {
        return std::unexpected(SimError::refusal(
            "time of a separation, s (it must come once the rocket has left the rail)", t()));
      }
    }
    return false;
  }
  while (next_separation_ < count) {
    QEL_TRY(due, separation_due(next_separation_));
    if (due) {
      QEL_TRY(ended, separate(next_separation_));
      if (ended) return true;
      // A motor the separation lights at once is lit now, not at the end of the next interval.
      QEL_TRY_VOID(ignite());
      continue;
    }
    for (std::size_t j = next_separation_ + 1; j < count; ++j) {
      QEL_TRY(later, separation_due(j));
      if (later) {
        return std::unexpected(
            SimError::refusal("time of a separation, s (it fires before the separation ahead of it in the "
                              "list, which drops the stages "
                              "behind it)",
                              t()));
      }
    }
    break;
  }
  return false;
}

std::expected<bool, SimError> FlightRun::separate(std::size_t k) {
  const recovery::Separation& separation = sim_.separations()[k];
  const std::size_t boundary = separation.stage_boundary;
  const double at = t();
  const auto& motors = sim_.vehicle().assembly()->motors;
  separation_times_.push_back(at);
  auto ignitions = ignitions_after(sim_, separation_times_);
  separation_times_.pop_back();
  const bool powered = separation.powered_with(motors, ignitions, at);
  QEL_TRY_VOID(check_aft_body_spent(motors, boundary, powered, ignitions, separation.aft_burn_allowed, at));
  if (parted_.size() >= 2 && !powered) {
    return std::unexpected(
        SimError::refusal("time of a separation that leaves nothing ahead of it to burn, in a flight with "
                          "more than one separation "
                          "(each must hand the flight on to a sustainer)",
                          at));
  }
  QEL_TRY_VOID(record_now(EventKind::Separation{}, phase_));
  parted_[k] = 1;
  separation_times_.push_back(at);
  ignitions_ = std::move(ignitions);
  if (!powered) return true;

  if (phase_ == Phase::Descent) {
    return std::unexpected(
        SimError::refusal("time of a separation whose nose body still has a motor to burn (it comes after a "
                          "recovery device opened on "
                          "that body)",
                          at));
  }
  if (sim_.user_drag()) {
    return std::unexpected(
        SimError::refusal("time of a powered separation (a drag table or drag model, or a normal-force "
                          "table, is the whole stack's, and "
                          "the sustainer has none)",
                          at));
  }
  QEL_TRY(sustainer, staging::Sustainer::of(*sim_.design(), sim_.configuration_id(),
                                            *sim_.vehicle().assembly(), separation));
  std::shared_ptr<const qel_aero::model::AeroModel> model = sustainer.model;
  if (sim_.drag_scale() != 1) {
    QEL_TRY(scaled, qel_aero::model::AeroModel(*model).with_drag_scale(sim_.drag_scale()));
    model = std::make_shared<const qel_aero::model::AeroModel>(std::move(scaled));
  }
  QEL_TRY(vehicle, Vehicle::lit(sustainer.assembly, std::move(model), sustainer.ignitions_s(ignitions_)));

  const std::size_t dropped = k + 1;
  QEL_TRY(bodies, fly_bodies(sim_, state(), runs_, ignitions_, Split{dropped, parted_}, at));
  result_.bodies.insert(result_.bodies.end(), std::make_move_iterator(bodies.begin()),
                        std::make_move_iterator(bodies.end()));
  bool open = false;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const recovery::DeviceRun& run = runs_.devices()[i];
    if (devices_[i].body == dropped && run.open && run.opening_time_s <= at) open = true;
  }
  if (!open) {
    return std::unexpected(
        SimError::refusal("time of a powered separation (the booster falls with no airframe drag, so a "
                          "device on it must open at the "
                          "separation: one triggered at `Time { time_s: 0.0 }` with no lag does, as a "
                          "booster's devices act only once "
                          "it flies)",
                          at));
  }

  // A device's motor stays the launch stack's placed motor it names, whichever vehicle carries it
  // now: the sustainer's own placement numbers its motors afresh.
  QEL_TRY(known, recovery::plan(devices_, motors, ignitions_));
  plan_ = std::move(known);
  for (const double knot : vehicle.thrust_knots_s()) {
    if (knot > at) insert_stop(stops_, knot, time_cap_s_);
  }
  for (const auto& time : plan_) {
    if (time && *time > at) insert_stop(stops_, *time, time_cap_s_);
  }
  last_burnout_s_ = last_burnout_of(vehicle);
  if (last_burnout_s_ > at) burnout_reported_ = false;
  next_separation_ = k + 1;
  sustainer_.emplace(std::move(vehicle));
  vehicle_ = &*sustainer_;
  ++vehicle_generation_;
  QEL_TRY_VOID(integrator_.reset(at, integrator_.state()));
  return false;
}

std::expected<void, SimError> FlightRun::descend_after_split(const recorder::Sample& split) {
  const double at = split.time_s;
  QEL_TRY(bodies, fly_bodies(sim_, split.state, runs_, ignitions_, Split{std::nullopt, parted_}, at));
  if (!apogee_recorded_ && split.vertical_speed_m_s > 0) {
    // Climbing with no airframe drag through a device's lag would throw the part far too high.
    for (const recovery::BodyFlight& body : bodies) {
      if (body.start_sample.time_s != at) continue;
      for (std::size_t i = 0; i < devices_.size(); ++i) {
        const recovery::DeviceRun& run = runs_.devices()[i];
        const bool waiting =
            run.triggered && run.trigger_time_s <= at && !(run.open && run.opening_time_s <= at);
        if (devices_[i].body == body.body && waiting) {
          return std::unexpected(SimError::refusal(
              "time of a split with nothing left to burn, before apogee (a part's device fired by then but "
              "opens "
              "after its lag, and the part would climb through the lag with no airframe drag)",
              at));
        }
      }
    }
  }
  result_.bodies.insert(result_.bodies.end(), std::make_move_iterator(bodies.begin()),
                        std::make_move_iterator(bodies.end()));
  return {};
}

std::expected<bool, SimError> FlightRun::act_on_events() {
  Phase next = phase_;
  bool ground = false;
  for (const std::size_t fired : integrator_.fired()) {
    const Watch watch = watches_[fired];
    switch (watch.kind) {
      case Watch::Kind::Liftoff: {
        QEL_TRY_VOID(record_after_interval(EventKind::Liftoff{}, Phase::Rail));
        next = Phase::Rail;
        lifted_off_ = true;
        break;
      }
      case Watch::Kind::RailExit: {
        QEL_TRY_VOID(record_after_interval(EventKind::RailExit{}, Phase::Free));
        next = Phase::Free;
        break;
      }
      case Watch::Kind::RailSpeed:
        next = Phase::Pad;
        break;
      case Watch::Kind::Apogee: {
        if (!apogee_recorded_) {
          QEL_TRY_VOID(reach_apogee(watch));
        }
        break;
      }
      case Watch::Kind::Ground: {
        QEL_TRY_VOID(record_after_interval(EventKind::GroundHit{}, phase_));
        ground = true;
        break;
      }
      case Watch::Kind::DeviceHeight: {
        QEL_TRY_VOID(trigger_located(watch));
        break;
      }
      case Watch::Kind::SeparationHeight:
        break;  // found due by the checks between intervals
    }
  }
  if (ground) return true;
  if (next == Phase::Pad && phase_ == Phase::Rail) {
    // Stalled on the rail: it stands where it stopped until the thrust lifts it again.
    State s = state();
    s.velocity_enu_m_s.setZero();
    QEL_TRY_VOID(integrator_.reset(t(), s.to_vector()));
  }
  phase_ = next;
  return false;
}

std::expected<FlightResult, SimError> FlightRun::finish(Termination termination) {
  QEL_TRY(e, now());
  result_.termination = termination;
  result_.final_sample = sample_of(*e, phase_, state(), t());
  result_.stats = integrator_.stats();
  if (termination == Termination::Separated) {
    QEL_TRY_VOID(descend_after_split(result_.final_sample));
  }
  return std::move(result_);
}

std::expected<FlightResult, SimError> FlightRun::fly() {
  for (;;) {
    if (!(t() < time_cap_s_)) return finish(Termination::TimeCap);
    QEL_TRY_VOID(ignite());
    if ((phase_ == Phase::Free || phase_ == Phase::Descent) && !devices_.empty()) {
      QEL_TRY_VOID(act_on_devices(runs_, devices_, plan_, t(), height_rule, apogee_recorded_, *this));
    }
    if (!parted_.empty()) {
      QEL_TRY(split, act_on_separations());
      if (split) return finish(Termination::Separated);
    }
    const double until = until_next_stop();
    if (phase_ == Phase::Pad) {
      QEL_TRY(e, evaluate(Phase::Pad, t(), until, 0.0));
      if (e->rail_force_n > 0) {
        phase_ = Phase::Rail;
        lifted_off_ = true;
        QEL_TRY_VOID(record_now(EventKind::Liftoff{}, Phase::Rail));
      } else if (t() >= last_burnout_s_) {
        return finish(lifted_off_ ? Termination::StalledOnRail : Termination::NoLiftoff);
      }
    }

    const auto next = next_separation_ < parted_.size() ? std::optional(next_separation_) : std::nullopt;
    watches(sim_, phase_, runs_, next, watches_);
    system_.begin(*vehicle_, vehicle_generation_, phase_, t(), until, watches_);
    QEL_TRY(advanced, advance_to(integrator_, system_, until));
    if (!advanced) return finish(Termination::StepLimit);

    if (!burnout_reported_ && t() >= last_burnout_s_) {
      burnout_reported_ = true;
      QEL_TRY_VOID(record_after_interval(EventKind::Burnout{}, phase_));
    }
    if (*advanced == AdvanceOutcome::StoppedAtEvent) {
      QEL_TRY(ground, act_on_events());
      if (ground) return finish(Termination::GroundHit);
    }
  }
}

}  // namespace

std::expected<FlightResult, SimError> run_flight(const Simulation& simulation, recorder::Observer& observer,
                                                 Caching caching) {
  const std::size_t separations = simulation.separations().size();
  for (const recovery::Device& device : simulation.devices()) {
    if (device.body <= separations) continue;
    return std::unexpected(SimError::refusal(
        separations == 0
            ? "body a device is attached to (there is no separation or ejection, so there is only body 0)"
            : "body a device is attached to (the separation and ejections don't make it)",
        static_cast<double>(device.body)));
  }
  QEL_TRY_VOID(check_bodies_carry_devices(simulation.devices(), separations));
  const rail::RailStart start = rail::start(simulation.rail(), LoopAccess::guides(simulation));
  QEL_TRY(integrator, Integrator::create(simulation.settings().integration, start.state.to_vector(), 0.0));
  integrator.set_step_limit(simulation.settings().step_cap);
  FlightRun flight(simulation, observer, caching, std::move(integrator), start,
                   LoopAccess::guides(simulation).travel_to_exit_m(simulation.rail().length_m));
  return flight.fly();
}

std::expected<FlightResult, SimError> Simulation::run(recorder::Observer& observer) const {
  return run_flight(*this, observer, Caching::On);
}

}  // namespace qel_sim::flight
