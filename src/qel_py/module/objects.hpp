#pragma once
// What every class of the module shares: owned references, texts, argument conversions that
// name the argument they refuse, and C++ values held inside Python objects.
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "qel_py/module/python.hpp"

namespace qel_py {

struct DropReference {
  void operator()(PyObject* object) const { Py_DECREF(object); }
};
// An owned (new) reference, dropped when it goes.
using Ref = std::unique_ptr<PyObject, DropReference>;

// A new str of UTF-8 text, bytes that are not UTF-8 shown as U+FFFD.
PyObject* new_text(std::string_view text);

// The argument conversions: each returns nothing with a TypeError set (or the exception that
// the object's own conversion raised) naming `function` and `argument`.
struct Argument {
  const char* function;  // as called, such as "Environment" or "Motor.from_catalog"
  const char* name;
};
std::optional<double> to_double(Argument argument, PyObject* object, const char* what = "a real number");
// None gives an empty optional inside the result.
std::optional<std::optional<double>> to_optional_double(Argument argument, PyObject* object);
std::optional<std::string> to_text(Argument argument, PyObject* object);
// None (or no object) gives an empty optional inside the result.
std::optional<std::optional<std::string>> to_optional_text(Argument argument, PyObject* object);
// No object (an argument left out) gives the fallback; None is converted, and so refused.
std::optional<double> to_double_or(Argument argument, PyObject* object, double fallback);
std::optional<std::string> to_text_or(Argument argument, PyObject* object, const char* fallback);
// An int (or an object with __index__) from 0 to `max`; OverflowError outside that.
std::optional<unsigned long long> to_unsigned(Argument argument, PyObject* object, unsigned long long max);
// A str or os.PathLike, as the operating system's bytes.
std::optional<std::string> to_path(Argument argument, PyObject* object);
// Sets "{function}() argument '{name}' must be {what}, not {type}"; returns nothing.
std::nullopt_t refuse(Argument argument, const char* what, PyObject* object);

// PyArg_ParseTupleAndKeywords over a null-ended list of keywords; false with TypeError set.
bool parse(PyObject* args, PyObject* kwargs, const char* format, const char* const* keywords, ...);

// A METH_VARARGS | METH_KEYWORDS function as the method table stores it.
template <class F>
PyCFunction keywords_method(F* function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// The type objects of the module, each made once per process under the interpreter lock from
// its spec; a borrowed reference, or null with an exception set.
PyObject* type_from_spec(PyObject*& cell, PyType_Spec& spec);

// A new list of each item made into a Python object by `make` (a new reference, or null with an
// exception set, which ends the list); null with the exception set.
template <class Items, class Make>
PyObject* list_of(const Items& items, Make make) {
  Ref result(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  if (!result) return nullptr;
  for (std::size_t i = 0; i < std::size(items); ++i) {
    PyObject* item = make(items[i]);
    if (item == nullptr) return nullptr;
    PyList_SetItem(result.get(), static_cast<Py_ssize_t>(i), item);  // steals the item
  }
  return result.release();
}

// A C++ value held by a Python object of a heap type.
template <class T>
struct Boxed {
  PyObject_HEAD T value;
};

template <class T>
T& unbox(PyObject* self) {
  return reinterpret_cast<Boxed<T>*>(self)->value;
}

// A new object of `type` holding `value`, or null with an exception set.
template <class T>
PyObject* box(PyObject* type, T value) {
  auto alloc =
      reinterpret_cast<allocfunc>(PyType_GetSlot(reinterpret_cast<PyTypeObject*>(type), Py_tp_alloc));
  PyObject* self = alloc(reinterpret_cast<PyTypeObject*>(type), 0);
  if (self == nullptr) return nullptr;
  new (&reinterpret_cast<Boxed<T>*>(self)->value) T(std::move(value));
  return self;
}

// The dealloc slot of a boxed value; a type with references to Python objects clears them first.
template <class T>
void dealloc_boxed(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  reinterpret_cast<Boxed<T>*>(self)->value.~T();
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(self);
  Py_DECREF(type);
}

}  // namespace qel_py
