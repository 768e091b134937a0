#pragma once
// The one error of the aerodynamics. Errors of the design model and the numerical core are
// carried whole and show their own message.
#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"
#include "qel_core/error.hpp"
#include "qel_design/error.hpp"

namespace qel_aero::error {

class AeroError;

// "{quantity} is outside its domain: {value}"
struct Domain {
  std::string_view quantity;  // a constant of the program
  double value = 0;
  friend bool operator==(const Domain&, const Domain&) = default;
};
// "Mach {mach} is outside {model}'s range [0, {limit})"
struct MachRange {
  double mach = 0;
  std::string_view model;  // a constant of the program
  double limit = 0;
  friend bool operator==(const MachRange&, const MachRange&) = default;
};
// "no aerodynamic model: {text}"
struct Unmodelled {
  std::string text;
  friend bool operator==(const Unmodelled&, const Unmodelled&) = default;
};
// "inconsistent layout: {text}"
struct Layout {
  std::string text;
  friend bool operator==(const Layout&, const Layout&) = default;
};
// "{id}: {inner}": the component or stage at fault, named by the model's build.
struct Context {
  std::string id;
  std::shared_ptr<const AeroError> inner;  // never null
  bool operator==(const Context& other) const;
};
// "drag model: {inner}": the failure of a user drag model.
struct DragModel {
  std::shared_ptr<const AeroError> inner;  // never null
  bool operator==(const DragModel& other) const;
};
// The design error's own message.
struct Design {
  qel_design::error::DesignError error;
  friend bool operator==(const Design&, const Design&) = default;
};
// "CSV line {line}: {text}"; line 0 when the text has no rows at all.
struct Csv {
  std::uint64_t line = 0;
  std::string text;
  friend bool operator==(const Csv&, const Csv&) = default;
};
// The core error's own message.
struct Core {
  qel_core::error::CoreError error;
  friend bool operator==(const Core&, const Core&) = default;
};

class AeroError : public qel_core::Alternatives<AeroError> {
 public:
  using Variant = std::variant<Domain, MachRange, Unmodelled, Layout, Context, DragModel, Design, Csv, Core>;

  // Implicit from each variant, so a variant can be returned where an error is expected.
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, AeroError>) &&
             (!std::is_same_v<std::remove_cvref_t<T>, qel_core::error::CoreError>) &&
             (!std::is_same_v<std::remove_cvref_t<T>, qel_design::error::DesignError>)
  AeroError(T&& variant) : variant_(std::forward<T>(variant)) {}
  // Implicit, so that QEL_TRY passes the lower layers' errors up unchanged.
  AeroError(qel_core::error::CoreError e) : variant_(Core{std::move(e)}) {}
  AeroError(qel_design::error::DesignError e) : variant_(Design{std::move(e)}) {}

  static AeroError domain(std::string_view quantity, double value) { return Domain{quantity, value}; }
  static AeroError mach_range(double mach, std::string_view model, double limit) {
    return MachRange{mach, model, limit};
  }
  static AeroError unmodelled(std::string text) { return Unmodelled{std::move(text)}; }
  static AeroError layout(std::string text) { return Layout{std::move(text)}; }
  static AeroError context(std::string id, AeroError inner) {
    return Context{std::move(id), std::make_shared<const AeroError>(std::move(inner))};
  }
  static AeroError drag_model(AeroError inner) {
    return DragModel{std::make_shared<const AeroError>(std::move(inner))};
  }
  static AeroError csv(std::uint64_t line, std::string text) { return Csv{line, std::move(text)}; }

  const Variant& variant() const noexcept { return variant_; }

  std::string to_string() const;

  friend bool operator==(const AeroError&, const AeroError&) = default;

 private:
  Variant variant_;
};

// The checks that most aerodynamic constructors make of their numbers.
inline bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }
inline bool finite_non_negative(double v) { return std::isfinite(v) && v >= 0.0; }

// The Domain error of `quantity` with `value` unless `ok`.
inline std::expected<void, AeroError> require(bool ok, std::string_view quantity, double value) {
  if (ok) return {};
  return std::unexpected(AeroError::domain(quantity, value));
}

}  // namespace qel_aero::error
