#pragma once
// The module's private test hook.
#include "qel_py/module/python.hpp"

namespace qel_py {

// Adds the function "_test_hook"; 0, or -1 with an exception set.
int add_test_hook(PyObject* module);

}  // namespace qel_py
