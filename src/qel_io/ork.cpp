/*
 * Turns an .ork file's bytes into a design. read unpacks the container and parses the document
 * into an OrkFile. read_design walks the component tree, then reads recovery and motors from the
 * rocket element. design_with adds the stored simulations inside reads::recording, then passes the
 * recorded set to the extensions reader, so that reader must run after all the others. incomplete
 * reduces a warning list to one line and skips warnings whose path concerns deployment, drag or
 * separation.
 */
#include "qel_io/ork.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "qel_io/ork/reads.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_io::ork {

std::expected<warning::Imported<OrkFile>, error::OrkError> read(std::span<const std::byte> bytes) {
  QEL_TRY(unpacked, container::unpack_within(bytes, container::budget));
  QEL_TRY(parsed, document::Document::parse(unpacked.text));
  std::vector<warning::Warning> warnings = std::move(unpacked.warnings);
  warnings.insert(warnings.end(), std::make_move_iterator(parsed.warnings.begin()),
                  std::make_move_iterator(parsed.warnings.end()));
  return warning::Imported<OrkFile>{OrkFile{std::move(parsed.value), std::move(unpacked.attachments),
                                            std::move(unpacked.design_entry), unpacked.container},
                                    std::move(warnings)};
}

std::optional<std::string> incomplete(std::span<const warning::Warning> warnings) {
  // Recovery settings do not change the airframe.
  const auto counted = [](const warning::Warning& w) {
    // This is a substring test on the whole path, so the segment may appear anywhere in it, not
    // only at the end.
    return w.at.find("/deployment") == std::string::npos && w.at.find("/drag") == std::string::npos &&
           w.at.find("/separation") == std::string::npos;
  };
  const auto first = std::find_if(warnings.begin(), warnings.end(), counted);
  if (first == warnings.end()) return std::nullopt;
  // Counts only the counted warnings after the first. With three counted warnings the result is
  // the first message followed by ", and 2 more".
  const auto more = static_cast<std::uint64_t>(std::count_if(std::next(first), warnings.end(), counted));
  if (more == 0) return first->message;
  return first->message + ", and " + qel_text::number::integer(more) + " more";
}

DesignRead read_design(const OrkFile& file, const motors::SuppliedCurves& supplied) {
  component::Walked walked = component::walk(file.document.root);
  // Taken from the walk's warnings alone, before they are moved into the result and before the
  // motor reader appends its own.
  const std::optional<std::string> airframe = incomplete(walked.rocket.warnings);
  DesignRead out{{Design{std::move(walked.rocket.value), {}, {}, {}, {}}, std::move(walked.rocket.warnings)},
                 std::move(walked.part_locations)};
  Design& design = out.design.value;
  // Without a rocket element, recovery and motors keep their defaults and add no warnings.
  if (const document::Element* rocket = file.document.root.child("rocket")) {
    design.recovery = recovery::read(*rocket, design.rocket, walked.devices, walked.separations);
    design.motors = motors::read(*rocket, design.rocket, design.recovery.separations, airframe, walked.mounts,
                                 file.attachments, supplied, out.design.warnings);
  }
  return out;
}

warning::Imported<Design> design_with(const OrkFile& file, const motors::SuppliedCurves& supplied) {
  // Everything read inside this lambda lands in `set`, so the simulations are read here and not
  // after it.
  auto [got, set] = reads::recording([&] {
    DesignRead r = read_design(file, supplied);
    r.design.value.simulations = simulations::read(file.document.root, r.design.warnings);
    return r;
  });
  // Runs outside the recording and after every other reader, using the set they produced, so its
  // reads do not enter that set.
  got.design.value.extensions.openrocket = extensions::read(file.document.root, got.part_locations, set);
  return std::move(got.design);
}

warning::Imported<Design> design(const OrkFile& file) { return design_with(file, {}); }

std::optional<std::string> airframe_not_as_written(const OrkFile& file) {
  return incomplete(component::walk(file.document.root).rocket.warnings);
}

}  // namespace qel_io::ork
