// _test_hook: a private door for the module's own tests into what no public call reaches yet:
// the guard's failure path, each library error's way to QelError, and the conversions.
#include "qel_py/module/testing.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "qel/error.hpp"
#include "qel_analysis/error.hpp"
#include "qel_py/module/convert.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/objects.hpp"

namespace qel_py {

namespace {

using qel::error::Error;

// The "--" line after the signature follows CPython's text-signature convention, which lets
// inspect report _test_hook(kind) from the docstring.
const char test_hook_doc[] =
    "_test_hook(kind)\n--\n\n"
    "For the module's own tests only: \"bad_alloc\" makes the next call fail as memory ran out;\n"
    "\"error:{name}\" raises a sample library error; \"to_python\", \"unwritable\" and\n"
    "\"read_only_array\" convert sample values.";

// One sample of each error the module maps: each facade variant, the Monte Carlo engine's error,
// the JSON writer's error and a plain text with bytes that are not UTF-8.
struct Sample {
  // Matched byte for byte against what follows "error:" in the kind; no two names in the table are
  // the same.
  std::string_view name;
  // Builds the sample error and passes it to error(); test_hook returns this call's result as its
  // own.
  std::function<PyObject*()> raise;
};

// Built once, on first use, as a function-local static. The Text entry gives its view an explicit
// length of 24, so it keeps the NUL byte and the " kept" after it; from the literal alone the view
// would stop at the NUL.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> table = {
      {"Domain", [] { return error(Error::domain("motor delay, s", -1.0)); }},
      {"Order", [] { return error(Error(qel::error::Order::MotorNeedsTube)); }},
      {"UnknownMaterial", [] { return error(Error(Error::UnknownMaterial{"unobtainium"})); }},
      {"NoCatalogMatch", [] { return error(Error(Error::NoCatalogMatch{"Z\u00fc-9"})); }},
      {"AmbiguousCatalogMatch",
       [] {
         return error(
             Error(Error::AmbiguousCatalogMatch{"I175", {"I175WS (AeroTech)", "411I175-14A (Cesaroni)"}}));
       }},
      {"NoDesignation", [] { return error(Error(Error::NoDesignation{})); }},
      {"MotorCount", [] { return error(Error(Error::MotorCount{2})); }},
      {"NoMotor", [] { return error(Error(Error::NoMotor{})); }},
      {"UnknownConfiguration", [] { return error(Error(Error::UnknownConfiguration{"c\"1"})); }},
      {"DesignChecks", [] { return error(Error(Error::DesignChecks{})); }},
      {"Design",
       [] { return error(Error(qel_design::error::DesignError::geometry("a nose of no length"))); }},
      {"Motor",
       [] { return error(Error(qel_motor::error::MotorError(qel_motor::error::Message{"X is a hybrid"}))); }},
      {"Sim", [] { return error(Error(qel_sim::error::SimError::domain("rail length (m)", -2.5))); }},
      {"Aero",
       [] {
         return error(Error(qel_aero::error::AeroError::unmodelled("the Python drag function raised")));
       }},
      {"Atmos",
       [] {
         return error(
             Error(qel_atmos::error::AtmosError(qel_atmos::error::AtmosError::Domain{"height (m)", 1e5})));
       }},
      {"Core",
       [] {
         return error(
             Error(qel_core::error::CoreError(qel_core::error::CoreError::Domain{"longitude (rad)", 7})));
       }},
      {"Analysis",
       [] {
         using qel_analysis::error::AnalysisError;
         // The analysis error is not wrapped in Error: it reaches error() as its own type, so this
         // sample goes through that separate mapping.
         return error(AnalysisError(AnalysisError::NoConfiguration{"c\"1"}));
       }},
      {"Unwritable",
       [] {
         return error(
             qel_json::writer::Unwritable{qel_json::writer::Unwritable::Reason::not_utf8, "summary.name", 0});
       }},
      {"Text", [] { return error(std::string_view("bytes \xff and a NUL \0 kept", 24)); }},
  };
  return table;
}

// The sample value of the JSON road: nesting, key order, a NaN and an infinity, and text that
// is not ASCII.
struct JsonSample {
  std::vector<double> numbers{1.0, std::numeric_limits<double>::quiet_NaN(), 0.1,
                              -std::numeric_limits<double>::infinity(), 1e300};
  std::vector<std::string> texts{"\u00e9t\u00e9", "a\"b"};
};

// Converts both vectors and returns null at the first that fails. PyTuple_Pack takes its own
// references, so the tuple keeps both lists after the Refs release theirs.
PyObject* to_python_sample() {
  const JsonSample sample;
  const Ref numbers(to_python(sample.numbers));
  if (!numbers) return nullptr;
  const Ref texts(to_python(sample.texts));
  if (!texts) return nullptr;
  return PyTuple_Pack(2, numbers.get(), texts.get());
}

PyObject* test_hook(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"kind", nullptr};
    PyObject* kind_object = nullptr;
    // "O" accepts any object; to_text then decides whether it is text, using the function and
    // argument names in its message.
    if (!parse(args, kwargs, "O:_test_hook", keywords, &kind_object)) return nullptr;
    const auto kind = to_text({"_test_hook", "kind"}, kind_object);
    if (!kind) return nullptr;
    if (*kind == "bad_alloc") {
      fail_next_call_with_bad_alloc();
      Py_RETURN_NONE;
    }
    if (*kind == "to_python") return to_python_sample();
    // The lone 0xC3 byte starts a two-byte UTF-8 sequence but is followed by a space, so the
    // second text is not valid UTF-8 while the first is.
    if (*kind == "unwritable") return to_python(std::vector<std::string>{"fine", "not \xc3 UTF-8"});
    if (*kind == "read_only_array") {
      // Negative zero and a value near the bottom of double's normal range are values whose sign
      // bit or tiny magnitude a lossy conversion would change.
      const double values[] = {0.1, -0.0, 2.5e-300};
      return read_only_array(values);
    }
    if (kind->starts_with("error:")) {
      // 6 is the length of "error:"; "error:Order" looks up "Order", and a name with no sample
      // falls through to the ValueError below.
      const std::string_view name = std::string_view(*kind).substr(6);
      for (const auto& sample : samples()) {
        if (sample.name == name) return sample.raise();
      }
    }
    // %R formats the caller's original object with repr, so the message shows exactly what was
    // passed.
    PyErr_Format(PyExc_ValueError, "no test hook %R", kind_object);
    return nullptr;
  });
}

// The all-null entry ends the table, as PyModule_AddFunctions requires.
PyMethodDef methods[] = {
    {"_test_hook", keywords_method(test_hook), METH_VARARGS | METH_KEYWORDS, test_hook_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

int add_test_hook(PyObject* module) { return PyModule_AddFunctions(module, methods); }

}  // namespace qel_py
