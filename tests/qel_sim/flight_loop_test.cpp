// The flight loop: events, phases, terminations, devices, caches, and physics a reader can
// check by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "flights.hpp"
#include "qel_aero/table.hpp"
#include "qel_core/interp.hpp"
#include "qel_sim/flight/internal.hpp"
#include "support/allocations.hpp"
#include "support/numbers.hpp"

namespace qel_sim::flight {
namespace {

using namespace test_support;
using recovery::Device;
using recovery::DeviceDrag;
using recovery::Trigger;

FlightResult fly(const Simulation& simulation, Caching caching = Caching::On) {
  recorder::NullObserver none;
  auto result = run_flight(simulation, none, caching);
  EXPECT_TRUE(result.has_value()) << result.error().to_string();
  return result ? *std::move(result) : FlightResult{};
}

Simulation single_stage(FlightSettings settings = {}) {
  return prepare(support::rockets::single_stage(), standard_environment(), vertical_rail(),
                 std::move(settings))
      .value();
}

Device device(Trigger trigger, double area_m2, double lag_s = 0) {
  Device d;
  d.drag = DeviceDrag::DragArea{area_m2};
  d.trigger = trigger;
  d.lag_s = lag_s;
  return d;
}

Simulation with_devices(Simulation simulation, std::vector<Device> devices) {
  return std::move(simulation).with_recovery(std::move(devices)).value();
}

double time_of(const FlightResult& r, const EventKind& kind) {
  for (const auto& e : r.events) {
    if (e.kind == kind) return e.sample.time_s;
  }
  ADD_FAILURE() << "no " << kind.name() << " event";
  return std::nan("");
}

TEST(FlightLoop, SingleMotorWithoutDevicesEventsInOrder) {
  const FlightResult r = fly(single_stage());
  EXPECT_EQ(r.termination, Termination::GroundHit);
  EXPECT_EQ(kinds(r), (std::vector<std::string>{"ignition 0", "liftoff", "rail_exit", "burnout", "apogee",
                                                "ground_hit"}));
  EXPECT_EQ(r.events[0].sample.time_s, 0.0);
  const Phase phases[] = {Phase::Pad, Phase::Rail, Phase::Free, Phase::Free, Phase::Free, Phase::Free};
  for (std::size_t i = 0; i < r.events.size(); ++i) EXPECT_EQ(r.events[i].sample.phase, phases[i]) << i;
  // Burnout at the F52C's last thrust time; the final sample is the ground hit's.
  const auto motor = support::rockets::single_stage().configurations[0].motors[0].motor;
  EXPECT_EQ(r.events[3].sample.time_s, motor->curve().burn_time_s());
  EXPECT_NEAR(r.events[5].sample.height_above_ground_m, 0.0, 1e-6);
  EXPECT_EQ(r.final_sample, r.events[5].sample);
  EXPECT_GT(r.stats.accepted_steps, 0u);
  EXPECT_TRUE(r.bodies.empty());
  EXPECT_TRUE(r.released.empty());
}

// Every way off the pad: a motor too weak to lift, a liftoff at a stop time, and a rocket that
// stalls on a long rail, lifts again on its second burst and stalls for good.
TEST(FlightLoop, LiftoffsAndStallsOnTheRail) {
  struct Case {
    const char* name;
    qel_design::tree::Rocket rocket;
    double rail_m;
    Termination termination;
    std::vector<std::string> events;
    double end_s;  // NaN: not checked
  };
  using support::quiet_nan;
  const Case cases[] = {
      {"too weak",
       single_stage_with(test_motor({0.0, 0.5, 1.0}, {1.0, 1.0, 1.0})),
       1.0,
       Termination::NoLiftoff,
       {"ignition 0", "burnout"},
       1.0},
      {"lit at a stop",
       single_stage_with(test_motor({0.0, 1.0}, {10.0, 10.0}), qel_design::config::Ignition::Time{0.5}),
       1.0,
       Termination::GroundHit,
       {"ignition 0", "liftoff", "rail_exit", "burnout", "apogee", "ground_hit"},
       quiet_nan},
      {"stalls",
       single_stage_with(test_motor({0.0, 0.05, 0.2, 0.25, 2.5, 2.55, 2.7, 2.75},
                                    {0.0, 10.0, 10.0, 0.5, 0.5, 10.0, 10.0, 0.0})),
       50.0,
       Termination::StalledOnRail,
       {"ignition 0", "liftoff", "liftoff", "burnout"},
       quiet_nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FlightResult r = fly(prepare(c.rocket, standard_environment(), vertical_rail(c.rail_m)).value());
    EXPECT_EQ(r.termination, c.termination);
    EXPECT_EQ(kinds(r), c.events);
    if (!std::isnan(c.end_s)) {
      EXPECT_EQ(r.final_sample.time_s, c.end_s);
    }
  }
  // The liftoff at the ignition's stop time is found there, before the interval.
  const FlightResult lit = fly(prepare(cases[1].rocket).value());
  EXPECT_EQ(lit.events[0].sample.time_s, 0.5);
  EXPECT_EQ(lit.events[1].sample.time_s, 0.5);
  EXPECT_EQ(lit.events[1].sample.phase, Phase::Rail);
  // After each stall the rocket stands still where it stopped, in the pad phase, until the
  // second burst lifts it or the thrust is spent.
  const FlightResult stalled =
      fly(prepare(cases[2].rocket, standard_environment(), vertical_rail(50.0)).value());
  EXPECT_GT(stalled.events[2].sample.time_s, 2.5);
  EXPECT_EQ(stalled.events[2].sample.state.velocity_enu_m_s, Eigen::Vector3d::Zero());
  EXPECT_GT(stalled.events[2].sample.height_above_ground_m, 1.0);
  EXPECT_EQ(stalled.final_sample.phase, Phase::Pad);
  EXPECT_EQ(stalled.final_sample.state.velocity_enu_m_s, Eigen::Vector3d::Zero());
  EXPECT_GT(stalled.final_sample.time_s, 2.75);
}

TEST(FlightLoop, CapsEndTheFlight) {
  FlightSettings capped;
  capped.time_cap_s = 2.0;
  const FlightResult r = fly(single_stage(capped));
  EXPECT_EQ(r.termination, Termination::TimeCap);
  EXPECT_EQ(r.final_sample.time_s, 2.0);
  EXPECT_EQ(kinds(r), (std::vector<std::string>{"ignition 0", "liftoff", "rail_exit", "burnout"}));

  FlightSettings few;
  few.step_cap = 20;
  const FlightResult limited = fly(single_stage(few));
  EXPECT_EQ(limited.termination, Termination::StepLimit);
  EXPECT_EQ(limited.stats.accepted_steps + limited.stats.rejected_steps, 20u);
  EXPECT_LT(limited.final_sample.time_s, 2.0);
}

TEST(FlightLoop, DeviceTriggersDeploymentsAndReleases) {
  // Drogue at apogee with a 1 s lag; a main at 150 m that cuts the drogue away as it opens.
  Device drogue = device(Trigger::Apogee{}, 0.05, 1.0);
  drogue.released_by = 1;
  Device main = device(Trigger::Height{150.0}, 0.5);
  main.fill = recovery::Fill::FillTime{0.5};
  const FlightResult r = fly(with_devices(single_stage(), {drogue, main}));
  EXPECT_EQ(r.termination, Termination::GroundHit);
  EXPECT_EQ(kinds(r), (std::vector<std::string>{"ignition 0", "liftoff", "rail_exit", "burnout", "apogee",
                                                "trigger 0", "deployment 0", "trigger 1", "deployment 1",
                                                "release 0", "ground_hit"}));
  const auto& e = r.events;
  EXPECT_EQ(e[5].sample, e[4].sample);  // the apogee's own sample
  EXPECT_EQ(e[6].sample.time_s, e[4].sample.time_s + 1.0);
  EXPECT_EQ(e[6].sample.phase, Phase::Descent);
  EXPECT_EQ(e[6].sample.state.body_rate_rad_s, Eigen::Vector3d::Zero());
  EXPECT_EQ(e[6].sample.recovery_drag_area_m2, 0.05);
  // The main's height is met by its watch on the way down, and it opens at once.
  EXPECT_NEAR(e[7].sample.height_above_ground_m, 150.0, 1e-6);
  EXPECT_EQ(e[8].sample.time_s, e[7].sample.time_s);
  EXPECT_EQ(e[9].sample.time_s, e[8].sample.time_s + 0.5);
  EXPECT_EQ(e[9].sample.recovery_drag_area_m2, 0.5);
  EXPECT_EQ(r.final_sample.phase, Phase::Descent);
  EXPECT_NEAR(r.final_sample.vertical_speed_m_s, -std::sqrt(2 * r.final_sample.mass_kg * 9.8 / (1.2 * 0.5)),
              0.5);

  // A height above the apogee is not crossed falling: the trigger fires at the apogee, the first
  // interval start after it.
  const FlightResult high = fly(with_devices(single_stage(), {device(Trigger::Height{5000.0}, 0.3)}));
  EXPECT_EQ(time_of(high, EventKind::Trigger{0}), time_of(high, EventKind::Apogee{}));
  EXPECT_EQ(kinds(high)[5], "trigger 0");
}

TEST(FlightLoop, DevicesOnlyOnTheNoseBodyWithoutSeparations) {
  Device d = device(Trigger::Apogee{}, 0.3);
  d.body = 1;
  recorder::NullObserver none;
  const auto r = with_devices(single_stage(), {d}).run(none);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(),
            "body a device is attached to (there is no separation or ejection, so there is only body 0) is "
            "outside its "
            "domain: 1");
}

// The evaluation caches are keyed on everything an evaluation depends on: a device opening
// while t and the state stay put changes the drag area, and the next sample must show it.
TEST(FlightLoop, CachesNeverReturnAStaleEvaluation) {
  const std::vector<Device> devices = {device(Trigger::Apogee{}, 0.05), device(Trigger::Height{150.0}, 0.5)};
  const Simulation simulation = with_devices(single_stage(), devices);
  const FlightResult r = fly(simulation);
  ASSERT_EQ(kinds(r),
            (std::vector<std::string>{"ignition 0", "liftoff", "rail_exit", "burnout", "apogee", "trigger 0",
                                      "deployment 0", "trigger 1", "deployment 1", "ground_hit"}));
  EXPECT_EQ(r.events[7].sample.phase, Phase::Descent);
  EXPECT_EQ(r.events[7].sample.recovery_drag_area_m2, 0.05);
  EXPECT_EQ(r.events[8].sample.recovery_drag_area_m2, -0.0 + 0.05 + 0.5);

  // What a cache returns is exactly what evaluating afresh gives.
  const FlightResult uncached = fly(simulation, Caching::Off);
  EXPECT_EQ(uncached, r);
}

// The cache holds the last few evaluations, each found again by its exact key, the oldest
// dropped first; disabled or cleared, it finds nothing.
TEST(EvaluationCache, KeepsTheLastFewByTheirExactKeys) {
  auto key_at = [](double t) {
    EvaluationKey k;
    k.t_s = t;
    return k;
  };
  auto evaluation_with = [](double thrust) {
    Evaluation e;
    e.thrust_n = thrust;
    return e;
  };
  EvaluationCache cache;
  const std::size_t n = EvaluationCache::capacity;
  for (std::size_t i = 0; i <= n; ++i) cache.keep(key_at(static_cast<double>(i)), evaluation_with(10.0 * i));
  EXPECT_EQ(cache.find(key_at(0)), nullptr);
  for (std::size_t i = 1; i <= n; ++i) {
    const Evaluation* hit = cache.find(key_at(static_cast<double>(i)));
    ASSERT_NE(hit, nullptr) << i;
    EXPECT_EQ(hit->thrust_n, 10.0 * i);
  }
  EvaluationKey other_sign = key_at(1);
  other_sign.state[0] = -0.0;
  EXPECT_EQ(cache.find(other_sign), nullptr);
  // An evaluation made in the next slot pushes the oldest out even when it fails and is not kept.
  cache.next_slot().thrust_n = -1.0;
  EXPECT_EQ(cache.find(key_at(1)), nullptr);
  ASSERT_NE(cache.find(key_at(2)), nullptr);
  EXPECT_EQ(cache.find(key_at(2))->thrust_n, 20.0);
  const Evaluation& made = cache.keep_next(key_at(-1));
  EXPECT_EQ(cache.find(key_at(-1)), &made);
  EXPECT_EQ(made.thrust_n, -1.0);
  ASSERT_NE(cache.find(key_at(static_cast<double>(n))), nullptr);
  cache.clear();
  EXPECT_EQ(cache.find(key_at(1)), nullptr);

  EvaluationCache off(false);
  off.keep(key_at(1), evaluation_with(1));
  EXPECT_EQ(off.find(key_at(1)), nullptr);
}

// A prepared simulation flown again, or on another thread, flies the same flight bit for bit.
TEST(FlightLoop, RunsAreDeterministicAndLeaveTheSimulationAlone) {
  const Simulation simulation = with_devices(single_stage(), {device(Trigger::Apogee{}, 0.3, 1.0)});
  const FlightResult first_run = fly(simulation);
  const FlightResult second_run = fly(simulation);
  FlightResult threaded;
  std::thread([&] { threaded = fly(simulation); }).join();
  EXPECT_EQ(second_run, first_run);
  EXPECT_EQ(threaded, first_run);
}

// Between evaluations the loop allocates per event and per interval, never per step: a flight
// of many more steps makes exactly as many allocations.
TEST(FlightLoop, AllocationsDoNotGrowWithTheSteps) {
  std::size_t counts[2] = {};
  std::uint64_t steps[2] = {};
  const double tolerances[2] = {1e-5, 1e-11};
  for (int i = 0; i < 2; ++i) {
    FlightSettings settings;
    settings.integration = integrator::IntegratorSettings::adaptive(tolerances[i], tolerances[i]);
    // A drogue's descent is as stiff as the steps are short: the coast is where tolerances tell.
    const Simulation simulation =
        with_devices(single_stage(settings), {device(Trigger::Height{100.0}, 0.01)});
    recorder::NullObserver none;
    const std::size_t before = support::allocations.load();
    const auto r = simulation.run(none);
    counts[i] = support::allocations.load() - before;
    ASSERT_TRUE(r.has_value());
    steps[i] = r->stats.accepted_steps;
  }
  EXPECT_GT(steps[1], 3 * steps[0]) << steps[0];
  EXPECT_EQ(counts[1], counts[0]);
}

// ---- Physics a reader can check by hand ----

constexpr double g = 9.80665;

Simulation drag_free(FlightSettings settings = {}) {
  auto zeros =
      qel_core::interp::Table1D::create({0.0, 5.0}, {0.0, 0.0}, false, qel_core::interp::Beyond::Hold);
  return prepare(support::rockets::single_stage(), constant_gravity(g), vertical_rail(1.0),
                 std::move(settings))
      .value()
      .with_drag_table(qel_aero::table::DragTable::create(*zeros));
}

// ½v² + g·h of each row of a recorder of time, velocity and height, from t0 to t1.
std::vector<double> energies(const recorder::Recorder& rows, double t0, double t1) {
  std::vector<double> out;
  for (std::uint64_t i = 0; i < rows.row_count(); ++i) {
    const auto row = rows.row(i);
    if (row[0] < t0 || row[0] > t1) continue;
    const double v2 = row[1] * row[1] + row[2] * row[2] + row[3] * row[3];
    out.push_back(0.5 * v2 + g * row[4]);
  }
  return out;
}

recorder::Recorder energy_recorder() {
  const std::uint8_t channels[] = {static_cast<std::uint8_t>(recorder::Channel::Time),
                                   static_cast<std::uint8_t>(recorder::Channel::Velocity),
                                   static_cast<std::uint8_t>(recorder::Channel::HeightAboveGround)};
  return recorder::Recorder::create(channels, std::nullopt).value();
}

TEST(FlightPhysics, DragFreeVerticalFlight) {
  recorder::Recorder rows = energy_recorder();
  const auto flown = drag_free().run(rows);
  ASSERT_TRUE(flown.has_value()) << flown.error().to_string();
  const FlightEvent* liftoff = first<EventKind::Liftoff>(*flown);
  const FlightEvent* burnout = first<EventKind::Burnout>(*flown);
  const FlightEvent* apogee = first<EventKind::Apogee>(*flown);
  ASSERT_TRUE(liftoff && burnout && apogee);

  // The rocket equation from liftoff to burnout.
  const auto motor = support::rockets::single_stage().configurations[0].motors[0].motor;
  const double v_e = motor->curve().total_impulse_ns() / motor->initial_propellant_mass_kg();
  const double v_b = burnout->sample.vertical_speed_m_s;
  const double expected = v_e * std::log(liftoff->sample.mass_kg / burnout->sample.mass_kg) -
                          g * (burnout->sample.time_s - liftoff->sample.time_s);
  EXPECT_NEAR(v_b, expected, 1e-3 * expected);

  // A ballistic coast.
  const double rise = apogee->sample.height_above_ground_m - burnout->sample.height_above_ground_m;
  EXPECT_NEAR(rise, v_b * v_b / (2 * g), 1e-5 * rise);
  const double coast = apogee->sample.time_s - burnout->sample.time_s;
  EXPECT_NEAR(coast, v_b / g, 1e-5 * coast);
  const auto e = energies(rows, burnout->sample.time_s, apogee->sample.time_s);
  ASSERT_GT(e.size(), 10u);
  for (const double each : e) EXPECT_NEAR(each, e.front(), 1e-7 * e.front());
}

TEST(FlightPhysics, BuiltInDragTakesEnergyAway) {
  recorder::Recorder rows = energy_recorder();
  const auto flown = prepare(support::rockets::single_stage(), constant_gravity(g)).value().run(rows);
  ASSERT_TRUE(flown.has_value());
  const FlightResult free = fly(drag_free());
  EXPECT_LT(first<EventKind::Apogee>(*flown)->sample.height_above_ground_m,
            first<EventKind::Apogee>(free)->sample.height_above_ground_m - 50.0);
  const auto e = energies(rows, first<EventKind::Burnout>(*flown)->sample.time_s,
                          first<EventKind::Apogee>(*flown)->sample.time_s);
  ASSERT_GT(e.size(), 10u);
  for (std::size_t i = 1; i < e.size(); ++i) EXPECT_LT(e[i], e[i - 1]) << i;
}

TEST(FlightPhysics, WeathercocksIntoTheWindAndDriftsWithIt) {
  // 5 m/s from the west: the air moves east.
  const Environment windy = Environment::with_wind(
      standard_environment(), *qel_atmos::wind::ConstantWind::create(5.0, 1.5 * std::numbers::pi));
  const auto simulation = prepare(support::rockets::single_stage(), windy).value();
  const FlightResult bare = fly(simulation);
  const FlightEvent* apogee = first<EventKind::Apogee>(bare);
  ASSERT_NE(apogee, nullptr);
  EXPECT_LT(apogee->sample.cg_enu_m[0], -1.0);

  const FlightResult chute = fly(with_devices(simulation, {device(Trigger::Apogee{}, 0.3)}));
  EXPECT_EQ(chute.termination, Termination::GroundHit);
  EXPECT_GT(chute.final_sample.cg_enu_m[0], first<EventKind::Apogee>(chute)->sample.cg_enu_m[0] + 10.0);
}

}  // namespace
}  // namespace qel_sim::flight
