// The benchmark's reference flight, flown untimed, so that the benchmark never times a broken
// flight: its design checks, events, figures and its flight on a drag table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flights.hpp"
#include "qel_aero/table.hpp"
#include "qel_design/checks.hpp"
#include "qel_sim/metrics.hpp"
#include "support/calisto.hpp"

namespace qel_sim {
namespace {

using flight::Simulation;

// Keeps one flight's result and the summary drawn from it together, so each test flies once.
struct Flown {
  flight::FlightResult result;
  metrics::FlightSummary summary;
};

// Each step reports its failure with EXPECT_TRUE, because GoogleTest's ASSERT macros return and so
// work only in void functions.
Simulation prepare() {
  auto laid_out = support::calisto::rocket().lay_out();
  EXPECT_TRUE(laid_out) << laid_out.error().to_string();
  auto simulation = Simulation::from_laid_out(*std::move(laid_out), support::calisto::configuration_id,
                                              support::calisto::environment(), support::calisto::rail(),
                                              support::calisto::settings());
  EXPECT_TRUE(simulation) << simulation.error().to_string();
  // with_recovery is called on an rvalue, so the simulation is moved into it and the devices are
  // added to that one.
  auto with_devices = std::move(*simulation).with_recovery(support::calisto::devices());
  EXPECT_TRUE(with_devices) << with_devices.error().to_string();
  return *std::move(with_devices);
}

Flown fly(const Simulation& simulation) {
  metrics::FlightMetrics m;
  // run fills m as the flight goes. summary then needs both the finished result and the site's
  // earth.
  auto result = simulation.run(m);
  EXPECT_TRUE(result) << result.error().to_string();
  auto summary = m.summary(*result, simulation.environment().earth());
  EXPECT_TRUE(summary) << summary.error().to_string();
  return Flown{*std::move(result), *std::move(summary)};
}

TEST(CalistoFlight, TheDesignCheckFindsNoErrorAndNoMotorFit) {
  const auto findings = qel_design::checks::check(support::calisto::rocket());
  ASSERT_TRUE(findings) << findings.error().to_string();
  EXPECT_FALSE(qel_design::checks::has_errors(*findings));
  for (const auto& finding : *findings) {
    const std::string text = finding.to_string();
    // rfind with a start of 0 matches only at position 0, so this fails for any finding whose text
    // begins with "Motor".
    EXPECT_EQ(text.rfind("Motor", 0), std::string::npos) << text;
  }
}

TEST(CalistoFlight, FliesFromThePadToTheGroundUnderItsTwoParachutes) {
  const Flown f = fly(prepare());
  EXPECT_EQ(f.result.termination, flight::Termination::GroundHit);
  // The event kinds in order. The first trigger and deployment come just after apogee and the
  // second pair later, before the ground hit.
  EXPECT_EQ(test_support::kinds(f.result),
            (std::vector<std::string>{"ignition 0", "liftoff", "rail_exit", "burnout", "apogee", "trigger 0",
                                      "deployment 0", "trigger 1", "deployment 1", "ground_hit"}));
  const auto* apogee = test_support::first<flight::EventKind::Apogee>(f.result);
  const auto* drogue = test_support::first<flight::EventKind::Deployment>(f.result);
  ASSERT_TRUE(apogee && drogue);
  // The first deployment follows apogee by 1.5 s, within a margin of 1e-12 s.
  EXPECT_NEAR(drogue->sample.time_s - apogee->sample.time_s, 1.5, 1e-12);

  // These summary figures are optional, so they are checked before they are dereferenced.
  ASSERT_TRUE(f.summary.max_mach && f.summary.apogee && f.summary.rail_exit_stability);
  EXPECT_LT(f.summary.max_mach->value, 1.0);
  EXPECT_GT(f.summary.apogee->height_above_ground_m, 2500);
  EXPECT_LT(f.summary.apogee->height_above_ground_m, 4200);
  EXPECT_GT(f.summary.apogee->time_s, 20);
  EXPECT_LT(f.summary.apogee->time_s, 32);
  const auto& margin = f.summary.rail_exit_stability->static_margin.margin_cal;
  ASSERT_TRUE(margin);
  EXPECT_GT(*margin, 1.0);
  EXPECT_LT(*margin, 3.5);

  // The stage override and the loaded motor, nothing else.
  const double loaded_kg = support::calisto::motor()->state(0).total_mass_kg;
  // The first event is the ignition at time 0. Its mass is the stage's set mass plus the loaded
  // motor's mass.
  const auto& ignition = f.result.events.front();
  ASSERT_TRUE(ignition.kind.is<flight::EventKind::Ignition>());
  EXPECT_EQ(ignition.sample.time_s, 0.0);
  const double expected_kg = support::calisto::stage_mass_kg + loaded_kg;
  // The margin is relative to the expected mass: for 20 kg it is 2e-11 kg.
  EXPECT_NEAR(ignition.sample.mass_kg, expected_kg, 1e-12 * expected_kg);
}

// Its figures to the last digits, so that a change meant to keep every bit shows when it does not.
TEST(CalistoFlight, KeepsItsFiguresToFullPrecision) {
  const Flown f = fly(prepare());
  ASSERT_TRUE(f.summary.apogee && f.summary.max_speed_m_s && f.summary.landing);
  const struct {
    const char* name;
    double actual;
    double expected;
  } figures[] = {
      {"apogee height above the pad (m)", f.summary.apogee->height_above_ground_m, 3147.5287884242489},
      {"apogee time (s)", f.summary.apogee->time_s, 25.190763398585382},
      {"max speed (m/s)", f.summary.max_speed_m_s->value, 284.75173865160724},
      {"max speed time (s)", f.summary.max_speed_m_s->time_s, 3.3521470507617912},
      {"landing time (s)", f.summary.landing->time_s, 296.69559004500712},
  };
  for (const auto& figure : figures) {
    // A relative margin of 1e-12 allows about 3.1e-9 m on the apogee of 3147.53 m, so only the
    // last digits may differ.
    EXPECT_NEAR(figure.actual, figure.expected, 1e-12 * figure.expected) << figure.name;
  }
  // The counts of evaluations and of accepted and rejected steps must match exactly, so any change
  // in how the integrator steps shows here.
  EXPECT_EQ(f.result.stats.evaluations, 7799u);
  EXPECT_EQ(f.result.stats.accepted_steps, 1286u);
  EXPECT_EQ(f.result.stats.rejected_steps, 10u);
}

TEST(CalistoFlight, FliesHigherOnADragTableOfNoDrag) {
  // A two-row table whose second column is zero at both rows, so the flight has no drag from the
  // table.
  auto table = qel_aero::table::DragTable::from_csv("0,0\n1,0\n");
  ASSERT_TRUE(table) << table.error().to_string();
  const Flown f = fly(prepare().with_drag_table(*std::move(table)));
  EXPECT_EQ(f.result.termination, flight::Termination::GroundHit);
  ASSERT_TRUE(f.summary.apogee);
  // 4500 m lies above the 4200 m bound for the flight with drag, so dropping the drag must show.
  EXPECT_GT(f.summary.apogee->height_above_ground_m, 4500);
}

}  // namespace
}  // namespace qel_sim
