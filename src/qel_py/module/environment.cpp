// kelvara.qel.Environment: the launch site with its gravity and wind.
#include "qel_py/module/environment.hpp"

#include <string>

#include "qel/environment.hpp"
#include "qel_py/flight.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/flight.hpp"
#include "qel_py/module/objects.hpp"

namespace qel_py::flight {

namespace {

// Help text for the class; the part before "--" is the call signature that Python's inspect module
// shows, and the rest is the class's documentation.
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

// The Environment type object, cached by type_from_spec at the first environment_type call and
// null until then.
PyObject* environment_type_cell = nullptr;

// Turns Python arguments into an Environment in a fixed order: convert each number, build the
// site, apply the gravity model, then at most one kind of wind, then box the result with the wind
// function. Each failure returns null with an exception set, and guarded turns any C++ exception
// into a Python one.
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
    // The format makes the first three arguments required, positional or keyword, and the four
    // after "|$" optional and keyword-only; an argument that is left out stays null.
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
    // A speed or direction that is left out reads 0.0, so leaving out both means no constant wind.
    const auto speed_m_s = to_double_or({"Environment", "wind_speed_m_s"}, speed_object, 0.0);
    if (!speed_m_s) return nullptr;
    const auto from_deg = to_double_or({"Environment", "wind_from_deg"}, from_object, 0.0);
    if (!from_deg) return nullptr;
    const auto gravity_text = to_text_or({"Environment", "gravity"}, gravity_object, "ellipsoidal");
    if (!gravity_text) return nullptr;
    // Passing None for wind means no wind function, the same as leaving the argument out.
    if (wind == Py_None) wind = nullptr;

    auto environment = qel::environment::create(*latitude_deg, *longitude_deg, *elevation_m);
    if (!environment) return error(environment.error());
    const auto model = gravity(*gravity_text);
    if (!model) return error(model.error());
    // The ellipsoidal model, the documented default, skips with_gravity. Any other model replaces
    // the environment with one that carries it, and a refusal from the library becomes QelError.
    if (!model->is<qel_core::earth::GravityModel::Ellipsoidal>()) {
      environment = qel::environment::with_gravity(std::move(*environment), *model);
      if (!environment) return error(environment.error());
    }
    // A direction given alone counts as a constant wind too: speed 0 from 270 makes this true, so
    // it clashes with a wind function.
    const bool constant_wind = *speed_m_s != 0.0 || *from_deg != 0.0;  // NaN counts as given
    // A wind function is first checked to be callable, then refused if a constant wind was also
    // given. It is not built into the environment here; it is kept beside it in the box and bound
    // when a flight starts.
    if (wind != nullptr) {
      if (callable("wind", wind) <= 0) return nullptr;
      if (constant_wind) return error("a wind function and a constant wind were both given; give one");
    } else if (constant_wind) {
      environment = qel::environment::with_constant_wind(std::move(*environment), *speed_m_s, *from_deg);
      if (!environment) return error(environment.error());
    }
    // The box is made with wind null, and the reference to the function is taken only once boxing
    // has succeeded, so a failed box holds no reference.
    PyObject* self =
        box(reinterpret_cast<PyObject*>(type), EnvironmentValue{std::move(*environment), nullptr});
    if (self != nullptr) unbox<EnvironmentValue>(self).wind = wind != nullptr ? Py_NewRef(wind) : nullptr;
    return self;
  });
}

// Reports the held wind function and, as a heap type must, the type object to the garbage
// collector; Py_VISIT skips a null wind.
int environment_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(unbox<EnvironmentValue>(self).wind);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

// Nulls the slot before dropping the reference. If the decref runs code that reaches this object
// again, that code sees null, not a freed pointer.
int environment_clear(PyObject* self) {
  PyObject*& wind = unbox<EnvironmentValue>(self).wind;
  PyObject* held = wind;
  wind = nullptr;
  Py_XDECREF(held);
  return 0;
}

// Untracks first so the collector never visits a half-destroyed object, then drops the wind
// function, then destroys the box.
void environment_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  environment_clear(self);
  dealloc_boxed<EnvironmentValue>(self);
}

// The text comes only from the library environment; a wind function plays no part in it.
PyObject* environment_repr(PyObject* self) {
  return guarded(
      [&] { return new_text(flight::environment_repr(unbox<EnvironmentValue>(self).environment)); });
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

// The instance size is the box that holds EnvironmentValue. HAVE_GC is set because the object can
// hold a Python function that may refer back to it, and IMMUTABLETYPE stops Python code from
// setting attributes on the class.
PyType_Spec environment_spec = {
    "kelvara.qel.Environment",
    static_cast<int>(sizeof(Boxed<EnvironmentValue>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE,
    environment_slots,
};

}  // namespace

// Builds the type from environment_spec on the first call and returns the cached cell after that.
PyObject* environment_type() { return type_from_spec(environment_type_cell, environment_spec); }

}  // namespace qel_py::flight
