#include "qel_py/module/convert.hpp"

#include "qel_py/module/objects.hpp"

namespace qel_py {

namespace {

// numpy.frombuffer, imported on first use and kept for the life of the process.
PyObject* numpy_frombuffer() {
  static PyObject* frombuffer = nullptr;
  if (frombuffer == nullptr) {
    const Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return nullptr;
    frombuffer = PyObject_GetAttrString(numpy.get(), "frombuffer");
  }
  return frombuffer;
}

PyObject* float64_array(PyObject* buffer) {
  if (buffer == nullptr) return nullptr;
  const Ref owned(buffer);
  PyObject* frombuffer = numpy_frombuffer();
  if (frombuffer == nullptr) return nullptr;
  return PyObject_CallFunction(frombuffer, "Os", owned.get(), "float64");
}

const char* bytes_of(std::span<const double> values) { return reinterpret_cast<const char*>(values.data()); }
Py_ssize_t size_of(std::span<const double> values) { return static_cast<Py_ssize_t>(values.size_bytes()); }

}  // namespace

PyObject* json_loads(std::string_view text) {
  const Ref json(PyImport_ImportModule("json"));
  if (!json) return nullptr;
  const Ref loads(PyObject_GetAttrString(json.get(), "loads"));
  if (!loads) return nullptr;
  const Ref str(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!str) return nullptr;
  return PyObject_CallFunctionObjArgs(loads.get(), str.get(), nullptr);
}

PyObject* read_only_array(std::span<const double> values) {
  return float64_array(PyBytes_FromStringAndSize(bytes_of(values), size_of(values)));
}

PyObject* writable_array(std::span<const double> values) {
  return float64_array(PyByteArray_FromStringAndSize(bytes_of(values), size_of(values)));
}

}  // namespace qel_py
