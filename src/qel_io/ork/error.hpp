#pragma once
// Why an OpenRocket file cannot be read at all: a broken container or document. Everything
// else the import meets is a warning.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace qel_io::ork::error {

// The payload is how the file begins (`container::head`).
struct NotOrk {
  std::string head;
  bool operator==(const NotOrk&) const = default;
};
struct Zip {
  std::string text;
  bool operator==(const Zip&) const = default;
};
struct Gzip {
  std::string text;
  bool operator==(const Gzip&) const = default;
};
// An entry that could have been the design but was left out, and the warning that said why.
struct UnreadDesign {
  std::string entry;
  std::string why;
  bool operator==(const UnreadDesign&) const = default;
};
// No entry read can be the design; `unread` names the one that would have been, when there was one.
struct NoDesign {
  std::optional<UnreadDesign> unread;
  bool operator==(const NoDesign&) const = default;
};
struct NotUtf8 {
  bool operator==(const NotUtf8&) const = default;
};
struct NotXml {
  std::string text;
  bool operator==(const NotXml&) const = default;
};
struct WrongRoot {
  std::string name;
  bool operator==(const WrongRoot&) const = default;
};
struct TooLarge {
  std::uint64_t limit = 0;  // bytes
  bool operator==(const TooLarge&) const = default;
};
struct TooDeep {
  std::uint64_t depth = 0;
  std::uint64_t limit = 0;
  bool operator==(const TooDeep&) const = default;
};
// The version attribute as written, empty when missing.
struct BadVersion {
  std::string text;
  bool operator==(const BadVersion&) const = default;
};
// Elements, attributes, comments and processing instructions together.
struct TooManyNodes {
  std::uint64_t limit = 0;
  bool operator==(const TooManyNodes&) const = default;
};

class OrkError {
 public:
  using Variant = std::variant<NotOrk, Zip, Gzip, NoDesign, NotUtf8, NotXml, WrongRoot, TooLarge, TooDeep,
                               BadVersion, TooManyNodes>;

  template <class V>
    requires std::constructible_from<Variant, V&&>
  OrkError(V&& v) : value_(std::forward<V>(v)) {}  // NOLINT: implicit from each variant

  const Variant& variant() const { return value_; }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&value_);
  }

  std::string to_string() const;

  bool operator==(const OrkError&) const = default;

 private:
  Variant value_;
};

}  // namespace qel_io::ork::error
