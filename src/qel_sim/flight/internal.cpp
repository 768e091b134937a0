// The flight loop's insides: the stops, the evaluation caches, the rigid flight's equations
// and the view of its steps, and what the loop asks of the simulation between intervals.
#include "qel_sim/flight/internal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "qel_sim/flight/devices.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::flight {

// ---- Stops ----

namespace {

// The total order of doubles, as integers: negatives reversed below the positives.
std::int64_t order_key(double x) {
  // Positive doubles already sort by their bits and negatives sort backwards. Subtracting from the
  // minimum flips the negatives: -0.0 maps to -1, just below +0.0 at 0, and a larger negative
  // magnitude maps further down.
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits - 1 : bits;
}

// Bitwise equality: unlike ==, it tells -0.0 from +0.0 and finds a NaN equal to another with the
// same bits.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

void insert_stop(std::vector<double>& stops, double t, double time_cap_s) {
  // NaN, infinities and times past the cap are dropped silently, so no stop lies beyond the end of
  // the flight.
  if (!std::isfinite(t) || t > time_cap_s) return;
  const auto place = std::lower_bound(stops.begin(), stops.end(), t,
                                      [](double a, double b) { return order_key(a) < order_key(b); });
  if (place != stops.end() && same_bits(*place, t)) return;
  stops.insert(place, t);
}

// An evaluation failure already carries the simulation's own SimError, which is passed on
// unwrapped; any other failure is wrapped whole in a shared Integration error.
SimError integration_error(integrator::IntegrationFailure failure) {
  if (auto* evaluation = std::get_if<integrator::IntegrationFailure::EvaluationFailed>(&failure.kind)) {
    return std::move(evaluation->error);
  }
  return SimError(
      SimError::Integration{std::make_shared<const integrator::IntegrationFailure>(std::move(failure))});
}

std::optional<double> next_stop(std::span<const double> stops, double t) {
  // The scan relies on ascending order: with stops 1, 2, 3 and t = 2 the result is 3; when every
  // stop is at or before t there is none.
  for (const double stop : stops) {
    if (stop > t) return stop;
  }
  return std::nullopt;
}

// ---- Evaluations ----

bool EvaluationKey::same_as(const EvaluationKey& o) const {
  // The time first: it tells most keys of a cache apart at once.
  if (!same_bits(t_s, o.t_s) || phase != o.phase || vehicle_generation != o.vehicle_generation ||
      !same_bits(interval_start_s, o.interval_start_s) || !same_bits(interval_end_s, o.interval_end_s) ||
      !same_bits(recovery_drag_area_m2, o.recovery_drag_area_m2)) {
    return false;
  }
  // State vectors are compared element by element on their bits, so a key matches only exactly the
  // same input.
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (!same_bits(state[i], o.state[i])) return false;
  }
  return true;
}

recorder::Sample sample_of(const Evaluation& e, Phase phase, const State& state, double t_s) {
  recorder::Sample s;
  s.time_s = t_s;
  s.phase = phase;
  s.state = state;
  s.cg_enu_m = e.cg_enu_m;
  s.cg_velocity_enu_m_s = e.cg_velocity_enu_m_s;
  s.height_above_ground_m = e.height_above_ground_m;
  s.vertical_speed_m_s = e.vertical_speed_m_s;
  s.acceleration_enu_m_s2 = e.acceleration_enu_m_s2;
  s.airspeed_m_s = e.airspeed_m_s;
  s.mach = e.mach;
  s.angle_of_attack_rad = e.angle_of_attack_rad;
  s.dynamic_pressure_pa = e.dynamic_pressure_pa;
  s.axial_coefficient = e.axial_coefficient;
  s.thrust_n = e.thrust_n;
  s.mass_kg = e.mass.mass_kg;
  s.recovery_drag_area_m2 = e.recovery_drag_area_m2;
  return s;
}

// ---- The phase system ----

PhaseSystem::PhaseSystem(const Simulation& simulation, const recovery::Run& runs,
                         recorder::Observer& observer, const State& start,
                         const Eigen::Vector3d& rail_axis_enu, double rail_travel_m, Caching caching)
    : simulation_(&simulation),
      runs_(&runs),
      observer_(&observer),
      start_position_enu_m_(start.position_enu_m),
      rail_axis_enu_(rail_axis_enu),
      rail_travel_m_(rail_travel_m),
      cache_(caching == Caching::On) {}

void PhaseSystem::begin(const Vehicle& vehicle, std::uint64_t vehicle_generation, Phase phase, double start_s,
                        double end_s, std::span<const Watch> watches) {
  // Only pointers and a span are kept: the vehicle and watches must outlive the interval until the
  // next begin, since evaluation and event_value read them.
  vehicle_ = &vehicle;
  vehicle_generation_ = vehicle_generation;
  phase_ = phase;
  start_s_ = start_s;
  end_s_ = end_s;
  watches_ = watches;
}

double PhaseSystem::drag_area_m2(double t) const { return ascent_drag_area_m2(*simulation_, *runs_, t); }

std::expected<const Evaluation*, SimError> PhaseSystem::evaluation(double t, const State::Vector& y) {
  // Only a descent feels the recovery drag area.
  const double area = phase_ == Phase::Descent ? drag_area_m2(t) : 0.0;
  // Each input that changes the result is in the key, so an evaluation is reused only within the
  // same interval, phase, vehicle generation and drag area. Outside descent the area is 0, so
  // recovery state cannot split those keys.
  const EvaluationKey key{t, y, phase_, start_s_, end_s_, area, vehicle_generation_};
  return cached(cache_, key, [&](Evaluation& into) {
    return vehicle_->evaluate_into(into, simulation_->environment(), start_s_, end_s_, area, phase_,
                                   State::from_vector(y), simulation_->rail().friction_coefficient, t);
  });
}

std::expected<const metrics::MarginLifts*, SimError> PhaseSystem::static_lifts() {
  const std::pair<std::uint64_t, const qel_aero::model::AeroModel*> of{vehicle_generation_,
                                                                       vehicle_->model().get()};
  // The lifts are recomputed only when the vehicle generation or its aerodynamic model changes;
  // otherwise the stored result is returned.
  if (static_lifts_of_ != of) {
    QEL_TRY(lifts, metrics::margin_lifts(*of.second, 0));
    static_lifts_ = lifts;
    static_lifts_of_ = of;
  }
  return &static_lifts_;
}

std::expected<integrator::Vector<State::size>, SimError> PhaseSystem::derivative(double t,
                                                                                 const State::Vector& y) {
  QEL_TRY(e, evaluation(t, y));
  return e->derivative;
}

double PhaseSystem::event_value(std::size_t watch, const State::Vector& y, double t) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // An unknown watch index or a failed evaluation yields NaN; on failure only the first error is
  // kept in error_.
  if (watch >= watches_.size()) return nan;
  const Watch& w = watches_[watch];
  auto e = evaluation(t, y);
  if (!e) {
    if (!error_) error_ = std::move(e).error();
    return nan;
  }
  const Evaluation& v = **e;
  switch (w.kind) {
    case Watch::Kind::Liftoff:
      return v.rail_force_n;
    case Watch::Kind::RailExit: {
      const Eigen::Vector3d p = state::vector_at(y, state::offset::position);
      // Distance along the rail axis minus the rail travel: with 2 m of travel and 1.5 m covered
      // the value is -0.5, reaching 0 at the exit.
      return (p - start_position_enu_m_).dot(rail_axis_enu_) - rail_travel_m_;
    }
    case Watch::Kind::RailSpeed:
      // Velocity along the rail axis, watched falling, so a slide back down the rail crosses zero.
      return state::vector_at(y, state::offset::velocity).dot(rail_axis_enu_);
    case Watch::Kind::Apogee:
      return v.vertical_speed_m_s;
    case Watch::Kind::Ground:
      return v.height_above_ground_m;
    case Watch::Kind::DeviceHeight: {
      const auto& devices = simulation_->devices();
      if (w.index >= devices.size()) return nan;
      const auto* height = devices[w.index].trigger.as<recovery::Trigger::Height>();
      // Height above the trigger height: at 250 m with a 300 m trigger the value is -50, crossing
      // zero falling as the flier passes down. Triggers of other kinds give NaN.
      return height ? v.height_above_ground_m - height->height_m : nan;
    }
    case Watch::Kind::SeparationHeight: {
      const auto& separations = simulation_->separations();
      if (w.index >= separations.size()) return nan;
      const auto* height = separations[w.index].trigger.as<recovery::Trigger::Height>();
      return height ? v.height_above_ground_m - height->height_m : nan;
    }
  }
  return nan;
}

events::Direction PhaseSystem::watch_direction(std::size_t watch) const {
  // Liftoff and rail exit are watched on rising crossings; every other watch, and an index out of
  // range, on falling ones.
  const bool rising = watch < watches_.size() && (watches_[watch].kind == Watch::Kind::Liftoff ||
                                                  watches_[watch].kind == Watch::Kind::RailExit);
  return rising ? events::Direction::Rising : events::Direction::Falling;
}

bool PhaseSystem::observe_step(const integrator::Step<State::size>& step) {
  const StepView view(*this, step);
  auto seen = observer_->step(view);
  // False means the observer accepted the step; true reports its failure, with only the first
  // failure kept in error_.
  if (seen) return false;
  if (!error_) error_ = std::move(seen).error();
  return true;
}

// ---- The view of a step ----

std::expected<recorder::Sample, SimError> StepView::sample(double t) const {
  // The state is interpolated from the step at t and evaluated through the system's cache, then
  // turned into a sample in the current phase.
  const auto y = step_->state_at(t);
  QEL_TRY(e, system_->evaluation(t, y));
  return sample_of(*e, system_->phase(), State::from_vector(y), t);
}

std::expected<metrics::Stability, SimError> StepView::stability(double t) const {
  QEL_TRY(e, system_->evaluation(t, step_->state_at(t)));
  // Read before the lifts are asked for: they do not touch the cache, but the pointer is the cache's.
  const double height_m = e->height_above_ground_m;
  const double pressure_pa = e->dynamic_pressure_pa;
  const double cg_station_m = -e->mass.cg_m[2];
  const double mach = e->mach;
  QEL_TRY(static_lifts, system_->static_lifts());
  return metrics::stability(*system_->vehicle().model(), *static_lifts, t, height_m, pressure_pa,
                            cg_station_m, mach);
}

// ---- What the loop asks of the simulation ----

double ascent_drag_area_m2(const Simulation& simulation, const recovery::Run& runs, double t_s) {
  return runs.drag_area_m2(simulation.devices(), t_s, recovery_body(simulation));
}

void watches(const Simulation& simulation, Phase phase, const recovery::Run& runs,
             std::optional<std::size_t> next_separation, std::vector<Watch>& out) {
  // The list is rebuilt from scratch each time: on the pad only liftoff is watched, on the rail
  // the exit and the speed along the rail.
  out.clear();
  switch (phase) {
    case Phase::Pad:
      out.push_back({Watch::Kind::Liftoff, 0});
      return;
    case Phase::Rail:
      out.push_back({Watch::Kind::RailExit, 0});
      out.push_back({Watch::Kind::RailSpeed, 0});
      return;
    case Phase::Free:
    case Phase::Descent:
      break;
  }
  // The apogee watch stays after the apogee: a later fall through zero only ends an interval.
  out.push_back({Watch::Kind::Apogee, 0});
  // Free flight and descent watch apogee and ground, then each device the rocket carries whose
  // height trigger has not fired yet.
  out.push_back({Watch::Kind::Ground, 0});
  const auto& devices = simulation.devices();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (rocket_carries(simulation, i) && height_awaited(devices[i], runs.devices()[i])) {
      out.push_back({Watch::Kind::DeviceHeight, i});
    }
  }
  const auto& separations = simulation.separations();
  // Only the next separation is watched, and only when its index is in range and its trigger is a
  // height.
  if (next_separation && *next_separation < separations.size() &&
      separations[*next_separation].trigger.is<recovery::Trigger::Height>()) {
    out.push_back({Watch::Kind::SeparationHeight, *next_separation});
  }
}

}  // namespace qel_sim::flight
