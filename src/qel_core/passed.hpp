#pragma once
// A lower component's error held whole inside a higher one's error, which shows its message
// unchanged. The higher error names each such alternative after the component it comes from.

#include <string>
#include <type_traits>
#include <variant>

namespace qel_core {

template <typename E>
struct Passed {
  E error;

  std::string to_string() const { return error.to_string(); }

  friend bool operator==(const Passed&, const Passed&) = default;
};

// Whether `Variant` holds `Passed<E>` among its alternatives.
template <typename Variant, typename E>
inline constexpr bool passes = false;
template <typename... Alternatives, typename E>
inline constexpr bool passes<std::variant<Alternatives...>, E> =
    (std::is_same_v<Alternatives, Passed<E>> || ...);

}  // namespace qel_core
