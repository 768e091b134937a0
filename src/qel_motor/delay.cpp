/*
 * Reads a motor file's delay field into a list of delays plus warnings, and reads and writes a
 * single delay as a JSON object. DelayList::parse splits the trimmed text on commas and hyphens
 * and classifies each piece. The JSON reader opens an object and collects its members in any order
 * through read_members, which then checks the combination before the object is closed. The writer
 * emits the kind, and a value only for seconds.
 */
#include "qel_motor/delay.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qel_json/message.hpp"
#include "qel_json/source.hpp"
#include "qel_json/writer.hpp"
#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"
#include "qel_text/unicode.hpp"

namespace qel_motor::delay {

using text::WarningKind;

namespace {

// Every warning quotes the whole delay text, and a text can hold any number of pieces: past
// this many warnings the rest are only counted, so that the warnings grow with the text and
// not with its square (and the readers that prefix each one with a name stay linear too).
constexpr std::size_t max_delay_warnings = 10;

}  // namespace

DelayList DelayList::parse(std::string_view text) {
  DelayList out;
  const std::string_view trimmed = qel_text::unicode::trim_white_space(text);
  // A blank field gives no delays and no warnings.
  if (trimmed.empty()) return out;
  // The untrimmed text is quoted, so warnings show the field exactly as it was written.
  const std::string whole = qel_text::quote::quoted(text);
  std::size_t omitted = 0;
  // Whether there is still room for a warning; the message is not even built when there is none.
  const auto room = [&] {
    if (out.warnings.size() < max_delay_warnings) return true;
    ++omitted;
    return false;
  };
  std::size_t start = 0;
  while (true) {
    // Both separators split, so "6-10-14" gives three pieces and "4,,8" gives an empty middle
    // piece, which draws a warning.
    const std::size_t end = trimmed.find_first_of(",-", start);
    const std::string_view piece_raw =
        trimmed.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::string_view piece = qel_text::unicode::trim_white_space(piece_raw);
    if (piece == "P" || piece == "p") {
      out.delays.emplace_back(Plugged{});
    } else if (piece.empty()) {
      if (room()) out.warnings.push_back({"empty delay in " + whole + " ignored", WarningKind::ignored});
    } else {
      const std::optional<double> value = text::read_number(piece);
      // Pieces reading 100 or 1000 are taken as plugged, the same as P.
      if (value && (*value == 100.0 || *value == 1000.0)) {
        out.delays.emplace_back(Plugged{});
      } else if (value && *value == 0.0) {
        out.delays.emplace_back(ZeroOrPlugged{});
        if (room()) {
          out.warnings.push_back({"delay 0 in " + whole +
                                      " is ambiguous: the RASP spec means an ejection charge with no "
                                      "delay, but files mostly mean plugged",
                                  WarningKind::doubtful});
        }
      } else if (value && std::isfinite(*value) && *value > 0.0) {
        out.delays.emplace_back(Seconds{*value});
      } else if (room()) {
        out.warnings.push_back(
            {"unreadable delay " + qel_text::quote::quoted(piece) + " in " + whole + " ignored",
             WarningKind::ignored});
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The count line is added after the cap is reached, so at most eleven warnings come back.
  if (omitted > 0) {
    out.warnings.push_back(
        {qel_text::number::integer(omitted) + " more delay warnings in " + whole + " omitted",
         WarningKind::ignored});
  }
  return out;
}

namespace {

constexpr std::string_view expecting = "a delay: an object with a \"kind\", and a \"value\" for \"seconds\"";
constexpr std::string_view seconds_expecting = "the seconds, a number";
// A kind's index in this array is the code read_members tests: 0 is seconds, 1 is plugged and 2 is
// zero_or_plugged.
constexpr std::array<std::string_view, 3> kinds{"seconds", "plugged", "zero_or_plugged"};
// Used only to list the accepted names when an unknown key is met.
constexpr std::array<std::string_view, 2> keys{"kind", "value"};

// The members of the object, read in any order; what only the whole object can tell is
// checked after its last key.
qel_json::Result<Delay> read_members(qel_json::typed::Source& s) {
  using qel_json::JsonError;
  namespace message = qel_json::message;
  std::optional<std::size_t> kind;
  bool value_given = false;
  std::optional<double> value;
  for (;;) {
    auto key = s.next_key();
    if (!key) return std::unexpected(std::move(key).error());
    if (!*key) break;
    const std::string& name = **key;
    if (name == "kind") {
      if (kind) return std::unexpected(JsonError{message::duplicate_field("kind")});
      auto tag = s.string("variant identifier");
      if (!tag) return std::unexpected(std::move(tag).error());
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == *tag) kind = i;
      }
      if (!kind) return std::unexpected(s.here(message::unknown_variant(*tag, kinds)));
    } else if (name == "value") {
      if (value_given) return std::unexpected(JsonError{message::duplicate_field("value")});
      value_given = true;
      auto is_null = s.null();
      if (!is_null) return std::unexpected(std::move(is_null).error());
      // An explicit null counts as given but sets no number; after the loop it is told apart from
      // an absent value.
      if (*is_null) continue;
      auto number = s.f64(seconds_expecting);
      if (!number) return std::unexpected(std::move(number).error());
      value = *number;
    } else {
      return std::unexpected(JsonError{message::unknown_variant(name, keys)});
    }
  }
  if (!kind) return std::unexpected(JsonError{message::missing_field("kind")});
  // A value, even null, alongside plugged or zero_or_plugged fails, so {"kind": "plugged",
  // "value": null} is refused.
  if (value_given && *kind != 0) {
    return std::unexpected(JsonError{"a \"value\" is given, which only a \"seconds\" delay has"});
  }
  if (*kind == 1) return Delay(Plugged{});
  if (*kind == 2) return Delay(ZeroOrPlugged{});
  // For seconds, a null value fails as a wrong type, while an absent value fails as a missing
  // field.
  if (value_given && !value) {
    return std::unexpected(JsonError{message::invalid_type(message::null_named(), seconds_expecting)});
  }
  if (!value) return std::unexpected(JsonError{message::missing_field("value")});
  return Delay(Seconds{*value});
}

}  // namespace

}  // namespace qel_motor::delay

using qel_motor::delay::Delay;

qel_json::Result<Delay> qel_json::typed::Rule<Delay>::read(Source& s) {
  using namespace qel_motor::delay;
  auto shape = s.open(expecting, qel_json::source::Forms::object);
  if (!shape) return std::unexpected(std::move(shape).error());
  auto delay = read_members(s);
  if (!delay) return std::unexpected(s.close_after(std::move(delay).error()));
  auto closed = s.close();
  if (!closed) return std::unexpected(std::move(closed).error());
  return delay;
}

void qel_json::typed::Rule<Delay>::write(Sink& k, const Delay& d) {
  using namespace qel_motor::delay;
  k.begin_object();
  k.key("kind");
  // Only the seconds case writes a value key, which matches the reader's refusal of a value on the
  // other kinds.
  if (const auto* s = std::get_if<Seconds>(&d.variant())) {
    k.string("seconds");
    k.key("value");
    k.f64(s->value);
  } else if (std::holds_alternative<Plugged>(d.variant())) {
    k.string("plugged");
  } else {
    k.string("zero_or_plugged");
  }
  k.end_object();
}
