// The JSON forms of motor configurations, mounted motors, ignitions and motor mounts.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "qel_motor/eng.hpp"
#include "support/json_cases.hpp"

namespace qel_design::config {
namespace {

using namespace json_cases;
using qel_json::typed::to_compact;
using qel_motor::motor::SolidMotor;

// A small motor's JSON form (5 N·s from 10 g of propellant), its dry mass as given.
std::string motor_json(const std::string& dry_kg) {
  // Only the dry mass varies, so a test can pass 0 to make the motor itself refuse to build.
  return R"({"curve": {"times_s": [0, 1], "thrusts_n": [10, 0]}, )"
         R"("propellant": {"model": "column", "mass_kg": 0.01, "center_m": 0.05, "outer_radius_m": 0.01, )"
         R"("inner_radius_m": 0, "length_m": 0.1}, )"
         R"("dry": {"mass_kg": )" +
         dry_kg + R"(, "cg_m": 0.05, "axial_inertia_kg_m2": 0.00001, "transverse_inertia_kg_m2": 0.0001}})";
}

const std::string motor = motor_json("0.02");
const std::string required_keys =
    R"("mount": "mmt", "diameter_m": 0.029, "length_m": 0.1, "motor": )" + motor;
const std::string ignition_names = "one of `launch`, `time`, `burnout`, `separation`, `never`";

// Reads a motor on its own, failing the test with the message if it is refused, so it can be
// compared by value with one read inside a mounted motor.
std::shared_ptr<const SolidMotor> built(const std::string& json) {
  auto m = from_text<SolidMotor>(json);
  EXPECT_TRUE(m) << m.error().to_string();
  return std::make_shared<const SolidMotor>(*m);
}

// The mounted motor of `required_keys` with `extra` keys after them, on a line of their own.
std::string mounted(const std::string& extra = "") { return "{" + required_keys + "\n" + extra + "}"; }

TEST(MountedMotorJson, DefaultsAndWhatIsWritten) {
  // Omitted keys take their defaults: an empty designation, no delay, launch ignition and no
  // failed tubes.
  const MountedMotor m = read_all<MountedMotor>(mounted());
  EXPECT_EQ(m.mount, "mmt");
  EXPECT_EQ(m.designation, "");
  EXPECT_EQ(m.diameter_m, 0.029);
  EXPECT_FALSE(m.delay);
  EXPECT_TRUE(m.ignition.is_launch());
  EXPECT_TRUE(m.failed_tubes.empty());
  ASSERT_TRUE(m.motor);
  EXPECT_EQ(*m.motor, *built(motor));
  // designation is written even when empty, while delay, ignition and failed_tubes are left out at
  // their defaults.
  const std::string written =
      R"({"mount":"mmt","designation":"","diameter_m":0.029,"length_m":0.1,"motor":)" + to_compact(*m.motor) +
      "}";
  EXPECT_EQ(to_compact(m), written);

  // None of these is written back.
  for (const std::string extra : {R"(, "delay": null)", R"(, "ignition": "launch")",
                                  R"(, "ignition": {"launch": null})", R"(, "failed_tubes": [])"})
    EXPECT_EQ(to_compact(read_all<MountedMotor>(mounted(extra))), written) << extra;

  // Failed tube indices are kept as given, duplicates included, and 4294967296 is one past the
  // 32-bit range, so they hold 64-bit values.
  const MountedMotor full = read_all<MountedMotor>(mounted(
      R"(, "designation": "K1", "delay": {"kind": "seconds", "value": 6}, "ignition": "never", "failed_tubes": [0, 0, 4294967296])"));
  // A delay value of 6 is read as 6.0 seconds and written back as 6.0.
  EXPECT_EQ(full.delay, qel_motor::delay::Delay(qel_motor::delay::Seconds{6.0}));
  EXPECT_EQ(full.failed_tubes, (std::vector<std::uint64_t>{0, 0, 4294967296}));
  EXPECT_EQ(
      to_compact(full),
      R"({"mount":"mmt","designation":"K1","diameter_m":0.029,"length_m":0.1,"motor":)" +
          to_compact(*m.motor) +
          R"(,"delay":{"kind":"seconds","value":6.0},"ignition":"never","failed_tubes":[0,0,4294967296]})");

  // An entry made in code without a motor is still written; it does not read back.
  const std::string no_motor = to_compact(MountedMotor{});
  EXPECT_EQ(no_motor, R"({"mount":"","designation":"","diameter_m":0.0,"length_m":0.0,"motor":null})");
  EXPECT_EQ(errors_of<MountedMotor>(no_motor).value, "invalid type: null, expected struct MotorData");

  // The array form: five values read, the others taking their defaults.
  EXPECT_EQ(read_all<MountedMotor>(R"(["mmt", "", 0.029, 0.1, )" + motor + "]"), m);
}

TEST(MountedMotorJson, Refusals) {
  // Each row gives the input, the located message from reading text, and a second message with no
  // place. 18446744073709551616 is one past the largest 64-bit value, so it is read as a float and
  // refused as one.
  check_cases<MountedMotor>({
      {mounted(R"(, "delay": null, "delay": {"kind": "plugged"})"),
       "duplicate field `delay` at line 2 column 24", "(read)"},
      {mounted(R"(, "failed_tubes": [-1])"),
       "invalid value: integer `-1`, expected usize at line 2 column 21",
       "invalid value: integer `-1`, expected usize"},
      {mounted(R"(, "failed_tubes": [0.5])"),
       "invalid type: floating point `0.5`, expected usize at line 2 column 22",
       "invalid type: floating point `0.5`, expected usize"},
      {mounted(R"(, "failed_tubes": [18446744073709551616])"),
       "invalid type: floating point `1.8446744073709552e+19`, expected usize at line 2 column 39",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize"},
      {mounted(R"(, "designation": null)"), "invalid type: null, expected a string at line 2 column 21",
       "invalid type: null, expected a string"},
      // A bare variant name with fields has no place of its own: the mounted motor's reader gives one.
      {mounted(R"(, "ignition": "time" )"),
       "invalid type: unit variant, expected struct variant at line 2 column 22",
       "invalid type: unit variant, expected struct variant"},
      {R"({"mount": "mmt", "diameter_m": 0.029, "length_m": 0.1})",
       "missing field `motor` at line 1 column 54", "missing field `motor`"},
      {R"({"motor": 1, "mount": "mmt"})",
       "invalid type: integer `1`, expected struct MotorData at line 1 column 11",
       "invalid type: integer `1`, expected struct MotorData"},
      {R"(["mmt", "", 0.029, 0.1])",
       "invalid length 4, expected struct MountedMotor with 8 elements at line 1 column 23",
       "invalid length 4, expected struct MountedMotor with 8 elements"},
      {R"({"mount": "mmt", "stage": 1})",
       "unknown field `stage`, expected one of `mount`, `designation`, `diameter_m`, `length_m`, `motor`, "
       "`delay`, "
       "`ignition`, `failed_tubes` at line 1 column 24",
       "unknown field `stage`, expected one of `mount`, `designation`, `diameter_m`, `length_m`, `motor`, "
       "`delay`, "
       "`ignition`, `failed_tubes`"},
  });
}

// A motor is built as soon as it is read; its refusal is placed where the mounted motor's reader
// stops: at the closing brace when `motor` is the last key, else just before the comma.
TEST(MountedMotorJson, RefusedMotor) {
  // A dry mass of 0 is refused when the motor is built, with no place of its own.
  const std::string bad = motor_json("0");
  const std::string message = "dry mass (kg), which must be positive is outside its domain: 0";
  const std::string last = "{\"mount\": \"mmt\", \"motor\":\n" + bad + "\n}";
  const std::string middle = "{\"motor\":\n" + bad + "  , \"mount\": \"mmt\"}";
  const std::string array = "[\"mmt\", \"\", 0.029, 0.1,\n" + bad + ",  null]";
  // In middle the place is bad.size() + 2, the last space before the comma. In the array form the
  // comma is read too, and the place, bad.size() + 3, is the last space before null.
  check_cases<MountedMotor>({
      {last, message + " at line 3 column 1", message},
      {middle, message + " at line 2 column " + std::to_string(bad.size() + 2), message},
      {array, message + " at line 2 column " + std::to_string(bad.size() + 3), message},
  });
  // Faults of the motor's own form stand where they arise; a refused curve where the motor's
  // reader stops after it.
  check_cases<MountedMotor>({
      {R"({"motor": {"curve": {"times_s": [0], "thrusts_n": []}}, "mount": "m"})",
       "inconsistent motor: a thrust curve needs matching, non-empty columns; got 1 times and 0 thrusts at "
       "line 1 "
       "column 54",
       "inconsistent motor: a thrust curve needs matching, non-empty columns; got 1 times and 0 thrusts"},
      {R"({"motor": {"nozzle": null, "dry": 1}})",
       "invalid type: integer `1`, expected struct MassElement at line 1 column 35",
       "invalid type: integer `1`, expected struct MassElement"},
      {mounted(R"(, "delay": "plugged")"),
       R"(invalid type: string "plugged", expected a delay: an object with a "kind", and a "value" for "seconds" at line 2 column 20)",
       R"(invalid type: string "plugged", expected a delay: an object with a "kind", and a "value" for "seconds")"},
  });
}

TEST(IgnitionJson, AcceptedForms) {
  // A unit variant reads from its bare name or from a one-key map with null; struct variants read
  // from a map, or from an array of fields through the text and bytes readers.
  EXPECT_EQ(read_all<Ignition>(R"("launch")"), Ignition(Ignition::Launch{}));
  EXPECT_EQ(read_all<Ignition>(R"({"launch": null})"), Ignition(Ignition::Launch{}));
  EXPECT_EQ(read_all<Ignition>(R"({"never": null})"), Ignition(Ignition::Never{}));
  EXPECT_EQ(read_all<Ignition>(R"({"time": {"time_s": 2.5}})"), Ignition(Ignition::Time{2.5}));
  EXPECT_EQ(read_all<Ignition>(R"({"burnout": {"delay_s": 1, "mount": "core"}})"),
            Ignition(Ignition::Burnout{"core", 1.0}));
  EXPECT_EQ(from_text<Ignition>(R"({"time": [1.5]})").value(), Ignition(Ignition::Time{1.5}));
  EXPECT_EQ(from_bytes<Ignition>(R"({"separation": [0.5]})").value(), Ignition(Ignition::Separation{0.5}));
  // Unit variants are written as bare names, struct variants as a one-key map.
  EXPECT_EQ(to_compact(Ignition(Ignition::Never{})), R"("never")");
  EXPECT_EQ(to_pretty(Ignition(Ignition::Burnout{"core", 1.0})),
            "{\n  \"burnout\": {\n    \"mount\": \"core\",\n    \"delay_s\": 1.0\n  }\n}");
}

TEST(IgnitionJson, RefusedForms) {
  // The third column is the message from the value reader; for null, two keys or an empty map the
  // text reader stops with expected value instead. A column holding (read) marks a reader that
  // accepts the input, as the text reader does with an array of fields in AcceptedForms.
  check_cases<Ignition>({
      {"null", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
      {R"("time")", "invalid type: unit variant, expected struct variant at line 1 column 6",
       "invalid type: unit variant, expected struct variant"},
      {R"({"time": [1.5]})", "(read)", "invalid type: sequence, expected struct variant"},
      {R"({"launch": null, "never": null})", "expected value at line 1 column 15",
       "invalid value: map, expected map with a single key"},
      {R"({})", "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {R"({"launch": 0})", "invalid type: integer `0`, expected unit at line 1 column 12",
       "invalid type: integer `0`, expected unit"},
      {R"({"burnout": {"mount": "m"}})", "missing field `delay_s` at line 1 column 26",
       "missing field `delay_s`"},
      {R"({"burnout": {"delay_s": 1}})", "missing field `mount` at line 1 column 26",
       "missing field `mount`"},
      {R"({"burnout": ["m"]})",
       "invalid length 1, expected struct variant Ignition::Burnout with 2 elements at line 1 column 17",
       "invalid type: sequence, expected struct variant"},
      {R"({"time": 1.5})",
       "invalid type: floating point `1.5`, expected struct variant Ignition::Time at line 1 column 12",
       "invalid type: floating point `1.5`, expected struct variant"},
      {R"({"time": {"time_s": 1, "t": 2}})", "unknown field `t`, expected `time_s` at line 1 column 26",
       "unknown field `t`, expected `time_s`"},
      {R"("Launch")", "unknown variant `Launch`, expected " + ignition_names + " at line 1 column 8",
       "unknown variant `Launch`, expected " + ignition_names},
      {R"([1])", "expected value at line 1 column 1", "invalid type: sequence, expected string or map"},
  });
}

TEST(ConfigurationJson, FormsAndRefusals) {
  // In the map form only id is required; name defaults to empty.
  const Configuration c = read_all<Configuration>(R"({"motors": [], "id": "c1"})");
  EXPECT_EQ(c, (Configuration{"c1", "", {}}));
  EXPECT_EQ(to_compact(c), R"({"id":"c1","name":"","motors":[]})");
  EXPECT_EQ(read_all<Configuration>(R"(["c1", "", []])"), c);
  check_cases<Configuration>({
      {R"(["c1"])", "invalid length 2, expected struct Configuration with 3 elements at line 1 column 6",
       "invalid length 2, expected struct Configuration with 3 elements"},
      {R"([])", "invalid length 0, expected struct Configuration with 3 elements at line 1 column 2",
       "invalid length 0, expected struct Configuration with 3 elements"},
      {R"({"name": "x"})", "missing field `id` at line 1 column 13", "missing field `id`"},
      {R"({"id": "c1", "name": null, "motors": []})",
       "invalid type: null, expected a string at line 1 column 25", "invalid type: null, expected a string"},
      {R"({"id": "c1", "id": "c2", "motors": []})", "duplicate field `id` at line 1 column 17", "(read)"},
      {R"({"id": "c1", "motors": [{"mount": "m"}]})", "missing field `diameter_m` at line 1 column 38",
       "missing field `diameter_m`"},
  });
}

TEST(MotorMountJson, FormsAndRefusals) {
  // Every field has a default, so an empty map and an empty array both read; a second element is
  // refused.
  EXPECT_EQ(read_all<MotorMount>("{}"), MotorMount{});
  EXPECT_EQ(read_all<MotorMount>("[]"), MotorMount{});
  EXPECT_EQ(read_all<MotorMount>("[0.02]"), MotorMount{0.02});
  EXPECT_EQ(to_compact(MotorMount{}), R"({"overhang_m":0.0})");
  check_cases<MotorMount>({
      {"[0.1, 0.2]", "trailing characters at line 1 column 7",
       "invalid length 2, expected fewer elements in array"},
      {R"({"overhang": 0})", "unknown field `overhang`, expected `overhang_m` at line 1 column 11",
       "unknown field `overhang`, expected `overhang_m`"},
      {R"("x")", R"(invalid type: string "x", expected struct MotorMount at line 1 column 3)",
       R"(invalid type: string "x", expected struct MotorMount)"},
  });
}

// Reads a motor file as raw bytes from the fixtures directory; a missing file yields an empty
// string, which the parser then refuses.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/motors/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A motor from a real RASP file, mounted and written, reads back equal, the motor by value.
TEST(ConfigurationJson, RealMotorRoundTrips) {
  auto file = qel_motor::eng::parse(fixture("AeroTech_K828FJ.eng"));
  ASSERT_TRUE(file) << file.error().to_string();
  const auto& entry = file->value.entries.at(0);
  auto curve = entry.thrust_curve();
  ASSERT_TRUE(curve);
  // The entry's sizes are in millimetres and are divided by 1000 to get metres.
  auto motor = SolidMotor::from_envelope(*curve, entry.diameter_mm / 1000, entry.length_mm / 1000,
                                         entry.propellant_mass_kg, entry.total_mass_kg);
  ASSERT_TRUE(motor) << motor.error().to_string();
  MountedMotor k828;
  k828.mount = "mmt";
  k828.designation = entry.name;
  k828.diameter_m = entry.diameter_mm / 1000;
  k828.length_m = entry.length_mm / 1000;
  k828.motor = std::make_shared<const SolidMotor>(*motor);
  k828.delay = qel_motor::delay::Delay(qel_motor::delay::Plugged{});
  k828.ignition = Ignition::Time{0.5};
  const Configuration c{"k", "K828FJ", {k828}};

  auto back = from_bytes<Configuration>(to_pretty(c));
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, c);
  ASSERT_EQ(back->motors.size(), 1u);
  // The read configuration holds a new motor object, so the pointers differ while the motors
  // compare equal.
  EXPECT_NE(back->motors[0].motor, k828.motor);  // its own motor, equal by value
  EXPECT_EQ(*back->motors[0].motor, *k828.motor);
  expect_round_trip(c);
}

TEST(ConfigurationJson, RoundTrips) {
  const auto m = built(motor);
  // Every ignition kind is round-tripped on its own and inside a mounted motor, all sharing one
  // motor object.
  const Ignition ignitions[] = {Ignition::Launch{}, Ignition::Time{1.5}, Ignition::Burnout{"core", 0.25},
                                Ignition::Separation{0.0}, Ignition::Never{}};
  Configuration c{"c", "all", {}};
  for (const Ignition& i : ignitions) {
    expect_round_trip(i);
    MountedMotor mm{"m" + std::to_string(c.motors.size()), "D12", 0.024, 0.07, m, std::nullopt, i, {}};
    expect_round_trip(mm);
    c.motors.push_back(mm);
  }
  c.motors[0].delay = qel_motor::delay::Delay(qel_motor::delay::ZeroOrPlugged{});
  c.motors[1].delay = qel_motor::delay::Delay(qel_motor::delay::Seconds{4});
  // 18446744073709551615 is the largest 64-bit unsigned value.
  c.motors[2].failed_tubes = {1, 18446744073709551615u};
  expect_round_trip(c);
  expect_round_trip(Configuration{});

  // Equal motors are equal by value; a different one is not.
  Configuration other = c;
  // Configuration equality compares motors by value: a different dry mass makes them unequal, and
  // a freshly read equal motor makes them equal again.
  other.motors[0].motor = built(motor_json("0.03"));
  EXPECT_NE(other, c);
  other.motors[0].motor = built(motor);
  EXPECT_EQ(other, c);
}

}  // namespace
}  // namespace qel_design::config
