// The descent of separated bodies: each body a point mass under gravity, the earth's rotation
// and the drag of its own devices, flown from the split to the ground one after another.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "qel_core/attitude.hpp"
#include "qel_sim/flight/devices.hpp"
#include "qel_sim/pieces.hpp"
#include "qel_sim/state.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::flight {

namespace {

using Eigen::Vector3d;
using BodyVector = BodySystem::Vector;
using BodyIntegrator = integrator::Integrator<6>;

// Read the position and velocity triples from the slots that `state::offset` names.
Vector3d position_of(const BodyVector& y) { return state::vector_at(y, state::offset::position); }
Vector3d velocity_of(const BodyVector& y) { return state::vector_at(y, state::offset::velocity); }

// A body's six numbers: position and velocity, or their rates.
BodyVector body_vector(const Vector3d& position, const Vector3d& velocity) {
  BodyVector y{};
  state::put_vector_at(y, state::offset::position, position);
  state::put_vector_at(y, state::offset::velocity, velocity);
  return y;
}

// A separated body ready to descend.
struct Start {
  // Index of the piece that leads this body, as `pieces.leaders` reports it.
  std::size_t leader = 0;
  double time_s = 0;
  // Centre of mass and its velocity in the launch ENU frame at the split, the velocity including
  // the stack's rotation.
  Vector3d cg_enu_m = Vector3d::Zero();
  Vector3d velocity_enu_m_s = Vector3d::Zero();
  double mass_kg = 0;
};

// Where a point stands: its geodetic place, the local up there and the wind.
struct Surroundings {
  qel_core::frames::Geodetic where;
  Vector3d up_enu;
  Vector3d wind_enu_m_s;
};

// Converts the position to geodetic, then asks the air and wind at that height less the sea-level
// offset; a failure of either step is returned unchanged.
std::expected<Surroundings, SimError> surroundings(const environment::Environment& environment,
                                                   const Vector3d& position_enu_m) {
  const auto& frame = environment.earth().frame();
  QEL_TRY(where, frame.geodetic_from_enu(position_enu_m));
  QEL_TRY(here, dynamics::air_and_wind(environment, where.height_m - environment.sea_level_offset_m()));
  return Surroundings{where, frame.local_up_enu(where.latitude_rad, where.longitude_rad), here.wind_enu_m_s};
}

// The impulse the body's motors lit by t0 have still to give.
double impulse_left_n_s(std::span<const qel_design::config::PlacedMotor> motors, const pieces::Pieces& pieces,
                        std::span<const std::size_t> leaders,
                        std::span<const std::optional<double>> ignitions_s, std::size_t leader, double t0) {
  // Counts only motors whose piece is led by this body and that lit at or before t0. For each, it
  // adds the total impulse minus the impulse given since ignition. For example, a total of 100 N·s
  // with 60 N·s already given leaves 40.
  double left = 0;
  // Loops over the shortest of the three lists, so no index runs past any of them.
  const std::size_t motor_count = std::min({ignitions_s.size(), motors.size(), pieces.motor_pieces().size()});
  for (std::size_t k = 0; k < motor_count; ++k) {
    const std::size_t piece = pieces.motor_pieces()[k];
    if (leaders[piece] != leader || !ignitions_s[k] || !(*ignitions_s[k] <= t0)) continue;
    const auto& curve = motors[k].mounted.motor->curve();
    const auto impulses = curve.cumulative_impulse_ns();
    // An empty cumulative table counts as a total of zero.
    const double total = impulses.empty() ? 0.0 : impulses.back();
    left += total - curve.impulse_ns(t0 - *ignitions_s[k]);
  }
  return left;
}

// The stops of a body's descent from t0: its devices' known trigger times and pending times,
// and the time cap.
std::vector<double> body_stops(std::span<const std::size_t> devices, const recovery::Plan& plan,
                               const recovery::Run& runs, double t0, double cap) {
  // The reservation is only a size hint; the vector grows if a device has more run times.
  std::vector<double> stops;
  stops.reserve(3 * devices.size() + 2);
  for (const std::size_t i : devices) {
    // Only times strictly after t0 become stops, so nothing is scheduled at the split instant
    // itself.
    if (plan[i] && *plan[i] > t0) insert_stop(stops, *plan[i], cap);
    for (const double t : runs.times_of(i)) {
      if (t > t0) insert_stop(stops, t, cap);
    }
  }
  // The cap is added as a stop too, so each descent has a stop to advance to.
  insert_stop(stops, cap, cap);
  return stops;
}

// A separated body as the flier of the device pass. Where it is comes from one sample per round.
class BodyFlier {
 public:
  // Holds references only. The simulation, runs, integrator, stops and flight must outlive the
  // flier, and its writes to stops and flight land in `fly_body`'s own objects.
  BodyFlier(const Simulation& simulation, std::size_t leader, double mass_kg, recovery::Run& runs,
            const BodyIntegrator& integrator, std::vector<double>& stops, recovery::BodyFlight& flight)
      : simulation_(simulation),
        leader_(leader),
        mass_kg_(mass_kg),
        runs_(runs),
        integrator_(integrator),
        stops_(stops),
        flight_(flight) {}

  // A device takes part when it is attached to this body's leader piece.
  bool takes_part(std::size_t device) const { return simulation_.devices()[device].body == leader_; }
  // Samples once per pass. `now()` and the trigger event report that sample, while deployment and
  // release events take a fresh one.
  std::expected<void, SimError> begin_pass() {
    QEL_TRY(now, sample());
    now_ = now;
    return {};
  }
  std::expected<const recovery::BodySample*, SimError> now() const { return &now_; }
  // The deployment time becomes a stop, so the integrator halts exactly there.
  std::expected<void, SimError> triggered(std::size_t device, double deployment_s) {
    insert_stop(stops_, deployment_s, simulation_.settings().time_cap_s);
    flight_.events.push_back(recovery::BodyEvent{EventKind::Trigger{device}, now_});
    return {};
  }
  // The opening time becomes a stop as well.
  std::expected<void, SimError> deployed(std::size_t device, double open_s) {
    insert_stop(stops_, open_s, simulation_.settings().time_cap_s);
    return record(EventKind::Deployment{device});
  }
  std::expected<void, SimError> released(std::size_t device) { return record(EventKind::Release{device}); }

  // The body now, with its devices' drag area now.
  std::expected<recovery::BodySample, SimError> sample() const {
    // Samples the integrator's current state and time, with the drag area the runs give at that
    // time.
    return body_sample(simulation_, leader_, integrator_.state(), runs_, integrator_.t(), mass_kg_);
  }
  std::expected<void, SimError> record(EventKind kind) {
    QEL_TRY(s, sample());
    flight_.events.push_back(recovery::BodyEvent{kind, s});
    return {};
  }

 private:
  const Simulation& simulation_;
  std::size_t leader_;
  double mass_kg_;
  recovery::Run& runs_;
  const BodyIntegrator& integrator_;
  std::vector<double>& stops_;
  recovery::BodyFlight& flight_;
  recovery::BodySample now_;
};

}  // namespace

// ---- A body's equations ----

std::expected<BodyVector, SimError> BodySystem::derivative(double t, const BodyVector& y) {
  // The drag area is read from the runs at t, so it follows the devices' state at each evaluation
  // time.
  const double area = runs_->drag_area_m2(simulation_->devices(), t, leader_);
  return point_mass_derivative(simulation_->environment(), y, mass_kg_, area);
}

// Watch 0 is height above ground. Watch 1 is vertical speed while the apogee watch is on. The rest
// are awaited device heights: with the apogee watch on and heights [300, 150], watches 2 and 3
// read height minus 300 and height minus 150.
double BodySystem::event_value(std::size_t watch, const BodyVector& y, double t) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Out-of-range watches read NaN.
  if (watch >= watch_count()) return nan;
  auto sample = body_sample(*simulation_, leader_, y, *runs_, t, mass_kg_);
  if (!sample) {
    // Only the first sampling error is kept for the caller; the watch then reads NaN.
    if (!error_) error_ = std::move(sample).error();
    return nan;
  }
  if (watch == 0) return sample->height_above_ground_m;
  if (apogee_watch_ && watch == 1) return sample->vertical_speed_m_s;
  return sample->height_above_ground_m - heights_m_[watch - (apogee_watch_ ? 2 : 1)];
}

// ---- Point masses ----

std::expected<BodyVector, SimError> point_mass_derivative(const environment::Environment& environment,
                                                          const BodyVector& y, double mass_kg,
                                                          double drag_area_m2) {
  // Acceleration is gravity at r, plus the earth's rotation term for v, plus quadratic drag a =
  // −½ρA|u|u/m against the air-relative velocity u. For example, ρ = 1.2, A = 0.5 m², u = 10 m/s
  // downward and m = 2 kg give 15 m/s² upward.
  const auto& earth = environment.earth();
  const Vector3d r = position_of(y);
  const Vector3d v = velocity_of(y);
  QEL_TRY(where, earth.frame().geodetic_from_enu(r));
  QEL_TRY(here, dynamics::air_and_wind(environment, where.height_m - environment.sea_level_offset_m()));
  QEL_TRY(gravity, earth.gravity_enu_mps2(r));
  const Vector3d rotation = earth.rotation_acceleration_enu_mps2(v);
  Vector3d drag = Vector3d::Zero();
  const double rho = here.air.density_kg_m3;
  // No drag without area, without air density, or at zero relative speed.
  if (drag_area_m2 > 0 && rho > 0) {
    const Vector3d u = v - here.wind_enu_m_s;
    if (u.squaredNorm() > 0) drag = (-0.5 * rho * drag_area_m2 * u.norm()) * u / mass_kg;
  }
  const Vector3d a = gravity + drag + rotation;
  // The rates put velocity in the position slots and acceleration in the velocity slots.
  return body_vector(v, a);
}

std::expected<recovery::BodySample, SimError> point_sample(const environment::Environment& environment,
                                                           const BodyVector& y, double t_s, double mass_kg,
                                                           double drag_area_m2) {
  const Vector3d r = position_of(y);
  const Vector3d v = velocity_of(y);
  QEL_TRY(s, surroundings(environment, r));
  recovery::BodySample out;
  out.time_s = t_s;
  out.cg_enu_m = r;
  out.cg_velocity_enu_m_s = v;
  // Height above ground is the geodetic height minus the height of the earth frame's origin.
  out.height_above_ground_m = s.where.height_m - environment.earth().frame().height_m();
  // Vertical speed is taken along the local up at the body's own place.
  out.vertical_speed_m_s = v.dot(s.up_enu);
  out.airspeed_m_s = (v - s.wind_enu_m_s).norm();
  out.recovery_drag_area_m2 = drag_area_m2;
  out.mass_kg = mass_kg;
  return out;
}

std::expected<recovery::BodySample, SimError> body_sample(const Simulation& simulation, std::size_t leader,
                                                          const BodyVector& y, const recovery::Run& runs,
                                                          double t_s, double mass_kg) {
  return point_sample(simulation.environment(), y, t_s, mass_kg,
                      runs.drag_area_m2(simulation.devices(), t_s, leader));
}

// ---- Flying the bodies ----

namespace {

// One separated body's descent.
std::expected<recovery::BodyFlight, SimError> fly_body(const Simulation& simulation, const Start& start,
                                                       const pieces::Pieces& pieces,
                                                       std::span<const std::size_t> leaders,
                                                       const recovery::Plan& plan, recovery::Run& runs,
                                                       std::span<const std::optional<double>> ignitions_s) {
  const auto& settings = simulation.settings();
  const auto& all_devices = simulation.devices();
  const std::size_t leader = start.leader;
  const double t0 = start.time_s;
  const double mass = start.mass_kg;
  const double cap = settings.time_cap_s;
  const auto& motors = simulation.vehicle().assembly()->motors;

  recovery::BodyFlight flight;
  flight.body = leader;
  flight.mass_kg = mass;
  // The impulse left is measured at the split, before the descent starts.
  flight.impulse_left_n_s = impulse_left_n_s(motors, pieces, leaders, ignitions_s, leader, t0);

  // Indices into the simulation's full device list, so they match `runs.devices()` and the plan.
  std::vector<std::size_t> devices;  // this body's
  for (std::size_t i = 0; i < all_devices.size(); ++i) {
    if (all_devices[i].body == leader) devices.push_back(i);
  }
  std::vector<double> stops = body_stops(devices, plan, runs, t0, cap);

  const BodyVector y0 = body_vector(start.cg_enu_m, start.velocity_enu_m_s);
  // Each body gets its own integrator starting at the split time, and the step cap applies to each
  // body separately.
  QEL_TRY(integrator, BodyIntegrator::create(settings.integration, y0, t0));
  integrator.set_step_limit(settings.step_cap);
  QEL_TRY(first, body_sample(simulation, leader, y0, runs, t0, mass));
  // A body starting at or below the ground, or at a NaN height, is refused.
  if (!(first.height_above_ground_m > 0)) {
    return std::unexpected(
        SimError::domain("starting height of a separated body's center of mass above the ground",
                         first.height_above_ground_m));
  }
  flight.start_sample = first;

  BodyFlier flier(simulation, leader, mass, runs, integrator, stops, flight);
  std::vector<double> heights;
  heights.reserve(devices.size());
  bool apogee = false;
  Termination termination = Termination::TimeCap;
  // Each round acts on the devices at the current time, rebuilds the awaited heights, then
  // advances to the next stop or the cap.
  for (;;) {
    const double t = integrator.t();
    if (!(t < cap)) break;
    QEL_TRY_VOID(act_on_devices(runs, all_devices, plan, t, HeightDue::Falling, apogee, flier));

    // Rebuilt every round because acting on devices can change which heights are awaited. Their
    // order gives watch numbers from 2 on while apogee is watched, and from 1 on after.
    heights.clear();
    for (const std::size_t i : devices) {
      if (const auto height = height_awaited(all_devices[i], runs.devices()[i])) heights.push_back(*height);
    }
    // Apogee is watched only until it has been recorded.
    BodySystem system(simulation, runs, heights, leader, mass, !apogee);
    QEL_TRY(advanced, advance_to(integrator, system, next_stop(stops, t).value_or(cap)));
    // An advance that yields no outcome is taken as the step limit and ends the descent.
    if (!advanced) {
      termination = Termination::StepLimit;
      break;
    }
    // Reaching a stop without an event just starts the next round, where the devices are acted on
    // at that time.
    if (*advanced != integrator::AdvanceOutcome::StoppedAtEvent) continue;
    const auto fired = integrator.fired();
    // Watch 1 means apogee only while apogee is unset; after that it is a device height, hence the
    // check on `apogee`.
    if (!apogee && std::find(fired.begin(), fired.end(), std::size_t{1}) != fired.end()) {
      QEL_TRY_VOID(flier.record(EventKind::Apogee{}));
      apogee = true;
    }
    // Checked after apogee, so when both fire on the same step the apogee event is recorded first.
    if (std::find(fired.begin(), fired.end(), std::size_t{0}) != fired.end()) {
      QEL_TRY_VOID(flier.record(EventKind::GroundHit{}));
      termination = Termination::GroundHit;
      break;
    }
  }
  QEL_TRY(last, flier.sample());
  flight.final_sample = last;
  flight.termination = termination;
  flight.stats = integrator.stats();

  // Only a ground hit with no device of this body open is refused; ends at the time cap or the
  // step limit are kept.
  const bool opened =
      std::any_of(devices.begin(), devices.end(), [&](std::size_t i) { return runs.devices()[i].open; });
  if (termination == Termination::GroundHit && !opened) {
    return std::unexpected(SimError::refusal(
        "a separated body reached the ground with no device open (its triggers never fired); the body",
        static_cast<double>(leader)));
  }
  // Starts at (max, 0) so that the min and max over the body's pieces give its stage span. The
  // leader piece always leads itself, so at least one piece matches.
  flight.stages = {std::numeric_limits<std::size_t>::max(), 0};
  for (std::size_t p = 0; p < leaders.size(); ++p) {
    if (leaders[p] != leader) continue;
    flight.pieces.push_back(p);
    flight.stages.first = std::min(flight.stages.first, pieces.stage_spans()[p].first);
    flight.stages.second = std::max(flight.stages.second, pieces.stage_spans()[p].second);
  }
  return flight;
}

}  // namespace

std::expected<std::vector<recovery::BodyFlight>, SimError> fly_bodies(
    const Simulation& simulation, const State& split_state, recovery::Run& runs,
    std::span<const std::optional<double>> ignitions_s, const Split& split, double split_time_s) {
  const auto& separations = simulation.separations();
  std::vector<recovery::BodyFlight> flights;
  // Without separations there are no bodies, so the result is empty.
  if (separations.empty()) return flights;
  const auto& assembly = *simulation.vehicle().assembly();
  QEL_TRY(pieces, pieces::Pieces::create(*simulation.design(), assembly, separations));
  // Padded with zeros to one entry per separation, so separations the split does not list count as
  // not parted.
  std::vector<char> parted = split.parted;
  parted.resize(separations.size(), 0);
  // Trigger times known from the ignitions, shared by every body's stops and device pass.
  QEL_TRY(known, recovery::plan(simulation.devices(), assembly.motors, ignitions_s));
  const std::vector<std::size_t> leaders = pieces.leaders(parted);

  // The attitude is normalised so the rotation does not scale the offsets.
  const auto to_launch = state::to_core(split_state.attitude / split_state.attitude.norm());
  const Vector3d& omega = split_state.body_rate_rad_s;
  std::vector<Start> queue;
  for (std::size_t p = 0; p < leaders.size(); ++p) {
    // One start per piece that leads itself; when `split.only` is set, just that one body.
    if (leaders[p] != p || (split.only && *split.only != p)) continue;
    const auto mass = pieces.mass_properties(leaders, p, assembly, ignitions_s, split_time_s);
    if (!std::isfinite(mass.mass_kg) || !(mass.mass_kg > 0)) {
      return std::unexpected(SimError::domain("mass of a separated body, kg", mass.mass_kg));
    }
    // The body's position is the stack's position plus its centre-of-mass offset rotated into the
    // launch frame; its velocity adds ω×offset. For example, ω = 1 rad/s about body z and an
    // offset of 2 m along body x give 2 m/s along body y before rotation.
    queue.push_back(
        Start{p, split_time_s, split_state.position_enu_m + qel_core::attitude::rotate(to_launch, mass.cg_m),
              split_state.velocity_enu_m_s + qel_core::attitude::rotate(to_launch, omega.cross(mass.cg_m)),
              mass.mass_kg});
  }
  flights.reserve(queue.size());
  // Bodies fly one after another through the same runs, so each body sees the runs as the earlier
  // descents left them.
  for (const Start& start : queue) {
    QEL_TRY(flight, fly_body(simulation, start, pieces, leaders, known, runs, ignitions_s));
    flights.push_back(std::move(flight));
  }
  std::stable_sort(flights.begin(), flights.end(),
                   [](const auto& a, const auto& b) { return a.body < b.body; });
  return flights;
}

}  // namespace qel_sim::flight
