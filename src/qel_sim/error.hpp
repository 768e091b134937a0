#pragma once
// The one error of the flight simulation. Errors of the layers below are carried whole and
// show their own message; a user sees only the message.
#include <memory>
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
#include "qel_design/error.hpp"

namespace qel_design::checks {
class Finding;
}
namespace qel_sim::integrator {
struct IntegrationFailure;
}

namespace qel_sim::error {

class SimError : public qel_core::Alternatives<SimError> {
 public:
  // "{quantity} is outside its domain: {value}"
  struct Domain {
    double value = 0;
    std::string_view quantity;  // a constant of the program
    friend bool operator==(const Domain&, const Domain&) = default;
  };
  // "unsupported: {what}"
  struct Unsupported {
    std::string_view what;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  // "{what}: `{id}`"
  struct Missing {
    std::string_view what;
    std::string id;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  // "the design has {count of error findings} error finding(s); the first is {its debug text}"
  // The findings stay behind a pointer, so that this header need not know what a finding is.
  struct DesignFindings {
    explicit DesignFindings(std::vector<qel_design::checks::Finding> findings);
    std::shared_ptr<const std::vector<qel_design::checks::Finding>> findings;  // never null
    // Equal when the findings are.
    friend bool operator==(const DesignFindings&, const DesignFindings&);
  };
  struct Design {
    qel_design::error::DesignError error;
    friend bool operator==(const Design&, const Design&) = default;
  };
  struct Aero {
    qel_aero::error::AeroError error;
    friend bool operator==(const Aero&, const Aero&) = default;
  };
  struct Atmos {
    qel_atmos::error::AtmosError error;
    friend bool operator==(const Atmos&, const Atmos&) = default;
  };
  struct Core {
    qel_core::error::CoreError error;
    friend bool operator==(const Core&, const Core&) = default;
  };
  // "the {quantity} must be finite, not {value}" when finite_only is set, else
  // "the {quantity} must be finite and positive, not {value}"
  struct NotFinite {
    bool finite_only = false;
    double value = 0;
    std::string_view quantity;
    friend bool operator==(const NotFinite&, const NotFinite&) = default;
  };
  // "the integration failed"; the failure record stays inside, unshown.
  struct Integration {
    std::shared_ptr<const integrator::IntegrationFailure> failure;
    friend bool operator==(const Integration&, const Integration&) = default;
  };
  // "{quantity} is outside its domain: {value}", the words of `Domain`: the flight as asked for
  // can't be flown, and the quantity names, in brackets, the rule it breaks. A value of its own
  // kind so that a caller can tell a refused flight from a quantity out of range.
  struct Refusal {
    double value = 0;
    std::string_view quantity;  // a constant of the program
    friend bool operator==(const Refusal&, const Refusal&) = default;
  };

  using Variant = std::variant<Domain, Unsupported, Missing, DesignFindings, Design, Aero, Atmos, Core,
                               NotFinite, Integration, Refusal>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, SimError>) &&
             (!std::is_same_v<std::remove_cvref_t<V>, qel_core::error::CoreError>) &&
             (!std::is_same_v<std::remove_cvref_t<V>, qel_atmos::error::AtmosError>) &&
             (!std::is_same_v<std::remove_cvref_t<V>, qel_design::error::DesignError>) &&
             (!std::is_same_v<std::remove_cvref_t<V>, qel_aero::error::AeroError>)
  SimError(V&& v) : variant_(std::forward<V>(v)) {}

  // Implicit, so that QEL_TRY passes the lower layers' errors up unchanged.
  SimError(qel_core::error::CoreError e) : variant_(Core{std::move(e)}) {}
  SimError(qel_atmos::error::AtmosError e) : variant_(Atmos{std::move(e)}) {}
  SimError(qel_design::error::DesignError e) : variant_(Design{std::move(e)}) {}
  SimError(qel_aero::error::AeroError e) : variant_(Aero{std::move(e)}) {}

  static SimError domain(std::string_view quantity, double value) { return Domain{value, quantity}; }
  static SimError refusal(std::string_view quantity, double value) { return Refusal{value, quantity}; }
  static SimError not_finite(std::string_view quantity, double value, bool finite_only) {
    return NotFinite{finite_only, value, quantity};
  }
  static SimError missing(std::string_view what, std::string id) { return Missing{what, std::move(id)}; }

  const Variant& variant() const { return variant_; }

  std::string to_string() const;

  friend bool operator==(const SimError&, const SimError&) = default;

 private:
  Variant variant_;
};

}  // namespace qel_sim::error
