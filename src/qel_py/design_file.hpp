#pragma once
// Rocket.from_file without the interpreter: a design file read whole, its reader chosen by its
// extension (a QEL design .qel or .qelz, an OpenRocket .ork, a rocket's .json), the motor
// configuration chosen, the file's recovery devices mapped when asked for, and what the readers
// said kept as notes. Failures are the messages that reach Python as QelError. No path held in a
// file is ever opened: attachments and entry names stay data.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel/rocket.hpp"
#include "qel_design/tree.hpp"
#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/recovery.hpp"

namespace qel_py::design_file {

// A rocket read from a design file, and what reading it said.
struct FromFile {
  qel::rocket::Rocket rocket;
  std::vector<std::string> notes;
};

// The file at `path`, flown in `configuration` (by id; none: the design's only or default one),
// with the file's recovery devices when `recovery`.
std::expected<FromFile, std::string> from_file(std::string_view path,
                                               const std::optional<std::string>& configuration,
                                               bool recovery);

// The same for a file's bytes already read; `path` names the file in messages and gives the
// extension.
std::expected<FromFile, std::string> from_bytes(std::string_view path, std::string_view bytes,
                                                const std::optional<std::string>& configuration,
                                                bool recovery);

// A design as its reader gives it: the tree; for a QEL design or an OpenRocket file also the
// kept motor configurations and recovery record; the notes so far.
struct Reading {
  qel_design::tree::Rocket tree;
  std::optional<qel_io::ork::motors::Motors> motors;
  std::optional<qel_io::ork::recovery::Recovery> recovery;
  std::vector<std::string> notes;
};

// The configuration id to fly: among the kept motor configurations when there are any, else
// among the tree's. An id given for a design without kept configurations is passed on unchecked.
std::expected<std::string, std::string> choose_configuration(std::string_view path, const Reading& reading,
                                                             const std::optional<std::string>& configuration);

}  // namespace qel_py::design_file
