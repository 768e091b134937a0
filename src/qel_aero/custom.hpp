#pragma once
// A user drag model: zero-lift drag from outside the built-in build-up (the Python drag
// function is one). Shared by std::shared_ptr<const DragModel> and called from any thread, so an
// implementation must be safe to share between threads.
#include <expected>
#include <string>

#include "qel_aero/drag.hpp"
#include "qel_aero/error.hpp"
#include "qel_aero/model.hpp"

namespace qel_aero::custom {

// What a drag query hands a user drag model; valid only during the call.
struct DragQuery {
  const model::Flow& flow;
  const drag::DragConditions& conditions;  // the thrusting flag among them
  const model::AeroModel& model;
};

class DragModel {
 public:
  virtual ~DragModel() = default;

  // A description for debugging.
  virtual std::string debug_description() const = 0;
  // The zero-lift drag coefficient on the model's reference area.
  virtual std::expected<double, error::AeroError> zero_lift_drag(const DragQuery& query) const = 0;
};

}  // namespace qel_aero::custom
