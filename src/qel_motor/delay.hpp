#pragma once
// A motor's ejection delay, and the reading of a motor file's delay field.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel_json/rule.hpp"
#include "qel_motor/text.hpp"

namespace qel_motor::delay {

struct Seconds {
  double value = 0.0;  // s after burnout
  bool operator==(const Seconds&) const = default;
};
// No ejection charge.
struct Plugged {
  bool operator==(const Plugged&) const = default;
};
// A delay written as 0: the RASP format's "no delay", but files mostly mean plugged.
struct ZeroOrPlugged {
  bool operator==(const ZeroOrPlugged&) const = default;
};

class Delay {
 public:
  using Variant = std::variant<Seconds, Plugged, ZeroOrPlugged>;

  Delay(Seconds s) : value_(s) {}        // NOLINT: implicit from each case
  Delay(Plugged p) : value_(p) {}        // NOLINT
  Delay(ZeroOrPlugged z) : value_(z) {}  // NOLINT

  const Variant& variant() const { return value_; }
  // The seconds of a `seconds` delay, else nothing.
  std::optional<double> seconds() const {
    if (const auto* s = std::get_if<Seconds>(&value_)) return s->value;
    return std::nullopt;
  }
  bool operator==(const Delay&) const = default;

 private:
  Variant value_;
};

struct DelayWarning {
  std::string message;
  text::WarningKind kind = text::WarningKind::ignored;
  bool operator==(const DelayWarning&) const = default;
};

struct DelayList {
  std::vector<Delay> delays;
  std::vector<DelayWarning> warnings;

  // Reads a delay field such as "6-10-14", "P" or "4,8"; never fails. Gives at most ten
  // warnings of its pieces, and then one that counts the rest.
  static DelayList parse(std::string_view text);
};

}  // namespace qel_motor::delay

// JSON: {"kind": "seconds", "value": 5}, {"kind": "plugged"}, {"kind": "zero_or_plugged"};
// an optional delay is null when absent.
QEL_JSON_RULE(qel_motor::delay::Delay);
