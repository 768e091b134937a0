/*
 * Turns a document's text into a checked DesignFile. read_json drops a byte-order mark, parses the
 * JSON and gates on format and version. It then reads the current version afresh from the text, or
 * migrates the parsed value of the oldest migrated version and reads that. Finally it runs two
 * whole-document checks: no record given in array form, then DesignFile::check. Each stage ends
 * the read at the first FormatError it meets, and path_text renders where an array stood for an
 * object.
 */
#include "qel_format/read.hpp"

#include <cstddef>
#include <utility>

#include "qel_format/message.hpp"
#include "qel_format/migrate.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/writer.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_format {

namespace {

using qel_json::Value;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t path_characters = 200;

FormatError invalid(std::string text) { return FormatError::Invalid{std::move(text)}; }

// Names a value's kind for messages; all three numeric kinds read as "a number".
std::string_view kind_named(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      return "null";
    case Value::Kind::boolean:
      return "a boolean";
    case Value::Kind::unsigned_integer:
    case Value::Kind::signed_integer:
    case Value::Kind::floating:
      return "a number";
    case Value::Kind::string:
      return "a string";
    case Value::Kind::array:
      return "an array";
    case Value::Kind::object:
      return "an object";
  }
  return "";
}

std::string compact_shortened(const Value& v) { return shortened(qel_json::writer::to_compact(v)); }

// The format and version gates; the version the document declares.
std::expected<Version, FormatError> declared_version(const Value& document) {
  // A root that is not an object is NotDesign, with the reason as its text. The message then
  // reads: the document's "format" is absent: the JSON is an array, not an object.
  const auto* object = document.as_object();
  if (!object)
    return std::unexpected(FormatError::NotDesign{"absent: the JSON is " + std::string(kind_named(document)) +
                                                  ", not an object"});
  const Value* format = object->find("format");
  if (!format) return std::unexpected(FormatError::NotDesign{"missing"});
  // A non-string format, or a string other than the tag, is shown as compact JSON shortened to 40
  // characters.
  if (const std::string* s = format->as_string(); !s || *s != "qel-design")
    return std::unexpected(FormatError::NotDesign{compact_shortened(*format)});

  const Value* version = object->find("version");
  // Once past the format gate, a missing or malformed version is Invalid. FormatError::Version is
  // kept for a well-formed version that this reader neither reads nor migrates.
  if (!version) return std::unexpected(invalid("it has no \"version\""));
  const std::string* text = version->as_string();
  if (!text)
    return std::unexpected(invalid("its \"version\" is " + compact_shortened(*version) +
                                   ", not a string such as \"" + reader_version.to_string() + "\""));
  auto parsed = Version::try_from(*text);
  if (!parsed) return std::unexpected(invalid(std::move(parsed).error()));
  return *parsed;
}

// The last `count` characters of a text (each byte that is not UTF-8 counting as one).
std::string_view last_characters(std::string_view text, std::size_t count) {
  // starts holds the byte offset of each character. For example, with 250 one-byte characters and
  // count 200, the text from starts[50] is returned.
  std::vector<std::size_t> starts;
  starts.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    const auto d = qel_text::unicode::decode(text, at);
    at += d ? d->length : 1;
  }
  if (starts.size() <= count) return text;
  return text.substr(starts[starts.size() - count]);
}

}  // namespace

std::string path_text(const std::vector<Step>& path) {
  if (path.empty()) return "the document";
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Keys after the first are joined with '.', and positions follow directly in brackets. For
    // example, the steps motors, configurations, [2], id give "motors.configurations[2].id".
    if (const auto* key = std::get_if<Step::Key>(&path[i].value)) {
      if (i > 0) out += '.';
      out += shortened(key->text);
    } else {
      out += '[' + qel_text::number::integer(std::get<Step::Index>(path[i].value).position) + ']';
    }
  }
  // The cut is by characters, not bytes, so a multi-byte character is never split. A 250-character
  // path shows "…" followed by its last 200 characters.
  std::string_view tail = last_characters(out, path_characters);
  if (tail.size() == out.size()) return out;
  return "…" + std::string(tail);
}

bool array_for_an_object(const Value& input, const Value& written, std::vector<Step>& path) {
  if (const auto* in = input.as_object()) {
    const auto* out = written.as_object();
    // An input object written as something other than an object is not the mismatch sought, so the
    // search ends on this branch.
    if (!out) return false;
    for (const auto& [key, value] : *in) {
      const Value* counterpart = out->find(key);
      // Keys the written value lacks are skipped.
      if (!counterpart) continue;
      // Built in place: GCC 12 warns falsely on a moved variant holding a string.
      path.emplace_back();
      std::get<Step::Key>(path.back().value).text = key;
      if (array_for_an_object(value, *counterpart, path)) return true;
      path.pop_back();
    }
    return false;
  }
  if (const auto* in = input.as_array()) {
    // This is the finding: the input holds an array where the written value holds an object,
    // meaning a record was read from its array form.
    if (written.as_object()) return true;
    const auto* out = written.as_array();
    if (!out) return false;
    // Only the positions that both arrays share are compared.
    const std::size_t n = std::min(in->size(), out->size());
    for (std::size_t i = 0; i < n; ++i) {
      path.emplace_back().value.emplace<Step::Index>(Step::Index{i});
      if (array_for_an_object((*in)[i], (*out)[i], path)) return true;
      path.pop_back();
    }
  }
  return false;
}

std::expected<void, FormatError> no_array_for_an_object(const Value& input, const DesignFile& document) {
  // The document is written back because written records always take their object form, which
  // gives a reference to compare the input with.
  const Value written = qel_json::typed::to_value(document);
  std::vector<Step> path;
  if (!array_for_an_object(input, written, path)) return {};
  return std::unexpected(invalid(path_text(path) + ", is an array, where the schema has an object"));
}

std::expected<Read, FormatError> read_json(std::string_view text) {
  if (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  auto parsed = qel_json::value::parse(text);
  if (!parsed) return std::unexpected(FormatError::NotJson{parsed.error().to_string()});
  Value& input = *parsed;
  QEL_TRY(version, declared_version(input));

  // Starts as an error and is replaced by whichever version branch applies.
  std::expected<DesignFile, qel_json::JsonError> document = std::unexpected(qel_json::JsonError{});
  if (version == reader_version) {
    // Read again from the text, so that a fault has its place and a repeated key is seen.
    document = qel_json::typed::from_text<DesignFile>(text);
    if (!document) return std::unexpected(invalid(document.error().to_string()));
  } else if (version == oldest_migrated_version) {
    // The root is known to be an object, since declared_version refused anything else. Migration
    // changes input in place.
    auto migrated = migrate::migrate(*input.as_object(), version);
    if (!migrated) return std::unexpected(invalid(std::move(migrated).error()));
    // The migrated value is read without positions in the text, and its errors name the version it
    // was migrated from.
    document = qel_json::typed::from_value<DesignFile>(input);
    if (!document)
      return std::unexpected(
          invalid("migrated from " + version.to_string() + ": " + document.error().to_string()));
  } else {
    // Any other version, older or newer, ends the read here.
    return std::unexpected(FormatError::Version{version, reader_version});
  }

  // This check runs after the typed reading, because the readers accept the array form. For a
  // migrated document it compares the migrated input.
  QEL_TRY_VOID(no_array_for_an_object(input, *document));
  QEL_TRY_VOID(document->check());
  return Read{std::move(*document), version};
}

}  // namespace qel_format
