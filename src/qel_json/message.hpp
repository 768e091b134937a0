#pragma once
// The texts of the JSON readers' messages, each written in one place.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qel_json/value.hpp"

namespace qel_json::message {

// Syntax messages raised both by the reader and by the typed text source.
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";

// A list of names: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names);

std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "unknown field `{}`, expected {}", or "…, there are no fields" when `keys` is empty.
std::string unknown_field(std::string_view key, std::span<const std::string_view> keys);
// "unknown variant `{}`, expected {}", or "…, there are no variants" when `names` is empty.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);
std::string invalid_type(std::string_view found, std::string_view expecting);
std::string invalid_value(std::string_view found, std::string_view expecting);
std::string invalid_length(std::uint64_t length, std::string_view expecting);

// How a found value is named in "invalid type" and "invalid value" messages.
std::string null_named();                      // "null"
std::string boolean_named(bool b);             // "boolean `true`"
std::string integer_named(std::uint64_t u);    // "integer `5`"
std::string integer_named(std::int64_t i);     // "integer `-1`"
std::string float_named(double f);             // "floating point `3.0`", the writers' float form
std::string string_named(std::string_view s);  // "string \"a\\\"b\""
inline constexpr std::string_view sequence_named = "sequence";
inline constexpr std::string_view map_named = "map";
inline constexpr std::string_view unit_variant_named = "unit variant";
std::string named(const Value& v);

// "{expecting} with {n} elements", " element" for one: "struct Rocket with 4 elements".
std::string with_elements(std::string_view expecting, std::uint64_t n);
// "1 element in sequence", "{n} elements in sequence".
std::string elements_in_sequence(std::uint64_t n);

}  // namespace qel_json::message
