#pragma once
// The pull reader over JSON text: strict RFC 8259, every syntax message at its place, and a
// budget of nesting (at most 127 arrays and objects open at once). The typed readers drive
// it token by token, so they can read members in the order met, see repeated keys and ask
// where the reading stands.
//
// Positions: the reading position is the offset of the next byte. position() names the
// last byte read, peek_position() the next one (or the last byte at the end of the input).
// A line is 1 plus the line feeds before it; a column counts bytes from 1, and just after a
// line feed the position is on the next line at column 0.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qel_json/error.hpp"
#include "qel_json/value.hpp"

namespace qel_json::reader {

struct Position {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
  bool operator==(const Position&) const = default;
};

// Bytes of a file, whose strings must be UTF-8; or text that is UTF-8 already.
enum class Input { bytes, text };

// How the objects of a read value hold their members: ordered by key with the last of a
// repeated key kept (a parsed value), or as they stood, repeats included (held back).
enum class Order { sorted, held };

struct Number {
  enum class Kind { unsigned_integer, signed_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;

  double as_f64() const;
  std::string named() const;  // "integer `5`", "floating point `0.5`"
  Value to_value() const;
};

class Reader {
 public:
  // One level more than may be open: opening the 128th container fails.
  static constexpr int nesting_budget = 128;

  Reader(std::string_view input, Input kind);

  Position position() const;
  Position peek_position() const;
  Position position_of(std::size_t offset) const;
  JsonError error(std::string message) const;       // at position()
  JsonError peek_error(std::string message) const;  // at peek_position()
  // Gives an error without a position the position of the last byte read.
  JsonError place(JsonError e) const;

  // The next byte, or -1 at the end of the input.
  int peek() const { return index_ < input_.size() ? static_cast<unsigned char>(input_[index_]) : -1; }
  void eat() { ++index_; }
  // Skips space, tab, line feed and carriage return; then peek().
  int skip_whitespace();

  // The rest of a literal whose first letter was eaten.
  Result<void> ident(std::string_view rest);
  // A string whose opening quote was eaten, escapes decoded.
  Result<std::string> string();
  // A number at its '-' or first digit.
  Result<Number> number();

  // At a peeked '[' or '{': spends one level of the budget and eats the bracket.
  Result<void> enter();
  void leave() { ++remaining_depth_; }
  // Inside an array: true when an element follows (not yet read). `first` is the
  // container's own flag, true before its first element.
  Result<bool> next_element(bool& first);
  // Inside an object: the next key, or nothing at the closing brace (not eaten).
  Result<std::optional<std::string>> next_key(bool& first);
  // The ':' after a key.
  Result<void> colon();
  // After a container's last member: white space, then the closing bracket.
  Result<void> end_array();
  Result<void> end_object();

  // A whole JSON value.
  Result<Value> value(Order order);
  // The value at the reading place is of the wrong kind: reads it and names it in an
  // "invalid type" error (after it, or before a bracket), or gives the syntax error met.
  JsonError invalid_type(std::string_view expecting);
  // After the outermost value: only white space may follow ("trailing characters").
  Result<void> end();

 private:
  Result<void> escape(std::string& out);
  Result<std::uint16_t> hex4();

  std::string_view input_;
  std::size_t index_ = 0;
  bool check_utf8_;
  int remaining_depth_ = nesting_budget;
};

}  // namespace qel_json::reader
