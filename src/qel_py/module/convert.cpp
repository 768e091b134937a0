/*
 * Turns results into Python objects: text goes through json.loads, and spans of numbers or texts
 * become NumPy arrays. A numeric span is copied into a Python bytes or bytearray object, and
 * numpy.frombuffer builds the array over that buffer. The array is read-only over bytes and
 * writable over a bytearray.
 */
#include "qel_py/module/convert.hpp"

#include "qel_py/module/objects.hpp"

namespace qel_py {

namespace {

// numpy.frombuffer, imported on first use and kept for the life of the process.
PyObject* numpy_frombuffer() {
  // The function is cached for the life of the process and never released. It stays null until a
  // lookup succeeds, so after a failure the next call tries again.
  static PyObject* frombuffer = nullptr;
  if (frombuffer == nullptr) {
    const Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return nullptr;
    // If numpy has no frombuffer attribute, null is returned with the exception set.
    frombuffer = PyObject_GetAttrString(numpy.get(), "frombuffer");
  }
  return frombuffer;
}

// An array of `dtype` over the buffer, which it takes over (null with an exception set).
PyObject* array_over(PyObject* buffer, const char* dtype) {
  if (buffer == nullptr) return nullptr;
  // The Ref takes over the reference to the buffer and drops it after the call, whether the call
  // succeeds or not. The array keeps its own reference to the buffer.
  const Ref owned(buffer);
  PyObject* frombuffer = numpy_frombuffer();
  if (frombuffer == nullptr) return nullptr;
  return PyObject_CallFunction(frombuffer, "Os", owned.get(), dtype);
}

template <class T>
PyObject* bytes_array(std::span<const T> values, const char* dtype) {
  // size_bytes is the count times the element size, for example 8 × 3 = 24 bytes for three
  // doubles, so the dtype has to match T.
  return array_over(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(values.data()),
                                              static_cast<Py_ssize_t>(values.size_bytes())),
                    dtype);
}

}  // namespace

PyObject* json_loads(std::string_view text) {
  const Ref json(PyImport_ImportModule("json"));
  if (!json) return nullptr;
  const Ref loads(PyObject_GetAttrString(json.get(), "loads"));
  if (!loads) return nullptr;
  // Strict decoding raises UnicodeDecodeError for text that is not UTF-8, before loads is ever
  // called.
  const Ref str(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!str) return nullptr;
  return PyObject_CallFunctionObjArgs(loads.get(), str.get(), nullptr);
}

PyObject* read_only_array(std::span<const double> values) { return bytes_array(values, "float64"); }

PyObject* read_only_array(std::span<const std::uint64_t> values) { return bytes_array(values, "uint64"); }

PyObject* writable_array(std::span<const double> values) {
  return array_over(PyByteArray_FromStringAndSize(reinterpret_cast<const char*>(values.data()),
                                                  static_cast<Py_ssize_t>(values.size_bytes())),
                    "float64");
}

PyObject* read_only_text_array(std::span<const std::string> texts) {
  const Ref numpy(PyImport_ImportModule("numpy"));
  if (!numpy) return nullptr;
  const Ref list(list_of(texts, [](const std::string& text) { return new_text(text); }));
  if (!list) return nullptr;
  Ref array(PyObject_CallMethod(numpy.get(), "array", "O", list.get()));
  if (!array) return nullptr;
  const Ref flags(PyObject_GetAttrString(array.get(), "flags"));
  // The array is made read-only only after it is built. If the flag can't be set, the array is
  // dropped and null is returned.
  if (!flags || PyObject_SetAttrString(flags.get(), "writeable", Py_False) < 0) return nullptr;
  return array.release();
}

PyObject* raise_no_column(std::string_view name, std::string_view owner) {
  const Ref message(
      new_text("no column `" + std::string(name) + "`; " + std::string(owner) + ".columns lists them"));
  // If the message can't be made, the exception from making it stays set instead of KeyError. Null
  // is returned either way.
  if (message) PyErr_SetObject(PyExc_KeyError, message.get());
  return nullptr;
}

}  // namespace qel_py
