// materials(): the ids of the built-in materials table, a new list on every call.
#include "qel_py/module/materials.hpp"

#include "qel_design/materials.hpp"

namespace qel_py {

namespace {

const char materials_doc[] =
    "materials()\n--\n\n"
    "The ids of the built-in materials, in table order: the names by which the parts of a Rocket "
    "name their material, such as \"abs\", \"kraft_phenolic\" or \"birch_plywood\". Each density's "
    "source is documented with qel_design::materials.";

PyObject* materials(PyObject*, PyObject*) {
  const auto rows = qel_design::materials::table();
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(rows.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto id = rows[i].id;
    PyObject* text = PyUnicode_FromStringAndSize(id.data(), static_cast<Py_ssize_t>(id.size()));
    if (text == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    // Steals the reference to text.
    if (PyList_SetItem(list, static_cast<Py_ssize_t>(i), text) < 0) {
      Py_DECREF(list);
      return nullptr;
    }
  }
  return list;
}

PyMethodDef materials_methods[] = {
    {"materials", materials, METH_NOARGS, materials_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int add_materials(PyObject* module) { return PyModule_AddFunctions(module, materials_methods); }

}  // namespace qel_py
