// Envelope flags, known-issue warnings and the JSON of real flights.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "flights.hpp"
#include "qel_json/convert.hpp"
#include "qel_sim/envelope.hpp"
#include "qel_sim/flight/json.hpp"
#include "qel_sim/issues.hpp"
#include "qel_sim/json/write.hpp"
#include "qel_sim/metrics.hpp"

namespace qel_sim {
namespace {

using issues::KnownIssue;

// Holds everything one flight produced, so each test can check the result, the summary, the
// warnings and their JSON together.
struct Flown {
  flight::Simulation simulation;
  flight::FlightResult result;
  metrics::FlightSummary summary;
  std::vector<issues::IssueWarning> warnings;
};

// Flies the rocket and runs the testers as a flight does, on its one vehicle.
Flown fly(const qel_design::tree::Rocket& rocket) {
  // Failures are thrown as runtime_error, which GoogleTest reports as a failure of the calling
  // test.
  auto simulation = test_support::prepare(rocket);
  if (!simulation) throw std::runtime_error(simulation.error().to_string());
  metrics::FlightMetrics m;
  auto result = simulation->run(m);
  if (!result) throw std::runtime_error(result.error().to_string());
  // The summary needs the earth as well as the recorded metrics.
  auto summary = m.summary(*result, simulation->environment().earth());
  if (!summary) throw std::runtime_error(summary.error().to_string());
  const auto& model = *simulation->vehicle().model();
  const auto& assembly = *simulation->vehicle().assembly();
  // Two mass records go to the testers: mass_properties(0) and the dry mass properties.
  const std::vector<qel_design::mass::MassProperties> masses{assembly.mass_properties(0),
                                                             assembly.dry_mass_properties()};
  const std::vector<issues::VehicleMach> vehicles{
      {model, m.vehicle_max_mach().empty() ? summary->max_mach : m.vehicle_max_mach()[0]}};
  auto warnings =
      issues::flight_issue_warnings({assembly.layout, model, *result, *summary, masses, vehicles, {}, 100.0});
  // The expecteds were checked above, so dereferencing and moving out of them is valid.
  return Flown{*std::move(simulation), *std::move(result), *std::move(summary), std::move(warnings)};
}

std::vector<KnownIssue> issues_of(const Flown& f) {
  std::vector<KnownIssue> out;
  for (const auto& w : f.warnings) {
    // Every warning carries the flight's overall peak Mach.
    EXPECT_EQ(w.max_mach, *f.summary.max_mach);
    out.push_back(w.issue);
  }
  return out;
}

std::vector<envelope::FlagKind> flags_of(const Flown& f) {
  std::vector<envelope::FlagKind> out;
  for (const auto& flag : f.summary.envelope_flags()) out.push_back(flag.kind);
  return out;
}

// The texts parse, and the peaks read back to the bit.
void expect_json_reads_back(const Flown& f) {
  const auto result = qel_json::typed::from_text<qel_json::Value>(json::to_compact(f.result));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->as_object()->find("events")->as_array()->size(), f.result.events.size());
  // This flight's result JSON has no "bodies" or "released" member.
  EXPECT_EQ(result->as_object()->find("bodies"), nullptr);
  EXPECT_EQ(result->as_object()->find("released"), nullptr);
  const auto summary = qel_json::typed::from_text<qel_json::Value>(json::to_compact(f.summary));
  ASSERT_TRUE(summary);
  const double* top = summary->as_object()->find("max_mach")->as_object()->find("value")->as_f64();
  ASSERT_TRUE(top);
  // Comparing the bit patterns shows that the written text reads back to exactly the same double,
  // with no rounding.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*top), std::bit_cast<std::uint64_t>(f.summary.max_mach->value));
  const auto warnings = qel_json::typed::from_text<qel_json::Value>(json::to_compact(f.warnings));
  ASSERT_TRUE(warnings);
  EXPECT_EQ(warnings->as_array()->size(), f.warnings.size());
}

TEST(FlightIssues, ASubsonicFlight) {
  const Flown f = fly(support::rockets::single_stage());
  ASSERT_TRUE(f.summary.max_mach);
  ASSERT_LT(f.summary.max_mach->value, 0.8);
  // Even a subsonic flight raises two known issues and no envelope flags.
  EXPECT_EQ(issues_of(f),
            (std::vector<KnownIssue>{KnownIssue::TurbulentFriction, KnownIssue::MarginReadsHigh}));
  EXPECT_TRUE(flags_of(f).empty());
  expect_json_reads_back(f);
}

TEST(FlightIssues, AFlightPastMachTwoAndAHalfOnAHeavyMotor) {
  // 900 N for a second: the loaded motor moves the centre of gravity behind the centre of pressure.
  const Flown f =
      fly(test_support::single_stage_with(test_support::test_motor({0, 0.05, 1.0, 1.1}, {0, 900, 900, 0})));
  ASSERT_TRUE(f.summary.max_mach);
  ASSERT_GT(f.summary.max_mach->value, 2.5);
  ASSERT_LT(f.summary.max_mach->value, 3.5);
  EXPECT_EQ(issues_of(f),
            (std::vector<KnownIssue>{KnownIssue::TransonicNoseDrag, KnownIssue::BaseDrag,
                                     KnownIssue::SupersonicPressureDrag, KnownIssue::TurbulentFriction,
                                     KnownIssue::MarginReadsHigh, KnownIssue::BodyDampingStation}));
  // The warnings follow the order of the issues above: index 0 is TransonicNoseDrag, 2 is
  // SupersonicPressureDrag and 5 is BodyDampingStation.
  ASSERT_EQ(f.warnings.size(), 6u);
  EXPECT_EQ(f.warnings[0].parts, std::vector<std::string>{"nose"});
  EXPECT_EQ(f.warnings[2].parts, std::vector<std::string>{"nose"});
  EXPECT_EQ(f.warnings[5].parts, (std::vector<std::string>{"nose", "body"}));
  EXPECT_EQ(f.warnings[5].detail,
            issues::IssueDetail(issues::IssueDetail::SupersonicJoins{{issues::SupersonicJoin{0, 1.2, 1.5}}}));
  // The order of the flags is checked as well as which flags are present.
  EXPECT_EQ(flags_of(f), (std::vector<envelope::FlagKind>{envelope::FlagKind::UnstableUnderPower,
                                                          envelope::FlagKind::BeyondValidatedRange,
                                                          envelope::FlagKind::OutsideCoreBand}));
  expect_json_reads_back(f);
}

}  // namespace
}  // namespace qel_sim
