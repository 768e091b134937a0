// kelvara.qel.DragTable: a zero-lift drag table against Mach number.
#include "qel_py/module/drag_table.hpp"

#include <string>
#include <type_traits>
#include <vector>

#include "qel_aero/table.hpp"
#include "qel_py/file.hpp"
#include "qel_py/flight.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/objects.hpp"

namespace qel_py::flight {

namespace {

using qel_aero::table::DragTable;

// The text before "\n--\n\n" is the signature Python shows for the type, and the rest is its
// docstring.
const char drag_table_doc[] =
    "DragTable(power_off, power_on=None, *, reference_diameter_m=None)\n--\n\n"
    "A zero-lift drag coefficient C_D0 against Mach number, flown in place of the built-in drag\n"
    "(Flight(..., drag_table=...)), as RocketPy's power_off_drag and power_on_drag are.\n\n"
    "Each curve is a sequence of (mach, cd) rows with increasing Mach numbers. The power-on curve\n"
    "is flown while a motor thrusts and the power-off curve the rest of the time, or all of it\n"
    "when there is no power-on curve. Between rows the coefficient is interpolated linearly;\n"
    "past the ends it holds the end values.\n\n"
    "The coefficients are on the rocket's reference area, a circle of its largest body\n"
    "diameter, unless `reference_diameter_m` names another; they are then rescaled by the ratio\n"
    "of the two areas. Only the drag is replaced: normal force, centre of pressure and damping\n"
    "stay the built-in ones.\n\n"
    "from_csv reads each curve from a CSV file of two columns, Mach number and C_D0, under an\n"
    "optional header row, as RocketPy's drag files are.";

const char from_csv_doc[] =
    "from_csv(power_off, power_on=None, *, reference_diameter_m=None)\n--\n\n"
    "A table read from CSV files: `power_off`'s path, and optionally `power_on`'s.";

// "$self" marks the bound instance in the signature, so the signature Python shows starts at mach.
const char cd0_doc[] =
    "cd0($self, mach, *, thrusting=False)\n--\n\n"
    "`C_D0` at `mach`, from the power-on curve when `thrusting` and the table has one, on the\n"
    "table's own reference diameter.";

PyObject* drag_table_type_cell = nullptr;

// Rows of floats from a sequence of sequences; a str is no sequence of rows.
std::optional<std::vector<Row>> to_rows(Argument argument, PyObject* object) {
  // A str is itself a sequence, so it is refused first; otherwise "0.3" would be read as rows of
  // characters.
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    return refuse(argument, "a sequence of (mach, cd) rows", object);
  }
  const Py_ssize_t count = PySequence_Size(object);
  // A negative size means Python has already set the exception.
  if (count < 0) return std::nullopt;
  // The rows are sized up front and filled in place. Their lengths are not checked here, so that
  // curve can name a row of the wrong length.
  std::vector<Row> rows(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    const Ref row(PySequence_GetItem(object, i));
    if (!row) return std::nullopt;
    if (PyUnicode_Check(row.get()) || !PySequence_Check(row.get())) {
      return refuse(argument, "rows that are sequences", row.get());
    }
    const Py_ssize_t values = PySequence_Size(row.get());
    if (values < 0) return std::nullopt;
    rows[static_cast<std::size_t>(i)].reserve(static_cast<std::size_t>(values));
    for (Py_ssize_t j = 0; j < values; ++j) {
      const Ref item(PySequence_GetItem(row.get(), j));
      if (!item) return std::nullopt;
      // Each value must convert to a real number, and a refusal names the argument and says that
      // rows of real numbers are wanted.
      const auto value = to_double(argument, item.get(), "rows of real numbers");
      if (!value) return std::nullopt;
      rows[static_cast<std::size_t>(i)].push_back(*value);
    }
  }
  return rows;
}

// One CSV file's curve: the power-off curve of a table read from its text alone.
std::expected<qel_core::interp::Table1D, std::string> csv_curve(const std::string& path) {
  // Reading refuses a file that is not regular or not UTF-8, with the path in front of the reason.
  const auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  // The file is parsed as a whole table, and its power-off curve is this file's curve, whether it
  // will be flown as power-off or power-on.
  auto table = DragTable::from_csv(*text);
  if (!table) return std::unexpected(path + ": " + table.error().to_string());
  return table->power_off();
}

// Both ways to a table: each curve's source converted (rows, or a path), then read in order,
// power-off first, and the reference diameter applied last.
template <class Convert, class Read>
PyObject* make_table(PyObject* args, PyObject* kwargs, const char* function, const char* format,
                     Convert convert, Read read) {
  // Both sources and the diameter are converted before either curve is read. So a wrong argument
  // type is raised before any file is opened or any row is checked.
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"power_off", "power_on", "reference_diameter_m", nullptr};
    PyObject* off_object = nullptr;
    PyObject* on_object = nullptr;
    PyObject* diameter_object = nullptr;
    if (!parse(args, kwargs, format, keywords, &off_object, &on_object, &diameter_object)) return nullptr;
    const auto off_source = convert(Argument{function, "power_off"}, off_object);
    if (!off_source) return nullptr;
    // The power-on source has the same type as the power-off source: rows for the constructor, a
    // path for from_csv.
    std::optional<std::remove_cvref_t<decltype(*off_source)>> on_source;
    // Passing None for power_on is the same as leaving it out.
    if (on_object != nullptr && on_object != Py_None) {
      on_source = convert(Argument{function, "power_on"}, on_object);
      if (!on_source) return nullptr;
    }
    // An empty outer optional means the conversion failed and an exception is already set. An
    // empty inner optional means no reference diameter was given.
    const auto diameter_m = to_optional_double({function, "reference_diameter_m"}, diameter_object);
    if (!diameter_m) return nullptr;

    auto off = read("power_off", *off_source);
    // error raises the message as QelError.
    if (!off) return error(off.error());
    std::optional<qel_core::interp::Table1D> on;
    if (on_source) {
      auto on_read = read("power_on", *on_source);
      if (!on_read) return error(on_read.error());
      on = std::move(*on_read);
    }
    // The diameter is applied only after both curves are in the table.
    auto table = with_reference(DragTable::create(std::move(*off), std::move(on)), *diameter_m);
    if (!table) return error(table.error());
    // The type is looked up only after the table is valid; a null type means its exception is
    // already set.
    PyObject* type = drag_table_type();
    if (type == nullptr) return nullptr;
    return box(type, std::move(*table));
  });
}

PyObject* drag_table_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  // The format makes power_off required, power_on an optional positional argument, and
  // reference_diameter_m keyword-only. The name after the colon is the function name that argument
  // parsing reports.
  return make_table(args, kwargs, "DragTable", "O|O$O:DragTable", to_rows,
                    [](const char* name, const std::vector<Row>& rows) { return curve(name, rows); });
}

PyObject* from_csv(PyObject*, PyObject* args, PyObject* kwargs) {
  // The argument name is ignored here because csv_curve's messages already begin with the file's
  // path.
  return make_table(args, kwargs, "DragTable.from_csv", "O|O$O:from_csv", to_path,
                    [](const char*, const std::string& path) { return csv_curve(path); });
}

// A Python bool or a NumPy bool; NumPy is asked only when the object is no Python bool.
std::optional<bool> to_flag(Argument argument, PyObject* object) {
  // Python bools are answered without importing NumPy. An int such as 1 is no bool and goes on to
  // the NumPy check, where it is refused.
  if (PyBool_Check(object)) return object == Py_True;
  const Ref numpy(PyImport_ImportModule("numpy"));
  if (!numpy) {
    // Without NumPy there can be no NumPy bool, so the ImportError is cleared and the usual
    // refusal is raised instead.
    PyErr_Clear();
    return refuse(argument, "a bool", object);
  }
  const Ref numpy_bool(PyObject_GetAttrString(numpy.get(), "bool_"));
  if (!numpy_bool) return std::nullopt;
  const int is_numpy_bool = PyObject_IsInstance(object, numpy_bool.get());
  if (is_numpy_bool < 0) return std::nullopt;
  if (is_numpy_bool == 0) return refuse(argument, "a bool", object);
  // The object is a numpy.bool_ here, so its truth is its value.
  const int truth = PyObject_IsTrue(object);
  if (truth < 0) return std::nullopt;
  return truth == 1;
}

const DragTable& table_of(PyObject* self) { return unbox<DragTable>(self); }

PyObject* cd0(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"mach", "thrusting", nullptr};
    PyObject* mach_object = nullptr;
    // A borrowed Py_False is the default, and parsing replaces it only when thrusting is given.
    PyObject* thrusting_object = Py_False;
    if (!parse(args, kwargs, "O|$O:cd0", keywords, &mach_object, &thrusting_object)) return nullptr;
    const auto mach = to_double({"DragTable.cd0", "mach"}, mach_object);
    if (!mach) return nullptr;
    const auto thrusting = to_flag({"DragTable.cd0", "thrusting"}, thrusting_object);
    if (!thrusting) return nullptr;
    // The lookup takes the flag and the Mach number, and its failure is raised as QelError.
    const auto found = table_of(self).lookup(*thrusting, *mach);
    if (!found) return error(found.error());
    return PyFloat_FromDouble(found->value);
  });
}

PyObject* has_power_on(PyObject* self, void*) {
  return PyBool_FromLong(table_of(self).power_on().has_value());
}

PyObject* reference_diameter_m(PyObject* self, void*) {
  const auto& diameter = table_of(self).reference_diameter_m();
  // Py_RETURN_NONE returns None with its reference count raised.
  if (!diameter) Py_RETURN_NONE;
  return PyFloat_FromDouble(*diameter);
}

PyObject* drag_table_repr(PyObject* self) {
  return guarded([&] { return new_text(flight::drag_table_repr(table_of(self))); });
}

// from_csv is static, so it is called on the class and its first argument is unused.
PyMethodDef drag_table_methods[] = {
    {"from_csv", keywords_method(from_csv), METH_VARARGS | METH_KEYWORDS | METH_STATIC, from_csv_doc},
    {"cd0", keywords_method(cd0), METH_VARARGS | METH_KEYWORDS, cd0_doc},
    {nullptr, nullptr, 0, nullptr},
};

// Both properties have no setter, so they are read-only from Python.
PyGetSetDef drag_table_properties[] = {
    {"has_power_on", has_power_on, nullptr, "Whether the table has a power-on curve.", nullptr},
    {"reference_diameter_m", reference_diameter_m, nullptr,
     "The diameter the coefficients are on, m; `None` for the rocket's own.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot drag_table_slots[] = {
    {Py_tp_doc, const_cast<char*>(drag_table_doc)},
    {Py_tp_new, reinterpret_cast<void*>(&drag_table_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_boxed<DragTable>)},
    {Py_tp_repr, reinterpret_cast<void*>(&drag_table_repr)},
    {Py_tp_methods, drag_table_methods},
    {Py_tp_getset, drag_table_properties},
    {0, nullptr},
};

// Each instance is a Boxed<DragTable>, with no variable part. Py_TPFLAGS_IMMUTABLETYPE stops
// Python code from setting attributes on the type.
PyType_Spec drag_table_spec = {
    "kelvara.qel.DragTable",
    static_cast<int>(sizeof(Boxed<DragTable>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    drag_table_slots,
};

}  // namespace

// make_table boxes every new table in the type this returns, and null is returned with an
// exception when the type can't be made.
PyObject* drag_table_type() { return type_from_spec(drag_table_type_cell, drag_table_spec); }

}  // namespace qel_py::flight
