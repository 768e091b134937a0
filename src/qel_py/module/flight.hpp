#pragma once
// The module's kelvara.qel.flight classes: Environment and DragTable.
#include "qel_py/module/python.hpp"

namespace qel_py::flight {

// The type objects, made once per process; borrowed, or null with an exception set.
PyObject* environment_type();
PyObject* drag_table_type();

// 1 when the object can be called; else 0 with QelError "`{name}` must be a function, and is
// not callable" set.
int callable(const char* name, PyObject* object);

}  // namespace qel_py::flight
