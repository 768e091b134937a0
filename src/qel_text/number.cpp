/*
 * Turns doubles into text in several layouts (plain, JSON, debug, scientific, fixed) and integers
 * into decimal text. Most layouts start from stack_digits, which takes the shortest round-trip
 * digits and decimal exponent from to_chars' scientific form; append_plain and
 * append_exponent_form lay those digits out without or with an exponent, and each public function
 * picks between them and treats NaN, infinity and zero its own way.
 */
#include "qel_text/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace qel_text::number {

namespace {

// NaN and the infinities, written the same way in every layout but the JSON one.
bool write_special(double x, std::string& out) {
  if (std::isnan(x)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// The shortest round-trip digits held on the stack, so that writers of many numbers allocate
// nothing per number: at most 17 significant digits.
struct StackDigits {
  char digits[24];
  std::size_t count = 0;
  int exponent = 0;
  bool negative = false;
  std::string_view view() const { return {digits, count}; }
};

// Zero and non-finite values give the single digit 0 with exponent 0 and keep the sign bit, so
// -0.0 stays negative.
StackDigits stack_digits(double x) {
  StackDigits d;
  d.negative = std::signbit(x);
  if (x == 0 || !std::isfinite(x)) {
    d.digits[0] = '0';
    d.count = 1;
    return d;
  }
  char buf[64];
  // The shortest scientific form: "d.ddde±XX".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const auto e_pos = text.find('e');
  // E.g. 1234.5 is written "1.2345e+03", giving digits 12345 and exponent 3.
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') d.digits[d.count++] = c;
  }
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  int exponent = 0;
  auto exp_text = text.substr(e_pos + 1);
  // from_chars accepts no leading plus sign, so it is dropped before the exponent is parsed.
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  d.exponent = exponent;
  return d;
}

// d1…dk laid out without exponent: the first exponent+1 digits before the point.
// Returns whether any digit stands after the point.
bool append_plain(const StackDigits& d, std::string& out) {
  if (d.negative) out += '-';
  const std::string_view digits = d.view();
  const int k = static_cast<int>(digits.size());
  if (d.exponent >= 0) {
    const int before = d.exponent + 1;
    // E.g. digits 12 with exponent 3 pad to "1200"; digits 12345 with exponent 3 split as
    // "1234.5"; with exponent -3, digits 123 become "0.00123".
    if (k <= before) {
      out += digits;
      out.append(static_cast<std::size_t>(before - k), '0');
      return false;
    }
    out += digits.substr(0, static_cast<std::size_t>(before));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(before));
    return true;
  }
  out += "0.";
  out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
  out += digits;
  return true;
}

void append_exponent_form(const StackDigits& d, bool plus_sign, std::string& out) {
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out += d.view().substr(1);
  }
  out += 'e';
  if (d.exponent < 0) {
    out += '-';
  } else if (plus_sign) {
    out += '+';
  }
  // The exponent has no leading zeros: 1.5e-7, or 1e+20 when a plus sign is asked for.
  char buf[8];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::abs(d.exponent));
  (void)ec;
  out.append(buf, end);
}

}  // namespace

Digits shortest_digits(double x) {
  const StackDigits d = stack_digits(x);
  return Digits{std::string(d.view()), d.exponent, d.negative};
}

std::string plain(double x) {
  std::string out;
  if (write_special(x, out)) return out;
  append_plain(stack_digits(x), out);
  return out;
}

std::string json(double x) {
  if (!std::isfinite(x)) return "null";
  std::string out;
  const StackDigits d = stack_digits(x);
  // Zero keeps its sign and a decimal point, so every finite number written here reads as a
  // floating value.
  if (x == 0) {
    out = d.negative ? "-0.0" : "0.0";
    return out;
  }
  // Exponents -5 through 15 are written plainly, with ".0" added to whole numbers: 1200 becomes
  // "1200.0", while 1e20 becomes "1e+20".
  if (d.exponent >= -5 && d.exponent <= 15) {
    if (!append_plain(d, out)) out += ".0";
  } else {
    append_exponent_form(d, true, out);
  }
  return out;
}

std::string debug(double x) {
  std::string out;
  append_debug(out, x);
  return out;
}

void append_debug(std::string& out, double x) {
  if (write_special(x, out)) return;
  const StackDigits d = stack_digits(x);
  const double magnitude = std::fabs(x);
  // The magnitude bounds [1e-4, 1e16) differ from json's exponent range at the small end: 5e-5 is
  // plain in json but "5e-5" here.
  if (x == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    if (!append_plain(d, out)) out += ".0";
  } else {
    append_exponent_form(d, false, out);
  }
}

std::string scientific(double x) {
  std::string out;
  if (write_special(x, out)) return out;
  append_exponent_form(stack_digits(x), false, out);
  return out;
}

std::string fixed(double x, int decimals) {
  std::string out;
  if (write_special(x, out)) return out;
  if (decimals < 0) decimals = 0;
  // to_chars rather than printf: independent of the process's locale.
  std::string buf(static_cast<std::size_t>(decimals) + 330, '\0');
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  (void)ec;
  buf.resize(static_cast<std::size_t>(end - buf.data()));
  return buf;
}

std::string integer(std::int64_t n) { return std::to_string(n); }
std::string integer(std::uint64_t n) { return std::to_string(n); }

void append_integer(std::string& out, std::uint64_t n) {
  // 24 characters hold the 20 digits of the largest 64-bit unsigned value.
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

}  // namespace qel_text::number
