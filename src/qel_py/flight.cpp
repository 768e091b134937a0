/*
 * Holds the parts of Environment and DragTable that need no interpreter. It checks the rows of a
 * drag curve and builds an interpolated table from them, puts a table on an optional reference
 * diameter, maps a gravity keyword to a model, and formats the two reprs. Each failure comes back
 * as a message string that begins with the argument's name where one is given.
 */
#include "qel_py/flight.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "qel_core/angles.hpp"
#include "qel_py/key.hpp"
#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"

namespace qel_py::flight {

namespace {

using qel_text::number::integer;
using qel_text::number::plain;
using qel_text::quote::quoted;

using qel_core::angles::degrees_per_radian;

}  // namespace

// Row lengths are all checked before the table is built, so a short or long row is named by its
// index. For example, rows ((0, 0.5), (0.5, 0.4), (1.0,)) for "power_off" give "power_off's row 2
// has 1 values, not two: (mach, cd)".
std::expected<qel_core::interp::Table1D, std::string> curve(std::string_view name,
                                                            const std::vector<Row>& rows) {
  std::vector<double> machs;
  std::vector<double> coefficients;
  machs.reserve(rows.size());
  coefficients.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() != 2) {
      return std::unexpected(std::string(name) + "'s row " + integer(static_cast<std::uint64_t>(i)) +
                             " has " + integer(static_cast<std::uint64_t>(rows[i].size())) +
                             " values, not two: (mach, cd)");
    }
    machs.push_back(rows[i][0]);
    coefficients.push_back(rows[i][1]);
  }
  // Beyond::Hold keeps the first and last coefficients past the ends of the Mach range. Any
  // further check that Table1D::create makes on the knots comes back as its error, after the name.
  auto table = qel_core::interp::Table1D::create(std::move(machs), std::move(coefficients), false,
                                                 qel_core::interp::Beyond::Hold);
  if (!table) return std::unexpected(std::string(name) + ": " + table.error().to_string());
  // Negative coefficients are looked for in the values the table holds, after it is built, and
  // index i of those values is reported as row i.
  const auto& values = table->values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] < 0.0) {
      return std::unexpected(std::string(name) + "'s row " + integer(static_cast<std::uint64_t>(i)) +
                             " has a drag coefficient of " + plain(values[i]) + ", and it can't be negative");
    }
  }
  return std::move(*table);
}

std::expected<qel_aero::table::DragTable, std::string> with_reference(qel_aero::table::DragTable table,
                                                                      std::optional<double> diameter_m) {
  // With no diameter the table is returned as it is, so its coefficients stay on the rocket's own
  // reference area.
  if (!diameter_m) return table;
  // The test is written negated so that NaN is refused too: isfinite(NaN) is false, and so is NaN
  // > 0. A value of -0.1 or 0 is refused the same way.
  if (!(std::isfinite(*diameter_m) && *diameter_m > 0.0)) {
    return std::unexpected("the drag table's reference diameter is " + plain(*diameter_m) +
                           " m, and must be finite and positive");
  }
  // The table is moved into the scaling; if the scaling fails, its own error is passed on as the
  // message.
  auto scaled = std::move(table).with_reference_diameter_m(*diameter_m);
  if (!scaled) return std::unexpected(scaled.error().to_string());
  return std::move(*scaled);
}

std::expected<qel_core::earth::GravityModel, std::string> gravity(std::string_view text) {
  using qel_core::earth::GravityModel;
  // The models a keyword names, by their own tags, in the order the refusal offers them.
  const std::array<GravityModel, 3> offered = {GravityModel::Ellipsoidal{}, GravityModel::Vertical{},
                                               GravityModel::VerticalTaylor{}};
  // A keyword is compared in its normalised form. " Vertical-Taylor " becomes "vertical_taylor",
  // and it matches only a model whose kind() is exactly that text.
  const std::string normalised = key(text);
  for (const GravityModel& model : offered) {
    if (model.kind() == normalised) return model;
  }
  // The refusal quotes the text as the caller wrote it, not its normalised form.
  std::string message = "no gravity `" + std::string(text) + "`: ";
  for (std::size_t i = 0; i < offered.size(); ++i) {
    // With three models, i = 1 gives ", " (because 2 < 3) and i = 2 gives " or ", so the list
    // reads "a, b or c".
    if (i > 0) message += i + 1 < offered.size() ? ", " : " or ";
    message += quoted(offered[i].kind());
  }
  return std::unexpected(std::move(message));
}

std::string environment_repr(const qel_sim::environment::Environment& environment) {
  // The site keeps its latitude and longitude in radians, and they are turned back into degrees
  // for the repr.
  const auto& site = environment.earth().frame();
  return "Environment(latitude_deg=" + plain(site.latitude_rad() * degrees_per_radian) +
         ", longitude_deg=" + plain(site.longitude_rad() * degrees_per_radian) +
         ", elevation_m=" + plain(site.height_m()) + ")";
}

std::string drag_table_repr(const qel_aero::table::DragTable& table) {
  std::string text = "DragTable(" + integer(static_cast<std::uint64_t>(table.power_off().knots().size())) +
                     " power-off rows";
  if (table.power_on()) {
    text += ", " + integer(static_cast<std::uint64_t>(table.power_on()->knots().size())) + " power-on rows";
  }
  text += ", reference_diameter_m=";
  // A table with no reference diameter of its own shows Python's None.
  text += table.reference_diameter_m() ? plain(*table.reference_diameter_m()) : std::string("None");
  text += ")";
  return text;
}

}  // namespace qel_py::flight
