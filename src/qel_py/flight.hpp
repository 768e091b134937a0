#pragma once
// The parts of the module's Environment and DragTable that need no interpreter: reading a drag
// curve from rows, the reference diameter, the gravity keyword and the reprs. Failures are the
// messages that reach Python as QelError.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_aero/table.hpp"
#include "qel_core/earth.hpp"
#include "qel_core/interp.hpp"
#include "qel_sim/environment.hpp"

namespace qel_py::flight {

// One row as the caller gave it: every value, so that a row of the wrong length is named.
using Row = std::vector<double>;

// A drag curve (Mach number to C_D0, linear with the end values held) from rows of
// (mach, cd); `name` is the argument's, for the messages.
std::expected<qel_core::interp::Table1D, std::string> curve(std::string_view name,
                                                            const std::vector<Row>& rows);

// The table on the given reference diameter (finite and above 0), or on the rocket's own
// reference area when there is none.
std::expected<qel_aero::table::DragTable, std::string> with_reference(qel_aero::table::DragTable table,
                                                                      std::optional<double> diameter_m);

// The gravity model named by a keyword as the caller wrote it; "constant" is not offered, as it
// needs a value the keyword can't carry.
std::expected<qel_core::earth::GravityModel, std::string> gravity(std::string_view text);

// "Environment(latitude_deg=…, longitude_deg=…, elevation_m=…)", the angles back in degrees.
std::string environment_repr(const qel_sim::environment::Environment& environment);

// "DragTable(… power-off rows[, … power-on rows], reference_diameter_m=…)".
std::string drag_table_repr(const qel_aero::table::DragTable& table);

}  // namespace qel_py::flight
