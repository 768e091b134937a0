#pragma once
// The JSON writers. A Sink takes a value as a stream of calls; the text writer lays it out
// pretty (two-space indentation, each member and element on a line of its own, no line
// break after the outermost bracket) or compact (no white space at all), and the value
// writer builds a parsed Value (objects ordered by key bytes).
//
// Floats are written in the writers' float form (qel_text::number::json: 0.1, 100.0,
// 1e+16, 1e-6; `null` when not finite); strings escape the double quote, the backslash and
// every byte below 0x20 (\b \f \n \r \t, else \u00xx) and leave everything else as it is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_json/value.hpp"

namespace qel_json::writer {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void f64(double f) = 0;
  virtual void u64(std::uint64_t u) = 0;
  virtual void i64(std::int64_t i) = 0;
  virtual void string(std::string_view s) = 0;
  virtual void begin_object() = 0;
  // The next member's key; its value follows as the next call.
  virtual void key(std::string_view k) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
};

enum class Layout { pretty, compact };

class TextWriter final : public Sink {
 public:
  explicit TextWriter(Layout layout);
  void null() override;
  void boolean(bool b) override;
  void f64(double f) override;
  void u64(std::uint64_t u) override;
  void i64(std::int64_t i) override;
  void string(std::string_view s) override;
  void begin_object() override;
  void key(std::string_view k) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  // The separator and, pretty, the line of the next member of the innermost container.
  void next_member();
  void open(char bracket);
  void close(char bracket);
  void indent();

  Layout layout_;
  std::string out_;
  struct Level {
    bool is_array = false;
    bool has_member = false;
  };
  std::vector<Level> levels_;
  bool after_key_ = false;
};

class ValueWriter final : public Sink {
 public:
  void null() override;
  void boolean(bool b) override;
  void f64(double f) override;
  void u64(std::uint64_t u) override;
  void i64(std::int64_t i) override;
  void string(std::string_view s) override;
  void begin_object() override;
  void key(std::string_view k) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;

  // The value written (null when nothing was).
  Value take();

 private:
  void put(Value v);
  struct Open {
    Value container;
    std::string key;  // the key under which the container goes into its parent
  };
  std::vector<Open> open_;
  std::string pending_key_;
  Value root_;
};

// Why written text would not read back: a float that is not finite (written `null`, which no
// float's reader takes), a string that is not UTF-8, or more arrays and objects open at once
// than a reader allows.
struct Unwritable {
  enum class Reason { non_finite, not_utf8, too_deep };
  Reason reason = Reason::non_finite;
  // Keys joined by full stops, element indices in brackets: "stages[0].components[1].part";
  // empty for the outermost value.
  std::string path;
  double value = 0.0;  // the float, for non_finite

  // "{path} is NaN, not a finite number", "{path} is not UTF-8 text",
  // "{path} nests more than 127 arrays and objects".
  std::string to_string() const;
};

// The text writer that checks, as it writes, that the text reads back: it follows the path of
// keys and element indices to the value being written and remembers the first value that no
// reader would take back. The text is written whole either way. A reader that takes `null` for
// a missing number (Python's) may have non-finite floats written so without a fault.
class CheckedTextWriter final : public Sink {
 public:
  enum class NonFinite { fault, null };
  explicit CheckedTextWriter(Layout layout = Layout::pretty, NonFinite non_finite = NonFinite::fault);
  void null() override;
  void boolean(bool b) override;
  void f64(double f) override;
  void u64(std::uint64_t u) override;
  void i64(std::int64_t i) override;
  void string(std::string_view s) override;
  void begin_object() override;
  void key(std::string_view k) override;
  void end_object() override;
  void begin_array() override;
  void end_array() override;

  const std::optional<Unwritable>& fault() const { return fault_; }
  std::string take() { return text_.take(); }

 private:
  // A value starts in the innermost container: the next element of an array.
  void start_value();
  void open();
  void note(Unwritable::Reason reason, double value = 0.0);
  std::string path() const;

  TextWriter text_;
  NonFinite non_finite_;
  struct Step {
    bool is_array = false;
    std::uint64_t elements = 0;  // in an array: the elements started so far
    std::string key;             // in an object: the current member's key
  };
  std::vector<Step> steps_;
  std::size_t depth_ = 0;  // open containers; steps_ keeps its entries to reuse their keys
  std::optional<Unwritable> fault_;
};

// Appends s as a JSON string, quotes included.
void append_string(std::string& out, std::string_view s);

// Writes a parsed value.
void write_value(Sink& sink, const Value& v);
std::string to_pretty(const Value& v);
std::string to_compact(const Value& v);

}  // namespace qel_json::writer
