/*
 * Tests the stability and flight metrics. They cover the tolerant rule that decides when a new
 * margin replaces a kept minimum, and margins computed from real aero models, including the
 * weakest margin over roll and the reuse of lifts across centres of gravity. Most tests drive
 * FlightMetrics one TestStep at a time over analytic sample and stability functions, so that each
 * peak's time and value are known exactly. Each step reports how many samples and stabilities it
 * evaluated, which shows when a search ran or a start was reused. summary() then combines the
 * watched peaks with a FlightResult, after checking that the result's accepted steps and end time
 * match the steps the metrics saw.
 */
#include "qel_sim/metrics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "flight_step.hpp"
#include "qel_aero/model_support.hpp"
#include "qel_core/earth.hpp"
#include "support/allocations.hpp"
#include "support/design.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_sim::metrics {
namespace {

using flight::EventKind;
using flight::FlightEvent;
using flight::FlightResult;
using flight::Termination;
using qel_aero::model::AeroModel;
using qel_aero::model::Flow;
using qel_aero::test_support::model_of;
using recorder::Sample;
using test_support::Phase;
using test_support::TestFlight;
using test_support::TestStep;

constexpr double pi = std::numbers::pi;
using support::quiet_nan;
// Fixed prefix of the error summary() returns when the result does not match the steps watched.
// The tests append the count the metrics saw.
const std::string steps_message =
    "steps this watcher saw (it must watch each step of the flight it sums up, and be cleared "
    "before another) is outside its domain: ";

// ---- The margin minimum rule ----

TEST(LowerMargin, ToleranceSignAndNaN) {
  // kept is the current minimum (none if absent), candidate is the new margin, and replaces is
  // whether lower_margin should take the candidate.
  struct Case {
    std::optional<double> kept;
    double candidate;
    bool replaces;
  };
  // The rule these cases pin down: an empty slot takes anything, even NaN. A kept NaN is never
  // replaced, and a NaN candidate never replaces a kept value. A candidate that turns the sign
  // from non-negative to negative always replaces. Otherwise the candidate must be lower by more
  // than a tolerance of at least 1e-12 absolute and 1e-12 relative. For example, at 2 the
  // tolerance is 2e-12, so 2 - 1e-12 stays out and 2 - 3e-12 comes in.
  const Case cases[] = {
      {std::nullopt, 3, true},
      {std::nullopt, quiet_nan, true},
      {2, 1.9, true},
      {2, 2 - 1e-12, false},  // within 1e-12 relative of 2
      {2, 2 - 3e-12, true},
      {0.5, 0.5 - 0.9e-12, false},  // the tolerance is at least absolute
      {0.5, 0.5 - 1.1e-12, true},
      {0, -1e-13, true},        // turns the sign
      {-1, -1 - 1e-13, false},  // both negative: the tolerance holds
      {-0.0, -1e-300, true},
      {1e-13, -1e-14, true},
      {quiet_nan, -5, false},  // a kept NaN stays
      {2, quiet_nan, false},
      {2, 2, false},
      {2, 3, false},
  };
  for (const auto& c : cases) {
    // Only the kept value matters to the rule, so the peak's time and height are zero.
    const std::optional<Peak> kept = c.kept ? std::optional<Peak>(Peak{*c.kept, 0, 0}) : std::nullopt;
    EXPECT_EQ(lower_margin(kept, c.candidate), c.replaces)
        << (c.kept ? *c.kept : -999) << " <- " << c.candidate;
  }
}

// ---- Margins of real models ----

namespace design = qel_design;
using support::component;
using support::nose;
using support::rocket;
using support::stage;
using support::transition;
using support::tube;

// Sums the magnitude of every component's normal force slope. This is the figure margin reports as
// slope_magnitude_sum_per_rad, so canceling components show up as a sum much larger than the net
// slope.
double slope_sum_of_list(const AeroModel& model, const Flow& flow) {
  double sum = 0;
  const auto list = model.components(flow);
  for (const auto& c : *list) sum += std::fabs(c.terms.normal_slope);
  return sum;
}

// For a model that does not roll, margin reproduces the normal force terms exactly. The margin is
// (cp - x_cg)/d in calibers, so a centre of pressure 0.2 m aft of the cg with d = 0.1 m gives 2
// cal. The moment slope is the slope moment taken about the cg, negated and divided by d.
TEST(Margin, SignsAndFiguresOfAStableRocket) {
  const AeroModel model = model_of(support::rockets::aero_reference());
  ASSERT_FALSE(model.rolls());
  const double d = model.reference_diameter_m();
  const double x_cg = 0.6;
  for (const double mach : {0.0, 0.3, 0.8, 1.5}) {
    const Flow flow{mach, 0, 0};
    const auto m = margin(model, flow, x_cg);
    ASSERT_TRUE(m.has_value()) << m.error().to_string();
    const auto terms = *model.normal_force(flow);
    ASSERT_TRUE(m->margin_cal && m->cp_station_m);
    EXPECT_EQ(*m->cp_station_m, terms.cp_station_m);
    EXPECT_EQ(*m->margin_cal, (terms.cp_station_m - x_cg) / d);
    EXPECT_GT(*m->margin_cal, 0) << mach;  // centre of pressure aft of the centre of gravity
    EXPECT_LT(m->pitch_moment_slope_per_rad, 0) << mach;
    EXPECT_EQ(m->pitch_moment_slope_per_rad, -(terms.slope_moment_m - x_cg * terms.normal_slope) / d);
    EXPECT_EQ(m->normal_force_slope_per_rad, terms.normal_slope);
    EXPECT_EQ(m->slope_magnitude_sum_per_rad, slope_sum_of_list(model, flow));
    EXPECT_EQ(m->mach, mach);

    // Without roll dependence the weakest is the margin at roll 0.
    const auto weakest = weakest_margin(model, mach, x_cg);
    ASSERT_TRUE(weakest.has_value());
    EXPECT_EQ(*weakest, *m);
    EXPECT_EQ(weakest->roll_rad, 0);
  }
}

// A margin and centre of pressure are given only when the net normal slope is positive and,
// multiplied by the square root of ten, still reaches the sum of magnitudes. For example, a net
// slope of 1 against a magnitude sum of 4 leaves both absent, while the slopes themselves are
// still reported.
TEST(Margin, DefinedOnlyWhereTheComponentsDoNotCancel) {
  struct Case {
    std::string name;
    design::tree::Rocket rocket;
    bool defined;
  };
  const Case cases[] = {
      {"nose alone", rocket({stage("s", {component("nose", nose(0.3, 0.04))})}), true},
      // The boattail's negative slope takes nearly all of the nose's: CNα·√10 < Σ|CNα|.
      {"deep boattail",
       rocket({stage("s", {component("nose", nose(0.3, 0.04)), component("body", tube(0.5, 0.04)),
                           component("boattail", transition(0.3, 0.04, 0.01))})}),
       false},
  };
  for (const auto& c : cases) {
    const AeroModel model = model_of(c.rocket);
    const auto m = margin(model, {0.5, 0, 0}, 0.2);
    ASSERT_TRUE(m.has_value()) << c.name;
    EXPECT_EQ(m->margin_cal.has_value(), c.defined) << c.name;
    EXPECT_EQ(m->cp_station_m.has_value(), c.defined) << c.name;
    const double n = m->normal_force_slope_per_rad;
    EXPECT_EQ(c.defined, n > 0 && n * 3.1622776601683795 >= m->slope_magnitude_sum_per_rad) << c.name;
  }
}

// The normal force's Mach range is half open, so Mach 5 itself fails, and so does NaN. Both margin
// and weakest_margin return the aero error unchanged instead of a margin.
TEST(Margin, QueryFailuresPassedUp) {
  const AeroModel model = model_of(support::rockets::aero_reference());
  const auto m = margin(model, {5, 0, 0}, 0.5);
  ASSERT_FALSE(m.has_value());
  EXPECT_TRUE(m.error().is<SimError::Aero>());
  EXPECT_EQ(m.error().to_string(), "Mach 5 is outside the normal force's range [0, 5)");
  const auto w = weakest_margin(model, quiet_nan, 0.5);
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().to_string(), "Mach NaN is outside the normal force's range [0, 5)");
}

// With two fins the model rolls. The weakest margin must lie at a roll in [0, π), be the same as
// margin evaluated at that roll, and be no higher than the margin at any whole degree (allowing
// 1e-9).
TEST(WeakestMargin, TwoFinsNoRollOnASweepIsWeaker) {
  const AeroModel model = model_of(support::rockets::aero_reference_two_fins());
  ASSERT_TRUE(model.rolls());
  for (const double mach : {0.0, 0.5, 0.9}) {
    // The lifts hold whatever the centre of gravity: made once, they serve both.
    const auto lifts = margin_lifts(model, mach);
    ASSERT_TRUE(lifts.has_value()) << lifts.error().to_string();
    EXPECT_GT(lifts->candidate_count, 0u);
    for (const double x_cg : {0.5, 0.8}) {
      const auto weakest = weakest_margin(model, mach, x_cg);
      ASSERT_TRUE(weakest.has_value()) << weakest.error().to_string();
      // Lifts made once per Mach and reused for another cg give the same weakest margin as
      // building them afresh.
      EXPECT_EQ(weakest_margin(model, *lifts, x_cg), *weakest);
      ASSERT_TRUE(weakest->margin_cal);
      EXPECT_GE(weakest->roll_rad, 0);
      EXPECT_LT(weakest->roll_rad, pi);
      EXPECT_EQ(*weakest, *margin(model, {mach, 0, weakest->roll_rad}, x_cg));
      double highest = -1e300;
      for (int degree = 0; degree < 360; ++degree) {
        const auto m = margin(model, {mach, 0, degree * pi / 180.0}, x_cg);
        ASSERT_TRUE(m.has_value() && m->margin_cal);
        EXPECT_GE(*m->margin_cal, *weakest->margin_cal - 1e-9) << mach << " at " << degree;
        highest = std::max(highest, *m->margin_cal);
      }
      // Checks that the roll sweep is meaningful: over 0.1 cal between best and worst, and the
      // weakest at least 0.01 cal below roll 0.
      EXPECT_GT(highest - *weakest->margin_cal, 0.1);  // the roll matters
      EXPECT_LT(*weakest->margin_cal, *margin(model, {mach, 0, 0}, x_cg)->margin_cal - 0.01);
    }
  }
}

// The arguments are read as time, height, dynamic pressure, cg station and Mach. The static margin
// is the weakest at Mach 0, the flight margin the weakest at the given Mach 0.6, and the overload
// taking Mach-0 lifts gives the same result.
TEST(Stability, BothMarginsAtTheirMach) {
  const AeroModel model = model_of(support::rockets::aero_reference_two_fins());
  const auto s = stability(model, 4.5, 300, 2000, 0.7, 0.6);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->static_margin, *weakest_margin(model, 0, 0.7));
  EXPECT_EQ(s->flight_margin, *weakest_margin(model, 0.6, 0.7));
  EXPECT_EQ(stability(model, *margin_lifts(model, 0), 4.5, 300, 2000, 0.7, 0.6), s);
  EXPECT_EQ(s->reference_diameter_m, model.reference_diameter_m());
  EXPECT_EQ(
      (std::vector<double>{s->time_s, s->height_above_ground_m, s->dynamic_pressure_pa, s->cg_station_m}),
      (std::vector<double>{4.5, 300, 2000, 0.7}));
}

// ---- The observer over test steps ----

Sample plain_sample(double t) {
  // Height grows 10 m per second, so each expected peak's height is ten times its time, e.g. 12.4
  // at 1.24 s. The vertical speed stays positive, so apogee is never passed.
  Sample s;
  s.time_s = t;
  s.height_above_ground_m = 10 * t;
  s.vertical_speed_m_s = 30;
  s.mass_kg = 1;
  return s;
}

// Only time, height, diameter and the two margins in calibers are set; every other stability
// figure keeps its default.
Stability plain_stability(double t, std::optional<double> static_cal, std::optional<double> flight_cal) {
  Stability s;
  s.time_s = t;
  s.height_above_ground_m = 10 * t;
  s.reference_diameter_m = 0.1;
  s.static_margin.margin_cal = static_cal;
  s.flight_margin.margin_cal = flight_cal;
  return s;
}

// Wraps plain functions into TestFlight's callbacks, which return expected values. Without a
// stability function that callback is left empty.
TestFlight flight_of(std::function<Sample(double)> sample,
                     std::function<Stability(double)> stability = nullptr) {
  TestFlight f;
  f.sample = [sample](double t) { return std::expected<Sample, SimError>(sample(t)); };
  if (stability) {
    f.stability = [stability](double t) { return std::expected<Stability, SimError>(stability(t)); };
  }
  return f;
}

// Runs one TestStep over [t0, t1] in phase p, and copies out how many samples and stabilities the
// step evaluated, so tests can see whether a search ran.
std::expected<void, SimError> fly(FlightMetrics& m, const TestFlight& f, Phase p, double t0, double t1,
                                  int* samples = nullptr, int* stabilities = nullptr) {
  const TestStep step(f, p, t0, t1);
  auto r = m.step(step);
  if (samples) *samples = step.samples;
  if (stabilities) *stabilities = step.stabilities;
  return r;
}

// The speed is a sharp parabola peaking at 100 m/s at 1.2345 s, inside the step [1.23, 1.24]. The
// search must land within 1e-9 relative of that time. The Mach number only rises, so its peak is
// the step's end.
TEST(FlightMetrics, PeakInsideAStepIsFound) {
  const double peak_t = 1.2345;
  const auto f = flight_of([&](double t) {
    Sample s = plain_sample(t);
    s.cg_velocity_enu_m_s = {0, 0, 100 - 4e5 * (t - peak_t) * (t - peak_t)};
    s.mach = 0.2 + 0.01 * t;  // rising: its best is the step's end
    return s;
  });
  FlightMetrics m;
  // Sharp enough that neighbouring times 1e-9 s apart differ in the last digits of the speed.
  ASSERT_TRUE(fly(m, f, Phase::Rail, 1.23, 1.24).has_value());
  ASSERT_TRUE(m.max_speed_m_s());
  EXPECT_NEAR(m.max_speed_m_s()->time_s, peak_t, 1e-9 * peak_t);
  EXPECT_LE(m.max_speed_m_s()->value, 100);
  EXPECT_GE(m.max_speed_m_s()->value, 100 - 3e-14);
  EXPECT_EQ(m.max_speed_m_s()->height_above_ground_m, 10 * m.max_speed_m_s()->time_s);
  EXPECT_EQ(*m.max_mach(), (Peak{0.2 + 0.01 * 1.24, 1.24, 10 * 1.24}));
  // Without a separation there is one vehicle, whose Mach peak is the flight's.
  EXPECT_EQ(m.vehicle_max_mach(), (std::vector<std::optional<Peak>>{m.max_mach()}));
}

// The speed peaks exactly at the step's end. The three points evaluated (start, middle, end)
// already hold the best, so no search runs.
TEST(FlightMetrics, PeakAtTheStepsEndKeepsTheThreePointBest) {
  const auto f = flight_of([](double t) {
    Sample s = plain_sample(t);
    s.cg_velocity_enu_m_s = {0, 50 - (t - 1.5) * (t - 1.5), 0};
    s.acceleration_enu_m_s2 = {3, 4, 0};
    return s;
  });
  FlightMetrics m;
  int samples = 0;
  ASSERT_TRUE(fly(m, f, Phase::Descent, 1.0, 1.5, &samples).has_value());
  EXPECT_EQ(samples, 3);  // no search
  // Speed 50 at 1.5 s, height 15.
  EXPECT_EQ(*m.max_speed_m_s(), (Peak{50, 1.5, 15}));
  // In descent the acceleration goes to its own peak; the earliest of equal values is kept.
  EXPECT_EQ(*m.max_descent_acceleration_m_s2(), (Peak{5, 1.0, 10}));
  EXPECT_FALSE(m.max_acceleration_m_s2());
}

// A result ending at end_s whose accepted steps equal the steps the metrics saw, so the summary's
// consistency check passes.
FlightResult result_of(const FlightMetrics& m, Termination termination, double end_s) {
  FlightResult r;
  r.termination = termination;
  r.stats.accepted_steps = m.steps_seen();
  r.final_sample = plain_sample(end_s);
  return r;
}

// Built once and shared. The dereference assumes the WGS84 construction succeeds for these
// arguments.
const qel_core::earth::Earth& earth() {
  static const auto e = *qel_core::earth::Earth::wgs84(0.6, -1.9, 1200);
  return e;
}

TEST(FlightMetrics, SummingUpAnotherFlightFails) {
  const auto f = flight_of(plain_sample);
  FlightMetrics m;
  ASSERT_TRUE(fly(m, f, Phase::Pad, 0, 1).has_value());
  ASSERT_TRUE(fly(m, f, Phase::Rail, 1, 2).has_value());
  FlightResult r = result_of(m, Termination::TimeCap, 2);
  // The launch height of 0 comes from the first pad sample, plain_sample(0).
  const auto on_rail = m.summary(r, earth());
  ASSERT_TRUE(on_rail.has_value());
  // It never left the rail: no rail exit, no stability there, no margins, no apogee.
  EXPECT_FALSE(on_rail->rail_exit_speed_m_s || on_rail->rail_exit_stability ||
               on_rail->min_static_margin_cal || on_rail->min_flight_margin_cal ||
               on_rail->min_powered_static_margin_cal || on_rail->apogee || on_rail->landing);
  EXPECT_EQ(on_rail->launch_height_m, 0);
  EXPECT_EQ(on_rail->termination, Termination::TimeCap);

  // Whether too many steps are claimed or the end time differs, the summary fails and reports the
  // 2 steps actually watched.
  r.stats.accepted_steps = 3;  // a step the metrics missed
  auto s = m.summary(r, earth());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().to_string(), steps_message + "2");

  r.stats.accepted_steps = 2;  // as many steps, but of a shorter flight
  r.final_sample.time_s = 1.5;
  s = m.summary(r, earth());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().to_string(), steps_message + "2");
}

// Height is 1.25 m above the time, so the pad's first sample gives a launch height of 1.25 and the
// apogee gain is 501.25 - 1.25 = 500.
TEST(FlightMetrics, LaunchHeightApogeeGainAndRailExit) {
  const auto f = flight_of([](double t) {
    Sample s = plain_sample(t);
    s.height_above_ground_m = 1.25 + t;
    return s;
  });
  FlightMetrics m;
  ASSERT_TRUE(fly(m, f, Phase::Pad, 0, 0.5).has_value());
  ASSERT_TRUE(fly(m, f, Phase::Rail, 0.5, 0.7).has_value());
  EXPECT_EQ(m.launch_height_m(), 1.25);

  FlightResult r = result_of(m, Termination::GroundHit, 40);
  Sample exit = plain_sample(0.7);
  exit.cg_velocity_enu_m_s = {3, 4, 12};
  Sample top = plain_sample(12);
  top.height_above_ground_m = 501.25;
  // Only the first rail exit counts. Its speed is |(3,4,12)| = 13 at 0.7 s and height 7, while the
  // later rail exit at 30 s is ignored.
  r.events = {{EventKind::Liftoff{}, plain_sample(0.5)},
              {EventKind::RailExit{}, exit},
              {EventKind::Apogee{}, top},
              {EventKind::RailExit{}, plain_sample(30)}};
  r.final_sample.cg_enu_m = {30, -40, 0.5};
  r.final_sample.cg_velocity_enu_m_s = {0, 3, -4};
  r.final_sample.vertical_speed_m_s = -4;
  const auto s = m.summary(r, earth());
  ASSERT_TRUE(s.has_value()) << s.error().to_string();
  EXPECT_EQ(s->apogee, (Apogee{12, 501.25, 500}));
  EXPECT_EQ(s->rail_exit_speed_m_s, (Peak{13, 0.7, 10 * 0.7}));
  EXPECT_EQ(s->launch_height_m, 1.25);
  // The rail exit stability is taken only at the start of a free step, and no free step was flown.
  EXPECT_FALSE(s->rail_exit_stability);  // never flew free
  EXPECT_FALSE(s->min_static_margin_cal);

  ASSERT_TRUE(s->landing);
  const auto where = *earth().frame().geodetic_from_enu(Eigen::Vector3d(30, -40, 0.5));
  // The landing comes from the final sample. Distance is |(30,-40)| = 50, ground-hit speed
  // |(0,3,-4)| = 5, descent rate 4 from the -4 m/s vertical speed, and the position is converted
  // to degrees.
  const Landing expected{std::nullopt,
                         40,
                         where.latitude_rad * 57.29577951308232,
                         where.longitude_rad * 57.29577951308232,
                         30,
                         -40,
                         50,
                         5,
                         4};
  EXPECT_EQ(*s->landing, expected);
  EXPECT_EQ(s->nose_landing(), expected);
}

TEST(FlightMetrics, ApogeeAndNoseLandingFromBodyZeroAfterASeparation) {
  const auto f = flight_of(plain_sample);
  FlightMetrics m;
  ASSERT_TRUE(fly(m, f, Phase::Rail, 0, 0.2).has_value());
  FlightResult r = result_of(m, Termination::Separated, 0.2);
  r.events = {{EventKind::Separation{}, plain_sample(0.2)}};
  // Builds a body that reaches apogee at apogee_s at 100 m per second of time, and lands 60 s
  // later at an east offset of ten times its number.
  const auto body = [](std::size_t number, double apogee_s) {
    recovery::BodyFlight b;
    b.body = number;
    recovery::BodySample top;
    top.time_s = apogee_s;
    top.height_above_ground_m = 100 * apogee_s;
    b.events = {{EventKind::Trigger{0}, top}, {EventKind::Apogee{}, top}};
    b.final_sample.time_s = 60 + apogee_s;
    b.final_sample.cg_enu_m = {number * 10.0, 0, 0};
    b.final_sample.vertical_speed_m_s = -5;
    return b;
  };
  recovery::BodyFlight aloft = body(2, 3);
  aloft.termination = Termination::TimeCap;
  r.bodies = {body(1, 4), aloft, body(0, 9)};
  const auto s = m.summary(r, earth());
  ASSERT_TRUE(s.has_value()) << s.error().to_string();
  // After a separation, the apogee is body 0's (9 s, 900 m). The gain is 900 because the launch
  // height from the rail's first sample is 0.
  EXPECT_EQ(s->apogee, (Apogee{9, 900, 900}));
  EXPECT_FALSE(s->landing);
  // Landings are listed in the order of the bodies, skipping any body that did not end on the
  // ground. The nose landing is the entry for body 0.
  ASSERT_EQ(s->body_landings.size(), 2u);  // body 2 did not land
  EXPECT_EQ(s->body_landings[0].body, std::size_t{1});
  EXPECT_EQ(s->body_landings[1], *Landing::at(0, r.bodies[2].final_sample, earth()));
  EXPECT_EQ(s->nose_landing(), s->body_landings[1]);
  EXPECT_EQ(s->body_landings[1].descent_rate_m_s, 5);

  // Ended some other way, the flight's separation does not lend it body 0's apogee.
  r.termination = Termination::TimeCap;
  EXPECT_FALSE(m.summary(r, earth())->apogee);
}

TEST(FlightMetrics, MarginsFoundInsideStepsAndReusedAcrossThem) {
  // The static margin dips inside the second free step; the flight margin falls all along.
  const auto f = flight_of(plain_sample, [](double t) {
    return plain_stability(t, 2 + 400 * (t - 1.37) * (t - 1.37), 3 - 0.1 * t);
  });
  FlightMetrics m;
  int stabilities = 0;
  ASSERT_TRUE(fly(m, f, Phase::Rail, 0.5, 1.0).has_value());
  ASSERT_TRUE(fly(m, f, Phase::Free, 1.0, 1.2, nullptr, &stabilities).has_value());
  // The first free step evaluates its start, middle and end, and its start becomes the rail exit
  // stability.
  EXPECT_EQ(stabilities, 3);
  EXPECT_EQ(m.rail_exit_stability(), *f.stability(1.0));
  EXPECT_EQ(m.free_flight_start_s(), 1.0);
  ASSERT_TRUE(fly(m, f, Phase::Free, 1.2, 1.5, nullptr, &stabilities).has_value());
  EXPECT_GT(stabilities, 2);  // the start reused, and a search inside
  ASSERT_TRUE(fly(m, f, Phase::Free, 1.5, 1.6, nullptr, &stabilities).has_value());
  // The start is reused from the previous step's end. Both minima lie at the ends, so no search
  // adds evaluations.
  EXPECT_EQ(stabilities, 2);

  ASSERT_TRUE(m.min_static_margin_cal());
  EXPECT_NEAR(m.min_static_margin_cal()->time_s, 1.37, 1e-8);
  EXPECT_NEAR(m.min_static_margin_cal()->value, 2, 1e-15);
  // 3 - 0.16 at 1.6 s, height 16.
  EXPECT_EQ(*m.min_flight_margin_cal(), (Peak{3 - 0.1 * 1.6, 1.6, 16}));
  EXPECT_EQ(m.last_stability(), *f.stability(1.6));
  EXPECT_EQ(m.rail_exit_stability(), *f.stability(1.0));  // only the first free step's start
  EXPECT_FALSE(m.min_powered_static_margin_cal());        // no thrust
}

// A separation makes the next step evaluate its start again instead of reusing the previous end.
// It also opens a new vehicle entry for Mach peaks; the flag clears once a step has run.
TEST(FlightMetrics, SeparationEvaluatesTheStartAfreshAndOpensAVehicle) {
  const auto f = flight_of(
      [](double t) {
        Sample s = plain_sample(t);
        s.mach = t < 2 ? 0.5 : 0.3;
        return s;
      },
      [](double t) { return plain_stability(t, 1, 1); });
  FlightMetrics m;
  int stabilities = 0;
  ASSERT_TRUE(fly(m, f, Phase::Free, 1.0, 1.5).has_value());
  m.event({EventKind::Separation{}, plain_sample(1.5)});
  EXPECT_TRUE(m.separated());
  ASSERT_TRUE(fly(m, f, Phase::Free, 2.0, 2.5, nullptr, &stabilities).has_value());
  EXPECT_EQ(stabilities, 3);
  EXPECT_FALSE(m.separated());
  EXPECT_FALSE(m.rail_exit_stability());  // no rail flown
  // Equal Mach values keep the earliest time: 0.5 from 1.0 s for the launch stack, and 0.3 from
  // 2.0 s for the new vehicle.
  EXPECT_EQ(m.vehicle_max_mach(), (std::vector<std::optional<Peak>>{Peak{0.5, 1.0, 10}, Peak{0.3, 2.0, 20}}));

  // A separation seen before any step still gives the launch stack its entry.
  FlightMetrics early;
  early.event({EventKind::Separation{}, plain_sample(0)});
  EXPECT_EQ(early.vehicle_max_mach().size(), 2u);
}

TEST(FlightMetrics, PoweredMarginKeepsANaNAndMomentsWhereNoMargin) {
  struct Point {
    std::optional<double> cal;
    double moment;
  };
  // Static margins and moment slopes by time; thrust until 3 s.
  const auto f = flight_of(
      [](double t) {
        Sample s = plain_sample(t);
        s.thrust_n = t < 3 ? 100 : 0;
        return s;
      },
      [](double t) {
        Stability s = plain_stability(t, 1.5, 1.5);
        if (t == 1.25) s.static_margin.margin_cal = quiet_nan;
        if (t == 2.0) s.static_margin.margin_cal = -5.0;
        if (t >= 2.5 && t <= 3.0) s.static_margin.margin_cal.reset();
        s.static_margin.pitch_moment_slope_per_rad = t;
        return s;
      });
  FlightMetrics m;
  ASSERT_TRUE(fly(m, f, Phase::Free, 1.0, 1.5).has_value());
  ASSERT_TRUE(m.min_powered_static_margin_cal());
  // The NaN met mid-step at 1.25 s is kept as the powered minimum.
  EXPECT_TRUE(std::isnan(m.min_powered_static_margin_cal()->value));
  EXPECT_EQ(m.min_powered_static_margin_cal()->time_s, 1.25);
  ASSERT_TRUE(fly(m, f, Phase::Free, 1.5, 2.5).has_value());
  // The kept NaN is not replaced by -5, though the plain static minimum does take -5.
  EXPECT_TRUE(std::isnan(m.min_powered_static_margin_cal()->value));
  EXPECT_EQ(m.min_static_margin_cal()->value, -5);
  // Moment slopes are tracked only where the margin is absent. The step's end at 2.5 s is such a
  // point, giving 2.5 at height 25.
  EXPECT_EQ(*m.max_powered_moment_slope_per_rad(), (Peak{2.5, 2.5, 25}));
  // The step's middle, 3.0 s, has no thrust, so this step adds nothing to the powered figures.
  ASSERT_TRUE(fly(m, f, Phase::Free, 2.5, 3.5).has_value());  // unpowered: middle thrust 0
  EXPECT_EQ(*m.max_powered_moment_slope_per_rad(), (Peak{2.5, 2.5, 25}));

  // Without a NaN the step's lowest counts, by the minimum rule.
  FlightMetrics clean;
  const auto g = flight_of(
      [](double t) {
        Sample s = plain_sample(t);
        s.thrust_n = 10;
        return s;
      },
      [](double t) { return plain_stability(t, 2 - t, 2); });
  // The margin 2 - t is lowest at the step's end: 1 at 1 s, height 10. No point lacks a margin, so
  // no moment slope is kept.
  ASSERT_TRUE(fly(clean, g, Phase::Free, 0.5, 1.0).has_value());
  EXPECT_EQ(*clean.min_powered_static_margin_cal(), (Peak{1, 1, 10}));
  EXPECT_FALSE(clean.max_powered_moment_slope_per_rad());
}

TEST(FlightMetrics, AngleOfAttackCountsOnlyWhereItMatters) {
  // α is largest early and while the air is thin; it counts from 1 s after free flight began
  // and only while the normal force at 15° reaches a fifth of the weight.
  const double cna = 10, d = 0.1, mass = 2;
  const double area = pi * (d * d) / 4.0;
  const double q_enough = 0.2 * 9.80665 * mass / (cna * area * 0.2617993877991494);
  const auto f = flight_of(
      [&](double t) {
        Sample s = plain_sample(t);
        s.mass_kg = mass;
        s.angle_of_attack_rad = t <= 2 ? 0.5 : t < 3 ? 0.4 : 0.1 + 0.01 * t;
        s.dynamic_pressure_pa = t > 2 && t < 3 ? q_enough * 0.99 : q_enough * 1.01;
        return s;
      },
      [&](double t) {
        Stability s = plain_stability(t, 1, 1);
        s.flight_margin.normal_force_slope_per_rad = cna;
        s.reference_diameter_m = d;
        return s;
      });
  FlightMetrics m;
  ASSERT_TRUE(fly(m, f, Phase::Free, 1.0, 2.0).has_value());
  // Free flight began at 1.0 s, so every point of [1, 2] falls within the first second, the
  // endpoint included.
  EXPECT_FALSE(m.max_angle_of_attack_rad());  // within the first second (2.0 is exactly 1 s)
  ASSERT_TRUE(fly(m, f, Phase::Free, 2.0, 3.0).has_value());
  // 0.4 at 2.5 s came with too little normal force.
  EXPECT_EQ(*m.max_angle_of_attack_rad(), (Peak{0.1 + 0.01 * 3.0, 3.0, 30}));
  // The angle rises through [3, 4] with enough dynamic pressure, so its end, 0.14 at 4 s, takes
  // over.
  ASSERT_TRUE(fly(m, f, Phase::Free, 3.0, 4.0).has_value());
  EXPECT_EQ(*m.max_angle_of_attack_rad(), (Peak{0.1 + 0.01 * 4.0, 4.0, 40}));
}

// A negative vertical speed marks apogee as passed, after which no stability is evaluated.
TEST(FlightMetrics, AfterApogeeNoMarginsAreEvaluated) {
  const auto f = flight_of([](double t) {
    Sample s = plain_sample(t);
    s.vertical_speed_m_s = -1;
    return s;
  });
  FlightMetrics m;
  int stabilities = 0;
  ASSERT_TRUE(fly(m, f, Phase::Free, 5, 6, nullptr, &stabilities).has_value());
  EXPECT_TRUE(m.apogee_passed());
  EXPECT_EQ(stabilities, 0);
  EXPECT_FALSE(m.launch_height_m());  // the first step was not on the pad or rail

  FlightMetrics climbing;
  ASSERT_TRUE(fly(climbing, flight_of(plain_sample), Phase::Free, 5, 6).has_value());
  // An apogee event marks apogee as passed on its own, so the next step evaluates no stability
  // either.
  climbing.event({EventKind::Apogee{}, plain_sample(6)});
  ASSERT_TRUE(fly(climbing, flight_of(plain_sample), Phase::Free, 6, 7, nullptr, &stabilities).has_value());
  EXPECT_EQ(stabilities, 0);
}

TEST(FlightMetrics, StepsAndMarginsAllocateNothing) {
  const AeroModel model = model_of(support::rockets::aero_reference_two_fins());
  // A climb whose Mach number peaks inside a step, so that a search runs too.
  const auto f = flight_of(
      [](double t) {
        Sample s = plain_sample(t);
        s.mach = 0.8 - 0.1 * (t - 2.05) * (t - 2.05);
        s.thrust_n = t < 2 ? 50 : 0;
        return s;
      },
      [&model](double t) {
        return *stability(model, t, 10 * t, 1000, 0.7, 0.8 - 0.1 * (t - 2.05) * (t - 2.05));
      });
  FlightMetrics m;
  // The first step adds the vehicle entry, which may allocate, so the allocation count is read
  // only afterwards.
  ASSERT_TRUE(fly(m, f, Phase::Rail, 0.0, 0.1).has_value());  // the first step adds a vehicle
  const std::size_t before = support::allocations.load();
  // 39 free steps, including the one over [2.0, 2.1] where the Mach peak at 2.05 needs a search,
  // must leave the global allocation count unchanged, as must a fresh weakest_margin.
  for (int i = 1; i < 40; ++i) {
    ASSERT_TRUE(fly(m, f, Phase::Free, 0.1 * i, 0.1 * (i + 1)).has_value());
  }
  auto weakest = weakest_margin(model, 0.6, 0.7);
  EXPECT_EQ(support::allocations.load(), before);
  ASSERT_TRUE(weakest.has_value());
  EXPECT_NEAR(m.max_mach()->time_s, 2.05, 1e-7);
}

TEST(FlightMetrics, FailingStabilityFailsTheStep) {
  TestFlight f = flight_of(plain_sample);
  // The stability fails at times after 1.2, so the step's middle at 1.25 fails, and the step
  // returns that aero error unchanged.
  f.stability = [](double t) -> std::expected<Stability, SimError> {
    if (t > 1.2)
      return std::unexpected(
          SimError::Aero{qel_aero::error::AeroError::mach_range(5, "the normal force", 5)});
    return plain_stability(t, 1, 1);
  };
  FlightMetrics m;
  const auto r = fly(m, f, Phase::Free, 1.0, 1.5);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "Mach 5 is outside the normal force's range [0, 5)");
}

}  // namespace
}  // namespace qel_sim::metrics
