/*
 * Turns the argument records the Python layer fills into the library's part, motor and recovery
 * records, checking which optional arguments may go together and refusing a wrong mix with a
 * message. Names such as shapes, positions and triggers pass through key() before they are
 * compared, while messages quote the caller's own text. Every builder returns std::expected and
 * stops at its first failing check, so the order of checks decides which message the caller sees.
 * nose_shape and placed parse shapes and positions for several builders.
 */
#include "qel_py/rocket.hpp"

#include <array>
#include <utility>

#include "qel_core/angles.hpp"
#include "qel_design/fins.hpp"
#include "qel_py/file.hpp"
#include "qel_py/key.hpp"
#include "qel_text/quote.hpp"

namespace qel_py::rocket {

namespace {

namespace shapes = qel_design::shapes;
using qel_design::tree::Position;
using qel_sim::recovery::CanopyType;
using qel_sim::recovery::Device;
using qel_sim::recovery::DeviceDrag;
using qel_sim::recovery::Trigger;

using qel_core::angles::radians_per_degree;

// Keeps only the library error's text, the form every builder here reports.
std::expected<qel_design::material::Material, std::string> material_of(std::string_view id) {
  auto found = qel::rocket::material(id);
  if (!found) return std::unexpected(found.error().to_string());
  return std::move(*found);
}

// With no name the record passes on as it came; with one, the result of named() is returned.
template <class Record>
Record with_name(Record record, const std::optional<std::string>& name) {
  return name ? record.named(*name) : std::move(record);
}

// Uses the normalised name: "conical" with "takes no parameter" gives "a conical shape takes no
// parameter".
std::string shape_message(std::string_view normalised, std::string_view what) {
  std::string text = "a ";
  text += normalised;
  text += " shape ";
  text += what;
  return text;
}

// The part's placement, or the method's default when none is given.
std::expected<Position, std::string> placed_or(std::optional<std::string_view> position, double offset_m,
                                               Position fallback) {
  // An error from placed passes on; the fallback is used only when no position was given.
  auto placement = placed(position, offset_m);
  if (!placement) return std::unexpected(std::move(placement).error());
  return placement->value_or(std::move(fallback));
}

// The view points into the caller's string, so it is valid only while args lives.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// Exactly one of two forms is accepted: diameter_m with optional canopy and drag_coefficient, or
// cd_s_m2 with neither. A diameter alone gives a flat circular canopy with its nominal
// coefficient; a canopy without a coefficient takes that canopy's nominal one; a coefficient
// without a canopy gives a canopy of no type.
std::expected<DeviceDrag, std::string> parachute_drag(const ParachuteArgs& args) {
  const std::string refused =
      "a parachute takes diameter_m (and optionally canopy and drag_coefficient) or cd_s_m2 alone";
  if (args.diameter_m) {
    if (args.cd_s_m2) return std::unexpected(refused);
    if (args.canopy) {
      const auto type = by_name<CanopyType>("canopy type", *args.canopy);
      if (!type) return std::unexpected(type.error());
      return DeviceDrag::Canopy{*args.diameter_m,
                                args.drag_coefficient.value_or(nominal_drag_coefficient(*type)), *type};
    }
    if (args.drag_coefficient)
      return DeviceDrag::Canopy{*args.diameter_m, *args.drag_coefficient, std::nullopt};
    return DeviceDrag::Canopy{*args.diameter_m, nominal_drag_coefficient(CanopyType::FlatCircular),
                              CanopyType::FlatCircular};
  }
  // Reached with no diameter: cd_s_m2 must be present and both canopy arguments absent.
  if (!args.cd_s_m2 || args.canopy || args.drag_coefficient) return std::unexpected(refused);
  return DeviceDrag::DragArea{*args.cd_s_m2};
}

// Each trigger takes exactly its own value argument. For example, "altitude" with altitude_m set
// but time_s also set matches no line and is refused.
std::expected<Trigger, std::string> parachute_trigger(const ParachuteArgs& args) {
  const std::string normalised = key(args.trigger);
  const bool altitude = args.altitude_m.has_value();
  const bool time = args.time_s.has_value();
  const bool motor = args.motor.has_value();
  if (normalised == "apogee" && !altitude && !time && !motor) return Trigger::Apogee{};
  if (normalised == "altitude" && altitude && !time && !motor) return Trigger::Height{*args.altitude_m};
  if (normalised == "time" && time && !altitude && !motor) return Trigger::Time{*args.time_s};
  // motor is accepted only here, and defaults to 0 when not given.
  if (normalised == "motor_delay" && !altitude && !time) return Trigger::MotorDelay{args.motor.value_or(0)};
  return std::unexpected(
      "trigger `" + args.trigger +
      "`: \"apogee\", \"altitude\" with altitude_m, \"time\" with time_s, or \"motor_delay\" "
      "with an optional motor, and nothing else");
}

}  // namespace

// Reads the file first, so an unreadable path fails before its extension is judged. The extension
// picks the parser, and the parser's error becomes text.
std::expected<qel::motor::Motor, std::string> motor_from_file(std::string_view path) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(std::move(text).error());
  const std::string kind = extension(path);
  using Reader = std::expected<qel::motor::Motor, qel::error::Error> (*)(std::string_view);
  // Compared exactly with "eng" and "rse"; any other extension leaves read null.
  const Reader read = kind == "eng"   ? &qel::motor::Motor::from_eng
                      : kind == "rse" ? &qel::motor::Motor::from_rse
                                      : nullptr;
  if (read == nullptr)
    return std::unexpected(std::string(path) + ": a motor file is a RASP .eng or a RockSim .rse");
  auto motor = read(*text);
  if (!motor) return std::unexpected(motor.error().to_string());
  return std::move(*motor);
}

std::string_view stack_note() {
  return "the stages fly as one stack: no stage drops away, a motor lit by another's burnout lights on the "
         "whole "
         "stack, and one lit by a separation never lights";
}

std::string motor_repr(const qel::motor::Motor& motor) {
  return "Motor(" + qel_text::quote::quoted(motor.designation()) + ")";
}

std::string rocket_repr(const qel::rocket::Rocket& rocket) {
  return "Rocket(" + qel_text::quote::quoted(rocket.design().name) + ")";
}

// conical and elliptical refuse a parameter, power_series and parabolic_series demand one, ogive
// defaults it to 1.0 and haack to 0.0. An unknown name is quoted as the caller wrote it.
std::expected<shapes::NoseShape, std::string> nose_shape(std::string_view text,
                                                         std::optional<double> parameter) {
  const std::string normalised = key(text);
  if (normalised == "conical" || normalised == "elliptical") {
    if (parameter) return std::unexpected(shape_message(normalised, "takes no parameter"));
    if (normalised == "conical") return shapes::Conical{};
    return shapes::Elliptical{};
  }
  if (normalised == "power_series" || normalised == "parabolic_series") {
    if (!parameter) return std::unexpected(shape_message(normalised, "needs its parameter"));
    if (normalised == "power_series") return shapes::PowerSeries{*parameter};
    return shapes::ParabolicSeries{*parameter};
  }
  if (normalised == "ogive") return shapes::Ogive{parameter.value_or(1.0)};
  if (normalised == "haack") return shapes::Haack{parameter.value_or(0.0)};
  return std::unexpected(
      "no nose shape `" + std::string(text) +
      "`: \"conical\", \"ogive\", \"elliptical\", \"power_series\", \"parabolic_series\" or "
      "\"haack\"");
}

std::expected<std::optional<Position>, std::string> placed(std::optional<std::string_view> position,
                                                           double offset_m) {
  // −0.0 compares equal to 0.0 and so counts as no offset.
  if (!position) {
    // NaN is an offset too: it must not pass as "none given".
    if (offset_m != 0.0) return std::unexpected(std::string("an offset_m needs its position"));
    return std::nullopt;
  }
  const std::string normalised = key(*position);
  if (normalised == "top") return Position(Position::Top{offset_m});
  if (normalised == "middle") return Position(Position::Middle{offset_m});
  if (normalised == "bottom") return Position(Position::Bottom{offset_m});
  if (normalised == "after") return Position(Position::After{offset_m});
  return std::unexpected("no position `" + std::string(*position) +
                         "`: \"top\", \"middle\", \"bottom\" or \"after\"");
}

// Checks run shape, then material, then shoulder, so a bad shape is reported even when the
// material is also unknown.
std::expected<qel::rocket::Nose, std::string> nose(const NoseArgs& args) {
  auto shape = nose_shape(args.shape, args.parameter);
  if (!shape) return std::unexpected(std::move(shape).error());
  auto material = material_of(args.material);
  if (!material) return std::unexpected(std::move(material).error());
  qel::rocket::Nose record;
  record.shape = std::move(*shape);
  record.length_m = args.length_m;
  record.wall_m = args.wall_m;
  record.material = std::move(*material);
  // The shoulder needs both dimensions; either one alone, or capped_shoulder without them, is
  // refused.
  if (args.shoulder_length_m && args.shoulder_wall_m) {
    // Radius 0: the shoulder fits the tube behind the nose.
    record.shoulder =
        qel::rocket::Shoulder{*args.shoulder_length_m, 0.0, *args.shoulder_wall_m, args.capped_shoulder};
  } else if (args.shoulder_length_m || args.shoulder_wall_m || args.capped_shoulder) {
    return std::unexpected(std::string("a shoulder needs both shoulder_length_m and shoulder_wall_m"));
  }
  return with_name(std::move(record), args.name);
}

std::expected<qel::rocket::Tube, std::string> tube(const TubeArgs& args) {
  auto material = material_of(args.material);
  if (!material) return std::unexpected(std::move(material).error());
  qel::rocket::Tube record;
  record.length_m = args.length_m;
  record.wall_m = args.wall_m;
  record.diameter_m = args.diameter_m;
  record.material = std::move(*material);
  return with_name(std::move(record), args.name);
}

std::expected<qel::rocket::Transition, std::string> transition(const TransitionArgs& args) {
  auto material = material_of(args.material);
  if (!material) return std::unexpected(std::move(material).error());
  qel::rocket::Transition record;
  record.length_m = args.length_m;
  record.aft_diameter_m = args.aft_diameter_m;
  record.wall_m = args.wall_m;
  record.shape = shapes::Conical{};
  record.material = std::move(*material);
  // The shape starts conical and is replaced only when one is given. It goes through nose_shape,
  // so the parameter rules for noses apply here too.
  if (args.shape) {
    auto shape = nose_shape(*args.shape, args.parameter);
    if (!shape) return std::unexpected(std::move(shape).error());
    record.shape = std::move(*shape);
  } else if (args.parameter) {
    return std::unexpected(std::string("a transition's parameter needs its shape"));
  }
  // solid clears the wall after it was set, so wall_m is dropped whatever its value.
  if (args.solid) record.wall_m.reset();
  return with_name(std::move(record), args.name);
}

std::expected<qel::rocket::Fins, std::string> fins(const FinsArgs& args) {
  const auto cross_section =
      by_name<qel_design::fins::FinCrossSection>("fin cross-section", args.cross_section);
  if (!cross_section) return std::unexpected(cross_section.error());
  auto material = material_of(args.material);
  if (!material) return std::unexpected(std::move(material).error());
  qel::rocket::Fins record;
  record.fins.count = args.count;
  record.fins.planform =
      qel_design::fins::Trapezoidal{args.root_chord_m, args.tip_chord_m, args.span_m, args.sweep_m};
  record.fins.thickness_m = args.thickness_m;
  record.fins.cross_section = *cross_section;
  // Cant arrives in degrees: 2 degrees gives about 0.0349 radians.
  record.fins.cant_rad = args.cant_deg * radians_per_degree;
  record.fins.material = std::move(*material);
  // Fins with no position sit at the bottom with no offset; placed refuses an offset_m given
  // without a position.
  auto position = placed_or(view(args.position), args.offset_m, Position::Bottom{0.0});
  if (!position) return std::unexpected(std::move(position).error());
  record.position = std::move(*position);
  return with_name(std::move(record), args.name);
}

std::expected<qel::rocket::MotorTube, std::string> motor_tube(const MotorTubeArgs& args) {
  auto material = material_of(args.material);
  if (!material) return std::unexpected(std::move(material).error());
  qel::rocket::MotorTube record;
  record.length_m = args.length_m;
  // The caller's inner diameter is stored as the bore.
  record.bore_m = args.inner_diameter_m;
  record.wall_m = args.wall_m;
  record.overhang_m = args.overhang_m;
  record.material = std::move(*material);
  auto position = placed_or(view(args.position), args.offset_m, Position::Bottom{0.0});
  if (!position) return std::unexpected(std::move(position).error());
  record.position = std::move(*position);
  return with_name(std::move(record), args.name);
}

std::expected<qel::rocket::Mass, std::string> mass(const MassArgs& args) {
  // The position is always given (it defaults to "top"), so there is always a placement.
  auto position = placed_or(args.position, args.offset_m, Position::Top{0.0});
  if (!position) return std::unexpected(std::move(position).error());
  qel::rocket::Mass record;
  record.mass_kg = args.mass_kg;
  record.position = std::move(*position);
  // A packed size needs both values; one alone is refused.
  if (args.packed_length_m && args.packed_diameter_m) {
    record.packed_length_m = *args.packed_length_m;
    record.packed_diameter_m = *args.packed_diameter_m;
  } else if (args.packed_length_m || args.packed_diameter_m) {
    return std::unexpected(std::string("a packed mass needs both packed_length_m and packed_diameter_m"));
  }
  return with_name(std::move(record), args.name);
}

double nominal_drag_coefficient(CanopyType type) {
  // In CanopyType's order. Hemispherical and annular are the doubles one step above 0.695 and
  // one step below 0.9, kept as they are.
  static constexpr std::array<double, 13> coefficients = {
      0.775, 0.825, 0.835, 0.88,  0.825, 0.825, 0.6950000000000001, 0.8999999999999999,
      0.725, 0.475, 0.525, 0.605, 0.8,
  };
  // The enum's underlying value is the index, so the array follows CanopyType's declaration order.
  // FlatCircular's entry is the coefficient parachute_drag uses for a bare diameter.
  return coefficients[static_cast<std::size_t>(type)];
}

std::expected<Device, std::string> parachute(const ParachuteArgs& args) {
  // Drag is checked before trigger, so a bad mix of drag arguments is reported first; lag_s and
  // released_by pass through unchecked.
  auto drag = parachute_drag(args);
  if (!drag) return std::unexpected(std::move(drag).error());
  auto trigger = parachute_trigger(args);
  if (!trigger) return std::unexpected(std::move(trigger).error());
  Device device;
  device.name = args.name;
  device.drag = std::move(*drag);
  device.trigger = std::move(*trigger);
  device.lag_s = args.lag_s;
  device.released_by = args.released_by;
  return device;
}

}  // namespace qel_py::rocket
