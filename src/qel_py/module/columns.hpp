#pragma once
// The read-only mapping of column names to NumPy arrays that a Flight and a MonteCarlo read as:
// `columns` and `keys()` list the names in order, `obj[name]` is a new array of the first column
// of that name, and `in`, `len()` and iteration go by the names.
#include <cstddef>
#include <optional>
#include <ranges>
#include <string>
#include <utility>

#include "qel_py/module/convert.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/objects.hpp"
#include "qel_py/module/python.hpp"

namespace qel_py {

// `Columns` reads one type's objects: `Columns::owner` (the type's Python name),
// `Columns::subscript_name` (the name its key errors give, "<owner>.__getitem__"),
// `Columns::count(self)`, `Columns::name(self, i)` (a const std::string&) and
// `Columns::array(self, i)` (a new array, or null with an exception set).
template <class Columns>
struct ColumnMapping {
  static PyObject* names(PyObject* self) {
    return list_of(std::views::iota(std::size_t{0}, Columns::count(self)),
                   [self](std::size_t i) { return new_text(Columns::name(self, i)); });
  }

  // The index of the first column named by `key`; nothing with TypeError set for a key that is
  // no str, and with no exception set for one no column has. The key's text goes to `name`.
  static std::optional<std::optional<std::size_t>> index(PyObject* self, PyObject* key, std::string& name) {
    auto text = to_text({Columns::subscript_name, "name"}, key);
    if (!text) return std::nullopt;
    name = std::move(*text);
    const std::size_t count = Columns::count(self);
    for (std::size_t i = 0; i < count; ++i) {
      if (Columns::name(self, i) == name) return std::optional<std::size_t>(i);
    }
    return std::optional<std::size_t>();
  }

  static PyObject* columns(PyObject* self, void*) {
    return guarded([&] { return names(self); });
  }
  static PyObject* keys(PyObject* self, PyObject*) {
    return guarded([&] { return names(self); });
  }

  static PyObject* subscript(PyObject* self, PyObject* key) {
    return guarded([&]() -> PyObject* {
      std::string name;
      const auto found = index(self, key, name);
      if (!found) return nullptr;
      if (!*found) return raise_no_column(name, Columns::owner);
      return Columns::array(self, **found);
    });
  }

  static int contains(PyObject* self, PyObject* key) {
    return guarded([&]() -> int {
      std::string name;
      const auto found = index(self, key, name);
      if (!found) return -1;
      return found->has_value() ? 1 : 0;
    });
  }

  static Py_ssize_t length(PyObject* self) { return static_cast<Py_ssize_t>(Columns::count(self)); }

  static PyObject* iterate(PyObject* self) {
    return guarded([&]() -> PyObject* {
      const Ref list(names(self));
      if (!list) return nullptr;
      return PyObject_GetIter(list.get());
    });
  }
};

}  // namespace qel_py
