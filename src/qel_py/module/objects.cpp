/*
 * Converts Python argument objects into C++ values. On failure each converter returns an empty
 * optional and leaves a Python exception set that names the calling function and the argument. The
 * `refuse` function builds the shared "must be X, not Y" TypeError, and the converters fall back
 * to it once they have cleared a generic TypeError. The optional variants treat both a left-out
 * argument and None as absent. The `_or` variants give their fallback only for a left-out
 * argument. `parse` forwards to the keyword parser, and `type_from_spec` caches a type object in
 * the caller's cell.
 */
#include "qel_py/module/objects.hpp"

#include <cstdarg>

namespace qel_py {

PyObject* new_text(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

// Always returns nullopt, so any converter can end with `return refuse(...)` whatever optional it
// returns.
std::nullopt_t refuse(Argument argument, const char* what, PyObject* object) {
  const Ref type_name(PyType_GetName(Py_TYPE(object)));
  // If the type's name cannot be fetched, that exception stays set in place of the TypeError.
  if (!type_name) return std::nullopt;
  PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be %s, not %U", argument.function, argument.name,
               what, type_name.get());
  return std::nullopt;
}

std::optional<double> to_double(Argument argument, PyObject* object, const char* what) {
  const double value = PyFloat_AsDouble(object);
  // PyFloat_AsDouble returns -1.0 both for failure and for a real -1.0. Only PyErr_Occurred tells
  // them apart, so an argument of -1.0 still comes through as a value.
  if (value == -1.0 && PyErr_Occurred() != nullptr) {
    // The object's own __float__ or __index__ may have raised: its exception stands.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return std::nullopt;
    // The generic TypeError is cleared so that the message names the argument. A str passed as
    // length_m gives "Rocket.add_tube() argument 'length_m' must be a real number, not str".
    PyErr_Clear();
    return refuse(argument, what, object);
  }
  return value;
}

std::optional<std::optional<double>> to_optional_double(Argument argument, PyObject* object) {
  // The outer empty optional means failure. The inner empty one means absent, whether the argument
  // was left out or passed as None.
  if (object == nullptr || object == Py_None) return std::optional<double>();
  const auto value = to_double(argument, object);
  if (!value) return std::nullopt;
  return std::optional<double>(*value);
}

std::optional<std::string> to_text(Argument argument, PyObject* object) {
  if (!PyUnicode_Check(object)) return refuse(argument, "str", object);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(object, &size);
  // PyUnicode_AsUTF8AndSize can fail, for example on a str holding lone surrogates; its exception
  // stands.
  if (data == nullptr) return std::nullopt;
  // Built with the size, so a str with embedded NUL characters keeps all of them.
  return std::string(data, static_cast<std::size_t>(size));
}

std::optional<std::optional<std::string>> to_optional_text(Argument argument, PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<std::string>();
  auto text = to_text(argument, object);
  if (!text) return std::nullopt;
  return std::optional<std::string>(std::move(*text));
}

std::optional<double> to_double_or(Argument argument, PyObject* object, double fallback) {
  // Only a left-out argument takes the fallback. None goes on to to_double and is refused there.
  if (object == nullptr) return fallback;
  return to_double(argument, object);
}

std::optional<std::string> to_text_or(Argument argument, PyObject* object, const char* fallback) {
  if (object == nullptr) return std::string(fallback);
  return to_text(argument, object);
}

std::optional<unsigned long long> to_unsigned(Argument argument, PyObject* object, unsigned long long max) {
  // A float is no count, even a whole one; a bool is an int.
  if (!PyIndex_Check(object)) return refuse(argument, "an int", object);
  // PyNumber_Index turns any object with __index__ into an int, so the range check below sees a
  // plain int.
  const Ref index(PyNumber_Index(object));
  if (!index) return std::nullopt;
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // All bits set is both the failure sentinel and a real value. The error check separates the two,
  // so a genuine ULLONG_MAX reaches the max test.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
    // A negative int raises OverflowError here. It is cleared so that the message below states the
    // allowed range instead.
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return std::nullopt;
    PyErr_Clear();
  } else if (value <= max) {
    return value;
  }
  // Reached for a negative or too-large int and for one above `max`. For example, -1 with max
  // 4294967295 gives "must be an int from 0 to 4294967295, not -1".
  PyErr_Format(PyExc_OverflowError, "%s() argument '%s' must be an int from 0 to %llu, not %R",
               argument.function, argument.name, max, index.get());
  return std::nullopt;
}

std::optional<std::string> to_path(Argument argument, PyObject* object) {
  // Returns a str or bytes unchanged, or the result of __fspath__; any other object raises
  // TypeError.
  const Ref path(PyOS_FSPath(object));
  if (!path) {
    // An exception raised by the object's own __fspath__ is left as it is.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return std::nullopt;
    PyErr_Clear();
    return refuse(argument, "a str or an os.PathLike", object);
  }
  // The operating system's bytes: a str is encoded as the file system encodes it.
  const Ref bytes(PyUnicode_Check(path.get()) ? PyUnicode_EncodeFSDefault(path.get())
                                              : Py_NewRef(path.get()));
  // Encoding can fail for a str the file system encoding cannot represent.
  if (!bytes) return std::nullopt;
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

bool parse(PyObject* args, PyObject* kwargs, const char* format, const char* const* keywords, ...) {
  va_list values;
  va_start(values, keywords);
  // The va_list form is needed because `parse` is itself variadic. The const_cast is there only
  // because the C API's keyword parameter is not const.
  const int parsed =
      PyArg_VaParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), values);
  va_end(values);
  return parsed != 0;
}

PyObject* type_from_spec(PyObject*& cell, PyType_Spec& spec) {
  // The type is built only when the cell is empty, and the cell then keeps that one reference for
  // the process. If creation fails, the cell stays null, so the next call tries again.
  if (cell == nullptr) cell = PyType_FromSpec(&spec);
  return cell;
}

}  // namespace qel_py
