#pragma once
// The Monte Carlo engine's one error. Its own checks have variants of their own; the component
// errors it passes up are held whole and show their own message.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"
#include "qel_design/error.hpp"
#include "qel_motor/error.hpp"
#include "qel_sim/error.hpp"

namespace qel_analysis::error {

class AnalysisError : public qel_core::Alternatives<AnalysisError> {
 public:
  // "{quantity} out of range: {value}"
  struct OutOfRange {
    std::string_view quantity;  // a constant of the program
    double value = 0;
    friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
  };
  // "{quantity}: {given} given, {expected} expected"
  struct CountMismatch {
    std::string_view quantity;
    std::uint64_t given = 0;
    std::uint64_t expected = 0;
    friend bool operator==(const CountMismatch&, const CountMismatch&) = default;
  };
  // "no configuration {id, quoted} in the design"
  struct NoConfiguration {
    std::string id;
    friend bool operator==(const NoConfiguration&, const NoConfiguration&) = default;
  };
  struct Design {
    qel_design::error::DesignError error;
    friend bool operator==(const Design&, const Design&) = default;
  };
  struct Motor {
    qel_motor::error::MotorError error;
    friend bool operator==(const Motor&, const Motor&) = default;
  };
  struct Sim {
    qel_sim::error::SimError error;
    friend bool operator==(const Sim&, const Sim&) = default;
  };

  using Variant = std::variant<OutOfRange, CountMismatch, NoConfiguration, Design, Motor, Sim>;

  // Implicit from each variant, so a variant can be returned where an error is expected.
  template <class V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, AnalysisError>)
  AnalysisError(V&& v) : variant_(std::forward<V>(v)) {}  // NOLINT
  // Implicit, so that QEL_TRY passes every component's error up unchanged.
  AnalysisError(qel_design::error::DesignError e) : variant_(Design{std::move(e)}) {}  // NOLINT
  AnalysisError(qel_motor::error::MotorError e) : variant_(Motor{std::move(e)}) {}     // NOLINT
  AnalysisError(qel_sim::error::SimError e) : variant_(Sim{std::move(e)}) {}           // NOLINT

  const Variant& variant() const noexcept { return variant_; }

  std::string to_string() const;

  friend bool operator==(const AnalysisError&, const AnalysisError&) = default;

 private:
  Variant variant_;
};

}  // namespace qel_analysis::error
