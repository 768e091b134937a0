#pragma once
// The one error of the facade. Its own checks have variants of their own; every component error
// it passes up is held whole and shows its own message, with nothing added before it.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_aero/error.hpp"
#include "qel_atmos/error.hpp"
#include "qel_core/alternatives.hpp"
#include "qel_core/error.hpp"
#include "qel_core/passed.hpp"
#include "qel_design/checks.hpp"
#include "qel_design/error.hpp"
#include "qel_motor/error.hpp"
#include "qel_sim/error.hpp"

namespace qel::error {

// Why the part-by-part builder refused a part.
enum class Order : std::uint8_t {
  NoseFirst,
  TransitionNeedsBody,
  NeedsBodyTube,
  MotorTubeTaken,
  MotorNeedsTube,
  FromDesign,
};
std::string_view to_string(Order order);

class Error : public qel_core::Alternatives<Error> {
 public:
  // "{quantity} is {value}, outside its domain"
  struct Domain {
    std::string_view quantity;  // a constant of the program, with its unit
    double value = 0;
    friend bool operator==(const Domain&, const Domain&) = default;
  };
  // "no built-in material `{name}` (`qel_design::materials` lists them)"
  struct UnknownMaterial {
    std::string name;
    friend bool operator==(const UnknownMaterial&, const UnknownMaterial&) = default;
  };
  // "no motor with a bundled thrust curve matches `{name}`"
  struct NoCatalogMatch {
    std::string name;
    friend bool operator==(const NoCatalogMatch&, const NoCatalogMatch&) = default;
  };
  // "`{name}` matches several motors: {motors joined by ", "}", each "{designation} ({maker})"
  struct AmbiguousCatalogMatch {
    std::string name;
    std::vector<std::string> motors;
    friend bool operator==(const AmbiguousCatalogMatch&, const AmbiguousCatalogMatch&) = default;
  };
  // "a motor needs a designation"
  struct NoDesignation {
    friend bool operator==(const NoDesignation&, const NoDesignation&) = default;
  };
  // "the motor file holds {count} motors, not one"
  struct MotorCount {
    std::uint64_t count = 0;
    friend bool operator==(const MotorCount&, const MotorCount&) = default;
  };
  // "the rocket has no motor; give it one with `Rocket::set_motor`"
  struct NoMotor {
    friend bool operator==(const NoMotor&, const NoMotor&) = default;
  };
  // "the design has no configuration `{id}`"
  struct UnknownConfiguration {
    std::string id;
    friend bool operator==(const UnknownConfiguration&, const UnknownConfiguration&) = default;
  };
  // "the design's checks found {count} finding(s), errors among them; the first error is {first}"
  // The count is of every finding, warnings included; "missing" stands for a list without errors.
  struct DesignChecks {
    std::vector<qel_design::checks::Finding> findings;
    friend bool operator==(const DesignChecks&, const DesignChecks&) = default;
  };
  using Design = qel_core::Passed<qel_design::error::DesignError>;
  using Motor = qel_core::Passed<qel_motor::error::MotorError>;
  using Sim = qel_core::Passed<qel_sim::error::SimError>;
  using Aero = qel_core::Passed<qel_aero::error::AeroError>;
  using Atmos = qel_core::Passed<qel_atmos::error::AtmosError>;
  using Core = qel_core::Passed<qel_core::error::CoreError>;

  using Variant = std::variant<Domain, Order, UnknownMaterial, NoCatalogMatch, AmbiguousCatalogMatch,
                               NoDesignation, MotorCount, NoMotor, UnknownConfiguration, DesignChecks, Design,
                               Motor, Sim, Aero, Atmos, Core>;

  // Implicit from each variant, so a variant can be returned where an error is expected.
  template <class V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Error>) &&
             (!qel_core::passes<Variant, std::remove_cvref_t<V>>)
  Error(V&& v) : variant_(std::forward<V>(v)) {}  // NOLINT
  // Implicit, so that QEL_TRY passes every component's error up unchanged.
  template <class E>
    requires qel_core::passes<Variant, E>
  Error(E e) : variant_(qel_core::Passed<E>{std::move(e)}) {}  // NOLINT

  static Error domain(std::string_view quantity, double value) { return Domain{quantity, value}; }

  const Variant& variant() const noexcept { return variant_; }

  std::string to_string() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Variant variant_;
};

}  // namespace qel::error
