#include "qel_text/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace qel_text::number {

namespace {

// NaN and the infinities, written the same way in every layout but the JSON one.
bool write_special(double x, std::string& out) {
  if (std::isnan(x)) {
    out = "NaN";
    return true;
  }
  if (std::isinf(x)) {
    out = x < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// d1…dk laid out without exponent: the first exponent+1 digits before the point.
// Returns whether any digit stands after the point.
bool append_plain(const Digits& d, std::string& out) {
  if (d.negative) out += '-';
  const int k = static_cast<int>(d.digits.size());
  if (d.exponent >= 0) {
    const int before = d.exponent + 1;
    if (k <= before) {
      out += d.digits;
      out.append(static_cast<std::size_t>(before - k), '0');
      return false;
    }
    out.append(d.digits, 0, static_cast<std::size_t>(before));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(before));
    return true;
  }
  out += "0.";
  out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
  out += d.digits;
  return true;
}

void append_exponent_form(const Digits& d, bool plus_sign, std::string& out) {
  if (d.negative) out += '-';
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  if (d.exponent < 0) {
    out += '-';
  } else if (plus_sign) {
    out += '+';
  }
  out += std::to_string(std::abs(d.exponent));
}

}  // namespace

Digits shortest_digits(double x) {
  Digits d;
  d.negative = std::signbit(x);
  if (x == 0 || !std::isfinite(x)) {
    d.digits = "0";
    return d;
  }
  char buf[64];
  // The shortest scientific form: "d.ddde±XX".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  const auto e_pos = text.find('e');
  for (char c : text.substr(0, e_pos)) {
    if (c != '.') d.digits += c;
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  int exponent = 0;
  auto exp_text = text.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  d.exponent = exponent;
  return d;
}

std::string plain(double x) {
  std::string out;
  if (write_special(x, out)) return out;
  append_plain(shortest_digits(x), out);
  return out;
}

std::string json(double x) {
  if (!std::isfinite(x)) return "null";
  std::string out;
  const Digits d = shortest_digits(x);
  if (x == 0) {
    out = d.negative ? "-0.0" : "0.0";
    return out;
  }
  if (d.exponent >= -5 && d.exponent <= 15) {
    if (!append_plain(d, out)) out += ".0";
  } else {
    append_exponent_form(d, true, out);
  }
  return out;
}

std::string debug(double x) {
  std::string out;
  if (write_special(x, out)) return out;
  const Digits d = shortest_digits(x);
  const double magnitude = std::fabs(x);
  if (x == 0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
    if (!append_plain(d, out)) out += ".0";
  } else {
    append_exponent_form(d, false, out);
  }
  return out;
}

std::string scientific(double x) {
  std::string out;
  if (write_special(x, out)) return out;
  append_exponent_form(shortest_digits(x), false, out);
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

}  // namespace qel_text::number
