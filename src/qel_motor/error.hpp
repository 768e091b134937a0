#pragma once
// The one error type of the motors: every failure of a curve, a motor, a grain stack, a
// motor-text reader or the catalog is one of these, with its display text.
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qel_motor::error {

// A single value outside its allowed range. `what` names the quantity with its unit and
// always points at a string literal.
struct Domain {
  std::string_view what;
  double value = 0.0;
  bool operator==(const Domain&) const = default;
};

// A text that does not read as the expected value.
struct Parse {
  std::string what;
  std::string text;
  bool operator==(const Parse&) const = default;
};

struct NoImpulse {
  bool operator==(const NoImpulse&) const = default;
};

struct TimesDecrease {
  std::size_t index = 0;
  double time_s = 0.0;
  bool operator==(const TimesDecrease&) const = default;
};

// A problem at a line of a motor text; `format` is ".eng" or ".rse".
struct Located {
  std::string message;
  std::string_view format;
  std::size_t line = 0;
  bool operator==(const Located&) const = default;
};

struct Catalog {
  std::string text;
  bool operator==(const Catalog&) const = default;
};

// Values each valid on their own that do not fit together.
struct Inconsistent {
  std::string text;
  bool operator==(const Inconsistent&) const = default;
};

// A motor text that holds no motor at all, reported as a located problem at line 1. Its own
// case, so that a caller that counts motors never has to recognise it by its words.
struct NoMotor {
  std::string_view format;   // ".eng" or ".rse"
  std::string_view message;  // the reader's words
  bool operator==(const NoMotor&) const = default;
};

// A refusal whose whole text is given by its maker (the facade's hybrid refusal).
struct Message {
  std::string text;
  bool operator==(const Message&) const = default;
};

class MotorError {
 public:
  using Variant =
      std::variant<Domain, Parse, NoImpulse, TimesDecrease, Located, Catalog, Inconsistent, Message, NoMotor>;

  template <class V>
    requires std::constructible_from<Variant, V&&>
  MotorError(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT: implicit from each variant

  const Variant& variant() const { return value_; }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&value_);
  }

  std::string to_string() const;

  bool operator==(const MotorError&) const = default;

 private:
  Variant value_;
};

}  // namespace qel_motor::error
