#pragma once
// The module's kelvara.qel.Motor class.
#include "qel_py/module/python.hpp"

namespace qel_py::rocket {

// The type object, made once per process; borrowed, or null with an exception set.
PyObject* motor_type();

}  // namespace qel_py::rocket
