// The document's own checks, the design record it gives, and a full document read whole.
#include "qel_format/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents.hpp"
#include "qel_format/read.hpp"
#include "qel_json/convert.hpp"

namespace qel_format {
namespace {

using namespace documents;
using qel_json::Value;

// Builds a document whose provenance names an ork source with the given sha256, with every other
// field coming from `with`. The hash is spliced into the JSON as is, so it must hold no quote or
// backslash.
std::string with_source(const std::string& sha256) {
  return with({{"provenance", R"({"tool":"t","tool_version":"1","source":{"format":"ork","sha256":")" +
                                  sha256 + R"("}})"}});
}

// Puts the given JSON array in source_files and the given configurations under motors. It also
// swaps in rocket_with_mounts so that configurations can name mounts the rocket holds.
// Configurations default to an empty array, so cases about files alone need no motors.
std::string with_files(const std::string& files, const std::string& configurations = "[]") {
  return with({{"source_files", files},
               {"motors", R"({"configurations":)" + configurations + "}"},
               {"rocket", rocket_with_mounts}});
}

// An empty file list keeps the file checks quiet, so only the configuration checks can fail.
std::string with_configurations(const std::string& configurations) {
  return with_files("[]", configurations);
}

// An unresolved curve is never matched against source_files, so configurations using it exercise
// only the id and mount checks.
const std::string unresolved = R"({"source":"unresolved","why":"hybrid","reason":"r"})";

// Names and text are spliced in raw, so any backslash must already be escaped for JSON, as the
// "docs\\\\" case below does.
std::string text_file(const std::string& name, const std::string& text = "x") {
  return R"({"name":")" + name + R"(","content":{"text":")" + text + R"("}})";
}

// The base64 stays undecoded here, so the reader's own decoding is what reports any fault.
std::string base64_file(const std::string& name, const std::string& base64) {
  return R"({"name":")" + name + R"(","content":{"base64":")" + base64 + R"("}})";
}

// Each case must read without error. "a.txt" and "A.txt" both pass because names are compared case
// for case. The text "Zg=" passes because text content is never decoded.
TEST(DesignFileCheck, PassesWellFormedDocuments) {
  const std::string cases[] = {
      minimal,
      with_source(std::string(64, 'a')),
      with_source("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
      // Without a source the sha256 is not looked at.
      with({{"provenance", R"({"tool":"t","tool_version":"1","designation":null,"source":null})"}}),
      with_files("[" + text_file("a.txt") + "," + text_file("A.txt") + "]"),
      with_files("[" + text_file("x/rocket.ork") + "," + text_file("rocket.ork/x") + "]"),
      with_files("[" + text_file("t", "Zg=") + "," + base64_file("b", "Zm9v") + "," + base64_file("c", "") +
                 "]"),
      with_files("[" + text_file("thrustcurves/a.rse") + "]",
                 "[" + configuration_with_curve("c", embedded("thrustcurves/a.rse")) + "]"),
      // Curves of the other kinds are not looked at.
      with_files("[]", "[" +
                           configuration_with_curve(
                               "c", R"({"source":"catalog","motor_id":"m","simfile_id":"s","motor":)" +
                                        motor_json + "}") +
                           "," + configuration_with_curve("d", unresolved) + "]"),
      // Ids differing in case or blanks are two ids; a mount may be any component, nested too.
      with_configurations("[" + configuration_with_curve("c", unresolved) + "," +
                          configuration_with_curve("C", unresolved, "inner") + "," +
                          configuration_with_curve("c ", unresolved) + "]"),
  };
  for (const auto& text : cases) {
    auto r = read_json(text);
    // The error is read only when r is empty, because calling error() on a success is not valid.
    EXPECT_TRUE(r.has_value()) << text << "\n" << (r ? "" : r.error().to_string());
  }
}

// Each case must fail with exactly the given message. The cases with two faults show which check
// runs first.
TEST(DesignFileCheck, RefusesTheFirstFault) {
  // Every refusal begins with this prefix, naming the format and version the reader checks
  // against.
  const std::string invalid = "not a valid QEL design 0.2: ";
  const std::string not_hex = ", not 64 lowercase hexadecimal digits";
  const std::string cannot = ", which a .ork can't hold besides its design";
  struct Case {
    std::string document;
    std::string message;
  };
  // Long values are cut in messages: 64, 63 or 65 characters show as their first 40 followed by
  // "…". A 16-character hash or a 41-character file name is shown the same way if it is within or
  // over that limit, so 41 'n's become 40 plus "…", while "0123456789abcdeg" is quoted whole.
  const std::vector<Case> cases = {
      {with_source(std::string(64, 'A')),
       invalid + "provenance.source.sha256 is \"" + std::string(40, 'A') + "…\"" + not_hex},
      {with_source(std::string(63, 'a')),
       invalid + "provenance.source.sha256 is \"" + std::string(40, 'a') + "…\"" + not_hex},
      {with_source(std::string(65, 'a')),
       invalid + "provenance.source.sha256 is \"" + std::string(40, 'a') + "…\"" + not_hex},
      {with_source("0123456789abcdeg"),
       invalid + "provenance.source.sha256 is \"0123456789abcdeg\"" + not_hex},
      {with_source(""), invalid + "provenance.source.sha256 is \"\"" + not_hex},
      {with_files("[" + text_file("a.txt") + "," + text_file("a.txt") + "]"),
       invalid + "two source files are named \"a.txt\""},
      // The content is decoded first.
      {with_files("[" + text_file("a.txt") + "," + base64_file("a.txt", "Zg=") + "]"),
       invalid + "source file \"a.txt\": Invalid padding"},
      {with_files("[" + base64_file("b", "Zm 9v") + "]"),
       invalid + "source file \"b\": Invalid symbol 32, offset 2."},
      {with_files("[" + base64_file("b", "Zm9v\\nZm9v") + "]"),
       invalid + "source file \"b\": Invalid symbol 10, offset 4."},
      {with_files("[" + base64_file("b", "Zm9vY") + "]"),
       invalid + "source file \"b\": Invalid input length: 5"},
      {with_files("[" + base64_file("b", "Zh==") + "]"),
       invalid + "source file \"b\": Invalid last symbol 104, offset 1."},
      {with_files("[" + base64_file(std::string(41, 'n'), "Zg") + "]"),
       invalid + "source file \"" + std::string(40, 'n') + "…\": Invalid padding"},
      {with_files("[" + text_file("rocket.ork") + "]"),
       invalid + "a source file is named \"rocket.ork\"" + cannot},
      {with_files("[" + text_file("docs/") + "]"), invalid + "a source file is named \"docs/\"" + cannot},
      {with_files("[" + text_file("docs\\\\") + "]"),
       invalid + "a source file is named \"docs\\\\\"" + cannot},
      {with_files("[" + text_file("") + "]"), invalid + "a source file is named \"\"" + cannot},
      {with_files("[" + text_file("ThrustCurves/a.rse") + "]",
                  "[" + configuration_with_curve("c", embedded("thrustcurves/a.rse")) + "]"),
       invalid + "a motor's curve is embedded as \"thrustcurves/a.rse\", which the source files don't hold"},
      {with_files("[]", "[" + configuration_with_curve("c", embedded("first.rse")) + "," +
                            configuration_with_curve("d", embedded("second.rse")) + "]"),
       invalid + "a motor's curve is embedded as \"first.rse\", which the source files don't hold"},
      // A kept configuration is chosen by its id and names its mount by component id (a stage's
      // is none).
      {with_configurations("[" + configuration_with_curve("c", unresolved) + "," +
                           configuration_with_curve("d", unresolved) + "," +
                           configuration_with_curve("c", unresolved, "inner") + "]"),
       invalid + "two kept motor configurations have the id \"c\""},
      {with_configurations("[" + configuration_with_curve("c", unresolved) + "," +
                           configuration_with_curve("d", unresolved, "s") + "]"),
       invalid +
           "a motor of the kept configuration \"d\" is mounted in \"s\", which the rocket doesn't hold"},
      {with({{"motors", R"({"configurations":[)" + configuration_with_curve("c", unresolved) + "]}"}}),
       invalid +
           "a motor of the kept configuration \"c\" is mounted in \"m\", which the rocket doesn't hold"},
      // The curves' check comes before the configurations'.
      {with_configurations("[" + configuration_with_curve("c", unresolved, "nowhere") + "," +
                           configuration_with_curve("c", embedded("first.rse")) + "]"),
       invalid + "a motor's curve is embedded as \"first.rse\", which the source files don't hold"},
      // The source's check comes before the files'.
      {with({{"provenance", R"({"tool":"t","tool_version":"1","source":{"format":"ork","sha256":"x"}})"},
             {"source_files", "[" + text_file("") + "]"}}),
       invalid + "provenance.source.sha256 is \"x\"" + not_hex},
  };
  // Each case is read on its own, so one case's failure does not hide the others.
  for (const auto& c : cases) {
    auto r = read_json(c.document);
    // ASSERT ends the test on an unexpected success, so error() below is never called on a value.
    ASSERT_FALSE(r.has_value()) << c.document;
    EXPECT_EQ(r.error().to_string(), c.message) << c.document;
  }
}

// Checks that a source file decodes its content, and that a decoding fault comes back as a
// FormatError naming the file.
TEST(SourceFile, GivesItsBytes) {
  auto bytes = [](const SourceFile& f) {
    auto b = f.bytes();
    EXPECT_TRUE(b.has_value());
    // The bytes come back in a container whose element type is not char, so they are viewed as
    // chars to compare with string literals. A failure yields an empty string after the
    // expectation has already failed.
    return b ? std::string(reinterpret_cast<const char*>(b->data()), b->size()) : std::string();
  };
  // Text content is given back as its bytes unchanged, the two-byte é and the newline included.
  EXPECT_EQ(bytes({"t", Content::Text{"é\n"}}), "é\n");
  EXPECT_EQ(bytes({"b", Content::Base64{"Zm9v"}}), "foo");
  // An empty base64 string decodes to no bytes and is not an error.
  EXPECT_EQ(bytes({"b", Content::Base64{""}}), "");
  auto bad = SourceFile{"n\"", Content::Base64{"Zm8"}}.bytes();
  ASSERT_FALSE(bad.has_value());
  // The quote in the name "n\"" comes back escaped in the message. The string "Zm8" lacks its
  // padding and is refused.
  EXPECT_EQ(bad.error(), FormatError(FormatError::Invalid{"source file \"n\\\"\": Invalid padding"}));
}

// The full fixture: every kind of record, read as written, and as 0.1 to the same document.
TEST(FullDocument, ReadsAndComesBackTheSame) {
  // Reads the fixture at the reader's own version, then spot-checks a count or value for each kind
  // of record.
  auto r = read_json(fixture("qel/full.qel"));
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->version, reader_version);
  const DesignFile& doc = r->document;
  ASSERT_TRUE(doc.provenance.source.has_value());
  EXPECT_EQ(doc.provenance.source->airframe_not_as_written, "fins");
  EXPECT_EQ(doc.rocket.stages.size(), 3u);
  ASSERT_EQ(doc.motors.configurations.size(), 2u);
  // Only the total of four motors is fixed; how they split between the two configurations is not
  // checked.
  EXPECT_EQ(doc.motors.configurations[0].motors.size() + doc.motors.configurations[1].motors.size(), 4u);
  EXPECT_EQ(doc.recovery.devices.size(), 1u);
  ASSERT_EQ(doc.simulations.size(), 1u);
  ASSERT_TRUE(doc.simulations[0].results.has_value());
  EXPECT_EQ(doc.simulations[0].results->branches.size(), 1u);
  EXPECT_EQ(doc.extensions.openrocket.parts.size(), 1u);
  ASSERT_EQ(doc.source_files.size(), 2u);
  EXPECT_EQ(doc.source_files[1].content, Content(Content::Base64{"AP8+/w=="}));

  // The 0.1 fixture is migrated on reading: it reports the oldest migrated version but must equal
  // the 0.2 document field for field.
  auto old = read_json(fixture("qel/full-0.1.qel"));
  ASSERT_TRUE(old.has_value()) << old.error().to_string();
  EXPECT_EQ(old->version, oldest_migrated_version);
  EXPECT_EQ(old->document, doc);

  // Written to a value and read back: the same document, and no array where an object is.
  const Value written = qel_json::typed::to_value(doc);
  // Going through a Value and back must lose nothing that DesignFile's equality compares.
  auto back = qel_json::typed::from_value<DesignFile>(written);
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, doc);
  std::vector<Step> path;
  // On failure, path holds the steps to the first array found where the schema has an object, and
  // path_text prints them.
  EXPECT_FALSE(array_for_an_object(written, written, path)) << path_text(path);
  // The same check is run against the typed document, which must also find no array in place of an
  // object.
  EXPECT_TRUE(no_array_for_an_object(written, doc).has_value());

  // The design record holds the document's design and kept records, nothing else.
  const qel_io::ork::Design design = doc.design();
  // design() carries exactly these five members; provenance and source_files are left out.
  EXPECT_EQ(design,
            (qel_io::ork::Design{doc.rocket, doc.motors, doc.recovery, doc.simulations, doc.extensions}));
  // A copy of the document must give an equal design.
  EXPECT_EQ(DesignFile(doc).design(), design);
}

// The rocket's own file takes the array form; a document does not.
TEST(FullDocument, RefusesTheRocketInArrayForm) {
  // Uses the rocket's array-form fixture as the document's rocket field. The reader refuses it at
  // the path "rocket".
  auto r = read_json(with({{"rocket", fixture("rocket/all_kinds_arrays.json")}}));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(),
            "not a valid QEL design 0.2: rocket, is an array, where the schema has an object");
}

}  // namespace
}  // namespace qel_format
