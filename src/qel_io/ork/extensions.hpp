#pragma once
// What an OpenRocket import did not read, kept whole with where it stood, so that a design
// converted from OpenRocket still carries everything its file held.
#include <string>
#include <string_view>
#include <vector>

#include "qel_io/ork/component.hpp"
#include "qel_io/ork/document.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_json/rule.hpp"

namespace qel_io::ork::extensions {

struct Kept {
  std::string at;  // the element's location in the file
  document::Element element;
  bool operator==(const Kept&) const = default;
};

struct KeptAttribute {
  std::string at;  // the location of the element carrying it
  std::string name;
  std::string value;  // exactly as written
  bool operator==(const KeptAttribute&) const = default;
};

struct OpenRocketExtension {
  std::vector<Kept> parts;     // components no mapper took into the design tree
  std::vector<Kept> sections;  // top-level sections and simulation children nobody read
  std::vector<Kept> tags;      // unasked children of elements that were read
  std::vector<KeptAttribute> attributes;
  bool operator==(const OpenRocketExtension&) const = default;
};

struct Extensions {
  OpenRocketExtension openrocket;  // "x-openrocket"
  bool operator==(const Extensions&) const = default;
};

// ---- The walk that fills them ----
// Runs after the recording that read the design and the stored simulations, over the same
// document: everything not asked for in `set`, or refused, is copied with its location.
// Components are judged by their locations: one the design took (in `part_locations`) is
// examined, any other kept whole.

// From the root `openrocket`.
OpenRocketExtension read(const document::Element& root, const component::Locations& part_locations,
                         const reads::ReadSet& set);
// One component element under a `subcomponents`, at `at`.
void parts(const document::Element& component, const std::string& at,
           const component::Locations& part_locations, const reads::ReadSet& set, OpenRocketExtension& out);
// What inside an element that was read nobody asked for.
void unasked(const document::Element& element, const std::string& at, const reads::ReadSet& set,
             OpenRocketExtension& out);
void keep_attributes(const document::Element& element, const std::string& at, const reads::ReadSet& set,
                     OpenRocketExtension& out);
// The key a child is counted and named by: "tag(id)" for a plain configuration id, else the tag.
std::string configuration_key(std::string_view tag, std::string_view id);

}  // namespace qel_io::ork::extensions

// JSON: {"x-openrocket": {"parts": [], "sections": [], "tags": [], "attributes": []}}, a
// missing key or list read as empty; a kept element in the element tree's own form.
QEL_JSON_RULE(qel_io::ork::extensions::Kept);
QEL_JSON_RULE(qel_io::ork::extensions::KeptAttribute);
QEL_JSON_RULE(qel_io::ork::extensions::OpenRocketExtension);
QEL_JSON_RULE(qel_io::ork::extensions::Extensions);
