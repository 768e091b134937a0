// The JSON forms of a solid motor and of an ejection delay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_json/convert.hpp"
#include "qel_motor/delay.hpp"
#include "qel_motor/motor.hpp"

namespace qel_motor {
namespace {

using motor::SolidMotor;
namespace typed = qel_json::typed;

// Three samples, 0 → 100 → 0 N over 2 s; 48 characters long, which the column numbers in Refusals
// count on.
const std::string curve_json = R"({"times_s": [0, 1, 2], "thrusts_n": [0, 100, 0]})";
const std::string column_propellant =
    R"({"model": "column", "mass_kg": 0.05, "center_m": 0.062, "outer_radius_m": 0.0145, "inner_radius_m": 0, "length_m": 0.124})";
const std::string dry_element =
    R"({"mass_kg": 0.05, "cg_m": 0.062, "axial_inertia_kg_m2": 1e-5, "transverse_inertia_kg_m2": 1e-4})";

// Writes the members curve, propellant, dry in that order; extra is placed before the closing
// brace, so it must begin with a comma.
std::string motor_json(const std::string& extra = "") {
  return R"({"curve": )" + curve_json + R"(, "propellant": )" + column_propellant + R"(, "dry": )" +
         dry_element + extra + "}";
}

// Reads the same text through the text reader and through a parsed value.
template <class T>
std::pair<std::string, std::string> refusal(const std::string& text) {
  // first comes from the text reader and second from from_value on the parsed value, each "read"
  // on success or the error's text; "unparsed" only when the text is not valid JSON. Comparing
  // both shows that the text reader adds " at line L column C" and the value reader does not.
  std::pair<std::string, std::string> out;
  auto r = typed::from_text<T>(text);
  out.first = r ? "read" : r.error().to_string();
  auto value = qel_json::value::parse(text);
  if (!value) {
    out.second = "unparsed";
  } else {
    auto v = typed::from_value<T>(*value);
    out.second = v ? "read" : v.error().to_string();
  }
  return out;
}

// A motor reads from an object with or without a null nozzle and from a four-element array in
// member order; all compare equal, so an absent nozzle and null mean the same.
TEST(MotorJson, ReadsObjectArrayAndNullNozzle) {
  auto plain = typed::from_text<SolidMotor>(motor_json());
  ASSERT_TRUE(plain.has_value()) << plain.error().to_string();
  auto with_null = typed::from_text<SolidMotor>(motor_json(R"(, "nozzle": null)"));
  ASSERT_TRUE(with_null.has_value());
  EXPECT_EQ(*plain, *with_null);
  EXPECT_FALSE(plain->nozzle().has_value());

  // In array form the propellant is tagged by its first element, then mass, center, outer radius,
  // bore radius and length; dry is its four numbers in order.
  const std::string array =
      "[" + curve_json + ", [\"column\", 0.05, 0.062, 0.0145, 0, 0.124], [0.05, 0.062, 1e-5, 1e-4], null]";
  auto from_array = typed::from_text<SolidMotor>(array);
  ASSERT_TRUE(from_array.has_value()) << from_array.error().to_string();
  EXPECT_EQ(*from_array, *plain);

  // The tag may stand anywhere among the propellant's members.
  const std::string tag_last =
      R"({"dry": )" + dry_element +
      R"(, "propellant": {"mass_kg": 0.05, "center_m": 0.062, "outer_radius_m": 0.0145, )"
      R"("inner_radius_m": 0, "length_m": 0.124, "model": "column"}, "curve": )" +
      curve_json + "}";
  auto reordered = typed::from_text<SolidMotor>(tag_last);
  ASSERT_TRUE(reordered.has_value()) << reordered.error().to_string();
  EXPECT_EQ(*reordered, *plain);
}

TEST(MotorJson, WriteReadRoundTrips) {
  const grains::BatesGrains grains{2, 1700.0, 0.02, 0.008, 0.05, 0.002, 0.1, true};
  const double m0 = grains::loaded_mass_kg(grains);
  // Thrusts proportional to m0 keep impulse per kilogram the same whatever the grain mass, so
  // create's exhaust-velocity check is met.
  auto curve = curve::ThrustCurve::create({0.2, 1.0, 1.5}, {2000.0 * m0 * 2.0, 2000.0 * m0 * 0.1, 0.0});
  ASSERT_TRUE(curve.has_value());
  // Exit radius 0.01 m, no throat radius, reference pressure 101325 Pa.
  auto made = SolidMotor::create(*curve, grains, {0.1, 0.08, 1e-5, 2e-4},
                                 motor::Nozzle{0.01, std::nullopt, 101325.0});
  ASSERT_TRUE(made.has_value()) << made.error().to_string();

  const std::string text = typed::to_pretty(*made);
  // The curve is written from 0 s, with the front point the reader added.
  EXPECT_NE(text.find("\"times_s\": [\n      0.0,\n      0.2,"), std::string::npos) << text;
  // An absent throat radius is written as null rather than left out.
  EXPECT_NE(text.find("\"throat_radius_m\": null"), std::string::npos);
  auto back = typed::from_text<SolidMotor>(text);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, *made);
  // The same round trip through a value, without text.
  auto from_value = typed::from_value<SolidMotor>(typed::to_value(*made));
  ASSERT_TRUE(from_value.has_value());
  EXPECT_EQ(*from_value, *made);

  // Members in the written order: curve, propellant (model first), dry, nozzle.
  const std::string compact = typed::to_compact(*typed::from_text<SolidMotor>(motor_json()));
  // Whole numbers are written with ".0", 1e-5 as 0.00001, and an absent nozzle as an explicit
  // null.
  EXPECT_EQ(
      compact,
      R"({"curve":{"times_s":[0.0,1.0,2.0],"thrusts_n":[0.0,100.0,0.0]},)"
      R"("propellant":{"model":"column","mass_kg":0.05,"center_m":0.062,"outer_radius_m":0.0145,"inner_radius_m":0.0,"length_m":0.124},)"
      R"("dry":{"mass_kg":0.05,"cg_m":0.062,"axial_inertia_kg_m2":0.00001,"transverse_inertia_kg_m2":0.0001},"nozzle":null})");
}

TEST(MotorJson, Refusals) {
  struct Case {
    std::string text;
    std::string from_text;
    std::string from_value;
  };
  // Sample 2 (counting from 0) at 1 s comes after a sample at 2 s.
  const std::string curve_decreasing = R"({"times_s": [0, 2, 1], "thrusts_n": [0, 1, 0]})";
  // Columns: 59 is the motor's closing brace (10 characters of `{"curve": `, 48 of curve, then the
  // brace), and 56 is the closing brace of the 46-character decreasing curve after that same
  // prefix. A non-object is refused at column 1, and a short array is refused only once its length
  // is known.
  const Case cases[] = {
      {"5", "invalid type: integer `5`, expected struct MotorData at line 1 column 1",
       "invalid type: integer `5`, expected struct MotorData"},
      {motor_json(R"(, "name": "x")"),
       "unknown field `name`, expected one of `curve`, `propellant`, `dry`, `nozzle` at line 1 column 307",
       "unknown field `name`, expected one of `curve`, `propellant`, `dry`, `nozzle`"},
      {R"({"curve": )" + curve_json + "}", "missing field `propellant` at line 1 column 59",
       "missing field `propellant`"},
      // A refused curve stops the read before the other members are looked at: placed
      // after the curve, where the motor's reading stopped.
      {R"({"curve": )" + curve_decreasing + R"(, "propellant": 5})",
       "thrust-curve times must not decrease; sample 2 at 1 s is earlier at line 1 column 56",
       "thrust-curve times must not decrease; sample 2 at 1 s is earlier"},
      {motor_json(R"(, "nozzle": {"exit_radius_m": 0.01, "throat_radius_m": 0.005})"),
       "missing field `reference_pressure_pa` at line 1 column 360", "missing field `reference_pressure_pa`"},
      // The motor's own checks run once the members are read; the text reader places the
      // refusal at the motor's end.
      {R"({"curve": )" + curve_json + R"(, "propellant": )" + column_propellant +
           R"(, "dry": {"mass_kg": 0, "cg_m": 0, "axial_inertia_kg_m2": 0, "transverse_inertia_kg_m2": 0}})",
       "dry mass (kg), which must be positive is outside its domain: 0 at line 1 column 287",
       "dry mass (kg), which must be positive is outside its domain: 0"},
      {"[" + curve_json + ", " + column_propellant + ", " + dry_element + "]",
       "invalid length 3, expected struct MotorData with 4 elements at line 1 column 270",
       "invalid length 3, expected struct MotorData with 4 elements"},
  };
  for (const auto& c : cases) {
    // t is the text reader's result, v the parsed value's.
    const auto [t, v] = refusal<SolidMotor>(c.text);
    EXPECT_EQ(t, c.from_text) << c.text;
    EXPECT_EQ(v, c.from_value) << c.text;
  }
}

TEST(MotorJson, PropellantAndNozzleForms) {
  struct Case {
    std::string text;
    std::string error;  // from a parsed value; empty when it reads
  };
  // The grains tag with column fields is refused at inner_radius_m, which sorts before the other
  // unknown keys length_m and mass_kg; 4294967296 is 2^32, one past the largest u32, so the grain
  // count is refused; a grains array needs the tag and all 8 fields, and a column array all 5
  // fields after its tag.
  const Case cases[] = {
      {R"({"model": "Column"})", "unknown variant `Column`, expected `column` or `grains`"},
      {R"({"mass_kg": 1})", "missing field `model`"},
      // A parsed value meets its keys in key order.
      {R"({"model": "grains", "mass_kg": 0.05, "center_m": 0.062, "outer_radius_m": 0.0145, "inner_radius_m": 0, "length_m": 0.124})",
       "unknown field `inner_radius_m`, expected one of `count`, `density_kg_m3`, `outer_radius_m`, "
       "`initial_inner_radius_m`, "
       "`initial_height_m`, `separation_m`, `center_m`, `inhibited_ends`"},
      {R"(["grains", 4294967296, 1, 1, 0.5, 1, 0, 0, false])",
       "invalid value: integer `4294967296`, expected u32"},
      {R"(["grains", 2, 1700, 0.02, 0.008, 0.05, 0.002, 0.1, false])", ""},
      {R"(["column", 0.05, 0.062, 0.0145, 0])",
       "invalid length 4, expected struct PropellantColumn with 5 elements"},
  };
  for (const auto& c : cases) {
    auto value = qel_json::value::parse(c.text);
    ASSERT_TRUE(value.has_value());
    auto r = typed::from_value<motor::Propellant>(*value);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.error) << c.text;
  }
  // An object may leave out the throat radius, and reference_pressure_pa may be null, yet Refusals
  // shows it may not be left out; both give nullopt. In array form all three entries must be
  // present.
  auto nozzle = typed::from_text<motor::Nozzle>(R"({"exit_radius_m": 0.01, "reference_pressure_pa": null})");
  ASSERT_TRUE(nozzle.has_value());
  EXPECT_EQ(*nozzle, (motor::Nozzle{0.01, std::nullopt, std::nullopt}));
  auto short_nozzle = typed::from_text<motor::Nozzle>("[0.01, null]");
  ASSERT_FALSE(short_nozzle.has_value());
  EXPECT_EQ(short_nozzle.error().message, "invalid length 2, expected struct Nozzle with 3 elements");
}

TEST(DelayJson, ReadAndWrite) {
  using delay::Delay;
  struct Case {
    std::string text;
    std::string result;  // the delay written compactly, or the error from a parsed value
  };
  // A seconds delay needs a number, written back as a float (5 as 5.0); plugged and
  // zero_or_plugged take no value, not even null; keys may come in any order, while the writer
  // puts kind first.
  const Case cases[] = {
      {R"({"kind": "seconds", "value": 5})", R"({"kind":"seconds","value":5.0})"},
      {R"({"value": 6.5, "kind": "seconds"})", R"({"kind":"seconds","value":6.5})"},
      {R"({"kind": "plugged"})", R"({"kind":"plugged"})"},
      {R"({"kind": "zero_or_plugged"})", R"({"kind":"zero_or_plugged"})"},
      {R"({"kind": "plugged", "value": 0})", R"(a "value" is given, which only a "seconds" delay has)"},
      {R"({"kind": "plugged", "value": null})", R"(a "value" is given, which only a "seconds" delay has)"},
      {R"({"kind": "Plugged"})",
       "unknown variant `Plugged`, expected one of `seconds`, `plugged`, `zero_or_plugged`"},
      {R"({"kind": "seconds", "delay": 1})", "unknown variant `delay`, expected `kind` or `value`"},
      {R"({"value": 1})", "missing field `kind`"},
      {R"({"kind": "seconds"})", "missing field `value`"},
      {R"({"kind": "seconds", "value": null})", "invalid type: null, expected the seconds, a number"},
      {R"({"kind": "seconds", "value": "5"})", "invalid type: string \"5\", expected the seconds, a number"},
      {R"([5])",
       R"(invalid type: sequence, expected a delay: an object with a "kind", and a "value" for "seconds")"},
  };
  for (const auto& c : cases) {
    auto value = qel_json::value::parse(c.text);
    ASSERT_TRUE(value.has_value());
    auto r = typed::from_value<Delay>(*value);
    EXPECT_EQ(r ? typed::to_compact(*r) : r.error().to_string(), c.result) << c.text;
  }
  // Text adds the place; a repeated key is seen only in text.
  auto repeated = typed::from_text<Delay>(R"({"kind": "plugged", "kind": "plugged"})");
  ASSERT_FALSE(repeated.has_value());
  // Column 26 is the closing quote of the second "kind".
  EXPECT_EQ(repeated.error().to_string(), "duplicate field `kind` at line 1 column 26");
  auto null_value = typed::from_text<Delay>(R"({"kind": "seconds", "value": null})");
  // Column 34 is just past the null.
  EXPECT_EQ(null_value.error().to_string(),
            "invalid type: null, expected the seconds, a number at line 1 column 34");
  // An optional delay reads null as none.
  auto none = typed::from_text<std::optional<Delay>>("null");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace qel_motor
