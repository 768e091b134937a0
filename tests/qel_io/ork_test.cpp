// Reading an .ork file whole: the real example files, the order of warnings, and the budget
// of a gzip stream at its edge.
#include "qel_io/ork.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ork_streams.hpp"
#include "support/zip_builder.hpp"

namespace qel_io::ork {
namespace {

using warning::Warning;
using zip_builder::bytes_of;

// Reads a whole fixture as bytes. A file that fails to open is reported through EXPECT_TRUE, and
// the test goes on.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/ork/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each of the 17 zipped examples must read with no warning, hold its design in rocket.ork, and
// list its attachments in the order given here. The older gzip file and the plain XML file are
// checked after them.
TEST(OrkRead, ReadsEveryRealExampleWithoutAWarning) {
  struct Case {
    std::string file;
    std::vector<std::string> attachments;
  };
  const std::string t = "/datafiles/textures/";
  const std::vector<Case> zips = {
      {"3D printable nose cone and fins.ork", {"decals/dont-print-sticker.png"}},
      {"A simple model rocket.ork", {"decals/BodyStripe.png", "decals/TailStripe.png"}},
      {"ARC payload rocket.ork", {"decals/spiral-wound-alpha.png"}},
      {"Airstart timing.ork", {"decals/patriot.png"}},
      {"Base drag hack (short-wide).ork", {}},
      {"Chute release.ork", {"decals/BodyStripe.png", "decals/TailStripe.png"}},
      {"Clustered motors.ork", {"decals/grad.png"}},
      {"Deployable payload.ork", {"decals/BodyStripe.png", "decals/TailStripe.png"}},
      {"Dual parachute deployment.ork", {}},
      {"Parallel booster staging.ork",
       {t + "balsa.jpg", t + "chute.jpg", t + "hardboard.jpg", t + "spiral-wound-alpha.png",
        t + "wadding.png", t + "wood.jpg"}},
      {"Pods--airframes and winglets.ork", {}},
      {"Pods--powered with recovery deployment.ork",
       {"decals/MainBodyWrap.Rev_02..png", "decals/mainBodyWrap2 (1).png", "decals/mainBodyWrap2.png"}},
      {"Simulation extensions.ork", {"decals/skunk.jpg", "decals/sticker.gif"}},
      {"Simulation scripting.ork", {"decals/skunk.jpg", "decals/sticker.gif"}},
      {"Three stage low power rocket.ork", {"decals/gStripe.png"}},
      {"Tube fin rocket.ork", {"decals/Background.00.01.png", "decals/Background.00.02.png"}},
      {"Two stage high power rocket.ork", {}},
  };
  // Unpacks the bytes a second time and scans the raw text, so that the node count and depth known
  // before parsing can be checked against the tree the parse built. None of these files may be
  // deeper than 17.
  const auto check_scan = [](const std::string& bytes, const OrkFile& file) {
    // What the scan counts before parsing is what the parse builds.
    auto unpacked = container::unpack_within(bytes_of(bytes), container::budget);
    ASSERT_TRUE(unpacked);
    const auto scanned = document::scan_markup(unpacked->text);
    const auto built = document::measure(file.document.root);
    EXPECT_EQ(scanned.deepest, built.deepest);
    EXPECT_EQ(scanned.nodes, built.nodes);
    EXPECT_LE(scanned.deepest, 17u);
  };
  for (const Case& c : zips) {
    const std::string bytes = fixture(c.file);
    auto read_file = read(bytes_of(bytes));
    ASSERT_TRUE(read_file) << c.file << ": " << read_file.error().to_string();
    const OrkFile& file = read_file->value;
    EXPECT_TRUE(read_file->warnings.empty()) << c.file;
    EXPECT_EQ(file.container, container::Container::Zip);
    EXPECT_EQ(file.design_entry, "rocket.ork");
    std::vector<std::string> names;
    for (const auto& a : file.attachments) names.push_back(a.name);
    EXPECT_EQ(names, c.attachments) << c.file;
    EXPECT_EQ(file.document.version, (document::SchemaVersion{1, 10})) << c.file;
    EXPECT_EQ(file.document.creator, "OpenRocket 24.12") << c.file;
    check_scan(bytes, file);
  }

  // A gzip file has no zip entries, so it has no design entry name and no attachments. Unpacked,
  // it comes to 12,333 bytes of text.
  const std::string gz = fixture("simplerocket.ork");
  auto simple = read(bytes_of(gz));
  ASSERT_TRUE(simple) << simple.error().to_string();
  EXPECT_TRUE(simple->warnings.empty());
  EXPECT_EQ(simple->value.container, container::Container::Gzip);
  EXPECT_EQ(simple->value.design_entry, std::nullopt);
  EXPECT_TRUE(simple->value.attachments.empty());
  EXPECT_EQ(simple->value.document.version, (document::SchemaVersion{1, 2}));
  EXPECT_EQ(simple->value.document.creator, "OpenRocket 1.1.3pre");
  EXPECT_EQ(container::unpack_within(bytes_of(gz), container::budget)->text.size(), 12'333u);
  check_scan(gz, simple->value);

  // An uncompressed XML file is recognised as the Xml container and read the same way.
  const std::string xml = fixture("asimple.ork");
  auto plain = read(bytes_of(xml));
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_TRUE(plain->warnings.empty());
  EXPECT_EQ(plain->value.container, container::Container::Xml);
  EXPECT_EQ(plain->value.document.version, (document::SchemaVersion{1, 4}));
  check_scan(xml, plain->value);
}

// An entry with the unsupported method 99 gives the container's warning at "entry 0". The design's
// missing creator gives the document's warning after it.
TEST(OrkRead, PutsTheContainersWarningsFirstAndDropsThemOnFailure) {
  const std::string no_creator = R"(<openrocket version="1.10"><rocket/></openrocket>)";
  auto r = read(bytes_of(
      zip_builder::build({zip_builder::Item("x", "x", 99), zip_builder::Item("rocket.ork", no_creator)})));
  ASSERT_TRUE(r) << r.error().to_string();
  const std::vector<Warning> expected = {
      Warning::create(
          "entry 0", 0,
          "this entry could not be opened and was left out: compression method not supported: 99"),
      Warning::create(
          "openrocket", 2,
          "the root element has no `creator` attribute, so the program that wrote this design is unknown"),
  };
  EXPECT_EQ(r->warnings, expected);
  // The root keeps its single rocket child, so the container warning did not stop the design from
  // being read.
  ASSERT_EQ(r->value.document.root.children.size(), 1u);

  // When the design itself fails to parse, read returns only the error, and the container warning
  // is dropped with the result.
  auto broken = read(bytes_of(zip_builder::build(
      {zip_builder::Item("x", "x", 99), zip_builder::Item("rocket.ork", "<openrocket>")})));
  ASSERT_FALSE(broken);
  // "<openrocket>" is 12 characters, so column 13 is just past the end of the input, where a
  // closing tag was still needed.
  EXPECT_EQ(broken.error().to_string(),
            "the design document is not XML: no element found (line 1, column 13)");
}

// fill is the budget minus the head's length, so the stream decompresses to exactly the budget and
// must be accepted with no warning.
TEST(OrkRead, AcceptsAGzipOfExactlyTheBudget) {
  const std::string head = R"(<openrocket version="1.11" creator="t"/>)";
  const std::uint64_t fill = container::budget - head.size();
  auto at_budget = read(bytes_of(ork_streams::compressed(head, ' ', fill, "", true)));
  ASSERT_TRUE(at_budget) << at_budget.error().to_string();
  EXPECT_TRUE(at_budget->warnings.empty());

  // One byte more than the budget is refused, and the message states the budget as 268,435,456
  // bytes.
  auto past = read(bytes_of(ork_streams::compressed(head, ' ', fill + 1, "", true)));
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().to_string(), "the file decompresses to more than the 268435456-byte limit");
}

}  // namespace
}  // namespace qel_io::ork
