// The JSON forms of the kept simulations: launch conditions, wind levels, the atmosphere
// model, and the stored results with their branches and events.
#include "qel_io/ork/simulations.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qel_json/convert.hpp"
#include "support/json_cases.hpp"

namespace qel_io::ork::simulations {
namespace {

using namespace json_cases;
namespace typed = qel_json::typed;

std::string nulls(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += i ? ", null" : "null";
  return out;
}

TEST(OrkLaunchConditionsJson, ReadsWithTheirNonesAndWritesEveryKey) {
  const LaunchConditions bare = read_all<LaunchConditions>(R"({"wind_levels": []})");
  EXPECT_EQ(bare, LaunchConditions{});
  EXPECT_EQ(written(bare),
            R"({"atmosphere":null,"configuration":null,"geodetic_method":null,"into_wind":null,)"
            R"("latitude_deg":null,"launch_altitude_m":null,"longitude_deg":null,"max_time_s":null,)"
            R"("rod_angle_rad":null,"rod_direction_rad":null,"rod_length_m":null,"time_step_s":null,)"
            R"("wind_from_rad":null,"wind_levels":[],"wind_levels_above":null,"wind_model":null,)"
            R"("wind_speed_m_s":null,"wind_turbulence":null})");
  EXPECT_EQ(read_all<LaunchConditions>(R"({"wind_levels": [], "rod_length_m": 2, "atmosphere": null})").rod_length_m,
            2.0);
  // Eighteen places, each optional one holding its null.
  EXPECT_EQ(read_all<LaunchConditions>("[" + nulls(9) + ", [], " + nulls(8) + "]"), bare);

  EXPECT_EQ(read_all<WindLevel>("{}"), WindLevel{});
  EXPECT_EQ(read_all<WindLevel>("[10, null, 1.5, null]"), (WindLevel{10.0, std::nullopt, 1.5, std::nullopt}));
  EXPECT_EQ(written(WindLevel{}), R"({"altitude_m":null,"from_rad":null,"speed_m_s":null,"standard_deviation_m_s":null})");

  const std::string keys =
      "one of `configuration`, `rod_length_m`, `rod_angle_rad`, `rod_direction_rad`, `into_wind`, "
      "`wind_speed_m_s`, `wind_turbulence`, `wind_from_rad`, `wind_model`, `wind_levels`, `wind_levels_above`, "
      "`launch_altitude_m`, `latitude_deg`, `longitude_deg`, `geodetic_method`, `atmosphere`, `time_step_s`, "
      "`max_time_s`";
  check_cases<LaunchConditions>({
      {"{}", "missing field `wind_levels` at line 1 column 2", "missing field `wind_levels`"},
      {R"({"wind_levels": null})", "invalid type: null, expected a sequence at line 1 column 20",
       "invalid type: null, expected a sequence"},
      {R"({"wind_levels": [], "rod_length_m": "2"})", "invalid type: string \"2\", expected f64 at line 1 column 39",
       "invalid type: string \"2\", expected f64"},
      {R"({"wind_levels": [], "into_wind": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 34",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"wind_levels": [], "configuration": 7})", "invalid type: integer `7`, expected a string at line 1 column 38",
       "invalid type: integer `7`, expected a string"},
      {"[" + nulls(9) + ", [], " + nulls(7) + "]",
       "invalid length 17, expected struct LaunchConditions with 18 elements at line 1 column 100",
       "invalid length 17, expected struct LaunchConditions with 18 elements"},
      {"[" + nulls(9) + ", [], " + nulls(9) + "]", "trailing characters at line 1 column 108",
       "invalid length 19, expected fewer elements in array"},
      {R"({"zz": 1, "aa": 1})", "unknown field `zz`, expected " + keys + " at line 1 column 5",
       "unknown field `aa`, expected " + keys},
      {R"({"wind_levels": [], "wind_levels": []})", "duplicate field `wind_levels` at line 1 column 33", "(read)"},
      {R"({"wind_levels": [null]})", "invalid type: null, expected struct WindLevel at line 1 column 21",
       "invalid type: null, expected struct WindLevel"},
      {"null", "invalid type: null, expected struct LaunchConditions at line 1 column 4",
       "invalid type: null, expected struct LaunchConditions"},
  });
  check_cases<WindLevel>({
      {"[1, 2, 3]", "invalid length 3, expected struct WindLevel with 4 elements at line 1 column 9",
       "invalid length 3, expected struct WindLevel with 4 elements"},
  });
}

TEST(OrkAtmosphereJson, VariantsAndRefusals) {
  EXPECT_EQ(read_all<Atmosphere>(R"({"pressure_pa": 900, "model": "extended"})"),
            Atmosphere(Atmosphere::Extended{std::nullopt, 900.0}));
  EXPECT_EQ(read_all<Atmosphere>(R"(["isa"])"), Atmosphere(Atmosphere::Isa{}));
  EXPECT_EQ(read_all<Atmosphere>(R"({"model": "isa"})"), Atmosphere(Atmosphere::Isa{}));
  EXPECT_EQ(read_all<Atmosphere>(R"(["extended", null, null])"), Atmosphere(Atmosphere::Extended{}));
  EXPECT_EQ(read_all<Atmosphere>(R"({"model": "other", "name": ""})"), Atmosphere(Atmosphere::Other{""}));
  EXPECT_EQ(written(Atmosphere(Atmosphere::Isa{})), R"({"model":"isa"})");
  EXPECT_EQ(written(Atmosphere(Atmosphere::Extended{288.15, std::nullopt})),
            R"({"model":"extended","pressure_pa":null,"temperature_k":288.15})");
  EXPECT_EQ(written(Atmosphere(Atmosphere::Other{"table"})), R"({"model":"other","name":"table"})");

  check_cases<Atmosphere>({
      {R"({"model": "isa", "name": "x"})", "unknown field `name`, there are no fields at line 1 column 29",
       "unknown field `name`, there are no fields"},
      {R"(["isa", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 10",
       "invalid length 1, expected 0 elements in sequence"},
      {R"(["extended", 288])",
       "invalid length 1, expected struct variant Atmosphere::Extended with 2 elements at line 1 column 17",
       "invalid length 1, expected struct variant Atmosphere::Extended with 2 elements"},
      {R"(["extended", 1, 2, 3])", "invalid length 3, expected 2 elements in sequence at line 1 column 21",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"model": "extended", "temp_k": 1})",
       "unknown field `temp_k`, expected `temperature_k` or `pressure_pa` at line 1 column 34",
       "unknown field `temp_k`, expected `temperature_k` or `pressure_pa`"},
      {R"(["other"])", "invalid length 0, expected struct variant Atmosphere::Other with 1 element at line 1 column 9",
       "invalid length 0, expected struct variant Atmosphere::Other with 1 element"},
      {R"(["other", "a", "b"])", "invalid length 2, expected 1 element in sequence at line 1 column 19",
       "invalid length 2, expected 1 element in sequence"},
      {R"({"model": "other"})", "missing field `name` at line 1 column 18", "missing field `name`"},
      {R"({"model": "other", "name": null})", "invalid type: null, expected a string at line 1 column 32",
       "invalid type: null, expected a string"},
      {R"({"model": "Isa"})", "unknown variant `Isa`, expected one of `isa`, `extended`, `other` at line 1 column 15",
       "unknown variant `Isa`, expected one of `isa`, `extended`, `other`"},
      {R"({"model": 0})", "invalid type: integer `0`, expected variant identifier at line 1 column 11",
       "invalid type: integer `0`, expected variant identifier"},
      {R"("isa")", "invalid type: string \"isa\", expected internally tagged enum Atmosphere at line 1 column 5",
       "invalid type: string \"isa\", expected internally tagged enum Atmosphere"},
      {R"({"name": "x"})", "missing field `model` at line 1 column 13", "missing field `model`"},
      {R"([])", "missing field `model` at line 1 column 2", "missing field `model`"},
      {R"({"model": "isa", "model": "isa"})", "duplicate field `model` at line 1 column 24", "(read)"},
  });
}

TEST(OrkStoredSimulationJson, ReadsWithTheirNonesAndWritesEveryKey) {
  const StoredSimulation bare = read_all<StoredSimulation>(R"({"name": "x"})");
  StoredSimulation expected;
  expected.name = "x";
  EXPECT_EQ(bare, expected);
  EXPECT_EQ(written(bare), R"({"calculator":null,"conditions":null,"name":"x","parser_warnings":false,"results":null,)"
                           R"("simulator":null,"status":null})");
  EXPECT_EQ(read_all<StoredSimulation>(R"(["x", null, null, null, null, null])"), bare);
  EXPECT_EQ(read_all<StoredSimulation>(R"(["x", null, null, null, null, null, true])").parser_warnings, true);

  const StoredResults results = read_all<StoredResults>(R"({"branches": [], "warnings": []})");
  EXPECT_EQ(results, StoredResults{});
  EXPECT_EQ(written(results),
            R"({"branches":[],"deployment_speed_m_s":null,"flight_time_s":null,"ground_hit_speed_m_s":null,)"
            R"("max_acceleration_m_s2":null,"max_altitude_m":null,"max_mach":null,"max_speed_m_s":null,)"
            R"("optimum_delay_s":null,"rod_exit_speed_m_s":null,"time_to_apogee_s":null,"warnings":[]})");

  EXPECT_EQ(read_all<StoredEvent>(R"({"time_s": 3, "kind": "APOGEE"})"), (StoredEvent{3.0, "APOGEE", std::nullopt}));
  EXPECT_EQ(written(StoredEvent{3.0, "", std::nullopt}), R"({"kind":"","source":null,"time_s":3.0})");

  // Rows of any length, nones where nothing was computed.
  const StoredBranch branch = read_all<StoredBranch>(
      R"({"name": "Sustainer", "types": ["Time", "Altitude"], "rows": [[1, null, 2.5], [], [0]], "events": []})");
  EXPECT_EQ(branch.rows, (std::vector<std::vector<std::optional<double>>>{{1.0, std::nullopt, 2.5}, {}, {0.0}}));

  const std::string simulation_keys =
      "one of `name`, `status`, `simulator`, `calculator`, `conditions`, `results`, `parser_warnings`";
  check_cases<StoredSimulation>({
      {R"({"name": "x", "parser_warnings": null})", "invalid type: null, expected a boolean at line 1 column 37",
       "invalid type: null, expected a boolean"},
      {R"({"name": null})", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
      {R"({"Name": "x"})", "unknown field `Name`, expected " + simulation_keys + " at line 1 column 7",
       "unknown field `Name`, expected " + simulation_keys},
      {R"({"name": "x", "results": {}})", "missing field `branches` at line 1 column 27", "missing field `branches`"},
      {R"(["x", null, null, null, null])",
       "invalid length 5, expected struct StoredSimulation with 7 elements at line 1 column 29",
       "invalid length 5, expected struct StoredSimulation with 7 elements"},
      {R"(["x", null, null, null, null, null, false, 1])", "trailing characters at line 1 column 44",
       "invalid length 8, expected fewer elements in array"},
      {R"(["x", null, null, null, null, null, false,])", "trailing comma at line 1 column 43",
       "(no value: trailing comma at line 1 column 43)"},
  });
  check_cases<StoredResults>({
      {"{}", "missing field `branches` at line 1 column 2", "missing field `branches`"},
      {R"({"branches": []})", "missing field `warnings` at line 1 column 16", "missing field `warnings`"},
      {R"({"branches": [], "warnings": [null]})", "invalid type: null, expected a string at line 1 column 34",
       "invalid type: null, expected a string"},
  });
  check_cases<StoredEvent>({
      {"{}", "missing field `time_s` at line 1 column 2", "missing field `time_s`"},
      {R"({"time_s": 3})", "missing field `kind` at line 1 column 13", "missing field `kind`"},
      {R"({"time_s": "3", "kind": "x"})", "invalid type: string \"3\", expected f64 at line 1 column 14",
       "invalid type: string \"3\", expected f64"},
      {R"({"time_s": null, "kind": "x"})", "invalid type: null, expected f64 at line 1 column 15",
       "invalid type: null, expected f64"},
  });
  check_cases<StoredBranch>({
      {R"({"name": "", "types": [], "rows": [["NaN"]], "events": []})",
       "invalid type: string \"NaN\", expected f64 at line 1 column 41", "invalid type: string \"NaN\", expected f64"},
      {R"({"name": "", "types": [], "rows": [1], "events": []})",
       "invalid type: integer `1`, expected a sequence at line 1 column 36",
       "invalid type: integer `1`, expected a sequence"},
      {R"({"name": "", "types": [], "rows": []})", "missing field `events` at line 1 column 37",
       "missing field `events`"},
  });
}

bool same_bits(const std::vector<std::vector<std::optional<double>>>& a,
               const std::vector<std::vector<std::optional<double>>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      if (a[i][j].has_value() != b[i][j].has_value()) return false;
      if (a[i][j] && std::bit_cast<std::uint64_t>(*a[i][j]) != std::bit_cast<std::uint64_t>(*b[i][j])) return false;
    }
  }
  return true;
}

TEST(OrkStoredSimulationJson, NumbersComeBackBitForBit) {
  StoredBranch branch;
  branch.name = "Sustainer";
  for (int j = 0; j < 40; ++j) branch.types.push_back("column " + std::to_string(j));
  const std::vector<std::optional<double>> specials = {
      std::nullopt, 0.0, -0.0, std::numeric_limits<double>::denorm_min(), -2.2250738585072009e-308, 1e300,
      0.1 + 0.2, 1.0 / 3.0, -123456.78901234567, 5e-324, 9007199254740993.0};
  std::uint64_t x = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 5000; ++i) {
    std::vector<std::optional<double>> row;
    for (int j = 0; j < 40; ++j) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Every other value any bit pattern of a finite number.
      const double any = std::bit_cast<double>(x);
      row.push_back((i + j) % 2 || !std::isfinite(any) ? specials[(x >> 3) % specials.size()] : std::optional(any));
    }
    branch.rows.push_back(std::move(row));
  }
  branch.events = {StoredEvent{1.5, "BURNOUT", "motor"}};

  auto through_value = typed::from_value<StoredBranch>(typed::to_value(branch));
  ASSERT_TRUE(through_value) << through_value.error().to_string();
  EXPECT_TRUE(same_bits(through_value->rows, branch.rows));
  auto through_text = typed::from_text<StoredBranch>(typed::to_compact(branch));
  ASSERT_TRUE(through_text) << through_text.error().to_string();
  EXPECT_TRUE(same_bits(through_text->rows, branch.rows));
  EXPECT_EQ(through_text->events, branch.events);
}

TEST(OrkStoredSimulationJson, AFullSimulationRoundTrips) {
  LaunchConditions conditions;
  conditions.configuration = "a1";
  conditions.rod_length_m = 1.2;
  conditions.rod_angle_rad = 5.0 * 0.017453292519943295;
  conditions.rod_direction_rad = 0.0;
  conditions.into_wind = true;
  conditions.wind_speed_m_s = 2.0;
  conditions.wind_turbulence = 0.1;
  conditions.wind_from_rad = 1.5707963267948966;
  conditions.wind_model = "";
  conditions.wind_levels = {WindLevel{0.0, 2.0, 1.0, 0.2}, WindLevel{1000.0, std::nullopt, std::nullopt, std::nullopt}};
  conditions.wind_levels_above = "MSL";
  conditions.launch_altitude_m = 1400.0;
  conditions.latitude_deg = 32.99;
  conditions.longitude_deg = -106.97;
  conditions.geodetic_method = "spherical";
  conditions.time_step_s = 0.05;
  conditions.max_time_s = 1200.0;

  StoredResults results;
  results.max_altitude_m = 3012.5;
  results.max_mach = 0.87;
  results.optimum_delay_s = 7.25;
  results.branches = {StoredBranch{"Sustainer", {"Time", "Altitude"}, {{0.0, 0.0}, {0.05, std::nullopt}},
                                   {StoredEvent{0.0, "LAUNCH", std::nullopt}, StoredEvent{12.5, "APOGEE", "rocket"}}},
                      StoredBranch{"Booster", {}, {}, {}}};
  results.warnings = {"Large angle of attack", ""};

  for (const Atmosphere& atmosphere : {Atmosphere(Atmosphere::Isa{}), Atmosphere(Atmosphere::Extended{288.0, 101325.0}),
                                       Atmosphere(Atmosphere::Other{"é table"})}) {
    conditions.atmosphere = atmosphere;
    const StoredSimulation simulation{"Simulation 1", "uptodate", "RK4Simulator", "BarrowmanCalculator",
                                      conditions, results, true};
    expect_round_trip(simulation);
    auto through_text = typed::from_text<StoredSimulation>(typed::to_compact(simulation));
    ASSERT_TRUE(through_text) << through_text.error().to_string();
    EXPECT_EQ(*through_text, simulation);
  }
}

}  // namespace
}  // namespace qel_io::ork::simulations
