// kelvara.qel.Environment and kelvara.qel.DragTable: the launch site with its gravity and wind,
// and a zero-lift drag table against Mach number.
#include "qel_py/module/flight.hpp"

#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "qel/environment.hpp"
#include "qel/flight.hpp"
#include "qel_py/module/convert.hpp"
#include "qel_py/module/models.hpp"
#include "qel_py/module/rocket.hpp"
#include "qel_sim/envelope.hpp"
#include "qel_sim/flight/json.hpp"
#include "qel_sim/issues.hpp"
#include "qel_text/number.hpp"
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
    const auto speed_m_s = to_double_or({"Environment", "wind_speed_m_s"}, speed_object, 0.0);
    if (!speed_m_s) return nullptr;
    const auto from_deg = to_double_or({"Environment", "wind_from_deg"}, from_object, 0.0);
    if (!from_deg) return nullptr;
    const auto gravity_text = to_text_or({"Environment", "gravity"}, gravity_object, "ellipsoidal");
    if (!gravity_text) return nullptr;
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
    {"from_csv", keywords_method(from_csv), METH_VARARGS | METH_KEYWORDS | METH_STATIC, from_csv_doc},
    {"cd0", keywords_method(cd0), METH_VARARGS | METH_KEYWORDS, cd0_doc},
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


// ---------------------------------------------------------------------------------------------
// Flight

const char flight_doc[] =
    "Flight(rocket, environment, rail_length_m, *, inclination_deg=90.0, heading_deg=0.0, interval_s=None, "
    "drag_table=None, drag=None)\n--\n\n"
    "`rocket` launched in `environment` from a rail `rail_length_m` long, flown to the ground as\n"
    "soon as it is made. The rail is measured from the rocket's aft end to the rail's top and\n"
    "leans `inclination_deg` above the horizon (90 is vertical) toward `heading_deg`, clockwise\n"
    "from true north.\n\n"
    "The flight is recorded every `interval_s` seconds, at least 0.001 s, and at every event, or\n"
    "at every step of the integrator when that is left out. The rocket is copied as the flight\n"
    "starts, and a flight runs to its end and cannot be interrupted.\n\n"
    "A DragTable given as `drag_table`, or a Python function given as `drag` (called as\n"
    "drag(mach, thrusting), with `thrusting` true while a motor burns, returning the zero-lift\n"
    "drag coefficient C_D0 on the rocket's reference area), is flown in place of the built-in\n"
    "drag. An exception that the drag or the environment's wind function raises stops the\n"
    "flight, even at a trial step that the integrator would have retried shorter, and is raised\n"
    "by this constructor unchanged. A Flight or MonteCarlo made inside such a function flies\n"
    "nested in this one; one that would be nested in more than 15 others raises QelError, before\n"
    "the C stack runs out.\n\n"
    "Heights are the centre of gravity's above the launch site (the rocket stands on the rail at\n"
    "the start, so the first height is not zero), and speeds are relative to the ground.";

struct FlightValue {
  qel::flight::Flight flight;
  std::vector<std::string> columns;
  std::vector<std::vector<double>> series;  // one per column, a value per recorded row
};

PyObject* flight_type_cell = nullptr;
constexpr double least_interval_s = 0.001;

// The environment a flight flies in: the Python wind function, if any, bound to its slot.
qel_sim::environment::Environment bound(const EnvironmentValue& value, const std::shared_ptr<models::Raised>& raised) {
  if (value.wind == nullptr) return value.environment;
  return qel_sim::environment::Environment::with_wind(
      value.environment, std::make_shared<const models::PythonWind>(value.wind, raised));
}

PyObject* flight_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"rocket",      "environment", "rail_length_m", "inclination_deg", "heading_deg",
                              "interval_s", "drag_table",  "drag",          nullptr};
    FlightObjects objects;
    PyObject* interval_object = nullptr;
    if (!objects.types()) return nullptr;
    if (!parse(args, kwargs, "O!O!O|$OOOOO:Flight", keywords, objects.rocket_type, &objects.rocket,
               objects.environment_type, &objects.environment, &objects.rail_length_m, &objects.inclination_deg,
               &objects.heading_deg, &interval_object, &objects.drag_table, &objects.drag)) {
      return nullptr;
    }
    const auto arguments = objects.convert("Flight");
    if (!arguments) return nullptr;
    const auto interval_s = to_optional_double({"Flight", "interval_s"}, interval_object);
    if (!interval_s) return nullptr;

    if (*interval_s && !(**interval_s >= least_interval_s)) {
      return error("the recording's interval is " + qel_text::number::plain(**interval_s) + " s, and at least " +
                   qel_text::number::plain(least_interval_s) + " s");
    }
    std::uint8_t channels[17];
    for (std::uint8_t i = 0; i < 17; ++i) channels[i] = i;
    auto recorder = qel_sim::recorder::Recorder::create(channels, *interval_s);
    if (!recorder) return error(recorder.error());

    auto setup = Setup::create(*arguments);
    if (!setup) return nullptr;
    std::optional<std::expected<qel::flight::Flight, qel::flight::Error>> flown;
    {
      const Released released;
      flown = setup->builder().fly_with(*recorder);
    }
    if (setup->finish()) return nullptr;
    if (!*flown) return error(flown->error());

    FlightValue value{std::move(**flown), recorder->columns(), {}};
    const auto rows = static_cast<std::size_t>(recorder->row_count());
    value.series.reserve(value.columns.size());
    for (std::size_t i = 0; i < value.columns.size(); ++i) {
      const auto column = recorder->column(i);
      std::vector<double> values(column.begin(), column.end());
      values.resize(rows, std::numeric_limits<double>::quiet_NaN());  // a short row reads NaN
      value.series.push_back(std::move(values));
    }
    return box(reinterpret_cast<PyObject*>(type), std::move(value));
  });
}

const FlightValue& flight_of(PyObject* self) { return unbox<FlightValue>(self); }

PyObject* optional_float(const std::optional<double>& value) {
  if (!value) Py_RETURN_NONE;
  return PyFloat_FromDouble(*value);
}

template <class F>
PyObject* peak(PyObject* self, F field) {
  const auto& found = field(flight_of(self).flight.summary);
  return optional_float(found ? std::optional<double>(found->value) : std::nullopt);
}

PyObject* apogee_m(PyObject* self, void*) {
  const auto& apogee = flight_of(self).flight.summary.apogee;
  return optional_float(apogee ? std::optional<double>(apogee->height_above_ground_m) : std::nullopt);
}
PyObject* apogee_time_s(PyObject* self, void*) {
  const auto& apogee = flight_of(self).flight.summary.apogee;
  return optional_float(apogee ? std::optional<double>(apogee->time_s) : std::nullopt);
}
PyObject* max_speed_m_s(PyObject* self, void*) {
  return peak(self, [](const auto& summary) -> const auto& { return summary.max_speed_m_s; });
}
PyObject* max_mach(PyObject* self, void*) {
  return peak(self, [](const auto& summary) -> const auto& { return summary.max_mach; });
}
PyObject* rail_exit_speed_m_s(PyObject* self, void*) {
  return peak(self, [](const auto& summary) -> const auto& { return summary.rail_exit_speed_m_s; });
}
PyObject* landing(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const auto& found = flight_of(self).flight.summary.landing;
    if (!found) Py_RETURN_NONE;
    return to_python(*found, OwnWriter{});
  });
}
PyObject* summary(PyObject* self, void*) {
  return guarded([&] { return to_python(flight_of(self).flight.summary, OwnWriter{}); });
}

PyObject* names(const FlightValue& value) { return list_of(value.columns, new_text); }

PyObject* columns(PyObject* self, void*) {
  return guarded([&] { return names(flight_of(self)); });
}
PyObject* keys(PyObject* self, PyObject*) {
  return guarded([&] { return names(flight_of(self)); });
}

PyObject* series(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const auto& value = flight_of(self);
    Ref dict(PyDict_New());
    if (!dict) return nullptr;
    for (std::size_t i = 0; i < value.columns.size(); ++i) {
      const Ref array(read_only_array(value.series[i]));
      if (!array || PyDict_SetItemString(dict.get(), value.columns[i].c_str(), array.get()) < 0) return nullptr;
    }
    return dict.release();
  });
}

// The index of the column named by `key`, the first with exactly that name; nothing with
// TypeError set for a key that is no str, and with no exception set for one no column has.
std::optional<std::optional<std::size_t>> column_index(const FlightValue& value, PyObject* key) {
  const auto name = to_text({"Flight.__getitem__", "name"}, key);
  if (!name) return std::nullopt;
  for (std::size_t i = 0; i < value.columns.size(); ++i) {
    if (value.columns[i] == *name) return std::optional<std::size_t>(i);
  }
  return std::optional<std::size_t>();
}

PyObject* subscript(PyObject* self, PyObject* key) {
  return guarded([&]() -> PyObject* {
    const auto& value = flight_of(self);
    const auto index = column_index(value, key);
    if (!index) return nullptr;
    if (!*index) return raise_no_column(*to_text({"Flight.__getitem__", "name"}, key), "Flight");
    return read_only_array(value.series[**index]);
  });
}

int contains(PyObject* self, PyObject* key) {
  return guarded([&]() -> int {
    const auto index = column_index(flight_of(self), key);
    if (!index) return -1;
    return index->has_value() ? 1 : 0;
  });
}

Py_ssize_t length(PyObject* self) { return static_cast<Py_ssize_t>(flight_of(self).columns.size()); }

PyObject* iterate(PyObject* self) {
  return guarded([&]() -> PyObject* {
    const Ref list(names(flight_of(self)));
    if (!list) return nullptr;
    return PyObject_GetIter(list.get());
  });
}

PyObject* to_json(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const auto text = json_text(flight_of(self).flight, OwnWriter{});
    if (!text) return error(text.error());
    return new_text(*text);
  });
}

PyObject* flight_repr(PyObject* self) {
  return guarded([&] {
    const auto& apogee = flight_of(self).flight.summary.apogee;
    if (!apogee) return new_text("Flight(no apogee)");
    return new_text("Flight(apogee_m=" + qel_text::number::fixed(apogee->height_above_ground_m, 1) + ")");
  });
}

// One event as a dict: its kind's name, the device or motor it is about, its time and sample.
PyObject* event_dict(const qel_sim::flight::FlightEvent& event) {
  const auto kind_text = json_text(event.kind, OwnWriter{});
  if (!kind_text) return error(kind_text.error());
  const Ref kind(json_loads(*kind_text));
  if (!kind) return nullptr;
  Ref name;
  Ref index(Py_NewRef(Py_None));
  if (PyUnicode_Check(kind.get())) {
    name.reset(Py_NewRef(kind.get()));
  } else {
    PyObject* key = nullptr;
    PyObject* entry = nullptr;
    Py_ssize_t position = 0;
    if (!PyDict_Check(kind.get()) || PyDict_Next(kind.get(), &position, &key, &entry) == 0) {
      return error("an event kind written as " + *kind_text + " has no name");
    }
    name.reset(Py_NewRef(key));
    if (PyLong_Check(entry) && !PyBool_Check(entry)) {
      const int negative = PyObject_RichCompareBool(entry, Ref(PyLong_FromLong(0)).get(), Py_LT);
      if (negative < 0) return nullptr;
      if (negative == 0) index.reset(Py_NewRef(entry));
    }
  }
  const Ref time(PyFloat_FromDouble(event.sample.time_s));
  const Ref sample(to_python(event.sample, OwnWriter{}));
  if (!time || !sample) return nullptr;
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  if (PyDict_SetItemString(dict.get(), "kind", name.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "index", index.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "time_s", time.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "sample", sample.get()) < 0) {
    return nullptr;
  }
  return dict.release();
}

// A new dict of the entries in order; it takes over the values, new references of which any may
// be null (an exception set), in which case all are dropped and the result is null.
PyObject* dict_of(std::initializer_list<std::pair<const char*, PyObject*>> entries) {
  std::vector<Ref> values;
  bool failed = false;
  for (const auto& entry : entries) {
    failed = failed || entry.second == nullptr;
    if (entry.second != nullptr) values.emplace_back(entry.second);
  }
  if (failed) return nullptr;
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  std::size_t i = 0;
  for (const auto& entry : entries) {
    if (PyDict_SetItemString(dict.get(), entry.first, values[i++].get()) < 0) return nullptr;
  }
  return dict.release();
}

PyObject* warning_dict(const qel_sim::issues::IssueWarning& warning) {
  return dict_of({{"issue", PyLong_FromUnsignedLong(warning.number())},
                  {"kind", new_text(qel_sim::issues::kind(warning.issue))},
                  {"url", new_text(qel_sim::issues::url(warning.issue))},
                  {"max_mach", PyFloat_FromDouble(warning.max_mach.value)},
                  {"time_s", PyFloat_FromDouble(warning.max_mach.time_s)},
                  {"parts", list_of(warning.parts, new_text)},
                  {"message", new_text(warning.message())}});
}

PyObject* flag_dict(const qel_sim::envelope::EnvelopeFlag& flag) {
  return dict_of({{"flag", new_text(qel_sim::envelope::name(flag.kind))},
                  {"value", PyFloat_FromDouble(flag.peak.value)},
                  {"time_s", PyFloat_FromDouble(flag.peak.time_s)},
                  {"height_above_ground_m", PyFloat_FromDouble(flag.peak.height_above_ground_m)},
                  {"message", new_text(flag.message())}});
}

PyObject* events(PyObject* self, void*) {
  return guarded([&] { return list_of(flight_of(self).flight.result.events, event_dict); });
}

PyObject* issue_warnings(PyObject* self, void*) {
  return guarded([&] { return list_of(flight_of(self).flight.issue_warnings, warning_dict); });
}

PyObject* envelope_flags(PyObject* self, void*) {
  return guarded([&] { return list_of(flight_of(self).flight.envelope_flags(), flag_dict); });
}

PyMethodDef flight_methods[] = {
    {"keys", keys, METH_NOARGS,
     "keys($self)\n--\n\nThe recording's column names, as `columns`: with `flight[name]`, a flight reads as a\n"
     "dictionary of arrays."},
    {"to_json", to_json, METH_NOARGS,
     "to_json($self)\n--\n\nThe flight as JSON text: its result (its events, how it ended, the integrator's\n"
     "work), its summary and its drag issue warnings, as the facade's flight writes them."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef flight_properties[] = {
    {"apogee_m", apogee_m, nullptr, "The apogee, m above the launch site; `None` if the flight has none.", nullptr},
    {"apogee_time_s", apogee_time_s, nullptr, "The time of the apogee after launch, s.", nullptr},
    {"max_speed_m_s", max_speed_m_s, nullptr, "The top speed, m/s.", nullptr},
    {"max_mach", max_mach, nullptr, "The top Mach number.", nullptr},
    {"rail_exit_speed_m_s", rail_exit_speed_m_s, nullptr, "The speed leaving the rail, m/s.", nullptr},
    {"landing", landing, nullptr,
     "The landing, as a dictionary: `time_s`, `latitude_deg`, `longitude_deg`, `east_m` and\n"
     "`north_m` of the pad, `distance_m`, `ground_hit_speed_m_s`, `descent_rate_m_s`, and `body`,\n"
     "the separated body it is about (None, the rocket itself, for a flight with no\n"
     "separation); None if it didn't land.",
     nullptr},
    {"summary", summary, nullptr,
     "Every metric of the flight, as a dictionary: apogee, peaks, stability margins and\n"
     "landings, as `qel_sim::metrics::FlightSummary` writes them in JSON.",
     nullptr},
    {"events", events, nullptr,
     "The flight's events in order, each a dictionary: `kind` (\"liftoff\", \"rail_exit\",\n"
     "\"burnout\", \"apogee\", \"deployment\", \"ground_hit\" and others), `index` (the device or\n"
     "motor it is about, None for none), `time_s` after launch, and `sample`, the flight's state\n"
     "then, as `qel_sim::recorder::Sample` writes it in JSON (`cg_enu_m` is the centre of\n"
     "gravity east, north and up of the pad, m).",
     nullptr},
    {"issue_warnings", issue_warnings, nullptr,
     "The known issues the flight meets, each a dictionary: `issue`, `kind` (\"drag\",\n"
     "\"stability\" or \"flight\"), `url`, `max_mach` with its `time_s`, `parts` (empty for base\n"
     "drag 68, friction 18, and for 8, 121, 172, 179, 219 and 354) and `message`; an empty list\n"
     "for a flight that meets none.",
     nullptr},
    {"envelope_flags", envelope_flags, nullptr,
     "Where the flight left the models' validated envelope, each a dictionary: `flag`, `value`\n"
     "(a static margin in calibres, a pitch-moment slope per radian, a Mach number or an angle\n"
     "of attack in radians), `time_s`, `height_above_ground_m` and `message`; an empty list for\n"
     "a flight that raises none.",
     nullptr},
    {"columns", columns, nullptr,
     "The recording's column names, each with its unit: `time_s`, `height_above_ground_m`,\n"
     "`position_east_m`, `airspeed_m_s`, `mach`, `thrust_n`, `mass_kg` and the rest.",
     nullptr},
    {"series", series, nullptr, "The recording, one NumPy array per column, by name.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot flight_slots[] = {
    {Py_tp_doc, const_cast<char*>(flight_doc)},
    {Py_tp_new, reinterpret_cast<void*>(&flight_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_boxed<FlightValue>)},
    {Py_tp_repr, reinterpret_cast<void*>(&flight_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(&iterate)},
    {Py_mp_subscript, reinterpret_cast<void*>(&subscript)},
    {Py_mp_length, reinterpret_cast<void*>(&length)},
    {Py_sq_contains, reinterpret_cast<void*>(&contains)},
    {Py_tp_methods, flight_methods},
    {Py_tp_getset, flight_properties},
    {0, nullptr},
};

PyType_Spec flight_spec = {
    "kelvara.qel.Flight",
    static_cast<int>(sizeof(Boxed<FlightValue>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    flight_slots,
};

}  // namespace

int callable(const char* name, PyObject* object) {
  if (PyCallable_Check(object)) return 1;
  raise_message(std::string("`") + name + "` must be a function, and is not callable");
  return 0;
}

PyObject* environment_type() { return type_from_spec(environment_type_cell, environment_spec); }
PyObject* drag_table_type() { return type_from_spec(drag_table_type_cell, drag_table_spec); }
PyObject* flight_type() { return type_from_spec(flight_type_cell, flight_spec); }

Released::Released() : state_(PyEval_SaveThread()) {}
Released::~Released() { PyEval_RestoreThread(state_); }

bool FlightObjects::types() {
  rocket_type = rocket::rocket_type();
  environment_type = flight::environment_type();
  table_type = drag_table_type();
  return rocket_type != nullptr && environment_type != nullptr && table_type != nullptr;
}

std::optional<FlightArguments> FlightObjects::convert(const char* function) const {
  const auto rail = to_double({function, "rail_length_m"}, rail_length_m);
  if (!rail) return std::nullopt;
  const auto inclination = to_double_or({function, "inclination_deg"}, inclination_deg, 90.0);
  if (!inclination) return std::nullopt;
  const auto heading = to_double_or({function, "heading_deg"}, heading_deg, 0.0);
  if (!heading) return std::nullopt;
  PyObject* table = drag_table == Py_None ? nullptr : drag_table;
  if (table != nullptr && !PyObject_TypeCheck(table, reinterpret_cast<PyTypeObject*>(table_type))) {
    return refuse({function, "drag_table"}, "a DragTable or None", table);
  }
  return FlightArguments{rocket, environment, *rail, *inclination, *heading, table, drag == Py_None ? nullptr : drag};
}

Setup::Setup(qel::rocket::Rocket rocket, const FlightArguments& arguments, std::size_t nesting)
    : raised_(std::make_shared<models::Raised>(nesting)),
      rocket_(std::move(rocket)),
      environment_(bound(unbox<EnvironmentValue>(arguments.environment), raised_)),
      builder_(std::in_place, rocket_, environment_, rail_of(arguments.rail_length_m), arguments.inclination_deg,
               arguments.heading_deg, qel_sim::flight::FlightSettings{}),
      calls_python_(arguments.drag != nullptr || unbox<EnvironmentValue>(arguments.environment).wind != nullptr) {}

qel_sim::rail::Rail Setup::rail_of(double length_m) {
  qel_sim::rail::Rail rail;
  rail.length_m = length_m;
  rail.elevation_rad = std::numbers::pi / 2;
  return rail;
}

std::unique_ptr<Setup> Setup::create(const FlightArguments& arguments) {
  const std::size_t nesting = models::nesting_here();
  if (nesting >= models::most_nested_flights) {
    raise_message("a flight started inside a drag or wind function would be nested in " +
                  qel_text::number::integer(nesting) + " others, and a flight may be nested in at most " +
                  qel_text::number::integer(models::most_nested_flights - 1));
    return nullptr;
  }
  std::optional<qel::rocket::Rocket> rocket;
  {
    auto& value = rocket::rocket_value(arguments.rocket);
    const rocket::Access access(value, false);
    if (!access.held()) return nullptr;
    rocket = value.rocket;
  }
  std::unique_ptr<Setup> setup(new Setup(std::move(*rocket), arguments, nesting));
  if (!with_drag(*setup->builder_, arguments.drag_table, arguments.drag, setup->raised_)) return nullptr;
  return setup;
}

bool Setup::finish() {
  builder_.reset();  // drops the drag function's reference with the lock held
  PyObject* exception = raised_->take();
  if (exception == nullptr) return false;
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exception))), exception,
                PyException_GetTraceback(exception));
  return true;
}

bool with_drag(qel::flight::FlightBuilder& builder, PyObject* drag_table, PyObject* drag,
               const std::shared_ptr<models::Raised>& raised) {
  if (drag != nullptr) {
    if (callable("drag", drag) <= 0) return false;
    if (drag_table != nullptr) {
      raise_message("a drag table and a drag function were both given; give one");
      return false;
    }
    builder = std::move(builder).shared_drag_model(std::make_shared<const models::PythonDrag>(drag, raised));
  } else if (drag_table != nullptr) {
    builder = std::move(builder).drag_table(unbox<qel_aero::table::DragTable>(drag_table));
  }
  return true;
}

}  // namespace qel_py::flight
