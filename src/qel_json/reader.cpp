/*
 * Reads strict JSON text from a string_view, keeping only an offset, the remaining nesting budget
 * and whether string contents must be checked as UTF-8. The low-level steps (ident, string, number
 * and the container punctuation) each consume input and return a Result whose error carries a line
 * and column, found by rescanning the input up to an offset. value() builds a whole Value from
 * these steps by recursion, while the typed sources call the same steps one at a time; each
 * successful enter() must be paired with one leave(). number() tags what it reads as unsigned,
 * signed or floating by the rules it applies.
 */
#include "qel_json/reader.hpp"

#include <charconv>
#include <limits>

#include "qel_json/message.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_json::reader {

using value::Array;
using value::Object;

namespace {

using message::eof_list;
using message::eof_object;
using message::eof_string;
using message::eof_value;
constexpr std::string_view invalid_number = "invalid number";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Gives the value of one hexadecimal digit in either case, or -1 for any other byte, which hex4
// turns into "invalid escape".
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Wraps an error so that it converts to any Result<T> returned by the functions below.
std::unexpected<JsonError> fail(JsonError e) { return std::unexpected(std::move(e)); }

}  // namespace

// Converts every kind to double, so integers above 2^53 round to the nearest double. The return
// after the switch is reached only when kind holds no enumerator.
double Number::as_f64() const {
  switch (kind) {
    case Kind::unsigned_integer:
      return static_cast<double>(u);
    case Kind::signed_integer:
      return static_cast<double>(i);
    case Kind::floating:
      return f;
  }
  return f;
}

std::string Number::named() const {
  switch (kind) {
    case Kind::unsigned_integer:
      return message::integer_named(u);
    case Kind::signed_integer:
      return message::integer_named(i);
    case Kind::floating:
      return message::float_named(f);
  }
  return {};
}

Value Number::to_value() const {
  switch (kind) {
    case Kind::unsigned_integer:
      return Value::unsigned_integer(u);
    case Kind::signed_integer:
      return Value::signed_integer(i);
    case Kind::floating:
      return Value::floating(f);
  }
  return Value();
}

Reader::Reader(std::string_view input, Input kind) : input_(input), check_utf8_(kind == Input::bytes) {}

Position Reader::position_of(std::size_t offset) const {
  std::size_t start_of_line = 0;
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (input_[i] == '\n') {
      ++line;
      start_of_line = i + 1;
    }
  }
  return Position{line, offset - start_of_line};
}

Position Reader::position() const { return position_of(index_); }

Position Reader::peek_position() const {
  // Offset plus one names the byte about to be read in the same column count. At the end there is
  // no such byte, so the input's size is used, which names the last byte.
  return position_of(index_ < input_.size() ? index_ + 1 : input_.size());
}

JsonError Reader::error(std::string message) const {
  auto p = position();
  return JsonError{std::move(message), p.line, p.column};
}

JsonError Reader::peek_error(std::string message) const {
  auto p = peek_position();
  return JsonError{std::move(message), p.line, p.column};
}

// Keeps a position that is already set, so an error placed where it arose is not moved when an
// outer caller places it again.
JsonError Reader::place(JsonError e) const {
  if (e.has_position()) return e;
  auto p = position();
  e.line = p.line;
  e.column = p.column;
  return e;
}

int Reader::skip_whitespace() {
  while (index_ < input_.size()) {
    char c = input_[index_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++index_;
  }
  return peek();
}

// Compares byte by byte, so a mismatch is reported at the wrong byte itself. Example: "nulx" fails
// with "expected ident" naming the x, while "nul" at the end of the input gives the EOF-in-value
// message.
Result<void> Reader::ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= input_.size()) return fail(error(std::string(eof_value)));
    char c = input_[index_++];
    if (c != expected) return fail(error("expected ident"));
  }
  return {};
}

Result<std::uint16_t> Reader::hex4() {
  // Digit by digit: a byte that is no hexadecimal digit fails where it stands, even when
  // the input ends before the four would.
  std::uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    if (index_ >= input_.size()) return fail(error(std::string(eof_string)));
    int h = hex_value(static_cast<unsigned char>(input_[index_++]));
    if (h < 0) return fail(error("invalid escape"));
    // The four digits shift in with the highest first: "00e9" gives 0x00E9.
    n = static_cast<std::uint16_t>((n << 4) | h);
  }
  return n;
}

Result<void> Reader::escape(std::string& out) {
  if (index_ >= input_.size()) return fail(error(std::string(eof_string)));
  char c = input_[index_++];
  switch (c) {
    case '"':
      out += '"';
      return {};
    case '\\':
      out += '\\';
      return {};
    case '/':
      out += '/';
      return {};
    case 'b':
      out += '\b';
      return {};
    case 'f':
      out += '\f';
      return {};
    case 'n':
      out += '\n';
      return {};
    case 'r':
      out += '\r';
      return {};
    case 't':
      out += '\t';
      return {};
    case 'u':
      break;
    default:
      return fail(error("invalid escape"));
  }
  auto first = hex4();
  if (!first) return fail(std::move(first).error());
  std::uint16_t n = *first;
  // A trailing half with no leading half before it fails here, before any byte is appended.
  if (n >= 0xDC00 && n <= 0xDFFF) return fail(error("lone leading surrogate in hex escape"));
  // Anything outside the surrogate ranges is a code point of the Basic Multilingual Plane and is
  // appended as UTF-8 at once.
  if (n < 0xD800 || n > 0xDBFF) {
    qel_text::unicode::append_utf8(out, n);
    return {};
  }
  // A leading surrogate: its trailing half must follow as a second escape.
  if (index_ >= input_.size()) return fail(error(std::string(eof_string)));
  if (input_[index_++] != '\\') return fail(error("unexpected end of hex escape"));
  if (index_ >= input_.size()) return fail(error(std::string(eof_string)));
  if (input_[index_++] != 'u') return fail(error("unexpected end of hex escape"));
  auto second = hex4();
  if (!second) return fail(std::move(second).error());
  std::uint16_t n2 = *second;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(error("lone leading surrogate in hex escape"));
  // Joins the pair, each half carrying 10 bits. Example: D83D and DE00 give (0x3D << 10) | 0x200 =
  // 0xF600, and adding 0x10000 gives 0x1F600.
  char32_t c32 = ((static_cast<char32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
  qel_text::unicode::append_utf8(out, c32);
  return {};
}

// Copies each run of ordinary bytes with one append; start marks where the current run began and
// moves past each escape. Raw bytes at or above 0x20 pass through unchanged, so multibyte UTF-8 is
// copied as it stands and checked only for Input::bytes.
Result<std::string> Reader::string() {
  std::string out;
  std::size_t start = index_;
  for (;;) {
    if (index_ >= input_.size()) return fail(error(std::string(eof_string)));
    unsigned char c = static_cast<unsigned char>(input_[index_]);
    if (c == '"') {
      out.append(input_.substr(start, index_ - start));
      ++index_;
      // Checked whole after the closing quote: escapes always give UTF-8.
      if (check_utf8_ && !qel_text::unicode::is_valid_utf8(out))
        return fail(error("invalid unicode code point"));
      return out;
    }
    if (c == '\\') {
      out.append(input_.substr(start, index_ - start));
      ++index_;
      auto e = escape(out);
      if (!e) return fail(std::move(e).error());
      start = index_;
      continue;
    }
    // The control byte is eaten first so that position() names it in the error.
    if (c < 0x20) {
      ++index_;
      return fail(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    ++index_;
  }
}

// Follows the JSON number grammar: an optional '-', an integer with no leading zero, an optional
// fraction with at least one digit, and an optional exponent with at least one digit. An integer
// with no fraction or exponent stays exact when it fits. Every other number is rebuilt as digits
// plus a decimal exponent and converted once.
Result<Number> Reader::number() {
  bool positive = true;
  if (peek() == '-') {
    eat();
    positive = false;
  }
  if (index_ >= input_.size()) return fail(error(std::string(eof_value)));
  std::size_t int_start = index_;
  char first = input_[index_++];
  if (first == '0') {
    // A leading zero may not be followed by more digits: "012" fails at the '1', the byte peeked.
    if (is_digit(peek())) return fail(peek_error(std::string(invalid_number)));
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return fail(error(std::string(invalid_number)));
  }
  std::string_view int_digits = input_.substr(int_start, index_ - int_start);

  std::string_view frac_digits;
  bool is_float = false;
  if (peek() == '.') {
    eat();
    is_float = true;
    std::size_t frac_start = index_;
    while (is_digit(peek())) eat();
    if (index_ == frac_start) {
      // A '.' at the end of the input is an EOF error. A non-digit after the '.', as in "1.x", is
      // an invalid number at that byte.
      if (peek() < 0) return fail(peek_error(std::string(eof_value)));
      return fail(peek_error(std::string(invalid_number)));
    }
    frac_digits = input_.substr(frac_start, index_ - frac_start);
  }

  // The exponent, saturated far beyond any finite or non-zero double.
  std::int64_t exponent = 0;
  if (peek() == 'e' || peek() == 'E') {
    eat();
    is_float = true;
    bool exp_positive = true;
    if (peek() == '+') {
      eat();
    } else if (peek() == '-') {
      eat();
      exp_positive = false;
    }
    if (index_ >= input_.size()) return fail(error(std::string(eof_value)));
    char d = input_[index_++];
    if (!is_digit(d)) return fail(error(std::string(invalid_number)));
    exponent = d - '0';
    while (is_digit(peek())) {
      // Once the exponent reaches 10^9, further digits are eaten but ignored, so a long run of
      // exponent digits cannot overflow the int64. The order check below then rejects the value or
      // makes it zero.
      if (exponent < 1000000000) exponent = exponent * 10 + (input_[index_] - '0');
      eat();
    }
    if (!exp_positive) exponent = -exponent;
  }

  Number n;
  if (!is_float) {
    std::uint64_t value = 0;
    // int_digits holds only digits, at least one, so from_chars fails here only on overflow. An
    // integer above 2^64 - 1 then falls through to the float path.
    auto [ptr, ec] = std::from_chars(int_digits.data(), int_digits.data() + int_digits.size(), value);
    (void)ptr;
    if (ec == std::errc()) {
      if (positive) {
        n.kind = Number::Kind::unsigned_integer;
        n.u = value;
        return n;
      }
      // "-0" and magnitudes beyond the signed range are floats.
      if (value != 0 && value <= (std::uint64_t{1} << 63)) {
        n.kind = Number::Kind::signed_integer;
        // 2^63 has no positive int64, so the minimum is taken directly. "-9223372036854775808"
        // becomes a signed integer, while "-9223372036854775809" becomes a float.
        n.i = value == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                : -static_cast<std::int64_t>(value);
        return n;
      }
    }
  }

  // A float: the nearest double to the decimal value written.
  std::string digits;
  digits.reserve(int_digits.size() + frac_digits.size());
  digits.append(int_digits);
  digits.append(frac_digits);
  // Leading zeros are dropped so that the digit count gives the order of magnitude. All zeros, as
  // in "0.000" or "-0", leave the magnitude at 0, which the minus sign below turns into -0.0.
  std::size_t lead = digits.find_first_not_of('0');
  double magnitude = 0.0;
  if (lead != std::string::npos) {
    digits.erase(0, lead);
    std::int64_t scale = exponent - static_cast<std::int64_t>(frac_digits.size());
    // Power of ten of the first significant digit.
    std::int64_t order = scale + static_cast<std::int64_t>(digits.size()) - 1;
    // Above order 400 no double is finite, and below order -400 none is non-zero, so these bounds
    // decide without from_chars. Between them, an out-of-range result from from_chars means
    // overflow when the order is positive and underflow otherwise.
    if (order > 400) return fail(error("number out of range"));
    if (order >= -400) {
      digits += 'e';
      digits += qel_text::number::integer(scale);
      double parsed = 0.0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
      (void)ptr;
      if (ec == std::errc()) {
        magnitude = parsed;
      } else if (order > 0) {
        return fail(error("number out of range"));
      }  // else too small for the smallest subnormal: zero
    }
  }
  n.kind = Number::Kind::floating;
  n.f = positive ? magnitude : -magnitude;
  return n;
}

// The budget counts down from nesting_budget. Reaching zero means a 128th container would be open,
// so the level is given back and the error names the bracket, which is left unread.
Result<void> Reader::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return fail(peek_error("recursion limit exceeded"));
  }
  eat();
  return {};
}

// Returns false only at a ']' it peeks and does not eat; end_array eats that bracket. The first
// element needs no comma and each later one needs one. A comma followed by ']' or by the end of
// the input is reported here rather than returned.
Result<bool> Reader::next_element(bool& first) {
  int c = skip_whitespace();
  if (c == ']') return false;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0) {
    if (!first) return fail(peek_error("expected `,` or `]`"));
    first = false;
  } else {
    return fail(peek_error(std::string(eof_list)));
  }
  if (c == ']') return fail(peek_error("trailing comma"));
  if (c < 0) return fail(peek_error(std::string(eof_value)));
  return true;
}

// Works like next_element, but reads the key's string here and reports a non-string key. The colon
// is left for colon().
Result<std::optional<std::string>> Reader::next_key(bool& first) {
  int c = skip_whitespace();
  if (c == '}') return std::optional<std::string>();
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0) {
    if (!first) return fail(peek_error("expected `,` or `}`"));
    first = false;
  } else {
    return fail(peek_error(std::string(eof_object)));
  }
  if (c == '"') {
    eat();
    auto key = string();
    if (!key) return fail(std::move(key).error());
    return std::optional<std::string>(std::move(*key));
  }
  if (c == '}') return fail(peek_error("trailing comma"));
  if (c < 0) return fail(peek_error(std::string(eof_value)));
  return fail(peek_error("key must be a string"));
}

Result<void> Reader::colon() {
  int c = skip_whitespace();
  if (c == ':') {
    eat();
    return {};
  }
  if (c < 0) return fail(peek_error(std::string(eof_object)));
  return fail(peek_error("expected `:`"));
}

// value() calls this only after next_element has peeked ']'. A caller that stopped reading early
// finds a comma instead: a comma then ']' is a trailing comma, and a comma then anything else
// means elements were left unread, reported as trailing characters.
Result<void> Reader::end_array() {
  int c = skip_whitespace();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (skip_whitespace() == ']') return fail(peek_error("trailing comma"));
    return fail(peek_error("trailing characters"));
  }
  if (c < 0) return fail(peek_error(std::string(eof_list)));
  // Not a surplus element: the last one read is followed by a byte that no array takes.
  return fail(peek_error("expected `,` or `]`"));
}

// A comma here is reported as a trailing comma without looking past it; any other byte is reported
// as trailing characters.
Result<void> Reader::end_object() {
  int c = skip_whitespace();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return fail(peek_error("trailing comma"));
  if (c < 0) return fail(peek_error(std::string(eof_object)));
  return fail(peek_error("trailing characters"));
}

// Recurses once for each nested container, within the budget that enter() spends. Members are
// appended in the order they appear, repeats included, and sort_members runs only for
// Order::sorted, after the object has closed.
Result<Value> Reader::value(Order order) {
  int c = skip_whitespace();
  switch (c) {
    case -1:
      return fail(peek_error(std::string(eof_value)));
    case 'n': {
      eat();
      auto r = ident("ull");
      if (!r) return fail(std::move(r).error());
      return Value::null();
    }
    case 't':
    case 'f': {
      eat();
      auto r = ident(c == 't' ? "rue" : "alse");
      if (!r) return fail(std::move(r).error());
      return Value::boolean(c == 't');
    }
    case '"': {
      eat();
      auto s = string();
      if (!s) return fail(std::move(s).error());
      return Value::string(std::move(*s));
    }
    case '[': {
      auto entered = enter();
      if (!entered) return fail(std::move(entered).error());
      Array elements;
      bool first = true;
      for (;;) {
        auto more = next_element(first);
        if (!more) return fail(std::move(more).error());
        if (!*more) break;
        auto element = value(order);
        if (!element) return element;
        elements.push_back(std::move(*element));
      }
      // The level is given back before the closing bracket is checked, so the budget counts only
      // containers still open.
      leave();
      auto closed = end_array();
      if (!closed) return fail(std::move(closed).error());
      return Value::array(std::move(elements));
    }
    case '{': {
      auto entered = enter();
      if (!entered) return fail(std::move(entered).error());
      Object members;
      bool first = true;
      for (;;) {
        auto key = next_key(first);
        if (!key) return fail(std::move(key).error());
        if (!*key) break;
        auto sep = colon();
        if (!sep) return fail(std::move(sep).error());
        auto member = value(order);
        if (!member) return member;
        members.append_held(std::move(**key), std::move(*member));
      }
      leave();
      auto closed = end_object();
      if (!closed) return fail(std::move(closed).error());
      if (order == Order::sorted) members.sort_members();
      return Value::object(std::move(members));
    }
    default:
      if (c == '-' || is_digit(c)) {
        auto n = number();
        if (!n) return fail(std::move(n).error());
        return n->to_value();
      }
      return fail(peek_error("expected value"));
  }
}

// A scalar is read whole, so the error comes after it and position() names its last byte. For '['
// and '{' nothing is eaten, so the error names the byte before the bracket. A syntax error met
// while reading the scalar is returned instead of the type error.
JsonError Reader::invalid_type(std::string_view expecting) {
  int c = peek();
  std::string found;
  switch (c) {
    case 'n':
    case 't':
    case 'f': {
      eat();
      auto r = ident(c == 'n' ? "ull" : c == 't' ? "rue" : "alse");
      if (!r) return std::move(r).error();
      found = c == 'n' ? message::null_named() : message::boolean_named(c == 't');
      break;
    }
    case '"': {
      eat();
      auto s = string();
      if (!s) return std::move(s).error();
      found = message::string_named(*s);
      break;
    }
    case '[':
      found = message::sequence_named;
      break;
    case '{':
      found = message::map_named;
      break;
    default:
      if (c == '-' || is_digit(c)) {
        auto n = number();
        if (!n) return std::move(n).error();
        found = n->named();
        break;
      }
      return peek_error("expected value");
  }
  return error(message::invalid_type(found, expecting));
}

Result<void> Reader::end() {
  if (skip_whitespace() >= 0) return fail(peek_error("trailing characters"));
  return {};
}

}  // namespace qel_json::reader
