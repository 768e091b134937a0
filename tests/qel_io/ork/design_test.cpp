// The whole import of a design: stored simulations and kept extensions beside the design
// step, on small documents and on the example designs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "example_files.hpp"
#include "qel_io/ork.hpp"
#include "support/json_cases.hpp"
#include "walk_support.hpp"

namespace qel_io::ork {
namespace {

using example_files::all_files;
using example_files::read_fixture;
using extensions::Kept;
using extensions::KeptAttribute;
using walk_support::listed;

// On a read failure the error is recorded and an empty OrkFile is returned, so the rest of the
// test still runs.
OrkFile file_of(const std::string& xml) {
  auto f = read(std::as_bytes(std::span(xml.data(), xml.size())));
  EXPECT_TRUE(f) << (f ? "" : f.error().to_string());
  return f ? std::move(f->value) : OrkFile{};
}

// Reduces kept records to their paths for compact comparison.
std::vector<std::string> locations(const std::vector<Kept>& kept) {
  std::vector<std::string> out;
  for (const Kept& k : kept) out.push_back(k.at);
  return out;
}

// The body tube has two `subcomponents` elements. Only the first is read; the second, holding the
// parachute, is kept as the tag bodytube[1]/@subcomponents[1].
const std::string stack =
    "<rocket><subcomponents><stage><name>s</name><subcomponents>"
    "<nosecone><length>0.1</length><aftradius>0.02</aftradius></nosecone>"
    "<bodytube><length>0.3</length><radius>0.02</radius><subcomponents/>"
    "<subcomponents><parachute/></subcomponents></bodytube>"
    "</subcomponents></stage></subcomponents></rocket>";

// An unknown root attribute is kept as a KeptAttribute. Unknown elements at the root are kept as
// sections, and so is the second `rocket`, at index 1, and the `foo` in a simulation. A `foo`
// inside `conditions` is kept as a tag instead. Every component in `stack` maps, so no parts are
// kept.
TEST(OrkDesign, KeepsWhatNobodyAskedFor) {
  const OrkFile file = file_of(R"(<openrocket version="1.10" creator="x" foo="1">)" + stack +
                               "<foo/><rocket/><simulations note=\"n\"><simulation><foo/>"
                               "<conditions><foo/></conditions></simulation></simulations></openrocket>");
  const Design d = design(file).value;
  const extensions::OpenRocketExtension& x = d.extensions.openrocket;
  EXPECT_TRUE(x.parts.empty()) << ::testing::PrintToString(locations(x.parts));
  EXPECT_EQ(locations(x.sections), (std::vector<std::string>{"openrocket/foo[0]", "openrocket/rocket[1]",
                                                             "openrocket/simulations/simulation[0]/foo[0]"}));
  EXPECT_EQ(locations(x.tags), (std::vector<std::string>{
                                   "openrocket/rocket/stage[0]/bodytube[1]/@subcomponents[1]",
                                   "openrocket/simulations/simulation[0]/conditions[0]/@foo[0]",
                               }));
  ASSERT_FALSE(x.attributes.empty());
  EXPECT_EQ(x.attributes.front(), (KeptAttribute{"openrocket", "foo", "1"}));
  EXPECT_NE(std::find(x.attributes.begin(), x.attributes.end(),
                      KeptAttribute{"openrocket/simulations", "note", "n"}),
            x.attributes.end());
  EXPECT_EQ(d.simulations.size(), 1u);
}

TEST(OrkDesign, KeysChildrenByConfigurationAndKeepsUnmappedComponentsWhole) {
  std::string rocket = stack;
  // The widget lands after the nose cone and body tube, so it is kept whole as part widget[2].
  rocket.replace(rocket.find("</subcomponents></stage>"), 0, "<widget><length>1</length></widget>");
  // These four `foo` tags key by configid: "a" gives foo(a), " b " is trimmed to foo(b), and "x/y"
  // and the missing id fall back to plain foo. That plain pair is counted [0] and [1].
  rocket.replace(rocket.find("<subcomponents><stage>"), 0,
                 "<foo configid=\"a\"/><foo configid=\" b \"/><foo configid=\"x/y\"/><foo/>");
  const Design d =
      design(file_of(R"(<openrocket version="1.10" creator="x">)" + rocket + "</openrocket>")).value;
  const extensions::OpenRocketExtension& x = d.extensions.openrocket;
  EXPECT_EQ(locations(x.parts), (std::vector<std::string>{"openrocket/rocket/stage[0]/widget[2]"}));
  EXPECT_EQ(locations(x.tags),
            (std::vector<std::string>{"openrocket/rocket/@foo(a)[0]", "openrocket/rocket/@foo(b)[0]",
                                      "openrocket/rocket/@foo[0]", "openrocket/rocket/@foo[1]",
                                      "openrocket/rocket/stage[0]/bodytube[1]/@subcomponents[1]"}));
}

// An id containing '/' or an empty id yields the bare name.
TEST(OrkDesign, ConfigurationKeys) {
  EXPECT_EQ(extensions::configuration_key("motor", "a"), "motor(a)");
  EXPECT_EQ(extensions::configuration_key("motor", "x/y"), "motor");
  EXPECT_EQ(extensions::configuration_key("motor", ""), "motor");
}

// Without a `rocket` no motors or recovery devices are read, but unknown sections are still kept.
TEST(OrkDesign, WithoutRocketTheRecordsAreEmpty) {
  const OrkFile file = file_of(R"(<openrocket version="1.10" creator="x"><foo/></openrocket>)");
  const auto d = design(file);
  EXPECT_TRUE(d.value.motors.configurations.empty());
  EXPECT_TRUE(d.value.recovery.devices.empty());
  EXPECT_EQ(locations(d.value.extensions.openrocket.sections),
            (std::vector<std::string>{"openrocket/foo[0]"}));
}

// Warnings about recovery settings leave the airframe as written; any other walk warning does not.
TEST(OrkDesign, TheAirframeSummaryPassesOverRecoverySettings) {
  // The bad drag value, the empty deployment event and the configuration without a configid each
  // draw a recovery warning, and so does the empty separation event inserted below.
  const std::string chute = R"(<parachute><id>chute</id><axialoffset method="top">0</axialoffset><cd>x</cd>)"
                            "<deployevent> </deployevent><deploymentconfiguration/></parachute>";
  std::string recovery_only = walk_support::one_stage(walk_support::tube_with(chute));
  recovery_only.replace(recovery_only.find("<subcomponents><bodytube>"), 0,
                        "<separationevent> </separationevent>");
  const OrkFile settings =
      file_of(R"(<openrocket version="1.10" creator="x">)" + recovery_only + "</openrocket>");
  EXPECT_EQ(
      listed(design(settings).warnings),
      "openrocket/rocket/stage[0]/separation [1] `separationevent` is empty; it was read as not stated\n"
      "openrocket/rocket/stage[0]/bodytube[0]/parachute[0]/drag [1] `cd` says `x`, which is neither a number "
      "nor `auto`; it was ignored\n"
      "openrocket/rocket/stage[0]/bodytube[0]/parachute[0]/deployment [1] `deployevent` is empty; it was "
      "read "
      "as not stated\n"
      "openrocket/rocket/stage[0]/bodytube[0]/parachute[0]/deployment/deploymentconfiguration [1] a "
      "`deploymentconfiguration` with no `configid` belongs to no configuration; it was ignored\n");
  // Every warning above concerns recovery settings, so the airframe counts as written.
  EXPECT_EQ(airframe_not_as_written(settings), std::nullopt);

  std::string airframe = recovery_only;
  // An unreadable line length counts against the airframe. The summary returns only its message,
  // though the recovery warnings are still present.
  airframe.replace(airframe.find("<cd>"), 0, "<linelength>long</linelength>");
  EXPECT_EQ(airframe_not_as_written(
                file_of(R"(<openrocket version="1.10" creator="x">)" + airframe + "</openrocket>")),
            "`linelength` says `long`, which is not a number; it was ignored");
}

// Designing the same file twice must give equal results. The four threads then share the const
// file, each writes only its own pre-sized element of `got`, and all are joined before comparing.
TEST(OrkDesign, ExampleDesignsReadWithoutWarningsAlikeOnEveryThread) {
  for (const std::string& name : all_files) {
    const OrkFile file = read_fixture(name);
    const auto d = design(file);
    EXPECT_EQ(listed(d.warnings), "") << name;
    EXPECT_EQ(airframe_not_as_written(file), std::nullopt) << name;
    const auto again = design(file);
    EXPECT_EQ(again.value, d.value) << name;
  }
  const OrkFile file = read_fixture("Deployable payload.ork");
  const Design once = design(file).value;
  std::vector<Design> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&] { g = design(file).value; });
  for (auto& t : threads) t.join();
  for (const Design& g : got) EXPECT_EQ(g, once);
}

// Stored conditions, results and events are read verbatim, with angles in radians.
TEST(OrkDesign, ASimpleModelRocketsSimulationsAndExtensions) {
  const Design d = design(read_fixture("A simple model rocket.ork")).value;
  ASSERT_EQ(d.simulations.size(), 5u);
  const simulations::StoredSimulation& s = d.simulations[0];
  EXPECT_EQ(s.name, "Simulation 1");
  EXPECT_EQ(s.status, "uptodate");
  ASSERT_TRUE(s.conditions);
  EXPECT_EQ(s.conditions->configuration, "da326836-0959-4c94-bcd5-49dee07235a4");
  EXPECT_EQ(s.conditions->rod_direction_rad, 1.5707963267948966);
  EXPECT_EQ(s.conditions->wind_from_rad, 1.5707963267948966);
  EXPECT_EQ(s.conditions->wind_speed_m_s, 2.0);
  EXPECT_EQ(s.conditions->wind_levels,
            (std::vector<simulations::WindLevel>{{0.0, 3.8, 3.0892327760299634, 1.52}}));
  EXPECT_EQ(s.conditions->wind_levels_above, "msl");
  EXPECT_EQ(s.conditions->atmosphere, simulations::Atmosphere(simulations::Atmosphere::Isa{}));
  ASSERT_TRUE(s.results);
  EXPECT_EQ(s.results->max_altitude_m, 50.59);
  EXPECT_EQ(s.results->max_mach, 0.086);
  EXPECT_EQ(s.results->optimum_delay_s, 2.751);
  ASSERT_EQ(s.results->branches.size(), 1u);
  const simulations::StoredBranch& b = s.results->branches[0];
  EXPECT_EQ(b.name, "Sustainer");
  EXPECT_EQ(b.types.size(), 58u);
  EXPECT_EQ(b.rows.size(), 233u);
  ASSERT_EQ(b.events.size(), 10u);
  EXPECT_EQ(b.events[0], (simulations::StoredEvent{0.0, "launch", "13fcc99a-97af-4285-a18b-3748b018fbdf"}));

  const extensions::OpenRocketExtension& x = d.extensions.openrocket;
  EXPECT_TRUE(x.parts.empty());
  EXPECT_EQ(locations(x.sections),
            (std::vector<std::string>{"openrocket/photostudio[0]", "openrocket/docprefs[0]"}));
  const std::vector<std::string> tags = locations(x.tags);
  ASSERT_GE(tags.size(), 5u);
  // Only the first five tag paths are checked, and in their order.
  EXPECT_EQ(std::vector<std::string>(tags.begin(), tags.begin() + 5),
            (std::vector<std::string>{"openrocket/rocket/@id[0]", "openrocket/rocket/@axialoffset[0]",
                                      "openrocket/rocket/@position[0]", "openrocket/rocket/@designer[0]",
                                      "openrocket/rocket/@designtype[0]"}));
  const auto has = [&](const KeptAttribute& a) {
    return std::find(x.attributes.begin(), x.attributes.end(), a) != x.attributes.end();
  };
  EXPECT_TRUE(has({"openrocket/rocket/stage[0]/nosecone[0]/@material[0]", "group", "Plastics"}));
  EXPECT_TRUE(has({"openrocket/rocket/@motorconfiguration(da326836-0959-4c94-bcd5-49dee07235a4)[0]/@stage[0]",
                   "number", "0"}));
  bool optimum = false;
  // Only the path and name are checked; the attribute's value is not.
  for (const auto& a : x.attributes)
    optimum |= a.at == "openrocket/simulations/simulation[0]/flightdata[0]/@databranch[0]" &&
               a.name == "optimumAltitude";
  EXPECT_TRUE(optimum);
}

TEST(OrkDesign, OlderFiles) {
  const Design simple = design(read_fixture("simplerocket.ork")).value;
  ASSERT_EQ(simple.simulations.size(), 5u);
  // In this older file, simulations 1 to 4 have conditions with no configuration and results with
  // no branches.
  for (std::size_t i = 1; i < 5; ++i) {
    ASSERT_TRUE(simple.simulations[i].conditions) << i;
    EXPECT_EQ(simple.simulations[i].conditions->configuration, std::nullopt) << i;
    ASSERT_TRUE(simple.simulations[i].results) << i;
    EXPECT_TRUE(simple.simulations[i].results->branches.empty()) << i;
  }
  // Its stored results carry no optimum delay.
  for (const auto& s : design(read_fixture("asimple.ork")).value.simulations) {
    if (s.results) {
      EXPECT_EQ(s.results->optimum_delay_s, std::nullopt);
    }
  }
}

// Each kept record must survive serialising to JSON and back for every example design.
TEST(OrkDesign, KeptRecordsRoundTripThroughTheirJson) {
  for (const std::string& name : all_files) {
    SCOPED_TRACE(name);
    const Design d = design(read_fixture(name)).value;
    json_cases::expect_round_trip(d.motors);
    json_cases::expect_round_trip(d.recovery);
    json_cases::expect_round_trip(d.simulations);
    json_cases::expect_round_trip(d.extensions);
  }
}

}  // namespace
}  // namespace qel_io::ork
