#pragma once
// The module's kelvara.qel.Environment class.
#include "qel_py/module/python.hpp"
#include "qel_sim/environment.hpp"

namespace qel_py::flight {

// The type object, made once per process; borrowed, or null with an exception set.
PyObject* environment_type();

// What an Environment object holds.
struct EnvironmentValue {
  qel_sim::environment::Environment environment;
  PyObject* wind = nullptr;  // a Python wind function, or null; owned
};

}  // namespace qel_py::flight
