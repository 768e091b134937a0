// The compact JSON of flight results, summaries and known-issue warnings.
#include "qel_sim/flight/json.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qel_json/convert.hpp"
#include "qel_sim/issues.hpp"
#include "qel_sim/json/write.hpp"
#include "qel_sim/metrics.hpp"
#include "support/numbers.hpp"

namespace qel_sim {
namespace {

using flight::EventKind;
using json::to_compact;
using metrics::Peak;

using support::inf;
using support::quiet_nan;

recorder::Sample sample() {
  recorder::Sample s;
  s.time_s = 1.5;
  s.phase = dynamics::Phase::Free;
  s.state.position_enu_m = {1.0, -2.0, inf};
  s.state.velocity_enu_m_s = {0.1, 0.0, 30.0};
  s.state.attitude = state::StateQuaternion(0.9, 0.1, 0.2, 0.3);  // w, x, y, z
  s.state.body_rate_rad_s = {0.0, 0.0, 0.5};
  s.cg_enu_m = {1.0, 2.0, 3.0};
  s.cg_velocity_enu_m_s = {0.0, 0.0, 1.0};
  s.height_above_ground_m = 100.25;
  s.vertical_speed_m_s = -3.0;
  s.acceleration_enu_m_s2 = {0.0, 0.0, -9.81};
  s.airspeed_m_s = 30.0;
  s.mach = quiet_nan;
  s.angle_of_attack_rad = 0.01;
  s.dynamic_pressure_pa = 500.0;
  s.axial_coefficient = 0.45;
  s.thrust_n = 0.0;
  s.mass_kg = 1.25;
  s.recovery_drag_area_m2 = -0.0;
  return s;
}

// Expected text for sample(). Keys follow the field order. The infinite position coordinate and
// the NaN Mach both become null, while the negative zero keeps its sign as -0.0. Every whole
// number carries ".0". The attitude lists the quaternion's w (0.9) last, after x, y and z.
const std::string sample_text =
    R"({"time_s":1.5,"phase":"free","state":{"position_enu_m":[1.0,-2.0,null],"velocity_enu_m_s":[0.1,0.0,30.0],)"
    R"("attitude":[0.1,0.2,0.3,0.9],"body_rate_rad_s":[0.0,0.0,0.5]},"cg_enu_m":[1.0,2.0,3.0],)"
    R"("cg_velocity_enu_m_s":[0.0,0.0,1.0],"height_above_ground_m":100.25,"vertical_speed_m_s":-3.0,)"
    R"("acceleration_enu_m_s2":[0.0,0.0,-9.81],"airspeed_m_s":30.0,"mach":null,"angle_of_attack_rad":0.01,)"
    R"("dynamic_pressure_pa":500.0,"axial_coefficient":0.45,"thrust_n":0.0,"mass_kg":1.25,)"
    R"("recovery_drag_area_m2":-0.0})";

// A recovery body sample that varies only in its time, so one expected text fits the start, event
// and final samples of a body.
recovery::BodySample body_sample(double t) {
  recovery::BodySample s;
  s.time_s = t;
  s.cg_enu_m = {5.0, 6.0, 7.0};
  s.cg_velocity_enu_m_s = {0.5, 0.0, -8.0};
  s.height_above_ground_m = 7.0;
  s.vertical_speed_m_s = -8.0;
  s.airspeed_m_s = 8.1;
  s.recovery_drag_area_m2 = 0.3;
  s.mass_kg = 0.2;
  return s;
}

// The time is spliced in as literal text, so callers pass "2.0" rather than 2 to match how the
// writer prints whole numbers.
std::string body_sample_text(const std::string& t) {
  return R"({"time_s":)" + t +
         R"(,"cg_enu_m":[5.0,6.0,7.0],"cg_velocity_enu_m_s":[0.5,0.0,-8.0],"height_above_ground_m":7.0,)"
         R"("vertical_speed_m_s":-8.0,"airspeed_m_s":8.1,"recovery_drag_area_m2":0.3,"mass_kg":0.2})";
}

// Unit event kinds are written as bare strings. Kinds that carry an index become one-key objects
// holding that index, e.g. Trigger{3} becomes {"trigger":3}.
TEST(FlightJson, EventKinds) {
  struct Case {
    EventKind kind;
    const char* text;
  };
  const Case cases[] = {
      {EventKind::Liftoff{}, R"("liftoff")"},
      {EventKind::RailExit{}, R"("rail_exit")"},
      {EventKind::Burnout{}, R"("burnout")"},
      {EventKind::Apogee{}, R"("apogee")"},
      {EventKind::GroundHit{}, R"("ground_hit")"},
      {EventKind::Trigger{3}, R"({"trigger":3})"},
      {EventKind::Deployment{0}, R"({"deployment":0})"},
      {EventKind::Release{1}, R"({"release":1})"},
      {EventKind::Separation{}, R"("separation")"},
      {EventKind::Ejection{4}, R"({"ejection":4})"},
      {EventKind::Shift{5}, R"({"shift":5})"},
      {EventKind::MassRelease{6}, R"({"mass_release":6})"},
      {EventKind::User{7}, R"({"user":7})"},
      {EventKind::Ignition{2}, R"({"ignition":2})"},
  };
  // Each case is checked twice: as text, and as the value tree from to_value compared with the
  // tree parsed from the expected text. This keeps the text and in-memory writers in step.
  for (const Case& c : cases) {
    EXPECT_EQ(to_compact(c.kind), c.text);
    // In memory the same forms.
    EXPECT_EQ(json::to_value(c.kind), *qel_json::typed::from_text<qel_json::Value>(c.text)) << c.text;
  }
}

// Terminations and phases are written as snake_case strings.
TEST(FlightJson, NamesOfTerminationsAndPhases) {
  using T = flight::Termination;
  const std::pair<T, const char*> terminations[] = {
      {T::GroundHit, R"("ground_hit")"},          {T::NoLiftoff, R"("no_liftoff")"},
      {T::StalledOnRail, R"("stalled_on_rail")"}, {T::TimeCap, R"("time_cap")"},
      {T::StepLimit, R"("step_limit")"},          {T::Separated, R"("separated")"}};
  for (const auto& [t, text] : terminations) EXPECT_EQ(to_compact(t), text);
  using P = dynamics::Phase;
  const std::pair<P, const char*> phases[] = {
      {P::Pad, R"("pad")"}, {P::Rail, R"("rail")"}, {P::Free, R"("free")"}, {P::Descent, R"("descent")"}};
  for (const auto& [p, text] : phases) EXPECT_EQ(to_compact(p), text);
}

TEST(FlightJson, SampleWithEveryKeyAndNullsForNonFiniteNumbers) {
  EXPECT_EQ(to_compact(sample()), sample_text);
}

// With no events and no bodies, "events" is still written as [], but the "bodies" key is left out
// entirely. Once bodies exist, the key follows "stats".
TEST(FlightJson, ResultsWithAndWithoutBodies) {
  flight::FlightResult result;
  result.termination = flight::Termination::TimeCap;
  result.final_sample = sample();
  // The stats aggregate runs evaluations, accepted steps, rejected steps, matching the order of
  // keys in the text.
  result.stats = {120, 20, 3};
  const std::string stats = R"({"evaluations":120,"accepted_steps":20,"rejected_steps":3})";
  EXPECT_EQ(to_compact(result), R"({"termination":"time_cap","events":[],"final_sample":)" + sample_text +
                                    R"(,"stats":)" + stats + "}");

  // Each event is written as {"kind":...,"sample":...}. An indexed kind nests its object under
  // "kind".
  result.events = {{EventKind::Liftoff{}, sample()}, {EventKind::Deployment{0}, sample()}};
  recovery::BodyFlight body;
  body.body = 1;
  body.stages = {1, 2};
  body.pieces = {1, 2};
  body.mass_kg = 0.75;
  body.start_sample = body_sample(2.0);
  body.events = {{EventKind::Apogee{}, body_sample(4.5)}};
  body.final_sample = body_sample(30.0);
  body.stats = {60, 10, 0};
  body.impulse_left_n_s = 12.5;
  result.bodies = {body};
  // The body's termination is never set here, yet it appears as "ground_hit", the value an unset
  // body carries. Its events use the body sample form, not the full recorder sample.
  const std::string body_text =
      R"({"body":1,"stages":[1,2],"pieces":[1,2],"mass_kg":0.75,"start_sample":)" + body_sample_text("2.0") +
      R"(,"termination":"ground_hit","events":[{"kind":"apogee","sample":)" + body_sample_text("4.5") +
      R"(}],"final_sample":)" + body_sample_text("30.0") +
      R"(,"stats":{"evaluations":60,"accepted_steps":10,"rejected_steps":0},"impulse_left_n_s":12.5})";
  EXPECT_EQ(to_compact(body), body_text);
  EXPECT_EQ(to_compact(result), R"({"termination":"time_cap","events":[{"kind":"liftoff","sample":)" +
                                    sample_text + R"(},{"kind":{"deployment":0},"sample":)" + sample_text +
                                    R"(}],"final_sample":)" + sample_text + R"(,"stats":)" + stats +
                                    R"(,"bodies":[)" + body_text + "]}");
}

// Only Mach, roll and the two slopes are set. Angle of attack and normal force slope stay 0.0, and
// the absent centre of pressure and margin are written as null.
metrics::Margin undefined_margin() {
  metrics::Margin m;
  m.mach = 0.3;
  m.roll_rad = 0.7853981633974483;
  m.slope_magnitude_sum_per_rad = 1.5;
  m.pitch_moment_slope_per_rad = -0.25;
  return m;
}

TEST(SummaryJson, MarginsPeaksAndLandings) {
  const std::string undefined =
      R"({"mach":0.3,"angle_of_attack_rad":0.0,"roll_rad":0.7853981633974483,"normal_force_slope_per_rad":0.0,)"
      R"("slope_magnitude_sum_per_rad":1.5,"pitch_moment_slope_per_rad":-0.25,"cp_station_m":null,"margin_cal":null})";
  EXPECT_EQ(to_compact(undefined_margin()), undefined);
  metrics::Margin defined = undefined_margin();
  defined.normal_force_slope_per_rad = 9.5;
  defined.cp_station_m = 0.82;
  defined.margin_cal = 1.75;
  const std::string defined_text =
      R"({"mach":0.3,"angle_of_attack_rad":0.0,"roll_rad":0.7853981633974483,"normal_force_slope_per_rad":9.5,)"
      R"("slope_magnitude_sum_per_rad":1.5,"pitch_moment_slope_per_rad":-0.25,"cp_station_m":0.82,"margin_cal":1.75})";
  EXPECT_EQ(to_compact(defined), defined_text);
  // Stability aggregate order: time, height, dynamic pressure, cg station, reference diameter,
  // static margin, flight margin. The two margins nest as whole objects.
  EXPECT_EQ(to_compact(metrics::Stability{0.2, 1.5, 40.0, 0.6, 0.08, defined, undefined_margin()}),
            R"({"time_s":0.2,"height_above_ground_m":1.5,"dynamic_pressure_pa":40.0,"cg_station_m":0.6,)"
            R"("reference_diameter_m":0.08,"static_margin":)" +
                defined_text + R"(,"flight_margin":)" + undefined + "}");

  // A large whole number is written in exponent form with a signed exponent (1e+16), not as a long
  // digit string with ".0".
  EXPECT_EQ(to_compact(Peak{1.25, 3.0, 1e16}),
            R"({"value":1.25,"time_s":3.0,"height_above_ground_m":1e+16})");
  // A missing apogee gain is written as null, not omitted.
  EXPECT_EQ(to_compact(metrics::Apogee{12.0, 950.5, std::nullopt}),
            R"({"time_s":12.0,"height_above_ground_m":950.5,"gain_m":null})");
  // Aggregate order: body, time, latitude, longitude, east, north, distance, ground-hit speed,
  // descent rate.
  metrics::Landing landing{2, 80.0, 32.99, -106.97, 120.0, -35.5, 125.1, 6.5, 6.25};
  const std::string landing_text =
      R"({"body":2,"time_s":80.0,"latitude_deg":32.99,"longitude_deg":-106.97,"east_m":120.0,"north_m":-35.5,)"
      R"("distance_m":125.1,"ground_hit_speed_m_s":6.5,"descent_rate_m_s":6.25})";
  EXPECT_EQ(to_compact(landing), landing_text);
  landing.body.reset();
  // With the body cleared, only the first key changes. Cutting the text at its first comma keeps
  // every later key unchanged.
  EXPECT_EQ(to_compact(landing), R"({"body":null)" + landing_text.substr(landing_text.find(',')));

  // A flight stalled on the rail has nothing but its ending.
  metrics::FlightSummary stalled;
  // A default summary writes every optional key as null, and the body landings as an empty array.
  stalled.termination = flight::Termination::StalledOnRail;
  EXPECT_EQ(
      to_compact(stalled),
      R"({"termination":"stalled_on_rail","launch_height_m":null,"rail_exit_speed_m_s":null,"apogee":null,)"
      R"("max_speed_m_s":null,"max_mach":null,"max_dynamic_pressure_pa":null,"max_acceleration_m_s2":null,)"
      R"("max_descent_acceleration_m_s2":null,"min_static_margin_cal":null,"min_flight_margin_cal":null,)"
      R"("min_powered_static_margin_cal":null,"max_powered_moment_slope_per_rad":null,)"
      R"("rail_exit_stability":null,"max_angle_of_attack_rad":null,"landing":null,"body_landings":[]})");

  // A launch height of 0.0 is a value, not null. A NaN inside a Peak nulls only that value, not
  // the whole peak.
  metrics::FlightSummary flown;
  flown.launch_height_m = 0.0;
  flown.max_mach = Peak{quiet_nan, 2.0, 300.0};
  flown.landing = landing;
  flown.body_landings = {landing, landing};
  const std::string text = to_compact(flown);
  EXPECT_NE(text.find(R"("launch_height_m":0.0,)"), std::string::npos);
  EXPECT_NE(text.find(R"("max_mach":{"value":null,"time_s":2.0,"height_above_ground_m":300.0},)"),
            std::string::npos);
  // The landing and body landings come last, and each uses the same text as the standalone
  // landing.
  EXPECT_NE(text.find(R"("landing":)" + to_compact(landing) + R"(,"body_landings":[)" + to_compact(landing) +
                      "," + to_compact(landing) + "]}"),
            std::string::npos);
}

TEST(IssueJson, Warnings) {
  using issues::IssueDetail;
  using issues::IssueWarning;
  using issues::KnownIssue;
  // Shared peak for the warnings; its text is spliced into each expected string.
  const Peak top{1.3, 3.5, 900.0};
  const std::string top_text = R"({"value":1.3,"time_s":3.5,"height_above_ground_m":900.0})";
  // With no detail, the "detail" key is left out rather than written as null.
  EXPECT_EQ(to_compact(IssueWarning{KnownIssue::TransonicNoseDrag, top, {"nose", "shoulder"}, std::nullopt}),
            R"({"issue":"transonic_nose_drag","max_mach":)" + top_text + R"(,"parts":["nose","shoulder"]})");
  // A detail is written as a one-key object named after its alternative, with its fields nested
  // inside. An empty parts list still appears as [].
  EXPECT_EQ(to_compact(IssueWarning{
                KnownIssue::OffAxisCenterOfGravity, top, {}, IssueDetail::CenterOfGravityOffset{0.002}}),
            R"({"issue":"off_axis_center_of_gravity","max_mach":)" + top_text +
                R"(,"parts":[],"detail":{"center_of_gravity_offset":{"offset_m":0.002}}})");
  // Each join is vehicle, start Mach, end Mach. A missing end becomes null.
  const issues::SupersonicJoin joins[] = {{0, 1.2, 1.5}, {2, 1.35, std::nullopt}};
  EXPECT_EQ(to_compact(IssueDetail::SupersonicJoins{{joins[0], joins[1]}}),
            R"({"supersonic_joins":{"joins":[{"vehicle":0,"join_start_mach":1.2,"join_end_mach":1.5},)"
            R"({"vehicle":2,"join_start_mach":1.35,"join_end_mach":null}]}})");
  // Each turn holds a lower and an upper wind point: height above sea level, speed and direction.
  // A NaN direction becomes null.
  const qel_atmos::wind::DirectionTurn turn{{100.0, 1.0, 0.0}, {250.0, 4.5, quiet_nan}};
  EXPECT_EQ(
      to_compact(IssueDetail(IssueDetail::DirectionTurns{{turn}})),
      R"({"direction_turns":{"turns":[{"lower":{"height_msl_m":100.0,"speed_m_s":1.0,"direction_from_rad":0.0},)"
      R"("upper":{"height_msl_m":250.0,"speed_m_s":4.5,"direction_from_rad":null}}]}})");
  EXPECT_EQ(to_compact(std::vector<IssueWarning>{}), "[]");
}

TEST(FlightJson, EveryTextReadsBackAndEveryFloatBitForBit) {
  // Values that shortest round-trip printing often gets wrong: subnormals, the ends of the double
  // range, signed zero, results of inexact sums, and a literal with more digits than a double
  // holds.
  const double awkward[] = {0.1,
                            1.0 / 3.0,
                            5e-324,
                            2.2250738585072014e-308,
                            1.7976931348623157e308,
                            -0.0,
                            1e16,
                            123456789.012345,
                            1e-7,
                            -2.5e-5,
                            0.30000000000000004,
                            9007199254740993.0};
  for (double x : awkward) {
    // The same value fills all three fields of a Peak, so each of its three keys is read back.
    const auto read = qel_json::typed::from_text<qel_json::Value>(to_compact(Peak{x, x, x}));
    ASSERT_TRUE(read) << x;
    for (const char* key : {"value", "time_s", "height_above_ground_m"}) {
      const qel_json::Value* v = read->as_object()->find(key);
      ASSERT_TRUE(v && v->as_f64()) << x;
      // Bits are compared rather than values, so -0.0 read back as 0.0 would fail, which == would
      // miss.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*v->as_f64()), std::bit_cast<std::uint64_t>(x)) << x;
    }
  }
  // Whole records, nulls and nesting included, parse.
  flight::FlightResult result;
  result.events = {{EventKind::Ignition{0}, sample()}};
  result.final_sample = sample();
  // Two default bodies, and below a default body landing, make sure records with empty parts and
  // nulls still parse.
  result.bodies.resize(2);
  metrics::FlightSummary summary;
  summary.rail_exit_stability =
      metrics::Stability{0.2, 1.5, 40.0, 0.6, 0.08, undefined_margin(), undefined_margin()};
  summary.body_landings.resize(1);
  // The part name holds a quote that the writer must escape. Together with the NaN peak value,
  // this checks that escaping and nulls leave the text parseable.
  const issues::IssueWarning warning{issues::KnownIssue::BodyDampingStation,
                                     Peak{quiet_nan, 0, 0},
                                     {"a\"b"},
                                     issues::IssueDetail::SupersonicJoins{{{1, 1.2, std::nullopt}}}};
  for (const std::string& text : {to_compact(result), to_compact(summary), to_compact(warning)}) {
    EXPECT_TRUE(qel_json::typed::from_text<qel_json::Value>(text)) << text;
  }
}

}  // namespace
}  // namespace qel_sim
