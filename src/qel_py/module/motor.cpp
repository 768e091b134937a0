// kelvara.qel.Motor: a facade motor from the catalog, a motor text or a motor file.
#include "qel_py/module/motor.hpp"

#include <optional>

#include "qel/motor.hpp"
#include "qel_py/module/convert.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/objects.hpp"
#include "qel_py/rocket.hpp"

namespace qel_py::rocket {

namespace {

using qel::motor::Motor;

const char motor_doc[] = "A solid rocket motor: its thrust curve, masses and size, and its ejection delay.";

// Each factory's docstring begins with a signature line, up to "--", for introspection.
const char from_catalog_doc[] =
    "from_catalog(name, *, delay_s=None)\n--\n\n"
    "The motor in QEL Sim's built-in catalog whose designation or common name is `name`\n"
    "(\"H54\", \"168H54-10A\"), ignoring case, spaces and hyphens, with the first thrust curve the\n"
    "catalog holds for it. `delay_s` sets its ejection delay; the designation's own delay is not used.";
const char from_eng_doc[] =
    "from_eng(text, *, delay_s=None)\n--\n\nThe one motor in a RASP `.eng` file's text.";
const char from_rse_doc[] =
    "from_rse(text, *, delay_s=None)\n--\n\nThe one motor in a RockSim `.rse` file's text.";
const char from_file_doc[] =
    "from_file(path, *, delay_s=None)\n--\n\nThe one motor in a `.eng` or `.rse` file, by its extension.";
const char thrust_curve_doc[] =
    "thrust_curve($self)\n--\n\n"
    "The thrust curve's points: two NumPy arrays, the times after ignition, s, and the thrusts, N.";

// The Motor type object's cell, handed to type_from_spec by motor_type().
PyObject* motor_type_cell = nullptr;

// A new Motor of the motor read, with the delay when one is given.
template <class E>
PyObject* made(std::expected<Motor, E> motor, std::optional<double> delay_s) {
  if (!motor) return error(motor.error());
  if (delay_s) {
    auto delayed = motor->with_delay_s(*delay_s);
    if (!delayed) return error(delayed.error());
    motor = std::move(*delayed);
  }
  // The type is fetched only after the motor has read, so a bad source raises its own error rather
  // than failing here.
  PyObject* type = motor_type();
  if (type == nullptr) return nullptr;
  return box(type, std::move(*motor));
}

// Every factory: one positional-or-keyword source, converted and read, and the keyword-only delay.
template <class Convert, class Read>
PyObject* factory(PyObject* args, PyObject* kwargs, const char* function, const char* source_name,
                  const char* format, Convert convert, Read read) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {source_name, "delay_s", nullptr};
    PyObject* source_object = nullptr;
    PyObject* delay_object = nullptr;
    // In "O|$O", the source is required and may be positional, while delay_s is optional and
    // keyword-only; the name after ":" appears in argument errors.
    if (!parse(args, kwargs, format, keywords, &source_object, &delay_object)) return nullptr;
    // The source is converted before the delay, so a bad source is reported first; a null result
    // means the exception is set.
    const auto source = convert(Argument{function, source_name}, source_object);
    if (!source) return nullptr;
    // An absent delay, or None, gives an empty optional, which made() treats as no delay.
    const auto delay_s = to_optional_double(Argument{function, "delay_s"}, delay_object);
    if (!delay_s) return nullptr;
    return made(read(*source), *delay_s);
  });
}

PyObject* from_catalog(PyObject*, PyObject* args, PyObject* kwargs) {
  // The name is read as text and looked up through Motor::from_catalog.
  return factory(args, kwargs, "Motor.from_catalog", "name", "O|$O:from_catalog", to_text,
                 &Motor::from_catalog);
}

PyObject* from_eng(PyObject*, PyObject* args, PyObject* kwargs) {
  return factory(args, kwargs, "Motor.from_eng", "text", "O|$O:from_eng", to_text, &Motor::from_eng);
}

PyObject* from_rse(PyObject*, PyObject* args, PyObject* kwargs) {
  return factory(args, kwargs, "Motor.from_rse", "text", "O|$O:from_rse", to_text, &Motor::from_rse);
}

PyObject* from_file(PyObject*, PyObject* args, PyObject* kwargs) {
  // Unlike the other factories, the source is converted as a path and read by motor_from_file.
  return factory(args, kwargs, "Motor.from_file", "path", "O|$O:from_file", to_path, &motor_from_file);
}

const Motor& motor_of(PyObject* self) { return unbox<Motor>(self); }

// Returns a new (times, thrusts) tuple. If the second array fails, the first is released by its
// Ref and null is returned.
PyObject* thrust_curve(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    const auto& curve = motor_of(self).motor()->curve();
    const Ref times(writable_array(curve.times_s()));
    if (!times) return nullptr;
    const Ref thrusts(writable_array(curve.thrusts_n()));
    if (!thrusts) return nullptr;
    // PyTuple_Pack takes its own references to both arrays, so the Refs may release theirs on
    // return.
    return PyTuple_Pack(2, times.get(), thrusts.get());
  });
}

PyObject* designation(PyObject* self, void*) {
  return guarded([&] { return new_text(motor_of(self).designation()); });
}
PyObject* diameter_m(PyObject* self, void*) { return PyFloat_FromDouble(motor_of(self).diameter_m()); }
PyObject* length_m(PyObject* self, void*) { return PyFloat_FromDouble(motor_of(self).length_m()); }
PyObject* delay_s(PyObject* self, void*) {
  const auto delay = motor_of(self).delay_s();
  // No delay gives None rather than a number.
  if (!delay) Py_RETURN_NONE;
  return PyFloat_FromDouble(*delay);
}
PyObject* total_impulse_ns(PyObject* self, void*) {
  // The last cumulative impulse is the total; an empty curve gives 0.0.
  const auto impulses = motor_of(self).motor()->curve().cumulative_impulse_ns();
  return PyFloat_FromDouble(impulses.empty() ? 0.0 : impulses.back());
}
PyObject* propellant_mass_kg(PyObject* self, void*) {
  return PyFloat_FromDouble(motor_of(self).motor()->initial_propellant_mass_kg());
}

PyObject* repr(PyObject* self) {
  return guarded([&] { return new_text(motor_repr(motor_of(self))); });
}

// METH_STATIC makes the factories callable on the class. keywords_method adapts their
// three-parameter form for the method table.
PyMethodDef methods[] = {
    {"from_catalog", keywords_method(from_catalog), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     from_catalog_doc},
    {"from_eng", keywords_method(from_eng), METH_VARARGS | METH_KEYWORDS | METH_STATIC, from_eng_doc},
    {"from_rse", keywords_method(from_rse), METH_VARARGS | METH_KEYWORDS | METH_STATIC, from_rse_doc},
    {"from_file", keywords_method(from_file), METH_VARARGS | METH_KEYWORDS | METH_STATIC, from_file_doc},
    {"thrust_curve", thrust_curve, METH_NOARGS, thrust_curve_doc},
    {nullptr, nullptr, 0, nullptr},
};

// No entry has a setter, so a Motor's properties are read-only.
PyGetSetDef properties[] = {
    {"designation", designation, nullptr, "The designation, such as \"H54\".", nullptr},
    {"diameter_m", diameter_m, nullptr, "The case diameter, m.", nullptr},
    {"length_m", length_m, nullptr, "The case length, m.", nullptr},
    {"delay_s", delay_s, nullptr,
     "The ejection delay, s, where it is a number of seconds; None for none, or a plugged motor.", nullptr},
    {"total_impulse_ns", total_impulse_ns, nullptr, "The total impulse, N\u00b7s.", nullptr},
    {"propellant_mass_kg", propellant_mass_kg, nullptr, "The propellant's mass at ignition, kg.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot slots[] = {
    {Py_tp_doc, const_cast<char*>(motor_doc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_boxed<Motor>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_methods, methods},
    {Py_tp_getset, properties},
    {0, nullptr},
};

// DISALLOW_INSTANTIATION makes Motor() itself fail, so a Motor comes only from the factories,
// boxed by made().
PyType_Spec spec = {
    "kelvara.qel.Motor",
    static_cast<int>(sizeof(Boxed<Motor>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    slots,
};

}  // namespace

// The same cell and spec are passed on every call, so made() and the module share one Motor type.
PyObject* motor_type() { return type_from_spec(motor_type_cell, spec); }

}  // namespace qel_py::rocket
