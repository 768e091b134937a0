#pragma once
// Why a design document or container cannot be read. Each variant carries the parts of its
// message; the message is formed when the error is shown.
#include <concepts>
#include <string>
#include <utility>
#include <variant>

#include "qel_format/version.hpp"

namespace qel_format {

class FormatError {
 public:
  // The JSON reader's message, with line and column: "not JSON: {}".
  struct NotJson {
    std::string text;
    bool operator==(const NotJson&) const = default;
  };
  // What the document's "format" is: "not an QEL design: the document's "format" is {}, not
  // "qel-design"".
  struct NotDesign {
    std::string text;
    bool operator==(const NotDesign&) const = default;
  };
  // A version neither read nor migrated.
  struct Version {
    qel_format::Version document;
    qel_format::Version reader;
    bool operator==(const Version&) const = default;
  };
  // What is wrong: "not a valid QEL design 0.2: {}".
  struct Invalid {
    std::string text;
    bool operator==(const Invalid&) const = default;
  };
  struct RoundTrip {
    std::string text;
    bool operator==(const RoundTrip&) const = default;
  };
  struct OrkWrite {
    std::string text;
    bool operator==(const OrkWrite&) const = default;
  };
  // "not a valid .qelz: {}".
  struct Container {
    std::string text;
    bool operator==(const Container&) const = default;
  };

  using Variant = std::variant<NotJson, NotDesign, Version, Invalid, RoundTrip, OrkWrite, Container>;

  template <class V>
    requires std::constructible_from<Variant, V&&>
  FormatError(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT: implicit from each variant

  const Variant& variant() const { return value_; }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&value_);
  }

  std::string to_string() const;

  bool operator==(const FormatError&) const = default;

 private:
  Variant value_;
};

}  // namespace qel_format
