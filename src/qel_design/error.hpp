#pragma once
// The one error of the rocket design model. Every fallible operation of the design model
// returns its value or a DesignError; the text of an error is its message.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"
#include "qel_core/error.hpp"

namespace qel_design::error {

class DesignError;

// "{label} is outside its domain: {value}", the value in plain decimal.
struct Domain {
  std::string label;
  double value = 0.0;
  bool operator==(const Domain&) const = default;
};

// "inconsistent geometry: {message}".
struct Geometry {
  std::string message;
  bool operator==(const Geometry&) const = default;
};

// "unphysical inertia: {message}".
struct Inertia {
  std::string message;
  bool operator==(const Inertia&) const = default;
};

// "{part} needs a {needed} material, but {material_name} is a {actual} material".
// The kinds are "bulk", "surface" or "line".
struct MaterialKind {
  std::string material_name;
  std::string part;
  std::string needed;
  std::string actual;
  bool operator==(const MaterialKind&) const = default;
};

// "{id}: {message}": a fault of the tree's structure at a component or stage.
struct Tree {
  std::string id;
  std::string message;
  bool operator==(const Tree&) const = default;
};

// "{id}: {inner}": an error raised while handling the component or stage `id`, kept whole.
struct Within {
  std::string id;
  std::shared_ptr<const DesignError> inner;  // never null
  bool operator==(const Within& other) const;
};

// "ids must be unique and non-empty, but `{id}` is not".
struct Ids {
  std::string id;
  bool operator==(const Ids&) const = default;
};

// "no {what} has the id `{id}`".
struct NotFound {
  std::string what;
  std::string id;
  bool operator==(const NotFound&) const = default;
};

// A failure of the numerical core (a quadrature), shown with the core error's own message.
struct Core {
  qel_core::error::CoreError error;
  bool operator==(const Core&) const = default;
};

class DesignError : public qel_core::Alternatives<DesignError> {
 public:
  using Variant = std::variant<Domain, Geometry, Inertia, MaterialKind, Tree, Within, Ids, NotFound, Core>;

  // Implicit from each variant, so a variant can be returned where an error is expected.
  template <class T>
    requires std::is_constructible_v<Variant, T&&> &&
             (!std::is_same_v<std::remove_cvref_t<T>, qel_core::error::CoreError>)
  DesignError(T&& variant) : variant_(std::forward<T>(variant)) {}
  // Implicit, so that QEL_TRY passes a core error up as a design error.
  DesignError(qel_core::error::CoreError core) : variant_(Core{std::move(core)}) {}

  static DesignError domain(std::string label, double value) { return Domain{std::move(label), value}; }
  static DesignError geometry(std::string message) { return Geometry{std::move(message)}; }
  static DesignError inertia(std::string message) { return Inertia{std::move(message)}; }
  static DesignError material_kind(std::string material_name, std::string part, std::string needed,
                                   std::string actual) {
    return MaterialKind{std::move(material_name), std::move(part), std::move(needed), std::move(actual)};
  }
  static DesignError tree(std::string id, std::string message) {
    return Tree{std::move(id), std::move(message)};
  }
  static DesignError within(std::string id, DesignError inner) {
    return Within{std::move(id), std::make_shared<const DesignError>(std::move(inner))};
  }
  static DesignError ids(std::string id) { return Ids{std::move(id)}; }
  static DesignError not_found(std::string what, std::string id) {
    return NotFound{std::move(what), std::move(id)};
  }

  const Variant& variant() const noexcept { return variant_; }

  std::string to_string() const;

  bool operator==(const DesignError&) const = default;

 private:
  Variant variant_;
};

}  // namespace qel_design::error
