/*
 * Tests migrate::migrate, which rewrites a parsed 0.1 document's root object in place into 0.2, or
 * returns an error text when the object cannot be a 0.1 document. The results shown are
 * "attachments" renamed to "source_files", "version" set to "0.2", and, for a source of format
 * "ork", an "airframe_not_as_written" reason added to the source, worked out from the kept motor
 * configurations. Each test parses JSON, migrates it and compares it with another parse.
 */
#include "qel_format/migrate.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"

namespace qel_format {
namespace {

using qel_json::Value;

// Fails the test on bad text and then returns an empty Value, so the comparison that follows fails
// too.
Value parsed(const std::string& text) {
  auto v = qel_json::value::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

// The reason written when the configurations cannot tell how the airframe was read; the cases
// below expect it whole.
const std::string unknown =
    "unknown: the document is from version 0.1 of the format, which didn't record it, and none of its motor "
    "configurations shows it; convert the .ork again to find out";

TEST(Migrate, MovesTheAttachmentsAndSetsTheVersion) {
  Value doc =
      parsed(R"({"format":"qel-design","version":"0.1","attachments":[{"name":"a"}],"rocket":{"x":[1]}})");
  // The version argument, not the object's "version" member, decides whether to migrate: documents
  // below that have no "version" at all are still migrated as 0.1 and gain "version":"0.2".
  ASSERT_TRUE(migrate::migrate(*doc.as_object(), oldest_migrated_version).has_value());
  EXPECT_EQ(
      doc,
      parsed(R"({"format":"qel-design","version":"0.2","source_files":[{"name":"a"}],"rocket":{"x":[1]}})"));

  Value empty = parsed(R"({"version":"0.1","attachments":[]})");
  ASSERT_TRUE(migrate::migrate(*empty.as_object(), oldest_migrated_version).has_value());
  EXPECT_EQ(empty, parsed(R"({"version":"0.2","source_files":[]})"));

  // Only 0.1 migrates; anything else is left alone.
  Value other = parsed(R"({"version":"0.0","attachments":[]})");
  const Value before = other;
  // Given 0.0, the call still succeeds and the object equals its earlier copy, so "attachments"
  // keeps its name and "version" stays "0.0".
  ASSERT_TRUE(migrate::migrate(*other.as_object(), Version{0, 0}).has_value());
  EXPECT_EQ(other, before);
}

TEST(Migrate, RefusesWhatZeroPointOneDoesNotDefine) {
  struct Case {
    std::string document;
    std::string message;
  };
  // The second case has no "attachments", yet it is refused for its "source_files", so that check
  // comes first; a source that already carries "airframe_not_as_written" is refused rather than
  // overwritten.
  const Case cases[] = {
      {R"({"attachments":[],"source_files":[]})",
       "as a 0.1 document, it has a \"source_files\", which 0.1 doesn't define"},
      {R"({"source_files":[]})", "as a 0.1 document, it has a \"source_files\", which 0.1 doesn't define"},
      {R"({"version":"0.1"})", "as a 0.1 document, it has no \"attachments\""},
      {R"({"attachments":[],"provenance":{"source":{"format":"qel_design","airframe_not_as_written":null}}})",
       "as a 0.1 document, its source has an \"airframe_not_as_written\", which 0.1 doesn't define"},
  };
  for (const auto& c : cases) {
    Value doc = parsed(c.document);
    auto r = migrate::migrate(*doc.as_object(), oldest_migrated_version);
    ASSERT_FALSE(r.has_value()) << c.document;
    EXPECT_EQ(r.error(), c.message);
  }
}

// What the source's "airframe_not_as_written" becomes, from the kept configurations.
TEST(Migrate, TakesTheAirframeReasonFromTheConfigurations) {
  const std::string airframe = R"({"why":"airframe_not_as_written","message":)";
  struct Case {
    std::string motors;  // the document's "motors", or empty for none
    std::optional<std::string> expected;
    // Defaults to a source of format "ork", the one format in these cases for which a reason is
    // written.
    std::string source = R"({"format":"ork","sha256":""})";
  };
  // Only the first airframe_not_as_written configuration's message is used, with "the airframe was
  // not read exactly as written: " cut from its front: "...: fins" gives "fins", the bare prefix
  // gives "", and without the final space nothing is cut. Without such a message, a configuration
  // whose left_out is null, missing or another reason such as separation_not_flown gives no
  // reason. Configurations whose reasons are only no_motor, no_curve or airframe ones give the
  // unknown text, as do no configurations and a "motors" that is absent or wrongly shaped.
  const Case cases[] = {
      {R"({"configurations":[{"left_out":)" + airframe +
           R"("the airframe was not read exactly as written: fins"}}]})",
       "fins"},
      {R"({"configurations":[{"left_out":)" + airframe + R"("odd fins"}}]})", "odd fins"},
      {R"({"configurations":[{"left_out":)" + airframe +
           R"("the airframe was not read exactly as written: "}}]})",
       ""},
      {R"({"configurations":[{"left_out":)" + airframe +
           R"("the airframe was not read exactly as written:"}}]})",
       "the airframe was not read exactly as written:"},
      // The first such configuration decides, even without a message.
      {R"({"configurations":[{"left_out":{"why":"airframe_not_as_written"}},{"left_out":null},)"
       R"({"left_out":)" +
           airframe + R"("later"}}]})",
       std::nullopt},
      {R"({"configurations":[{"left_out":{"why":"airframe_not_as_written","message":7}},{}]})", std::nullopt},
      {R"({"configurations":[{"left_out":{"why":"airframe_not_as_written"}},{"left_out":{"why":"separation_not_flown"}}]})",
       std::nullopt},
      {R"({"configurations":[{"left_out":{"why":"airframe_not_as_written"}},{"left_out":{"why":"no_motor"}},)"
       R"({"left_out":)" +
           airframe + R"("later"}}]})",
       unknown},
      {R"({"configurations":[{"left_out":{"why":"no_motor","message":"m"}},{"left_out":{"why":"no_curve"}}]})",
       unknown},
      {R"({"configurations":[{"left_out":{"why":"no_motor"}},{"left_out":null}]})", std::nullopt},
      {R"({"configurations":[]})", unknown},
      {"", unknown},
      {R"({"configurations":{}})", unknown},
      {R"([])", unknown},
      // Nothing is set for a source of another format, or without a source.
      {R"({"configurations":[]})", std::nullopt, R"({"format":"qel_design","sha256":""})"},
      {R"({"configurations":[]})", std::nullopt, R"({"format":{"ork":null},"sha256":""})"},
      {R"({"configurations":[]})", std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    // Each document has "attachments" so that it passes as 0.1, and gets a "motors" only when the
    // case gives one; an empty string stands for none.
    std::string text = R"({"attachments":[],"provenance":{"tool":"t","source":)" + c.source + "}";
    if (!c.motors.empty()) text += R"(,"motors":)" + c.motors;
    text += "}";
    Value doc = parsed(text);
    ASSERT_TRUE(migrate::migrate(*doc.as_object(), oldest_migrated_version).has_value()) << text;
    // A source that is null or not an object has no member to look in, so its reason counts as
    // absent.
    const Value* source = doc.as_object()->find("provenance")->as_object()->find("source");
    const Value* reason =
        source->as_object() ? source->as_object()->find("airframe_not_as_written") : nullptr;
    if (c.expected) {
      ASSERT_NE(reason, nullptr) << text;
      EXPECT_EQ(*reason, Value::string(*c.expected)) << text;
    } else {
      EXPECT_EQ(reason, nullptr) << text;
    }
  }

  // Without a provenance nothing is looked for.
  Value bare = parsed(R"({"attachments":[],"motors":{"configurations":[]}})");
  // The migration still succeeds: it adds only the version and the renamed member and leaves
  // "motors" as it was.
  ASSERT_TRUE(migrate::migrate(*bare.as_object(), oldest_migrated_version).has_value());
  EXPECT_EQ(bare, parsed(R"({"version":"0.2","source_files":[],"motors":{"configurations":[]}})"));
}

}  // namespace
}  // namespace qel_format
