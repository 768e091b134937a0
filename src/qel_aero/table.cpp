/*
 * Reads two-column Mach and value CSV text into lookup tables, and pairs one or two of them as a
 * drag table keyed on thrust. split_into splits a line on commas, honours double-quoted fields in
 * which "" stands for one quote, and reuses its field strings from line to line. parse_mach_csv
 * skips blank lines and one leading all-text header, rejects any row that is not exactly two
 * finite numbers with Mach rising, and drops exact repeats. DragTable::lookup reads the power-on
 * curve only when thrusting and one was given, else the power-off curve.
 */
#include "qel_aero/table.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "qel_motor/text.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_aero::table {

namespace {

using qel_text::number::plain;

// Trims a field in place, without a new string.
void trim_in_place(std::string& field) {
  const std::string_view trimmed = qel_text::unicode::trim_white_space(field);
  // `trimmed` views into `field`, so its offset from the data is the count of leading blanks; the
  // tail is erased first so that `start` still indexes the untouched front.
  const std::size_t start = static_cast<std::size_t>(trimmed.data() - field.data());
  field.erase(start + trimmed.size());
  field.erase(0, start);
}

// Splits `line` into the first entries of `fields`, reusing their storage from line to line
// so that a long text costs no allocation per row; returns the number of fields.
std::size_t split_into(std::string_view line, std::vector<std::string>& fields) {
  std::size_t count = 0;
  const auto next_field = [&]() -> std::string& {
    // `fields` grows only when a line has more fields than any before; entries past `count` keep
    // stale text, so callers read only the first `count`.
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  std::string* field = &next_field();
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        *field += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        *field += '"';
        // Skipping the second quote keeps it from closing the field.
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      field = &next_field();
    } else {
      *field += c;
    }
  }
  for (std::size_t i = 0; i < count; ++i) trim_in_place(fields[i]);
  while (count > 1 && fields[count - 1].empty()) --count;
  return count;
}

}  // namespace

std::vector<std::string> split_fields(std::string_view line) {
  std::vector<std::string> fields;
  fields.resize(split_into(line, fields));
  return fields;
}

std::expected<Table1D, AeroError> parse_mach_csv(std::string_view text) {
  // A leading UTF-8 byte-order mark is dropped before the first line is read.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  std::vector<double> machs;
  std::vector<double> values;
  std::vector<std::string> fields;
  bool first_line = true;
  std::uint64_t line_number = 0;
  std::size_t start = 0;
  // `<=` lets a last line without a newline be read; text ending in a newline, or empty text,
  // gives one final empty line that is skipped.
  while (start <= text.size()) {
    ++line_number;
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view raw = text.substr(start, end - start);
    // A carriage return is stripped only before a found newline.
    if (feed != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);
    start = end + 1;

    const std::string_view line = qel_text::unicode::trim_white_space(raw);
    if (line.empty()) continue;
    const std::size_t count = split_into(line, fields);

    double row[2] = {0.0, 0.0};
    bool all_numbers = true;
    bool any_number = false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::optional<double> number = qel_motor::text::read_number(fields[i]);
      if (number) {
        any_number = true;
        // Only the first two numbers are kept, but every field is still checked, so "1,2,3"
        // reaches the column-count error.
        if (i < 2) row[i] = *number;
      } else {
        all_numbers = false;
      }
    }
    // Only the first line may be a header, and only when none of its fields is a number.
    const bool header = first_line && !any_number;
    // Cleared on every first line, so a text line further down is an error, never a header.
    first_line = false;
    if (header) continue;

    if (!all_numbers) {
      return std::unexpected(
          AeroError::csv(line_number, "not a row of numbers: `" + std::string(line) + "`"));
    }
    if (count != 2) {
      return std::unexpected(
          AeroError::csv(line_number, "expected 2 columns, found " + qel_text::number::integer(count)));
    }
    const double mach = row[0];
    const double value = row[1];
    if (!std::isfinite(mach) || !std::isfinite(value)) {
      return std::unexpected(
          AeroError::csv(line_number, "not finite: Mach " + plain(mach) + ", value " + plain(value)));
    }
    if (!machs.empty()) {
      // A row equal to the previous one, such as a second "1.0,0.4", is skipped; "1.0,0.5" after
      // it fails the next check.
      if (mach == machs.back() && value == values.back()) continue;
      if (!(mach > machs.back())) {
        return std::unexpected(AeroError::csv(
            line_number,
            "Mach " + plain(mach) + " doesn't increase from the previous row's " + plain(machs.back())));
      }
    }
    machs.push_back(mach);
    values.push_back(value);
  }
  if (machs.empty()) return std::unexpected(AeroError::csv(0, "no rows"));
  QEL_TRY(table, Table1D::create(std::move(machs), std::move(values), false, qel_core::interp::Beyond::Hold));
  return table;
}

DragTable DragTable::create(Table1D power_off, std::optional<Table1D> power_on) {
  return DragTable(std::move(power_off), std::move(power_on));
}

std::expected<DragTable, AeroError> DragTable::from_csv(std::string_view power_off,
                                                        std::optional<std::string_view> power_on) {
  QEL_TRY(off, parse_mach_csv(power_off));
  std::optional<Table1D> on;
  if (power_on) {
    QEL_TRY(curve, parse_mach_csv(*power_on));
    on = std::move(curve);
  }
  return DragTable(std::move(off), std::move(on));
}

// On an rvalue the diameter is set in place and the table moved out; the const& overload copies
// first and then delegates here.
std::expected<DragTable, AeroError> DragTable::with_reference_diameter_m(double d) && {
  QEL_TRY_VOID(error::require(error::finite_positive(d), "drag table reference diameter", d));
  reference_diameter_m_ = d;
  return std::move(*this);
}

std::expected<DragTable, AeroError> DragTable::with_reference_diameter_m(double d) const& {
  return DragTable(*this).with_reference_diameter_m(d);
}

std::expected<Lookup, AeroError> DragTable::lookup(bool thrusting, double mach) const {
  QEL_TRY_VOID(error::require(error::finite_non_negative(mach), "Mach number", mach));
  // Without a power-on curve, thrusting falls back to the power-off one.
  const Table1D& curve = thrusting && power_on_ ? *power_on_ : power_off_;
  QEL_TRY(found, curve.lookup(mach));
  return found;
}

}  // namespace qel_aero::table
