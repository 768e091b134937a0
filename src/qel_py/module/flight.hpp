#pragma once
// The module's kelvara.qel.Flight class, and the setup of a flight that Flight and MonteCarlo share.
#include <cstddef>
#include <memory>
#include <optional>

#include "qel/flight.hpp"
#include "qel/rocket.hpp"
#include "qel_py/module/models.hpp"
#include "qel_py/module/python.hpp"
#include "qel_sim/environment.hpp"
#include "qel_sim/rail.hpp"

namespace qel_py::flight {

// The type object, made once per process; borrowed, or null with an exception set.
PyObject* flight_type();

// Lets other Python threads run for its life.
class Released {
 public:
  Released();
  ~Released();
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;

 private:
  PyThreadState* state_;
};

// The arguments Flight and MonteCarlo share, converted; None given for the drag table or the
// drag function is null.
struct FlightArguments {
  PyObject* rocket;       // a Rocket; borrowed
  PyObject* environment;  // an Environment; borrowed
  double rail_length_m;
  double inclination_deg;
  double heading_deg;
  PyObject* drag_table;  // a DragTable, or null; borrowed
  PyObject* drag;        // any object, or null; borrowed
};

// The same as parsed, the types of the rocket and the environment checked by the parser.
struct FlightObjects {
  PyObject* rocket_type = nullptr;
  PyObject* environment_type = nullptr;
  PyObject* table_type = nullptr;
  PyObject* rocket = nullptr;
  PyObject* environment = nullptr;
  PyObject* rail_length_m = nullptr;
  PyObject* inclination_deg = nullptr;
  PyObject* heading_deg = nullptr;
  PyObject* drag_table = nullptr;
  PyObject* drag = nullptr;

  // Fills the type objects the parser checks against; false with an exception set.
  bool types();
  // Nothing with TypeError (or the object's own conversion error) set.
  std::optional<FlightArguments> convert(const char* function) const;
};

// What a Flight or a MonteCarlo flies: a copy of the rocket, the environment with its Python
// wind bound to a new raised-exception slot, and a builder over both with the drag source set
// and the rail, the angles and the settings every flight of the module has.
class Setup {
 public:
  // Null with the exception set: nested too deep inside other flights' drag or wind functions,
  // the rocket in use by a builder, or a refused drag source.
  static std::unique_ptr<Setup> create(const FlightArguments& arguments);
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  const qel::flight::FlightBuilder& builder() const { return *builder_; }
  // Whether a Python drag or wind function flies.
  bool calls_python() const { return calls_python_; }

  // With the interpreter lock held, once the flight or run is over: drops the builder and, with
  // it, the drag function, then raises the exception a Python function raised, unchanged. True
  // when there was one.
  bool finish();

 private:
  Setup(qel::rocket::Rocket rocket, const FlightArguments& arguments, std::size_t nesting);
  static qel_sim::rail::Rail rail_of(double length_m);

  std::shared_ptr<models::Raised> raised_;
  qel::rocket::Rocket rocket_;
  qel_sim::environment::Environment environment_;
  std::optional<qel::flight::FlightBuilder> builder_;  // borrows the two above
  bool calls_python_ = false;
};

// Sets the builder's drag source: the Python function `drag` (bound to `raised`), else the
// DragTable object `drag_table`, else none (either may be null). False with QelError set when
// `drag` can't be called or both are given.
bool with_drag(qel::flight::FlightBuilder& builder, PyObject* drag_table, PyObject* drag,
               const std::shared_ptr<models::Raised>& raised);

// 1 when the object can be called; else 0 with QelError "`{name}` must be a function, and is
// not callable" set.
int callable(const char* name, PyObject* object);

}  // namespace qel_py::flight
