/*
 * Builds each AeroError alternative's message by visiting its variant with one overload per
 * alternative, and gives the two alternatives that hold a shared inner error their equality.
 * Context and DragModel embed the inner error's own text, so nested contexts read as ids joined by
 * colons before the innermost message.
 */
#include "qel_aero/error.hpp"

#include "qel_text/number.hpp"

namespace qel_aero::error {

namespace {

// Equal when both point to one object or both are null; unequal when only one is null; otherwise
// the pointed-to errors are compared by value.
bool same_inner(const std::shared_ptr<const AeroError>& a, const std::shared_ptr<const AeroError>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

// A null inner gives empty text, so a message is still built around it.
std::string inner_text(const std::shared_ptr<const AeroError>& inner) {
  return inner ? inner->to_string() : std::string();
}

struct Text {
  std::string operator()(const Domain& e) const {
    return std::string(e.quantity) + " is outside its domain: " + qel_text::number::plain(e.value);
  }
  std::string operator()(const MachRange& e) const {
    return "Mach " + qel_text::number::plain(e.mach) + " is outside " + std::string(e.model) +
           "'s range [0, " + qel_text::number::plain(e.limit) + ")";
  }
  std::string operator()(const Unmodelled& e) const { return "no aerodynamic model: " + e.text; }
  std::string operator()(const Layout& e) const { return "inconsistent layout: " + e.text; }
  std::string operator()(const Context& e) const { return e.id + ": " + inner_text(e.inner); }
  std::string operator()(const DragModel& e) const { return "drag model: " + inner_text(e.inner); }
  std::string operator()(const Design& e) const { return e.error.to_string(); }
  std::string operator()(const Csv& e) const {
    return "CSV line " + qel_text::number::integer(e.line) + ": " + e.text;
  }
  std::string operator()(const Core& e) const { return e.error.to_string(); }
};

}  // namespace

bool Context::operator==(const Context& other) const {
  return id == other.id && same_inner(inner, other.inner);
}

bool DragModel::operator==(const DragModel& other) const { return same_inner(inner, other.inner); }

std::string AeroError::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel_aero::error
