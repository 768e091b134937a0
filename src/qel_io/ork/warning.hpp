#pragma once
// The located warnings of the OpenRocket import, and a value that comes with them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qel_io::ork::warning {

// Something the reader met and worked around. `kind` says what it did: 0, part of the file
// was left out; 1, read otherwise than written (ignored, dropped, taken as zero or unstated);
// 2, a note on a choice the file does not settle.
struct Warning {
  std::string at;       // where in the file: an element's path, a zip entry's name, "entry {}"
  std::string message;  // lower case, no closing full stop
  std::uint8_t kind = 0;

  static Warning create(std::string at, std::uint8_t kind, std::string message) {
    return Warning{std::move(at), std::move(message), kind};
  }

  bool operator==(const Warning&) const = default;
};

template <class T>
struct Imported {
  T value;
  std::vector<Warning> warnings;  // in the order raised
};

}  // namespace qel_io::ork::warning
