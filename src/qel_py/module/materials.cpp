// materials(): the ids of the built-in materials table, a new list on every call.
#include "qel_py/module/materials.hpp"

#include "qel_design/materials.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/objects.hpp"

namespace qel_py {

namespace {

// The text before "--" is the signature line that Python's introspection reads from a docstring;
// what follows it is the help text.
const char materials_doc[] =
    "materials()\n--\n\n"
    "The ids of the built-in materials, in table order: the names by which the parts of a Rocket "
    "name their material, such as \"abs\", \"kraft_phenolic\" or \"birch_plywood\". Each density's "
    "source is documented with qel_design::materials.";

// Both parameters go unused: with METH_NOARGS the first is the module and the second is always
// null.
PyObject* materials(PyObject*, PyObject*) {
  return guarded([] {
    // Each table row contributes only its id, converted to a Python string in table order.
    return list_of(qel_design::materials::table(), [](const auto& row) { return new_text(row.id); });
  });
}

// The all-null entry ends the array; PyModule_AddFunctions stops at it.
PyMethodDef materials_methods[] = {
    {"materials", materials, METH_NOARGS, materials_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int add_materials(PyObject* module) { return PyModule_AddFunctions(module, materials_methods); }

}  // namespace qel_py
