#pragma once
// Python functions flown in place of the built-in drag and the wind, and the slot in which the
// first exception that one of them raises waits until the flight is over.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qel_aero/custom.hpp"
#include "qel_atmos/wind.hpp"
#include "qel_py/module/python.hpp"

namespace qel_py::models {

// How many flights may nest, each started inside a drag or wind function of the one around it:
// every level holds a whole flight's frames on the one C stack, which runs out long before
// Python's recursion limit is reached.
inline constexpr std::size_t most_nested_flights = 16;

// How many flights the one started now on this thread would be nested in: 0 outside any drag or
// wind function, else one more than the flight whose function this thread is running.
std::size_t nesting_here();

// The first exception a flight's functions raised. Its mutex is never held while the
// interpreter lock is awaited.
class Raised {
 public:
  // `nesting`: how many flights the flight of this slot is nested in (nesting_here()).
  explicit Raised(std::size_t nesting = 0) : nesting_(nesting) {}
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;
  // Takes the interpreter lock: the last reference may go on any thread.
  ~Raised();

  // With the interpreter lock held: keeps the exception (a new reference, taken over) unless
  // one is kept already, in which case it is dropped.
  void keep(PyObject* exception);
  // With the interpreter lock held: the kept exception (a new reference), or null; the slot is
  // left empty.
  PyObject* take();
  // Whether an exception is kept; takes the mutex only.
  bool holds() const;
  std::size_t nesting() const { return nesting_; }

 private:
  mutable std::mutex mutex_;
  PyObject* exception_ = nullptr;
  std::size_t nesting_ = 0;
};

// Keeps the exception now set in the interpreter, with its traceback, in the slot.
void keep_current(Raised& raised);

// drag(mach, thrusting) -> C_D0.
class PythonDrag final : public qel_aero::custom::DragModel {
 public:
  // Takes a new reference to the function; with the interpreter lock held.
  PythonDrag(PyObject* function, std::shared_ptr<Raised> raised);
  PythonDrag(const PythonDrag&) = delete;
  PythonDrag& operator=(const PythonDrag&) = delete;
  ~PythonDrag() override;

  std::string debug_description() const override { return "a Python drag function"; }
  std::expected<double, qel_aero::error::AeroError> zero_lift_drag(
      const qel_aero::custom::DragQuery& query) const override;

 private:
  PyObject* function_;
  std::shared_ptr<Raised> raised_;
};

// wind(height_m) -> (east_m_s, north_m_s).
class PythonWind final : public qel_atmos::wind::Wind {
 public:
  PythonWind(PyObject* function, std::shared_ptr<Raised> raised);
  PythonWind(const PythonWind&) = delete;
  PythonWind& operator=(const PythonWind&) = delete;
  ~PythonWind() override;

  std::string debug_text() const override { return "a Python wind function"; }
  std::expected<qel_atmos::wind::WindVelocity, qel_atmos::error::AtmosError> wind(
      double height_msl_m) const override;
  // Never any: a function has no table whose direction could turn.
  std::vector<qel_atmos::wind::DirectionTurn> direction_turns() const override { return {}; }

 private:
  PyObject* function_;
  std::shared_ptr<Raised> raised_;
};

}  // namespace qel_py::models
