#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qel_sim/flight/devices.hpp"
#include "support/numbers.hpp"

namespace qel_sim::flight {
namespace {

using support::quiet_nan;

struct Where {
  double height_above_ground_m = 0;
  double vertical_speed_m_s = 0;
  double airspeed_m_s = 0;
};

// A flier that stands still and notes the triggers it is handed; it hangs on body 0.
struct NotingFlier {
  std::span<const recovery::Device> devices;
  Where where;
  std::vector<std::size_t> triggered_devices;

  bool takes_part(std::size_t device) const { return devices[device].body == 0; }
  std::expected<void, SimError> begin_pass() { return {}; }
  std::expected<const Where*, SimError> now() const { return &where; }
  std::expected<void, SimError> triggered(std::size_t device, double) {
    triggered_devices.push_back(device);
    return {};
  }
  std::expected<void, SimError> deployed(std::size_t, double) { return {}; }
  std::expected<void, SimError> released(std::size_t) { return {}; }
};

// The rigid flight fires a height trigger also once its apogee is behind it, rising or level; a
// separated body only on the way down, apogee or not. Both refuse a height not yet reached.
TEST(DeviceTriggers, HeightByTheFliersRule) {
  struct Case {
    const char* name;
    double height_m;
    double vertical_speed_m_s;
    bool apogee_recorded;
    bool rigid;
    bool body;
  };
  const Case cases[] = {
      {"falling below", 100, -1, false, true, true},
      {"falling at it", 150, -1, false, true, true},
      {"level at the apogee", 100, 0, true, true, false},
      {"level at the apogee, -0", 100, -0.0, true, true, false},
      {"rising after the apogee", 100, 0.5, true, true, false},
      {"level before any apogee", 100, 0, false, false, false},
      {"rising before the apogee", 100, 2, false, false, false},
      {"falling above", 151, -1, true, false, false},
      {"height unknown", quiet_nan, -1, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        height_due(150, c.height_m, c.vertical_speed_m_s, HeightDue::FallingOrAfterApogee, c.apogee_recorded),
        c.rigid)
        << c.name;
    EXPECT_EQ(height_due(150, c.height_m, c.vertical_speed_m_s, HeightDue::Falling, c.apogee_recorded),
              c.body)
        << c.name;
  }
}

// An apogee trigger fires once the vertical speed is not positive; a timed one once its known
// time has come, and never without one; only the watched ones ask where the flier is.
TEST(DeviceTriggers, ApogeeAndTimed) {
  int asked = 0;
  const Where level{1000, 0.0};
  const Where rising{1000, 1e-9};
  const auto where = [&](const Where& w) {
    return [&asked, &w]() -> std::expected<const Where*, SimError> {
      ++asked;
      return &w;
    };
  };
  const recovery::Trigger apogee = recovery::Trigger::Apogee{};
  EXPECT_TRUE(trigger_due(apogee, std::nullopt, 1, HeightDue::Falling, false, where(level)).value());
  EXPECT_FALSE(
      trigger_due(apogee, std::nullopt, 1, HeightDue::FallingOrAfterApogee, true, where(rising)).value());
  EXPECT_EQ(asked, 2);

  const recovery::Trigger timed = recovery::Trigger::Time{2.0};
  EXPECT_FALSE(trigger_due(timed, 2.0, 1.999, HeightDue::Falling, false, where(level)).value());
  EXPECT_TRUE(trigger_due(timed, 2.0, 2.0, HeightDue::Falling, false, where(level)).value());
  EXPECT_FALSE(trigger_due(timed, std::nullopt, 1e9, HeightDue::Falling, false, where(level)).value());
  EXPECT_EQ(asked, 2);

  // A failure to say where the flier is fails the check.
  const auto failing = []() -> std::expected<const Where*, SimError> {
    return std::unexpected(SimError::domain("x", 1));
  };
  const auto failed =
      trigger_due(recovery::Trigger::Height{10.0}, std::nullopt, 1, HeightDue::Falling, false, failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "x is outside its domain: 1");
}

// An event a watch located fires only the triggers it stands for, and only where the pass
// between intervals would fire them too: the rule, the devices the rocket carries and the
// already-triggered ones are the pass's.
TEST(DeviceTriggers, AtALocatedEventByThePassRule) {
  const auto device = [](recovery::Trigger trigger, std::size_t body) {
    recovery::Device d;
    d.drag = recovery::DeviceDrag::DragArea{0.3};
    d.trigger = trigger;
    d.lag_s = 0.5;
    d.body = body;
    return d;
  };
  const std::vector<recovery::Device> devices = {
      device(recovery::Trigger::Apogee{}, 0),       // 0
      device(recovery::Trigger::Height{150.0}, 0),  // 1
      device(recovery::Trigger::Height{150.0}, 1),  // 2: not the rocket's
      device(recovery::Trigger::Time{1.0}, 0),      // 3: due, but no watch stands for it
      device(recovery::Trigger::Apogee{}, 0),       // 4: triggered before the event
      device(recovery::Trigger::Apogee{}, 1),       // 5: not the rocket's
  };
  const recovery::Plan plan = {std::nullopt, std::nullopt, std::nullopt, 1.0, std::nullopt, std::nullopt};
  const double t = 5;
  const HeightDue rule = HeightDue::FallingOrAfterApogee;  // the rigid flight's
  const Watch apogee{Watch::Kind::Apogee, 0};
  const auto height_of = [](std::size_t i) { return Watch{Watch::Kind::DeviceHeight, i}; };

  struct Case {
    std::string name;
    Watch watch;
    Where where;
    bool apogee_recorded;
    std::vector<std::size_t> fired;
  };
  const Case cases[] = {
      {"apogee located still rising", apogee, {1000, 1e-9}, true, {}},
      {"apogee located level", apogee, {1000, 0.0}, true, {0}},
      {"apogee located falling", apogee, {1000, -0.5}, true, {0}},
      {"height located above it", height_of(1), {150.5, -3}, true, {}},
      {"height located at it", height_of(1), {150, -3}, false, {1}},
      {"height located rising before the apogee", height_of(1), {149, 2}, false, {}},
      {"height located rising after the apogee", height_of(1), {149, 2}, true, {1}},
      {"height of a device the rocket does not carry", height_of(2), {150, -3}, true, {}},
      {"height of a device already triggered", height_of(4), {150, -3}, true, {}},
      {"ground", Watch{Watch::Kind::Ground, 0}, {0, -10}, true, {}},
  };
  for (const Case& c : cases) {
    recovery::Run runs = recovery::Run::create(devices.size());
    runs.trigger(devices, 4, 0.0);
    NotingFlier at_event{devices, c.where, {}};
    ASSERT_TRUE(trigger_at_event(c.watch, runs, devices, plan, t, rule, c.apogee_recorded, at_event));
    EXPECT_EQ(at_event.triggered_devices, c.fired) << c.name;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (i == 4) continue;
      const bool fired = std::find(c.fired.begin(), c.fired.end(), i) != c.fired.end();
      EXPECT_EQ(runs.devices()[i].triggered, fired) << c.name << ", device " << i;
      if (fired) {
        EXPECT_EQ(runs.devices()[i].deployment_time_s, t + 0.5) << c.name;
      }
    }

    // The pass between intervals, standing at the same place, fires each of them too.
    recovery::Run passed = recovery::Run::create(devices.size());
    passed.trigger(devices, 4, 0.0);
    NotingFlier between{devices, c.where, {}};
    ASSERT_TRUE(act_on_devices(passed, devices, plan, t, rule, c.apogee_recorded, between));
    for (const std::size_t i : at_event.triggered_devices) {
      const auto& by_pass = between.triggered_devices;
      EXPECT_TRUE(std::find(by_pass.begin(), by_pass.end(), i) != by_pass.end())
          << c.name << ", device " << i;
    }
  }
}

}  // namespace
}  // namespace qel_sim::flight
