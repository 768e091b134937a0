#pragma once
// The module's kelvara.qel.flight classes: Environment, DragTable and Flight.
#include <memory>

#include "qel/flight.hpp"
#include "qel_py/module/models.hpp"
#include "qel_py/module/python.hpp"

namespace qel_py::flight {

// The type objects, made once per process; borrowed, or null with an exception set.
PyObject* environment_type();
PyObject* drag_table_type();
PyObject* flight_type();

// Sets the builder's drag source: the Python function `drag` (bound to `raised`), else the
// DragTable object `drag_table`, else none (either may be null). False with QelError set when
// `drag` can't be called or both are given.
bool with_drag(qel::flight::FlightBuilder& builder, PyObject* drag_table, PyObject* drag,
               const std::shared_ptr<models::Raised>& raised);

// 1 when the object can be called; else 0 with QelError "`{name}` must be a function, and is
// not callable" set.
int callable(const char* name, PyObject* object);

}  // namespace qel_py::flight
