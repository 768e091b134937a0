#pragma once
// The design document (`.qel`): a design in this system's own JSON form, with where it came
// from, what an imported OpenRocket file held beyond the airframe, and the files it embeds.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/tree.hpp"
#include "qel_format/error.hpp"
#include "qel_format/version.hpp"
#include "qel_io/ork.hpp"
#include "qel_io/ork/extensions.hpp"
#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/recovery.hpp"
#include "qel_io/ork/simulations.hpp"
#include "qel_json/rule.hpp"

namespace qel_format {

// The document's format tag, "qel-design".
enum class Format { qel_design };

enum class SourceFormat {
  ork,         // an OpenRocket file
  qel_design,  // a design of this system's own format
};

// The file the design was made from.
struct Source {
  SourceFormat format = SourceFormat::ork;
  std::string sha256;  // 64 lower-case hexadecimal digits; nothing computes or compares it
  std::optional<std::string> airframe_not_as_written;  // why the airframe is not flown as written
  bool operator==(const Source&) const = default;
};

// Where the design comes from; the tool's names are carried, not used.
struct Provenance {
  std::string tool;
  std::string tool_version;
  std::optional<std::string> designation;
  std::optional<Source> source;
  bool operator==(const Provenance&) const = default;
};

// A kept file's content: text (its UTF-8 bytes) or Base64 of its bytes.
struct Content {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Base64 {
    std::string base64;
    bool operator==(const Base64&) const = default;
  };
  using Variant = std::variant<Text, Base64>;

  Variant value = Text{};

  Content() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  Content(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  bool operator==(const Content&) const = default;
};

// A file kept inside the document, such as a motor's curve file.
struct SourceFile {
  std::string name;
  Content content;

  // The file's bytes; Base64 that does not decode fails with "source file {}: {}".
  std::expected<std::vector<std::byte>, FormatError> bytes() const;

  bool operator==(const SourceFile&) const = default;
};

struct DesignFile {
  Format format = Format::qel_design;
  Version version = reader_version;
  Provenance provenance;
  qel_design::tree::Rocket rocket;
  qel_io::ork::motors::Motors motors;
  qel_io::ork::recovery::Recovery recovery;
  std::vector<qel_io::ork::simulations::StoredSimulation> simulations;
  qel_io::ork::extensions::Extensions extensions;
  std::vector<SourceFile> source_files;

  // The whole-document check after reading: the sha256's form, the source files (each
  // decoded, names unique and fit for a .ork beside its design) and that every embedded
  // motor curve is among them. The first failure is the result.
  std::expected<void, FormatError> check() const;

  // The design record an OpenRocket import yields; format, version, provenance and source
  // files stay behind.
  qel_io::ork::Design design() const&;
  qel_io::ork::Design design() &&;

  bool operator==(const DesignFile&) const = default;
};

}  // namespace qel_format

// JSON: every record an object of its keys (the readers also take the array form, which the
// document reader then refuses); tags and source formats their names; a content {"text": …}
// or {"base64": …}.
QEL_JSON_RULE(qel_format::Format);
QEL_JSON_RULE(qel_format::SourceFormat);
QEL_JSON_RULE(qel_format::Source);
QEL_JSON_RULE(qel_format::Provenance);
QEL_JSON_RULE(qel_format::Content);
QEL_JSON_RULE(qel_format::SourceFile);
QEL_JSON_RULE(qel_format::DesignFile);
