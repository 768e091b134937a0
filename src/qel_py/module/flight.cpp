// kelvara.qel.Flight: one flight of a rocket, its summary and its recording; and the setup it
// shares with kelvara.qel.MonteCarlo.
#include "qel_py/module/flight.hpp"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "qel/flight.hpp"
#include "qel_py/module/columns.hpp"
#include "qel_py/module/convert.hpp"
#include "qel_py/module/drag_table.hpp"
#include "qel_py/module/environment.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/models.hpp"
#include "qel_py/module/objects.hpp"
#include "qel_py/module/rocket.hpp"
#include "qel_sim/envelope.hpp"
#include "qel_sim/issues.hpp"
#include "qel_sim/recorder.hpp"
#include "qel_text/number.hpp"

namespace qel_py::flight {

namespace {

// Help text for the class; the signature before "--" is what inspect shows.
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

// What a Flight object holds: the library's flight and a copy of the recording taken out of the
// recorder, which lives only as long as the constructor. columns[i] names series[i], and every
// series has as many values as the recording has rows.
struct FlightValue {
  qel::flight::Flight flight;
  std::vector<std::string> columns;
  std::vector<std::vector<double>> series;  // one per column, a value per recorded row
};

// The Flight type object, cached by type_from_spec on first use.
PyObject* flight_type_cell = nullptr;
// The smallest recording interval allowed: 0.001 passes and 0.0009 is refused.
constexpr double least_interval_s = 0.001;

// The environment a flight flies in: the Python wind function, if any, bound to its slot.
qel_sim::environment::Environment bound(const EnvironmentValue& value,
                                        const std::shared_ptr<models::Raised>& raised) {
  // Without a wind function the environment is copied as it is. Otherwise a new environment wraps
  // a PythonWind over the function and the shared raised slot, so an exception the function raises
  // can be rethrown later by Setup::finish.
  if (value.wind == nullptr) return value.environment;
  return qel_sim::environment::Environment::with_wind(
      value.environment, std::make_shared<const models::PythonWind>(value.wind, raised));
}

// Flies the whole flight inside the constructor. It parses and converts the arguments, makes a
// recorder and a Setup, flies with the interpreter lock released, rethrows any exception from a
// Python drag or wind function, and then copies the recording into the new object.
PyObject* flight_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"rocket",          "environment", "rail_length_m",
                              "inclination_deg", "heading_deg", "interval_s",
                              "drag_table",      "drag",        nullptr};
    FlightObjects objects;
    PyObject* interval_object = nullptr;
    // The type objects must exist before parsing, because "O!" checks the rocket and the
    // environment against them.
    if (!objects.types()) return nullptr;
    if (!parse(args, kwargs, "O!O!O|$OOOOO:Flight", keywords, objects.rocket_type, &objects.rocket,
               objects.environment_type, &objects.environment, &objects.rail_length_m,
               &objects.inclination_deg, &objects.heading_deg, &interval_object, &objects.drag_table,
               &objects.drag)) {
      return nullptr;
    }
    const auto arguments = objects.convert("Flight");
    if (!arguments) return nullptr;
    // An optional of an optional: the outer one is empty on a conversion error, and the inner one
    // is empty for None or a missing argument, which means recording every integrator step.
    const auto interval_s = to_optional_double({"Flight", "interval_s"}, interval_object);
    if (!interval_s) return nullptr;

    // Written as "not at least" so that a NaN interval is refused as well, since every comparison
    // with NaN is false; 0.0005 fails the same way.
    if (*interval_s && !(**interval_s >= least_interval_s)) {
      return error("the recording's interval is " + qel_text::number::plain(**interval_s) +
                   " s, and at least " + qel_text::number::plain(least_interval_s) + " s");
    }
    auto recorder = qel_sim::recorder::Recorder::create(qel_sim::recorder::all_channels, *interval_s);
    if (!recorder) return error(recorder.error());

    // Setup::create has already set its own exception on failure, so null is returned without
    // adding another.
    auto setup = Setup::create(*arguments);
    if (!setup) return nullptr;
    // Held in an optional because the result can only be made by the flight, inside the released
    // block.
    std::optional<std::expected<qel::flight::Flight, qel::flight::Error>> flown;
    {
      // The lock is released only around fly_with; the destructor takes it back before finish
      // touches Python objects.
      const Released released;
      flown = setup->builder().fly_with(*recorder);
    }
    // finish runs even when the flight failed, so an exception raised by a Python drag or wind
    // function takes precedence over the library's own error.
    if (setup->finish()) return nullptr;
    if (!*flown) return error(flown->error());

    FlightValue value{std::move(**flown), recorder->columns(), {}};
    // Every series is resized to the row count. A column with 3 values in a 5-row recording gets 2
    // trailing NaNs, and a longer column would be cut to 5.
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

// Reads the boxed value with no type check. The getters and methods below are installed only on
// this type.
const FlightValue& flight_of(PyObject* self) { return unbox<FlightValue>(self); }

PyObject* optional_float(const std::optional<double>& value) {
  if (!value) Py_RETURN_NONE;
  return PyFloat_FromDouble(*value);
}

// Shared by the peak getters: field picks an optional peak out of the summary, and its value is
// returned, or None when the flight has no such peak.
template <class F>
PyObject* peak(PyObject* self, F field) {
  const auto& found = field(flight_of(self).flight.summary);
  return optional_float(found ? std::optional<double>(found->value) : std::nullopt);
}

// Both apogee getters read the same optional record, so a flight with no apogee gives None for
// both height and time.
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
// Guarded because converting the landing builds a dict and may throw; the plain float getters
// above can't throw.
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

// The recording's columns, by name.
struct FlightColumns {
  // The hooks ColumnMapping calls for this type: two names for its use, plus the column count,
  // column i's name, and a read-only array over column i's values.
  static constexpr const char* owner = "Flight";
  static constexpr const char* subscript_name = "Flight.__getitem__";
  static std::size_t count(PyObject* self) { return flight_of(self).columns.size(); }
  static const std::string& name(PyObject* self, std::size_t i) { return flight_of(self).columns[i]; }
  static PyObject* array(PyObject* self, std::size_t i) { return read_only_array(flight_of(self).series[i]); }
};
using Columns = ColumnMapping<FlightColumns>;

// Builds a new dict on every access. If any array or insertion fails, the Ref frees the partial
// dict and null is returned.
PyObject* series(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const auto& value = flight_of(self);
    Ref dict(PyDict_New());
    if (!dict) return nullptr;
    for (std::size_t i = 0; i < value.columns.size(); ++i) {
      const Ref array(read_only_array(value.series[i]));
      if (!array || PyDict_SetItemString(dict.get(), value.columns[i].c_str(), array.get()) < 0)
        return nullptr;
    }
    return dict.release();
  });
}

// The library's JSON writer can refuse, and its error becomes QelError.
PyObject* to_json(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const auto text = json_text(flight_of(self).flight, OwnWriter{});
    if (!text) return error(text.error());
    return new_text(*text);
  });
}

// Shows the apogee height to one decimal place, or says there is none.
PyObject* flight_repr(PyObject* self) {
  return guarded([&] {
    const auto& apogee = flight_of(self).flight.summary.apogee;
    if (!apogee) return new_text("Flight(no apogee)");
    return new_text("Flight(apogee_m=" + qel_text::number::fixed(apogee->height_above_ground_m, 1) + ")");
  });
}

// A new dict of the entries in order; it takes over the values, new references of which any may
// be null (an exception set), in which case all are dropped and the result is null.
PyObject* dict_of(std::initializer_list<std::pair<const char*, PyObject*>> entries) {
  // The first pass puts every non-null value into a Ref, so all of them are released on any
  // failure. Because values skips nulls, values[i] matches the i-th entry only when none failed,
  // which is why the second pass runs only after that check.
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
    // The dict takes its own reference to each value; the Refs in values drop theirs when the
    // function returns.
    if (PyDict_SetItemString(dict.get(), entry.first, values[i++].get()) < 0) return nullptr;
  }
  return dict.release();
}

// One event as a dict: its kind's name, the device or motor it is about (None for a kind about
// none), its time and its sample.
PyObject* event_dict(const qel_sim::flight::FlightEvent& event) {
  // An empty index means an event about no device or motor, and it is written as None.
  const std::optional<std::size_t> index = event.kind.index();
  return dict_of({{"kind", new_text(event.kind.name())},
                  {"index", index ? PyLong_FromSize_t(*index) : Py_NewRef(Py_None)},
                  {"time_s", PyFloat_FromDouble(event.sample.time_s)},
                  {"sample", to_python(event.sample, OwnWriter{})}});
}

PyObject* warning_dict(const qel_sim::issues::IssueWarning& warning) {
  // issue, kind, url, the peak Mach with its time, the parts named, and the message; a failed
  // conversion of any one makes the whole dict null.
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

// Each access builds a new list, turning every event into a dict through event_dict.
PyObject* events(PyObject* self, void*) {
  return guarded([&] { return list_of(flight_of(self).flight.result.events, event_dict); });
}

PyObject* issue_warnings(PyObject* self, void*) {
  return guarded([&] { return list_of(flight_of(self).flight.issue_warnings, warning_dict); });
}

// envelope_flags() is called again on each access, and its flags are turned into dicts through
// flag_dict.
PyObject* envelope_flags(PyObject* self, void*) {
  return guarded([&] { return list_of(flight_of(self).flight.envelope_flags(), flag_dict); });
}

// keys matches a mapping's keys(), so a Flight can be passed where a dict of arrays is expected.
PyMethodDef flight_methods[] = {
    {"keys", Columns::keys, METH_NOARGS,
     "keys($self)\n--\n\nThe recording's column names, as `columns`: with `flight[name]`, a flight reads as "
     "a\n"
     "dictionary of arrays."},
    {"to_json", to_json, METH_NOARGS,
     "to_json($self)\n--\n\nThe flight as JSON text: its result (its events, how it ended, the integrator's\n"
     "work), its summary and its drag issue warnings, as the facade's flight writes them."},
    {nullptr, nullptr, 0, nullptr},
};

// Every property is read-only because no setter is given; each builds its value when it is read.
PyGetSetDef flight_properties[] = {
    {"apogee_m", apogee_m, nullptr, "The apogee, m above the launch site; `None` if the flight has none.",
     nullptr},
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
    {"columns", Columns::columns, nullptr,
     "The recording's column names, each with its unit: `time_s`, `height_above_ground_m`,\n"
     "`position_east_m`, `airspeed_m_s`, `mach`, `thrust_n`, `mass_kg` and the rest.",
     nullptr},
    {"series", series, nullptr, "The recording, one NumPy array per column, by name.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The iter, subscript, length and contains slots all go through ColumnMapping<FlightColumns>, so
// for name in flight, len(flight), name in flight and flight[name] treat a flight as a mapping
// from column name to array.
PyType_Slot flight_slots[] = {
    {Py_tp_doc, const_cast<char*>(flight_doc)},
    {Py_tp_new, reinterpret_cast<void*>(&flight_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_boxed<FlightValue>)},
    {Py_tp_repr, reinterpret_cast<void*>(&flight_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(&Columns::iterate)},
    {Py_mp_subscript, reinterpret_cast<void*>(&Columns::subscript)},
    {Py_mp_length, reinterpret_cast<void*>(&Columns::length)},
    {Py_sq_contains, reinterpret_cast<void*>(&Columns::contains)},
    {Py_tp_methods, flight_methods},
    {Py_tp_getset, flight_properties},
    {0, nullptr},
};

// No HAVE_GC flag, because FlightValue holds only C++ data and no Python references.
PyType_Spec flight_spec = {
    "kelvara.qel.Flight",
    static_cast<int>(sizeof(Boxed<FlightValue>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    flight_slots,
};

}  // namespace

// Returns an int rather than a bool, and callers test for <= 0.
int callable(const char* name, PyObject* object) {
  if (PyCallable_Check(object)) return 1;
  raise_message(std::string("`") + name + "` must be a function, and is not callable");
  return 0;
}

PyObject* flight_type() { return type_from_spec(flight_type_cell, flight_spec); }

// The constructor saves and releases this thread's state, and the destructor restores it, even
// when the scope is left by an exception.
Released::Released() : state_(PyEval_SaveThread()) {}
Released::~Released() { PyEval_RestoreThread(state_); }

// A null from any of the three means that type's creation failed and its exception is set.
bool FlightObjects::types() {
  rocket_type = rocket::rocket_type();
  environment_type = flight::environment_type();
  table_type = drag_table_type();
  return rocket_type != nullptr && environment_type != nullptr && table_type != nullptr;
}

// rail_length_m is required; inclination defaults to 90 and heading to 0. A drag table of None
// becomes null, and any other object that isn't a DragTable is refused. drag is passed on
// unchecked, and with_drag checks later that it can be called.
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
  return FlightArguments{
      rocket, environment, *rail, *inclination, *heading, table, drag == Py_None ? nullptr : drag};
}

// Member order matters: raised_ is made first because environment_ binds the wind function to it,
// and rocket_ and environment_ come before builder_, which borrows both. calls_python_ is true
// when a drag function is given or the environment holds a wind function.
Setup::Setup(qel::rocket::Rocket rocket, const FlightArguments& arguments, std::size_t nesting)
    : raised_(std::make_shared<models::Raised>(nesting)),
      rocket_(std::move(rocket)),
      environment_(bound(unbox<EnvironmentValue>(arguments.environment), raised_)),
      builder_(std::in_place, rocket_, environment_, rail_of(arguments.rail_length_m),
               arguments.inclination_deg, arguments.heading_deg, qel_sim::flight::FlightSettings{}),
      calls_python_(arguments.drag != nullptr ||
                    unbox<EnvironmentValue>(arguments.environment).wind != nullptr) {}

// The rail's elevation is fixed at pi/2 rad; inclination and heading go to the builder as separate
// arguments.
qel_sim::rail::Rail Setup::rail_of(double length_m) {
  qel_sim::rail::Rail rail;
  rail.length_m = length_m;
  rail.elevation_rad = std::numbers::pi / 2;
  return rail;
}

// A nesting count at or above most_nested_flights is refused, and the message names the greatest
// count allowed, most_nested_flights - 1.
std::unique_ptr<Setup> Setup::create(const FlightArguments& arguments) {
  const std::size_t nesting = models::nesting_here();
  if (nesting >= models::most_nested_flights) {
    raise_message("a flight started inside a drag or wind function would be nested in " +
                  qel_text::number::integer(nesting) + " others, and a flight may be nested in at most " +
                  qel_text::number::integer(models::most_nested_flights - 1));
    return nullptr;
  }
  // The rocket is copied while an Access holds it. A false held() means the rocket is in use, with
  // the exception already set, and the block ends the access before the setup is built.
  std::optional<qel::rocket::Rocket> rocket;
  {
    auto& value = rocket::rocket_value(arguments.rocket);
    const rocket::Access access(value, false);
    if (!access.held()) return nullptr;
    rocket = value.rocket;
  }
  // Uses new because the constructor is private and std::make_unique can't reach it.
  std::unique_ptr<Setup> setup(new Setup(std::move(*rocket), arguments, nesting));
  // If the drag source is refused, the unique_ptr destroys the setup here, and its builder with
  // it.
  if (!with_drag(*setup->builder_, arguments.drag_table, arguments.drag, setup->raised_)) return nullptr;
  return setup;
}

// Drops the builder first, so the drag function's reference is released while the lock is held.
// PyErr_Restore then takes ownership of the three new references: the type, the exception and its
// traceback, which may be null.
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
  // The drag function is checked first: it must be callable, and then giving a drag table as well
  // is refused.
  if (drag != nullptr) {
    if (callable("drag", drag) <= 0) return false;
    if (drag_table != nullptr) {
      raise_message("a drag table and a drag function were both given; give one");
      return false;
    }
    builder = std::move(builder).shared_drag_model(std::make_shared<const models::PythonDrag>(drag, raised));
  } else if (drag_table != nullptr) {
    // The DragTable object's value is unboxed and handed to the builder's drag_table.
    builder = std::move(builder).drag_table(unbox<qel_aero::table::DragTable>(drag_table));
  }
  return true;
}

}  // namespace qel_py::flight
