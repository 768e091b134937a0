/*
 * Lets a Python callable stand in for a flight's drag model or wind model, calling it under the
 * interpreter lock from whatever thread the flight runs on. Each PythonDrag and PythonWind shares
 * a Raised slot with its flight. The first exception any call raises or causes is fetched into
 * that slot, and from then on each call returns an error without calling Python again. A
 * thread-local counter, set by Calling around each call, lets nesting_here() report how deeply
 * flights are nested. Function references and the kept exception are released under the
 * interpreter lock, since their last owner may be on any thread.
 */
#include "qel_py/module/models.hpp"

#include <cmath>
#include <utility>

#include "qel_py/module/objects.hpp"
#include "qel_text/number.hpp"

namespace qel_py::models {

namespace {

// Holds the interpreter lock for its life, on whatever thread it is made.
class Interpreter {
 public:
  // PyGILState_Ensure works whether or not this thread already holds the lock, so these nest
  // safely; each release restores the state its own Ensure saved.
  Interpreter() : state_(PyGILState_Ensure()) {}
  ~Interpreter() { PyGILState_Release(state_); }
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

 private:
  PyGILState_STATE state_;
};

// nesting_here() of this thread.
thread_local std::size_t nesting = 0;

// Marks this thread as running a function of the flight of `raised` for its life: a flight
// started meanwhile is nested one deeper, on whatever thread the outer flight calls from.
class Calling {
 public:
  // This saves the thread's count and sets it to one more than the flight's own. During a function
  // of a flight at nesting 0, nesting_here() reads 1, so a flight started there gets nesting 1.
  // The destructor puts the saved count back.
  explicit Calling(const Raised& raised) : outer_(std::exchange(nesting, raised.nesting() + 1)) {}
  ~Calling() { nesting = outer_; }
  Calling(const Calling&) = delete;
  Calling& operator=(const Calling&) = delete;

 private:
  std::size_t outer_;
};

// Null is tolerated. The lock is taken because a model may be destroyed on a thread that does not
// hold it.
void drop_function(PyObject* function) {
  if (function == nullptr) return;
  const Interpreter lock;
  Py_DECREF(function);
}

// The float() conversion of a function's result; nothing with the exception set.
std::optional<double> as_double(PyObject* object) {
  // PyFloat_AsDouble returns -1.0 both as a real value and as its error signal, so only -1.0 with
  // an exception set counts as failure.
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred() != nullptr) return std::nullopt;
  return value;
}

// (east, north) from a sequence of exactly two numbers; nothing with the exception set.
std::optional<std::pair<double, double>> as_pair(PyObject* object) {
  // Strings and bytes are sequences too, but they are refused so that "ab" is not read as two
  // items. If PyType_GetName itself fails, its exception stays set instead of the TypeError.
  if (PyUnicode_Check(object) || PyBytes_Check(object) || !PySequence_Check(object)) {
    const Ref type_name(PyType_GetName(Py_TYPE(object)));
    if (type_name) PyErr_Format(PyExc_TypeError, "expected a sequence, not %U", type_name.get());
    return std::nullopt;
  }
  const Py_ssize_t length = PySequence_Size(object);
  // A negative size means PySequence_Size has already set an exception.
  if (length < 0) return std::nullopt;
  if (length != 2) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length %zd (got %zd)", Py_ssize_t{2}, length);
    return std::nullopt;
  }
  double values[2] = {0.0, 0.0};
  // Each item goes through float(), so (3, 4.5) gives east 3.0 and north 4.5. Any failure returns
  // with the exception still set, for the caller to keep.
  for (Py_ssize_t i = 0; i < 2; ++i) {
    const Ref item(PySequence_GetItem(object, i));
    if (!item) return std::nullopt;
    const auto value = as_double(item.get());
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return std::pair{values[0], values[1]};
}

// The same domain error, carrying the height, reports every wind failure tied to a Python
// exception; the exception itself waits in the Raised slot.
qel_atmos::error::AtmosError raised_at_height(double height_msl_m) {
  return qel_atmos::error::AtmosError::Domain{"height (m) at which the Python wind function raised",
                                              height_msl_m};
}

}  // namespace

std::size_t nesting_here() { return nesting; }

// An empty slot needs no lock, so a flight whose functions raised nothing destroys it without
// touching the interpreter.
Raised::~Raised() {
  if (exception_ == nullptr) return;
  const Interpreter lock;
  Py_DECREF(exception_);
}

// Only the first exception is kept. A later one arriving after the slot is full is released.
void Raised::keep(PyObject* exception) {
  {
    const std::lock_guard guard(mutex_);
    if (exception_ == nullptr) {
      exception_ = exception;
      return;
    }
  }
  Py_XDECREF(exception);  // outside the mutex: a destructor may run Python code
}

// Exchanging with null hands the reference to the caller and empties the slot, so holds() reads
// false afterwards.
PyObject* Raised::take() {
  const std::lock_guard guard(mutex_);
  return std::exchange(exception_, nullptr);
}

bool Raised::holds() const {
  const std::lock_guard guard(mutex_);
  return exception_ != nullptr;
}

// PyErr_Fetch clears the interpreter's error. Normalizing turns the fetched triple into an
// exception instance, and attaching the traceback lets that value alone carry where the error was
// raised. The type and traceback references are then dropped, and the value's reference passes to
// the slot.
void keep_current(Raised& raised) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr && traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  raised.keep(value);
}

PythonDrag::PythonDrag(PyObject* function, std::shared_ptr<Raised> raised)
    : function_(Py_NewRef(function)), raised_(std::move(raised)) {}

PythonDrag::~PythonDrag() { drop_function(function_); }

std::expected<double, qel_aero::error::AeroError> PythonDrag::zero_lift_drag(
    const qel_aero::custom::DragQuery& query) const {
  const double mach = query.flow.mach;
  const bool thrusting = query.conditions.thrusting;
  // This unlocked check spares the wait for the interpreter lock once the slot is full.
  if (!raised_->holds()) {
    const Interpreter lock;
    // Asked again: another thread's call may have raised while this one waited for the lock.
    if (!raised_->holds()) {
      const Calling calling(*raised_);
      // The function receives mach as a Python float and thrusting as True or False.
      const Ref result(PyObject_CallFunction(function_, "dO", mach, thrusting ? Py_True : Py_False));
      const auto value = result ? as_double(result.get()) : std::nullopt;
      // A result that float() cannot convert is kept in the slot just like an exception raised by
      // the call.
      if (value) return *value;
      keep_current(*raised_);
    }
  }
  // Reached both after a failed call and when the slot was already full, so every drag failure
  // reads the same way.
  return std::unexpected(qel_aero::error::AeroError::unmodelled("the Python drag function raised at Mach " +
                                                                qel_text::number::plain(mach)));
}

PythonWind::PythonWind(PyObject* function, std::shared_ptr<Raised> raised)
    : function_(Py_NewRef(function)), raised_(std::move(raised)) {}

PythonWind::~PythonWind() { drop_function(function_); }

std::expected<qel_atmos::wind::WindVelocity, qel_atmos::error::AtmosError> PythonWind::wind(
    double height_msl_m) const {
  if (raised_->holds()) return std::unexpected(raised_at_height(height_msl_m));
  std::optional<std::pair<double, double>> velocity;
  {
    // The lock covers only the call and the conversion; the finiteness checks below run after it
    // is released.
    const Interpreter lock;
    if (raised_->holds()) return std::unexpected(raised_at_height(height_msl_m));  // raised while we waited
    const Calling calling(*raised_);
    const Ref result(PyObject_CallFunction(function_, "d", height_msl_m));
    if (result) velocity = as_pair(result.get());
    if (!velocity) {
      keep_current(*raised_);
      return std::unexpected(raised_at_height(height_msl_m));
    }
  }
  // A NaN or infinite component is a domain error of its own and is not kept in the slot, so later
  // calls still reach Python.
  const auto [east, north] = *velocity;
  using Domain = qel_atmos::error::AtmosError::Domain;
  if (!std::isfinite(east)) return std::unexpected(Domain{"wind from a Python function, east (m/s)", east});
  if (!std::isfinite(north))
    return std::unexpected(Domain{"wind from a Python function, north (m/s)", north});
  qel_atmos::wind::WindVelocity wind;
  // The function supplies only horizontal components, so the vertical component is 0 and the wind
  // counts as inside its coverage.
  wind.velocity_enu_m_s = Eigen::Vector3d(east, north, 0.0);
  wind.coverage = qel_atmos::wind::Coverage::Inside;
  return wind;
}

}  // namespace qel_py::models
