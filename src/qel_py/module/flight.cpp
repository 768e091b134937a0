// kelvara.qel.Environment and kelvara.qel.DragTable: the launch site with its gravity and wind,
// and a zero-lift drag table against Mach number.
#include "qel_py/module/flight.hpp"

#include <string>
#include <type_traits>
#include <vector>

#include "qel/environment.hpp"
#include "qel_py/flight.hpp"
#include "qel_py/file.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/objects.hpp"

namespace qel_py::flight {

namespace {

// ---------------------------------------------------------------------------------------------
// Environment

const char environment_doc[] =
    "Environment(latitude_deg, longitude_deg, elevation_m, *, wind_speed_m_s=0.0, wind_from_deg=0.0, "
    "gravity=\"ellipsoidal\", wind=None)\n--\n\n"
    "Where a rocket flies: the launch site, the US Standard Atmosphere 1976 and a wind.\n\n"
    "Latitude and longitude are in degrees, longitude positive east (so negative in the\n"
    "Americas); the elevation is above sea level, m.\n\n"
    "With no wind, the air is calm; `wind_speed_m_s` blowing from `wind_from_deg`, clockwise\n"
    "from true north, is a wind the same at every height. Or `wind` is a Python function,\n"
    "called as wind(height_m) with a height above sea level, returning the air's velocity\n"
    "(east_m_s, north_m_s), the way the air moves (a west wind is (+speed, 0)); an exception\n"
    "from it stops the flight and is raised by Flight.\n\n"
    "`gravity` \"ellipsoidal\" (the default) is the full normal gravity vector at the rocket's\n"
    "position, \"vertical\" its exact size along the launch site's vertical, and\n"
    "\"vertical_taylor\" RocketPy's formula, a Taylor series in height along the vertical, for\n"
    "like-for-like comparisons with RocketPy.";

struct EnvironmentValue {
  qel_sim::environment::Environment environment;
  PyObject* wind = nullptr;  // a Python wind function, or null; owned
};

PyObject* environment_type_cell = nullptr;

PyObject* environment_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"latitude_deg",  "longitude_deg", "elevation_m", "wind_speed_m_s",
                              "wind_from_deg", "gravity",       "wind",        nullptr};
    PyObject* latitude_object = nullptr;
    PyObject* longitude_object = nullptr;
    PyObject* elevation_object = nullptr;
    PyObject* speed_object = nullptr;
    PyObject* from_object = nullptr;
    PyObject* gravity_object = nullptr;
    PyObject* wind = nullptr;
    if (!parse(args, kwargs, "OOO|$OOOO:Environment", keywords, &latitude_object, &longitude_object,
               &elevation_object, &speed_object, &from_object, &gravity_object, &wind)) {
      return nullptr;
    }
    const auto latitude_deg = to_double({"Environment", "latitude_deg"}, latitude_object);
    if (!latitude_deg) return nullptr;
    const auto longitude_deg = to_double({"Environment", "longitude_deg"}, longitude_object);
    if (!longitude_deg) return nullptr;
    const auto elevation_m = to_double({"Environment", "elevation_m"}, elevation_object);
    if (!elevation_m) return nullptr;
    std::optional<double> speed_m_s = 0.0;
    if (speed_object != nullptr && !(speed_m_s = to_double({"Environment", "wind_speed_m_s"}, speed_object))) {
      return nullptr;
    }
    std::optional<double> from_deg = 0.0;
    if (from_object != nullptr && !(from_deg = to_double({"Environment", "wind_from_deg"}, from_object))) {
      return nullptr;
    }
    std::optional<std::string> gravity_text = std::string("ellipsoidal");
    if (gravity_object != nullptr && !(gravity_text = to_text({"Environment", "gravity"}, gravity_object))) {
      return nullptr;
    }
    if (wind == Py_None) wind = nullptr;

    auto environment = qel::environment::create(*latitude_deg, *longitude_deg, *elevation_m);
    if (!environment) return error(environment.error());
    const auto model = gravity(*gravity_text);
    if (!model) return error(model.error());
    if (!model->is<qel_core::earth::GravityModel::Ellipsoidal>()) {
      environment = qel::environment::with_gravity(std::move(*environment), *model);
      if (!environment) return error(environment.error());
    }
    const bool constant_wind = *speed_m_s != 0.0 || *from_deg != 0.0;  // NaN counts as given
    if (wind != nullptr) {
      if (callable("wind", wind) <= 0) return nullptr;
      if (constant_wind) return error("a wind function and a constant wind were both given; give one");
    } else if (constant_wind) {
      environment = qel::environment::with_constant_wind(std::move(*environment), *speed_m_s, *from_deg);
      if (!environment) return error(environment.error());
    }
    PyObject* self = box(reinterpret_cast<PyObject*>(type), EnvironmentValue{std::move(*environment), nullptr});
    if (self != nullptr) unbox<EnvironmentValue>(self).wind = wind != nullptr ? Py_NewRef(wind) : nullptr;
    return self;
  });
}

int environment_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(unbox<EnvironmentValue>(self).wind);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int environment_clear(PyObject* self) {
  PyObject*& wind = unbox<EnvironmentValue>(self).wind;
  PyObject* held = wind;
  wind = nullptr;
  Py_XDECREF(held);
  return 0;
}

void environment_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  environment_clear(self);
  dealloc_boxed<EnvironmentValue>(self);
}

PyObject* environment_repr(PyObject* self) {
  return guarded([&] { return new_text(flight::environment_repr(unbox<EnvironmentValue>(self).environment)); });
}

PyType_Slot environment_slots[] = {
    {Py_tp_doc, const_cast<char*>(environment_doc)},
    {Py_tp_new, reinterpret_cast<void*>(&environment_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&environment_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(&environment_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(&environment_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(&environment_repr)},
    {0, nullptr},
};

PyType_Spec environment_spec = {
    "kelvara.qel.Environment",
    static_cast<int>(sizeof(Boxed<EnvironmentValue>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE,
    environment_slots,
};

// ---------------------------------------------------------------------------------------------
// DragTable

using qel_aero::table::DragTable;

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

const char cd0_doc[] =
    "cd0($self, mach, *, thrusting=False)\n--\n\n"
    "`C_D0` at `mach`, from the power-on curve when `thrusting` and the table has one, on the\n"
    "table's own reference diameter.";

PyObject* drag_table_type_cell = nullptr;

// Rows of floats from a sequence of sequences; a str is no sequence of rows.
std::optional<std::vector<Row>> to_rows(Argument argument, PyObject* object) {
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    return refuse(argument, "a sequence of (mach, cd) rows", object);
  }
  const Py_ssize_t count = PySequence_Size(object);
  if (count < 0) return std::nullopt;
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
      const auto value = to_double(argument, item.get(), "rows of real numbers");
      if (!value) return std::nullopt;
      rows[static_cast<std::size_t>(i)].push_back(*value);
    }
  }
  return rows;
}

// One CSV file's curve: the power-off curve of a table read from its text alone.
std::expected<qel_core::interp::Table1D, std::string> csv_curve(const std::string& path) {
  const auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  auto table = DragTable::from_csv(*text);
  if (!table) return std::unexpected(path + ": " + table.error().to_string());
  return table->power_off();
}

// Both ways to a table: each curve's source converted (rows, or a path), then read in order,
// power-off first, and the reference diameter applied last.
template <class Convert, class Read>
PyObject* make_table(PyObject* args, PyObject* kwargs, const char* function, const char* format, Convert convert,
                     Read read) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"power_off", "power_on", "reference_diameter_m", nullptr};
    PyObject* off_object = nullptr;
    PyObject* on_object = nullptr;
    PyObject* diameter_object = nullptr;
    if (!parse(args, kwargs, format, keywords, &off_object, &on_object, &diameter_object)) return nullptr;
    const auto off_source = convert(Argument{function, "power_off"}, off_object);
    if (!off_source) return nullptr;
    std::optional<std::remove_cvref_t<decltype(*off_source)>> on_source;
    if (on_object != nullptr && on_object != Py_None) {
      on_source = convert(Argument{function, "power_on"}, on_object);
      if (!on_source) return nullptr;
    }
    const auto diameter_m = to_optional_double({function, "reference_diameter_m"}, diameter_object);
    if (!diameter_m) return nullptr;

    auto off = read("power_off", *off_source);
    if (!off) return error(off.error());
    std::optional<qel_core::interp::Table1D> on;
    if (on_source) {
      auto on_read = read("power_on", *on_source);
      if (!on_read) return error(on_read.error());
      on = std::move(*on_read);
    }
    auto table = with_reference(DragTable::create(std::move(*off), std::move(on)), *diameter_m);
    if (!table) return error(table.error());
    PyObject* type = drag_table_type();
    if (type == nullptr) return nullptr;
    return box(type, std::move(*table));
  });
}

PyObject* drag_table_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return make_table(args, kwargs, "DragTable", "O|O$O:DragTable", to_rows,
                    [](const char* name, const std::vector<Row>& rows) { return curve(name, rows); });
}

PyObject* from_csv(PyObject*, PyObject* args, PyObject* kwargs) {
  return make_table(args, kwargs, "DragTable.from_csv", "O|O$O:from_csv", to_path,
                    [](const char*, const std::string& path) { return csv_curve(path); });
}

// A Python bool or a NumPy bool; NumPy is asked only when the object is no Python bool.
std::optional<bool> to_flag(Argument argument, PyObject* object) {
  if (PyBool_Check(object)) return object == Py_True;
  const Ref numpy(PyImport_ImportModule("numpy"));
  if (!numpy) {
    PyErr_Clear();
    return refuse(argument, "a bool", object);
  }
  const Ref numpy_bool(PyObject_GetAttrString(numpy.get(), "bool_"));
  if (!numpy_bool) return std::nullopt;
  const int is_numpy_bool = PyObject_IsInstance(object, numpy_bool.get());
  if (is_numpy_bool < 0) return std::nullopt;
  if (is_numpy_bool == 0) return refuse(argument, "a bool", object);
  const int truth = PyObject_IsTrue(object);
  if (truth < 0) return std::nullopt;
  return truth == 1;
}

const DragTable& table_of(PyObject* self) { return unbox<DragTable>(self); }

PyObject* cd0(PyObject* self, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"mach", "thrusting", nullptr};
    PyObject* mach_object = nullptr;
    PyObject* thrusting_object = Py_False;
    if (!parse(args, kwargs, "O|$O:cd0", keywords, &mach_object, &thrusting_object)) return nullptr;
    const auto mach = to_double({"DragTable.cd0", "mach"}, mach_object);
    if (!mach) return nullptr;
    const auto thrusting = to_flag({"DragTable.cd0", "thrusting"}, thrusting_object);
    if (!thrusting) return nullptr;
    const auto found = table_of(self).lookup(*thrusting, *mach);
    if (!found) return error(found.error());
    return PyFloat_FromDouble(found->value);
  });
}

PyObject* has_power_on(PyObject* self, void*) { return PyBool_FromLong(table_of(self).power_on().has_value()); }

PyObject* reference_diameter_m(PyObject* self, void*) {
  const auto& diameter = table_of(self).reference_diameter_m();
  if (!diameter) Py_RETURN_NONE;
  return PyFloat_FromDouble(*diameter);
}

PyObject* drag_table_repr(PyObject* self) {
  return guarded([&] { return new_text(flight::drag_table_repr(table_of(self))); });
}

PyMethodDef drag_table_methods[] = {
    {"from_csv", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(from_csv)),
     METH_VARARGS | METH_KEYWORDS | METH_STATIC, from_csv_doc},
    {"cd0", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(cd0)), METH_VARARGS | METH_KEYWORDS,
     cd0_doc},
    {nullptr, nullptr, 0, nullptr},
};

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

PyType_Spec drag_table_spec = {
    "kelvara.qel.DragTable",
    static_cast<int>(sizeof(Boxed<DragTable>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    drag_table_slots,
};

}  // namespace

int callable(const char* name, PyObject* object) {
  if (PyCallable_Check(object)) return 1;
  raise_message(std::string("`") + name + "` must be a function, and is not callable");
  return 0;
}

PyObject* environment_type() { return type_from_spec(environment_type_cell, environment_spec); }
PyObject* drag_table_type() { return type_from_spec(drag_table_type_cell, drag_table_spec); }

}  // namespace qel_py::flight
