#pragma once
// The tagged unions of the library keep their alternatives in a private std::variant and show it
// through variant(); this base gives them the shared queries on it.

#include <variant>

namespace qel_core {

template <typename Self>
class Alternatives {
 public:
  template <typename V>
  bool is() const noexcept {
    return std::holds_alternative<V>(self().variant());
  }
  template <typename V>
  const V* as() const noexcept {
    return std::get_if<V>(&self().variant());
  }

  friend bool operator==(const Alternatives&, const Alternatives&) = default;

 private:
  const Self& self() const noexcept { return static_cast<const Self&>(*this); }
};

}  // namespace qel_core
