// Separations: their checks at set-up and in flight, powered stagings, unpowered splits and the
// descent of the separated bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flights.hpp"
#include "qel_aero/table.hpp"
#include "qel_core/attitude.hpp"
#include "qel_core/interp.hpp"
#include "qel_json/writer.hpp"
#include "qel_sim/flight/internal.hpp"
#include "qel_sim/flight/json.hpp"
#include "qel_sim/pieces.hpp"
#include "support/allocations.hpp"

namespace qel_sim::flight {
namespace {

using namespace test_support;
using qel_design::config::Ignition;
using recovery::Device;
using recovery::Separation;
using recovery::Trigger;

// Records the mass at the start of every committed step.
class StepMasses final : public recorder::Observer {
 public:
  // A sample that fails at the step's start is handed back as the step's error, so the run stops
  // with that error rather than recording a gap in the masses.
  std::expected<void, SimError> step(const recorder::FlightStep& step) override {
    // The mass is read at the step's start, not its end, so the first step committed after a
    // separation starts exactly at the separation time; PoweredTwoStageFlight finds that step by
    // comparing the start time with the burnout time.
    auto s = step.sample(step.start_s());
    if (!s) return std::unexpected(std::move(s).error());
    masses.emplace_back(step.start_s(), s->mass_kg);
    return {};
  }
  // Events are ignored; only the committed steps matter to the mass record.
  void event(const FlightEvent&) override {}
  // Pairs of step start time in seconds and mass in kg, in the order the steps were committed.
  std::vector<std::pair<double, double>> masses;
};

// Returns the outcome without judging it, so the refusal tests can inspect the error text and its
// kind.
std::expected<FlightResult, SimError> run(const Simulation& simulation) {
  recorder::NullObserver none;
  return simulation.run(none);
}

// On failure it records the error text as a test failure and returns a default FlightResult, so
// later expectations fail on empty fields instead of dereferencing an empty expected.
FlightResult fly(const Simulation& simulation) {
  auto r = run(simulation);
  EXPECT_TRUE(r.has_value()) << r.error().to_string();
  return r ? *std::move(r) : FlightResult{};
}

// Returns the first event of the given kind in the rigid flight's list; events on the separated
// bodies are not searched.
const FlightEvent& event(const FlightResult& r, const EventKind& kind) {
  for (const auto& e : r.events) {
    if (e.kind == kind) return e;
  }
  ADD_FAILURE() << "no " << kind.name();
  // A function-local static keeps the returned reference valid after the call, so a caller that
  // reads a missing event still gets a default sample rather than a dangling reference.
  static const FlightEvent none{EventKind::Liftoff{}, {}};
  return none;
}

// The shared device pair: a 0.3 m² chute that fires at apogee, and a 0.05 m² streamer on body 1
// triggered at time 0. Per the refusal text below, a booster's devices act only once it flies, so
// with no lag the streamer opens at the separation.
const Device nose_chute = device_on(0, Trigger::Apogee{}, 0.3);
const Device booster_streamer = device_on(1, Trigger::Time{0.0}, 0.05);

// The two-stage rocket whose sustainer lights 1 s after the booster's burnout separates it.
Simulation powered_two_stage(std::vector<Device> devices = {nose_chute, booster_streamer}) {
  // The separation fires at the burnout of motor 0 with no delay, at stage boundary 0; the false
  // flag keeps the dropped motors from burning on, and the sustainer is lit 1 s later.
  return staged(two_stage_lit({}, Ignition::Separation{1.0}), std::move(devices),
                {Separation{Trigger::Burnout{0, 0.0}, 0, false}})
      .value();
}

// ---- Set-up ----

TEST(Separations, SetUpRefusals) {
  // The base rocket for most cases: its sustainer lights 1 s after the cluster's burnout.
  const auto two = two_stage_lit({}, Ignition::Burnout{"cluster", 1.0});
  // The booster's cluster burns 4 s.
  auto long_burn = two;
  // A 4 s, 300 N curve for the first cluster entry, so a separation at 3 s comes before that motor
  // burns out; the 4 in the expected message is this burnout time.
  long_burn.configurations[0].motors[0].motor = test_motor({0.0, 4.0}, {300.0, 300.0});
  long_burn.configurations[0].motors[0].diameter_m = 0.024;
  long_burn.configurations[0].motors[0].length_m = 0.1;
  // Here the sustainer's ignition depends on the separation itself, so a separation timed from the
  // sustainer's burnout (placed motor 3) can never come.
  const auto lit_at_separation = two_stage_lit({}, Ignition::Separation{0.5});
  // A third stage hung beside the sustainer: the booster can't take it along.
  auto hung_on_nose = two;
  {
    // A copy of the parallel-booster rocket's second stage becomes a third stage named "side"
    // beside the sustainer.
    qel_design::tree::Stage side = support::rockets::two_stage_with_parallel_booster().stages.at(1);
    side.id = "side";
    // The generic lambda takes itself as a parameter so it can recurse through child components,
    // prefixing every component id with "side_" so none repeats an id already in the rocket.
    auto rename = [](auto& self, std::vector<qel_design::tree::Component>& components) -> void {
      for (auto& c : components) {
        c.id = "side_" + c.id;
        self(self, c.children);
      }
    };
    rename(rename, side.components);
    // Appended last, so it hangs on a stage the boundary-0 separation keeps; that is the case the
    // "must hang together" refusal checks.
    hung_on_nose.stages.push_back(std::move(side));
  }
  const std::vector<Device> both = {nose_chute, booster_streamer};
  // A third device, on body 2, so that each body of a three-stage split has a device and the
  // set-up refusals come from the separations alone.
  const std::vector<Device> three = {nose_chute, booster_streamer, device_on(2, Trigger::Time{0.0}, 0.05)};
  struct Case {
    qel_design::tree::Rocket rocket;
    std::vector<Device> devices;
    std::vector<Separation> separations;
    std::string message;
  };
  // Each message ends with the value that was out of range. For example, the boundary-1 case on
  // two stages reports 1 because there is no stage aft of it.
  const Case cases[] = {
      {two,
       {nose_chute},
       {Separation{Trigger::Apogee{}, 0, false}},
       "recovery devices on a separated body (every body needs one: a descent has no airframe drag) is "
       "outside its "
       "domain: 1"},
      {two,
       both,
       {Separation{Trigger::Apogee{}, 1, false}},
       "stage boundary of a separation (there is no stage aft of it) is outside its domain: 1"},
      {three_stage(),
       three,
       {Separation{Trigger::Apogee{}, 1, false}, Separation{Trigger::Apogee{}, 1, false}},
       "stage boundary of a separation (each must be forward of the one before it, as the stack drops its "
       "stages "
       "from the tail) is outside its domain: 1"},
      {three_stage(),
       three,
       {Separation{Trigger::Apogee{}, 0, false}, Separation{Trigger::Apogee{}, 1, false}},
       "stage boundary of a separation (each must be forward of the one before it, as the stack drops its "
       "stages "
       "from the tail) is outside its domain: 1"},
      {hung_on_nose,
       both,
       {Separation{Trigger::Apogee{}, 0, false}},
       "stage boundary of a separation (what it drops must hang together: a parallel stage hung on a stage "
       "it keeps "
       "can't go with a stage behind) is outside its domain: 0"},
      {two,
       both,
       {Separation{Trigger::Height{0.0}, 0, false}},
       "height above the launch site at which the stack separates, m is outside its domain: 0"},
      {long_burn,
       both,
       {Separation{Trigger::Time{3.0}, 0, false}},
       "time of a separation (the aft body's motors must have burned out by then; this is when one of them "
       "does) is "
       "outside its domain: 4"},
      // The sustainer's motor (placed after the cluster's three tubes) has no time before the separation.
      {lit_at_separation,
       both,
       {Separation{Trigger::Burnout{3, 0.0}, 0, false}},
       "index of the motor a separation is timed from (it has no ignition time before the separation, so the "
       "separation could never fire) is outside its domain: 3"},
      {three_stage(),
       three,
       {Separation{Trigger::Time{4.0}, 1, false}, Separation{Trigger::Time{3.0}, 0, false}},
       "time of a separation, s (it comes before the separation ahead of it in the list, which drops the "
       "stages "
       "behind it) is outside its domain: 3"},
  };
  for (const Case& c : cases) {
    // These refusals come from set-up, when the separations are attached, before any flight is
    // run.
    const auto s = staged(c.rocket, c.devices, c.separations);
    ASSERT_FALSE(s.has_value()) << c.message;
    EXPECT_EQ(s.error().to_string(), c.message);
    // A rule in brackets refuses the flight; a bare quantity is only out of range.
    const bool refusal = c.message.find(" (") != std::string::npos;
    // Worked example: "height above the launch site ... m is outside its domain: 0" has no
    // bracketed rule, so it must be a Domain error. Every message with " (" must be a Refusal.
    EXPECT_EQ(s.error().is<SimError::Refusal>(), refusal) << c.message;
    EXPECT_EQ(s.error().is<SimError::Domain>(), !refusal) << c.message;
  }

  // Devices all on the nose's body pass until there is a separation.
  EXPECT_TRUE(prepare_staged(two).value().with_recovery({nose_chute}).has_value());
  // With the dropped motors allowed to burn on and a sustainer still to burn, the 3 s separation passes.
  EXPECT_TRUE(staged(long_burn, both, {Separation{Trigger::Time{3.0}, 0, true}}).has_value());
  // A separation without any device is refused when the flight starts.
  const auto bare = staged(two, {}, {Separation{Trigger::Apogee{}, 0, false}}).value();
  // The bare separation passes set-up and is refused only when the run starts; its message ends
  // with 0.
  const auto started = run(bare);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().to_string(),
            "recovery devices on a separated body (every body needs one: a descent has no airframe drag) is "
            "outside its "
            "domain: 0");
}

// ---- Powered separations ----

TEST(Separations, PoweredTwoStageFlight) {
  const Simulation simulation = powered_two_stage();
  // The step observer lets the test weigh the vehicle on the first step after the swap to the
  // sustainer.
  StepMasses steps;
  const auto flown = simulation.run(steps);
  ASSERT_TRUE(flown.has_value()) << flown.error().to_string();
  const FlightResult& r = *flown;
  EXPECT_EQ(r.termination, Termination::GroundHit);
  // Ignitions 0 to 2 are the booster cluster's three motors and ignition 3 is the sustainer's
  // motor. The first burnout is the cluster's, and it fires the separation.
  EXPECT_EQ(kinds(r), (std::vector<std::string>{"ignition 0", "ignition 1", "ignition 2", "liftoff",
                                                "rail_exit", "burnout", "separation", "ignition 3", "burnout",
                                                "apogee", "trigger 0", "deployment 0", "ground_hit"}));
  // Motor 0 is lit at time 0, so its burn time is also the absolute time of its burnout and of the
  // separation.
  const double burnout = recovery::burn_time_s(simulation.vehicle().assembly()->motors[0]);
  const FlightEvent& separation = event(r, EventKind::Separation{});
  EXPECT_EQ(separation.sample.time_s, burnout);
  EXPECT_EQ(event(r, EventKind::Ignition{3}).sample.time_s, burnout + 1.0);
  // The sustainer's burnout comes one burn time after its ignition; this asserts that its burn
  // time equals that of motor 0 in this rocket.
  EXPECT_EQ(r.events[8].sample.time_s, burnout + 1.0 + burnout);

  // The booster, body 1, starts at the separation with its centre of mass and its velocity.
  ASSERT_EQ(r.bodies.size(), 1u);
  // Only the dropped booster appears in bodies; after a powered separation the sustainer goes on
  // in the main result.
  const recovery::BodyFlight& booster = r.bodies[0];
  EXPECT_EQ(booster.body, 1u);
  EXPECT_EQ(booster.pieces, (std::vector<std::size_t>{1}));
  EXPECT_EQ(booster.stages, (std::pair<std::size_t, std::size_t>{1, 1}));
  EXPECT_EQ(booster.start_sample.time_s, burnout);
  EXPECT_EQ(booster.termination, Termination::GroundHit);
  EXPECT_NEAR(booster.final_sample.height_above_ground_m, 0.0, 1e-6);
  // The cluster had burned out when it dropped, so no impulse is left.
  EXPECT_NEAR(booster.impulse_left_n_s, 0.0, 1e-9);
  // The streamer has already fired, but the start sample shows no drag area yet; its events list
  // it opening first.
  EXPECT_EQ(booster.start_sample.recovery_drag_area_m2, 0.0);
  std::vector<std::string> body_events;
  for (const auto& e : booster.events) body_events.emplace_back(e.kind.name());
  // Still climbing when it drops, it streams up to its own apogee.
  EXPECT_EQ(body_events, (std::vector<std::string>{"trigger", "deployment", "apogee", "ground_hit"}));

  // Its centre of mass and velocity, the turn of the body rates included, and its mass.
  const State& s = separation.sample.state;
  const auto& assembly = *simulation.vehicle().assembly();
  // The test recomputes the dropped part's mass properties independently: the ignitions as of the
  // burnout, the pieces from the design and separations, and the mass at the separation time.
  const auto ignitions = ignitions_after(simulation, std::vector<double>{burnout});
  const auto p = pieces::Pieces::create(*simulation.design(), assembly, simulation.separations()).value();
  const auto dropped = p.mass_properties(p.leaders(std::vector<char>{1}), 1, assembly, ignitions, burnout);
  // The integrated quaternion is normalised before use, so a slightly off-unit attitude cannot
  // scale the rotated offsets.
  const auto turn = state::to_core(s.attitude / s.attitude.norm());
  // The rotation rate crossed with the dropped centre of mass's body-frame offset gives that
  // point's extra velocity from the stack's spin; it is rotated into ENU below.
  const Eigen::Vector3d spin = s.body_rate_rad_s.cross(dropped.cg_m);
  // Guards that the spin term is actually exercised, so the velocity check below would catch its
  // omission.
  EXPECT_GT(spin.norm(), 0.0);
  // These are exact comparisons, so the flight code must build the position and velocity with this
  // same arithmetic, bit for bit.
  EXPECT_EQ(booster.start_sample.cg_enu_m, s.position_enu_m + qel_core::attitude::rotate(turn, dropped.cg_m));
  EXPECT_EQ(booster.start_sample.cg_velocity_enu_m_s,
            s.velocity_enu_m_s + qel_core::attitude::rotate(turn, spin));
  EXPECT_EQ(booster.mass_kg, dropped.mass_kg);

  // The first evaluation after the swap weighs the sustainer: booster and sustainer make the stack.
  const auto after = std::find_if(steps.masses.begin(), steps.masses.end(),
                                  [&](const auto& m) { return m.first == burnout; });
  ASSERT_NE(after, steps.masses.end());
  // Sustainer plus booster must rebuild the stack's mass to within a relative 1e-12.
  EXPECT_NEAR(after->second + booster.mass_kg, separation.sample.mass_kg, 1e-12 * separation.sample.mass_kg);
  // Guards that the swap really dropped mass, here more than 0.1 kg, rather than weighing the
  // stack twice.
  EXPECT_LT(after->second, separation.sample.mass_kg - 0.1);

  // The vehicles flown: the stack until the separation, then the sustainer.
  const auto vehicles = simulation.flown_vehicles(r).value();
  ASSERT_EQ(vehicles.size(), 2u);
  EXPECT_EQ(vehicles[0].start_s, std::nullopt);
  EXPECT_EQ(vehicles[0].end_s, burnout);
  EXPECT_EQ(vehicles[1].start_s, burnout);
  EXPECT_EQ(vehicles[1].end_s, std::nullopt);
  EXPECT_EQ(vehicles[1].ignitions_s, (std::vector<std::optional<double>>{burnout + 1.0}));
  EXPECT_EQ(vehicles[1].mass_samples().front().mass_kg, after->second);
}

// A sustainer lit by the separation itself is lit at the separation, its event with the
// sustainer's mass.
TEST(Separations, SustainerLitAtTheSeparation) {
  // A zero delay lights the sustainer at the separation instant itself.
  const auto simulation = staged(two_stage_lit({}, Ignition::Separation{0.0}), {nose_chute, booster_streamer},
                                 {Separation{Trigger::Burnout{0, 0.0}, 0, false}})
                              .value();
  const FlightResult r = fly(simulation);
  const FlightEvent& separation = event(r, EventKind::Separation{});
  const FlightEvent& lit = event(r, EventKind::Ignition{3});
  EXPECT_EQ(lit.sample.time_s, separation.sample.time_s);
  ASSERT_EQ(r.bodies.size(), 1u);
  // The ignition event's sample already carries the sustainer's mass, not the stack's: the two
  // masses add up to the stack's.
  EXPECT_NEAR(lit.sample.mass_kg + r.bodies[0].mass_kg, separation.sample.mass_kg,
              1e-12 * separation.sample.mass_kg);
  // Thrust is already positive in that same sample.
  EXPECT_GT(lit.sample.thrust_n, 0.0);
}

// The separation at 1 s comes while the booster cluster still burns; the true flag lets the
// dropped motors burn on.
TEST(Separations, BoosterStillBurningLeavesItsImpulseAndFallsWithoutThrust) {
  const auto simulation = staged(two_stage_lit({}, Ignition::Separation{0.5}), {nose_chute, booster_streamer},
                                 {Separation{Trigger::Time{1.0}, 0, true}})
                              .value();
  const FlightResult r = fly(simulation);
  ASSERT_EQ(r.bodies.size(), 1u);
  const auto& motor = *simulation.vehicle().assembly()->motors[0].mounted.motor;
  // The impulse left is three cluster motors' worth; each is taken to share motor 0's curve, minus
  // what that curve delivered up to 1 s.
  EXPECT_NEAR(r.bodies[0].impulse_left_n_s,
              3 * (motor.curve().total_impulse_ns() - motor.curve().impulse_ns(1.0)), 1e-9);
  // The body's mass does not change between its start and final samples, matching the thrustless
  // fall.
  EXPECT_EQ(r.bodies[0].final_sample.mass_kg, r.bodies[0].start_sample.mass_kg);
  // Without thrust it rises less than a body thrown up at its start speed would without drag.
  const double v0 = r.bodies[0].start_sample.vertical_speed_m_s;
  for (const auto& e : r.bodies[0].events) {
    if (e.kind.is<EventKind::Apogee>()) {
      EXPECT_LT(e.sample.height_above_ground_m,
                r.bodies[0].start_sample.height_above_ground_m + v0 * v0 / (2 * 9.7));
    }
  }
}

// In the three-stage case the tail goes first, at boundary 1 at 1.9 s, and the middle stage goes
// at boundary 0 at 3.9 s. Bodies are numbered in the order they drop: body 1 carries stage 2 and
// body 2 carries stage 1.
TEST(Separations, ThreeStageAndParallelBoosterFlyToTheGround) {
  const std::vector<Device> three_devices = {nose_chute, booster_streamer,
                                             device_on(2, Trigger::Time{0.0}, 0.05)};
  const auto three =
      staged(three_stage(), three_devices,
             {Separation{Trigger::Time{1.9}, 1, false}, Separation{Trigger::Time{3.9}, 0, false}})
          .value();
  const FlightResult r = fly(three);
  EXPECT_EQ(r.termination, Termination::GroundHit);
  ASSERT_EQ(r.bodies.size(), 2u);
  EXPECT_EQ(r.bodies[0].body, 1u);
  EXPECT_EQ(r.bodies[0].stages, (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(r.bodies[1].body, 2u);
  EXPECT_EQ(r.bodies[1].stages, (std::pair<std::size_t, std::size_t>{1, 1}));
  // Ignitions 3 to 5 are the middle cluster, lit after the first separation, and ignition 6 is the
  // sustainer's motor, lit after the second.
  EXPECT_EQ(kinds(r), (std::vector<std::string>{
                          "ignition 0", "ignition 1", "ignition 2", "liftoff", "rail_exit", "burnout",
                          "separation", "ignition 3", "ignition 4", "ignition 5", "burnout", "separation",
                          "ignition 6", "burnout", "apogee", "trigger 0", "deployment 0", "ground_hit"}));
  const auto vehicles = three.flown_vehicles(r).value();
  // One vehicle per segment: the full stack, then two stages, then the sustainer alone. The middle
  // vehicle ends at the second separation, 3.9 s.
  ASSERT_EQ(vehicles.size(), 3u);
  EXPECT_EQ(vehicles[1].assembly->layout.stages.size(), 2u);
  EXPECT_EQ(vehicles[2].assembly->layout.stages.size(), 1u);
  EXPECT_EQ(vehicles[1].end_s, 3.9);

  // With a parallel booster, boundary 0 drops the side stage as body 1, the only separated body.
  const auto parallel =
      staged(support::rockets::two_stage_with_parallel_booster(), {nose_chute, booster_streamer},
             {Separation{Trigger::Burnout{0, 0.0}, 0, false}})
          .value();
  const FlightResult side = fly(parallel);
  EXPECT_EQ(side.termination, Termination::GroundHit);
  ASSERT_EQ(side.bodies.size(), 1u);
  EXPECT_EQ(side.bodies[0].body, 1u);
  EXPECT_EQ(side.bodies[0].termination, Termination::GroundHit);
  EXPECT_EQ(side.bodies[0].stages, (std::pair<std::size_t, std::size_t>{1, 1}));
}

// These setups pass set-up; each one is refused only once the flight reaches the separation, and
// always as a Refusal.
TEST(Separations, PoweredSeparationRefusals) {
  const auto rocket = two_stage_lit({}, Ignition::Burnout{"cluster", 1.0});
  const std::vector<Separation> at_2s = {Separation{Trigger::Time{2.0}, 0, false}};
  // A drag table holding 0.3 from Mach 0 to 5, held beyond, so the stack carries a drag table that
  // the sustainer does not.
  auto zeros =
      qel_core::interp::Table1D::create({0.0, 5.0}, {0.3, 0.3}, false, qel_core::interp::Beyond::Hold);
  // Built step by step rather than through staged, so the drag table is in place before the
  // recovery devices and separations are attached.
  const Simulation with_table = prepare_staged(rocket)
                                    .value()
                                    .with_drag_table(qel_aero::table::DragTable::create(*zeros))
                                    .with_recovery({nose_chute, booster_streamer})
                                    .value()
                                    .with_separations(at_2s)
                                    .value();
  struct Case {
    Simulation simulation;
    std::string message;
  };
  // Each expected message quotes the time of the separation that was refused. For example, the
  // 0.01 s case ends with 0.01 because the rocket is still on the rail then.
  const Case cases[] = {
      {staged(rocket, {device_on(0, Trigger::Time{1.9}, 0.3), booster_streamer}, at_2s).value(),
       "time of a separation whose nose body still has a motor to burn (it comes after a recovery device "
       "opened on "
       "that body) is outside its domain: 2"},
      {with_table,
       "time of a powered separation (a drag table or drag model, or a normal-force table, is the whole "
       "stack's, and "
       "the sustainer has none) is outside its domain: 2"},
      {staged(rocket, {nose_chute, device_on(1, Trigger::Time{0.0}, 0.05, 0.5)}, at_2s).value(),
       "time of a powered separation (the booster falls with no airframe drag, so a device on it must open "
       "at the "
       "separation: one triggered at `Time { time_s: 0.0 }` with no lag does, as a booster's devices act "
       "only once "
       "it flies) is outside its domain: 2"},
      // Due on the rail.
      {staged(rocket, {nose_chute, booster_streamer}, {Separation{Trigger::Time{0.01}, 0, true}}).value(),
       "time of a separation, s (it must come once the rocket has left the rail) is outside its domain: "
       "0.01"},
      // The forward boundary's separation falls due while the aft one waits for a height on the way down.
      {staged(three_stage(), {nose_chute, booster_streamer, device_on(2, Trigger::Time{0.0}, 0.05)},
              {Separation{Trigger::Height{10.0}, 1, false}, Separation{Trigger::Time{2.0}, 0, false}})
           .value(),
       "time of a separation, s (it fires before the separation ahead of it in the list, which drops the "
       "stages "
       "behind it) is outside its domain: 2"},
  };
  for (const Case& c : cases) {
    const auto r = run(c.simulation);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().to_string(), c.message);
    EXPECT_TRUE(r.error().is<SimError::Refusal>()) << c.message;
  }
}

// The sustainer's own placement numbers its motors afresh; a device timed from a motor keeps the
// motor it names in the stack's placed order, and fires at that motor's burnout and delay.
TEST(Separations, ADeviceStaysTiedToItsMotorAcrossAPoweredSeparation) {
  using qel_motor::delay::Seconds;
  // Two stages, the booster's cluster (motors 0 to 2) placed before the sustainer's motor 3, the
  // sustainer's only one: the index named no motor of the sustainer.
  auto two = two_stage_lit({}, Ignition::Separation{1.0});
  // Delays per configuration entry: this 3 s delay is the one the device timed from placed motor 3
  // expects.
  two.configurations[0].motors[1].delay = Seconds{3.0};
  // Three stages, only the first dropping: the middle cluster (motors 3 to 5) and the sustainer's
  // motor (6, lit after the cluster burns out) fly on, where the sustainer's motor comes fourth:
  // the index named another motor.
  auto three = three_stage();
  // For three stages, the 8 s delay is the one expected from placed motor 3, while the 12 s on the
  // other entry, lit after the cluster burns out, would show if the index resolved to a different
  // motor after the separation.
  three.configurations[0].motors[1].delay = Seconds{8.0};
  three.configurations[0].motors[2].delay = Seconds{12.0};
  three.configurations[0].motors[2].ignition = Ignition::Burnout{"cluster", 1.0};
  struct Case {
    qel_design::tree::Rocket rocket;
    std::size_t motor;
    std::size_t boundary;
    double delay_s;
  };
  // Each case gives the rocket, the placed motor the device is timed from, the boundary that
  // drops, and the delay the trigger must show.
  const Case cases[] = {{two, 3, 0, 3.0}, {three, 3, 1, 8.0}};
  for (const Case& c : cases) {
    const auto simulation =
        staged(c.rocket, {device_on(0, Trigger::MotorDelay{c.motor}, 0.3), booster_streamer},
               {Separation{Trigger::Burnout{0, 0.0}, c.boundary, false}});
    ASSERT_TRUE(simulation.has_value()) << simulation.error().to_string();
    const FlightResult r = fly(*simulation);
    const double split = event(r, EventKind::Separation{}).sample.time_s;
    // The ignition times as known after the split give the named motor's ignition time.
    const auto lit = ignitions_after(*simulation, std::vector<double>{split});
    ASSERT_TRUE(lit.at(c.motor).has_value());
    const auto& motor = simulation->vehicle().assembly()->motors.at(c.motor);
    // Worked formula: trigger time = that motor's ignition + its burn time + its delay.
    EXPECT_EQ(event(r, EventKind::Trigger{0}).sample.time_s,
              *lit[c.motor] + recovery::burn_time_s(motor) + c.delay_s)
        << c.boundary;
    EXPECT_EQ(r.termination, Termination::GroundHit);
  }
}

// ---- Unpowered splits ----

// Both motors lit at launch: nothing is left to burn at the split.
qel_design::tree::Rocket burnt_out_two_stage() { return two_stage_lit({}, {}); }

// With nothing left to burn, a split ends the rigid flight with Separated, and every body, the
// nose's included, flies on as a separate body.
TEST(Separations, UnpoweredSplitAtApogee) {
  const auto simulation = staged(burnt_out_two_stage(), {nose_chute, device_on(1, Trigger::Apogee{}, 0.05)},
                                 {Separation{Trigger::Apogee{}, 0, false}})
                              .value();
  const FlightResult r = fly(simulation);
  EXPECT_EQ(r.termination, Termination::Separated);
  const FlightEvent& split = event(r, EventKind::Separation{});
  // The final sample of the rigid flight is the split's own, and the separation is its last event.
  EXPECT_EQ(r.final_sample.time_s, split.sample.time_s);
  EXPECT_EQ(r.events.back().kind, EventKind{EventKind::Separation{}});
  ASSERT_EQ(r.bodies.size(), 2u);
  EXPECT_EQ(r.bodies[0].body, 0u);
  EXPECT_EQ(r.bodies[1].body, 1u);
  double mass = 0;
  Eigen::Vector3d momentum = Eigen::Vector3d::Zero();
  for (const auto& body : r.bodies) {
    EXPECT_EQ(body.start_sample.time_s, split.sample.time_s);
    EXPECT_EQ(body.termination, Termination::GroundHit);
    mass += body.mass_kg;
    momentum += body.mass_kg * body.start_sample.cg_velocity_enu_m_s;
  }
  // Mass and momentum are conserved through the split.
  const auto& whole = r.final_sample;
  EXPECT_NEAR(mass, whole.mass_kg, 1e-12 * whole.mass_kg);
  const Eigen::Vector3d stack_momentum = whole.mass_kg * whole.cg_velocity_enu_m_s;
  // The 1 + |p| scale keeps the tolerance meaningful at apogee, where the stack's momentum is near
  // zero.
  EXPECT_LT((momentum - stack_momentum).norm(), 1e-9 * (1 + stack_momentum.norm()));

  // No powered part flies on, so there is only the stack's vehicle, and it never ends.
  const auto vehicles = simulation.flown_vehicles(r).value();
  ASSERT_EQ(vehicles.size(), 1u);
  EXPECT_EQ(vehicles[0].end_s, std::nullopt);
}

// The nose device fires at 2.5 s but opens only at 3.5 s after its lag, so the part would climb
// without drag past the 3 s split; the refusal reports 3.
TEST(Separations, UnpoweredSplitWhileClimbingWithADeviceInItsLag) {
  const auto simulation =
      staged(burnt_out_two_stage(), {device_on(0, Trigger::Time{2.5}, 0.3, 1.0), booster_streamer},
             {Separation{Trigger::Time{3.0}, 0, false}})
          .value();
  const auto r = run(simulation);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error().to_string(),
      "time of a split with nothing left to burn, before apogee (a part's device fired by then but opens "
      "after "
      "its lag, and the part would climb through the lag with no airframe drag) is outside its domain: 3");
}

// ---- The bodies' descent ----

TEST(SeparatedBodies, DevicesOnABody) {
  // The booster's only device fires at 300 m on the way down, at the located crossing.
  const auto high = staged(burnt_out_two_stage(), {nose_chute, device_on(1, Trigger::Height{300.0}, 0.05)},
                           {Separation{Trigger::Apogee{}, 0, false}})
                        .value();
  // The booster here starts above 300 m, so its height trigger must be located on the way down.
  const FlightResult r = fly(high);
  ASSERT_EQ(r.bodies.size(), 2u);
  const auto& booster = r.bodies[1];
  ASSERT_GT(booster.start_sample.height_above_ground_m, 300.0);
  ASSERT_GE(booster.events.size(), 2u);
  EXPECT_EQ(booster.events[0].kind, EventKind{EventKind::Trigger{1}});
  EXPECT_NEAR(booster.events[0].sample.height_above_ground_m, 300.0, 1e-6);
  EXPECT_LT(booster.events[0].sample.vertical_speed_m_s, 0.0);

  // A device cut away before it opens never opens; its release is recorded.
  Device main = device_on(1, Trigger::Apogee{}, 0.05);
  Device late = device_on(1, Trigger::Height{300.0}, 0.2, 2.0);
  late.released_by = 1;
  const auto cut =
      staged(burnt_out_two_stage(), {nose_chute, main, late}, {Separation{Trigger::Apogee{}, 0, false}})
          .value();
  const FlightResult c = fly(cut);
  ASSERT_EQ(c.bodies.size(), 2u);
  std::vector<std::string> events;
  for (const auto& e : c.bodies[1].events) {
    // An event's name is suffixed with its device index when it has one.
    events.push_back(std::string(e.kind.name()) +
                     (e.kind.index() ? " " + std::to_string(*e.kind.index()) : ""));
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{"trigger 1", "deployment 1", "release 2", "trigger 2", "ground_hit"}));
}

// The devices' run state carries over from the rigid flight into the descents: a release the
// rigid flight reported is not reported again by the body that goes on with the device.
TEST(SeparatedBodies, AReleaseIsReportedOnce) {
  // Never lighting the sustainer leaves nothing to burn at the split, so the split is unpowered.
  const auto rocket = two_stage_lit({}, Ignition::Never{});
  Device cut = device_on(0, Trigger::Apogee{}, 0.1);
  cut.released_by = 1;
  // Device 0 is cut away by device 1, which opens 1 s after apogee; device 2 on the booster fires
  // as soon as that body flies.
  const std::vector<Device> devices = {cut, device_on(0, Trigger::Apogee{}, 0.5, 1.0),
                                       device_on(1, Trigger::Time{0.0}, 0.2)};
  auto split_at = [&](double t) {
    return staged(rocket, devices, {Separation{Trigger::Time{t}, 0, false}}).value();
  };
  // The flight is the same up to the split, wherever that comes after the apogee.
  const double apogee = event(fly(split_at(1000.0)), EventKind::Apogee{}).sample.time_s;
  // Splitting 5 s after apogee puts the release, at apogee + 1 s, inside the rigid flight.
  const FlightResult r = fly(split_at(apogee + 5.0));
  ASSERT_EQ(r.termination, Termination::Separated);
  const auto rigid = kinds(r);
  ASSERT_GE(rigid.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rigid.end() - 3, rigid.end()),
            (std::vector<std::string>{"deployment 1", "release 0", "separation"}));

  const EventKind released{EventKind::Release{0}};
  std::size_t count = 0;
  for (const auto& e : r.events) count += e.kind == released ? 1 : 0;
  ASSERT_EQ(r.bodies.size(), 2u);
  for (const auto& body : r.bodies) {
    for (const auto& e : body.events) count += e.kind == released ? 1 : 0;
  }
  // The release must be counted once across the rigid flight and both bodies.
  EXPECT_EQ(count, 1u);
  // The JSON output must carry the release once as well.
  qel_json::writer::TextWriter sink(qel_json::writer::Layout::compact);
  write_json(sink, r);
  const std::string& json = sink.text();
  const std::string release = "{\"release\":0}";
  const std::size_t first = json.find(release);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(json.find(release, first + 1), std::string::npos);
}

// The descent allocates per body and per event, never per step.
TEST(SeparatedBodies, AllocationsDoNotGrowWithTheSteps) {
  std::size_t counts[2] = {};
  std::uint64_t steps[2] = {};
  const double tolerances[2] = {1e-5, 1e-11};
  for (int i = 0; i < 2; ++i) {
    // Stacked on the staged defaults, only the tolerances change between the two runs.
    FlightSettings settings = staged_settings();
    settings.integration = integrator::IntegratorSettings::adaptive(tolerances[i], tolerances[i]);
    const auto simulation = prepare(burnt_out_two_stage(), standard_environment(), vertical_rail(), settings)
                                .value()
                                .with_recovery({nose_chute, device_on(1, Trigger::Height{100.0}, 0.01)})
                                .value()
                                .with_separations({Separation{Trigger::Apogee{}, 0, false}})
                                .value();
    recorder::NullObserver none;
    // The counter is read just around the run, so the allocations made by set-up are not counted.
    const std::size_t before = support::allocations.load();
    const auto r = simulation.run(none);
    counts[i] = support::allocations.load() - before;
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    ASSERT_EQ(r->bodies.size(), 2u);
    // The booster's descent under its small drogue, opened at 100 m, is where the step count
    // follows the tolerance.
    steps[i] = r->bodies[1].stats.accepted_steps;
  }
  // More than three times the steps must still cost exactly the same number of allocations.
  EXPECT_GT(steps[1], 3 * steps[0]) << steps[0];
  EXPECT_EQ(counts[1], counts[0]);
}

// A 3000 s trigger fires only after the booster lands, so it reaches the ground with no device
// open; the error names body 1.
TEST(SeparatedBodies, Refusals) {
  // A booster whose device would fire long after it lands.
  const auto never = staged(burnt_out_two_stage(), {nose_chute, device_on(1, Trigger::Time{3000.0}, 0.05)},
                            {Separation{Trigger::Apogee{}, 0, false}})
                         .value();
  const auto landed = run(never);
  ASSERT_FALSE(landed.has_value());
  EXPECT_TRUE(landed.error().is<SimError::Refusal>());
  EXPECT_EQ(landed.error().to_string(),
            "a separated body reached the ground with no device open (its triggers never fired); the body is "
            "outside "
            "its domain: 1");

  // A split below the ground.
  State below;
  // The state is put 10 m below the ground, and fly_bodies is called directly with it.
  below.position_enu_m = Eigen::Vector3d(0.0, 0.0, -10.0);
  // One run state per device of the simulation.
  recovery::Run runs = recovery::Run::create(never.devices().size());
  const auto ignitions = never.vehicle().ignitions_s();
  const auto buried = fly_bodies(never, below, runs, ignitions, Split{std::nullopt, {1}}, 20.0);
  ASSERT_FALSE(buried.has_value());
  const auto* domain = buried.error().as<SimError::Domain>();
  ASSERT_NE(domain, nullptr);
  EXPECT_EQ(domain->quantity, "starting height of a separated body's center of mass above the ground");
  // The reported starting height of the body's centre of mass must lie below −10 m.
  EXPECT_LT(domain->value, -10.0);

  // Without separations there is nothing to fly.
  const auto single = prepare(support::rockets::single_stage()).value();
  // With no devices and an empty split, fly_bodies has nothing to fly and returns an empty list.
  recovery::Run none = recovery::Run::create(0);
  const auto nothing = fly_bodies(single, State{}, none, single.vehicle().ignitions_s(), Split{}, 1.0);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_TRUE(nothing->empty());
  // A flight without separations yields one vehicle, with four mass samples here.
  const auto vehicles = single.flown_vehicles(fly(single)).value();
  ASSERT_EQ(vehicles.size(), 1u);
  EXPECT_EQ(vehicles[0].mass_samples().size(), 4u);
}

}  // namespace
}  // namespace qel_sim::flight
