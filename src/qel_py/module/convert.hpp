#pragma once
// Results to Python: values through JSON text and Python's json.loads, and columns of floats
// as NumPy arrays. Every call makes new objects.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qel_py/convert.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/python.hpp"

namespace qel_py {

// json.loads of the text; its exceptions are raised unchanged.
PyObject* json_loads(std::string_view text);

// The value as Python reads its compact JSON: objects as dicts in written order, a float that
// is not finite as None. A value that can't be written raises QelError with the writer's message.
template <class T, class R = qel_json::typed::Default<T>>
PyObject* to_python(const T& value, const R& rule = R{}) {
  const auto text = json_text(value, rule);
  if (!text) return error(text.error());
  return json_loads(*text);
}

// A new one-dimensional float64 array holding a copy of the values. A read-only array owns
// immutable bytes, so NumPy refuses to make it writeable again.
PyObject* read_only_array(std::span<const double> values);
PyObject* writable_array(std::span<const double> values);
// The same of uint64.
PyObject* read_only_array(std::span<const std::uint64_t> values);
// numpy.array of a list of the texts (a Unicode dtype as wide as the longest), made read-only.
PyObject* read_only_text_array(std::span<const std::string> texts);

// Sets KeyError "no column `{name}`; {owner}.columns lists them"; returns null.
PyObject* raise_no_column(std::string_view name, std::string_view owner);

}  // namespace qel_py
