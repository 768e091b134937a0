#pragma once
// A motor's impulse class, as motor makers print it: a letter A to Z, or one of the
// fractional classes 1/8A, 1/4A and 1/2A below A.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "qel_motor/error.hpp"

namespace qel_motor::class_ {

class ImpulseClass {
 public:
  // Reads a class name, ignoring white space around it and the case of its letters
  // ("h" is H, "1/2a" is 1/2A). Anything else fails with a parse error that quotes the
  // text as given.
  static std::expected<ImpulseClass, error::MotorError> from_str(std::string_view text);

  // The signed code: A to Z are 1 to 26, 1/2A is 0, 1/4A is -1 and 1/8A is -2.
  std::int8_t code() const { return code_; }

  // The class's name as makers print it ("H", "1/2A").
  std::string to_string() const;

  bool operator==(const ImpulseClass&) const = default;

  // Class A; records that hold a class start from it before they are read.
  constexpr ImpulseClass() = default;

 private:
  explicit ImpulseClass(std::int8_t code) : code_(code) {}
  std::int8_t code_ = 1;
};

}  // namespace qel_motor::class_
