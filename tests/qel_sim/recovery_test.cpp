/*
 * Tests for recovery devices. They cover drag areas for streamers, canopies, plain areas and
 * tumbling bodies, and the plan's checks with their error texts. They also cover trigger times
 * known before flight, the body numbering and power test of separations, and the Run state that
 * triggers, deploys, fills and releases devices over time. Helpers build placed motors with one
 * thrust curve whose burn length can be set, and assemblies that hold only motors, so trigger
 * times can be worked out by hand from ignition, burn and delay.
 */
#include "qel_sim/recovery.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "qel_json/convert.hpp"
#include "support/design.hpp"
#include "support/json_cases.hpp"
#include "support/numbers.hpp"

namespace qel_sim::recovery {
namespace {

using qel_design::config::Ignition;

using support::inf;
using support::quiet_nan;

// A motor with a 2 s curve on a stage, lit by its rule, with an ejection delay when given.
PlacedMotor motor(std::size_t stage, Ignition ignition,
                  std::optional<qel_motor::delay::Delay> delay = std::nullopt, double burn_s = 2.0) {
  // The mount name comes from the stage number, and the curve's times {0, 0.1, burn_s} make it end
  // at burn_s. The burnout and delay cases count from that end.
  PlacedMotor m;
  m.mounted.mount = "m" + std::to_string(stage);
  m.mount = m.mounted.mount;
  m.mounted.motor = support::envelope_motor({0.0, 0.1, burn_s}, {0.0, 20.0, 0.0}, 0.029, 0.1, 0.05, 0.1);
  m.mounted.delay = delay;
  m.mounted.ignition = ignition;
  m.stage = stage;
  return m;
}

// Only the motors are set, and every other field of the assembly keeps its default.
Assembly assembly_of(std::vector<PlacedMotor> motors) {
  Assembly a;
  a.motors = std::move(motors);
  return a;
}

std::string text_of(const SimError& e) { return e.to_string(); }

// The expected values use fits C = c·ar^e on the aspect ratio, anchored at areas 0.025, 0.05 and
// 0.075 m². At or below the first anchor, and from 0.075 up, one fit is used alone. Between
// anchors the two neighbouring fits are blended by log(A/A_low)/log(A_high/A_low). For example,
// 0.06 m² weights the upper pair by log(1.2)/log(1.5).
TEST(DeviceDrag, StreamerFitsAndTheFabricCorrelation) {
  using S = DeviceDrag::Streamer;
  auto fit = [](double c, double e, double ar) { return c * std::pow(ar, e); };
  // 0.5 m × 0.05 m: area 0.025 m², the first fit alone.
  EXPECT_EQ(DeviceDrag(S{0.5, 0.05, {}}).drag_area_m2(), 0.561 * std::pow(10.0, -0.48) * 0.025);
  // 0.05 m² exactly blends the lower pair and lands on the 0.05 fit.
  EXPECT_DOUBLE_EQ(DeviceDrag(S{1.0, 0.05, {}}).drag_area_m2(), fit(0.6514, -0.6075, 20.0) * 0.05);
  // Between the fits by the logarithm of the area: halfway up the lower pair, then the upper.
  const double mid_lo = 0.025 * std::sqrt(2.0);
  // With l = √(10·A) and w = A/l, the area is A and l/w is 10, up to rounding.
  const double l = std::sqrt(mid_lo * 10.0);
  const double w = mid_lo / l;
  const double ar = l / w;
  EXPECT_NEAR(DeviceDrag(S{l, w, {}}).drag_area_m2() / (l * w),
              (fit(0.561, -0.48, ar) + fit(0.6514, -0.6075, ar)) / 2, 1e-12);
  EXPECT_NEAR(DeviceDrag(S{1.2, 0.05, {}}).drag_area_m2() / 0.06,
              fit(0.6514, -0.6075, 24.0) + std::log(0.06 / 0.05) / std::log(1.5) *
                                               (fit(0.405, -0.494, 24.0) - fit(0.6514, -0.6075, 24.0)),
              1e-12);
  EXPECT_EQ(DeviceDrag(S{3.0, 0.1, {}}).drag_area_m2(), fit(0.405, -0.494, 30.0) * (3.0 * 0.1));
  // With a fabric density: C_D = 0.034·(ρ + 0.025)/0.105·(L + 1)/L = 0.068 here.
  EXPECT_DOUBLE_EQ(DeviceDrag(S{1.0, 0.1, 0.08}).drag_area_m2(), 0.0068);

  // The expected canopy area is Cd·π·D²/4 = 1.5·π·0.81/4, and the canopy type does not enter it.
  EXPECT_DOUBLE_EQ(DeviceDrag(DeviceDrag::Canopy{0.9, 1.5, CanopyType::Hemispherical}).drag_area_m2(),
                   1.5 * std::numbers::pi * 0.81 / 4);
  EXPECT_EQ(DeviceDrag(DeviceDrag::DragArea{0.3}).drag_area_m2(), 0.3);
  const DeviceDrag tumbling = DeviceDrag::tumbling(0.1, 0.02);
  // A tumbling body's area is 0.56 × the side profile area plus 1.42 × the fin area.
  EXPECT_EQ(tumbling.drag_area_m2(), 0.56 * 0.1 + 1.42 * 0.02);
}

// Wraps a drag model in a device whose other fields keep their defaults.
Device device(DeviceDrag drag) {
  Device d;
  d.drag = drag;
  return d;
}

TEST(Plan, RefusesEachBadValueWithItsWords) {
  using C = DeviceDrag::Canopy;
  auto with = [](Device d, auto change) {
    change(d);
    return d;
  };
  const Device chute = device(C{1.0, 1.5, {}});
  struct Case {
    std::vector<Device> devices;
    std::string text;  // empty: accepted
  };
  // Limits seen in these cases: aspect ratios from 1 up pass, even 40, outside the fitted 3.3 to
  // 30. A canopy coefficient may be exactly 2. A zero diameter passes its own check but fails the
  // drag area check. A Tumbling area of 0.2 is refused because 0.56·0.1 + 1.42·0.02 is 0.0844. In
  // the three-device case the cycle is between devices 1 and 2, so it names 1 and not device 0,
  // which hangs off the cycle.
  const Case cases[] = {
      {{device(DeviceDrag::Streamer{1, 1, {}})}, ""},
      {{device(DeviceDrag::Streamer{0.5, 1, {}})},
       "streamer aspect ratio, length over width (Carruthers and Filippone fit 3.3 to 30, and both "
       "correlations "
       "are meaningless below 1) is outside its domain: 0.5"},
      {{device(DeviceDrag::Streamer{40, 1, {}})}, ""},
      {{device(DeviceDrag::Streamer{quiet_nan, 1, {}})}, "streamer length, m is outside its domain: NaN"},
      {{device(DeviceDrag::Streamer{1, 0, {}})}, "streamer width, m is outside its domain: 0"},
      {{device(DeviceDrag::Streamer{1, 0.1, -0.01})},
       "streamer fabric surface density, kg/m² is outside its domain: -0.01"},
      {{device(C{1.0, 2.0, {}})}, ""},
      {{device(C{1.0, 2.0000001, {}})},
       "canopy drag coefficient on the nominal area (0 to 2] is outside its domain: 2.0000001"},
      {{device(C{1.0, 0, {}})},
       "canopy drag coefficient on the nominal area (0 to 2] is outside its domain: 0"},
      // A negative diameter still gives a positive drag area.
      {{device(C{-0.5, 1.0, {}})}, "canopy nominal diameter, m is outside its domain: -0.5"},
      {{device(C{0, 1.0, {}})}, "recovery device drag area, m² is outside its domain: 0"},
      {{device(DeviceDrag::DragArea{-0.1})}, "recovery device drag area, m² is outside its domain: -0.1"},
      {{device(DeviceDrag::tumbling(0, 0))}, "recovery device drag area, m² is outside its domain: 0"},
      {{device(DeviceDrag::Tumbling{0.2, 0.1, 0.02})},
       "tumbling drag area against its body and fin areas (build one with DeviceDrag::tumbling) is outside "
       "its "
       "domain: 0.2"},
      {{device(DeviceDrag::Tumbling{0.2, -1, 0.02})},
       "tumbling body side profile area, m² is outside its domain: -1"},
      {{device(DeviceDrag::Tumbling{0.2, 1, inf})},
       "tumbling effective fin area, m² is outside its domain: inf"},
      {{with(chute, [](Device& d) { d.lag_s = -0.5; })},
       "recovery device lag, s is outside its domain: -0.5"},
      {{with(chute, [](Device& d) { d.fill = Fill::FillTime{-1}; })},
       "canopy filling time, s is outside its domain: -1"},
      {{with(chute, [](Device& d) { d.fill = Fill::FillConstant{0}; })},
       "canopy fill constant is outside its domain: 0"},
      {{with(device(DeviceDrag::DragArea{0.5}), [](Device& d) { d.fill = Fill::FillConstant{8}; })},
       "canopy fill constant without a nominal diameter (give a canopy, or a filling time) is outside its "
       "domain: 8"},
      {{with(chute,
             [](Device& d) {
               d.fill = Fill::FillTime{1};
               d.growth_exponent = 0;
             })},
       "canopy drag-area growth exponent is outside its domain: 0"},
      // Without a fill the exponent is not read.
      {{with(chute, [](Device& d) { d.growth_exponent = quiet_nan; })}, ""},
      {{with(chute, [](Device& d) { d.trigger = Trigger::Height{0}; })},
       "deployment height above the launch site, m is outside its domain: 0"},
      {{with(chute, [](Device& d) { d.trigger = Trigger::Time{-1}; })},
       "deployment time after launch, s is outside its domain: -1"},
      {{chute, with(chute, [](Device& d) { d.released_by = 7; })},
       "index of the device that releases this one is outside its domain: 7"},
      {{with(chute, [](Device& d) { d.released_by = 0; })},
       "recovery device releases run in a cycle, so every one of them could be released at once; index of a "
       "device in the cycle is outside its domain: 0"},
      {{with(chute, [](Device& d) { d.released_by = 2; }), with(chute, [](Device& d) { d.released_by = 2; }),
        with(chute, [](Device& d) { d.released_by = 1; })},
       "recovery device releases run in a cycle, so every one of them could be released at once; index of a "
       "device in the cycle is outside its domain: 1"},
      {{chute, with(chute,
                    [](Device& d) {
                      d.released_by = 0;
                      d.body = 1;
                    })},
       "release across a separation (a device can only be released by one on its own body); index of the "
       "released device is outside its domain: 1"},
      // The first failing device stops the plan.
      {{device(DeviceDrag::DragArea{0}), device(C{1.0, 3, {}})},
       "recovery device drag area, m² is outside its domain: 0"},
  };
  // No motors and no ignition times are given, so only checks that need no motor are exercised.
  for (const auto& c : cases) {
    const auto p = plan(c.devices, {}, {});
    EXPECT_EQ(p ? std::string() : text_of(p.error()), c.text);
  }
  EXPECT_EQ(plan({}, {}, {}).value(), Plan{});
}

TEST(Plan, KnownTriggerTimes) {
  using qel_motor::delay::Delay;
  using qel_motor::delay::Plugged;
  using qel_motor::delay::Seconds;
  // Motor 0 is lit at launch with a 6 s delay, motor 1 at a separation, and motor 2 at 1.5 s and
  // plugged. Motor 3 has a negative delay. Each burns the helper's 2 s.
  const std::vector<PlacedMotor> motors = {
      motor(0, Ignition::Launch{}, Delay(Seconds{6})), motor(0, Ignition::Separation{0.5}, Delay(Seconds{3})),
      motor(0, Ignition::Time{1.5}, Delay(Plugged{})), motor(0, Ignition::Launch{}, Delay(Seconds{-1}))};
  const Assembly assembly = assembly_of(motors);
  struct Case {
    Trigger trigger;
    std::optional<double> time;
    std::string text;  // empty: known or not
  };
  // Burnout{2, 0.25} is 1.5 + 2 + 0.25 = 3.75. Indices 4 and up lie past the four motors.
  const Case cases[] = {
      {Trigger::Apogee{}, std::nullopt, ""},
      {Trigger::Height{300}, std::nullopt, ""},
      {Trigger::Time{4.5}, 4.5, ""},
      // Lit at launch, a 2 s curve and a 6 s delay.
      {Trigger::MotorDelay{0}, 8.0, ""},
      // Lit at a separation: not known before the flight.
      {Trigger::MotorDelay{1}, std::nullopt, ""},
      {Trigger::Burnout{2, 0.25}, 3.75, ""},
      {Trigger::Burnout{1, 0.25}, std::nullopt, ""},
      {Trigger::MotorDelay{2}, std::nullopt,
       "the motor firing a device has no ejection delay in seconds (it is plugged, or its delay is unset) is "
       "outside "
       "its domain: 2"},
      {Trigger::MotorDelay{3}, std::nullopt, "motor ejection delay, s is outside its domain: -1"},
      {Trigger::MotorDelay{4}, std::nullopt,
       "index of the motor whose delay fires a device is outside its domain: 4"},
      {Trigger::Burnout{4, 1}, std::nullopt,
       "index of the motor whose burnout a trigger counts from is outside its domain: 4"},
      {Trigger::Burnout{0, quiet_nan}, std::nullopt,
       "delay after a motor's burnout, s is outside its domain: NaN"},
  };
  for (const auto& c : cases) {
    const auto known = c.trigger.known_time_s(assembly);
    if (c.text.empty()) {
      ASSERT_TRUE(known.has_value()) << text_of(known.error());
      EXPECT_EQ(*known, c.time);
    } else {
      ASSERT_FALSE(known.has_value());
      EXPECT_EQ(text_of(known.error()), c.text);
    }
  }
  // A motor without any delay is refused like a plugged one.
  std::vector<PlacedMotor> bare = {motor(0, Ignition::Launch{})};
  EXPECT_FALSE(Trigger(Trigger::MotorDelay{0}).known_time_s(assembly_of(bare)).has_value());

  // The plan keeps one known time per device.
  Device at_delay = device(DeviceDrag::DragArea{0.2});
  at_delay.trigger = Trigger::MotorDelay{0};
  Device at_apogee = device(DeviceDrag::DragArea{0.2});
  // One ignition time per motor, with none for the motor lit at a separation. The delay device
  // then gets 0 + 2 + 6 = 8, and the apogee device gets no time.
  const std::vector<std::optional<double>> ignitions = {0.0, std::nullopt, 1.5, 0.0};
  EXPECT_EQ(plan(std::vector<Device>{at_apogee, at_delay}, motors, ignitions).value(),
            (Plan{std::nullopt, 8.0}));
}

TEST(Separation, BodiesAndPower) {
  // The expected bodies 0, 2 and 1 fit this rule: a stage's body is one more than the index of the
  // separation with the largest stage number below it, and with no separations every stage is body
  // 0.
  const std::vector<Separation> separations = {{Trigger::Apogee{}, 1, false}, {Trigger::Apogee{}, 0, false}};
  EXPECT_EQ(Separation::body_of(separations, 0), 0u);
  EXPECT_EQ(Separation::body_of(separations, 1), 2u);
  EXPECT_EQ(Separation::body_of(separations, 2), 1u);
  EXPECT_EQ(Separation::body_of({}, 2), 0u);

  const Separation at_boundary{Trigger::Time{5}, 0, false};
  // A sustainer lit at its separation plus 1 s still has its burn ahead.
  EXPECT_TRUE(at_boundary.powered_at(
      assembly_of({motor(0, Ignition::Separation{1.0}), motor(1, Ignition::Launch{}, std::nullopt, 1.0)}),
      5.0));
  // A sustainer lit at launch burnt out at 2 s; a booster still burning aft of the boundary does not count.
  const Assembly spent =
      assembly_of({motor(0, Ignition::Launch{}), motor(1, Ignition::Launch{}, std::nullopt, 10.0)});
  // The forward motor's 2 s burn ended before 5 s, and the stage-1 motor's 10 s burn is not
  // counted.
  EXPECT_FALSE(at_boundary.powered_at(spent, 5.0));
  EXPECT_TRUE(at_boundary.powered_at(spent, 1.9));
  // A motor lit at another stage's separation has no time here.
  const Separation aft{Trigger::Time{5}, 1, false};
  // The only forward motor is lit at a separation and has no time, and the stage-2 motor is aft of
  // this boundary.
  EXPECT_FALSE(
      aft.powered_at(assembly_of({motor(0, Ignition::Separation{0.0}), motor(2, Ignition::Launch{})}), 5.0));
}

// The main canopy (Cd 1, D 1 m) has full area π/4, a 1.5 s lag, a 2 s fill and growth exponent 2.
// The drogue is released by the main, and the tumbler sits on body 1.
TEST(Run, TriggerDeployFillAndRelease) {
  Device main = device(DeviceDrag::Canopy{1.0, 1.0, {}});
  main.lag_s = 1.5;
  main.fill = Fill::FillTime{2.0};
  main.growth_exponent = 2;
  Device drogue = device(DeviceDrag::DragArea{0.5});
  drogue.released_by = 0;
  Device tumbler = device(DeviceDrag::tumbling(0.1, 0));
  tumbler.body = 1;
  const std::vector<Device> devices = {main, drogue, tumbler};
  const double full = main.drag.drag_area_m2();

  recovery::Run run = recovery::Run::create(devices.size());
  EXPECT_EQ(run.devices().size(), 3u);
  EXPECT_EQ(run.devices()[0], DeviceRun{});
  EXPECT_EQ(run.drag_area_m2(devices, 5.0), 0.0);
  // With nothing deployed the sum is negative zero.
  EXPECT_TRUE(std::signbit(run.drag_area_m2(devices, 5.0)));
  EXPECT_TRUE(run.times_of(0).empty());

  EXPECT_EQ(run.trigger(devices, 1, 2.0), 2.0);
  EXPECT_EQ(run.deploy(devices, 1, 2.0, 40.0), 2.0);
  EXPECT_EQ(run.trigger(devices, 2, 2.0), 2.0);
  EXPECT_EQ(run.deploy(devices, 2, 2.0, 40.0), 2.0);
  // Triggering at 8.5 adds the 1.5 s lag, giving 10, and deploying at 10 adds the 2 s fill, giving
  // 12 (with FillTime the speed of 25 does not enter). The drogue's times are its trigger, its
  // deploy and its release at the main's full opening.
  EXPECT_EQ(run.trigger(devices, 0, 8.5), 10.0);
  EXPECT_EQ(run.times_of(0), std::vector<double>{10.0});
  EXPECT_EQ(run.deploy(devices, 0, 10.0, 25.0), 12.0);
  EXPECT_EQ(run.times_of(0), (std::vector<double>{10.0, 12.0}));
  EXPECT_EQ(run.times_of(1), (std::vector<double>{2.0, 2.0, 12.0}));

  const double tumbling = devices[2].drag.drag_area_m2();
  // At 11 s the main is 1 s into a 2 s fill, so its area fraction is (1/2)² = 0.25.
  EXPECT_EQ(run.drag_area_m2(devices, 11.0), 0.25 * full + 0.5 + tumbling);
  EXPECT_EQ(run.drag_area_m2(devices, 11.0, 0), 0.25 * full + 0.5);
  EXPECT_EQ(run.drag_area_m2(devices, 11.999, 1), tumbling);
  // From full opening on: all of the main, and the drogue it cuts away no more.
  EXPECT_EQ(run.drag_area_m2(devices, 12.0, 0), full);
  EXPECT_EQ(run.drag_area_m2(devices, 30.0, 0), full);
  EXPECT_EQ(run.drag_area_m2(devices, 9.0, 0), 0.5);

  // Hanging: opened before t, not released before t; tumbling bodies hang nothing.
  EXPECT_FALSE(run.hung_before(devices, 2.0));
  EXPECT_TRUE(run.hung_before(devices, 2.1, 0));
  EXPECT_TRUE(run.hung_before(devices, 12.0, 0));
  EXPECT_TRUE(run.hung_before(devices, 12.5, 0));
  EXPECT_FALSE(run.hung_before(devices, 50.0, 1));
}

TEST(Run, FillConstantAndGrowth) {
  Device chute = device(DeviceDrag::Canopy{1.0, 0.8, {}});
  chute.fill = Fill::FillConstant{10};
  chute.growth_exponent = 0.5;
  const std::vector<Device> devices = {chute, chute};
  recovery::Run run = recovery::Run::create(2);
  // With FillConstant the fill time is n·D/v = 10 × 1 / 25 = 0.4 s. At 3.1 the fraction is
  // (0.1/0.4)^0.5.
  EXPECT_DOUBLE_EQ(run.deploy(devices, 0, 3.0, 25.0) - 3.0, 0.4);
  EXPECT_EQ(run.devices()[0].fill_time_s, 10.0 * 1.0 / 25.0);
  EXPECT_DOUBLE_EQ(run.drag_area_m2(devices, 3.1, 0), std::sqrt(0.1 / 0.4) * devices[0].drag.drag_area_m2());
  // At rest the canopy opens at once.
  EXPECT_EQ(run.deploy(devices, 1, 7.0, 0.0), 7.0);
  // The first canopy was full by 3.4, so at 7.0 both count in full.
  EXPECT_EQ(run.drag_area_m2(devices, 7.0), 2 * devices[0].drag.drag_area_m2());
}

// Names are snake_case, and a value is read from a string or from a map with a single key holding
// null, while writing gives a string. Each check case lists the input and then two expected error
// texts, the first of which carries a line and column.
TEST(CanopyType, NamesAndJson) {
  using json_cases::check_cases;
  EXPECT_EQ(to_string(CanopyType::ExtendedSkirt14Full), "extended_skirt14_full");
  EXPECT_EQ(qel_json::typed::from_text<CanopyType>(R"("ringsail")").value(), CanopyType::Ringsail);
  EXPECT_EQ(qel_json::typed::from_text<CanopyType>(R"({"flat_circular": null})").value(),
            CanopyType::FlatCircular);
  EXPECT_EQ(qel_json::typed::to_compact(CanopyType::Cross), R"("cross")");
  check_cases<CanopyType>({
      {R"("parachute")",
       "unknown variant `parachute`, expected one of `flat_circular`, `conical`, `biconical`, `triconical`, "
       "`extended_skirt10_flat`, `extended_skirt14_full`, `hemispherical`, `annular`, `cross`, "
       "`flat_ribbon`, "
       "`conical_ribbon`, `ringslot`, `ringsail` at line 1 column 11",
       "unknown variant `parachute`, expected one of `flat_circular`, `conical`, `biconical`, `triconical`, "
       "`extended_skirt10_flat`, `extended_skirt14_full`, `hemispherical`, `annular`, `cross`, "
       "`flat_ribbon`, "
       "`conical_ribbon`, `ringslot`, `ringsail`"},
      {R"(3)", "expected value at line 1 column 1", "invalid type: integer `3`, expected string or map"},
      {R"({"cross": null, "annular": null})", "expected value at line 1 column 14",
       "invalid value: map, expected map with a single key"},
  });
}

}  // namespace
}  // namespace qel_sim::recovery
