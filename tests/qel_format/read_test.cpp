// Reading a design document: the gates, the typed reading, the migration of 0.1 and the
// check that refuses records given as arrays.
#include "qel_format/read.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/writer.hpp"

namespace qel_format {
namespace {

using namespace documents;
using qel_json::Value;

// A text that read_json must refuse, with the exact message its error's to_string gives.
struct Refused {
  std::string document;
  std::string message;
};

// ASSERT_FALSE stops at the first text that reads, since there is then no error to compare; each
// message is compared in full.
void expect_refused(const std::vector<Refused>& cases) {
  for (const auto& c : cases) {
    auto r = read_json(c.document);
    ASSERT_FALSE(r.has_value()) << c.document;
    EXPECT_EQ(r.error().to_string(), c.message) << c.document;
  }
}

TEST(ReadJson, ReadsTheSmallestDocument) {
  auto r = read_json(minimal);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  // version is the version the text was written in, here the reader's own; after a migration it is
  // the older one, while document.version is the reader's.
  EXPECT_EQ(r->version, reader_version);
  EXPECT_EQ(r->document.provenance.tool, "t");
  // A default DesignFile given only minimal's provenance must equal the result, so every other
  // member of minimal reads as its default, empty form.
  DesignFile expected;
  expected.provenance = {"t", "1", {}, {}};
  EXPECT_EQ(r->document, expected);

  // One byte-order mark is dropped.
  auto marked = read_json("\xEF\xBB\xBF" + minimal);
  // Only a single leading mark is dropped: with two, the second is read as text and is not JSON.
  ASSERT_TRUE(marked.has_value()) << marked.error().to_string();
  EXPECT_EQ(marked->document, r->document);
}

TEST(ReadJson, GatesTheJsonFormatAndVersion) {
  // After "is " comes "missing" when there is no "format" key, "absent: ..." with the JSON's kind
  // when the root is not an object, or else the value as compact JSON, cut after 40 characters
  // (opening quote included) and marked with "…".
  const std::string not_design = "not an QEL design: the document's \"format\" is ";
  const std::string tail = ", not \"qel-design\"";
  // The ending for any version above the reader's; "0.10" gets it too, because minor numbers
  // compare as numbers and 10 is above 2.
  const std::string newer = ", and this reader takes version 0.2: it was written by a newer program";
  expect_refused({
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "not JSON: expected value at line 1 column 1"},
      {"", "not JSON: EOF while parsing a value at line 1 column 0"},
      {"{\"format\":", "not JSON: EOF while parsing a value at line 1 column 10"},
      {minimal + " x",
       "not JSON: trailing characters at line 1 column " + std::to_string(minimal.size() + 2)},
      {" {}\xEF\xBB\xBF", "not JSON: trailing characters at line 1 column 4"},
      {"[]", not_design + "absent: the JSON is an array, not an object" + tail},
      {"null", not_design + "absent: the JSON is null, not an object" + tail},
      {"false", not_design + "absent: the JSON is a boolean, not an object" + tail},
      {"-1.5", not_design + "absent: the JSON is a number, not an object" + tail},
      {"\"qel-design\"", not_design + "absent: the JSON is a string, not an object" + tail},
      {"{}", not_design + "missing" + tail},
      {R"({"version":"0.2"})", not_design + "missing" + tail},
      {R"({"format": {"a": 1}})", not_design + R"({"a":1})" + tail},
      {R"({"format": "QEL-design"})", not_design + R"("QEL-design")" + tail},
      {R"({"format": 2})", not_design + "2" + tail},
      {R"({"format": null})", not_design + "null" + tail},
      {R"({"format": ")" + std::string(50, 'x') + R"("})",
       not_design + "\"" + std::string(39, 'x') + "…" + tail},
      {R"({"format":"qel-design"})", "not a valid QEL design 0.2: it has no \"version\""},
      {R"({"format":"qel-design","version":0.2})",
       "not a valid QEL design 0.2: its \"version\" is 0.2, not a string such as \"0.2\""},
      {R"({"format":"qel-design","version":[0,2]})",
       "not a valid QEL design 0.2: its \"version\" is [0,2], not a string such as \"0.2\""},
      {R"({"format":"qel-design","version":"0.02"})",
       "not a valid QEL design 0.2: \"0.02\" is not a version: it is written major.minor, as 0.1"},
      {R"({"format":"qel-design","version":"v\u0301"})",
       "not a valid QEL design 0.2: \"v\\u{301}\" is not a version: it is written major.minor, as 0.1"},
      {R"({"format":"qel-design","version":"0.3"})", "the document is version 0.3" + newer},
      {R"({"format":"qel-design","version":"0.10"})", "the document is version 0.10" + newer},
      {R"({"format":"qel-design","version":"1.0"})", "the document is version 1.0" + newer},
      {R"({"format":"qel-design","version":"0.0"})",
       "the document is version 0.0, and this reader takes version 0.2 and migrates from 0.1 on"},
      // The gates see the last of a repeated key; the typed reading refuses the repeat.
      {R"({"format":"x","format":"qel-design","version":"0.3"})", "the document is version 0.3" + newer},
  });
}

TEST(ReadJson, ReadsTheTypedDocumentFromItsText) {
  const std::string invalid = "not a valid QEL design 0.2: ";
  // A source file whose content is given as "utf8", which is neither of the two variants the
  // schema names.
  const std::string unknown_content =
      R"({"format":"qel-design","version":"0.2","provenance":{"tool":"t","tool_version":"1"},)"
      R"("source_files":[{"name":"a","content":{"utf8":"x"}}]})";
  // Each position is the character where the typed reading stopped: the closing quote of the
  // repeated "format" (47) or of the unknown "extra" (46), or the closing brace when a required
  // member is missing (39); for "utf8" it is the closing quote, the 0-based index of its opening
  // quote plus 6.
  expect_refused({
      {R"({"format":"qel-design","version":"0.2","format":"qel-design"})",
       invalid + "duplicate field `format` at line 1 column 47"},
      {R"({"format":"qel-design","version":"0.2"})",
       invalid + "missing field `provenance` at line 1 column 39"},
      {R"({"format":"qel-design","version":"0.2","extra":1})",
       invalid + "unknown field `extra`, expected one of `format`, `version`, `provenance`, `rocket`, "
                 "`motors`, `recovery`, "
                 "`simulations`, `extensions`, `source_files` at line 1 column 46"},
      {unknown_content, invalid + "unknown variant `utf8`, expected `text` or `base64` at line 1 column " +
                            std::to_string(unknown_content.find("\"utf8\"") + 6)},
  });
}

TEST(ReadJson, MigratesZeroPointOne) {
  const std::string invalid = "not a valid QEL design 0.2: ";
  // Migration runs before the typed reading, so a missing "provenance" is reported after it,
  // tagged "migrated from 0.1" and without a position. The last case is all of minimal, which
  // already has "source_files", so it is refused for that rather than for its "attachments" of 5.
  expect_refused({
      {R"({"format":"qel-design","version":"0.1","attachments":[]})",
       invalid + "migrated from 0.1: missing field `provenance`"},
      {R"({"format":"qel-design","version":"0.1"})",
       invalid + "as a 0.1 document, it has no \"attachments\""},
      {R"({"format":"qel-design","version":"0.1","attachments":[],"source_files":[]})",
       invalid + "as a 0.1 document, it has a \"source_files\", which 0.1 doesn't define"},
      {with({{"version", R"("0.1")"}, {"attachments", "5"}}),
       invalid + "as a 0.1 document, it has a \"source_files\", which 0.1 doesn't define"},
  });
  // A 0.1 form of minimal with one attached file; its "source_files" is removed next, so the file
  // is held only under "attachments".
  std::string old =
      with({{"version", R"("0.1")"}, {"attachments", R"([{"name":"a","content":{"text":"x"}}])"}});
  {
    Value v = parsed(old);
    v.as_object()->remove("source_files");
    old = qel_json::writer::to_compact(v);
  }
  auto r = read_json(old);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  // version reports 0.1, the version the text was written in, while the document now carries the
  // reader's version and holds the file in "source_files".
  EXPECT_EQ(r->version, oldest_migrated_version);
  EXPECT_EQ(r->document.version, reader_version);
  ASSERT_EQ(r->document.source_files.size(), 1u);
  EXPECT_EQ(r->document.source_files[0].name, "a");

  // The migrated value is read without positions.
  Value bad = parsed(old);
  // An "attachments" of 5 passes the migration, which only renames it, and is then refused by the
  // typed reading as not a sequence.
  bad.as_object()->insert_or_assign("attachments", Value::unsigned_integer(5));
  expect_refused({{qel_json::writer::to_compact(bad),
                   invalid + "migrated from 0.1: invalid type: integer `5`, expected a sequence"}});
}

// The first record given as an array, by key order and depth, is named by its path.
TEST(ReadJson, RefusesARecordGivenAsAnArray) {
  const std::string tail = ", is an array, where the schema has an object";
  const std::string invalid = "not a valid QEL design 0.2: ";

  // A nose cone, with its wall as an object; the same part stacked four times.
  const Value all_kinds = parsed(fixture("rocket/all_kinds.json"));
  // The first component of the fixture's first stage, which the next line requires to be a nose
  // cone.
  const Value& nose = all_kinds.as_object()
                          ->find("stages")
                          ->as_array()
                          ->at(0)
                          .as_object()
                          ->find("components")
                          ->as_array()
                          ->at(0);
  ASSERT_TRUE(nose.as_object()->find("part")->as_object()->find("nose_cone"));
  // Four copies of it, and only the last gets an array wall, so the finding must name index 3
  // after walking past three good copies.
  Value components = Value::array({nose, nose, nose, nose});
  Value& wall = *(*components.as_array())[3]
                     .as_object()
                     ->find("part")
                     ->as_object()
                     ->find("nose_cone")
                     ->as_object()
                     ->find("wall");
  wall = parsed(R"(["shell", 0.002])");
  const std::string rocket =
      R"({"stages":[{"id":"s","components":)" + qel_json::writer::to_compact(components) + "}]}";

  // Kept elements nested twenty deep, the innermost node as an array.
  std::string node = R"(["text","x"])";
  // Each pass wraps the node in one more element, so together with the part's own element the
  // array lies 21 "children" steps deep, the path built next.
  for (int i = 0; i < 20; ++i)
    node = R"({"kind":"element","name":"e","attributes":[],"children":[)" + node + "]}";
  const std::string deep =
      R"({"x-openrocket":{"parts":[{"at":"a","element":{"name":"e","attributes":[],"children":[)" + node +
      "]}}]}}";
  std::string deep_path = "extensions.x-openrocket.parts[0].element";
  for (int i = 0; i < 21; ++i) deep_path += ".children[0]";
  // The path is longer than 200 characters, so the message must give "…" followed by its last 200.
  ASSERT_GT(deep_path.size(), 200u);

  // 14 characters of prefix and 40 of c make 54 in all, which the message cuts to its first 40 and
  // "…".
  const std::string long_id = "configuration-" + std::string(40, 'c');
  // A parachute whose per-configuration settings hold "a" as an object and the long key as an
  // array of three nulls, so the finding names the long key.
  const std::string device =
      R"({"id":"d","stage":0,"kind":"parachute","cd":null,"deployment":{"event":null,"altitude_m":null,"delay_s":null},)"
      R"("configurations":{"a":{"event":null,"altitude_m":null,"delay_s":null},")" +
      long_id + R"(":[null,null,null]}})";

  // When more than one record is an array, the earlier member of the document is named, even ahead
  // of a nested record in a later member: provenance comes before motors and source_files, and
  // provenance.source is named ahead of the source_files entry. Paths join keys with full stops
  // and put indices in brackets.
  expect_refused({
      {with({{"source_files", R"([["a.txt", {"text": "x"}]])"}}), invalid + "source_files[0]" + tail},
      {with({{"provenance", R"(["t", "1"])"}}), invalid + "provenance" + tail},
      {with({{"source_files", R"([["a.txt", {"text": "x"}]])"}, {"provenance", R"(["t", "1"])"}}),
       invalid + "provenance" + tail},
      {with({{"source_files", R"([["a.txt", {"text": "x"}]])"},
             {"provenance", R"({"tool":"t","tool_version":"1","source":["ork","x"]})"}}),
       invalid + "provenance.source" + tail},
      {with({{"motors", R"([[]])"}, {"provenance", R"(["t", "1"])"}}), invalid + "motors" + tail},
      {with({{"rocket", rocket}}), invalid + "rocket.stages[0].components[3].part.nose_cone.wall" + tail},
      {with({{"extensions", deep}}), invalid + "…" + deep_path.substr(deep_path.size() - 200) + tail},
      {with({{"recovery",
              R"({"devices":[)" + device + R"(],"separations":[],"unread":[],"unread_separations":[]})"}}),
       invalid + "recovery.devices[0].configurations." + long_id.substr(0, 40) + "…" + tail},
  });

  // A source format written as an object of its one name reads as the name: no array there.
  auto r = read_json(
      with({{"provenance", R"({"tool":"t","tool_version":"1","source":{"format":{"ork":null},"sha256":")" +
                               std::string(64, 'a') + R"("}})"}}));
  // The 64-character digest and the {"ork":null} format are both accepted, so the whole provenance
  // passes the array check.
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->document.provenance.source->format, SourceFormat::ork);
}

TEST(ArrayCheck, WalksBothValuesTogether) {
  struct Case {
    std::string input;
    std::string written;
    std::string path;  // empty: no finding
  };
  // array_for_an_object walks the input and the written value side by side and reports the first
  // place where the input has an array and the written value an object. No finding comes from an
  // array on both sides, an index past the written array's end, a key the written object lacks, or
  // an input string facing an object. "a[1]" is found before "b" is reached.
  const std::vector<Case> cases = {
      {"[1]", "{}", "the document"},
      {"{}", "[]", ""},
      {R"({"a":[1,[2]],"b":[]})", R"({"a":[1,{}],"b":{}})", "a[1]"},
      {R"({"a":[[1],[2]]})", R"({"a":[{}]})", "a[0]"},
      {R"({"a":[1,[2]]})", R"({"a":[1]})", ""},
      {R"({"gone":[1],"z":1})", R"({"z":{}})", ""},
      {R"({"a":"x","b":[]})", R"({"a":{},"b":[]})", ""},
      {R"({"a":{"b":[[{"c":[]}]]}})", R"({"a":{"b":[[{"c":{}}]]}})", "a.b[0][0].c"},
  };
  for (const auto& c : cases) {
    std::vector<Step> path;
    const bool found = array_for_an_object(parsed(c.input), parsed(c.written), path);
    EXPECT_EQ(found, !c.path.empty()) << c.input;
    if (found) {
      EXPECT_EQ(path_text(path), c.path) << c.input;
    }
  }
}

TEST(ArrayCheck, WritesThePath) {
  using K = Step::Key;
  using I = Step::Index;
  // Keys of up to 40 characters are written whole; from the 41st character on, the key is cut and
  // "…" added.
  const std::string forty(40, 'k');
  std::vector<Step> long_path;
  // Keys run "é0" to "é9" over and over; each key is 2 characters in 3 bytes, so 30 keys and 29
  // stops make 30 × 2 + 29 characters and 30 × 3 + 29 bytes.
  for (int i = 0; i < 30; ++i) long_path.push_back({K{"é" + std::to_string(i % 10)}});
  std::string long_text = "é0";
  for (int i = 1; i < 30; ++i) long_text += ".é" + std::to_string(i % 10);
  struct Case {
    std::vector<Step> path;
    std::string text;
  };
  // Indices are written in brackets with no stop before them, a key after an index takes a stop
  // ("[2].b"), and two empty keys still give their one stop.
  const std::vector<Case> cases = {
      {{}, "the document"},
      {{{K{"a"}}}, "a"},
      {{{I{2}}, {K{"b"}}, {I{0}}, {I{7}}}, "[2].b[0][7]"},
      {{{K{forty}}}, forty},
      {{{K{forty + "k"}}}, forty + "…"},
      {{{K{""}}, {K{""}}}, "."},
      {long_path, long_text},  // 89 characters, 119 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(path_text(c.path), c.text);

  // Past 200 characters: "…" and the last 200, counted in characters.
  std::vector<Step> longer;
  std::string whole;
  for (int i = 0; i < 70; ++i) {
    longer.push_back({K{"é" + std::to_string(i % 10)}});
    whole += (i ? ".é" : "é") + std::to_string(i % 10);
  }
  // 70 keys of 2 characters and 69 stops: 209 characters; drop the first 9 ("é0.é1.é2." is 9).
  EXPECT_EQ(path_text(longer), "…" + whole.substr(std::string("é0.é1.é2.").size()));
}

}  // namespace
}  // namespace qel_format
