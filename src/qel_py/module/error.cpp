/*
 * Raises the module's Python errors: QelError with a library message, and SystemError naming an
 * unexpected C++ exception. It also keeps a one-shot flag that a test sets so that the next
 * guarded call fails with MemoryError.
 */
#include "qel_py/module/error.hpp"

#include "qel_py/module/objects.hpp"

namespace qel_py {

namespace {

// Touched only with the interpreter lock held.
bool bad_alloc_requested = false;

}  // namespace

PyObject* raise_message(std::string_view message) {
  PyObject* type = qel_error_type();
  if (type == nullptr) return nullptr;
  // If QelError's type or the message string can't be made, that failure's own exception stays set
  // and null is still returned.
  const Ref text(new_text(message));
  if (!text) return nullptr;
  PyErr_SetObject(type, text.get());
  return nullptr;
}

void fail_next_call_with_bad_alloc() { bad_alloc_requested = true; }

// Reads and clears the flag in one step, so one request makes exactly one guarded call fail.
bool take_bad_alloc_request() {
  const bool requested = bad_alloc_requested;
  bad_alloc_requested = false;
  return requested;
}

PyObject* raise_unexpected_exception(const std::exception* exception) {
  PyErr_Format(PyExc_SystemError, "kelvara.qel: an unexpected C++ exception: %s",
               exception != nullptr ? exception->what() : "of unknown type");
  return nullptr;
}

}  // namespace qel_py
