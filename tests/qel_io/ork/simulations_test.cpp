// The JSON forms of the kept stored simulations: launch conditions with their wind levels and
// atmosphere, results, branches with their rows, and events, through the three readers and
// the value writer.
#include "qel_io/ork/simulations.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel_json/convert.hpp"
#include "qel_text/number.hpp"
#include "support/json_cases.hpp"

namespace qel_io::ork::simulations {
namespace {

using namespace json_cases;
namespace typed = qel_json::typed;

// `n` comma-separated copies of `item`.
std::string repeated(const std::string& item, int n) {
  // Separators go only between items, so n of zero gives an empty string and n of one gives the
  // item alone.
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
  return out;
}

// These are the launch-condition fields in the order the array form takes them, with wind_levels
// tenth.
const std::string conditions_keys =
    "one of `configuration`, `rod_length_m`, `rod_angle_rad`, `rod_direction_rad`, `into_wind`, "
    "`wind_speed_m_s`, "
    "`wind_turbulence`, `wind_from_rad`, `wind_model`, `wind_levels`, `wind_levels_above`, "
    "`launch_altitude_m`, "
    "`latitude_deg`, `longitude_deg`, `geodetic_method`, `atmosphere`, `time_step_s`, `max_time_s`";
// These are the stored-simulation fields in the order the array form takes them, parser_warnings
// last.
const std::string simulation_keys =
    "one of `name`, `status`, `simulator`, `calculator`, `conditions`, `results`, `parser_warnings`";

// wind_levels is the only required key, so an object holding just it reads as the default. Writing
// puts out every key in byte order, with null for each none.
TEST(OrkLaunchConditionsJson, OnlyWindLevelsIsRequiredAndEveryKeyIsWritten) {
  const LaunchConditions empty = read_all<LaunchConditions>(R"({"wind_levels": []})");
  EXPECT_EQ(empty, LaunchConditions{});
  EXPECT_EQ(written(empty),
            R"({"atmosphere":null,"configuration":null,"geodetic_method":null,"into_wind":null,)"
            R"("latitude_deg":null,"launch_altitude_m":null,"longitude_deg":null,"max_time_s":null,)"
            R"("rod_angle_rad":null,"rod_direction_rad":null,"rod_length_m":null,"time_step_s":null,)"
            R"("wind_from_rad":null,"wind_levels":[],"wind_levels_above":null,"wind_model":null,)"
            R"("wind_speed_m_s":null,"wind_turbulence":null})");

  // Nulls stand for none in the object form and in every optional place of the array form.
  const LaunchConditions nulls = read_all<LaunchConditions>(
      R"({"atmosphere": null, "into_wind": null, "wind_levels": [], "configuration": null})");
  EXPECT_EQ(nulls, LaunchConditions{});
  // Nine nulls, the empty wind-level list and eight more nulls make eighteen elements, with the
  // list in wind_levels' tenth place.
  EXPECT_EQ(read_all<LaunchConditions>("[" + repeated("null", 9) + ", [], " + repeated("null", 8) + "]"),
            LaunchConditions{});

  // Integers in the text, such as 1200 and 2, read into the double fields. Keys may come in any
  // order, and each wind level may be an array or an object.
  LaunchConditions set;
  set.configuration = "cfg-1";
  set.rod_length_m = 2.0;
  set.into_wind = false;
  set.wind_model = "";
  // A wind level lists altitude, speed, direction and standard deviation, so this one has altitude
  // 10 and direction 1.5.
  set.wind_levels = {WindLevel{10.0, std::nullopt, 1.5, std::nullopt}, WindLevel{}};
  // Extended lists temperature then pressure, and here only the pressure of 900 is given.
  set.atmosphere = Atmosphere(Atmosphere::Extended{std::nullopt, 900.0});
  set.max_time_s = 1200.0;
  EXPECT_EQ(
      read_all<LaunchConditions>(
          R"({"max_time_s": 1200, "wind_levels": [[10, null, 1.5, null], {}], "configuration": "cfg-1", )"
          R"("rod_length_m": 2, "into_wind": false, "wind_model": "", )"
          R"("atmosphere": {"pressure_pa": 900, "model": "extended"}})"),
      set);
}

TEST(OrkLaunchConditionsJson, Refusals) {
  // These arrays hold seventeen and nineteen elements, one fewer and one more than the eighteen
  // fields.
  const std::string nulls17 = "[" + repeated("null", 9) + ", [], " + repeated("null", 7) + "]";
  const std::string nulls19 = "[" + repeated("null", 9) + ", [], " + repeated("null", 9) + "]";
  // Builds the text reader's message for cases whose column depends on a string's length.
  const auto at = [](const std::string& message, std::size_t column) {
    return message + " at line 1 column " + std::to_string(column);
  };
  // The short array fails at its closing bracket, the last column. The long one makes the text
  // reader report trailing characters at the first character of the extra null, four columns
  // before the end, while the value reader counts nineteen elements.
  check_cases<LaunchConditions>({
      {R"({})", "missing field `wind_levels` at line 1 column 2", "missing field `wind_levels`"},
      {R"({"wind_levels": null})", "invalid type: null, expected a sequence at line 1 column 20",
       "invalid type: null, expected a sequence"},
      {R"({"wind_levels": [], "rod_length_m": "2"})",
       "invalid type: string \"2\", expected f64 at line 1 column 39",
       "invalid type: string \"2\", expected f64"},
      {R"({"wind_levels": [], "into_wind": 1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 34",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"wind_levels": [], "configuration": 7})",
       "invalid type: integer `7`, expected a string at line 1 column 38",
       "invalid type: integer `7`, expected a string"},
      {R"({"wind_levels": [null]})", "invalid type: null, expected struct WindLevel at line 1 column 21",
       "invalid type: null, expected struct WindLevel"},
      {R"({"wind_levels": [], "atmosphere": "isa"})",
       "invalid type: string \"isa\", expected internally tagged enum Atmosphere at line 1 column 39",
       "invalid type: string \"isa\", expected internally tagged enum Atmosphere"},
      {nulls17, at("invalid length 17, expected struct LaunchConditions with 18 elements", nulls17.size()),
       "invalid length 17, expected struct LaunchConditions with 18 elements"},
      {nulls19, at("trailing characters", nulls19.size() - 4),
       "invalid length 19, expected fewer elements in array"},
      // The text reader meets the keys as written, the value reader in byte order.
      {R"({"zz": 1, "aa": 1})", "unknown field `zz`, expected " + conditions_keys + " at line 1 column 5",
       "unknown field `aa`, expected " + conditions_keys},
      // A parsed value keeps the later of a repeated key.
      {R"({"wind_levels": [], "wind_levels": []})", "duplicate field `wind_levels` at line 1 column 33",
       "(read)"},
      {R"({"Wind_levels": []})",
       "unknown field `Wind_levels`, expected " + conditions_keys + " at line 1 column 14",
       "unknown field `Wind_levels`, expected " + conditions_keys},
      {R"(null)", "invalid type: null, expected struct LaunchConditions at line 1 column 4",
       "invalid type: null, expected struct LaunchConditions"},
  });
}

TEST(OrkWindLevelJson, ObjectAndArrayForms) {
  EXPECT_EQ(read_all<WindLevel>("{}"), WindLevel{});
  // The array form lists altitude, speed, direction and standard deviation.
  EXPECT_EQ(read_all<WindLevel>("[10, null, 1.5, null]"), (WindLevel{10.0, std::nullopt, 1.5, std::nullopt}));
  // A field given as null reads as none, the same as an absent one.
  EXPECT_EQ(read_all<WindLevel>(R"({"standard_deviation_m_s": 0.5, "from_rad": null})"),
            (WindLevel{std::nullopt, std::nullopt, std::nullopt, 0.5}));
  EXPECT_EQ(written(WindLevel{1.0, std::nullopt, std::nullopt, std::nullopt}),
            R"({"altitude_m":1.0,"from_rad":null,"speed_m_s":null,"standard_deviation_m_s":null})");
  // An unknown key's message lists the fields in the order the array form takes them.
  check_cases<WindLevel>({
      {"[1, 2, 3]", "invalid length 3, expected struct WindLevel with 4 elements at line 1 column 9",
       "invalid length 3, expected struct WindLevel with 4 elements"},
      {R"({"speed": 1})",
       "unknown field `speed`, expected one of `altitude_m`, `speed_m_s`, `from_rad`, "
       "`standard_deviation_m_s` at line "
       "1 column 8",
       "unknown field `speed`, expected one of `altitude_m`, `speed_m_s`, `from_rad`, "
       "`standard_deviation_m_s`"},
      {R"("10")", "invalid type: string \"10\", expected struct WindLevel at line 1 column 4",
       "invalid type: string \"10\", expected struct WindLevel"},
  });
}

TEST(OrkAtmosphereJson, ReadsEachVariant) {
  struct Read {
    std::string json;
    Atmosphere expected;
  };
  // In the array form the model tag comes first, then the variant's fields, temperature before
  // pressure for extended.
  const std::vector<Read> cases = {
      {R"({"model": "isa"})", Atmosphere::Isa{}},
      {R"(["isa"])", Atmosphere::Isa{}},
      // The tag may stand after the fields.
      {R"({"pressure_pa": 900, "model": "extended"})", Atmosphere::Extended{std::nullopt, 900.0}},
      {R"(["extended", null, null])", Atmosphere::Extended{}},
      {R"(["extended", 288.15, 101325])", Atmosphere::Extended{288.15, 101325.0}},
      {R"({"model": "other", "name": ""})", Atmosphere::Other{""}},
      {R"(["other", "table"])", Atmosphere::Other{"table"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all<Atmosphere>(c.json), c.expected) << c.json;

  // Writing puts the model tag among the fields in byte order, with nulls for absent extended
  // values.
  EXPECT_EQ(written(Atmosphere(Atmosphere::Isa{})), R"({"model":"isa"})");
  EXPECT_EQ(written(Atmosphere(Atmosphere::Extended{288.15, std::nullopt})),
            R"({"model":"extended","pressure_pa":null,"temperature_k":288.15})");
  EXPECT_EQ(written(Atmosphere(Atmosphere::Other{"x"})), R"({"model":"other","name":"x"})");
}

TEST(OrkAtmosphereJson, Refusals) {
  const std::string variants = "one of `isa`, `extended`, `other`";
  // isa has no fields and refuses any, extended takes exactly two and other exactly one. A short
  // array names the variant's struct, while a long one only counts elements against the expected
  // number.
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
      {R"({"model": "extended", "pressure_pa": "1"})",
       "invalid type: string \"1\", expected f64 at line 1 column 41",
       "invalid type: string \"1\", expected f64"},
      {R"(["other"])",
       "invalid length 0, expected struct variant Atmosphere::Other with 1 element at line 1 column 9",
       "invalid length 0, expected struct variant Atmosphere::Other with 1 element"},
      {R"(["other", "a", "b"])", "invalid length 2, expected 1 element in sequence at line 1 column 19",
       "invalid length 2, expected 1 element in sequence"},
      {R"({"model": "other"})", "missing field `name` at line 1 column 18", "missing field `name`"},
      {R"({"model": "other", "name": null})", "invalid type: null, expected a string at line 1 column 32",
       "invalid type: null, expected a string"},
      {R"({"model": "other", "label": "x"})", "unknown field `label`, expected `name` at line 1 column 32",
       "unknown field `label`, expected `name`"},
      {R"({"model": "Isa"})", "unknown variant `Isa`, expected " + variants + " at line 1 column 15",
       "unknown variant `Isa`, expected " + variants},
      {R"({"model": 0})", "invalid type: integer `0`, expected variant identifier at line 1 column 11",
       "invalid type: integer `0`, expected variant identifier"},
      {R"("isa")",
       "invalid type: string \"isa\", expected internally tagged enum Atmosphere at line 1 column 5",
       "invalid type: string \"isa\", expected internally tagged enum Atmosphere"},
      {R"({"name": "x"})", "missing field `model` at line 1 column 13", "missing field `model`"},
      {R"([])", "missing field `model` at line 1 column 2", "missing field `model`"},
      {R"({"model": "isa", "model": "isa"})", "duplicate field `model` at line 1 column 24", "(read)"},
  });
}

// Builds a simulation with only the name, status and warning flag set, leaving everything else at
// its default.
StoredSimulation simulation(std::string name, std::optional<std::string> status = std::nullopt,
                            bool parser_warnings = false) {
  StoredSimulation s;
  s.name = std::move(name);
  s.status = std::move(status);
  s.parser_warnings = parser_warnings;
  return s;
}

TEST(OrkStoredSimulationJson, OnlyNameIsRequiredAndEveryKeyIsWritten) {
  const StoredSimulation named = read_all<StoredSimulation>(R"({"name": "x"})");
  EXPECT_EQ(named, simulation("x"));
  // parser_warnings is a plain flag, so it is written as false where the optional fields write
  // null.
  EXPECT_EQ(written(named),
            R"({"calculator":null,"conditions":null,"name":"x","parser_warnings":false,"results":null,)"
            R"("simulator":null,"status":null})");

  // Six values make a whole simulation; the seventh may follow.
  EXPECT_EQ(read_all<StoredSimulation>(R"(["x", "uptodate", null, null, null, null])"),
            simulation("x", "uptodate"));
  EXPECT_EQ(read_all<StoredSimulation>(R"(["x", null, null, null, null, null, true])"),
            simulation("x", std::nullopt, true));

  // Results require the two lists, branches and warnings, while the ten numeric results are none
  // when missing and written as null.
  const StoredResults empty = read_all<StoredResults>(R"({"branches": [], "warnings": []})");
  EXPECT_EQ(empty, StoredResults{});
  EXPECT_EQ(written(empty),
            R"({"branches":[],"deployment_speed_m_s":null,"flight_time_s":null,"ground_hit_speed_m_s":null,)"
            R"("max_acceleration_m_s2":null,"max_altitude_m":null,"max_mach":null,"max_speed_m_s":null,)"
            R"("optimum_delay_s":null,"rod_exit_speed_m_s":null,"time_to_apogee_s":null,"warnings":[]})");

  // An event requires time and kind, and source is none when absent. The array form orders them
  // time, kind, source.
  const StoredEvent event = read_all<StoredEvent>(R"({"kind": "", "time_s": 3})");
  EXPECT_EQ(event, (StoredEvent{3.0, "", std::nullopt}));
  EXPECT_EQ(written(event), R"({"kind":"","source":null,"time_s":3.0})");
  EXPECT_EQ(read_all<StoredEvent>(R"([0.5, "APOGEE", "nose"])"), (StoredEvent{0.5, "APOGEE", "nose"}));
}

// Rows may differ in length, down to empty, and each null stays as none in its place.
TEST(OrkStoredBranchJson, RowsOfAnyLengthKeepTheirNones) {
  const StoredBranch branch = read_all<StoredBranch>(
      R"({"name": "Sustainer", "types": ["Time", "Altitude"], "rows": [[1, null, 2.5], [], [7]], "events": []})");
  const std::vector<Row> rows = {{1.0, std::nullopt, 2.5}, {}, {7.0}};
  EXPECT_EQ(branch, (StoredBranch{"Sustainer", {"Time", "Altitude"}, rows, {}}));
  EXPECT_EQ(
      written(branch),
      R"({"events":[],"name":"Sustainer","rows":[[1.0,null,2.5],[],[7.0]],"types":["Time","Altitude"]})");
  // Values that no finite number stands for are written as null.
  const StoredBranch odd{
      "b", {}, {{std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}}, {}};
  // Reading this text back therefore gives nones, not the original NaN and infinity.
  EXPECT_EQ(written(odd), R"({"events":[],"name":"b","rows":[[null,null]],"types":[]})");
}

TEST(OrkStoredSimulationJson, Refusals) {
  // rows is the last key, so the column of an error inside it is counted from the length of this
  // prefix.
  const std::string head = R"({"name": "b", "types": [], "events": [], "rows": )";
  const auto at = [](const std::string& message, std::size_t column) {
    return message + " at line 1 column " + std::to_string(column);
  };
  const std::string five = R"(["x", null, null, null, null])";
  const std::string eight = R"(["x", null, null, null, null, null, false, 1])";
  // The five-element array fails at its last column. The eight-element one makes the text reader
  // report trailing characters at the extra 1, one column before the bracket.
  check_cases<StoredSimulation>({
      {R"({"name": "x", "parser_warnings": null})",
       "invalid type: null, expected a boolean at line 1 column 37",
       "invalid type: null, expected a boolean"},
      {R"({"name": null})", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
      {R"({"Name": "x"})", "unknown field `Name`, expected " + simulation_keys + " at line 1 column 7",
       "unknown field `Name`, expected " + simulation_keys},
      {R"({" name": "x"})", "unknown field ` name`, expected " + simulation_keys + " at line 1 column 8",
       "unknown field ` name`, expected " + simulation_keys},
      {R"({"status": "x"})", "missing field `name` at line 1 column 15", "missing field `name`"},
      {five, at("invalid length 5, expected struct StoredSimulation with 7 elements", five.size()),
       "invalid length 5, expected struct StoredSimulation with 7 elements"},
      {eight, at("trailing characters", eight.size() - 1),
       "invalid length 8, expected fewer elements in array"},
      {R"({"name": "x", "results": {}})", "missing field `branches` at line 1 column 27",
       "missing field `branches`"},
      {R"({"name": "x", "results": {"branches": []}})", "missing field `warnings` at line 1 column 41",
       "missing field `warnings`"},
      {R"({"name": "x", "conditions": {}})", "missing field `wind_levels` at line 1 column 30",
       "missing field `wind_levels`"},
      {R"({"name": "x", "results": {"branches": [], "warnings": [null]}})",
       "invalid type: null, expected a string at line 1 column 59", "invalid type: null, expected a string"},
      {R"(["x", null, null, null, null, null, null])",
       "invalid type: null, expected a boolean at line 1 column 40",
       "invalid type: null, expected a boolean"},
      {R"(7)", "invalid type: integer `7`, expected struct StoredSimulation at line 1 column 1",
       "invalid type: integer `7`, expected struct StoredSimulation"},
  });
  // time_s is a required number rather than an optional one, so null is refused like a string.
  check_cases<StoredEvent>({
      {R"({})", "missing field `time_s` at line 1 column 2", "missing field `time_s`"},
      {R"({"time_s": 3})", "missing field `kind` at line 1 column 13", "missing field `kind`"},
      {R"({"time_s": "3", "kind": "x"})", "invalid type: string \"3\", expected f64 at line 1 column 14",
       "invalid type: string \"3\", expected f64"},
      {R"({"time_s": null, "kind": "x"})", "invalid type: null, expected f64 at line 1 column 15",
       "invalid type: null, expected f64"},
      {R"([1, "x"])", "invalid length 2, expected struct StoredEvent with 3 elements at line 1 column 8",
       "invalid length 2, expected struct StoredEvent with 3 elements"},
  });
  // Each column points at the last character of the offending token: the closing quote after NaN,
  // the integer 1, and the e of true.
  check_cases<StoredBranch>({
      {head + R"([["NaN"]]})", at("invalid type: string \"NaN\", expected f64", head.size() + 7),
       "invalid type: string \"NaN\", expected f64"},
      {head + R"([1]})", at("invalid type: integer `1`, expected a sequence", head.size() + 2),
       "invalid type: integer `1`, expected a sequence"},
      {head + R"([[true]]})", at("invalid type: boolean `true`, expected f64", head.size() + 6),
       "invalid type: boolean `true`, expected f64"},
      {R"({"name": "b", "types": [], "events": []})", "missing field `rows` at line 1 column 40",
       "missing field `rows`"},
      {R"({"types": [], "rows": [], "events": [null]})",
       "invalid type: null, expected struct StoredEvent at line 1 column 41",
       "invalid type: null, expected struct StoredEvent"},
  });
}

// The bits of every value of two branches' rows agree, nones in the same places.
void expect_same_bits(const std::vector<Row>& a, const std::vector<Row>& b) {
  // Comparing bit patterns separates 0.0 from -0.0, which double equality treats as one value, and
  // catches any change in the last bit. Each ASSERT returns on the first mismatch, so a size
  // difference stops the loops before indexing past the shorter side.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].size(), b[i].size()) << "row " << i;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      ASSERT_EQ(a[i][j].has_value(), b[i][j].has_value()) << "row " << i << " column " << j;
      if (a[i][j]) {
        // The message prints the failing number as JSON text.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*a[i][j]), std::bit_cast<std::uint64_t>(*b[i][j]))
            << "row " << i << " column " << j << ": " << qel_text::number::json(*a[i][j]);
      }
    }
  }
}

// Writes `x` as compact text and as a value, and reads each back by its own reader.
template <class T>
std::vector<T> read_back_both_ways(const T& x) {
  // A reader that fails records a failure and adds nothing, so the result holds zero, one or two
  // copies and the caller checks whichever came back.
  std::vector<T> out;
  auto text = typed::from_text<T>(typed::to_compact(x));
  EXPECT_TRUE(text) << text.error().to_string();
  auto value = typed::from_value<T>(typed::to_value(x));
  EXPECT_TRUE(value) << value.error().to_string();
  if (text) out.push_back(*text);
  if (value) out.push_back(*value);
  return out;
}

TEST(OrkStoredBranchJson, NumbersComeBackBitForBit) {
  // With forty named columns and one event, types and events are compared as well as rows.
  StoredBranch branch{"Main", {}, {}, {StoredEvent{1.25, "LAUNCH", std::nullopt}}};
  for (int j = 0; j < 40; ++j) branch.types.push_back("Column " + qel_text::number::integer(j));
  // These values are placed on purpose: none, both signed zeros, values near the ends of the
  // double range including subnormals, and ordinary fractions.
  const std::vector<std::optional<double>> specials = {std::nullopt,
                                                       0.0,
                                                       -0.0,
                                                       1e300,
                                                       -1e300,
                                                       std::numeric_limits<double>::denorm_min(),
                                                       -4.9406564584124654e-320,
                                                       std::numeric_limits<double>::min(),
                                                       std::numeric_limits<double>::max(),
                                                       0.1,
                                                       1.0 / 3.0,
                                                       9007199254740993.0,
                                                       2.2250738585072009e-308,
                                                       123456789.12345678};
  // A fixed seed for the xorshift steps below makes every run build the same 5000 rows of 40
  // values.
  std::uint64_t x = 0x9e3779b97f4a7c15u;
  branch.rows.reserve(5000);
  for (int i = 0; i < 5000; ++i) {
    Row row;
    row.reserve(40);
    for (int j = 0; j < 40; ++j) {
      // Each xorshift step shifts by 13, 7 and 17 to mix the bits of x before each value.
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // About one value in four comes from the specials. The bits from the eighth up pick which
      // one, since the two lowest bits are known to be zero on this branch.
      if (x % 4 == 0) {
        row.push_back(specials[(x >> 8) % specials.size()]);
      } else {
        // Any finite double, most of them needing 17 digits.
        double d = std::bit_cast<double>(x);
        // Raw bits can form NaN or infinity, which are written as null and come back as none, so
        // they are stored as none from the start.
        row.push_back(std::isfinite(d) ? std::optional<double>(d) : std::nullopt);
      }
    }
    branch.rows.push_back(std::move(row));
  }
  // The copy from the text reader and the copy from the value reader must each match bit for bit.
  for (const StoredBranch& back : read_back_both_ways(branch)) {
    EXPECT_EQ(back.types, branch.types);
    EXPECT_EQ(back.events, branch.events);
    expect_same_bits(back.rows, branch.rows);
  }
}

TEST(OrkStoredSimulationJson, AFullSimulationRoundTrips) {
  const std::vector<Atmosphere> atmospheres = {Atmosphere::Isa{}, Atmosphere::Extended{288.15, std::nullopt},
                                               Atmosphere::Other{"table"}};
  // The round trip runs once for each atmosphere variant.
  for (const Atmosphere& atmosphere : atmospheres) {
    LaunchConditions c;
    c.configuration = "{cfg}";
    c.rod_length_m = 1.0;
    c.rod_angle_rad = 0.08726646259971647;
    c.rod_direction_rad = 1.5707963267948966;
    c.into_wind = true;
    c.wind_speed_m_s = 2.0;
    c.wind_turbulence = 0.1;
    c.wind_from_rad = 0.0;
    c.wind_model = "MULTI_LEVEL";
    c.wind_levels = {WindLevel{0.0, 2.0, 1.0, 0.2}, WindLevel{1000.0, std::nullopt, 1.2, std::nullopt}};
    c.wind_levels_above = "MSL";
    c.launch_altitude_m = 120.0;
    c.latitude_deg = 28.61;
    c.longitude_deg = -80.6;
    c.geodetic_method = "SPHERICAL";
    c.atmosphere = atmosphere;
    c.time_step_s = 0.05;
    c.max_time_s = 1200.0;

    // Ten numeric results come first, then the branch list filled below, then two warnings, one of
    // them empty.
    StoredResults r{1523.4, 210.0, 98.1, 0.62, 17.5, 95.0, 6.1, 18.2, 12.0, 9.5, {}, {"a warning", ""}};
    // A short second row, a missing value and an empty column name check that nothing is padded or
    // dropped.
    r.branches.push_back(
        StoredBranch{"Sustainer",
                     {"Time", "Altitude", ""},
                     {{0.0, 0.0, std::nullopt}, {0.01, 0.002}},
                     {StoredEvent{0.0, "LAUNCH", "rocket"}, StoredEvent{17.5, "APOGEE", std::nullopt}}});
    // An empty branch stands beside a full one.
    r.branches.push_back(StoredBranch{"Booster", {}, {}, {}});

    // Every field of the simulation is set, with the warning flag true.
    const StoredSimulation sim{"Flight 1", "uptodate", "RK4Simulator", "BarrowmanCalculator", c, r, true};
    // Both readers must give back a simulation equal to the one written.
    for (const StoredSimulation& back : read_back_both_ways(sim)) EXPECT_EQ(back, sim);
    expect_round_trip(sim);
  }
}

}  // namespace
}  // namespace qel_io::ork::simulations
