#pragma once
// The parts of the module's Rocket and Motor that need no interpreter: the builder methods'
// arguments as the Python layer converted them, turned into the facade's records (keywords
// matched, companion arguments checked, degrees made radians), the parachute's device, reading
// a motor file by its extension, and the reprs. Failures are the messages that reach Python as
// QelError; every check here runs before the facade is called, so a refusal changes nothing.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "qel/motor.hpp"
#include "qel/rocket.hpp"
#include "qel_design/shapes.hpp"
#include "qel_design/tree.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_py::rocket {

// The one motor of a RASP `.eng` or RockSim `.rse` file, the whole file read before its
// extension (any case) chooses the reader. Errors of the readers themselves don't carry the path.
std::expected<qel::motor::Motor, std::string> motor_from_file(std::string_view path);

// The note on a design of more than one stage, which the module flies as one piece.
std::string_view stack_note();

// Motor("…"), the designation quoted with backslash escapes.
std::string motor_repr(const qel::motor::Motor& motor);

// Rocket("…"), the name quoted the same way.
std::string rocket_repr(const qel::rocket::Rocket& rocket);

// A nose or transition shape from its keyword and optional parameter. The ogive's radius ratio
// defaults to 1 (tangent) and the Haack parameter to 0 (von Kármán); the two series need theirs.
std::expected<qel_design::shapes::NoseShape, std::string> nose_shape(std::string_view text,
                                                                     std::optional<double> parameter);

// Where an attached part goes: `offset_m` aft of the named reference; none when neither is given
// (each method has its own default).
std::expected<std::optional<qel_design::tree::Position>, std::string> placed(
    std::optional<std::string_view> position, double offset_m);

struct NoseArgs {
  std::string shape;
  double length_m = 0;
  std::string material;
  std::optional<double> wall_m;
  std::optional<double> parameter;
  std::optional<double> shoulder_length_m;
  std::optional<double> shoulder_wall_m;
  bool capped_shoulder = false;
  std::optional<std::string> name;
};
std::expected<qel::rocket::Nose, std::string> nose(const NoseArgs& args);

struct TubeArgs {
  double length_m = 0;
  double wall_m = 0;
  std::string material;
  std::optional<double> diameter_m;
  std::optional<std::string> name;
};
std::expected<qel::rocket::Tube, std::string> tube(const TubeArgs& args);

struct TransitionArgs {
  double length_m = 0;
  double aft_diameter_m = 0;
  double wall_m = 0;
  std::string material;
  std::optional<std::string> shape;
  std::optional<double> parameter;
  bool solid = false;
  std::optional<std::string> name;
};
std::expected<qel::rocket::Transition, std::string> transition(const TransitionArgs& args);

struct FinsArgs {
  std::uint32_t count = 0;
  double root_chord_m = 0;
  double tip_chord_m = 0;
  double span_m = 0;
  double sweep_m = 0;
  double thickness_m = 0;
  std::string material;
  std::string cross_section = "square";
  double cant_deg = 0;
  std::optional<std::string> position;
  double offset_m = 0;
  std::optional<std::string> name;
};
std::expected<qel::rocket::Fins, std::string> fins(const FinsArgs& args);

struct MotorTubeArgs {
  double length_m = 0;
  double inner_diameter_m = 0;
  double wall_m = 0;
  std::string material;
  double overhang_m = 0;
  std::optional<std::string> position;
  double offset_m = 0;
  std::optional<std::string> name;
};
std::expected<qel::rocket::MotorTube, std::string> motor_tube(const MotorTubeArgs& args);

struct MassArgs {
  double mass_kg = 0;
  std::string position = "top";
  double offset_m = 0;
  std::optional<double> packed_length_m;
  std::optional<double> packed_diameter_m;
  std::optional<std::string> name;
};
std::expected<qel::rocket::Mass, std::string> mass(const MassArgs& args);

// The drag coefficient a canopy of this type has when none is given.
double nominal_drag_coefficient(qel_sim::recovery::CanopyType type);

struct ParachuteArgs {
  std::string name;
  std::optional<double> diameter_m;
  std::optional<std::string> canopy;
  std::optional<double> drag_coefficient;
  std::optional<double> cd_s_m2;
  std::string trigger = "apogee";
  std::optional<double> altitude_m;
  std::optional<double> time_s;
  std::optional<std::size_t> motor;
  double lag_s = 0;
  std::optional<std::size_t> released_by;
};
// The device, its values unchecked: a flight checks them, with the released_by index.
std::expected<qel_sim::recovery::Device, std::string> parachute(const ParachuteArgs& args);

}  // namespace qel_py::rocket
