#include "qel_sim/error.hpp"

#include "qel_text/number.hpp"

namespace qel_sim::error {

namespace {

using qel_text::number::plain;

struct Text {
  std::string operator()(const SimError::Domain& e) const {
    return std::string(e.quantity) + " is outside its domain: " + plain(e.value);
  }
  std::string operator()(const SimError::Unsupported& e) const {
    return "unsupported: " + std::string(e.what);
  }
  std::string operator()(const SimError::Missing& e) const {
    return std::string(e.what) + ": `" + e.id + "`";
  }
  std::string operator()(const SimError::Design& e) const { return e.error.to_string(); }
  std::string operator()(const SimError::Atmos& e) const { return e.error.to_string(); }
  std::string operator()(const SimError::Core& e) const { return e.error.to_string(); }
  std::string operator()(const SimError::NotFinite& e) const {
    return "the " + std::string(e.quantity) +
           (e.finite_only ? " must be finite, not " : " must be finite and positive, not ") +
           plain(e.value);
  }
  std::string operator()(const SimError::Integration&) const { return "the integration failed"; }
};

}  // namespace

std::string SimError::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel_sim::error
