// kelvara.qel.MonteCarlo: a rocket flown many times, each flight's inputs scattered about the
// nominal flight's, read as a dictionary of NumPy columns.
#include "qel_py/module/montecarlo.hpp"

#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qel_py/module/columns.hpp"
#include "qel_py/module/convert.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/flight.hpp"
#include "qel_py/module/objects.hpp"
#include "qel_py/montecarlo.hpp"

namespace qel_py::montecarlo {

namespace {

using qel_analysis::table::Values;

// The first line, up to "--", is the signature that Python's introspection shows for the
// constructor.
const char montecarlo_doc[] =
    "MonteCarlo(rocket, environment, rail_length_m, *, runs=100, seed=0, inclination_deg=90.0, "
    "heading_deg=0.0, "
    "drag_table=None, drag=None, mass_sd_fraction=0.0, cg_sd_m=0.0, drag_sd_fraction=0.0, "
    "impulse_sd_fraction=0.0, burn_time_sd_fraction=0.0, delay_sd_s=0.0, wind_sd_fraction=0.0, "
    "wind_from_sd_deg=0.0, inclination_sd_deg=0.0, heading_sd_deg=0.0, deployment_lag_sd_s=0.0)\n--\n\n"
    "A Monte Carlo run: `rocket` flown `runs` times (1 to 100000) from the same rail in\n"
    "`environment`, each flight's inputs drawn at random about the nominal flight's, flown as\n"
    "soon as it is made. The flights spread over the machine's cores; once started, the run\n"
    "cannot be interrupted.\n\n"
    "The rocket, environment and rail (and `drag_table` or `drag`) are taken as Flight takes\n"
    "them, with one standard deviation for each input the run scatters, each 0 (not scattered)\n"
    "unless given. The stages' masses without motors, the motors' impulses and burn times, the\n"
    "drag coefficient and the wind's speed are scattered as fractions of their nominal values\n"
    "(0.02 is 2%); the stages' centres of mass in m; the motors' ejection delays and the\n"
    "parachutes' lags after their triggers in s; the wind's direction and the rail's\n"
    "inclination and heading in degrees. Each input is drawn from a normal distribution about\n"
    "its nominal value, independently.\n\n"
    "A flight's draws depend only on the seed, its index and the inputs, so the same seed,\n"
    "rocket and options fly the same flights, bit for bit, on one platform, on any number of\n"
    "threads. A flight that fails, its draw impossible (such as a negative mass) or its flight\n"
    "stopped with an error, is counted (`failed`, `failures`) and kept in the table, never\n"
    "dropped.\n\n"
    "The run reads as a dictionary of NumPy arrays, one per column, a value per flight in index\n"
    "order: run[\"apogee_m\"]. A number column is a float64 array, NaN where a flight has none (a\n"
    "failed flight, or a peak its flight did not reach); `index` is a uint64 array, and\n"
    "`outcome`, `failed_at`, `reason`, `termination` and `flags` are arrays of strings, empty\n"
    "where a flight has none.\n\n"
    "A drag or wind function is called from the run's threads, one call at a time, and an\n"
    "exception that one raises stops the flights still to fly and is raised by this\n"
    "constructor. The calls come in no set order, so a run repeats bit for bit only with a\n"
    "function whose answer depends on its arguments alone. A run with such a function flies on\n"
    "one thread: its calls would take turns at the interpreter lock anyway, and handing the\n"
    "lock from thread to thread would make more cores slower. A Flight or MonteCarlo made inside\n"
    "such a function flies nested in this run; one that would be nested in more than 15 others\n"
    "raises QelError, before the C stack runs out.";

// One run's result, boxed inside each MonteCarlo object and only read after construction.
struct MonteCarloValue {
  Outcome outcome;
  Deviations deviations;  // as the caller gave them
  std::uint64_t runs = 0;
  std::uint64_t seed = 0;
};

// The type object's cell, handed to type_from_spec by montecarlo_type().
PyObject* montecarlo_type_cell = nullptr;

// The upper bound given to to_unsigned, so runs and seed accept any unsigned long long; check_runs
// narrows runs later.
constexpr unsigned long long any_u64 = std::numeric_limits<unsigned long long>::max();

// A null object means the keyword was not given, so the fallback applies: runs defaults to 100 and
// seed to 0.
std::optional<unsigned long long> to_count(Argument argument, PyObject* object, unsigned long long fallback) {
  if (object == nullptr) return fallback;
  return to_unsigned(argument, object, any_u64);
}

PyObject* montecarlo_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    // The deviations' names view string literals, so each ends in a NUL.
    const char* keywords[] = {"rocket",
                              "environment",
                              "rail_length_m",
                              "runs",
                              "seed",
                              "inclination_deg",
                              "heading_deg",
                              "drag_table",
                              "drag",
                              deviation_names[0].data(),
                              deviation_names[1].data(),
                              deviation_names[2].data(),
                              deviation_names[3].data(),
                              deviation_names[4].data(),
                              deviation_names[5].data(),
                              deviation_names[6].data(),
                              deviation_names[7].data(),
                              deviation_names[8].data(),
                              deviation_names[9].data(),
                              deviation_names[10].data(),
                              nullptr};
    flight::FlightObjects objects;
    PyObject* runs_object = nullptr;
    PyObject* seed_object = nullptr;
    // One slot per deviation name, each left null unless parse fills it from a given keyword.
    PyObject* deviation_objects[deviation_names.size()] = {};
    // The rocket and environment type objects must be in hand before the O! conversions below
    // check the arguments against them.
    if (!objects.types()) return nullptr;
    PyObject** d = deviation_objects;
    // The rocket and environment must be instances of their types. rail_length_m is the third
    // required argument, and the seventeen objects after "|$" are optional and keyword-only: runs,
    // seed, inclination, heading, drag_table, drag and the eleven deviations.
    if (!parse(args, kwargs, "O!O!O|$OOOOOOOOOOOOOOOOO:MonteCarlo", keywords, objects.rocket_type,
               &objects.rocket, objects.environment_type, &objects.environment, &objects.rail_length_m,
               &runs_object, &seed_object, &objects.inclination_deg, &objects.heading_deg,
               &objects.drag_table, &objects.drag, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7],
               &d[8], &d[9], &d[10])) {
      return nullptr;
    }
    const auto runs = to_count({"MonteCarlo", "runs"}, runs_object, 100);
    if (!runs) return nullptr;
    const auto seed = to_count({"MonteCarlo", "seed"}, seed_object, 0);
    if (!seed) return nullptr;
    // The rocket, environment, rail and drag options are converted as Flight converts them, with
    // errors naming MonteCarlo.
    const auto arguments = objects.convert("MonteCarlo");
    if (!arguments) return nullptr;
    Deviations deviations{};
    // A deviation that was not given reads 0, meaning its input is not scattered.
    for (std::size_t i = 0; i < deviations.size(); ++i) {
      const auto value = to_double_or({"MonteCarlo", deviation_names[i].data()}, deviation_objects[i], 0.0);
      if (!value) return nullptr;
      deviations[i] = *value;
    }

    // Run count and deviations are checked only after every argument has converted, so a wrongly
    // typed argument is reported before a value out of range.
    if (const auto checked = check_runs(*runs); !checked) return error(checked.error());
    const auto spread = dispersion(deviations);
    if (!spread) return error(spread.error());
    // A null result means the exception is already set.
    auto setup = flight::Setup::create(*arguments);
    if (!setup) return nullptr;
    // Declared outside the block so the result outlives the scope in which the flights run.
    std::optional<std::expected<Outcome, std::string>> outcome;
    {
      // The flights run inside this scope. A Python drag or wind function takes the interpreter
      // lock for each of its calls through PythonDrag or PythonWind.
      const flight::Released released;
      // Python's calls take turns at the interpreter lock whatever the threads, so a run that
      // makes them flies on one thread rather than hand the lock about.
      std::optional<qel_analysis::montecarlo::Pool> one_thread;
      // A pool of one thread only when Python is called; otherwise the pointer passed to fly is
      // null.
      if (setup->calls_python()) one_thread.emplace(1);
      outcome = fly(setup->builder(), *spread, *seed, *runs, one_thread ? &*one_thread : nullptr);
    }
    // finish() is asked before the outcome, so an exception kept from a Python function is raised
    // in preference to the run's own error.
    if (setup->finish()) return nullptr;
    if (!*outcome) return error(outcome->error());
    // The deviations are stored as the caller gave them, not as dispersion() turned them, so the
    // dispersion property echoes the arguments.
    return box(reinterpret_cast<PyObject*>(type),
               MonteCarloValue{std::move(**outcome), deviations, *runs, *seed});
  });
}

const MonteCarloValue& run_of(PyObject* self) { return unbox<MonteCarloValue>(self); }

PyObject* runs(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(run_of(self).runs); }
PyObject* seed(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(run_of(self).seed); }
PyObject* failed(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(run_of(self).outcome.failed); }
// The table has a row for every flight, failed ones included, so 100 rows with 3 failed reads as
// 97 flown.
PyObject* flown(PyObject* self, void*) {
  const auto& outcome = run_of(self).outcome;
  return PyLong_FromUnsignedLongLong(outcome.table.rows - outcome.failed);
}

PyObject* failures(PyObject* self, void*) {
  return guarded([&] { return to_python(run_of(self).outcome.failures, OwnWriter{}); });
}

PyObject* nominal(PyObject* self, void*) {
  return guarded([&] { return to_python(run_of(self).outcome.nominal, OwnWriter{}); });
}

// Each read builds a new dict keyed by the deviation argument names in their fixed order. On
// failure, Ref releases the partly built dict.
PyObject* dispersion_dict(PyObject* self, void*) {
  return guarded([&]() -> PyObject* {
    const auto& deviations = run_of(self).deviations;
    Ref dict(PyDict_New());
    if (!dict) return nullptr;
    for (std::size_t i = 0; i < deviations.size(); ++i) {
      const Ref value(PyFloat_FromDouble(deviations[i]));
      if (!value || PyDict_SetItemString(dict.get(), deviation_names[i].data(), value.get()) < 0)
        return nullptr;
    }
    return dict.release();
  });
}

// A new read-only array of the column's values, by their kind.
PyObject* array_of(const Values& values) {
  // U64 columns become uint64 arrays directly, F64 columns become float64 arrays, and every other
  // kind becomes an array of strings.
  return std::visit(
      [](const auto& kind) -> PyObject* {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Values::U64>) {
          return read_only_array(std::span<const std::uint64_t>(kind.values));
        } else if constexpr (std::is_same_v<Kind, Values::F64>) {
          // Optional values are copied into a plain vector so that each missing value becomes NaN:
          // {1.5, none} gives [1.5, nan].
          std::vector<double> numbers;
          numbers.reserve(kind.values.size());
          for (const auto& v : kind.values)
            numbers.push_back(v.value_or(std::numeric_limits<double>::quiet_NaN()));
          return read_only_array(std::span<const double>(numbers));
        } else {
          return read_only_text_array(kind.values);
        }
      },
      values.variant());
}

// The run table's columns, by name.
struct RunColumns {
  // These are static hooks that read the run's table through run_of. A column's index i must be
  // below count(self).
  static constexpr const char* owner = "MonteCarlo";
  static constexpr const char* subscript_name = "MonteCarlo.__getitem__";
  static std::size_t count(PyObject* self) { return run_of(self).outcome.table.columns.size(); }
  static const std::string& name(PyObject* self, std::size_t i) { return column(self, i).name; }
  // Each access builds a new array, so reading run["apogee_m"] twice gives two separate array
  // objects.
  static PyObject* array(PyObject* self, std::size_t i) { return array_of(column(self, i).values); }
  static const qel_analysis::table::Column& column(PyObject* self, std::size_t i) {
    return run_of(self).outcome.table.columns[i];
  }
};
using Columns = ColumnMapping<RunColumns>;

PyObject* to_csv(PyObject* self, PyObject*) {
  // The whole table is formatted as text again on every call.
  return guarded([&] { return new_text(run_of(self).outcome.table.csv()); });
}

PyObject* montecarlo_repr(PyObject* self) {
  return guarded([&] {
    const auto& value = run_of(self);
    // The repr shows only the run count, seed and failure count, not the table.
    return new_text(repr(value.runs, value.seed, value.outcome.failed));
  });
}

PyMethodDef methods[] = {
    {"keys", Columns::keys, METH_NOARGS,
     "keys($self)\n--\n\nThe column names, as `columns`: with `run[name]`, a run reads as a dictionary of "
     "arrays."},
    {"to_csv", to_csv, METH_NOARGS,
     "to_csv($self)\n--\n\nThe table as CSV text: a header of the column names, then a line a flight, each "
     "line\n"
     "ending in CR LF. Each number is written in the shortest form that reads back to the same\n"
     "bits, a number that is not finite as NaN, inf or -inf, and a missing one as an empty\n"
     "cell."},
    {nullptr, nullptr, 0, nullptr},
};

// No entry has a setter, so every property is read-only.
PyGetSetDef properties[] = {
    {"runs", runs, nullptr, "How many flights the run flew, failed ones included.", nullptr},
    {"seed", seed, nullptr, "The run's seed.", nullptr},
    {"failed", failed, nullptr, "How many flights failed.", nullptr},
    {"flown", flown, nullptr, "How many flights flew: `runs` less `failed`.", nullptr},
    {"failures", failures, nullptr,
     "The failed flights, grouped by where they failed and why, one dictionary each: `at`\n"
     "(\"inputs\", making the flight's inputs from its draw, or \"flight\", flying them),\n"
     "`reason`, `count` and `first_index`, the first such flight's row in the table.",
     nullptr},
    {"dispersion", dispersion_dict, nullptr,
     "Each standard deviation the run was given, by its argument's name, 0 for one not\nscattered.", nullptr},
    {"nominal", nominal, nullptr,
     "The nominal flight's summary, every input at its nominal value, as `Flight.summary` gives\nit.",
     nullptr},
    {"columns", Columns::columns, nullptr,
     "The column names in table order: `index`, `outcome`, `failed_at` and `reason`; what each\n"
     "flight drew, such as `drag_scale`, `stage_1_dry_mass_scale` and `motor_1_impulse_scale`;\n"
     "and what it came to, such as `apogee_m`, `landing_distance_m` and `flags`.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Iteration, subscription, len() and `in` all go through Columns, so a run reads as a mapping from
// column names to arrays. tp_new is montecarlo_new, so constructing the object flies the whole
// run.
PyType_Slot slots[] = {
    {Py_tp_doc, const_cast<char*>(montecarlo_doc)},
    {Py_tp_new, reinterpret_cast<void*>(&montecarlo_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_boxed<MonteCarloValue>)},
    {Py_tp_repr, reinterpret_cast<void*>(&montecarlo_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(&Columns::iterate)},
    {Py_mp_subscript, reinterpret_cast<void*>(&Columns::subscript)},
    {Py_mp_length, reinterpret_cast<void*>(&Columns::length)},
    {Py_sq_contains, reinterpret_cast<void*>(&Columns::contains)},
    {Py_tp_methods, methods},
    {Py_tp_getset, properties},
    {0, nullptr},
};

// The basic size holds the boxed value, with no per-item size. IMMUTABLETYPE keeps the type's
// attributes from being set.
PyType_Spec spec = {
    "kelvara.qel.MonteCarlo",
    static_cast<int>(sizeof(Boxed<MonteCarloValue>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    slots,
};

}  // namespace

// Each call passes the same cell and spec, so the type is made once and then returned from the
// cell.
PyObject* montecarlo_type() { return type_from_spec(montecarlo_type_cell, spec); }

}  // namespace qel_py::montecarlo
