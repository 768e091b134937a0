#pragma once
// The owned XML element tree of an OpenRocket design document, as the import walks it and
// as a design document keeps the elements nobody read.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_io/ork/error.hpp"
#include "qel_io/ork/warning.hpp"
#include "qel_json/rule.hpp"

namespace qel_io::ork::document {

struct Node;

// [name, value], local names, values as the XML reader gives them.
using Attribute = std::array<std::string, 2>;

struct Element {
  std::string name;                   // the local name
  std::vector<Attribute> attributes;  // document order; two of one name stay two
  std::vector<Node> children;         // document order

  // The direct text children joined in order; child elements are skipped, not searched.
  std::string text() const;
  // The first child element of this tag. Records nothing: callers note what they ask.
  const Element* child(std::string_view tag) const;
  // The first attribute of this name. Notes the ask in the read set, found or not.
  std::optional<std::string_view> attribute(std::string_view name) const;

  bool operator==(const Element&) const;
};

struct Node {
  struct Text {
    std::string text;  // as read, not trimmed
    bool operator==(const Text&) const = default;
  };
  using Variant = std::variant<Element, Text>;

  Variant value = Text{};

  Node() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  Node(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  bool operator==(const Node&) const = default;
};

inline bool Element::operator==(const Element&) const = default;

// The root's `version`, "major.minor"; this reader knows 1.0 to 1.11.
struct SchemaVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;

  // One or more ASCII digits on each side of the first ".", each fitting 32 bits; a fault
  // carries the whole text.
  static std::expected<SchemaVersion, error::OrkError> parse(std::string_view text);
  std::string to_string() const;  // "1.9" for 01.09

  bool operator==(const SchemaVersion&) const = default;
};

struct Document {
  Element root;  // named "openrocket"
  std::optional<std::string> creator;
  SchemaVersion version;

  // The design document's text, already checked to be UTF-8: nesting and size are checked
  // before the XML reader runs, and so is a NUL byte, which would make it read UTF-16; a
  // document type declaration is refused, and comments and processing instructions inside the
  // root are dropped with a warning.
  static std::expected<warning::Imported<Document>, error::OrkError> parse(std::string_view text);
};

// The bounds on a document, checked by a byte scan before the XML reader builds anything.
inline constexpr std::uint64_t nesting_limit = 64;  // the root alone is level 1
inline constexpr std::uint64_t node_limit = 1'048'576;

struct Markup {
  std::uint64_t deepest = 0;  // element nesting
  std::uint64_t nodes = 0;    // start tags, attributes, comments and processing instructions
};

// One pass over the bytes: quoted attribute values, comments, CDATA sections and processing
// instructions are passed over whole, and a tag never closed ends the scan. An XML
// declaration at the very start is no processing instruction.
Markup scan_markup(std::string_view text);
inline std::uint64_t deepest_nesting(std::string_view text) { return scan_markup(text).deepest; }

// The same counts taken from a built tree: its nesting, and its elements and attributes (a
// built tree holds no comments or processing instructions).
Markup measure(const Element& root);

}  // namespace qel_io::ork::document

// JSON: an element {"name": …, "attributes": [[name, value], …], "children": [node, …]}; a
// node tagged by "kind": {"kind": "element", <the element's keys>} or {"kind": "text",
// "text": …}.
QEL_JSON_RULE(qel_io::ork::document::Element);
QEL_JSON_RULE(qel_io::ork::document::Node);
