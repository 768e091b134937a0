// The JSON rules of the design document's own records, compiled once.
#include <string>

#include "qel_format/document.hpp"
#include "qel_format/version.hpp"
#include "qel_json/typed.hpp"

namespace qel_format {

// A version travels in JSON as a string. Reading passes that string to Version::try_from, so a
// malformed version fails the typed reading; writing uses to_string.
static auto json_rule(qel_json::typed::For<Version>) {
  using namespace qel_json::typed;
  return converted<Version>(
      Default<std::string>{}, [](const std::string& text) { return Version::try_from(text); },
      [](const Version& v) { return v.to_string(); });
}

static auto json_rule(qel_json::typed::For<Format>) {
  using namespace qel_json::typed;
  // The format tag has a single accepted name, so any other string fails the typed reading.
  // read_json's gate refuses such a document earlier, as NotDesign.
  return unit_enum<Format>(unit_value("qel-design", Format::qel_design));
}

static auto json_rule(qel_json::typed::For<SourceFormat>) {
  using namespace qel_json::typed;
  // Names are spelled as shown: a source made by this system is "qel_design" with an underscore,
  // unlike the document's own "qel-design" tag.
  return unit_enum<SourceFormat>(unit_value("ork", SourceFormat::ork),
                                 unit_value("qel_design", SourceFormat::qel_design));
}

static auto json_rule(qel_json::typed::For<Source>) {
  using namespace qel_json::typed;
  // The sha256 is only required to be a string here; its 64-digit lowercase hex form is checked by
  // DesignFile::check. airframe_not_as_written may be absent, and it is not written when it holds
  // nothing.
  return record<Source>(
      "struct Source", required("format", &Source::format), required("sha256", &Source::sha256),
      defaulted("airframe_not_as_written", &Source::airframe_not_as_written).skip_if_none());
}

static auto json_rule(qel_json::typed::For<Provenance>) {
  using namespace qel_json::typed;
  using P = Provenance;
  return record<P>("struct Provenance", required("tool", &P::tool),
                   required("tool_version", &P::tool_version),
                   defaulted("designation", &P::designation).skip_if_none(),
                   defaulted("source", &P::source).skip_if_none());
}

static auto json_rule(qel_json::typed::For<Content>) {
  using namespace qel_json::typed;
  using Text = Content::Text;
  using Base64 = Content::Base64;
  // Content is externally tagged: an object whose single key is "text" or "base64" and whose value
  // is the string itself. For example, {"base64": "..."} becomes Content::Base64; decoding waits
  // until SourceFile::bytes.
  return wrapped(&Content::value, externally_tagged<Content::Variant>(
                                      newtype_variant<Text>("text", wrapped(&Text::text)),
                                      newtype_variant<Base64>("base64", wrapped(&Base64::base64))));
}

static auto json_rule(qel_json::typed::For<SourceFile>) {
  using namespace qel_json::typed;
  return record<SourceFile>("struct SourceFile", required("name", &SourceFile::name),
                            required("content", &SourceFile::content));
}

static auto json_rule(qel_json::typed::For<DesignFile>) {
  using namespace qel_json::typed;
  using D = DesignFile;
  // Every key of the document is required, including lists such as source_files. A 0.1 document
  // therefore has to be migrated first, so that "attachments" is renamed, before this rule can
  // read it.
  return record<D>("struct DesignFile", required("format", &D::format), required("version", &D::version),
                   required("provenance", &D::provenance), required("rocket", &D::rocket),
                   required("motors", &D::motors), required("recovery", &D::recovery),
                   required("simulations", &D::simulations), required("extensions", &D::extensions),
                   required("source_files", &D::source_files));
}

}  // namespace qel_format

// The rules above are compiled here, each chosen by overload resolution on its For<T> tag
// argument, to back the QEL_JSON_RULE declarations in the headers.
QEL_JSON_RULE_DEFINE(qel_format::Version)
QEL_JSON_RULE_DEFINE(qel_format::Format)
QEL_JSON_RULE_DEFINE(qel_format::SourceFormat)
QEL_JSON_RULE_DEFINE(qel_format::Source)
QEL_JSON_RULE_DEFINE(qel_format::Provenance)
QEL_JSON_RULE_DEFINE(qel_format::Content)
QEL_JSON_RULE_DEFINE(qel_format::SourceFile)
QEL_JSON_RULE_DEFINE(qel_format::DesignFile)
