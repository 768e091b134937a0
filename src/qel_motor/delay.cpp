#include "qel_motor/delay.hpp"

#include <cmath>

#include "qel_text/quote.hpp"
#include "qel_text/unicode.hpp"

namespace qel_motor::delay {

using text::WarningKind;

DelayList DelayList::parse(std::string_view text) {
  DelayList out;
  const std::string_view trimmed = qel_text::unicode::trim_white_space(text);
  if (trimmed.empty()) return out;
  const std::string whole = qel_text::quote::quoted(text);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = trimmed.find_first_of(",-", start);
    const std::string_view piece_raw =
        trimmed.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::string_view piece = qel_text::unicode::trim_white_space(piece_raw);
    if (piece == "P" || piece == "p") {
      out.delays.emplace_back(Plugged{});
    } else if (piece.empty()) {
      out.warnings.push_back({"empty delay in " + whole + " ignored", WarningKind::ignored});
    } else {
      const std::optional<double> value = text::read_number(piece);
      if (value && (*value == 100.0 || *value == 1000.0)) {
        out.delays.emplace_back(Plugged{});
      } else if (value && *value == 0.0) {
        out.delays.emplace_back(ZeroOrPlugged{});
        out.warnings.push_back({"delay 0 in " + whole +
                                    " is ambiguous: the RASP spec means an ejection charge with no "
                                    "delay, but files mostly mean plugged",
                                WarningKind::doubtful});
      } else if (value && std::isfinite(*value) && *value > 0.0) {
        out.delays.emplace_back(Seconds{*value});
      } else {
        out.warnings.push_back({"unreadable delay " + qel_text::quote::quoted(piece) + " in " + whole +
                                    " ignored",
                                WarningKind::ignored});
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace qel_motor::delay
