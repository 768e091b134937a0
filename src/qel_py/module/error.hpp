#pragma once
// Library errors to QelError, and the guard around every entry point: no C++ exception may
// reach the interpreter, and an allocation that fails becomes MemoryError.
#include <exception>
#include <new>
#include <string_view>
#include <type_traits>

#include "qel_py/module/python.hpp"

namespace qel_py {

// Sets QelError with the message (bytes that are not UTF-8 shown as U+FFFD); returns null, so
// that an entry point can `return raise_message(…)`.
PyObject* raise_message(std::string_view message);

// Sets QelError with the error value's own message; returns null.
template <class E>
  requires requires(const E& value) { value.to_string(); }
PyObject* error(const E& value) {
  return raise_message(value.to_string());
}
inline PyObject* error(std::string_view message) { return raise_message(message); }

// A test hook: the next guarded call fails with std::bad_alloc before its body runs.
void fail_next_call_with_bad_alloc();
// Whether that was asked for; clears the request.
bool take_bad_alloc_request();

PyObject* raise_unexpected_exception(const std::exception* exception);

// Runs an entry point's body; a C++ exception leaving it becomes a Python exception. The body
// returns a new reference, or null with an exception set; for int slots, 0 or -1.
template <class Body>
auto guarded(Body&& body) noexcept -> decltype(body()) {
  using Result = decltype(body());
  const auto failed = [] {
    if constexpr (std::is_same_v<Result, int>) {
      return -1;
    } else {
      return static_cast<Result>(nullptr);
    }
  };
  try {
    if (take_bad_alloc_request()) throw std::bad_alloc();
    return body();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& exception) {
    raise_unexpected_exception(&exception);
  } catch (...) {
    raise_unexpected_exception(nullptr);
  }
  return failed();
}

}  // namespace qel_py
