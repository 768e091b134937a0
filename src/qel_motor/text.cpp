/*
 * Checks the decimal syntax of motor texts by hand and then lets std::from_chars compute the
 * value, so the hand scan decides what is a number and from_chars only converts it. When
 * from_chars reports a value out of range, the scan's count of where the first non-zero digit sits
 * decides between infinity and zero. The other helpers build on it: finite trims and refuses
 * values that are not finite, point_time_problem checks a curve point's time, and
 * split_white_space cuts a line into fields. None of them keeps state.
 */
#include "qel_motor/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_motor::text {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Leading zeros are not counted. For "1e400", integer_digits is 1, so lead_power is 0 and 0 + 400
// > 0 gives infinity. For "0.001e-400", fraction_zeros is 2, so lead_power is -3 and the sum is
// negative, which gives 0.0.
std::optional<double> read_number(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view body = text.substr(i);
  if (equals_ascii_nocase(body, "inf") || equals_ascii_nocase(body, "infinity")) {
    const double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  if (equals_ascii_nocase(body, "nan")) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Negating a quiet NaN only sets its sign bit; it stays NaN.
    return negative ? -nan : nan;
  }
  // Mantissa: digits with at most one point, at least one digit.
  std::size_t digits = 0;
  bool point = false;
  // The power of ten of the first non-zero digit, relative to the units place, decides
  // whether an out-of-range value overflowed or underflowed.
  std::int64_t lead_power = 0;
  bool seen_nonzero = false;
  std::int64_t integer_digits = 0;
  std::int64_t fraction_zeros = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      ++digits;
      if (!point) {
        // Counts integer digits from the first non-zero digit, so "007.5" has one.
        if (seen_nonzero || c != '0') ++integer_digits;
      } else if (!seen_nonzero && c == '0') {
        // Counts only the zeros right after the point that come before any non-zero digit, so
        // "0.00012" has three.
        ++fraction_zeros;
      }
      if (c != '0') seen_nonzero = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    std::size_t exp_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      ++exp_digits;
      // The cap keeps exponent from overflowing int64 on a long run of digits; digits past the cap
      // are still consumed but not added.
      if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (exp_digits == 0) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  // Anything after the number, such as white space or a second point, makes the whole text no
  // number.
  if (i != text.size()) return std::nullopt;

  // from_chars takes no leading plus sign.
  const std::size_t start = (!text.empty() && text[0] == '+') ? 1 : 0;
  double value = 0.0;
  const auto result =
      std::from_chars(text.data() + start, text.data() + text.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // The first non-zero digit's power is integer_digits - 1 before the point, or -(zeros after
    // the point + 1) after it.
    lead_power = integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1);
    const bool overflow = lead_power + exponent > 0;
    value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
  } else if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::expected<double, error::MotorError> finite(std::string_view text, std::string_view what) {
  // Both infinity and NaN from read_number are refused, and the error keeps the text as given,
  // untrimmed.
  const std::optional<double> value = read_number(qel_text::unicode::trim_white_space(text));
  if (!value || !std::isfinite(*value)) {
    return std::unexpected(error::Parse{std::string(what), std::string(text)});
  }
  return *value;
}

std::optional<std::string> point_time_problem(double t_s, std::optional<double> previous_s) {
  using qel_text::number::plain;
  // The negative check comes first, so t = -1 after a point at 2 s reports "negative time -1"
  // rather than the order.
  if (t_s < 0.0) return "negative time " + plain(t_s);
  if (previous_s && t_s < *previous_s) {
    return "time " + plain(t_s) + " s is before the previous point's " + plain(*previous_s) + " s";
  }
  return std::nullopt;
}

std::vector<std::string_view> split_white_space(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < line.size()) {
    const auto decoded = qel_text::unicode::decode(line, i);
    // A byte that does not decode counts as one byte of a field, never as a separator, so "a\xFFb
    // c" gives the fields "a\xFFb" and "c".
    const std::size_t length = decoded ? decoded->length : 1;
    const bool space = decoded && qel_text::unicode::is_white_space(decoded->code_point);
    if (space) {
      if (start != std::string_view::npos) {
        fields.push_back(line.substr(start, i - start));
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  // The last field runs to the end of the line when no white space follows it.
  if (start != std::string_view::npos) fields.push_back(line.substr(start));
  return fields;
}

}  // namespace qel_motor::text
