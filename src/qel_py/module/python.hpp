#pragma once
// The interpreter's limited API (3.11 and later) and what the module's parts share.
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030B0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace qel_py {

// The exception type kelvara.qel.QelError (a ValueError), created once per process.
// Returns a borrowed reference, or null with an exception set.
PyObject* qel_error_type();

// The module's execution step.
int _qel(PyObject* module);

}  // namespace qel_py
