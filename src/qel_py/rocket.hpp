#pragma once
// The parts of the module's Motor that need no interpreter: reading a motor file by its
// extension and the repr. Failures are the messages that reach Python as QelError.
#include <expected>
#include <string>
#include <string_view>

#include "qel/motor.hpp"

namespace qel_py::rocket {

// The one motor of a RASP `.eng` or RockSim `.rse` file, the whole file read before its
// extension (any case) chooses the reader. Errors of the readers themselves don't carry the path.
std::expected<qel::motor::Motor, std::string> motor_from_file(std::string_view path);

// Motor("…"), the designation quoted with backslash escapes.
std::string motor_repr(const qel::motor::Motor& motor);

}  // namespace qel_py::rocket
