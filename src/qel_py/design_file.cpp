/*
 * Turns a design file's bytes into a rocket for the Python package. read_design picks a reader by
 * the file's extension and collects notes for the user. choose_configuration then picks the motor
 * configuration. When recovery is asked for and the file has a recovery record, recovered_devices
 * maps that record in the chosen configuration. Last, from_bytes builds the rocket and adds those
 * devices to it. The configuration must be chosen before recovery is mapped, because the mapping
 * assembles the tree in that configuration. Failures come back as message strings, mostly built by
 * failed with the path, and notes travel in Reading into FromFile.
 */
#include "qel_py/design_file.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "qel/ork.hpp"
#include "qel_format/container.hpp"
#include "qel_format/read.hpp"
#include "qel_io/ork.hpp"
#include "qel_py/file.hpp"
#include "qel_py/rocket.hpp"
#include "qel_text/number.hpp"

namespace qel_py::design_file {

namespace {

using qel_text::number::integer;

// A view over the same bytes with no copy, so the string must outlive the span.
std::span<const std::byte> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

template <class Texts, class Text>
std::string joined(const Texts& items, Text text) {
  // Items are joined with ", ", and no items give an empty string.
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += text(item);
  }
  return out;
}

std::string count(std::size_t n) { return integer(static_cast<std::uint64_t>(n)); }

// A design document as read, with the version it was stored in.
Reading document_reading(const qel_format::DesignFile& document, const qel_format::Version& stored,
                         std::vector<std::string> notes) {
  // A design stored in another format version is still read, and the version difference is only
  // noted.
  if (stored != qel_format::reader_version) {
    // Notes passed in, such as the attachment note from read_qelz, stay ahead of this one.
    notes.push_back("the design is version " + stored.to_string() +
                    " of the QEL design format, read as version " + qel_format::reader_version.to_string());
  }
  const auto& source = document.provenance.source;
  if (source && source->airframe_not_as_written) {
    notes.push_back("the airframe is not flown as written: " + *source->airframe_not_as_written);
  }
  auto design = document.design();
  return Reading{std::move(design.rocket), std::move(design.motors), std::move(design.recovery),
                 std::move(notes)};
}

std::expected<Reading, std::string> read_json(std::string_view path, std::string_view bytes, bool recovery) {
  auto tree = qel_design::tree::read_json(bytes);
  if (!tree) return std::unexpected(failed(path, tree.error().to_string()));
  // A rocket's JSON yields only the tree, with no motor or recovery record. choose_configuration
  // therefore goes by the tree's configurations, and recovery is never mapped.
  Reading reading{std::move(*tree), std::nullopt, std::nullopt, {}};
  if (recovery)
    reading.notes.emplace_back("a rocket's JSON stores no recovery device, so none of the file's flies");
  return reading;
}

std::expected<Reading, std::string> read_qel(std::string_view path, std::string_view bytes) {
  // A .qel file is checked for UTF-8 before it is parsed as JSON, and any problem found fails the
  // read.
  if (const auto why = not_utf8(bytes)) return std::unexpected(failed(path, *why));
  auto read = qel_format::read_json(bytes);
  if (!read) return std::unexpected(failed(path, read.error().to_string()));
  return document_reading(read->document, read->version, {});
}

std::expected<Reading, std::string> read_qelz(std::string_view path, std::string_view bytes) {
  auto opened = qel_format::container::read(as_bytes(bytes));
  if (!opened) return std::unexpected(failed(path, opened.error().to_string()));
  std::vector<std::string> notes;
  // The attachments are counted for the note and otherwise left unread.
  if (const std::size_t n = opened->container.attachments.size(); n > 0) {
    notes.push_back("the container's " + count(n) + " attachment(s) are not read");
  }
  return document_reading(opened->design, opened->version, std::move(notes));
}

std::expected<Reading, std::string> read_ork(std::string_view path, std::string_view bytes) {
  auto file = qel_io::ork::read(as_bytes(bytes));
  if (!file) return std::unexpected(failed(path, file.error().to_string()));
  auto design = qel_io::ork::design(file->value);
  Reading reading{
      std::move(design.value.rocket), std::move(design.value.motors), std::move(design.value.recovery), {}};
  // Warnings from reading the file come before those from building the design, each as "where:
  // message".
  for (const auto* warnings : {&file->warnings, &design.warnings}) {
    for (const auto& warning : *warnings) reading.notes.push_back(warning.at + ": " + warning.message);
  }
  if (const auto why = qel_io::ork::airframe_not_as_written(file->value)) {
    reading.notes.push_back("the airframe is not flown as written: " + *why);
  }
  return reading;
}

// The reader the extension names, with the notes of reading.
std::expected<Reading, std::string> read_design(std::string_view path, std::string_view bytes,
                                                bool recovery) {
  const std::string kind = extension(path);
  std::expected<Reading, std::string> reading;
  if (kind == "json") {
    reading = read_json(path, bytes, recovery);
  } else if (kind == "qel") {
    reading = read_qel(path, bytes);
  } else if (kind == "qelz") {
    reading = read_qelz(path, bytes);
  } else if (kind == "ork") {
    reading = read_ork(path, bytes);
  } else {
    return std::unexpected(failed(
        path, "a design is an QEL design (.qel, .qelz), an OpenRocket .ork file or a rocket's JSON (.json)"));
  }
  // A reader's failure is returned as it is, without the notes below.
  if (!reading) return reading;
  // The note is added only when the file has devices and recovery was not asked for; with
  // recovery=True those devices are mapped later instead.
  if (reading->recovery && !reading->recovery->devices.empty() && !recovery) {
    reading->notes.push_back(
        "the file's " + count(reading->recovery->devices.size()) +
        " recovery device(s) are not flown, as recovery=True would fly them; the parachutes "
        "added with add_parachute are");
  }
  // A design with more than one stage gets the rocket module's note on stacking.
  if (reading->tree.stages.size() > 1) reading->notes.emplace_back(rocket::stack_note());
  return reading;
}

// The kept configuration chosen is flown only when it flies as written, in one piece.
std::expected<std::string, std::string> flown_as_kept(std::string_view path,
                                                      const qel_io::ork::motors::MotorConfiguration& chosen) {
  const auto stagings = chosen.stagings();
  // A configuration with any staging is refused, and only its first staging is named in the
  // message.
  if (!stagings.empty()) {
    const auto& first = stagings.front();
    // The stage that drops away, counted without wrapping past the largest stored number.
    const std::string stage = first.after_stage == std::numeric_limits<std::uint64_t>::max()
                                  ? "18446744073709551616"
                                  : integer(first.after_stage + 1);
    return std::unexpected(
        failed(path, "configuration " + chosen.id + " separates: stage " + stage + " drops away at " +
                         qel_text::number::fixed(first.time_s, 3) +
                         " s, which the Python package doesn't fly yet; the C++ library does, as "
                         "its example ork_two_stage shows"));
  }
  // Separation is checked first, so a configuration that both separates and leaves something out
  // reports the separation.
  if (chosen.left_out) {
    return std::unexpected(
        failed(path, "configuration " + chosen.id + " doesn't fly as written: " + chosen.left_out->message));
  }
  return chosen.id;
}

std::expected<std::string, std::string> choose_kept(
    std::string_view path, const std::vector<qel_io::ork::motors::MotorConfiguration>& kept,
    const qel_io::ork::motors::Motors& motors, const std::optional<std::string>& configuration) {
  // The order of choice is: the named configuration, then the one the file marks as default, then
  // the only one kept. If none of these applies, the result is an error for no configurations at
  // all or for having to choose among several.
  const auto id_of = [](const qel_io::ork::motors::MotorConfiguration& c) { return c.id; };
  if (configuration) {
    for (const auto& candidate : kept) {
      if (candidate.id == *configuration) return flown_as_kept(path, candidate);
    }
    // When nothing is kept, the list after "its configurations: " is empty.
    return std::unexpected(failed(path, "the file has no motor configuration `" + *configuration +
                                            "`; its configurations: " + joined(kept, id_of)));
  }
  if (const auto* marked = motors.default_configuration()) return flown_as_kept(path, *marked);
  if (kept.size() == 1) return flown_as_kept(path, kept.front());
  if (kept.empty()) return std::unexpected(failed(path, "the file has no motor configuration"));
  return std::unexpected(failed(path, "name one of the file's " + count(kept.size()) +
                                          " motor configurations: " + joined(kept, id_of)));
}

std::expected<std::string, std::string> choose_in_tree(std::string_view path,
                                                       const qel_design::tree::Rocket& tree,
                                                       const std::optional<std::string>& configuration) {
  // A named configuration is passed on without being checked against the tree here.
  if (configuration) return *configuration;
  if (tree.configurations.size() == 1) return tree.configurations.front().id;
  // Reached when the tree has no configurations or more than one; with none the message counts 0
  // and lists nothing.
  return std::unexpected(failed(
      path, "name one of the design's " + count(tree.configurations.size()) +
                " configurations: " + joined(tree.configurations, [](const auto& c) { return c.id; })));
}

// The devices the file's recovery record flies in the chosen configuration, with its notes.
std::expected<std::vector<qel_sim::recovery::Device>, std::string> recovered_devices(
    std::string_view path, Reading& reading, const std::string& configuration_id) {
  // Callers must make sure the reading has a recovery record; from_bytes checks this before
  // calling.
  const auto& record = *reading.recovery;
  // An empty record is not an error: it adds a note and yields no devices.
  if (record.devices.empty() && record.unread.empty()) {
    reading.notes.emplace_back("the file stores no recovery device, so none flies");
    return {};
  }
  // The tree is assembled in the chosen configuration so the record can be placed against its
  // components.
  const auto assembly = reading.tree.assemble(configuration_id);
  if (!assembly) return std::unexpected(assembly.error().to_string());
  auto recovered = qel::ork::recovery(record, reading.tree, *assembly);
  if (!recovered) {
    return std::unexpected(
        failed(path, "the file's recovery can't be flown: " + recovered.error().to_string()));
  }
  // Devices that never open do not fail the reading; each becomes a note naming the device and the
  // reason.
  for (const auto& [name, why] : recovered->never) {
    reading.notes.push_back("`" + name + "` never opens: " + std::string(qel::ork::to_string(why)));
  }
  return std::move(recovered->devices);
}

}  // namespace

std::expected<std::string, std::string> choose_configuration(
    std::string_view path, const Reading& reading, const std::optional<std::string>& configuration) {
  // A design document always keeps a motor record; one kept empty beside configurations of the
  // tree is a design made without an import, and flies by the tree's.
  if (reading.motors && (!reading.motors->configurations.empty() || reading.tree.configurations.empty())) {
    return choose_kept(path, reading.motors->configurations, *reading.motors, configuration);
  }
  return choose_in_tree(path, reading.tree, configuration);
}

std::expected<FromFile, std::string> from_bytes(std::string_view path, std::string_view bytes,
                                                const std::optional<std::string>& configuration,
                                                bool recovery) {
  auto reading = read_design(path, bytes, recovery);
  if (!reading) return std::unexpected(std::move(reading).error());
  auto chosen = choose_configuration(path, *reading, configuration);
  if (!chosen) return std::unexpected(std::move(chosen).error());
  std::vector<qel_sim::recovery::Device> devices;
  // Recovery is mapped only when the file has a recovery record and recovery was asked for.
  if (reading->recovery && recovery) {
    auto mapped = recovered_devices(path, *reading, *chosen);
    if (!mapped) return std::unexpected(std::move(mapped).error());
    devices = std::move(*mapped);
  }
  // The tree is moved into the rocket only after recovered_devices has used it.
  auto rocket = qel::rocket::Rocket::from_design(std::move(reading->tree), std::move(*chosen));
  if (!rocket) return std::unexpected(rocket.error().to_string());
  // The file's devices are added after the rocket is built from the design.
  for (auto& device : devices) rocket->add_parachute(std::move(device));
  return FromFile{std::move(*rocket), std::move(reading->notes)};
}

std::expected<FromFile, std::string> from_file(std::string_view path,
                                               const std::optional<std::string>& configuration,
                                               bool recovery) {
  // A failure to read the file is returned with its own message, not wrapped by failed.
  const auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return from_bytes(path, *bytes, configuration, recovery);
}

}  // namespace qel_py::design_file
