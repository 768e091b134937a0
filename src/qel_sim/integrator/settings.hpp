#pragma once
// How a trajectory is integrated, apart from the integrator, for the settings that hold it.
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"
#include "qel_sim/error.hpp"

namespace qel_sim::integrator {

using error::SimError;

// Fixed classical Runge–Kutta steps, or adaptive Dormand–Prince steps whose tolerances apply
// to every state component alike.
class IntegratorSettings : public qel_core::Alternatives<IntegratorSettings> {
 public:
  struct Fixed {
    double step_s = 0;
    friend bool operator==(const Fixed&, const Fixed&) = default;
  };
  struct Adaptive {
    double relative_tolerance = 0;
    double absolute_tolerance = 0;
    std::optional<double> initial_step_s;
    std::optional<double> max_step_s;
    friend bool operator==(const Adaptive&, const Adaptive&) = default;
  };

  using Variant = std::variant<Fixed, Adaptive>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&> &&
             (!std::is_same_v<std::remove_cvref_t<V>, IntegratorSettings>)
  IntegratorSettings(V&& v) : variant_(std::forward<V>(v)) {}

  static IntegratorSettings fixed(double step_s) { return Fixed{step_s}; }
  static IntegratorSettings adaptive(double relative_tolerance, double absolute_tolerance,
                                     std::optional<double> initial_step_s = std::nullopt,
                                     std::optional<double> max_step_s = std::nullopt) {
    return Adaptive{relative_tolerance, absolute_tolerance, initial_step_s, max_step_s};
  }

  // Every step and tolerance must be finite and positive; the first that is not is named
  // ("RK4 step", "relative tolerance", "absolute tolerance", "initial step", "maximum step").
  std::expected<void, SimError> check() const;

  const Variant& variant() const { return variant_; }

  friend bool operator==(const IntegratorSettings&, const IntegratorSettings&) = default;

 private:
  Variant variant_;
};

}  // namespace qel_sim::integrator
