// The flight loop: events, phases, terminations, devices, caches, and physics a reader can
// check by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "flights.hpp"
#include "qel_aero/table.hpp"
#include "qel_core/interp.hpp"

namespace qel_sim::flight {
namespace {

using namespace test_support;
using recovery::Device;
using recovery::DeviceDrag;
using recovery::Trigger;

FlightResult fly(const Simulation& simulation, Caching caching = Caching::On) {
  recorder::NullObserver none;
  auto result = simulation.run(none, caching);
  EXPECT_TRUE(result.has_value()) << result.error().to_string();
  return result ? *std::move(result) : FlightResult{};
}

Simulation single_stage(FlightSettings settings = {}) {
  return prepare(support::rockets::single_stage(), standard_environment(), vertical_rail(), std::move(settings)).value();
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
  EXPECT_EQ(kinds(r), (std::vector<std::string>{"ignition 0", "liftoff", "rail_exit", "burnout", "apogee", "ground_hit"}));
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
  const double nan = std::nan("");
  const Case cases[] = {
      {"too weak", single_stage_with(test_motor({0.0, 0.5, 1.0}, {1.0, 1.0, 1.0})), 1.0, Termination::NoLiftoff,
       {"ignition 0", "burnout"}, 1.0},
      {"lit at a stop", single_stage_with(test_motor({0.0, 1.0}, {10.0, 10.0}), qel_design::config::Ignition::Time{0.5}),
       1.0, Termination::GroundHit, {"ignition 0", "liftoff", "rail_exit", "burnout", "apogee", "ground_hit"}, nan},
      {"stalls", single_stage_with(test_motor({0.0, 0.05, 0.2, 0.25, 2.5, 2.55, 2.7, 2.75},
                                              {0.0, 10.0, 10.0, 0.5, 0.5, 10.0, 10.0, 0.0})),
       50.0, Termination::StalledOnRail, {"ignition 0", "liftoff", "liftoff", "burnout"}, nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FlightResult r = fly(prepare(c.rocket, standard_environment(), vertical_rail(c.rail_m)).value());
    EXPECT_EQ(r.termination, c.termination);
    EXPECT_EQ(kinds(r), c.events);
    if (!std::isnan(c.end_s)) EXPECT_EQ(r.final_sample.time_s, c.end_s);
  }
  // The liftoff at the ignition's stop time is found there, before the interval.
  const FlightResult lit = fly(prepare(cases[1].rocket).value());
  EXPECT_EQ(lit.events[0].sample.time_s, 0.5);
  EXPECT_EQ(lit.events[1].sample.time_s, 0.5);
  EXPECT_EQ(lit.events[1].sample.phase, Phase::Rail);
  // After each stall the rocket stands still where it stopped, in the pad phase, until the
  // second burst lifts it or the thrust is spent.
  const FlightResult stalled = fly(prepare(cases[2].rocket, standard_environment(), vertical_rail(50.0)).value());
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
  EXPECT_EQ(kinds(r), (std::vector<std::string>{"ignition 0", "liftoff", "rail_exit", "burnout", "apogee", "trigger 0",
                                                "deployment 0", "trigger 1", "deployment 1", "release 0", "ground_hit"}));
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
  EXPECT_NEAR(r.final_sample.vertical_speed_m_s, -std::sqrt(2 * r.final_sample.mass_kg * 9.8 / (1.2 * 0.5)), 0.5);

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
            "body a device is attached to (there is no separation or ejection, so there is only body 0) is outside its "
            "domain: 1");
}

}  // namespace
}  // namespace qel_sim::flight
