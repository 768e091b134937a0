// kelvara.qel.Rocket: the facade's rocket built part by part, with its parachutes and queries.
#include "qel_py/module/rocket.hpp"

#include <cstdint>
#include <limits>

#include "qel/motor.hpp"
#include "qel_design/tree.hpp"
#include "qel_py/convert.hpp"
#include "qel_py/design_file.hpp"
#include "qel_py/module/convert.hpp"
#include "qel_py/module/error.hpp"
#include "qel_py/module/motor.hpp"
#include "qel_py/module/objects.hpp"
#include "qel_py/rocket.hpp"

namespace qel_py::rocket {

namespace {

// A leading "signature\n--\n\n" lets CPython take the text before "--" as the __text_signature__
// that inspect shows. "$self" there marks the bound instance.
const char rocket_doc[] =
    "Rocket(name, diameter_m)\n--\n\n"
    "A rocket: built part by part from the nose back, or read from a design file.\n\n"
    "`Rocket(name, diameter_m)`: a rocket called `name`, `diameter_m` across outside, its first\n"
    "tube's diameter and its nose's.\n\n"
    "Parts go on in order: the nose, then tubes and transitions; fins, a motor tube and masses go\n"
    "on or in the tube before them. Every part names its material by a built-in id\n"
    "(`qel.materials()`). Each method returns the rocket, so calls can be chained.";

const char add_nose_doc[] =
    "add_nose($self, shape, length_m, material, *, wall_m=None, parameter=None, shoulder_length_m=None, "
    "shoulder_wall_m=None, capped_shoulder=False, name=None)\n--\n\n"
    "Adds the nose cone, which goes first.\n\n"
    "`shape` is \"conical\", \"ogive\" (`parameter`, the ogive's radius ratio, 1 for a tangent\n"
    "ogive, by default), \"elliptical\", \"power_series\" (`parameter`, its exponent),\n"
    "\"parabolic_series\" (`parameter`, `K`) or \"haack\" (`parameter`, `C`: 0, the default, is the\n"
    "von K\u00e1rm\u00e1n). A `wall_m` makes it hollow, and leaving it out solid; a `shoulder_length_m`\n"
    "and `shoulder_wall_m` add a shoulder, capped at its aft end with `capped_shoulder`.";

const char add_tube_doc[] =
    "add_tube($self, length_m, wall_m, material, *, diameter_m=None, name=None)\n--\n\n"
    "Adds a body tube `length_m` long with a wall `wall_m` thick, behind the part before it: the\n"
    "rocket's diameter across, or `diameter_m`.";

const char add_transition_doc[] =
    "add_transition($self, length_m, aft_diameter_m, wall_m, material, *, shape=None, parameter=None, "
    "solid=False, name=None)\n--\n\n"
    "Adds a transition `length_m` long from the part before it to `aft_diameter_m`: a shoulder or\n"
    "a boattail. It is conical unless `shape` names one of the nose's shapes (with its\n"
    "`parameter`), and hollow with `wall_m` unless `solid`.";

const char add_fins_doc[] =
    "add_fins($self, count, *, root_chord_m, tip_chord_m, span_m, sweep_m, thickness_m, material, "
    "cross_section=\"square\", cant_deg=0.0, position=None, offset_m=0.0, name=None)\n--\n\n"
    "Adds `count` trapezoidal fins `thickness_m` thick to the tube before them: the root chord,\n"
    "the tip chord, the span, and the sweep, how far aft of the root's leading edge the tip's is.\n"
    "Every argument after `count` is named, so that two lengths cannot swap unseen.\n\n"
    "`cross_section` is \"square\" (the default), \"rounded\" or \"airfoil\"; `cant_deg` turns\n"
    "each fin about its radial axis, degrees. The fins sit flush with the tube's aft end unless\n"
    "`position` (\"top\", \"middle\", \"bottom\" or \"after\") and `offset_m`, aft of it, place them.";

const char add_motor_tube_doc[] =
    "add_motor_tube($self, length_m, inner_diameter_m, wall_m, material, *, overhang_m=0.0, position=None, "
    "offset_m=0.0, name=None)\n--\n\n"
    "Adds a motor tube `length_m` long with an `inner_diameter_m` bore and a wall `wall_m` thick,\n"
    "in the tube before it, flush with that tube's aft end unless `position` and `offset_m` place\n"
    "it; the motor's nozzle sticks out `overhang_m` past its aft end.";

const char add_mass_doc[] =
    "add_mass($self, mass_kg, *, position=\"top\", offset_m=0.0, packed_length_m=None, "
    "packed_diameter_m=None, "
    "name=None)\n--\n\n"
    "Adds a mass of `mass_kg` in the tube before it, placed by `position` (\"top\", the default,\n"
    "\"middle\", \"bottom\" or \"after\") and `offset_m` aft of there: a point, or packed in a\n"
    "cylinder `packed_length_m` long and `packed_diameter_m` across.";

const char set_motor_doc[] = "set_motor($self, motor)\n--\n\nPuts the motor in the motor tube.";

const char add_parachute_doc[] =
    "add_parachute($self, name, *, diameter_m=None, canopy=None, drag_coefficient=None, cd_s_m2=None, "
    "trigger=\"apogee\", altitude_m=None, time_s=None, motor=None, lag_s=0.0, released_by=None)\n--\n\n"
    "Adds a parachute called `name`: a canopy `diameter_m` across (its `canopy` type's drag\n"
    "coefficient, \"flat_circular\" by default, unless `drag_coefficient` gives one), or a drag\n"
    "area `cd_s_m2`, m\u00b2, as RocketPy's `cd_s`.\n\n"
    "It opens when `trigger` fires: \"apogee\"; \"altitude\", on the way down past `altitude_m`\n"
    "above the pad; \"time\", at `time_s` after launch; or \"motor_delay\", at the ejection delay\n"
    "of the motor numbered `motor` (0, the first, by default), which needs a delay in seconds.\n"
    "It is fully open `lag_s` seconds later. With `released_by`, the number of another parachute\n"
    "(0 for the first added, 1 for the second, and so on), it is cut away once that one is fully\n"
    "open, as a drogue is when the main opens; RocketPy flies only its last parachute to open,\n"
    "which is the same. An argument that does not apply to the choices made is refused, and a\n"
    "`released_by` that names no other parachute is refused when the rocket flies.";

const char mass_properties_doc[] =
    "mass_properties($self, time_s=0.0)\n--\n\n"
    "The mass, center of gravity and inertia `time_s` after ignition: a dictionary of `mass_kg`,\n"
    "`cg_m` (x, y, z in the body frame, where a point `s` meters aft of the nose tip is at\n"
    "`z = -s`) and `inertia_kg_m2` (the 3\u00d73 tensor about the center of gravity, a list of its rows).";

const char static_margin_cal_doc[] =
    "static_margin_cal($self, time_s=0.0, mach=0.3)\n--\n\n"
    "The static stability margin, calibres, `time_s` after ignition at `mach`, with the air along\n"
    "the axis, in the rocket's weakest plane (a fin set of one or two fins makes some planes\n"
    "weaker than others); `None` where the rocket has no normal force to find a center of\n"
    "pressure from.";

const char margin_doc[] =
    "margin($self, time_s=0.0, mach=0.3)\n--\n\n"
    "The whole stability picture `time_s` after ignition at `mach`: the margin, the center of\n"
    "pressure (`cp_station_m`, meters aft of the nose tip) and the slopes they come from, as a\n"
    "dictionary.";

const char design_json_doc[] =
    "design_json($self)\n--\n\n"
    "The design as JSON text: the `qel_design::Rocket` a rocket's JSON file holds.";

const char rocket_from_file_doc[] =
    "from_file(path, configuration=None, *, recovery=False)\n--\n\n"
    "A rocket read from a design file, flown in its motor configuration `configuration`, by id: a\n"
    "QEL design (`.qel` or `.qelz`), an OpenRocket `.ork` file, or a rocket's JSON (`.json`, a\n"
    "`qel_design::Rocket`); left out, the configuration is the design's only one, or the file's\n"
    "default. Parts can't be added to it; parachutes can.\n\n"
    "With `recovery=True`, the file's recovery devices fly as `qel sim` flies them\n"
    "(`qel::ork::recovery`): each opens fully at its event, with the file's drag coefficient or\n"
    "OpenRocket's own, and once one opens the rocket descends as a point under the open devices'\n"
    "drag alone. They come before any added with `add_parachute`, so the file's first device is\n"
    "parachute 0. A device that never opens in the configuration is named in `notes`, and a file\n"
    "whose devices QEL Sim can't fly is refused with why. Left out, the file's devices aren't flown.";

const char notes_doc[] =
    "What reading the design file said, one line each; empty for a rocket built part by part.";

// The process-wide cache that rocket_type fills through type_from_spec.
PyObject* rocket_type_cell = nullptr;

// The RuntimeError message set when Access refuses a hold.
constexpr const char in_use[] = "the rocket is in use by another call";

// Runs a method's body with the rocket held, exclusively for a builder and shared for a query.
template <class Body>
PyObject* with_rocket(PyObject* self, bool exclusive, Body&& body) {
  // The Access lives until the body returns, so the hold covers argument conversion as well as the
  // facade call. Conversion can run Python code (__float__, __index__, __fspath__) that calls
  // another method on this same rocket; Access refuses that call instead of letting it change the
  // rocket mid-build.
  return guarded([&]() -> PyObject* {
    RocketValue& value = rocket_value(self);
    const Access access(value, exclusive);
    // A hold that was not granted has already set the RuntimeError.
    if (!access.held()) return nullptr;
    return body(value);
  });
}

// A builder's ending: the facade's refusal as QelError, else the rocket itself for chaining.
PyObject* built(PyObject* self, const std::expected<void, qel::error::Error>& done) {
  if (!done) return error(done.error());
  // A new reference to self lets calls chain, as in `Rocket("r",
  // 0.05).add_nose(...).add_tube(...)`.
  return Py_NewRef(self);
}

// The record made from the converted arguments, then the facade's adder.
template <class Record, class Add>
PyObject* add_part(PyObject* self, RocketValue& value, const std::expected<Record, std::string>& record,
                   Add add) {
  // A record that failed to build carries a message string, which error() turns into the
  // exception.
  if (!record) return error(record.error());
  // Calls the facade's adder through a member-function pointer on the held rocket, so one helper
  // serves every part kind.
  return built(self, (value.rocket.*add)(*record));
}

// Only a Python bool: 1 or "yes" would pass a truth test unseen.
std::optional<bool> to_bool(Argument argument, PyObject* object) {
  if (!PyBool_Check(object)) return refuse(argument, "bool", object);
  return object == Py_True;
}

std::optional<std::optional<std::size_t>> to_optional_index(Argument argument, PyObject* object) {
  // The limit is size_t's maximum, so the cast below cannot truncate. A left-out argument or None
  // gives no index.
  if (object == nullptr || object == Py_None) return std::optional<std::size_t>();
  const auto value = to_unsigned(argument, object, std::numeric_limits<std::size_t>::max());
  if (!value) return std::nullopt;
  return std::optional<std::size_t>(static_cast<std::size_t>(*value));
}

// Keyword-only arguments that have no default: the parser takes them as optional.
bool require(const char* function, const char* const* names, PyObject* const* objects, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (objects[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required keyword-only argument: '%s'", function, names[i]);
      return false;
    }
  }
  return true;
}

// "OO:Rocket" makes both name and diameter_m required, given by position or keyword. Any refusal
// from the facade's create comes back through error().
PyObject* rocket_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"name", "diameter_m", nullptr};
    PyObject* name_object = nullptr;
    PyObject* diameter_object = nullptr;
    if (!parse(args, kwargs, "OO:Rocket", keywords, &name_object, &diameter_object)) return nullptr;
    const auto name = to_text({"Rocket", "name"}, name_object);
    if (!name) return nullptr;
    const auto diameter_m = to_double({"Rocket", "diameter_m"}, diameter_object);
    if (!diameter_m) return nullptr;
    auto rocket = qel::rocket::Rocket::create(*name, *diameter_m);
    if (!rocket) return error(rocket.error());
    // The new object starts with no notes, a reader count of zero and no writer, so its first call
    // always gets a hold.
    return box(reinterpret_cast<PyObject*>(type), RocketValue{std::move(*rocket), {}, 0, false});
  });
}

// A static method, so the first parameter is unused. In "O|O$O", path is required, configuration
// may be positional or keyword, and recovery is keyword-only.
PyObject* rocket_from_file(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    const char* keywords[] = {"path", "configuration", "recovery", nullptr};
    PyObject* path_object = nullptr;
    PyObject* configuration_object = nullptr;
    PyObject* recovery_object = nullptr;
    if (!parse(args, kwargs, "O|O$O:from_file", keywords, &path_object, &configuration_object,
               &recovery_object)) {
      return nullptr;
    }
    const auto path = to_path({"Rocket.from_file", "path"}, path_object);
    if (!path) return nullptr;
    const auto configuration = to_optional_text({"Rocket.from_file", "configuration"}, configuration_object);
    if (!configuration) return nullptr;
    // Left out, recovery is false. to_bool accepts only True or False, so 1 or None is refused.
    bool recovery = false;
    if (recovery_object != nullptr) {
      const auto flag = to_bool({"Rocket.from_file", "recovery"}, recovery_object);
      if (!flag) return nullptr;
      recovery = *flag;
    }
    // An empty configuration optional leaves the choice to the file reader.
    auto read = design_file::from_file(*path, *configuration, recovery);
    if (!read) return error(read.error());
    // Fetched after the file is read. It is null only if the type cannot be created, and then that
    // exception stands.
    PyObject* type = rocket_type();
    if (type == nullptr) return nullptr;
    // The reader's notes are kept beside the rocket for the `notes` property.
    return box(type, RocketValue{std::move(read->rocket), std::move(read->notes), 0, false});
  });
}

PyObject* add_nose(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    const char* keywords[] = {
        "shape",           "length_m",        "material", "wall_m", "parameter", "shoulder_length_m",
        "shoulder_wall_m", "capped_shoulder", "name",     nullptr};
    PyObject* objects[9] = {};
    // Starts as Py_False, so a left-out capped_shoulder means False. An explicit None is still
    // handed to to_bool and refused.
    PyObject* capped = Py_False;
    // The first three arguments are required, positional or keyword; the six after "$" are
    // keyword-only and optional.
    if (!parse(args, kwargs, "OOO|$OOOOOO:add_nose", keywords, &objects[0], &objects[1], &objects[2],
               &objects[3], &objects[4], &objects[5], &objects[6], &capped, &objects[8])) {
      return nullptr;
    }
    const char* f = "Rocket.add_nose";
    // Each conversion runs in keyword order and the first failure returns at once, so the
    // exception names the earliest bad argument and later ones are never converted.
    const auto shape = to_text({f, "shape"}, objects[0]);
    if (!shape) return nullptr;
    const auto length_m = to_double({f, "length_m"}, objects[1]);
    if (!length_m) return nullptr;
    const auto material = to_text({f, "material"}, objects[2]);
    if (!material) return nullptr;
    const auto wall_m = to_optional_double({f, "wall_m"}, objects[3]);
    if (!wall_m) return nullptr;
    const auto parameter = to_optional_double({f, "parameter"}, objects[4]);
    if (!parameter) return nullptr;
    const auto shoulder_length_m = to_optional_double({f, "shoulder_length_m"}, objects[5]);
    if (!shoulder_length_m) return nullptr;
    const auto shoulder_wall_m = to_optional_double({f, "shoulder_wall_m"}, objects[6]);
    if (!shoulder_wall_m) return nullptr;
    const auto capped_shoulder = to_bool({f, "capped_shoulder"}, capped);
    if (!capped_shoulder) return nullptr;
    const auto name = to_optional_text({f, "name"}, objects[8]);
    if (!name) return nullptr;
    // The braced values follow the keyword list's order, so reordering either one without the
    // other feeds values into the wrong fields.
    return add_part(self, value,
                    nose({*shape, *length_m, *material, *wall_m, *parameter, *shoulder_length_m,
                          *shoulder_wall_m, *capped_shoulder, *name}),
                    &qel::rocket::Rocket::add_nose);
  });
}

PyObject* add_tube(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    const char* keywords[] = {"length_m", "wall_m", "material", "diameter_m", "name", nullptr};
    PyObject* objects[5] = {};
    if (!parse(args, kwargs, "OOO|$OO:add_tube", keywords, &objects[0], &objects[1], &objects[2], &objects[3],
               &objects[4])) {
      return nullptr;
    }
    const char* f = "Rocket.add_tube";
    const auto length_m = to_double({f, "length_m"}, objects[0]);
    if (!length_m) return nullptr;
    const auto wall_m = to_double({f, "wall_m"}, objects[1]);
    if (!wall_m) return nullptr;
    const auto material = to_text({f, "material"}, objects[2]);
    if (!material) return nullptr;
    const auto diameter_m = to_optional_double({f, "diameter_m"}, objects[3]);
    if (!diameter_m) return nullptr;
    const auto name = to_optional_text({f, "name"}, objects[4]);
    if (!name) return nullptr;
    return add_part(self, value, tube({*length_m, *wall_m, *material, *diameter_m, *name}),
                    &qel::rocket::Rocket::add_tube);
  });
}

PyObject* add_transition(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    const char* keywords[] = {"length_m",  "aft_diameter_m", "wall_m", "material", "shape",
                              "parameter", "solid",          "name",   nullptr};
    PyObject* objects[8] = {};
    // As in add_nose, a left-out solid means False while an explicit None is refused by to_bool.
    PyObject* solid = Py_False;
    if (!parse(args, kwargs, "OOOO|$OOOO:add_transition", keywords, &objects[0], &objects[1], &objects[2],
               &objects[3], &objects[4], &objects[5], &solid, &objects[7])) {
      return nullptr;
    }
    const char* f = "Rocket.add_transition";
    const auto length_m = to_double({f, "length_m"}, objects[0]);
    if (!length_m) return nullptr;
    const auto aft_diameter_m = to_double({f, "aft_diameter_m"}, objects[1]);
    if (!aft_diameter_m) return nullptr;
    const auto wall_m = to_double({f, "wall_m"}, objects[2]);
    if (!wall_m) return nullptr;
    const auto material = to_text({f, "material"}, objects[3]);
    if (!material) return nullptr;
    const auto shape = to_optional_text({f, "shape"}, objects[4]);
    if (!shape) return nullptr;
    const auto parameter = to_optional_double({f, "parameter"}, objects[5]);
    if (!parameter) return nullptr;
    const auto is_solid = to_bool({f, "solid"}, solid);
    if (!is_solid) return nullptr;
    const auto name = to_optional_text({f, "name"}, objects[7]);
    if (!name) return nullptr;
    return add_part(
        self, value,
        transition({*length_m, *aft_diameter_m, *wall_m, *material, *shape, *parameter, *is_solid, *name}),
        &qel::rocket::Rocket::add_transition);
  });
}

PyObject* add_fins(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    const char* keywords[] = {"count",       "root_chord_m", "tip_chord_m",   "span_m",   "sweep_m",
                              "thickness_m", "material",     "cross_section", "cant_deg", "position",
                              "offset_m",    "name",         nullptr};
    PyObject* objects[12] = {};
    // Only count may be positional. Every other argument follows "$", so the parser treats all of
    // them as optional.
    if (!parse(args, kwargs, "O|$OOOOOOOOOOO:add_fins", keywords, &objects[0], &objects[1], &objects[2],
               &objects[3], &objects[4], &objects[5], &objects[6], &objects[7], &objects[8], &objects[9],
               &objects[10], &objects[11])) {
      return nullptr;
    }
    // Offsetting both arrays by one pairs each name with its object, so the six required ones (the
    // chords, span, sweep, thickness and material) are checked by their own names. The message
    // says "add_fins" rather than "Rocket.add_fins".
    if (!require("add_fins", keywords + 1, objects + 1, 6)) return nullptr;
    const char* f = "Rocket.add_fins";
    // Bounded by uint32's maximum so the cast into fin_args.count cannot truncate. A count of
    // 2**32 raises OverflowError.
    const auto count = to_unsigned({f, "count"}, objects[0], std::numeric_limits<std::uint32_t>::max());
    if (!count) return nullptr;
    FinsArgs fin_args;
    fin_args.count = static_cast<std::uint32_t>(*count);
    // The order must match keywords[1] through keywords[5], since the loop pairs lengths[i] with
    // keywords[i + 1] and objects[i + 1].
    double* lengths[] = {&fin_args.root_chord_m, &fin_args.tip_chord_m, &fin_args.span_m, &fin_args.sweep_m,
                         &fin_args.thickness_m};
    for (std::size_t i = 0; i < 5; ++i) {
      const auto length = to_double({f, keywords[i + 1]}, objects[i + 1]);
      if (!length) return nullptr;
      *lengths[i] = *length;
    }
    auto material = to_text({f, "material"}, objects[6]);
    if (!material) return nullptr;
    fin_args.material = std::move(*material);
    // Left out gives "square". An explicit None is refused rather than taken as the default.
    auto cross_section = to_text_or({f, "cross_section"}, objects[7], "square");
    if (!cross_section) return nullptr;
    fin_args.cross_section = std::move(*cross_section);
    const auto cant_deg = to_double_or({f, "cant_deg"}, objects[8], 0.0);
    if (!cant_deg) return nullptr;
    fin_args.cant_deg = *cant_deg;
    // Left out or None gives no position.
    auto position = to_optional_text({f, "position"}, objects[9]);
    if (!position) return nullptr;
    fin_args.position = std::move(*position);
    const auto offset_m = to_double_or({f, "offset_m"}, objects[10], 0.0);
    if (!offset_m) return nullptr;
    fin_args.offset_m = *offset_m;
    auto name = to_optional_text({f, "name"}, objects[11]);
    if (!name) return nullptr;
    fin_args.name = std::move(*name);
    return add_part(self, value, fins(fin_args), &qel::rocket::Rocket::add_fins);
  });
}

PyObject* add_motor_tube(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    const char* keywords[] = {"length_m", "inner_diameter_m", "wall_m", "material", "overhang_m",
                              "position", "offset_m",         "name",   nullptr};
    PyObject* objects[8] = {};
    // Four required arguments. overhang_m and offset_m default to 0.0 only when left out.
    if (!parse(args, kwargs, "OOOO|$OOOO:add_motor_tube", keywords, &objects[0], &objects[1], &objects[2],
               &objects[3], &objects[4], &objects[5], &objects[6], &objects[7])) {
      return nullptr;
    }
    const char* f = "Rocket.add_motor_tube";
    const auto length_m = to_double({f, "length_m"}, objects[0]);
    if (!length_m) return nullptr;
    const auto inner_diameter_m = to_double({f, "inner_diameter_m"}, objects[1]);
    if (!inner_diameter_m) return nullptr;
    const auto wall_m = to_double({f, "wall_m"}, objects[2]);
    if (!wall_m) return nullptr;
    const auto material = to_text({f, "material"}, objects[3]);
    if (!material) return nullptr;
    const auto overhang_m = to_double_or({f, "overhang_m"}, objects[4], 0.0);
    if (!overhang_m) return nullptr;
    const auto position = to_optional_text({f, "position"}, objects[5]);
    if (!position) return nullptr;
    const auto offset_m = to_double_or({f, "offset_m"}, objects[6], 0.0);
    if (!offset_m) return nullptr;
    const auto name = to_optional_text({f, "name"}, objects[7]);
    if (!name) return nullptr;
    return add_part(self, value,
                    motor_tube({*length_m, *inner_diameter_m, *wall_m, *material, *overhang_m, *position,
                                *offset_m, *name}),
                    &qel::rocket::Rocket::add_motor_tube);
  });
}

PyObject* add_mass(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    const char* keywords[] = {"mass_kg",           "position", "offset_m", "packed_length_m",
                              "packed_diameter_m", "name",     nullptr};
    PyObject* objects[6] = {};
    // mass_kg may be given by position or keyword; the rest are keyword-only.
    if (!parse(args, kwargs, "O|$OOOOO:add_mass", keywords, &objects[0], &objects[1], &objects[2],
               &objects[3], &objects[4], &objects[5])) {
      return nullptr;
    }
    const char* f = "Rocket.add_mass";
    const auto mass_kg = to_double({f, "mass_kg"}, objects[0]);
    if (!mass_kg) return nullptr;
    // Not optional: None is a wrong type here, not "the default".
    const auto position = to_text_or({f, "position"}, objects[1], "top");
    if (!position) return nullptr;
    const auto offset_m = to_double_or({f, "offset_m"}, objects[2], 0.0);
    if (!offset_m) return nullptr;
    const auto packed_length_m = to_optional_double({f, "packed_length_m"}, objects[3]);
    if (!packed_length_m) return nullptr;
    const auto packed_diameter_m = to_optional_double({f, "packed_diameter_m"}, objects[4]);
    if (!packed_diameter_m) return nullptr;
    const auto name = to_optional_text({f, "name"}, objects[5]);
    if (!name) return nullptr;
    return add_part(self, value,
                    mass({*mass_kg, *position, *offset_m, *packed_length_m, *packed_diameter_m, *name}),
                    &qel::rocket::Rocket::add_mass);
  });
}

PyObject* set_motor(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    // Fetched first because the type check below needs it; null only if the Motor type cannot be
    // created.
    PyObject* type = motor_type();
    if (type == nullptr) return nullptr;
    const char* keywords[] = {"motor", nullptr};
    PyObject* motor = nullptr;
    if (!parse(args, kwargs, "O:set_motor", keywords, &motor)) return nullptr;
    // PyObject_TypeCheck also accepts instances of a subtype. The nullopt from refuse is ignored
    // and its TypeError is kept.
    if (!PyObject_TypeCheck(motor, reinterpret_cast<PyTypeObject*>(type))) {
      refuse({"Rocket.set_motor", "motor"}, "a Motor", motor);
      return nullptr;
    }
    // The facade keeps its own copy: the Motor object stays free for other rockets.
    const qel::motor::Motor copy = unbox<qel::motor::Motor>(motor);
    return built(self, value.rocket.set_motor(copy));
  });
}

PyObject* add_parachute(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, true, [&](RocketValue& value) -> PyObject* {
    const char* keywords[] = {"name",    "diameter_m", "canopy",      "drag_coefficient",
                              "cd_s_m2", "trigger",    "altitude_m",  "time_s",
                              "motor",   "lag_s",      "released_by", nullptr};
    PyObject* objects[11] = {};
    // Only name may be positional. Checking whether the given arguments fit together is left to
    // parachute().
    if (!parse(args, kwargs, "O|$OOOOOOOOOO:add_parachute", keywords, &objects[0], &objects[1], &objects[2],
               &objects[3], &objects[4], &objects[5], &objects[6], &objects[7], &objects[8], &objects[9],
               &objects[10])) {
      return nullptr;
    }
    const char* f = "Rocket.add_parachute";
    ParachuteArgs chute;
    auto name = to_text({f, "name"}, objects[0]);
    if (!name) return nullptr;
    chute.name = std::move(*name);
    const auto diameter_m = to_optional_double({f, "diameter_m"}, objects[1]);
    if (!diameter_m) return nullptr;
    chute.diameter_m = *diameter_m;
    auto canopy = to_optional_text({f, "canopy"}, objects[2]);
    if (!canopy) return nullptr;
    chute.canopy = std::move(*canopy);
    const auto drag_coefficient = to_optional_double({f, "drag_coefficient"}, objects[3]);
    if (!drag_coefficient) return nullptr;
    chute.drag_coefficient = *drag_coefficient;
    const auto cd_s_m2 = to_optional_double({f, "cd_s_m2"}, objects[4]);
    if (!cd_s_m2) return nullptr;
    chute.cd_s_m2 = *cd_s_m2;
    // Left out gives "apogee"; None is refused.
    auto trigger = to_text_or({f, "trigger"}, objects[5], "apogee");
    if (!trigger) return nullptr;
    chute.trigger = std::move(*trigger);
    const auto altitude_m = to_optional_double({f, "altitude_m"}, objects[6]);
    if (!altitude_m) return nullptr;
    chute.altitude_m = *altitude_m;
    const auto time_s = to_optional_double({f, "time_s"}, objects[7]);
    if (!time_s) return nullptr;
    chute.time_s = *time_s;
    // The ejection-delay motor number. Left out or None gives no index, and a negative int raises
    // OverflowError.
    const auto motor = to_optional_index({f, "motor"}, objects[8]);
    if (!motor) return nullptr;
    chute.motor = *motor;
    const auto lag_s = to_double_or({f, "lag_s"}, objects[9], 0.0);
    if (!lag_s) return nullptr;
    chute.lag_s = *lag_s;
    const auto released_by = to_optional_index({f, "released_by"}, objects[10]);
    if (!released_by) return nullptr;
    chute.released_by = *released_by;
    // The assembled arguments become a device or a message; the message is raised through error().
    auto device = parachute(chute);
    if (!device) return error(device.error());
    // The result of the rocket's add_parachute is not examined, so the rocket is returned as soon
    // as the device is built.
    value.rocket.add_parachute(std::move(*device));
    return Py_NewRef(self);
  });
}

// The time and Mach number of the queries, each with its default.
bool query_flow(PyObject* args, PyObject* kwargs, const char* format, const char* function, double& time_s,
                double* mach) {
  // mass_properties takes no Mach number: its keyword list ends after the time.
  const char* keywords[] = {"time_s", mach != nullptr ? "mach" : nullptr, nullptr};
  // With no Mach keyword, the parser has only one slot to fill, so mach_object stays null and is
  // never read.
  PyObject* time_object = nullptr;
  PyObject* mach_object = nullptr;
  if (!parse(args, kwargs, format, keywords, &time_object, &mach_object)) return false;
  // 0.0 and 0.3 apply only when an argument is left out. None is refused as not a real number.
  const auto time = to_double_or({function, "time_s"}, time_object, 0.0);
  if (!time) return false;
  time_s = *time;
  if (mach != nullptr) {
    const auto given = to_double_or({function, "mach"}, mach_object, 0.3);
    if (!given) return false;
    *mach = *given;
  }
  return true;
}

PyObject* mass_properties(PyObject* self, PyObject* args, PyObject* kwargs) {
  // A shared hold: queries on the same rocket may overlap each other but not a builder.
  return with_rocket(self, false, [&](RocketValue& value) -> PyObject* {
    double time_s = 0.0;
    if (!query_flow(args, kwargs, "|O:mass_properties", "Rocket.mass_properties", time_s, nullptr))
      return nullptr;
    const auto properties = value.rocket.mass_properties(time_s);
    if (!properties) return error(properties.error());
    const Ref mass(PyFloat_FromDouble(properties->mass_kg));
    if (!mass) return nullptr;
    // The centre of gravity comes out as [x, y, z] in that order.
    const double cg[3] = {properties->cg_m.x(), properties->cg_m.y(), properties->cg_m.z()};
    const Ref cg_list(list_of(cg, PyFloat_FromDouble));
    if (!cg_list) return nullptr;
    const int axes[3] = {0, 1, 2};
    // The axes array drives the outer list, one row per index. Each row is a list of
    // inertia_kg_m2(r, 0..2), so the result is indexed [row][column]. If any float or row fails,
    // the partly filled outer list is dropped with its Ref.
    const Ref rows(list_of(axes, [&](int r) {
      const double row[3] = {properties->inertia_kg_m2(r, 0), properties->inertia_kg_m2(r, 1),
                             properties->inertia_kg_m2(r, 2)};
      return list_of(row, PyFloat_FromDouble);
    }));
    if (!rows) return nullptr;
    const Ref dict(PyDict_New());
    if (!dict) return nullptr;
    // PyDict_SetItemString does not steal, so the dict takes its own references and each Ref still
    // drops the one it holds.
    if (PyDict_SetItemString(dict.get(), "mass_kg", mass.get()) < 0 ||
        PyDict_SetItemString(dict.get(), "cg_m", cg_list.get()) < 0 ||
        PyDict_SetItemString(dict.get(), "inertia_kg_m2", rows.get()) < 0) {
      return nullptr;
    }
    // The new reference goes to the caller, and the Ref's reference is dropped when it goes.
    return Py_NewRef(dict.get());
  });
}

PyObject* static_margin_cal(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, false, [&](RocketValue& value) -> PyObject* {
    double time_s = 0.0;
    double mach = 0.3;
    if (!query_flow(args, kwargs, "|OO:static_margin_cal", "Rocket.static_margin_cal", time_s, &mach)) {
      return nullptr;
    }
    const auto margin = value.rocket.static_margin_cal(time_s, mach);
    if (!margin) return error(margin.error());
    // The result has two levels. A failed query raises; a successful query with no margin, where
    // the rocket has no normal force, gives None.
    if (!*margin) Py_RETURN_NONE;
    return PyFloat_FromDouble(**margin);
  });
}

PyObject* margin(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_rocket(self, false, [&](RocketValue& value) -> PyObject* {
    double time_s = 0.0;
    double mach = 0.3;
    if (!query_flow(args, kwargs, "|OO:margin", "Rocket.margin", time_s, &mach)) return nullptr;
    const auto found = value.rocket.margin(time_s, mach);
    if (!found) return error(found.error());
    // The facade's margin result is turned into the Python value by to_python.
    return to_python(*found, OwnWriter{});
  });
}

PyObject* design_json(PyObject* self, PyObject*) {
  return with_rocket(self, false, [&](RocketValue& value) -> PyObject* {
    // Serialising the design can fail; that failure is raised through error().
    const auto text = qel_design::tree::design_json(value.rocket.design());
    if (!text) return error(text.error());
    return new_text(*text);
  });
}

PyObject* rocket_name(PyObject* self, void*) {
  // Even a property read takes the shared hold, so it is refused with RuntimeError while a builder
  // runs.
  return with_rocket(self, false, [&](RocketValue& value) { return new_text(value.rocket.design().name); });
}

PyObject* configuration(PyObject* self, void*) {
  return with_rocket(self, false, [&](RocketValue& value) -> PyObject* {
    const auto& id = value.rocket.configuration();
    // A rocket with no configuration id gives None.
    if (!id) Py_RETURN_NONE;
    return new_text(*id);
  });
}

PyObject* notes(PyObject* self, void*) {
  // A new list on each read, so changing it leaves the rocket's notes as they are.
  return with_rocket(self, false,
                     [&](RocketValue& value) -> PyObject* { return list_of(value.notes, new_text); });
}

PyObject* repr_of_rocket(PyObject* self) {
  return with_rocket(self, false,
                     [&](RocketValue& value) { return new_text(rocket::rocket_repr(value.rocket)); });
}

// Every keyword-taking function goes through keywords_method's cast. design_json fits PyCFunction
// as it is and takes METH_NOARGS. The all-null entry ends the table.
PyMethodDef rocket_methods[] = {
    {"from_file", keywords_method(rocket_from_file), METH_VARARGS | METH_KEYWORDS | METH_STATIC,
     rocket_from_file_doc},
    {"add_nose", keywords_method(add_nose), METH_VARARGS | METH_KEYWORDS, add_nose_doc},
    {"add_tube", keywords_method(add_tube), METH_VARARGS | METH_KEYWORDS, add_tube_doc},
    {"add_transition", keywords_method(add_transition), METH_VARARGS | METH_KEYWORDS, add_transition_doc},
    {"add_fins", keywords_method(add_fins), METH_VARARGS | METH_KEYWORDS, add_fins_doc},
    {"add_motor_tube", keywords_method(add_motor_tube), METH_VARARGS | METH_KEYWORDS, add_motor_tube_doc},
    {"add_mass", keywords_method(add_mass), METH_VARARGS | METH_KEYWORDS, add_mass_doc},
    {"set_motor", keywords_method(set_motor), METH_VARARGS | METH_KEYWORDS, set_motor_doc},
    {"add_parachute", keywords_method(add_parachute), METH_VARARGS | METH_KEYWORDS, add_parachute_doc},
    {"mass_properties", keywords_method(mass_properties), METH_VARARGS | METH_KEYWORDS, mass_properties_doc},
    {"static_margin_cal", keywords_method(static_margin_cal), METH_VARARGS | METH_KEYWORDS,
     static_margin_cal_doc},
    {"margin", keywords_method(margin), METH_VARARGS | METH_KEYWORDS, margin_doc},
    {"design_json", design_json, METH_NOARGS, design_json_doc},
    {nullptr, nullptr, 0, nullptr},
};

// Getters with no setters, so assigning to these attributes raises AttributeError.
PyGetSetDef rocket_properties[] = {
    {"name", rocket_name, nullptr, "The rocket's name.", nullptr},
    {"configuration", configuration, nullptr,
     "The motor configuration flown, by id; `None` before a motor is set.", nullptr},
    {"notes", notes, nullptr, notes_doc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Deallocation runs RocketValue's destructor and then frees the object through the type's tp_free.
PyType_Slot rocket_slots[] = {
    {Py_tp_doc, const_cast<char*>(rocket_doc)},
    {Py_tp_new, reinterpret_cast<void*>(&rocket_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_boxed<RocketValue>)},
    {Py_tp_repr, reinterpret_cast<void*>(&repr_of_rocket)},
    {Py_tp_methods, rocket_methods},
    {Py_tp_getset, rocket_properties},
    {0, nullptr},
};

// Each object is one Boxed<RocketValue>, with no items. IMMUTABLETYPE stops attributes being set
// on the type, and with no BASETYPE flag it cannot be subclassed.
PyType_Spec rocket_spec = {
    "kelvara.qel.Rocket",
    static_cast<int>(sizeof(Boxed<RocketValue>)),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    rocket_slots,
};

}  // namespace

// A borrowed reference, or null with an exception set.
PyObject* rocket_type() { return type_from_spec(rocket_type_cell, rocket_spec); }

// Does no type check, so self must be a Rocket object.
RocketValue& rocket_value(PyObject* self) { return unbox<RocketValue>(self); }

Access::Access(RocketValue& value, bool exclusive) : value_(value), exclusive_(exclusive) {
  // A writer excludes everyone, and a reader excludes only a writer. Two queries at once give
  // readers 1 then 2, while a builder arriving then is refused. A query that arrives while a
  // builder's argument conversion calls back is refused too.
  if (value_.writing || (exclusive_ && value_.readers > 0)) {
    PyErr_SetString(PyExc_RuntimeError, in_use);
    return;
  }
  if (exclusive_) {
    value_.writing = true;
  } else {
    ++value_.readers;
  }
  // Marks the hold as taken so that the destructor undoes exactly what was done here.
  held_ = true;
}

Access::~Access() {
  // A refused Access changed nothing, so it releases nothing.
  if (!held_) return;
  if (exclusive_) {
    value_.writing = false;
  } else {
    --value_.readers;
  }
}

}  // namespace qel_py::rocket
