/*
 * Checks RunTable, which turns a Monte Carlo run into typed columns and CSV text. The small
 * helpers build samples, draws, landings and summaries by hand so that each test controls exactly
 * which cells are present. The tests cover the column order, the per-item and per-part columns,
 * empty and hand-made tables, lookup by exact name, and the text of numbers, non-finite values,
 * quoting, snake-case names and flag names. The last tests fly real runs: one checks that the CSV
 * is byte-identical on one thread and on eight, and one has a Python script read the CSV back cell
 * by cell.
 */
#include "qel_analysis/table.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel_analysis/montecarlo/pool.hpp"
#include "qel_sim/flight/kinds.hpp"
#include "support/montecarlo_runs.hpp"
#include "support/numbers.hpp"

namespace qel_analysis::table {
namespace {

using montecarlo::Draw;
using montecarlo::FailedAt;
using montecarlo::Sample;
using qel_sim::flight::Termination;
using qel_sim::metrics::FlightSummary;
using qel_sim::metrics::Landing;
using qel_sim::metrics::Peak;

using support::inf;
using support::quiet_nan;

// The FailedAt field is set to Inputs even for flown samples; the CSV tests expect a flown row's
// failed_at cell to stay empty regardless.
Sample flown(std::uint64_t index, Draw draw, FlightSummary summary) {
  return Sample{index, std::move(draw),
                Sample::Flown{std::make_unique<const FlightSummary>(std::move(summary))}, FailedAt::Inputs};
}

// A failed sample keeps its draw, so its draw cells are filled while every flight cell is empty.
Sample failed(std::uint64_t index, Draw draw, FailedAt at, std::string reason) {
  return Sample{index, std::move(draw), Sample::Failed{std::move(reason)}, at};
}

montecarlo::Run run_of(std::vector<Sample> samples) {
  montecarlo::Run run;
  run.samples = std::move(samples);
  return run;
}

// Two stages, two motors, two devices.
Draw two_of_each() {
  // Each per-item list has two entries, so the table gets stage_1/2, motor_1/2 and device_1/2
  // columns; per stage it writes dry mass then CG shift, and per motor impulse, burn time, then
  // ejection delay.
  return Draw{.dry_mass_scale = {1.5, 1.25},
              .cg_shift_m = {0.5, -0.5},
              .impulse_scale = {1.125, 0.875},
              .burn_time_scale = {1.0, 2.0},
              .ejection_delay_offset_s = {0.25, -0.25},
              .deployment_lag_offset_s = {0.0, 0.75},
              .drag_scale = 1.5,
              .wind_speed_scale = 0.5,
              .wind_turn_rad = 0.25,
              .rail_elevation_offset_rad = -0.125,
              .rail_azimuth_offset_rad = 0.0625};
}

// Every landing shares one position and set of speeds; only body and time_s vary, so the tests
// tell landings apart by their time.
Landing landing(std::optional<std::size_t> body, double time_s) {
  return Landing{.body = body,
                 .time_s = time_s,
                 .latitude_deg = 32.5,
                 .longitude_deg = -106.5,
                 .east_m = 10.0,
                 .north_m = -20.0,
                 .distance_m = 30.0,
                 .ground_hit_speed_m_s = 5.5,
                 .descent_rate_m_s = 5.0};
}

// The CSV tests show only the first field, the peak value, in the cells.
Peak peak(double value) { return Peak{value, 1.0, 2.0}; }

// A summary with every value the table reads.
FlightSummary full_summary() {
  FlightSummary s;
  s.termination = Termination::GroundHit;
  // In the CSV, 1000.0 appears as apogee_m and 12.5 as apogee_time_s, so the first field is the
  // time and the second the height.
  s.apogee = qel_sim::metrics::Apogee{12.5, 1000.0, std::nullopt};
  s.rail_exit_speed_m_s = peak(20.0);
  s.max_speed_m_s = peak(250.0);
  s.max_mach = peak(0.75);
  s.max_dynamic_pressure_pa = peak(40000.0);
  s.max_acceleration_m_s2 = peak(100.0);
  s.min_static_margin_cal = peak(1.5);
  s.min_flight_margin_cal = peak(1.25);
  s.max_angle_of_attack_rad = peak(0.125);
  // The summary's own landing has no body number; the CSV writes it into the landing_* columns.
  s.landing = landing(std::nullopt, 90.0);
  return s;
}

std::vector<std::string> names_of(const RunTable& table) {
  std::vector<std::string> out;
  for (const Column& c : table.columns) out.push_back(c.name);
  return out;
}

// These columns start every table, ahead of the per-item draw columns.
const std::vector<std::string> leading_names{"index",
                                             "outcome",
                                             "failed_at",
                                             "reason",
                                             "drag_scale",
                                             "wind_speed_scale",
                                             "wind_turn_rad",
                                             "rail_elevation_offset_rad",
                                             "rail_azimuth_offset_rad"};
// These columns follow the per-item draw columns; the part_N columns and flags come after them.
const std::vector<std::string> result_names{"termination",
                                            "apogee_m",
                                            "apogee_time_s",
                                            "rail_exit_speed_m_s",
                                            "max_speed_m_s",
                                            "max_mach",
                                            "max_dynamic_pressure_pa",
                                            "max_acceleration_m_s2",
                                            "min_static_margin_cal",
                                            "min_flight_margin_cal",
                                            "max_angle_of_attack_rad",
                                            "landing_time_s",
                                            "landing_east_m",
                                            "landing_north_m",
                                            "landing_distance_m",
                                            "landing_latitude_deg",
                                            "landing_longitude_deg",
                                            "ground_hit_speed_m_s"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RunTable, ColumnsOfATwoStageRun) {
  FlightSummary summary = full_summary();
  // Body 0 gets no part column; the highest body number here is 2, which gives part_1 and part_2
  // even though body 1 never lands.
  summary.body_landings = {landing(2, 80.0), landing(0, 95.0)};
  std::vector<Sample> samples;
  samples.push_back(flown(0, two_of_each(), summary));
  // The failed row still carries its draw, so motor_2_burn_time_scale reads 2.0 in both rows.
  samples.push_back(failed(1, two_of_each(), FailedAt::Flight, "stalled"));
  const RunTable table = RunTable::create(run_of(std::move(samples)));
  EXPECT_EQ(table.rows, 2u);
  EXPECT_EQ(
      names_of(table),
      joined({leading_names,
              {"stage_1_dry_mass_scale", "stage_1_cg_shift_m", "stage_2_dry_mass_scale", "stage_2_cg_shift_m",
               "motor_1_impulse_scale", "motor_1_burn_time_scale", "motor_1_ejection_delay_offset_s",
               "motor_2_impulse_scale", "motor_2_burn_time_scale", "motor_2_ejection_delay_offset_s",
               "device_1_deployment_lag_offset_s", "device_2_deployment_lag_offset_s"},
              result_names,
              {"part_1_landing_time_s", "part_1_landing_east_m", "part_1_landing_north_m",
               "part_1_ground_hit_speed_m_s", "part_2_landing_time_s", "part_2_landing_east_m",
               "part_2_landing_north_m", "part_2_ground_hit_speed_m_s", "flags"}}));
  // Each column by its kind: the index whole, the five texts as texts, every other one a number.
  for (const Column& c : table.columns) {
    EXPECT_EQ(c.values.size(), 2u) << c.name;
    if (c.name == "index") {
      EXPECT_TRUE(c.values.is<Values::U64>());
    } else if (c.name == "outcome" || c.name == "failed_at" || c.name == "reason" ||
               c.name == "termination" || c.name == "flags") {
      EXPECT_TRUE(c.values.is<Values::Text>()) << c.name;
    } else {
      EXPECT_TRUE(c.values.is<Values::F64>()) << c.name;
    }
  }
  // Body 1 never landed: its cells are absent; body 2's hold its landing.
  EXPECT_EQ(table.column("part_1_landing_time_s")->values, Values(Values::F64{{std::nullopt, std::nullopt}}));
  EXPECT_EQ(table.column("part_2_landing_time_s")->values, Values(Values::F64{{80.0, std::nullopt}}));
  EXPECT_EQ(table.column("motor_2_burn_time_scale")->values, Values(Values::F64{{2.0, 2.0}}));
}

TEST(RunTable, EmptyRun) {
  // With no samples there are no per-item or part columns, and the CSV is the header line alone.
  const RunTable table = RunTable::create(montecarlo::Run{});
  EXPECT_EQ(table.rows, 0u);
  const auto names = joined({leading_names, result_names, {"flags"}});
  EXPECT_EQ(names_of(table), names);
  std::string header;
  // The header joins the names with commas and no trailing comma; none of these names needs
  // quoting.
  for (const auto& n : names) header += (header.empty() ? "" : ",") + n;
  EXPECT_EQ(table.csv(), header + "\r\n");
}

TEST(RunTable, NoPartColumnsWithoutNumberedBodies) {
  FlightSummary nose_only = full_summary();
  nose_only.landing.reset();
  nose_only.body_landings = {landing(0, 70.0)};
  std::vector<Sample> samples;
  // Draw{} has empty per-item lists, so the first sample adds no stage, motor or device columns.
  samples.push_back(flown(0, Draw{}, full_summary()));
  samples.push_back(flown(1, Draw{}, nose_only));
  const RunTable table = RunTable::create(run_of(std::move(samples)));
  EXPECT_EQ(names_of(table), joined({leading_names, result_names, {"flags"}}));
  // Without a landing of its own, the nose landing is body 0's.
  EXPECT_EQ(table.column("landing_time_s")->values, Values(Values::F64{{90.0, 70.0}}));
}

// The whole text of a small run: a flown row with every value, a flown row missing some, and
// rows failed at either place, one with a reason that needs quoting.
TEST(RunTable, CsvText) {
  FlightSummary partial;
  partial.termination = Termination::StalledOnRail;
  partial.max_mach = peak(1.5);                 // past the validated range
  partial.max_angle_of_attack_rad = peak(0.5);  // and a high angle of attack
  partial.landing = std::nullopt;
  // Body 2 lands twice, and only its first landing, at 60.0, reaches part_2.
  partial.body_landings = {landing(2, 60.0), landing(0, 70.0), landing(2, 65.0)};

  FlightSummary full = full_summary();
  full.termination = Termination::TimeCap;
  // The highest body number among all rows is 2, from the second summary, so part_1 and part_2
  // both exist even though this first row has only bodies 0 and 1.
  full.body_landings = {landing(0, 71.0), landing(1, 72.0)};

  Draw draw;
  draw.drag_scale = 1.5;
  draw.wind_speed_scale = 0.5;
  // A negative zero keeps its sign in the text; 0.00009 and 1e16 take exponent form.
  draw.wind_turn_rad = -0.0;
  draw.rail_elevation_offset_rad = 0.00009;
  draw.rail_azimuth_offset_rad = 1e16;
  std::vector<Sample> samples;
  samples.push_back(flown(0, draw, full));
  samples.push_back(flown(1, draw, partial));
  samples.push_back(failed(2, draw, FailedAt::Inputs, "impulse factor out of range: -0.2"));
  samples.push_back(failed(3, draw, FailedAt::Flight, "a \"b\", c"));
  const RunTable table = RunTable::create(run_of(std::move(samples)));

  // These are the five draw cells of the leading columns. The draw's per-item lists are empty, so
  // no per-item columns sit between them and the flight columns.
  const std::string drawn = "1.5,0.5,-0.0,9e-5,1e16,";
  // 27 empty flight cells: termination, apogee (2), peaks (8), landing (7), parts (8), flags
  const std::string empty_results(26, ',');
  // Rows end in CRLF. Flown rows leave failed_at and reason empty, while failed rows name inputs
  // or flight. The reason containing quotes and a comma is wrapped in quotes with each inner quote
  // doubled.
  const std::string expected =
      "index,outcome,failed_at,reason,drag_scale,wind_speed_scale,wind_turn_rad,rail_elevation_offset_rad,"
      "rail_azimuth_offset_rad,termination,apogee_m,apogee_time_s,rail_exit_speed_m_s,max_speed_m_s,max_mach,"
      "max_dynamic_pressure_pa,max_acceleration_m_s2,min_static_margin_cal,min_flight_margin_cal,"
      "max_angle_of_attack_rad,landing_time_s,landing_east_m,landing_north_m,landing_distance_m,"
      "landing_latitude_deg,landing_longitude_deg,ground_hit_speed_m_s,part_1_landing_time_s,"
      "part_1_landing_east_m,part_1_landing_north_m,part_1_ground_hit_speed_m_s,part_2_landing_time_s,"
      "part_2_landing_east_m,part_2_landing_north_m,part_2_ground_hit_speed_m_s,flags\r\n"
      // flown with everything: its own landing is the nose landing
      "0,flown,,," +
      drawn +
      "time_cap,1000.0,12.5,20.0,250.0,0.75,40000.0,100.0,1.5,1.25,0.125,"
      "90.0,10.0,-20.0,30.0,32.5,-106.5,5.5,72.0,10.0,-20.0,5.5,,,,,\r\n"
      // flown without apogee or most peaks: body 0's landing, body 2's first landing, two flags
      "1,flown,,," +
      drawn +
      "stalled_on_rail,,,,,1.5,,,,,0.5,"
      "70.0,10.0,-20.0,30.0,32.5,-106.5,5.5,,,,,60.0,10.0,-20.0,5.5,beyond_validated_range;high_angle_of_"
      "attack\r\n"
      "2,failed,inputs,impulse factor out of range: -0.2," +
      drawn + empty_results +
      "\r\n"
      "3,failed,flight,\"a \"\"b\"\", c\"," +
      drawn + empty_results + "\r\n";
  // Row 0's part_1 cells come from body 1 at 72.0, and its part_2 cells and flags stay empty.
  EXPECT_EQ(table.csv(), expected);
}

// One odd flight must not cost the whole run its export: values that are not finite are written
// as words, apart from the empty cells of absent values, and every other row stays intact.
TEST(RunTable, ValuesThatAreNotFinite) {
  FlightSummary odd = full_summary();
  // NaN is written as NaN and the infinities as inf and -inf, while the reset margin becomes an
  // empty cell.
  odd.max_speed_m_s = peak(quiet_nan);
  odd.max_dynamic_pressure_pa = peak(inf);
  odd.max_acceleration_m_s2 = peak(-inf);
  odd.min_static_margin_cal.reset();
  std::vector<Sample> samples;
  samples.push_back(flown(0, Draw{}, full_summary()));
  samples.push_back(flown(1, Draw{}, odd));
  samples.push_back(flown(2, Draw{}, full_summary()));
  const RunTable table = RunTable::create(run_of(std::move(samples)));

  // The column keeps the NaN itself; only the CSV text turns it into a word.
  const auto& speeds = std::get<Values::F64>(table.column("max_speed_m_s")->values.variant()).values;
  ASSERT_TRUE(speeds[1]);
  EXPECT_TRUE(std::isnan(*speeds[1]));

  const std::string csv = table.csv();
  const std::string normal =
      "flown,,,1.0,1.0,0.0,0.0,0.0,ground_hit,1000.0,12.5,20.0,250.0,0.75,40000.0,100.0,1.5,1.25,0.125,"
      "90.0,10.0,-20.0,30.0,32.5,-106.5,5.5,\r\n";
  // The header is cut from the CSV itself up to and including its first CRLF, and only its first
  // two names are checked.
  const std::string header = csv.substr(0, csv.find("\r\n") + 2);
  EXPECT_EQ(header.rfind("index,outcome,", 0), 0u);
  EXPECT_EQ(csv,
            header + "0," + normal +
                "1,flown,,,1.0,1.0,0.0,0.0,0.0,ground_hit,1000.0,12.5,20.0,NaN,0.75,inf,-inf,,1.25,0.125,"
                "90.0,10.0,-20.0,30.0,32.5,-106.5,5.5,\r\n" +
                "2," + normal);
}

// Plain decimal text is used from 1e-4 up to below 1e16, with ".0" added to whole numbers; outside
// that range exponent form is used with no plus sign or padding. So 0.0001 is plain but 0.00009 is
// 9e-5, and 9999999999999998.0 is plain but 1e16 is 1e16.
TEST(RunTable, NumberCells) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0001, "0.0001"}, {0.00009, "9e-5"}, {1e16, "1e16"}, {123.0, "123.0"},
      {-0.0, "-0.0"},     {0.0, "0.0"},      {3.0, "3.0"},   {2.5e-7, "2.5e-7"},
      {1.5e16, "1.5e16"}, {-1e-5, "-1e-5"},  {0.1, "0.1"},   {9999999999999998.0, "9999999999999998.0"},
  };
  for (const auto& c : cases) {
    std::vector<Sample> samples;
    Draw draw;
    draw.drag_scale = c.value;
    // The largest uint64 index must print all 20 digits. The row is cut at ",1.0,", the default
    // wind_speed_scale, which leaves exactly the index through drag_scale cells.
    samples.push_back(failed(18446744073709551615u, draw, FailedAt::Inputs, "x"));
    const std::string csv = RunTable::create(run_of(std::move(samples))).csv();
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row.substr(0, row.find(",1.0,")), std::string("18446744073709551615,failed,inputs,x,") + c.text)
        << c.text;
  }
}

// A row past a column's end, and a header name that needs quoting, in a table made by hand.
TEST(RunTable, HandMadeTable) {
  // The columns hold 1, 3, 2 and 1 values for three rows, so every cell past a column's end is
  // written empty. The name "a,b" is quoted in the header, and the repeated name "n" is kept.
  RunTable table{{{"n", Values::U64{{7}}},
                  {"a,b", Values::F64{{0.5, std::nullopt, 2.0}}},
                  {"t", Values::Text{{"x", "line\nbreak"}}},
                  {"n", Values::Text{{"second"}}}},
                 3};
  EXPECT_EQ(table.csv(), "n,\"a,b\",t,n\r\n7,0.5,x,second\r\n,,\"line\nbreak\",\r\n,2.0,,\r\n");
  // The first column of exactly the name.
  ASSERT_NE(table.column("n"), nullptr);
  EXPECT_TRUE(table.column("n")->values.is<Values::U64>());
  EXPECT_EQ(table.column("N"), nullptr);
  EXPECT_EQ(table.column("a"), nullptr);
  // A default table has no columns and no rows, so its CSV is a single empty header line.
  EXPECT_EQ(RunTable{}.csv(), "\r\n");
}

TEST(RunTable, ColumnByExactName) {
  std::vector<Sample> samples;
  samples.push_back(flown(0, Draw{}, full_summary()));
  const RunTable table = RunTable::create(run_of(std::move(samples)));
  ASSERT_NE(table.column("apogee_m"), nullptr);
  EXPECT_EQ(table.column("apogee_m")->values, Values(Values::F64{{1000.0}}));
  // Differences in case, a prefix, a trailing space and the empty name all miss.
  for (const char* name : {"Apogee_m", "apogee", "apogee_m ", ""})
    EXPECT_EQ(table.column(name), nullptr) << name;
}

// The item counts come from the first sample; a shorter list leaves its cells absent.
TEST(RunTable, PerItemColumnsFollowTheFirstDraw) {
  // The first draw sets two motors and no stages, so there are motor_1 and motor_2 columns and no
  // stage columns at all.
  std::vector<Sample> samples;
  Draw longer;
  longer.impulse_scale = {1.5, 0.5};
  longer.burn_time_scale = {1.0, 1.0};
  longer.ejection_delay_offset_s = {0.0, 0.0};
  Draw uneven;
  uneven.impulse_scale = {2.5};
  // The third ejection delay has no column and is dropped, and the empty burn_time list leaves
  // both of its motor cells absent.
  uneven.ejection_delay_offset_s = {1, 2, 3};
  samples.push_back(failed(0, longer, FailedAt::Inputs, "x"));
  samples.push_back(failed(1, uneven, FailedAt::Inputs, "x"));
  const RunTable table = RunTable::create(run_of(std::move(samples)));
  EXPECT_EQ(table.column("stage_1_dry_mass_scale"), nullptr);
  EXPECT_EQ(table.column("motor_3_impulse_scale"), nullptr);
  EXPECT_EQ(table.column("motor_1_impulse_scale")->values, Values(Values::F64{{1.5, 2.5}}));
  EXPECT_EQ(table.column("motor_2_impulse_scale")->values, Values(Values::F64{{0.5, std::nullopt}}));
  EXPECT_EQ(table.column("motor_1_burn_time_scale")->values, Values(Values::F64{{1.0, std::nullopt}}));
  EXPECT_EQ(table.column("motor_2_ejection_delay_offset_s")->values, Values(Values::F64{{0.0, 2.0}}));
}

// An ASCII capital becomes an underscore plus its lower-case letter, except at the start. The name
// ends at the first space, brace or parenthesis, so a leading space gives "".
TEST(RunTable, SnakeName) {
  const struct {
    std::string_view text;
    std::string_view name;
  } cases[] = {
      {"GroundHit", "ground_hit"},
      {"StalledOnRail", "stalled_on_rail"},
      {"TimeCap { t: 3 }", "time_cap"},
      {"TimeCap{t:3}", "time_cap"},
      {"StepLimit(5)", "step_limit"},
      {"No\u00a0Liftoff", "no"},  // any Unicode white space ends the name
      {"Sep\u3000arated", "sep"},
      {"ABC", "a_b_c"},
      {"already_snake", "already_snake"},
      {"\u00c9t\u00e9X", "\u00c9t\u00e9_x"},  // only ASCII capitals change
      {"", ""},
      {" Leading", ""},
      {"\xff"
       "Ab",
       "\xff_ab"},  // an ill-formed byte is copied
  };
  for (const auto& c : cases) EXPECT_EQ(snake_name(c.text), c.name) << c.text;

  const std::array<std::string_view, 6> terminations{"ground_hit", "no_liftoff", "stalled_on_rail",
                                                     "time_cap",   "step_limit", "separated"};
  // The casts rely on Termination's values 0 to 5 running in the order of this array.
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(snake_name(qel_sim::flight::to_string(static_cast<Termination>(t))), terminations[t]);
  }
}

// A cell is quoted only when it holds a comma, a quote, CR or LF, and quotes inside it are
// doubled; semicolons, parentheses and tabs stay as they are.
TEST(RunTable, Quoted) {
  const struct {
    std::string_view text;
    std::string_view cell;
  } cases[] = {
      {"plain text; with (marks)", "plain text; with (marks)"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"carriage\rreturn", "\"carriage\rreturn\""},
      {"tab\tstays", "tab\tstays"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.text), c.cell) << c.text;
}

TEST(RunTable, FlagNames) {
  using qel_sim::envelope::FlagKind;
  const std::array<std::string_view, 6> names{"unstable_under_power",   "unstable_without_margin",
                                              "beyond_validated_range", "high_angle_of_attack",
                                              "outside_core_band",      "beyond_envelope"};
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The cast relies on FlagKind's values 0 to 5 following the order of names; the Peak passed in
    // does not affect the name.
    EXPECT_EQ(flag_name(qel_sim::envelope::EnvelopeFlag{static_cast<FlagKind>(k), Peak{}}), names[k]);
  }
}

// ---- Runs flown by the engine ----

TEST(RunTable, SameTextOnAnyNumberOfThreads) {
  // The second argument to run_parallel is the sample count, as the 200 rows in
  // PythonReadsTheCsvBack show.
  const auto run = montecarlo::MonteCarlo::create(support::windy_two_stage(), support::all_spread).value();
  montecarlo::Pool one(1);
  montecarlo::Pool eight(8);
  const std::string serial = RunTable::create(run.run_parallel(21, 40, &one)).csv();
  // Byte-identical text on one and eight threads means neither row order nor any value may depend
  // on how indices are scheduled.
  EXPECT_EQ(RunTable::create(run.run_parallel(21, 40, &eight)).csv(), serial);
  EXPECT_NE(serial.find(",flown,"), std::string::npos);
  EXPECT_NE(serial.find(",failed,"), std::string::npos);
}

// The buffer holds 16 hex digits and a NUL. Comparing the exact bit pattern makes -0.0 differ from
// 0.0 and catches any lossy rounding.
std::string bits_hex(double x) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
  return buf;
}

// Each byte becomes two hex digits, with the third buffer byte for the NUL, so quoting and
// multi-byte text are compared byte for byte.
std::string bytes_hex(std::string_view text) {
  std::string out;
  char buf[3];
  for (const unsigned char c : text) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// What each cell must read back as, for tests/qel_analysis/csv_read_back.py.
std::string expectations(const RunTable& table) {
  std::string out = "rows " + std::to_string(table.rows) + "\n";
  for (const Column& c : table.columns) out += "column " + c.name + "\n";
  for (std::uint64_t row = 0; row < table.rows; ++row) {
    for (const Column& c : table.columns) {
      if (const auto* u = c.values.as<Values::U64>()) {
        out += "u " + std::to_string(u->values[row]);
      } else if (const auto* f = c.values.as<Values::F64>()) {
        const auto& v = f->values[row];
        out += !v ? "empty" : std::isnan(*v) ? "nan" : "f " + bits_hex(*v);
      } else {
        const std::string& t = c.values.as<Values::Text>()->values[row];
        out += t.empty() ? "empty" : "t " + bytes_hex(t);
      }
      out += "\n";
    }
  }
  return out;
}

// Python's csv module, float() and NumPy read every cell back as the table holds it.
TEST(RunTable, PythonReadsTheCsvBack) {
  const auto prepared =
      montecarlo::MonteCarlo::create(support::windy_two_stage(), support::all_spread).value();
  // No pool is passed here, unlike the calls above.
  montecarlo::Run run = prepared.run_parallel(5, 200);
  std::size_t failures = 0;
  Sample* first_flown = nullptr;
  for (Sample& s : run.samples) {
    if (!s.flown()) ++failures;
    if (s.flown() && !first_flown) first_flown = &s;
  }
  // The run must contain failed rows as well as flown ones so that the reader sees both row
  // shapes.
  ASSERT_GT(failures, 0u);
  ASSERT_NE(first_flown, nullptr);
  // A flight whose peaks are not numbers, as the metrics may keep them.
  FlightSummary odd = *first_flown->summary();
  odd.max_speed_m_s = peak(quiet_nan);
  odd.max_mach = peak(quiet_nan);
  odd.min_flight_margin_cal = peak(-inf);
  odd.max_dynamic_pressure_pa = peak(inf);
  odd.max_acceleration_m_s2 = peak(-0.0);
  // The summary is held as a pointer to const, so the whole summary is replaced through the
  // outcome variant rather than edited in place.
  std::get<Sample::Flown>(first_flown->outcome).summary = std::make_unique<const FlightSummary>(odd);
  const RunTable table = RunTable::create(run);
  ASSERT_EQ(table.rows, 200u);

  // The process id in the directory name keeps test processes running at the same time from
  // sharing files.
  const auto dir = std::filesystem::path(testing::TempDir()) / ("qel_table_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto csv_path = dir / "run.csv";
  const auto expected_path = dir / "expected.txt";
  // Binary mode writes the CRLF line ends and raw bytes unchanged.
  std::ofstream(csv_path, std::ios::binary) << table.csv();
  std::ofstream(expected_path, std::ios::binary) << expectations(table);

  const std::string script = std::string(QEL_FIXTURES_DIR) + "/../qel_analysis/csv_read_back.py";
  const std::string command =
      "python3 '" + script + "' '" + csv_path.string() + "' '" + expected_path.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) output += buf;
  const int status = ::pclose(pipe);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "");
}

}  // namespace
}  // namespace qel_analysis::table
