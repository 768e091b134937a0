#pragma once
// The OpenRocket import: an `.ork` file read into its design document and attachments.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qel_design/tree.hpp"
#include "qel_io/ork/component.hpp"
#include "qel_io/ork/container.hpp"
#include "qel_io/ork/document.hpp"
#include "qel_io/ork/error.hpp"
#include "qel_io/ork/extensions.hpp"
#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/recovery.hpp"
#include "qel_io/ork/simulations.hpp"
#include "qel_io/ork/warning.hpp"

namespace qel_io::ork {

// ---- The file as read ----

// Immutable once read: every element keeps its place while the file is held, which read
// tracking relies on.
struct OrkFile {
  document::Document document;
  std::vector<container::Attachment> attachments;  // zip entries other than the design, archive order
  std::optional<std::string> design_entry;         // the zip entry read as the design
  container::Container container = container::Container::Xml;
};

// ---- What the file designs ----

// What an import yields, and what a design document gives back: the design tree with its
// flown configurations, and the records the file held beyond the airframe.
struct Design {
  qel_design::tree::Rocket rocket;
  motors::Motors motors;  // every configuration as the file states it
  recovery::Recovery recovery;
  std::vector<simulations::StoredSimulation> simulations;  // in the file's order
  extensions::Extensions extensions;                       // what nobody asked for
  bool operator==(const Design&) const = default;
};

// Unpacks the container within its budget and parses the design document. Only a broken
// container or document fails; the container's warnings come before the document's.
std::expected<warning::Imported<OrkFile>, error::OrkError> read(std::span<const std::byte> bytes);

// The one-line summary of why an airframe is not flown as written: the first of the warnings
// that are not about recovery settings, with how many more there are; none when there are none.
std::optional<std::string> incomplete(std::span<const warning::Warning> warnings);

// The design step of a read: the airframe, its recovery record and its motor configurations,
// without stored simulations or extensions; the walk's warnings, then the motor reader's.
struct DesignRead {
  warning::Imported<Design> design;
  component::Locations part_locations;  // every stage and component the design took
};
DesignRead read_design(const OrkFile& file, const motors::SuppliedCurves& supplied);

// Everything the file designs and holds besides: the design, the stored simulations, and what
// nobody asked for kept as extensions. Never fails; the walk's warnings come first, then the
// motor reader's, then the stored simulations'. Safe on one file from several threads.
warning::Imported<Design> design_with(const OrkFile& file, const motors::SuppliedCurves& supplied);
warning::Imported<Design> design(const OrkFile& file);

// Why the airframe is not flown as written, in one line; none when it is.
std::optional<std::string> airframe_not_as_written(const OrkFile& file);

}  // namespace qel_io::ork
