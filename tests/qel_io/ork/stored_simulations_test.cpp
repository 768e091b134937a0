// Reading the simulations a file stored: launch conditions, winds, atmospheres, rows and
// events, their warnings, and what stays for the extensions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_io/ork/reads.hpp"
#include "qel_io/ork/simulations.hpp"
#include "walk_support.hpp"

namespace qel_io::ork::simulations {
namespace {

using walk_support::document_of;
using walk_support::listed;

// Tests reading the simulations a document stored. stored wraps a fragment in a `simulations`
// element holding one loaded `simulation`, runs read while recording which tags and attributes
// were asked for, and keeps the document, simulations, warnings and read set together. Each test
// checks the values read, the listed warnings with their paths under S, and, through nth and
// reads::asked, which tags were noted as read. In the cases here, a refused value or one outvoted
// by another tag is left unasked, while a value taken or agreeing with the one taken is noted.
struct Stored {
  document::Document document;
  std::vector<StoredSimulation> simulations;
  std::vector<warning::Warning> warnings;
  reads::ReadSet set;
};

// The read runs on out.document itself, so the read set refers to the same elements the tests
// later look up with nth in the returned document.
Stored stored(const std::string& simulation_inside) {
  Stored out{document_of("<simulations><simulation status=\"loaded\">" + simulation_inside +
                         "</simulation></simulations>"),
             {},
             {},
             {}};
  // reads::recording gives the read's result together with the set of names asked during it.
  auto [sims, set] = reads::recording([&] { return read(out.document.root, out.warnings); });
  out.simulations = std::move(sims);
  out.set = std::move(set);
  return out;
}

// Returns the n-th element child named tag, skipping text and other tags; n is decremented only on
// a match, so n = 1 gives the second match.
const document::Element& nth(const document::Element& e, std::string_view tag, std::size_t n = 0) {
  for (const auto& node : e.children) {
    if (const auto* c = std::get_if<document::Element>(&node.value);
        c != nullptr && c->name == tag && n-- == 0)
      return *c;
  }
  // When nothing matches, the failure is recorded and an empty element returned, so chained nth
  // calls and the asked checks after them still run.
  static const document::Element none;
  ADD_FAILURE() << "no " << tag;
  return none;
}

// The path every warning below starts with; the wrapper in stored puts the one simulation at index
// 0.
constexpr auto S = "openrocket/simulations/simulation[0]";

TEST(OrkStoredSimulations, LegacyWindTagsWinAndTheAverageWindsValueIsKept) {
  const Stored s = stored(
      "<conditions><windaverage>5</windaverage><winddirection>1</winddirection>"
      "<wind model=\"average\"><speed>4</speed><direction>1</direction></wind></conditions>");
  ASSERT_EQ(s.simulations.size(), 1u);
  // The legacy tags give speed 5 and direction 1; the average `wind` gives speed 4 and direction
  // 1, so only the speeds disagree.
  const LaunchConditions& c = *s.simulations[0].conditions;
  EXPECT_EQ(c.wind_speed_m_s, 5.0);
  EXPECT_EQ(c.wind_from_rad, 1.0);
  EXPECT_EQ(listed(s.warnings),
            std::string(S) +
                "/conditions [1] the wind's speed is 5 in the legacy tag and 4 in the average "
                "`wind`; the legacy tag's was taken\n");
  const auto& wind = nth(nth(nth(nth(s.document.root, "simulations"), "simulation"), "conditions"), "wind");
  // The outvoted speed is left unasked, while the direction, which agrees at 1, and the model
  // attribute count as read.
  EXPECT_FALSE(reads::asked(s.set, wind, "speed"));
  EXPECT_TRUE(reads::asked(s.set, wind, "direction"));
  EXPECT_TRUE(reads::asked(s.set, wind, "@model"));
  EXPECT_TRUE(s.simulations[0].parser_warnings);

  // Only an average wind: taken as written, not converted.
  const Stored only = stored(
      "<conditions><wind model=\"average\"><speed>4</speed><direction>2</direction></wind>"
      "</conditions>");
  // Speed 4 and direction 2 come through unchanged.
  EXPECT_EQ(only.simulations[0].conditions->wind_speed_m_s, 4.0);
  EXPECT_EQ(only.simulations[0].conditions->wind_from_rad, 2.0);
  EXPECT_EQ(listed(only.warnings), "");
}

TEST(OrkStoredSimulations, ConditionsAndAtmospheres) {
  const Stored s = stored(
      "<name> Flight </name><simulator>x</simulator><conditions><configid></configid>"
      "<launchrodangle>90</launchrodangle><launchintowind>true</launchintowind>"
      "<wind model=\"multilevel\" altituderef=\"msl\"><windlevel altitude=\"0\" speed=\"3.8\" "
      "direction=\"1\" "
      "standarddeviation=\"x\"/></wind>"
      "<atmosphere model=\"extendedisa\"><basetemperature>288</basetemperature></atmosphere></conditions>");
  const StoredSimulation& m = s.simulations[0];
  // The name is trimmed of its spaces, and the status comes from the wrapper's attribute.
  EXPECT_EQ(m.name, "Flight");
  EXPECT_EQ(m.status, "loaded");
  EXPECT_EQ(m.simulator, "x");
  EXPECT_EQ(m.calculator, std::nullopt);
  EXPECT_EQ(m.results, std::nullopt);
  const LaunchConditions& c = *m.conditions;
  // An empty `configid` reads as no configuration.
  EXPECT_EQ(c.configuration, std::nullopt);
  // The rod angle is written in degrees: 90 becomes 1.5707963267948966, a quarter turn in radians.
  EXPECT_EQ(c.rod_angle_rad, 1.5707963267948966);
  EXPECT_EQ(c.into_wind, true);
  // The unreadable standard deviation leaves only that field empty; the level's altitude, speed
  // and direction are kept.
  EXPECT_EQ(c.wind_levels, (std::vector<WindLevel>{{0.0, 3.8, 1.0, std::nullopt}}));
  EXPECT_EQ(c.wind_levels_above, "msl");
  EXPECT_EQ(c.atmosphere, Atmosphere(Atmosphere::Extended{288.0, std::nullopt}));
  EXPECT_EQ(listed(s.warnings), std::string(S) +
                                    "/conditions [1] `standarddeviation` says `x`, which is not a "
                                    "number; it was ignored\n");
  const auto& level = nth(
      nth(nth(nth(nth(s.document.root, "simulations"), "simulation"), "conditions"), "wind"), "windlevel");
  // The refused attribute is left unasked, while the readable speed is noted.
  EXPECT_FALSE(reads::asked(s.set, level, "@standarddeviation"));
  EXPECT_TRUE(reads::asked(s.set, level, "@speed"));

  struct Case {
    std::string atmosphere;
    std::optional<Atmosphere> expected;
    std::string warnings;
  };
  const std::string at = std::string(S) + "/conditions/atmosphere [2] ";
  // Model names match exactly: `isa` is known, `ISA` is kept only by name with a warning, no model
  // gives an empty Other with a warning, and no atmosphere at all gives nothing without a warning.
  for (const Case& k : std::vector<Case>{
           {"<atmosphere model=\"isa\"/>", Atmosphere::Isa{}, ""},
           {"<atmosphere model=\"ISA\"/>", Atmosphere::Other{"ISA"},
            at + "an atmosphere whose model is `ISA`, which OpenRocket 24.12 does not write; it was kept by "
                 "name "
                 "only\n"},
           {"<atmosphere/>", Atmosphere::Other{},
            at + "an atmosphere with no `model`, as older files write their own table; it was not read\n"},
           {"", std::nullopt, ""},
       }) {
    const Stored a = stored("<conditions>" + k.atmosphere + "</conditions>");
    EXPECT_EQ(a.simulations[0].conditions->atmosphere, k.expected) << k.atmosphere;
    EXPECT_EQ(listed(a.warnings), k.warnings) << k.atmosphere;
  }
}

TEST(OrkStoredSimulations, RowsKeepWhatParsesAndCountTheRest) {
  struct Case {
    std::string branch;
    std::vector<Row> rows;
    std::string warnings;
  };
  const std::string at = std::string(S) + "/flightdata/databranch[0] [1] ";
  // The column count comes from `types`, spaces after commas dropped; a row with another number of
  // fields is left out and counted, inf becomes not computed with a count and NaN without one, and
  // with no `types` every row is left out.
  for (const Case& k : std::vector<Case>{
           {"types=\"a, b\"><datapoint>1, 2</datapoint><datapoint>1,2,x</datapoint>",
            {{1.0, 2.0}},
            at + "1 `datapoint` row(s) are not 2 numbers, one per column; they were left out\n"},
           {"types=\"a,b\"><datapoint>1,inf</datapoint>",
            {{1.0, std::nullopt}},
            at + "1 infinite value(s) in the rows were kept as not computed\n"},
           {"types=\"a,b\"><datapoint>1,NaN</datapoint>", {{1.0, std::nullopt}}, ""},
           // Infinities of a bad row stay counted.
           {"types=\"a,b\"><datapoint>-inf,1,1</datapoint>",
            {},
            at + "1 infinite value(s) in the rows were kept as not computed\n" + at +
                "1 `datapoint` row(s) are not 2 numbers, one per column; they were left out\n"},
           {"><datapoint>1</datapoint><datapoint></datapoint>",
            {},
            at + "2 `datapoint` row(s) are not 0 numbers, one per column; they were left out\n"},
       }) {
    const Stored s = stored("<flightdata><databranch " + k.branch + "</databranch></flightdata>");
    // Each case holds one databranch, so one branch is expected even when all its rows were
    // dropped.
    ASSERT_EQ(s.simulations[0].results->branches.size(), 1u) << k.branch;
    EXPECT_EQ(s.simulations[0].results->branches[0].rows, k.rows) << k.branch;
    EXPECT_EQ(listed(s.warnings), k.warnings) << k.branch;
  }
}

TEST(OrkStoredSimulations, ResultsAndEvents) {
  const Stored s = stored(
      "<flightdata maxaltitude=\"50.59\" maxmach=\"fast\"><warning> too slow </warning><warning/>"
      "<databranch name=\"Sustainer\" types=\"Time,,Altitude\">"
      "<event time=\"0\" type=\" launch \" source=\" x\"/><event time=\"x\" type=\"apogee\"/>"
      "<event time=\"2\"/></databranch></flightdata>");
  const StoredSimulation& m = s.simulations[0];
  EXPECT_TRUE(m.parser_warnings);
  const StoredResults& r = *m.results;
  // 50.59 is read, while `fast` is refused with a warning and leaves the figure empty.
  EXPECT_EQ(r.max_altitude_m, 50.59);
  EXPECT_EQ(r.max_mach, std::nullopt);
  // Stored warnings are trimmed, and an empty `warning` element is kept as an empty string.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"too slow", ""}));
  ASSERT_EQ(r.branches.size(), 1u);
  EXPECT_EQ(r.branches[0].name, "Sustainer");
  // Splitting on commas keeps the empty middle column.
  EXPECT_EQ(r.branches[0].types, (std::vector<std::string>{"Time", "", "Altitude"}));
  // Only the first event survives, its type trimmed but its source keeping the leading space; the
  // event with time `x` warns twice, for the number and for being left out, and the one without a
  // type is left out.
  EXPECT_EQ(r.branches[0].events, (std::vector<StoredEvent>{{0.0, "launch", " x"}}));
  const std::string f = std::string(S) + "/flightdata";
  EXPECT_EQ(listed(s.warnings),
            f + " [1] `maxmach` says `fast`, which is not a number; it was ignored\n" + f +
                "/databranch[0] [1] `time` says `x`, which is not a number; it was ignored\n" + f +
                "/databranch[0] [1] an `event` with no time or no type; it was left out\n" + f +
                "/databranch[0] [1] an `event` with no time or no type; it was left out\n");
  const auto& flightdata = nth(nth(nth(s.document.root, "simulations"), "simulation"), "flightdata");
  // The refused `maxmach` stays unasked; the read `maxaltitude` is noted.
  EXPECT_FALSE(reads::asked(s.set, flightdata, "@maxmach"));
  EXPECT_TRUE(reads::asked(s.set, flightdata, "@maxaltitude"));

  // Nothing inside: both records absent, and nothing to warn about.
  const Stored empty = stored("");
  // An empty simulation keeps only the empty name and the wrapper's status; every other field is
  // empty and parser_warnings false.
  EXPECT_EQ(empty.simulations[0], (StoredSimulation{"", "loaded", {}, {}, {}, {}, false}));
}

TEST(OrkStoredSimulations, OnlyTheFirstSimulationsElementIsRead) {
  document::Document d = document_of(
      "<simulations><simulation/><other/><simulation/></simulations>"
      "<simulations><simulation/></simulations>");
  std::vector<warning::Warning> w;
  // Both `simulation` children of the first `simulations` element are read; `other` and the second
  // `simulations` element are not.
  EXPECT_EQ(read(d.root, w).size(), 2u);
  document::Document none = document_of("<rocket/>");
  // A document with no `simulations` element gives no simulations and adds no warning.
  EXPECT_TRUE(read(none.root, w).empty());
  EXPECT_TRUE(w.empty());
}

}  // namespace
}  // namespace qel_io::ork::simulations
