/*
 * Checks FlightInputs. simulation() builds a Simulation from the design, applying a drag override,
 * a drag scale and recovery devices, and wraps design errors. fly_sharing, given an optional
 * Shared record of the laid-out nominal rocket and its aerodynamic model, must give the same
 * summary as a flight without one. That holds also when many threads share the record. Summaries
 * are compared through their compact JSON text.
 */
#include "support/flight_inputs.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qel_sim/flight/inputs.hpp"
#include "qel_sim/json/write.hpp"
#include "support/flight_rockets.hpp"
#include "support/rockets.hpp"

namespace qel_sim::flight {
namespace {

using support::inputs_of;

// What a Monte Carlo run shares: the nominal rocket laid out and its model.
Shared shared_of(const FlightInputs& inputs) {
  // value() throws if layout or model creation fails, so a bad test rocket aborts the case.
  auto laid_out = inputs.design.lay_out().value();
  auto aero = qel_aero::model::AeroModel::create(laid_out.layout).value();
  return Shared{std::move(aero), std::move(laid_out)};
}

// A failure becomes "error: " and its message, so success and failure compare as plain strings.
std::string summary_text(const std::expected<qel_sim::metrics::FlightSummary, SimError>& summary) {
  if (!summary) return "error: " + summary.error().to_string();
  return qel_sim::json::to_compact(*summary);
}

TEST(FlightInputs, SimulationSteps) {
  FlightInputs inputs = inputs_of(support::rockets::single_stage());
  const auto plain = inputs.simulation();
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_FALSE(plain->user_drag());
  EXPECT_EQ(plain->vehicle().model()->drag_scale(), 1.0);
  EXPECT_TRUE(plain->devices().empty());

  // A drag model is shared, not copied.
  const auto model = std::make_shared<const support::flight_rockets::FlatDrag>();
  // A Model override keeps the same pointer and leaves no drag table.
  inputs.drag = DragOverride{DragOverride::Model{model}};
  const auto modelled = inputs.simulation();
  ASSERT_TRUE(modelled);
  EXPECT_EQ(modelled->vehicle().model()->drag_model(), model);
  EXPECT_FALSE(modelled->vehicle().model()->drag_table());

  const auto table = support::flight_rockets::flat_table();
  // A Table override marks the drag as user-given and sets no drag model.
  inputs.drag = DragOverride{DragOverride::Table{table}};
  const auto tabled = inputs.simulation();
  ASSERT_TRUE(tabled);
  EXPECT_TRUE(tabled->user_drag());
  EXPECT_TRUE(tabled->vehicle().model()->drag_table());
  EXPECT_FALSE(tabled->vehicle().model()->drag_model());

  inputs.drag.reset();
  inputs.drag_scale = 0.5;
  const auto scaled = inputs.simulation();
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->vehicle().model()->drag_scale(), 0.5);
  // A negative drag scale makes simulation() fail.
  inputs.drag_scale = -0.5;
  EXPECT_FALSE(inputs.simulation());

  inputs.drag_scale = 1.0;
  qel_sim::recovery::Device chute;
  chute.drag = qel_sim::recovery::DeviceDrag::DragArea{0.1};
  inputs.devices = {chute};
  const auto recovered = inputs.simulation();
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered->devices(), inputs.devices);

  // A design error comes back inside the simulation's error.
  FlightInputs broken = inputs_of(support::rockets::single_stage());
  // A design with no stages is refused, and the refusal arrives as a Design error.
  broken.design.stages.clear();
  const auto refused = broken.simulation();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<SimError::Design>()) << refused.error().to_string();
}

TEST(FlightInputs, SharingChangesNothing) {
  struct Case {
    const char* name;
    qel_design::tree::Rocket design;
    bool supersonic;
  };
  const Case cases[] = {
      {"subsonic", support::rockets::single_stage(), false},
      {"supersonic", support::flight_rockets::supersonic(), true},
  };
  for (const Case& c : cases) {
    const FlightInputs inputs = inputs_of(c.design);
    // A fresh Shared for each case: its supersonic table is built only when a flight needs it.
    const std::optional<Shared> shared = shared_of(inputs);
    const auto alone = inputs.fly_sharing(std::nullopt);
    ASSERT_TRUE(alone) << c.name << ": " << alone.error().to_string();
    ASSERT_TRUE(alone->max_mach);
    // A peak Mach above 1.2 separates the supersonic rocket from the subsonic one.
    EXPECT_EQ(alone->max_mach->value > 1.2, c.supersonic) << c.name;
    EXPECT_EQ(summary_text(inputs.fly_sharing(shared)), summary_text(alone)) << c.name;
    // The sample built the table the nominal model holds for every sample.
    EXPECT_EQ(shared->aero.supersonic_body_built(), c.supersonic) << c.name;
  }
}

// Samples of one run fly on worker threads from the same inputs and the same shared record.
TEST(FlightInputs, ConcurrentSamples) {
  const FlightInputs inputs = inputs_of(support::flight_rockets::supersonic());
  const std::string expected = summary_text(inputs.fly_sharing(std::nullopt));
  ASSERT_FALSE(expected.starts_with("error"));
  // Fresh, so that the threads race to build its supersonic table.
  const std::optional<Shared> shared = shared_of(inputs);
  constexpr int threads = 8;
  constexpr int flights = 20;
  std::vector<std::vector<std::string>> got(threads);
  {
    // The jthreads join when this scope ends, so every vector in got is complete before the
    // checks.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      // Each worker pushes only into its own got[t], so no two threads write to the same vector.
      workers.emplace_back([&, t] {
        for (int i = 0; i < flights; ++i) got[t].push_back(summary_text(inputs.fly_sharing(shared)));
      });
    }
  }
  for (int t = 0; t < threads; ++t) {
    ASSERT_EQ(got[t].size(), std::size_t{flights});
    for (const auto& text : got[t]) EXPECT_EQ(text, expected) << "thread " << t;
  }
  // After the threads finish, the shared model holds the supersonic table that one of them built.
  EXPECT_TRUE(shared->aero.supersonic_body_built());
}

}  // namespace
}  // namespace qel_sim::flight
