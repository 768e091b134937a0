#pragma once
// Where the typed readers read from. A Source stands at one JSON value at a time and the
// typed rules pull what they expect from it; three kinds serve the three readers:
//
//   TextSource            JSON text or a file's bytes, with positions and the nesting budget;
//                         a document reader that reads a record inside its own text hands
//                         the record's rule its own TextSource, so positions and nesting run
//                         on from the document.
//   ValueSource (parsed)  an already parsed Value: no positions, objects met in key order.
//   ValueSource (held)    what an internally tagged union held back before it knew its
//                         variant: members in the order they stood, repeats included.
//
// Errors: a message raised by a rule itself (unknown, repeated or missing key, an array
// form too short, a variant's data missing) is made without a position (JsonError with
// line 0); the innermost container being read gives it one when it closes: close_after()
// skips white space, eats its closing bracket if that is next and places the error after
// the last byte read. Errors about the value at the reading place (wrong kind, out of range,
// unknown variant name) are placed with here() or invalid_type(): after a string, number or
// literal, before a bracket. A ValueSource never places anything.
//
// A hand-written rule follows the same steps as the built-in ones: open(); read the members;
// make its checks that need the whole container (missing keys and the like) before
// close(), and pass every failure inside through close_after(), so that a message without a
// position lands on the closing bracket. A reader that drives a TextSource by hand at the
// outermost level gives an error that is still without a position the reading place with
// reader().place(), as typed::from_text does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_json/error.hpp"
#include "qel_json/reader.hpp"
#include "qel_json/value.hpp"

namespace qel_json::source {

enum class Mode { text, parsed, held };

enum class Shape { object, array };

// What a container may be where it is opened.
enum class Forms {
  object,           // an object only (anything else: invalid type against the expectation)
  array,            // an array only (a list, a pair)
  object_or_array,  // a record in object or array form
  struct_variant,   // an externally tagged union's struct variant data: object or array
                    // from text and held members; an object only in a parsed value, any
                    // other value failing against "struct variant"
};

// The start of an externally tagged union: the variant's name, and whether data follows
// (an object's one key) or not (a bare string).
struct EnumHead {
  std::string name;
  bool has_data = false;
};

class Source {
 public:
  virtual ~Source() = default;
  virtual Mode mode() const = 0;

  // Scalars: each reads the whole value at the reading place.
  // Any number; else invalid type against `expecting`, which a rule may word for its own field.
  virtual Result<double> f64(std::string_view expecting = "f64") = 0;
  // An integer from 0 to max: a float fails with invalid type, an integer out of range with
  // invalid value, both against `expecting`.
  virtual Result<std::uint64_t> unsigned_integer(std::uint64_t max, std::string_view expecting) = 0;
  Result<std::uint32_t> u32();    // "u32"
  Result<std::uint64_t> usize();  // "usize"
  virtual Result<std::string> string(std::string_view expecting = "a string") = 0;
  virtual Result<bool> boolean() = 0;  // "a boolean"
  // True when the value is null, which is then read; otherwise nothing is read.
  virtual Result<bool> null() = 0;
  // The value must be null ("unit").
  virtual Result<void> unit() = 0;
  // The whole value as a Value: from text its objects keep their members as written
  // (held order); from a ValueSource it is a copy.
  virtual Result<Value> any() = 0;
  // Reads past the value, checking it as any() does.
  virtual Result<void> skip() = 0;

  // Containers. open() reads the opening bracket (or fails with invalid type against
  // `expecting`); then next_key()/next_element() step through the members, each followed by
  // reading the member's value from this same source; then close(), or close_after() on a
  // failure inside.
  virtual Result<Shape> open(std::string_view expecting, Forms forms) = 0;
  // The next key, or nothing at the end of the object.
  virtual Result<std::optional<std::string>> next_key() = 0;
  // True when another element follows.
  virtual Result<bool> next_element() = 0;
  // Ends the container: in an array, a surplus element fails ("trailing characters" in
  // text, "invalid length {}, expected fewer elements in array" from a parsed value,
  // "invalid length {}, expected {} elements in sequence" from held members).
  virtual Result<void> close() = 0;
  // Ends the container after a failure inside it and gives the error its position.
  virtual JsonError close_after(JsonError error) = 0;

  // Externally tagged unions: a string names a variant without data; an object of one key
  // names the variant whose data is the key's value (read next from this source). After the
  // data, close_enum(); on a failure inside, abandon_enum().
  virtual Result<EnumHead> open_enum() = 0;
  virtual Result<void> close_enum() = 0;
  virtual void abandon_enum() = 0;

  // An error placed after the last byte read (text) or without position.
  virtual JsonError here(std::string message) const = 0;
  // Reads the value at the reading place and names it in an "invalid type" error.
  virtual JsonError invalid_type(std::string_view expecting) = 0;
};

class TextSource final : public Source {
 public:
  TextSource(std::string_view input, reader::Input kind);

  Mode mode() const override { return Mode::text; }
  Result<double> f64(std::string_view expecting = "f64") override;
  Result<std::uint64_t> unsigned_integer(std::uint64_t max, std::string_view expecting) override;
  Result<std::string> string(std::string_view expecting = "a string") override;
  Result<bool> boolean() override;
  Result<bool> null() override;
  Result<void> unit() override;
  Result<Value> any() override;
  Result<void> skip() override;
  Result<Shape> open(std::string_view expecting, Forms forms) override;
  Result<std::optional<std::string>> next_key() override;
  Result<bool> next_element() override;
  Result<void> close() override;
  JsonError close_after(JsonError error) override;
  Result<EnumHead> open_enum() override;
  Result<void> close_enum() override;
  void abandon_enum() override;
  JsonError here(std::string message) const override;
  JsonError invalid_type(std::string_view expecting) override;

  // After the outermost value: only white space may follow ("trailing characters").
  Result<void> finish();
  reader::Reader& reader() { return reader_; }

 private:
  // The ':' between a key and its value is read when the value is.
  Result<void> settle();
  Result<int> start_value();  // settle, skip white space; the end of input fails

  reader::Reader reader_;
  struct Frame {
    Shape shape;
    bool first = true;
  };
  std::vector<Frame> frames_;
  bool colon_pending_ = false;
};

class ValueSource final : public Source {
 public:
  // `mode` is parsed or held.
  explicit ValueSource(const Value& root, Mode mode = Mode::parsed);
  // Reads `root` once, moving each string and each whole value out as it is read, so that
  // members held back level by level are moved, not copied, at each level.
  struct Consuming {};
  ValueSource(Value& root, Mode mode, Consuming);

  Mode mode() const override { return mode_; }
  Result<double> f64(std::string_view expecting = "f64") override;
  Result<std::uint64_t> unsigned_integer(std::uint64_t max, std::string_view expecting) override;
  Result<std::string> string(std::string_view expecting = "a string") override;
  Result<bool> boolean() override;
  Result<bool> null() override;
  Result<void> unit() override;
  Result<Value> any() override;
  Result<void> skip() override;
  Result<Shape> open(std::string_view expecting, Forms forms) override;
  Result<std::optional<std::string>> next_key() override;
  Result<bool> next_element() override;
  Result<void> close() override;
  JsonError close_after(JsonError error) override;
  Result<EnumHead> open_enum() override;
  Result<void> close_enum() override;
  void abandon_enum() override;
  JsonError here(std::string message) const override;
  JsonError invalid_type(std::string_view expecting) override;

 private:
  Mode mode_;
  bool consuming_ = false;
  const Value* current_;
  struct Frame {
    const Value* node;
    std::size_t next = 0;
  };
  std::vector<Frame> frames_;
};

}  // namespace qel_json::source
