#pragma once
// The module's kelvara.qel.DragTable class.
#include "qel_py/module/python.hpp"

namespace qel_py::flight {

// The type object, made once per process; borrowed, or null with an exception set.
PyObject* drag_table_type();

}  // namespace qel_py::flight
