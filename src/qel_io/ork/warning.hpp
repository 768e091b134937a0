#pragma once
// The located warnings of the OpenRocket import, and a value that comes with them.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel_io::ork::warning {

// What the reader did about what it met: the values of `Warning::kind`.
namespace kind {
inline constexpr std::uint8_t left_out = 0;  // part of the file was left out
inline constexpr std::uint8_t ignored =
    1;  // read otherwise than written: ignored, dropped, taken as zero or unstated
inline constexpr std::uint8_t note = 2;  // a note on a choice the file does not settle
}  // namespace kind

// Something the reader met and worked around; `kind` says what it did.
struct Warning {
  std::string at;       // where in the file: an element's path, a zip entry's name, "entry {}"
  std::string message;  // lower case, no closing full stop
  std::uint8_t kind = 0;

  static Warning create(std::string at, std::uint8_t kind, std::string message) {
    return Warning{std::move(at), std::move(message), kind};
  }

  bool operator==(const Warning&) const = default;
};

// A name from the file as a message shows it, in backticks.
inline std::string ticked(std::string_view s) { return "`" + std::string(s) + "`"; }

template <class T>
struct Imported {
  T value;
  std::vector<Warning> warnings;  // in the order raised
};

}  // namespace qel_io::ork::warning
