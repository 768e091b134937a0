// Making a prepared flight: the design, settings and rail checks, and the builders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "flights.hpp"
#include "qel_core/interp.hpp"
#include "qel_sim/flight/internal.hpp"

namespace qel_sim::flight {
namespace {

using namespace test_support;
using integrator::IntegratorSettings;

// The single-stage rocket with two small masses placed fore of its nose.
qel_design::tree::Rocket with_parts_outside() {
  auto r = support::rockets::single_stage();
  auto& body = r.stages.at(0).components.at(1);
  for (const char* id : {"m1", "m2"}) {
    body.children.push_back(support::component(id, qel_design::parts::MassComponent{0.001, {}},
                                               qel_design::tree::Position::Absolute{-0.5}));
  }
  return r;
}

TEST(SimulationSetUp, DesignErrorFindingsStopItUnlessAllowed) {
  // With default settings the findings refuse preparation; the message counts both and names m1
  // because it was pushed first.
  const auto refused = prepare(with_parts_outside());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(),
            "the design has 2 error finding(s); the first is PartOutsideRocket { component: \"m1\" }");
  ASSERT_TRUE(refused.error().is<SimError::DesignFindings>());

  FlightSettings allowed;
  allowed.allow_design_errors = true;
  // Once allow_design_errors is set, the same rocket is prepared and flown with no observer, and
  // the flight ends on the ground rather than in a refusal.
  const auto simulation = prepare(with_parts_outside(), standard_environment(), vertical_rail(), allowed);
  ASSERT_TRUE(simulation.has_value()) << simulation.error().to_string();
  recorder::NullObserver none;
  const auto flown = simulation->run(none);
  ASSERT_TRUE(flown.has_value()) << flown.error().to_string();
  EXPECT_EQ(flown->termination, Termination::GroundHit);
}

// The first failing check wins, in the order design, integration, time cap, rail, rail travel.
TEST(SimulationSetUp, SettingsAndRailRefusals) {
  struct Case {
    IntegratorSettings integration;
    double time_cap_s;
    Rail rail;
    std::string message;
  };
  const Rail rail = vertical_rail();
  Rail short_rail = rail;
  short_rail.length_m = 0;
  // Some cases break more than the check their message names, which shows the order: fixed(0) with
  // a zero time cap reports the step, and a zero cap on a zero-length rail reports the cap. NaN
  // for the cap is refused just as zero is.
  const Case cases[] = {
      {IntegratorSettings::fixed(0), 0, rail, "the RK4 step must be finite and positive, not 0"},
      {IntegratorSettings::adaptive(1e-8, 0), 10, rail,
       "the absolute tolerance must be finite and positive, not 0"},
      {IntegratorSettings::adaptive(1e-8, 1e-8, 0.0), 10, rail,
       "the initial step must be finite and positive, not 0"},
      {IntegratorSettings::fixed(0.01), 0, short_rail, "time cap is outside its domain: 0"},
      {IntegratorSettings::fixed(0.01), NAN, rail, "time cap is outside its domain: NaN"},
      {IntegratorSettings::fixed(0.01), 10, short_rail, "rail length is outside its domain: 0"},
  };
  for (const Case& c : cases) {
    FlightSettings settings;
    settings.integration = c.integration;
    settings.time_cap_s = c.time_cap_s;
    // The reference rocket passes the design check under default settings, so only the integration
    // settings, cap or rail can refuse here.
    const auto r = prepare(support::rockets::single_stage(), standard_environment(), c.rail, settings);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().to_string(), c.message);
  }
}

TEST(SimulationSetUp, RailShorterThanTheLeadOnTheLastGuide) {
  // Buttons at the body's top, 0.25 m aft of the nose, their aft edge 5 mm further: the motor's
  // aft end at 0.855 m leads the last guide by 0.6 m.
  auto r = support::rockets::single_stage();
  r.stages.at(0).components.at(1).children.push_back(
      support::component("buttons", support::rail_buttons(0.005, 0.003, 0.004, 0.001, 0.001),
                         qel_design::tree::Position::Top{0.0}));
  // A 0.5 m rail is shorter than the 0.6 m lead, so the refusal carries 0.5 − 0.6 = −0.1 as its
  // out-of-domain value.
  const auto refused = prepare(r, standard_environment(), vertical_rail(0.5));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is<SimError::Refusal>());
  const std::string text = refused.error().to_string();
  const std::string head =
      "rail travel to exit (the rail is shorter than the aft end's lead on the last guide) is outside its "
      "domain: ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The value is parsed and compared within 1e-12, since the subtraction need not print as exactly
  // -0.1.
  EXPECT_NEAR(std::stod(text.substr(head.size())), -0.1, 1e-12);

  // A rail long enough flies, and leaves the rail when the last guide passes its end.
  const auto simulation = prepare(r, standard_environment(), vertical_rail(1.0));
  ASSERT_TRUE(simulation.has_value()) << simulation.error().to_string();
  recorder::NullObserver none;
  const auto flown = simulation->run(none);
  ASSERT_TRUE(flown.has_value());
  const FlightEvent* exit = first<EventKind::RailExit>(*flown);
  const FlightEvent* liftoff = first<EventKind::Liftoff>(*flown);
  ASSERT_NE(exit, nullptr);
  ASSERT_NE(liftoff, nullptr);
  // From liftoff to rail exit the rocket covers the 1.0 m rail less the 0.6 m lead, which is 0.4
  // m.
  EXPECT_NEAR((exit->sample.state.position_enu_m - liftoff->sample.state.position_enu_m).norm(), 0.4, 1e-9);
}

TEST(SimulationSetUp, BuildersKeepTheRestAndPassRefusalsUp) {
  // Each builder below works on a copy made by Simulation(plain), so plain keeps its own model;
  // the builders that can refuse return an expected.
  const Simulation plain = prepare(support::rockets::single_stage()).value();
  EXPECT_FALSE(plain.user_drag());
  EXPECT_EQ(plain.configuration_id(), "F52C");
  ASSERT_NE(plain.design(), nullptr);
  EXPECT_EQ(plain.design()->configurations.size(), 1u);
  EXPECT_TRUE(plain.devices().empty());
  EXPECT_EQ(plain.vehicle().ignitions_s(), (std::vector<std::optional<double>>{0.0}));

  auto zeros =
      qel_core::interp::Table1D::create({0.0, 5.0}, {0.0, 0.0}, false, qel_core::interp::Beyond::Hold);
  const Simulation tabled = Simulation(plain).with_drag_table(qel_aero::table::DragTable::create(*zeros));
  EXPECT_TRUE(tabled.user_drag());
  EXPECT_TRUE(tabled.vehicle().model()->drag_table().has_value());
  EXPECT_FALSE(plain.vehicle().model()->drag_table().has_value());  // the first model is untouched

  const auto scaled = Simulation(plain).with_drag_scale(2.0);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->vehicle().model()->drag_scale(), 2.0);
  // A scale keeps the built-in drag, so user_drag stays false.
  EXPECT_FALSE(scaled->user_drag());
  const auto bad_scale = Simulation(plain).with_drag_scale(-1.0);
  ASSERT_FALSE(bad_scale.has_value());
  // A negative scale is refused as an aero error.
  EXPECT_TRUE(bad_scale.error().is<SimError::Aero>());

  recovery::Device late;
  late.drag = recovery::DeviceDrag::DragArea{0.3};
  late.trigger = recovery::Trigger::Time{4.0};
  const auto recovered = Simulation(plain).with_recovery({late});
  ASSERT_TRUE(recovered.has_value());
  // One time-triggered device at 4 s yields a recovery plan of 4.0.
  EXPECT_EQ(LoopAccess::plan(*recovered), (recovery::Plan{4.0}));
  late.lag_s = -1;
  const auto refused = Simulation(plain).with_recovery({late});
  ASSERT_FALSE(refused.has_value());
  // The device's lag is checked when the devices are added, and -1 s is refused.
  EXPECT_EQ(refused.error().to_string(), "recovery device lag, s is outside its domain: -1");
}

}  // namespace
}  // namespace qel_sim::flight
