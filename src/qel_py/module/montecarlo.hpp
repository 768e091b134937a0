#pragma once
// The module's kelvara.qel.MonteCarlo class.
#include "qel_py/module/python.hpp"

namespace qel_py::montecarlo {

// The type object, made once per process; borrowed, or null with an exception set.
PyObject* montecarlo_type();

}  // namespace qel_py::montecarlo
