#pragma once
// The module function materials(): the ids of the built-in materials.
#include "qel_py/module/python.hpp"

namespace qel_py {

// Adds the function "materials" to the module; 0, or -1 with an exception set.
int add_materials(PyObject* module);

}  // namespace qel_py
