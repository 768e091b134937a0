#pragma once
// Property values of an OpenRocket file: a quantity the file states, or leaves to be worked
// out from the neighbouring parts.
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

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

  bool operator==(const Dimension&) const = default;
};

}  // namespace qel_io::ork::value

// JSON: {"kind": "stated", "value": 0.8} or {"kind": "automatic", "cached": 0.8 or null}.
QEL_JSON_RULE(qel_io::ork::value::Dimension);
