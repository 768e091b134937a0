#pragma once
// Drag tables: a measured zero-lift drag curve against Mach number, flown in place of the
// built-in build-up, with an optional second curve for flight under thrust; and the CSV
// reader that makes them.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_aero/error.hpp"
#include "qel_core/interp.hpp"

namespace qel_aero::table {

using error::AeroError;
using qel_core::interp::Lookup;
using qel_core::interp::Table1D;

class DragTable {
 public:
  // A table of the given curves (Mach number to C_D0, linear with the end values held), on
  // the rocket's own reference area.
  static DragTable create(Table1D power_off, std::optional<Table1D> power_on = std::nullopt);

  // Reads each text with parse_mach_csv, the power-off text first; the first failure wins.
  static std::expected<DragTable, AeroError> from_csv(
      std::string_view power_off, std::optional<std::string_view> power_on = std::nullopt);

  // The same table on the area of a circle of diameter `d` (finite and above 0).
  std::expected<DragTable, AeroError> with_reference_diameter_m(double d) &&;
  std::expected<DragTable, AeroError> with_reference_diameter_m(double d) const&;

  // C_D0 at a Mach number (finite, not negative) and where it lies against the curve's rows:
  // from the power-on curve while thrusting when there is one, else the power-off curve.
  // Allocates nothing.
  std::expected<Lookup, AeroError> lookup(bool thrusting, double mach) const;

  const std::optional<double>& reference_diameter_m() const { return reference_diameter_m_; }
  const Table1D& power_off() const { return power_off_; }
  const std::optional<Table1D>& power_on() const { return power_on_; }

 private:
  DragTable(Table1D power_off, std::optional<Table1D> power_on)
      : power_off_(std::move(power_off)), power_on_(std::move(power_on)) {}

  std::optional<double> reference_diameter_m_;
  Table1D power_off_;
  std::optional<Table1D> power_on_;
};

// A CSV text of two columns, Mach number and value, under an optional header line, as a
// linear table with its end values held.
std::expected<Table1D, AeroError> parse_mach_csv(std::string_view text);

// The fields of one CSV line: unquoted, each trimmed of Unicode white space, trailing empty
// fields dropped while more than one remains.
std::vector<std::string> split_fields(std::string_view line);

}  // namespace qel_aero::table
