/*
 * Tests how a design file is read for the Python package. choose_configuration picks a motor
 * configuration from the file's kept motor record or, when that record holds none, from the design
 * tree. from_bytes and from_file read .qel, .qelz, .ork and .json texts, chosen by extension, into
 * a rocket plus notes. Helpers build Reading values from kept, left-out or separating
 * configurations. They also build .qel texts, either from the full.qel fixture with its parsed
 * value changed or from the two-stage reference rocket with chosen recovery devices. The last
 * argument of from_bytes decides whether the file's recovery devices are flown or only noted.
 */
#include "qel_py/design_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qel_format/container.hpp"
#include "qel_format/document.hpp"
#include "qel_format/read.hpp"
#include "qel_io/ork.hpp"
#include "qel_json/typed.hpp"
#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "qel_py/rocket.hpp"
#include "support/rockets.hpp"

namespace qel_py::design_file {
namespace {

namespace motors_ns = qel_io::ork::motors;

// Throwing on a missing fixture stops the test with the fixture's name rather than letting it go
// on with an empty text.
std::string fixture(const std::string& relative) {
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/" + relative, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + relative);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A view over the same bytes, not a copy: it is valid only while `text`'s storage lives. The
// callers pass literals or strings that outlive the call.
std::span<const std::byte> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// A declared configuration with nothing left out. is_default marks it as the file's default.
motors_ns::MotorConfiguration kept(std::string id, bool is_default = false) {
  motors_ns::MotorConfiguration c;
  c.id = std::move(id);
  c.is_default = is_default;
  c.declared = true;
  return c;
}

// The chooser quotes `why` after "doesn't fly as written:".
motors_ns::MotorConfiguration left_out(std::string id, std::string why, bool is_default = false) {
  motors_ns::MotorConfiguration c = kept(std::move(id), is_default);
  c.left_out = motors_ns::LeftOut{motors_ns::NotFlown::no_motor, std::move(why)};
  return c;
}

// Both left out and staged. The test shows the separation message is given before the left-out
// reason, with the stage printed as after_stage + 1.
motors_ns::MotorConfiguration separating(std::string id, std::uint64_t after_stage, double time_s) {
  motors_ns::MotorConfiguration c = left_out(std::move(id), "it holds no motor");
  c.staging =
      qel_io::ork::staging::Staging{after_stage, qel_io::ork::staging::StagingTrigger::Time{time_s}, time_s};
  return c;
}

// Tree configurations get an empty name and no motors; only their ids matter to the chooser.
Reading with_kept(std::vector<motors_ns::MotorConfiguration> configurations,
                  std::vector<std::string> tree_ids = {}) {
  Reading reading;
  reading.motors = motors_ns::Motors{std::move(configurations)};
  for (auto& id : tree_ids) reading.tree.configurations.push_back({std::move(id), "", {}});
  return reading;
}

// The motor record is left default-constructed: these are the "no record" cases.
Reading tree_only(std::vector<std::string> tree_ids) {
  Reading reading;
  for (auto& id : tree_ids) reading.tree.configurations.push_back({std::move(id), "", {}});
  return reading;
}

// The rules the cases show: an asked id beats the default, the default beats a lone configuration,
// and several without a default give an error listing the ids. When nothing is kept, the tree's
// configurations are used. There, a tree with configurations passes an asked id on unchecked, but
// an empty tree and record refuse it.
TEST(DesignFile, TheConfigurationIsChosenAmongTheKeptOnesElseTheTrees) {
  struct Case {
    const char* what;
    Reading reading;
    std::optional<std::string> asked;
    std::string chosen;  // the id, or the whole message
  };
  // 4.25 is printed with three decimals as 4.250, and after_stage 1 becomes stage 2.
  const std::string separates =
      "d.ork: configuration s separates: stage 2 drops away at 4.250 s, which the Python package doesn't fly "
      "yet; "
      "the C++ library does, as its example ork_two_stage shows";
  const Case cases[] = {
      {"the default", with_kept({kept("a"), kept("b", true)}), std::nullopt, "b"},
      {"the only one", with_kept({kept("a")}), std::nullopt, "a"},
      {"an id given beats the default", with_kept({kept("a"), kept("b", true)}), "a", "a"},
      {"several, none default", with_kept({kept("a"), kept("b"), kept("c")}), std::nullopt,
       "d.ork: name one of the file's 3 motor configurations: a, b, c"},
      {"none kept, none in the tree", with_kept({}), std::nullopt,
       "d.ork: the file has no motor configuration"},
      {"an unknown id", with_kept({kept("a"), kept("b")}), "x",
       "d.ork: the file has no motor configuration `x`; its configurations: a, b"},
      {"an id given, none kept nor in the tree", with_kept({}), "x",
       "d.ork: the file has no motor configuration `x`; its configurations: "},
      {"ids compare exactly", with_kept({kept("a")}), "A",
       "d.ork: the file has no motor configuration `A`; its configurations: a"},
      {"left out", with_kept({left_out("a", "it holds no motor")}), std::nullopt,
       "d.ork: configuration a doesn't fly as written: it holds no motor"},
      {"a default that is left out", with_kept({kept("a"), left_out("b", "it holds no motor", true)}),
       std::nullopt, "d.ork: configuration b doesn't fly as written: it holds no motor"},
      {"a separation comes before why it is left out", with_kept({separating("s", 1, 4.25)}), std::nullopt,
       separates},
      // A design document keeps an empty motor record for a design made without an import.
      {"nothing kept: the tree's only one", with_kept({}, {"t"}), std::nullopt, "t"},
      {"nothing kept: the tree's several", with_kept({}, {"t", "u"}), std::nullopt,
       "d.ork: name one of the design's 2 configurations: t, u"},
      {"nothing kept: an id passes on", with_kept({}, {"t"}), "zz", "zz"},
      {"no record: the tree's only one", tree_only({"t"}), std::nullopt, "t"},
      {"no record, no configuration", tree_only({}), std::nullopt,
       "d.ork: name one of the design's 0 configurations: "},
      {"no record, two", tree_only({"a", "b"}), std::nullopt,
       "d.ork: name one of the design's 2 configurations: a, b"},
      {"no record: an id passes on", tree_only({"a"}), "b", "b"},
  };
  // Success gives the id and failure the message, so one string compares both kinds of case.
  for (const auto& c : cases) {
    const auto chosen = choose_configuration("d.ork", c.reading, c.asked);
    EXPECT_EQ(chosen ? *chosen : chosen.error(), c.chosen) << c.what;
  }
  // after_stage at the uint64 maximum prints as 18446744073709551616, one more: the +1 is done
  // without wrapping to 0.
  auto huge = with_kept({separating("s", std::numeric_limits<std::uint64_t>::max(), 1.0)});
  EXPECT_EQ(
      choose_configuration("d.ork", huge, std::nullopt).error(),
      "d.ork: configuration s separates: stage 18446744073709551616 drops away at 1.000 s, which the Python "
      "package doesn't fly yet; the C++ library does, as its example ork_two_stage shows");
}

// The fixture document with changes made to its parsed value.
template <class Change>
std::string full_qel_with(Change change) {
  // A fixture that fails to parse throws, so it is not mistaken for a reading failure under test.
  auto doc = qel_json::value::parse(fixture("qel/full.qel"));
  if (!doc) throw std::logic_error(doc.error().to_string());
  // The change edits the root object in place before it is written back compactly.
  change(*doc->as_object());
  return qel_json::writer::to_compact(*doc);
}

// full.qel with its default configuration flying in one piece.
void unstaged(qel_json::value::Object& doc) {
  // at(0) throws if the fixture has no configurations, which keeps a broken fixture from passing
  // silently.
  auto& first = doc.find("motors")->as_object()->find("configurations")->as_array()->at(0);
  first.as_object()->insert_or_assign("staging", qel_json::Value::null());
}

// The notes come in a fixed order: airframe parts not flown, recovery devices not flown because
// flying them was not asked, then the stack note. "k828" is the fixture's own configuration.
TEST(DesignFile, AQelDesignNotesItsAirframeItsDevicesAndItsStages) {
  const auto read = from_bytes("full.qel", full_qel_with(unstaged), std::nullopt, false);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->notes,
            (std::vector<std::string>{"the airframe is not flown as written: fins",
                                      "the file's 1 recovery device(s) are not flown, as recovery=True "
                                      "would fly them; the parachutes added with add_parachute are",
                                      std::string(rocket::stack_note())}));
  EXPECT_EQ(read->rocket.configuration(), "k828");
  EXPECT_TRUE(read->rocket.devices().empty());
}

namespace kept_ns = qel_io::ork::recovery;

// No deployment altitude is set; only the event and its delay vary.
kept_ns::RecoveryDevice chute_at(kept_ns::DeployEvent event, double delay_s) {
  kept_ns::RecoveryDevice device;
  device.id = "chute";
  device.deployment = {std::move(event), std::nullopt, delay_s};
  return device;
}

// The two-stage reference rocket as a design document made without an import (its one
// configuration "c" in the tree, no kept motors), with these recovery devices; its parachute
// "chute" is named "Main".
std::string two_stage_qel(std::vector<kept_ns::RecoveryDevice> devices) {
  qel_format::DesignFile doc;
  doc.provenance.tool = "test";
  doc.provenance.tool_version = "1";
  doc.rocket = support::rockets::two_stage();
  // Walks a fixed path in the reference rocket's tree; at() throws if that rocket's shape changes.
  // The messages quote "Main", the component's name, not the device id "chute".
  doc.rocket.stages.at(0).components.at(1).children.at(4).name = "Main";
  doc.recovery.devices = std::move(devices);
  return qel_json::writer::to_compact(qel_json::typed::to_value(doc));
}

// When asked, a launch event with delay d becomes Time{d} with lag 0 (1.0 gives Time{1.0}), apogee
// keeps its delay as lag (2.0), and Never is dropped with a note. A parachute added later goes
// after the file's devices.
TEST(DesignFile, TheFilesDevicesFlyWhenAskedBeforeThoseAdded) {
  const std::string text = two_stage_qel(
      {chute_at(kept_ns::DeployEvent::Launch{}, 1.0), chute_at(kept_ns::DeployEvent::Apogee{}, 2.0),
       chute_at(kept_ns::DeployEvent::Never{}, 0.0), chute_at(kept_ns::DeployEvent::Launch{}, 3.0)});
  const auto unflown = from_bytes("two.qel", text, std::nullopt, false);
  ASSERT_TRUE(unflown) << unflown.error();
  EXPECT_EQ(unflown->notes,
            (std::vector<std::string>{"the file's 4 recovery device(s) are not flown, as "
                                      "recovery=True would fly them; the parachutes added with "
                                      "add_parachute are",
                                      std::string(rocket::stack_note())}));
  EXPECT_TRUE(unflown->rocket.devices().empty());

  auto flown = from_bytes("two.qel", text, std::nullopt, true);
  ASSERT_TRUE(flown) << flown.error();
  // The stack note now comes before the note on the device that never opens.
  EXPECT_EQ(flown->notes, (std::vector<std::string>{std::string(rocket::stack_note()),
                                                    "`Main` never opens: the file sets it to never"}));
  EXPECT_EQ(flown->rocket.configuration(), "c");
  qel_sim::recovery::Device added;
  added.name = "Added";
  flown->rocket.add_parachute(added);
  const auto& devices = flown->rocket.devices();
  // Three file devices, since the Never one is dropped, plus the added one.
  ASSERT_EQ(devices.size(), 4u);
  const std::pair<qel_sim::recovery::Trigger, double> expected[] = {
      {qel_sim::recovery::Trigger::Time{1.0}, 0.0},
      {qel_sim::recovery::Trigger::Apogee{}, 2.0},
      {qel_sim::recovery::Trigger::Time{3.0}, 0.0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(devices[i].name, "Main") << i;
    EXPECT_EQ(devices[i].trigger, expected[i].first) << i;
    EXPECT_EQ(devices[i].lag_s, expected[i].second) << i;
  }
  EXPECT_EQ(devices[3], added);
}

// A deployment at lower-stage separation can't be mapped, so asking to fly it refuses the whole
// file.
TEST(DesignFile, RecoveryThatCantBeFlownRefusesTheFile) {
  const std::string text = two_stage_qel({chute_at(kept_ns::DeployEvent::LowerStageSeparation{}, 0.0)});
  const auto read = from_bytes("two.qel", text, std::nullopt, true);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(),
            "two.qel: the file's recovery can't be flown: `Main` deploys at the lower stage's separation, "
            "which QEL "
            "Sim flies only when that stage drops away with nothing ahead of it left to burn");
  // Not asked for, the devices are only noted.
  EXPECT_TRUE(from_bytes("two.qel", text, std::nullopt, false));
}

// A document made without an import: its motor record is empty, its tree has one configuration,
// and it has no stage, so it can't be assembled.
std::string unimported(const std::string& recovery) {
  // The empty stage list means the tree can't be assembled, yet the reader accepts the file as
  // long as nothing needs assembly.
  return R"({"format":"qel-design","version":"0.2","provenance":{"tool":"t","tool_version":"1"},)"
         R"("rocket":{"stages":[],"configurations":[{"id":"only","name":"","motors":[]}]},)"
         R"("motors":{"configurations":[]},"recovery":)" +
         recovery + R"(,"simulations":[],"extensions":{},"source_files":[]})";
}

// Without devices there is nothing to map and the configuration "only" is read. With one device,
// assembly is needed and its error is passed up.
TEST(DesignFile, ADesignWithoutKeptMotorsFliesItsTreesConfiguration) {
  const std::string empty = R"({"devices":[],"separations":[],"unread":[],"unread_separations":[]})";
  const auto read = from_bytes("plain.qel", unimported(empty), std::nullopt, true);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->rocket.configuration(), "only");
  // Nothing to map, so the design, which could not be assembled, is not.
  EXPECT_EQ(read->notes, std::vector<std::string>{"the file stores no recovery device, so none flies"});

  const std::string one =
      R"({"devices":[{"id":"chute","stage":0,"kind":"parachute","cd":null,)"
      R"("deployment":{"event":"apogee","altitude_m":null,"delay_s":null},"configurations":{}}],)"
      R"("separations":[],"unread":[],"unread_separations":[]})";
  const auto assembled = from_bytes("plain.qel", unimported(one), std::nullopt, true);
  ASSERT_FALSE(assembled);
  // The expected message comes from the same assembly call, so the test follows its wording
  // instead of copying it.
  qel_design::tree::Rocket tree;
  tree.configurations.push_back({"only", "", {}});
  EXPECT_EQ(assembled.error(), tree.assemble("only").error().to_string());  // without the path
}

// The reader follows the last path part's extension, in any letter case ("d.QEL", "d.Ork"). A dot
// in a folder name doesn't count. Each failure is the path followed by that reader's own message,
// worked out here by calling the reader.
TEST(DesignFile, ReadersAndTheirFailuresGoByTheExtension) {
  const std::string bad_qel = "{\"format\":";
  struct Case {
    const char* what;
    std::string path;
    std::string bytes;
    std::string message;
  };
  // "{\"a\xff" fails at byte 3: '{', '"' and 'a' fill offsets 0 to 2.
  const Case cases[] = {
      {"no extension", "design", fixture("qel/full.qel"),
       "design: a design is an QEL design (.qel, .qelz), an OpenRocket .ork file or a rocket's JSON (.json)"},
      {"qelx", "d/design.qelx", fixture("qel/full.qel"),
       "d/design.qelx: a design is an QEL design (.qel, .qelz), an OpenRocket .ork file or a rocket's JSON "
       "(.json)"},
      {"a dot in a folder's name", "d.qel/design", fixture("qel/full.qel"),
       "d.qel/design: a design is an QEL design (.qel, .qelz), an OpenRocket .ork file or a rocket's JSON "
       "(.json)"},
      {"a .qel that is not UTF-8", "d.QEL", "{\"a\xff", "d.QEL: invalid UTF-8 at byte 3"},
      {"a .qel that is not a document", "d.qel", bad_qel,
       "d.qel: " + qel_format::read_json(bad_qel).error().to_string()},
      {"a .qelz that is not a zip", "d.qelz", bad_qel,
       "d.qelz: " + qel_format::container::read(bytes_of(bad_qel)).error().to_string()},
      {"an .ork that is no .ork", "d.Ork", "%PDF",
       "d.Ork: " + qel_io::ork::read(bytes_of("%PDF")).error().to_string()},
      {"a .json that is not a rocket", "d.json", "[]",
       "d.json: " + qel_design::tree::read_json("[]").error().to_string()},
  };
  for (const auto& c : cases) {
    const auto read = from_bytes(c.path, c.bytes, std::nullopt, false);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.message) << c.what;
  }
}

// The path names no file and has no extension, yet the error is the system's file error, not the
// extension refusal: the read comes first.
TEST(DesignFile, AFileIsReadBeforeItsNameIsLookedAt) {
  const std::string path = std::string(QEL_FIXTURES_DIR) + "/no such design";
  EXPECT_EQ(from_file(path, std::nullopt, false).error(), path + ": No such file or directory");
}

}  // namespace
}  // namespace qel_py::design_file
