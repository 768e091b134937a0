/*
 * Turns a `SimError` into the message a user sees. `to_string` visits the variant with `Text`,
 * which has one overload per alternative. Each overload writes the wording given in that
 * alternative's header comment, while the wrapped lower-layer errors supply their own `to_string`.
 * It also gives `DesignFindings` its constructor, which moves the findings behind a shared
 * pointer, and its equality, which compares the findings themselves.
 */
#include "qel_sim/error.hpp"

#include <cstdint>

#include "qel_design/checks.hpp"
#include "qel_text/number.hpp"

namespace qel_sim::error {

SimError::DesignFindings::DesignFindings(std::vector<qel_design::checks::Finding> findings)
    : findings(std::make_shared<const std::vector<qel_design::checks::Finding>>(std::move(findings))) {}

bool operator==(const SimError::DesignFindings& a, const SimError::DesignFindings& b) {
  // Equal when both hold the same pointer (also when both are null); otherwise equal only when
  // both are non-null and the two vectors compare equal element by element.
  return a.findings == b.findings || (a.findings && b.findings && *a.findings == *b.findings);
}

namespace {

using qel_text::number::plain;

std::string outside_domain(std::string_view quantity, double value) {
  return std::string(quantity) + " is outside its domain: " + plain(value);
}

struct Text {
  std::string operator()(const SimError::Domain& e) const { return outside_domain(e.quantity, e.value); }
  std::string operator()(const SimError::Unsupported& e) const {
    return "unsupported: " + std::string(e.what);
  }
  std::string operator()(const SimError::Missing& e) const {
    return std::string(e.what) + ": `" + e.id + "`";
  }
  std::string operator()(const SimError::DesignFindings& e) const {
    std::uint64_t errors = 0;
    const qel_design::checks::Finding* first = nullptr;
    // Only error findings count. For example, findings [warning W, error A, error B] give a count
    // of 2 and A as the first.
    for (const auto& finding : *e.findings) {
      if (!finding.is_error()) continue;
      ++errors;
      if (first == nullptr) first = &finding;
    }
    // With no error finding at all, the message ends in "missing".
    return "the design has " + qel_text::number::integer(errors) + " error finding(s); the first is " +
           (first ? first->to_string() : "missing");
  }
  std::string operator()(const SimError::Design& e) const { return e.error.to_string(); }
  std::string operator()(const SimError::Aero& e) const { return e.error.to_string(); }
  std::string operator()(const SimError::Atmos& e) const { return e.error.to_string(); }
  std::string operator()(const SimError::Core& e) const { return e.error.to_string(); }
  std::string operator()(const SimError::NotFinite& e) const {
    return "the " + std::string(e.quantity) +
           (e.finite_only ? " must be finite, not " : " must be finite and positive, not ") + plain(e.value);
  }
  std::string operator()(const SimError::Integration&) const { return "the integration failed"; }
  std::string operator()(const SimError::Refusal& e) const { return outside_domain(e.quantity, e.value); }
};

}  // namespace

std::string SimError::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel_sim::error
