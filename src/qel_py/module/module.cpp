// The native module kelvara.qel._qel: its definition, the one execution step, QelError.
#include "qel_py/module/drag_table.hpp"
#include "qel_py/module/environment.hpp"
#include "qel_py/module/flight.hpp"
#include "qel_py/module/materials.hpp"
#include "qel_py/module/montecarlo.hpp"
#include "qel_py/module/motor.hpp"
#include "qel_py/module/python.hpp"
#include "qel_py/module/rocket.hpp"
#include "qel_py/module/testing.hpp"

namespace qel_py {

namespace {

const char qel_error_doc[] =
    "An error from Kelvara QEL: an input out of its domain, a part out of order, a motor or "
    "material that isn't there, or a flight that failed. The message is the library's.";

const char module_doc[] =
    "The native module kelvara.qel._qel of the package kelvara.qel; the package's __init__ "
    "re-exports it.";

}  // namespace

// The static holds a strong reference for the process's life, so every module instance shares one
// QelError. If creation fails, null is returned with the exception set, and the next call tries
// again.
PyObject* qel_error_type() {
  // Created once per process and kept; the interpreter lock guards the creation.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    // QelError derives from ValueError, so `except ValueError` also catches it.
    type = PyErr_NewExceptionWithDoc("kelvara.qel.QelError", qel_error_doc, PyExc_ValueError, nullptr);
  }
  return type;
}

// This runs as the module's Py_mod_exec step. Each failure returns -1 with the exception set,
// leaving the module only partly filled.
int _qel(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "the execution step needs a module object");
    return -1;
  }
  PyObject* error_type = qel_error_type();
  if (error_type == nullptr) return -1;
  // PyModule_AddObjectRef adds its own reference, so the static one is left intact.
  if (PyModule_AddObjectRef(module, "QelError", error_type) < 0) return -1;
  if (PyModule_AddStringConstant(module, "__version__", "0.1.0") < 0) return -1;
  if (add_materials(module) < 0) return -1;
  if (add_test_hook(module) < 0) return -1;
  // The classes in their fixed order; a failure leaves the later ones out.
  const struct {
    const char* name;
    PyObject* (*type)();
  } classes[] = {
      {"Environment", flight::environment_type}, {"Motor", rocket::motor_type},
      {"Rocket", rocket::rocket_type},           {"DragTable", flight::drag_table_type},
      {"Flight", flight::flight_type},           {"MonteCarlo", montecarlo::montecarlo_type},
  };
  for (const auto& entry : classes) {
    PyObject* type = entry.type();
    // Each *_type() returns a borrowed type, so the module takes its own reference here.
    if (type == nullptr || PyModule_AddObjectRef(module, entry.name, type) < 0) return -1;
  }
  return 0;
}

namespace {

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&_qel)},
    {0, nullptr},
};

// Multi-phase initialisation: m_size 0 means no per-module state, and the module is filled only by
// the exec slot.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_qel", module_doc, 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace qel_py

// The import system finds the module by the exported name PyInit_ followed by the module name
// "_qel".
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__qel() {
  return PyModuleDef_Init(&qel_py::module_def);
}
