/*
 * Builds the message text of a DesignError by visiting its variant with one overload per
 * alternative. It also gives Within value equality, since its inner error sits behind a shared
 * pointer. Within prints its id followed by the inner error's own full text, so nested errors read
 * as a chain of ids.
 */
#include "qel_design/error.hpp"

#include "qel_text/number.hpp"

namespace qel_design::error {

bool Within::operator==(const Within& other) const {
  if (id != other.id) return false;
  // The same pointer, both null included, counts as equal without comparing the pointees.
  if (inner == other.inner) return true;
  if (!inner || !other.inner) return false;
  // Two distinct non-null pointers are compared by the errors they point at.
  return *inner == *other.inner;
}

namespace {

struct Text {
  std::string operator()(const Domain& e) const {
    return e.label + " is outside its domain: " + qel_text::number::plain(e.value);
  }
  std::string operator()(const Geometry& e) const { return "inconsistent geometry: " + e.message; }
  std::string operator()(const Inertia& e) const { return "unphysical inertia: " + e.message; }
  std::string operator()(const MaterialKind& e) const {
    return e.part + " needs a " + e.needed + " material, but " + e.material_name + " is a " + e.actual +
           " material";
  }
  std::string operator()(const Tree& e) const { return e.id + ": " + e.message; }
  std::string operator()(const Within& e) const {
    // A null inner error yields just "id: ".
    return e.id + ": " + (e.inner ? e.inner->to_string() : std::string());
  }
  std::string operator()(const Ids& e) const {
    return "ids must be unique and non-empty, but `" + e.id + "` is not";
  }
  std::string operator()(const NotFound& e) const { return "no " + e.what + " has the id `" + e.id + "`"; }
  std::string operator()(const Core& e) const { return e.error.to_string(); }
};

}  // namespace

std::string DesignError::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel_design::error
