/*
 * Turns an AnalysisError into its message by visiting the variant with one overload per
 * alternative. The engine's own checks format their fields here, and a passed-up component error
 * gives its own text.
 */
#include "qel_analysis/error.hpp"

#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"

namespace qel_analysis::error {

namespace {

struct Text {
  std::string operator()(const AnalysisError::OutOfRange& e) const {
    return std::string(e.quantity) + " out of range: " + qel_text::number::plain(e.value);
  }
  std::string operator()(const AnalysisError::CountMismatch& e) const {
    return std::string(e.quantity) + ": " + qel_text::number::integer(e.given) + " given, " +
           qel_text::number::integer(e.expected) + " expected";
  }
  std::string operator()(const AnalysisError::NoConfiguration& e) const {
    return "no configuration " + qel_text::quote::quoted(e.id) + " in the design";
  }
  // One template covers every Passed alternative, so the design, motor and simulation errors need
  // no overload each.
  template <class E>
  std::string operator()(const qel_core::Passed<E>& e) const {
    return e.to_string();
  }
};

}  // namespace

std::string AnalysisError::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel_analysis::error
