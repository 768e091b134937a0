#pragma once
// The owned XML element tree of an OpenRocket design document, as the import walks it and
// as a design document keeps the elements nobody read.
#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_json/rule.hpp"

namespace qel_io::ork::document {

struct Node;

// [name, value], local names, values as the XML reader gives them.
using Attribute = std::array<std::string, 2>;

struct Element {
  std::string name;                    // the local name
  std::vector<Attribute> attributes;  // document order; two of one name stay two
  std::vector<Node> children;         // document order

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

}  // namespace qel_io::ork::document

// JSON: an element {"name": …, "attributes": [[name, value], …], "children": [node, …]}; a
// node tagged by "kind": {"kind": "element", <the element's keys>} or {"kind": "text",
// "text": …}.
QEL_JSON_RULE(qel_io::ork::document::Element);
QEL_JSON_RULE(qel_io::ork::document::Node);
