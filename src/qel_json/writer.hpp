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

// Appends s as a JSON string, quotes included.
void append_string(std::string& out, std::string_view s);

// Writes a parsed value.
void write_value(Sink& sink, const Value& v);
std::string to_pretty(const Value& v);
std::string to_compact(const Value& v);

}  // namespace qel_json::writer
