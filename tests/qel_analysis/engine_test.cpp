/*
 * Tests MonteCarlo, which checks a dispersion against nominal flight inputs once in create. For
 * each seed and sample index it makes a Draw of factors and offsets, turns the draw into perturbed
 * FlightInputs with inputs, and flies them as a Sample. A sample must depend only on seed and
 * index, never on call order, thread count or other samples. text_of flattens a sample into a
 * string, each drawn value as its raw bits, so runs compare exactly.
 */
#include "qel_analysis/montecarlo/engine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qel_analysis/montecarlo/dispersed_wind.hpp"
#include "qel_analysis/montecarlo/pool.hpp"
#include "qel_sim/json/write.hpp"
#include "support/flight_inputs.hpp"
#include "support/montecarlo_runs.hpp"
#include "support/rockets.hpp"

namespace qel_analysis::montecarlo {
namespace {

using qel_sim::flight::FlightInputs;
using support::all_spread;
using support::inputs_of;
using support::windy_two_stage;

// A sample as text: the draw bit for bit, the outcome, the reason and the summary's JSON.
std::string text_of(const Sample& s) {
  // Groups are closed by semicolons, so an entry moving from one vector to the next changes the
  // text.
  std::string out = std::to_string(s.index) + ":";
  const auto bits = [&](const std::vector<double>& values) {
    for (const double v : values) out += std::to_string(std::bit_cast<std::uint64_t>(v)) + ",";
    out += ";";
  };
  bits(s.draw.dry_mass_scale);
  bits(s.draw.cg_shift_m);
  bits(s.draw.impulse_scale);
  bits(s.draw.burn_time_scale);
  bits(s.draw.ejection_delay_offset_s);
  bits(s.draw.deployment_lag_offset_s);
  // The five single values share one group.
  bits({s.draw.drag_scale, s.draw.wind_speed_scale, s.draw.wind_turn_rad, s.draw.rail_elevation_offset_rad,
        s.draw.rail_azimuth_offset_rad});
  // A flown sample adds its compact summary JSON; a failed one adds the stage it failed at and the
  // reason.
  if (s.flown()) return out + "flown " + qel_sim::json::to_compact(*s.summary());
  return out + "failed at " + std::string(to_string(s.failed_at)) + ": " + *s.reason();
}

std::vector<std::string> texts_of(const std::vector<Sample>& samples) {
  std::vector<std::string> out;
  for (const auto& s : samples) out.push_back(text_of(s));
  return out;
}

TEST(MonteCarlo, PreparationErrors) {
  // create validates the dispersion first and reports its error unchanged.
  EXPECT_EQ(MonteCarlo::create(inputs_of(support::rockets::single_stage()),
                               Dispersion{.cg_sd_m = std::numeric_limits<double>::quiet_NaN()})
                .error()
                .to_string(),
            "center-of-mass standard deviation (m) out of range: NaN");
  FlightInputs unknown = inputs_of(support::rockets::single_stage());
  // The unknown name holds a quote, which the message escapes with a backslash.
  unknown.configuration = "x\"";
  EXPECT_EQ(MonteCarlo::create(std::move(unknown), {}).error().to_string(),
            "no configuration \"x\\\"\" in the design");
}

TEST(MonteCarlo, NoSpreadChangesNothing) {
  const FlightInputs nominal = windy_two_stage();
  const auto run = MonteCarlo::create(nominal, {}).value();
  ASSERT_TRUE(run.shared());
  ASSERT_EQ(run.stages().size(), 2u);
  const Draw draw = run.draw(42, 3);
  // With no spread, every per-stage factor is 1 and every offset 0, with one entry for each of the
  // two stages.
  EXPECT_EQ(draw, (Draw{.dry_mass_scale = {1, 1},
                        .cg_shift_m = {0, 0},
                        .impulse_scale = {1, 1},
                        .burn_time_scale = {1, 1},
                        .ejection_delay_offset_s = {0, 0},
                        .deployment_lag_offset_s = {0, 0}}));
  const FlightInputs inputs = run.inputs(draw).value();
  EXPECT_EQ(inputs.design, nominal.design);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(inputs.design.configurations[0].motors[i].motor,
              nominal.design.configurations[0].motors[i].motor);
  }
  EXPECT_EQ(inputs.environment.wind(), nominal.environment.wind());
  using RailBits = std::array<std::uint64_t, 5>;
  // The rail is compared as five raw 64-bit words, so even a sign flip of a zero would count as a
  // change.
  EXPECT_EQ(std::bit_cast<RailBits>(inputs.rail), std::bit_cast<RailBits>(nominal.rail));
  EXPECT_EQ(inputs.devices, nominal.devices);
  EXPECT_EQ(inputs.drag_scale, 1.0);
}

TEST(MonteCarlo, StreamsOfTheDraw) {
  FlightInputs nominal = inputs_of(support::rockets::single_stage());
  auto& motors = nominal.design.configurations[0].motors;
  // Two more copies of the same motor make three motors, and impulse_scale gets one entry per
  // motor.
  motors.push_back(motors[0]);
  motors.push_back(motors[0]);
  const auto impulse_only = MonteCarlo::create(nominal, Dispersion{.impulse_sd = 0.05}).value();
  const auto everything = MonteCarlo::create(nominal, all_spread).value();
  const Draw a = impulse_only.draw(42, 7);
  ASSERT_EQ(a.impulse_scale.size(), 3u);
  // tests/qel_analysis/normal_deviate.py: 1.076632451326051
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a.impulse_scale[2]), 0x3ff139e2f3041f8bULL);
  const Draw b = everything.draw(42, 7);
  const double n = std::bit_cast<double>(0x3ff885bafc5276e3ULL);  // the script's deviate
  // Motor 2's impulse deviate is the same whether impulse is the only spread or everything is
  // spread, because each value has its own stream. Here the factor is 1 + 0.5·n, so all_spread
  // uses an impulse deviation of 0.5; identical motors still get different factors.
  EXPECT_EQ(b.impulse_scale[2], 1.0 + 0.5 * n);
  EXPECT_NE(b.impulse_scale[1], b.impulse_scale[2]);
}

TEST(MonteCarlo, HandMadeDraws) {
  FlightInputs nominal = windy_two_stage();
  nominal.design.configurations[0].motors[0].delay = qel_motor::delay::Seconds{2.0};
  nominal.design.configurations[0].motors[1].delay = qel_motor::delay::Plugged{};
  const auto run = MonteCarlo::create(nominal, {}).value();
  const Draw plain = run.draw(1, 0);

  Draw bad_impulse = plain;
  // inputs checks a hand-made draw too. A bad factor is refused with dispersed_motor's message, a
  // vector of the wrong length with both counts, and a non-finite single value under a generic
  // name.
  bad_impulse.impulse_scale[1] = -0.2;
  EXPECT_EQ(run.inputs(bad_impulse).error().to_string(), "impulse factor out of range: -0.2");
  Draw three_stages = plain;
  three_stages.dry_mass_scale.push_back(1.0);
  EXPECT_EQ(run.inputs(three_stages).error().to_string(),
            "dry-mass factors, against the stages: 3 given, 2 expected");
  Draw infinite = plain;
  infinite.wind_turn_rad = std::numeric_limits<double>::infinity();
  EXPECT_EQ(run.inputs(infinite).error().to_string(), "entry of a draw out of range: inf");

  Draw overturned = plain;
  // Offsetting the nominal 1.5 rad elevation to 1.6 tips the rail past vertical, so inputs folds
  // it back to π − 1.6 and turns azimuth and roll by π. The expected elevation is written as 1.5 +
  // (1.6 − 1.5) to repeat the rounding of nominal plus offset.
  overturned.rail_elevation_offset_rad = 1.6 - nominal.rail.elevation_rad;
  overturned.rail_azimuth_offset_rad = 0.25;
  const auto over = run.inputs(overturned).value().rail;
  EXPECT_EQ(over.elevation_rad, 3.141592653589793 - (1.5 + (1.6 - 1.5)));
  EXPECT_EQ(over.azimuth_rad, nominal.rail.azimuth_rad + 0.25 + 3.141592653589793);
  EXPECT_EQ(over.roll_rad, nominal.rail.roll_rad + 3.141592653589793);

  Draw calm = plain;
  // A negative speed factor, which DispersedWind::create refuses, is raised to 0 here, and the
  // nominal wind is kept as the base.
  calm.wind_speed_scale = -0.5;
  const auto calm_inputs = run.inputs(calm).value();
  const auto* wind = dynamic_cast<const DispersedWind*>(calm_inputs.environment.wind().get());
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->speed_scale(), 0.0);
  EXPECT_EQ(wind->base(), nominal.environment.wind());

  Draw delays = plain;
  // Motor 0's 2 s delay with −3 s ends at 0 s rather than below, the plugged motor stays plugged
  // despite its +1 s, and the lag ends at 0.0. A mass factor of 1 and a shift of 0 leave no
  // override, while 1.5 and 0.01 set overrides from the nominal stage mass and aft centre of mass
  // in stages().
  delays.ejection_delay_offset_s = {-3.0, 1.0};
  delays.deployment_lag_offset_s = {-0.7, 0.0};
  delays.dry_mass_scale = {1.5, 1.0};
  delays.cg_shift_m = {0.0, 0.01};
  const auto changed = run.inputs(delays).value();
  const auto& motors = changed.design.configurations[0].motors;
  EXPECT_EQ(motors[0].delay, qel_motor::delay::Delay(qel_motor::delay::Seconds{0.0}));
  EXPECT_EQ(motors[1].delay, qel_motor::delay::Delay(qel_motor::delay::Plugged{}));
  EXPECT_EQ(changed.devices[0].lag_s, 0.0);
  EXPECT_EQ(changed.design.stages[0].overrides.mass_kg, 1.5 * run.stages()[0].first);
  EXPECT_FALSE(changed.design.stages[0].overrides.cg_aft_m);
  EXPECT_FALSE(changed.design.stages[1].overrides.mass_kg);
  EXPECT_EQ(changed.design.stages[1].overrides.cg_aft_m, run.stages()[1].second + 0.01);
  // The shifted centre of mass is where the layout puts it.
  const auto nominal_layout = nominal.design.layout().value();
  const auto layout = changed.design.layout().value();
  // Moving the centre of mass 0.01 m aft lowers the layout's cg_m[2] by 0.01.
  EXPECT_NEAR(-layout.stages[1].mass.cg_m[2], -nominal_layout.stages[1].mass.cg_m[2] + 0.01, 1e-12);
  EXPECT_NEAR(layout.stages[0].mass.mass_kg, 1.5 * nominal_layout.stages[0].mass.mass_kg, 1e-12);

  // The plugged motor's offset is drawn all the same.
  const auto spread = MonteCarlo::create(nominal, Dispersion{.ejection_delay_sd_s = 1.0}).value();
  EXPECT_NE(spread.draw(1, 0).ejection_delay_offset_s[1], 0.0);
  // A tumbling body has no lag to draw.
  const auto lagging = MonteCarlo::create(nominal, Dispersion{.deployment_lag_sd_s = 1.0}).value();
  EXPECT_NE(lagging.draw(1, 0).deployment_lag_offset_s[0], 0.0);
  EXPECT_EQ(lagging.draw(1, 0).deployment_lag_offset_s[1], 0.0);
}

TEST(MonteCarlo, Runs) {
  const auto run = MonteCarlo::create(inputs_of(support::rockets::single_stage()), all_spread).value();
  // Zero runs give no samples, and a single run records its seed and matches sample(5, 0).
  EXPECT_TRUE(run.run_parallel(5, 0).samples.empty());
  const montecarlo::Run one = run.run_parallel(5, 1);
  ASSERT_EQ(one.samples.size(), 1u);
  EXPECT_EQ(one.seed, 5u);
  EXPECT_EQ(text_of(one.samples[0]), text_of(run.sample(5, 0)));
  const auto hundred = texts_of(run.run_parallel(5, 100).samples);
  EXPECT_EQ(hundred, texts_of(run.run_parallel(5, 100).samples));
  // The first hundred of two hundred runs equal the hundred-run result, so adding runs never
  // changes earlier samples; another seed does change them.
  auto two_hundred = texts_of(run.run_parallel(5, 200).samples);
  two_hundred.resize(100);
  EXPECT_EQ(hundred, two_hundred);
  EXPECT_NE(hundred, texts_of(run.run_parallel(6, 100).samples));
}

TEST(MonteCarlo, IndependentOfThreads) {
  const auto run = MonteCarlo::create(windy_two_stage(), all_spread).value();
  constexpr std::uint64_t seed = 11, runs = 48;
  std::vector<std::string> serial;
  for (std::uint64_t i = 0; i < runs; ++i) serial.push_back(text_of(run.sample(seed, i)));
  std::vector<std::string> backwards(runs);
  // Computing samples from last to first gives the same texts, so no sample depends on one made
  // before it.
  for (std::uint64_t i = runs; i-- > 0;) backwards[i] = text_of(run.sample(seed, i));
  EXPECT_EQ(serial, backwards);

  // The spread is wide enough to fail samples both ways.
  std::size_t at_inputs = 0, at_flight = 0, flown = 0;
  for (std::uint64_t i = 0; i < runs; ++i) {
    const Sample s = run.sample(seed, i);
    (s.flown() ? flown : s.failed_at == FailedAt::Inputs ? at_inputs : at_flight)++;
  }
  EXPECT_GT(at_inputs, 0u);
  EXPECT_GT(at_flight, 0u);
  EXPECT_GT(flown, 0u);

  for (const int threads : {1, 2, 3, 8}) {
    Pool pool(threads);
    // With pools of 1, 2, 3 and 8 threads the samples still come back in index order and equal the
    // serial ones.
    EXPECT_EQ(texts_of(run.run_parallel(seed, runs, &pool).samples), serial) << threads << " threads";
  }
}

TEST(MonteCarlo, WithoutASharedModel) {
  // The aerodynamic model refuses a drag override on a parallel stage: the run still prepares,
  // and each sample meets the failure when it is set up.
  FlightInputs nominal = inputs_of(support::rockets::two_stage_with_parallel_booster());
  for (auto& stage : nominal.design.stages) {
    if (stage.parallel) stage.drag_override = qel_design::tree::DragOverride{0.5, false};
  }
  const auto run = MonteCarlo::create(nominal, Dispersion{.drag_sd = 0.1}).value();
  // No shared model is prepared here, yet create succeeds; every sample then fails in flight with
  // the nominal simulation's own error.
  EXPECT_FALSE(run.shared());
  const auto expected = nominal.simulation();
  ASSERT_FALSE(expected);
  const montecarlo::Run flown = run.run_parallel(3, 4);
  for (const auto& s : flown.samples) {
    ASSERT_FALSE(s.flown());
    EXPECT_EQ(s.failed_at, FailedAt::Flight);
    EXPECT_EQ(*s.reason(), expected.error().to_string());
  }
}

}  // namespace
}  // namespace qel_analysis::montecarlo
