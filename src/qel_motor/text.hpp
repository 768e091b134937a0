#pragma once
// What the two motor-text readers share: their located warnings, their result, and the
// reading of a decimal number.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_motor/error.hpp"

namespace qel_motor::text {

enum class WarningKind : std::uint8_t {
  skipped = 0,   // a whole entry or engine was dropped
  ignored = 1,   // a piece of the text was ignored and the rest read
  doubtful = 2,  // read, but looks wrong or ambiguous
};

struct ParseWarning {
  std::string message;
  std::size_t line = 0;  // 1-based; 0 for none
  WarningKind kind = WarningKind::doubtful;
  bool operator==(const ParseWarning&) const = default;
};

// A reader's result: what was read, and its warnings sorted by line.
template <class T>
struct Parsed {
  T value;
  std::vector<ParseWarning> warnings;
};

// The decimal number syntax of motor texts: an optional sign, digits with at most one
// decimal point and at least one digit, an optional exponent; or inf, infinity, nan in any
// letter case with an optional sign. Nothing else, no white space. Gives the value
// (infinite when out of range, NaN for nan), or nothing when the text is no number.
std::optional<double> read_number(std::string_view text);

// Whether the two texts are equal once A to Z are lowered in both.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

// Trims Unicode white space and reads a finite number; else the Parse error holding `what`
// and the untrimmed text.
std::expected<double, error::MotorError> finite(std::string_view text, std::string_view what);

// What is wrong with the time of a curve point that follows one at `previous_s` (none for
// the first point): a negative time, or one before the previous; nothing when it is fine.
std::optional<std::string> point_time_problem(double t_s, std::optional<double> previous_s);

// Fields of a line cut at runs of Unicode white space (bytes that are not UTF-8 are no
// white space).
std::vector<std::string_view> split_white_space(std::string_view line);

}  // namespace qel_motor::text
