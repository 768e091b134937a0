/*
 * Checks how a Motor is built and refused: create validates the designation before the size,
 * with_delay_s returns a new motor that carries an ejection delay, and from_catalog, from_eng and
 * from_rse build one from the bundled catalog or from motor file text. Each failure is compared
 * word for word through error_of, so both the order of the checks and the messages are pinned
 * down. small_motor supplies a fixed solid motor that the tests build again where needed and
 * compare by value.
 */
#include "qel/motor.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "qel_motor/catalog.hpp"
#include "qel_motor/curve.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel::motor {
namespace {

using support::error_of;
using support::inf;
using support::quiet_nan;

// Both factory results are dereferenced without a check, so these fixed inputs must stay valid for
// the curve and envelope readers.
qel_motor::motor::SolidMotor small_motor() {
  auto curve = qel_motor::curve::ThrustCurve::create({0.0, 0.5, 1.0}, {0.0, 50.0, 0.0});
  return *qel_motor::motor::SolidMotor::from_envelope(*curve, 0.029, 0.1, 0.05, 0.12);
}

TEST(Motor, CreateChecksDesignationThenSize) {
  struct Case {
    std::string designation;
    double diameter_m, length_m;
    std::string text;
  };
  // The third case pairs a blank designation with a negative diameter and still expects the
  // designation message, so the designation is checked first. Spaces, a tab and a no-break space
  // all count as blank.
  const Case cases[] = {
      {"", 0.029, 0.1, "a motor needs a designation"},
      {"   ", 0.029, 0.1, "a motor needs a designation"},
      {" \t\u00a0", -1, 0.1, "a motor needs a designation"},
      {"H54", 0, 0.1, "motor diameter, m is 0, outside its domain"},
      {"H54", quiet_nan, 0.1, "motor diameter, m is NaN, outside its domain"},
      {"H54", 0.029, inf, "motor length, m is inf, outside its domain"},
      {"H54", 0.029, -0.1, "motor length, m is -0.1, outside its domain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(Motor::create(c.designation, small_motor(), c.diameter_m, c.length_m)), c.text)
        << c.designation;
  }
  // The trailing space survives into designation(): blankness is tested on the trimmed text, but
  // the name is kept exactly as given.
  const auto kept = Motor::create("H54 ", small_motor(), 0.029, 0.1);
  ASSERT_TRUE(kept) << kept.error().to_string();
  EXPECT_EQ(kept->designation(), "H54 ");
  EXPECT_EQ(kept->delay_s(), std::nullopt);
  // motor() dereferences to a SolidMotor that compares equal to a freshly built small_motor, so
  // create keeps the motor it was given.
  EXPECT_EQ(*kept->motor(), small_motor());
}

TEST(Motor, WithDelay) {
  const auto motor = *Motor::create("H54", small_motor(), 0.029, 0.1);
  // Zero is an accepted delay. The -0.0 case passes because doubles compare -0.0 equal to 0.0, and
  // the integer 6 converts to 6.0.
  const auto zero = motor.with_delay_s(0.0);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->delay_s(), 0.0);
  EXPECT_EQ(motor.with_delay_s(-0.0)->delay_s(), 0.0);
  EXPECT_EQ(motor.with_delay_s(6)->delay_s(), 6.0);
  EXPECT_EQ(error_of(motor.with_delay_s(-0.5)), "motor delay, s is -0.5, outside its domain");
  EXPECT_EQ(error_of(motor.with_delay_s(quiet_nan)), "motor delay, s is NaN, outside its domain");
  EXPECT_EQ(error_of(motor.with_delay_s(inf)), "motor delay, s is inf, outside its domain");
  // with_delay_s returns a new Motor, and every call above leaves the original with no delay.
  EXPECT_EQ(motor.delay_s(), std::nullopt);  // the motor asked is left as it was
}

TEST(Motor, FromCatalogFindsOneMotorByTheNamesPeopleWrite) {
  // The full designation, a lower-case short name and a spaced short name all resolve to the same
  // catalog entry, which keeps its full designation.
  for (const char* name : {"168H54-10A", "h54", "H 54"}) {
    const auto motor = Motor::from_catalog(name);
    ASSERT_TRUE(motor) << name << ": " << motor.error().to_string();
    EXPECT_EQ(motor->designation(), "168H54-10A");
    EXPECT_EQ(motor->diameter_m(), 0.029);
    EXPECT_EQ(motor->length_m(), 0.187);
    EXPECT_EQ(motor->delay_s(), std::nullopt);
  }
  // Whole Motor values compare equal, so the name used to find a motor leaves no trace in the
  // result.
  EXPECT_EQ(*Motor::from_catalog("h54"), *Motor::from_catalog("168H54-10A"));
}

TEST(Motor, FromCatalogRefusals) {
  struct Case {
    std::string name;
    std::string text;
  };
  // An ambiguous short name lists every match. An empty or unmatched name is quoted back exactly
  // as typed, surrounding spaces included.
  const Case cases[] = {
      {"I175", "`I175` matches several motors: I175WS (AeroTech), 411I175-14A (Cesaroni)"},
      {"M1670", "no motor with a bundled thrust curve matches `M1670`"},
      {"", "no motor with a bundled thrust curve matches ``"},
      {" h–54 ", "no motor with a bundled thrust curve matches ` h–54 `"},  // an en dash is no hyphen
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(Motor::from_catalog(c.name)), c.text) << c.name;
}

// Every catalog motor with a held curve comes out of the catalog by its designation with the
// catalog's total impulse, to the last bit.
TEST(Motor, FromCatalogGivesEveryHeldMotor) {
  const auto catalog = qel_motor::catalog::Catalog::bundled();
  ASSERT_TRUE(catalog);
  std::size_t held = 0;
  for (const auto& entry : catalog->motors) {
    // bundled_motor comes back empty for entries without a held curve; those are skipped and not
    // counted.
    const auto solid = entry.bundled_motor();
    if (!solid) continue;
    ++held;
    const auto motor = Motor::from_catalog(entry.designation);
    ASSERT_TRUE(motor) << entry.designation << ": " << motor.error().to_string();
    EXPECT_EQ(motor->designation(), entry.designation);
    // Exact equality: the total impulse computed from the curve must reproduce the catalog figure
    // bit for bit.
    EXPECT_EQ(motor->motor()->curve().total_impulse_ns(), entry.total_impulse_ns) << entry.designation;
    EXPECT_EQ(*motor->motor(), *solid);
    // The catalog stores millimetres and the Motor metres, so 29 mm becomes 0.029 m.
    EXPECT_EQ(motor->diameter_m(), entry.diameter_mm / 1000.0);
    EXPECT_EQ(motor->length_m(), entry.length_mm / 1000.0);
  }
  // Guards against the loop passing vacuously if no entry had a curve.
  EXPECT_GT(held, 0u);
}

TEST(Motor, FromEng) {
  const std::string loki = qel_test::fixture("motors/Loki_K830-SF.eng");
  const auto motor = Motor::from_eng(loki);
  ASSERT_TRUE(motor) << motor.error().to_string();
  EXPECT_EQ(motor->designation(), "K830-SF");
  EXPECT_EQ(motor->diameter_m(), 54.0 / 1000.0);
  EXPECT_EQ(motor->length_m(), 726.0 / 1000.0);
  EXPECT_EQ(motor->motor()->initial_propellant_mass_kg(), 1.4);
  EXPECT_EQ(motor->delay_s(), std::nullopt);

  struct Case {
    std::string text;
    std::string message;
  };
  // Concatenating two fixtures gives two motors. Text holding only comment lines, or nothing at
  // all, counts as zero. A malformed header row reports the reader's own error instead of a count.
  const Case cases[] = {
      {loki + "\n" + qel_test::fixture("motors/AeroTech_K828FJ.eng"),
       "the motor file holds 2 motors, not one"},
      {";a comment\n; and another\n", "the motor file holds 0 motors, not one"},
      {"", "the motor file holds 0 motors, not one"},
      // A broken entry is the reader's own error, not a count.
      {"K1 54 726 0 1.4 x Loki\n0.1 10\n1 0\n", ".eng line 1: can't read the total mass \"x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(Motor::from_eng(c.text)), c.message);
}

TEST(Motor, FromRse) {
  const std::string text = qel_test::fixture("motors/rse_motor_example_file.rse");
  const auto motor = Motor::from_rse(text);
  ASSERT_TRUE(motor) << motor.error().to_string();
  EXPECT_EQ(motor->designation(), "E18");
  EXPECT_EQ(motor->diameter_m(), 24.0 / 1000.0);
  EXPECT_EQ(motor->length_m(), 70.0 / 1000.0);
  EXPECT_EQ(motor->motor()->initial_propellant_mass_kg(), 20.7 / 1000.0);

  // Swaps the first `Type="reloadable"` attribute. The fixture must contain that exact text:
  // otherwise find returns npos and replace throws std::out_of_range.
  const auto with_type = [&](const std::string& type) {
    std::string changed = text;
    const std::string from = "Type=\"reloadable\"";
    changed.replace(changed.find(from), from.size(), "Type=\"" + type + "\"");
    return changed;
  };
  // Hybrid detection ignores case and surrounding spaces.
  for (const char* hybrid : {"hybrid", "HYBRID", " hybrid ", "HyBrId"}) {
    const auto refused = Motor::from_rse(with_type(hybrid));
    EXPECT_EQ(error_of(refused), "E18 is a hybrid; QEL Sim models solid motors only") << hybrid;
    ASSERT_FALSE(refused);
    // The refusal is an Error::Motor wrapping a qel_motor Message, not a plain text error.
    const auto* wrapped = refused.error().as<Error::Motor>();
    ASSERT_NE(wrapped, nullptr);
    EXPECT_NE(wrapped->error.get_if<qel_motor::error::Message>(), nullptr);
  }
  // Only the whole word counts, so these types are still read as solid motors.
  for (const char* solid : {"hybrids", "hybrid-ish", "single-use"}) {
    EXPECT_TRUE(Motor::from_rse(with_type(solid))) << solid;
  }

  // Copies the first engine element and inserts it right after its own closing tag, giving a file
  // with two engines.
  const std::string engine_start = "<engine ";
  const auto first = text.find(engine_start);
  const auto last = text.find("</engine>") + std::string("</engine>").size();
  std::string two = text;
  two.insert(last, "\n" + text.substr(first, last - first));
  EXPECT_EQ(error_of(Motor::from_rse(two)), "the motor file holds 2 motors, not one");
  EXPECT_EQ(error_of(Motor::from_rse("<engine-database><engine-list></engine-list></engine-database>")),
            "the motor file holds 0 motors, not one");
  // A broken engine is the reader's own error, not a count, even at line 1.
  EXPECT_EQ(error_of(Motor::from_rse("<engine mfg=\"AT\"/>")), ".rse line 1: missing the `code` attribute");
}

}  // namespace
}  // namespace qel::motor
