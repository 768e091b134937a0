/*
 * Builds the English texts of the JSON layer's errors: unknown, missing and duplicate fields,
 * unknown variants, and type, value and length mismatches, along with the phrases that name a
 * value that was found. Each function returns a new string. Names are set in backticks, strings
 * are quoted by qel_text::quote, and numbers are written by qel_text::number, so the pieces join
 * into messages such as "invalid type: integer `3`, expected a string".
 */
#include "qel_json/message.hpp"

#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"

namespace qel_json::message {

using qel_text::number::integer;

// One name stands alone, and two are joined by "or". Three or more follow "one of" with commas, so
// a, b, c gives "one of `a`, `b`, `c`". The callers here deal with an empty list themselves.
std::string name_list(std::span<const std::string_view> names) {
  auto ticked = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.size() == 1) return ticked(names[0]);
  if (names.size() == 2) return ticked(names[0]) + " or " + ticked(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += ticked(names[i]);
  }
  return out;
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  std::string out = "unknown field `" + std::string(key) + "`, ";
  // An empty key list gets its own ending in place of a name list.
  if (keys.empty()) return out + "there are no fields";
  return out + "expected " + name_list(keys);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string out = "unknown variant `" + std::string(name) + "`, ";
  if (names.empty()) return out + "there are no variants";
  return out + "expected " + name_list(names);
}

std::string invalid_type(std::string_view found, std::string_view expecting) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expecting);
}

std::string invalid_value(std::string_view found, std::string_view expecting) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expecting);
}

std::string invalid_length(std::uint64_t length, std::string_view expecting) {
  return "invalid length " + integer(length) + ", expected " + std::string(expecting);
}

std::string null_named() { return "null"; }
std::string boolean_named(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
std::string integer_named(std::uint64_t u) { return "integer `" + integer(u) + "`"; }
std::string integer_named(std::int64_t i) { return "integer `" + integer(i) + "`"; }
std::string float_named(double f) { return "floating point `" + qel_text::number::json(f) + "`"; }
std::string string_named(std::string_view s) { return "string " + qel_text::quote::quoted(s); }

// Names a parsed value by its kind. Scalars show their content, while arrays and objects give the
// fixed sequence_named and map_named phrases with nothing of what they hold.
std::string named(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      return null_named();
    case Value::Kind::boolean:
      return boolean_named(*v.as_bool());
    case Value::Kind::unsigned_integer:
      return integer_named(*v.as_u64());
    case Value::Kind::signed_integer:
      return integer_named(*v.as_i64());
    case Value::Kind::floating:
      return float_named(*v.as_f64());
    case Value::Kind::string:
      return string_named(*v.as_string());
    case Value::Kind::array:
      return std::string(sequence_named);
    case Value::Kind::object:
      return std::string(map_named);
  }
  // Reached only when the kind matches none of the cases above; the result is then empty.
  return {};
}

std::string with_elements(std::string_view expecting, std::uint64_t n) {
  // Picks the singular from the count: n = 1 gives "… with 1 element", and n = 3 gives "… with 3
  // elements".
  return std::string(expecting) + " with " + integer(n) + (n == 1 ? " element" : " elements");
}

std::string elements_in_sequence(std::uint64_t n) {
  return n == 1 ? "1 element in sequence" : integer(n) + " elements in sequence";
}

}  // namespace qel_json::message
