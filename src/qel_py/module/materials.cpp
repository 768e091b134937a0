// materials(): the ids of the built-in materials table, a new list on every call.
#include "qel_py/module/materials.hpp"

#include "qel_design/materials.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/objects.hpp"

namespace qel_py {

namespace {

const char materials_doc[] =
    "materials()\n--\n\n"
    "The ids of the built-in materials, in table order: the names by which the parts of a Rocket "
    "name their material, such as \"abs\", \"kraft_phenolic\" or \"birch_plywood\". Each density's "
    "source is documented with qel_design::materials.";

PyObject* materials(PyObject*, PyObject*) {
  return guarded([]() -> PyObject* {
    const auto rows = qel_design::materials::table();
    const Ref list(PyList_New(static_cast<Py_ssize_t>(rows.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      PyObject* text = new_text(rows[i].id);
      // PyList_SetItem takes the reference to text, also when it fails.
      if (text == nullptr || PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), text) < 0) return nullptr;
    }
    return Py_NewRef(list.get());
  });
}

PyMethodDef materials_methods[] = {
    {"materials", materials, METH_NOARGS, materials_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int add_materials(PyObject* module) { return PyModule_AddFunctions(module, materials_methods); }

}  // namespace qel_py
