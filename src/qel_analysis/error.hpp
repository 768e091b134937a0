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
#include "qel_core/passed.hpp"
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
  using Design = qel_core::Passed<qel_design::error::DesignError>;
  using Motor = qel_core::Passed<qel_motor::error::MotorError>;
  using Sim = qel_core::Passed<qel_sim::error::SimError>;

  using Variant = std::variant<OutOfRange, CountMismatch, NoConfiguration, Design, Motor, Sim>;

  // Implicit from each variant, so a variant can be returned where an error is expected.
  template <class V>
    requires std::is_constructible_v<Variant, V&&> &&
             (!std::is_same_v<std::remove_cvref_t<V>, AnalysisError>) &&
             (!qel_core::passes<Variant, std::remove_cvref_t<V>>)
  AnalysisError(V&& v) : variant_(std::forward<V>(v)) {}  // NOLINT
  // Implicit, so that QEL_TRY passes every component's error up unchanged.
  template <class E>
    requires qel_core::passes<Variant, E>
  AnalysisError(E e) : variant_(qel_core::Passed<E>{std::move(e)}) {}  // NOLINT

  const Variant& variant() const noexcept { return variant_; }

  std::string to_string() const;

  friend bool operator==(const AnalysisError&, const AnalysisError&) = default;

 private:
  Variant variant_;
};

}  // namespace qel_analysis::error
