/*
 * Parses RASP .eng motor files into entries of header fields and time–thrust points, collecting
 * warnings and per-entry errors with their line numbers. parse normalises line ends, then runs
 * lines through three states. Idle expects a header; entry reads points until a comment or a new
 * header closes it; skip drops lines after a failed header or point until the next comment. header
 * builds an entry and finish checks the completed one, and comments gathered before a header
 * become that entry's comments. When any entry survives, failed entries become skipped warnings.
 */
#include "qel_motor/eng.hpp"

#include <algorithm>
#include <optional>

#include "qel_core/tool.hpp"
#include "qel_motor/delay.hpp"
#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_motor::eng {

using error::MotorError;
using text::ParseWarning;
using text::WarningKind;

namespace {

constexpr std::string_view format = ".eng";

MotorError located(std::string message, std::size_t line) {
  // Every error here carries the .eng format name and the line it came from.
  return error::Located{std::move(message), format, line};
}

// The text with CR LF and lone CR turned into LF.
std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // A CR followed by LF becomes one LF, so CR LF counts as a single line in line numbers.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::expected<double, MotorError> number(std::string_view field, std::string_view what, std::size_t line) {
  auto value = text::finite(field, what);
  if (!value) {
    return std::unexpected(
        located("can't read the " + std::string(what) + " " + qel_text::quote::quoted(field), line));
  }
  return *value;
}

std::expected<EngEntry, MotorError> header(const std::vector<std::string_view>& fields,
                                           std::vector<std::string> comments, std::size_t line,
                                           std::vector<ParseWarning>& warnings) {
  using qel_text::number::integer;
  // Fewer than seven fields fail; more than seven draw a warning and are kept, and fields from
  // index 6 on are joined with single spaces into the manufacturer.
  if (fields.size() < 7) {
    return std::unexpected(
        located("a header needs 7 fields (name, diameter, length, delays, propellant mass, total mass, "
                "manufacturer); found " +
                    integer(fields.size()),
                line));
  }
  if (fields.size() > 7) {
    warnings.push_back(
        {"the header has " + integer(fields.size()) + " fields; fields 7 onward are read as the manufacturer",
         line, WarningKind::doubtful});
  }
  EngEntry entry;
  entry.name = std::string(fields[0]);
  QEL_TRY(diameter, number(fields[1], "diameter", line));
  QEL_TRY(length, number(fields[2], "length", line));
  entry.delays = std::string(fields[3]);
  QEL_TRY(propellant, number(fields[4], "propellant mass", line));
  QEL_TRY(total, number(fields[5], "total mass", line));
  for (std::size_t i = 6; i < fields.size(); ++i) {
    if (i > 6) entry.manufacturer += ' ';
    entry.manufacturer += fields[i];
  }
  // Negative zero passes the two tests for >= 0 and fails the two for > 0.
  std::optional<error::Domain> domain;
  // Only the first bad value is reported, checked in this order: diameter, length, propellant
  // mass, total mass.
  if (!(diameter > 0.0)) {
    domain = error::Domain{"diameter (mm)", diameter};
  } else if (!(length > 0.0)) {
    domain = error::Domain{"length (mm)", length};
  } else if (!(propellant >= 0.0)) {
    domain = error::Domain{"propellant mass (kg)", propellant};
  } else if (!(total >= 0.0)) {
    domain = error::Domain{"total mass (kg)", total};
  }
  // The domain error's text is wrapped in a located error so that it carries the header's line.
  if (domain) return std::unexpected(located(MotorError(*domain).to_string(), line));
  entry.diameter_mm = diameter;
  entry.length_mm = length;
  entry.propellant_mass_kg = propellant;
  entry.total_mass_kg = total;
  entry.comments = std::move(comments);
  return entry;
}

// Closes an entry: refused without points, else kept with the warnings it deserves, all at
// its header's line.
std::expected<EngEntry, MotorError> finish(EngEntry entry, std::size_t line,
                                           std::vector<ParseWarning>& warnings) {
  using qel_text::number::plain;
  if (entry.points.empty()) {
    return std::unexpected(
        located("the entry " + qel_text::quote::quoted(entry.name) + " has no points", line));
  }
  const auto warn = [&](std::string text, WarningKind kind) {
    warnings.push_back({entry.name + ": " + text, line, kind});
  };
  // Equal masses also warn, since the propellant mass must be strictly below the total.
  if (entry.propellant_mass_kg >= entry.total_mass_kg) {
    warn("propellant mass " + plain(entry.propellant_mass_kg) + " kg is not below the total mass " +
             plain(entry.total_mass_kg) + " kg",
         WarningKind::doubtful);
  }
  // The delay text is parsed again only for its warnings, each prefixed with the entry name; the
  // field itself is kept as written.
  for (const auto& w : delay::DelayList::parse(entry.delays).warnings) warn(w.message, w.kind);
  // These checks only warn; the entry is kept.
  if (entry.points.back().second != 0.0) {
    warn("the curve ends at " + plain(entry.points.back().second) + " N, not zero", WarningKind::doubtful);
  }
  if (std::any_of(entry.points.begin(), entry.points.end(), [](const auto& p) { return p.second < 0.0; })) {
    warn("the curve has negative thrust", WarningKind::doubtful);
  }
  return entry;
}

enum class State { idle, entry, skip };

}  // namespace

std::expected<curve::ThrustCurve, MotorError> EngEntry::thrust_curve() const {
  std::vector<double> times;
  std::vector<double> thrusts;
  times.reserve(points.size());
  thrusts.reserve(points.size());
  for (const auto& [t, f] : points) {
    times.push_back(t);
    thrusts.push_back(f);
  }
  // The points go through ThrustCurve::create, so an entry that finish accepted with warnings can
  // still fail here, for example on negative thrust.
  return curve::ThrustCurve::create(std::move(times), std::move(thrusts));
}

std::expected<text::Parsed<EngFile>, MotorError> parse(std::string_view input) {
  // A leading UTF-8 byte order mark is removed before the lines are split.
  if (input.size() > 2 && input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);
  const std::string normalised = normalise_line_ends(input);
  const std::string_view all = normalised;

  State state = State::idle;
  EngEntry current;
  std::size_t header_line = 0;
  std::vector<std::string> pending;
  std::vector<EngEntry> entries;
  std::vector<MotorError> errors;
  std::vector<std::size_t> error_lines;
  std::vector<ParseWarning> warnings;

  const auto record_error = [&](MotorError e, std::size_t line) {
    errors.push_back(std::move(e));
    error_lines.push_back(line);
  };
  const auto finish_current = [&] {
    auto done = finish(std::move(current), header_line, warnings);
    if (done) {
      entries.push_back(std::move(*done));
    } else {
      record_error(std::move(done.error()), header_line);
    }
    current = EngEntry{};
  };
  const auto start_header = [&](const std::vector<std::string_view>& fields, std::size_t line) {
    auto entry = header(fields, std::move(pending), line, warnings);
    pending.clear();
    if (entry) {
      current = std::move(*entry);
      header_line = line;
      state = State::entry;
    } else {
      record_error(std::move(entry.error()), line);
      state = State::skip;
    }
  };

  std::size_t line_number = 0;
  std::size_t start = 0;
  // The `<=` gives the text after the last LF its own pass, so a final line without a line end is
  // still read.
  while (start <= all.size()) {
    const std::size_t end = std::min(all.find('\n', start), all.size());
    ++line_number;
    const std::string_view line = qel_text::unicode::trim_white_space(all.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;

    if (line[0] == ';') {
      // A comment line ends the open entry; unless it is empty or is_stamp accepts it, its text
      // waits in pending for the next header.
      if (state == State::entry) finish_current();
      const std::string_view comment = line.substr(1);
      if (!comment.empty() && !qel_core::tool::is_stamp(comment)) pending.emplace_back(comment);
      state = State::idle;
      continue;
    }
    const std::vector<std::string_view> fields = text::split_white_space(line);
    switch (state) {
      case State::idle:
        start_header(fields, line_number);
        break;
      case State::skip:
        // After a failure, lines are dropped until a comment line resets the state to idle.
        break;
      case State::entry: {
        // A two-field line is a point: both numbers must be finite, and point_time_problem checks
        // the time against the previous point's time.
        if (fields.size() == 2) {
          auto point = [&]() -> std::expected<std::pair<double, double>, MotorError> {
            QEL_TRY(t, number(fields[0], "time", line_number));
            QEL_TRY(f, number(fields[1], "thrust", line_number));
            const std::optional<double> previous =
                current.points.empty() ? std::nullopt : std::optional<double>(current.points.back().first);
            if (auto problem = text::point_time_problem(t, previous)) {
              return std::unexpected(located(std::move(*problem), line_number));
            }
            return std::pair{t, f};
          }();
          if (point) {
            current.points.push_back(*point);
          } else {
            record_error(std::move(point.error()), line_number);
            // One bad point discards the whole entry, not just that line.
            current = EngEntry{};
            state = State::skip;
          }
        } else if (fields.size() > 6 && std::any_of(fields.begin(), fields.end(), [](std::string_view f) {
                     return !text::read_number(f).has_value();
                   })) {
          finish_current();
          warnings.push_back(
              {"a new header with no comment line before it", line_number, WarningKind::doubtful});
          start_header(fields, line_number);
        } else {
          // Any other line, such as three numbers, ends and discards the entry with an error.
          record_error(located("expected `time thrust` or a header, found " + qel_text::quote::quoted(line),
                               line_number),
                       line_number);
          current = EngEntry{};
          state = State::skip;
        }
        break;
      }
    }
  }
  // An entry still open at the end of the text is closed here.
  if (state == State::entry) finish_current();

  if (entries.empty()) {
    // With no entries, the first error is returned, or NoMotor when there were no errors.
    if (!errors.empty()) return std::unexpected(std::move(errors.front()));
    return std::unexpected(error::NoMotor{format, "no motor entries"});
  }
  // With at least one entry, errors become skipped warnings at their lines; the stable sort orders
  // all warnings by line and keeps the order of warnings on the same line.
  for (std::size_t i = 0; i < errors.size(); ++i) {
    warnings.push_back({"entry skipped: " + errors[i].to_string(), error_lines[i], WarningKind::skipped});
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const ParseWarning& a, const ParseWarning& b) { return a.line < b.line; });
  // pending now holds the comments read after the last header, and they are returned with the
  // file.
  return text::Parsed<EngFile>{EngFile{std::move(entries), std::move(pending)}, std::move(warnings)};
}

}  // namespace qel_motor::eng
