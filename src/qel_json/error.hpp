#pragma once
// The one error of the JSON layer: a message and where the byte and text readers stopped.
#include <cstdint>
#include <expected>
#include <string>

namespace qel_json::error {

// Line 0 means no position: the parsed-value reader never has one, and the text readers
// raise some errors without one and let the innermost container being read place them.
struct JsonError {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  bool has_position() const { return line != 0; }
  // "{message} at line {line} column {column}", or the message alone without a position.
  std::string to_string() const;
  bool operator==(const JsonError&) const = default;
};

}  // namespace qel_json::error

namespace qel_json {
using error::JsonError;
template <class T>
using Result = std::expected<T, JsonError>;
}  // namespace qel_json
