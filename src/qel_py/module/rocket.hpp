#pragma once
// The module's kelvara.qel.Rocket class.
#include <string>
#include <vector>

#include "qel/rocket.hpp"
#include "qel_py/module/python.hpp"

namespace qel_py::rocket {

// The type object, made once per process; borrowed, or null with an exception set.
PyObject* rocket_type();

// What a Rocket object holds. Python code can run in the middle of a call (an argument's
// __float__), so each call marks its access: a builder's is exclusive, a query's shared, and an
// access that would overlap another's in a way they can't share is refused, not waited for.
struct RocketValue {
  qel::rocket::Rocket rocket;
  std::vector<std::string> notes;  // what reading a design file said
  int readers = 0;
  bool writing = false;
};

// Marks an access for as long as it lives; `held()` is false, with RuntimeError set, when the
// rocket is in use in a way that excludes it.
class Access {
 public:
  Access(RocketValue& value, bool exclusive);
  ~Access();
  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;
  bool held() const { return held_; }

 private:
  RocketValue& value_;
  bool exclusive_;
  bool held_ = false;
};

// The value inside a Rocket object.
RocketValue& rocket_value(PyObject* self);

}  // namespace qel_py::rocket
