#pragma once
// Property values of an OpenRocket file: a quantity the file states, or leaves to be worked
// out from the neighbouring parts.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_io/ork/document.hpp"
#include "qel_io/ork/warning.hpp"
#include "qel_json/rule.hpp"

namespace qel_io::ork::value {

struct Dimension {
  struct Stated {
    double value = 0.0;
    bool operator==(const Stated&) const = default;
  };
  // "auto": taken from the neighbouring parts; `cached` is what OpenRocket last worked out.
  struct Automatic {
    std::optional<double> cached;
    bool operator==(const Automatic&) const = default;
  };
  using Variant = std::variant<Stated, Automatic>;

  Variant value = Stated{};

  Dimension() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  Dimension(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  // "auto", "auto" with white space and a cached number, or a number; white space around is
  // trimmed. Nothing else, and no value that is not finite.
  static std::optional<Dimension> parse(std::string_view text);

  bool operator==(const Dimension&) const = default;
};

// ---- Reading the property tags of one element ----

// The override properties of a component or stage, as written.
struct Overrides {
  std::optional<double> mass;  // kg
  std::optional<double> cg;    // m
  std::optional<double> cd;
  std::optional<bool> mass_children;
  std::optional<bool> cg_children;
  std::optional<bool> cd_children;
  bool operator==(const Overrides&) const = default;
};

struct PlacedFlag {
  bool value = false;
  std::size_t position = 0;  // among the element children, text not counted
  bool operator==(const PlacedFlag&) const = default;
};

// A mapper's view of one element whose child tags hold its properties. Each property is
// looked up by one or more tags, the preferred first and older spellings after it. A missing
// property is none, silently; a text that is not of the wanted type is none with a warning
// located at the view, and its tags are refused in the read set so that they are kept as
// written. Every tag looked up is noted, found or not. The view borrows everything it is
// given and lives as long as the reading of that one element.
class Values {
 public:
  using Names = std::initializer_list<std::string_view>;

  Values(const document::Element& holder, std::string_view at, std::vector<warning::Warning>& warnings)
      : holder_(holder), at_(at), warnings_(warnings) {}

  const document::Element& holder() const { return holder_; }
  std::string_view at() const { return at_; }

  // The child that holds the property: the first found by the preferred tag, each later alias
  // compared with it.
  const document::Element* element(Names names) const;
  std::optional<std::string> word(Names names) const;
  std::optional<bool> flag(Names names) const;
  std::optional<PlacedFlag> placed_flag(std::string_view tag) const;
  std::optional<double> number(Names names) const;
  std::optional<std::uint32_t> count(Names names) const;
  std::optional<Dimension> dimension(Names names) const;
  Overrides overrides() const;

  void warn_at(std::uint8_t kind, std::string message) const;

 private:
  using NameList = std::span<const std::string_view>;
  const document::Element* element_of(NameList names) const;
  std::optional<bool> flag_of(NameList names) const;
  std::optional<double> number_of(NameList names) const;
  void refuse(NameList names, std::string message) const;

  const document::Element& holder_;
  std::string_view at_;
  std::vector<warning::Warning>& warnings_;
};

}  // namespace qel_io::ork::value

// JSON: {"kind": "stated", "value": 0.8} or {"kind": "automatic", "cached": 0.8 or null}.
QEL_JSON_RULE(qel_io::ork::value::Dimension);
