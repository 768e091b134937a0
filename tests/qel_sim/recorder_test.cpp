/*
 * Tests for the recorder, which turns flight steps and events into rows with one value per column
 * of the chosen channels, and for the pair observer. Recorder::create checks the interval and then
 * the channel list. The recorder keeps its rows, the next grid multiple and the last recorded time
 * across step and event calls, so each test feeds times in increasing order. Steps are TestSteps
 * over a TestFlight, and some tests swap its sample function to return chosen values or errors.
 * Rows from grid times and from events are merged, so that times one rounding apart share a row
 * and the first one recorded stays.
 */
#include "qel_sim/recorder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "flight_step.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_text/number.hpp"
#include "support/numbers.hpp"

namespace qel_sim::recorder {
namespace {

using flight::EventKind;
using flight::FlightEvent;
using test_support::TestFlight;
using test_support::TestStep;

using support::inf;
using support::quiet_nan;

// Copies all_channels into the vector form that Recorder::create takes, so every channel is listed
// once and in its own order.
std::vector<std::uint8_t> every_channel() { return {all_channels.begin(), all_channels.end()}; }

// Fails the test and prints the refusal text when create does not accept the arguments.
Recorder make(std::vector<std::uint8_t> channels, std::optional<double> interval_s) {
  auto r = Recorder::create(channels, interval_s);
  EXPECT_TRUE(r.has_value()) << r.error().to_string();
  return *std::move(r);
}

// Column 0 is time_s only when channel 0 is listed first, and every test that calls this helper
// lists it first.
std::vector<double> times(const Recorder& r) {
  const auto c = r.column(0);
  return {c.begin(), c.end()};
}

// How far apart, relative to the time, two times may be and still be one row.
constexpr double same_row = 8 * std::numeric_limits<double>::epsilon();

// Every event here is an apogee event carrying the flight's sample at t. Only the pair observer
// test depends on the kind, through the metrics' apogee flag.
FlightEvent event_at(const TestFlight& flight, double t) { return {EventKind::Apogee{}, *flight.sample(t)}; }

// 0.001 is accepted and 0.0005 refused, so the smallest interval allowed lies above 0.0005 and at
// most 0.001. Channels run from 0 to 16 and each may be listed once, and an empty list is valid.
// The subnormal case builds its expected text with the same number formatter so that the spelling
// of 5e-324 is not written by hand.
TEST(Recorder, RefusesBadIntervalsAndChannels) {
  struct Case {
    std::vector<std::uint8_t> channels;
    std::optional<double> interval_s;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {every_channel(), 0.001, ""},
      {every_channel(), std::nullopt, ""},
      {{}, 1e9, ""},
      // A positive subnormal interval would record without bound.
      {{0}, 0.0005, "recorder interval is outside its domain: 0.0005"},
      {{0}, 5e-324, "recorder interval is outside its domain: " + qel_text::number::plain(5e-324)},
      {{0}, 0.0, "recorder interval is outside its domain: 0"},
      {{0}, -0.5, "recorder interval is outside its domain: -0.5"},
      {{0}, inf, "recorder interval is outside its domain: inf"},
      {{0}, quiet_nan, "recorder interval is outside its domain: NaN"},
      // The interval is looked at before the channels.
      {{3, 3}, 0.0, "recorder interval is outside its domain: 0"},
      {{3, 17}, 0.5, "unsupported: a recorder channel numbered above 16"},
      {{17, 17}, 0.5, "unsupported: a recorder channel numbered above 16"},
      {{255}, std::nullopt, "unsupported: a recorder channel numbered above 16"},
      {{16, 0, 16}, std::nullopt, "unsupported: a recorder channel listed twice"},
  };
  for (const auto& c : cases) {
    const auto r = Recorder::create(c.channels, c.interval_s);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().to_string();
    } else {
      // Streams the expected text so a failure shows which case was wrongly accepted.
      ASSERT_FALSE(r.has_value()) << c.error;
      EXPECT_EQ(r.error().to_string(), c.error);
    }
  }
}

// Trace with a 0.5 s grid: step 0 to 0.3 gives row 0, and step 0.3 to 1.0 gives 0.5 and 1.0,
// because a step's end time is included. Step 1.0 to 2.25 gives 1.5 and 2.0. The event adds the
// off-grid row 2.25, and step 2.25 to 2.5 gives grid row 2.5. The event at 2.5 adds nothing, and
// step 2.5 to 2.7 holds no grid time, since 3.0 lies beyond it.
TEST(Recorder, IntervalGridRecordsEachTimeOnceAndEventsBetween) {
  const TestFlight flight;
  Recorder r = make({0}, 0.5);
  const auto step = [&](double t0, double t1) {
    const TestStep s(flight, test_support::Phase::Free, t0, t1);
    ASSERT_TRUE(r.step(s).has_value());
  };
  step(0.0, 0.3);
  EXPECT_EQ(times(r), (std::vector<double>{0.0}));
  step(0.3, 1.0);
  EXPECT_EQ(times(r), (std::vector<double>{0.0, 0.5, 1.0}));
  step(1.0, 2.25);  // not 1.0 again
  r.event(event_at(flight, 2.25));
  step(2.25, 2.5);
  r.event(event_at(flight, 2.5));  // the grid row at 2.5 is already there
  step(2.5, 2.7);
  EXPECT_EQ(times(r), (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0, 2.25, 2.5}));
  EXPECT_EQ(r.samples_recorded(), 7u);
  // next_multiple is the index k of the next grid time k·w: 6 × 0.5 = 3.0, the first one past 2.7.
  EXPECT_EQ(r.next_multiple(), 6u);
  // The last row's time, not the end of the last step (2.7).
  EXPECT_EQ(r.last_time_s(), 2.5);
}

// The events at launch come before the first step, whose grid starts at launch too: the row at 0
// is the first event's, once.
TEST(Recorder, EventsAtLaunchAreTheFirstRowOnce) {
  // Each sample gives a thrust of 2, but the first event's copy is set to 1, so a 1 in the row at
  // time 0 shows that the first event's values are the ones kept.
  TestFlight flight;
  flight.sample = [](double t) -> std::expected<Sample, SimError> {
    Sample s;
    s.time_s = t;
    s.thrust_n = 2;
    return s;
  };
  // Channel 14 is the single thrust column, so each row is {time, thrust}.
  Recorder r = make({0, 14}, 0.5);
  FlightEvent ignition = event_at(flight, 0.0);
  ignition.sample.thrust_n = 1;
  r.event(ignition);
  r.event(event_at(flight, 0.0));
  const TestStep first(flight, test_support::Phase::Pad, 0.0, 0.3);
  ASSERT_TRUE(r.step(first).has_value());
  // The first step's only grid time, 0, already has a row, so the step takes no sample.
  EXPECT_EQ(first.samples, 0);
  ASSERT_EQ(r.row_count(), 1u);
  EXPECT_EQ(r.row(0), (std::vector<double>{0.0, 1.0}));
  ASSERT_TRUE(r.step(TestStep(flight, test_support::Phase::Rail, 0.3, 1.0)).has_value());
  EXPECT_EQ(times(r), (std::vector<double>{0.0, 0.5, 1.0}));
  // Grid rows 0, 0.5 and 1.0 are used, so the next index is 3, which is time 1.5.
  EXPECT_EQ(r.next_multiple(), 3u);
}

// Steps ending on the grid and off it, each followed by an event at its end, after the events at
// launch: every event time is a row, every grid time up to the end is a row or one rounding from
// one (0.3 and 3 × 0.1), and the times strictly increase, never one rounding apart.
TEST(Recorder, TimesStrictlyIncreaseWithEventsOnAndOffTheGrid) {
  // The ends mix grid times with 0.00127, which lies on none of the grids, and with 2.0 + 1e-12,
  // which lies far more than the tolerance past 2. Intervals 0.1, 0.3 and 0.05 have no exact
  // binary value, so their multiples pick up rounding errors, and 0.3 against 3 × 0.1 is one of
  // these.
  const TestFlight flight;
  const double ends[] = {0.0, 0.00127, 0.3, 0.5, 0.75, 1.0, 1.7, 2.0, 2.0 + 1e-12, 3.1};
  for (const double w : {0.5, 0.25, 0.1, 0.3, 0.05}) {
    Recorder r = make({0}, w);
    r.event(event_at(flight, 0.0));
    r.event(event_at(flight, 0.0));
    for (std::size_t i = 0; i + 1 < std::size(ends); ++i) {
      ASSERT_TRUE(r.step(TestStep(flight, test_support::Phase::Free, ends[i], ends[i + 1])).has_value());
      r.event(event_at(flight, ends[i + 1]));
    }
    const std::vector<double> t = times(r);
    for (std::size_t k = 1; k < t.size(); ++k) {
      // The gap must exceed the tolerance relative to the later time, so two rows one rounding
      // apart fail the test as well as repeated or backward times.
      ASSERT_GT(t[k] - t[k - 1], same_row * t[k]) << "interval " << w << ", row " << k;
    }
    for (const double end : ends) {
      EXPECT_NE(std::find(t.begin(), t.end(), end), t.end()) << "interval " << w << ", event at " << end;
    }
    // Grid times are built as k·w, the same way as the recorder's rows. At grid 0 the tolerance is
    // zero, so an exact 0 row is needed there.
    for (std::uint64_t k = 0; static_cast<double>(k) * w <= ends[std::size(ends) - 1]; ++k) {
      const double grid = static_cast<double>(k) * w;
      const auto near = [&](double row) { return std::abs(row - grid) <= same_row * grid; };
      EXPECT_NE(std::find_if(t.begin(), t.end(), near), t.end()) << "interval " << w << ", grid " << grid;
    }
  }
}

// A grid time k·w and an event at the same round time, each rounded its own way, are one row,
// whichever comes first; the first recorded stays. A time a few more units away is a row of its
// own.
TEST(Recorder, TimesOneRoundingApartAreOneRow) {
  const TestFlight flight;
  // Steps t up by n representable doubles toward infinity.
  const auto ulps_after = [](double t, int n) {
    for (int i = 0; i < n; ++i) t = std::nextafter(t, inf);
    return t;
  };
  {
    // 165 × 0.01 is 1.6500000000000001: the event at 1.65 ends the step before it.
    ASSERT_GT(165 * 0.01, 1.65);
    Recorder r = make({0}, 0.01);
    ASSERT_TRUE(r.step(TestStep(flight, test_support::Phase::Free, 1.6, 1.65)).has_value());
    r.event(event_at(flight, 1.65));
    ASSERT_TRUE(r.step(TestStep(flight, test_support::Phase::Free, 1.65, 1.675)).has_value());
    const std::vector<double> t = times(r);
    // The grid row at 165 × 0.01 falls within the tolerance of the event row at 1.65 that came
    // first, so only the event row stays. 168 × 0.01 lies past the step's end of 1.675.
    EXPECT_EQ(std::vector<double>(t.end() - 3, t.end()), (std::vector<double>{1.65, 166 * 0.01, 167 * 0.01}));
  }
  // same_row × 2 is 16ε and one unit in the last place at 2 is 2ε, so 8 units land exactly on the
  // limit, which still counts as one row, and 9 units are over it.
  for (const int ulps : {1, 4, 8, 9, 16}) {
    // The grid row at 2 first, then an event just after it.
    Recorder r = make({0}, 0.5);
    ASSERT_TRUE(r.step(TestStep(flight, test_support::Phase::Free, 1.8, 2.0)).has_value());
    const double event = ulps_after(2.0, ulps);
    r.event(event_at(flight, event));
    // Eight units in the last place of 2 is the tolerance.
    const std::vector<double> expected =
        ulps <= 8 ? std::vector<double>{2.0} : std::vector<double>{2.0, event};
    EXPECT_EQ(times(r), expected) << ulps;
  }
}

TEST(Recorder, GridTimesAreMultiplesNotSums) {
  const TestFlight flight;
  Recorder r = make({0}, 0.1);
  const TestStep s(flight, test_support::Phase::Free, 0.0, 1000.0);
  ASSERT_TRUE(r.step(s).has_value());
  ASSERT_EQ(r.row_count(), 10001u);
  const auto t = r.column(0);
  for (std::size_t k = 0; k < t.size(); ++k) ASSERT_EQ(t[k], static_cast<double>(k) * 0.1) << k;
}

// 1e300 / 0.001 is an index of about 1e303, far past what the counter holds, and inf and NaN give
// no index at all. The step fails with the interval's domain error and writes no row.
TEST(Recorder, GridIndexBeyondTheCounterFailsTheStep) {
  const TestFlight flight;
  for (const double start : {1e300, inf, quiet_nan}) {
    Recorder r = make({0}, 0.001);
    const TestStep s(flight, test_support::Phase::Free, start, start);
    const auto result = r.step(s);
    ASSERT_FALSE(result.has_value()) << start;
    EXPECT_EQ(result.error().to_string(), "recorder interval is outside its domain: 0.001");
    EXPECT_EQ(r.row_count(), 0u);
  }
}

// With no interval the rows are the step boundaries, each recorded once, even though an event also
// lands on every step's end.
TEST(Recorder, EveryStepWithoutInterval) {
  const TestFlight flight;
  Recorder r = make({0}, std::nullopt);
  const double ends[] = {0.0, 0.1, 0.25, 0.7, 1.0};
  for (std::size_t i = 0; i + 1 < std::size(ends); ++i) {
    const TestStep s(flight, test_support::Phase::Rail, ends[i], ends[i + 1]);
    ASSERT_TRUE(r.step(s).has_value());
    r.event(event_at(flight, ends[i + 1]));
  }
  EXPECT_EQ(times(r), (std::vector<double>{0.0, 0.1, 0.25, 0.7, 1.0}));
}

// Samples after 0.6 fail, so the 0.25 s grid records 0, 0.25 and 0.5 and then stops at 0.75. The
// step returns the sample's error, and the rows already written stay.
TEST(Recorder, FailingSampleKeepsTheRowsBefore) {
  TestFlight flight;
  flight.sample = [](double t) -> std::expected<Sample, SimError> {
    if (t > 0.6) return std::unexpected(SimError::domain("attitude quaternion norm", 0));
    Sample s;
    s.time_s = t;
    return s;
  };
  Recorder r = make({0}, 0.25);
  const TestStep s(flight, test_support::Phase::Free, 0.0, 1.0);
  const auto result = r.step(s);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_string(), "attitude quaternion norm is outside its domain: 0");
  EXPECT_EQ(times(r), (std::vector<double>{0.0, 0.25, 0.5}));
}

// Every field different, so that each channel shows it reads its own.
Sample distinct_sample() {
  // The attitude (0.5, 0.5, 0.5, 0.5) already has unit norm, so normalising it leaves the expected
  // 0.5 values unchanged. cg_velocity_enu_m_s has no channel, so its negative values appear in no
  // row.
  Sample s;
  s.time_s = 1.5;
  s.state.position_enu_m = {2, 3, 4};
  s.state.velocity_enu_m_s = {5, 6, 7};
  s.state.attitude = {0.5, 0.5, 0.5, 0.5};
  s.state.body_rate_rad_s = {8, 9, 10};
  s.cg_enu_m = {11, 12, 13};
  s.cg_velocity_enu_m_s = {-1, -2, -3};
  s.height_above_ground_m = 14;
  s.vertical_speed_m_s = 15;
  s.acceleration_enu_m_s2 = {16, 17, 18};
  s.airspeed_m_s = 19;
  s.mach = 20;
  s.angle_of_attack_rad = 21;
  s.dynamic_pressure_pa = 22;
  s.axial_coefficient = 23;
  s.thrust_n = 24;
  s.mass_kg = 25;
  s.recovery_drag_area_m2 = 26;
  return s;
}

TEST(Recorder, AllChannelsInOrder) {
  Recorder r = make(every_channel(), std::nullopt);
  const std::vector<std::string> names = {"time_s",
                                          "position_east_m",
                                          "position_north_m",
                                          "position_up_m",
                                          "velocity_east_m_s",
                                          "velocity_north_m_s",
                                          "velocity_up_m_s",
                                          "attitude_w",
                                          "attitude_x",
                                          "attitude_y",
                                          "attitude_z",
                                          "body_rate_x_rad_s",
                                          "body_rate_y_rad_s",
                                          "body_rate_z_rad_s",
                                          "cg_east_m",
                                          "cg_north_m",
                                          "cg_up_m",
                                          "height_above_ground_m",
                                          "vertical_speed_m_s",
                                          "acceleration_east_m_s2",
                                          "acceleration_north_m_s2",
                                          "acceleration_up_m_s2",
                                          "airspeed_m_s",
                                          "mach",
                                          "angle_of_attack_rad",
                                          "dynamic_pressure_pa",
                                          "axial_coefficient",
                                          "thrust_n",
                                          "mass_kg",
                                          "recovery_drag_area_m2"};
  // The 30 columns come from 17 channels, numbered 0 to 16 in this order: time, position (3),
  // velocity (3), attitude (4), body rate (3), cg (3), height, vertical speed, acceleration (3),
  // airspeed, mach, angle of attack, dynamic pressure, axial coefficient, thrust, mass and drag
  // area.
  EXPECT_EQ(r.columns(), names);
  EXPECT_EQ(r.column_count(), 30u);
  r.record(distinct_sample());
  EXPECT_EQ(r.row(0), (std::vector<double>{1.5, 2,  3,  4,  5,  6,  7,  0.5, 0.5, 0.5, 0.5, 8,  9,  10, 11,
                                           12,  13, 14, 15, 16, 17, 18, 19,  20,  21,  22,  23, 24, 25, 26}));
}

// The widths a channel's columns, its recorded values and the counts derived from value_count
// give must agree, for a channel added later too.
TEST(Recorder, EachChannelRecordsAsManyValuesAsItNamesColumns) {
  // Summing the widths over all_channels must give max_columns, so a new channel has to update
  // value_count, its column names, its values and that constant together.
  std::size_t columns = 0;
  for (const std::uint8_t channel : all_channels) {
    SCOPED_TRACE(static_cast<int>(channel));
    Recorder r = make({channel}, std::nullopt);
    r.record(distinct_sample());
    const std::size_t width = value_count(static_cast<Channel>(channel));
    EXPECT_EQ(r.columns().size(), width);
    EXPECT_EQ(r.row(0).size(), width);
    columns += width;
  }
  EXPECT_EQ(columns, max_columns);
}

TEST(Recorder, ChannelsInTheCallersOrderAndNone) {
  // Channel 10 is mach and 0 is time, and the columns follow the list order rather than channel
  // numbers.
  Recorder r = make({10, 0}, std::nullopt);
  EXPECT_EQ(r.columns(), (std::vector<std::string>{"mach", "time_s"}));
  r.record(distinct_sample());
  EXPECT_EQ(r.row(0), (std::vector<double>{20, 1.5}));

  // With no channels the recorder still counts rows, and each row is empty.
  Recorder none = make({}, std::nullopt);
  none.record(distinct_sample());
  none.record(distinct_sample());
  EXPECT_TRUE(none.columns().empty());
  EXPECT_EQ(none.row_count(), 2u);
  EXPECT_TRUE(none.row(1).empty());
  EXPECT_TRUE(none.column(0).empty());
}

TEST(Recorder, AttitudeRecordedWithUnitNorm) {
  Sample s = distinct_sample();
  // The vector (0.9, 0.3, -0.3, 0.1) has norm 1, so drifted has norm 1.02 and the recorded values
  // should be those four numbers.
  const Eigen::Vector4d drifted(1.02 * 0.9, 1.02 * 0.3, -1.02 * 0.3, 1.02 * 0.1);
  s.state.attitude = drifted;
  Recorder r = make({3}, std::nullopt);
  r.record(s);
  const std::vector<double> q = r.row(0);
  ASSERT_EQ(q.size(), 4u);
  EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-15);
  const double n = drifted.norm();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], drifted[i] / n, 1e-16);
  EXPECT_EQ(s.state.attitude, drifted);  // the sample keeps the drift
}

// Counts what it is shown, and fails a step when told to.
class CountingObserver final : public Observer {
 public:
  // Counts the call before failing, so a failed step is still counted.
  std::expected<void, SimError> step(const FlightStep&) override {
    ++steps;
    if (fail) return std::unexpected(SimError::Unsupported{"a failing observer"});
    return {};
  }
  void event(const flight::FlightEvent&) override { ++events; }
  int steps = 0;
  int events = 0;
  bool fail = false;
};

// The pair runs the metrics' step before the other observer's. When the other fails, the metrics
// have already counted the step, and when the metrics fail, the other observer is not called.
// Events reach both.
TEST(PairObserver, MetricsFirstAndTheirFailureEndsTheStep) {
  TestFlight flight;
  bool broken = false;
  flight.sample = [&broken](double t) -> std::expected<Sample, SimError> {
    if (broken) return std::unexpected(SimError::domain("attitude quaternion norm", 0));
    Sample s;
    s.time_s = t;
    s.vertical_speed_m_s = 1;
    return s;
  };
  metrics::FlightMetrics metrics;
  CountingObserver other;
  PairObserver pair(metrics, other);

  ASSERT_TRUE(pair.step(TestStep(flight, test_support::Phase::Rail, 0, 0.1)).has_value());
  EXPECT_EQ(metrics.steps_seen(), 1u);
  EXPECT_EQ(other.steps, 1);

  other.fail = true;
  auto result = pair.step(TestStep(flight, test_support::Phase::Rail, 0.1, 0.2));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_string(), "unsupported: a failing observer");
  // The metrics saw the step even though the other observer made it fail.
  EXPECT_EQ(metrics.steps_seen(), 2u);

  other.fail = false;
  broken = true;
  result = pair.step(TestStep(flight, test_support::Phase::Rail, 0.2, 0.3));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().to_string(), "attitude quaternion norm is outside its domain: 0");
  EXPECT_EQ(other.steps, 2);  // never saw the step the metrics failed

  // The apogee event sets the metrics' flag and is counted by the other observer.
  pair.event(event_at(TestFlight{}, 0.3));
  EXPECT_TRUE(metrics.apogee_passed());
  EXPECT_EQ(other.events, 1);

  NullObserver nothing;
  // The null observer accepts any step.
  EXPECT_TRUE(nothing.step(TestStep(flight, test_support::Phase::Rail, 0, 1)).has_value());
}

}  // namespace
}  // namespace qel_sim::recorder
