// The JSON rules of the kept motor configurations, compiled once.
#include "qel_io/ork/motors.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "qel_json/typed.hpp"

namespace qel_io::ork::motors {

namespace {

using qel_json::JsonError;
using qel_json::Result;
using qel_json::typed::Sink;
using qel_json::typed::Source;
namespace message = qel_json::message;

// Every `NoCurve` value in one fixed order. `NoCurveRule` pairs `names[i]` with `no_curves[i]`, so
// a value left out here can be written but never read back.
constexpr std::array<NoCurve, 5> no_curves{NoCurve::hybrid, NoCurve::no_designation, NoCurve::not_found,
                                           NoCurve::ambiguous, NoCurve::unusable};

// A name over null or over an empty object, as older writers put a unit variant.
Result<void> read_unit_or_empty(Source& s) {
  // A failing null check passes its error up, and a null value ends the read at once with success.
  auto is_null = s.null();
  if (!is_null) return std::unexpected(std::move(is_null).error());
  if (*is_null) return {};
  // Any value that is not null must be an object; other kinds are refused by `open`.
  auto shape = s.open("unit", qel_json::source::Forms::object);
  if (!shape) return std::unexpected(std::move(shape).error());
  auto key = s.next_key();
  // Once the object is open, each failure is routed through `close_after` before it is returned.
  if (!key) return std::unexpected(s.close_after(std::move(key).error()));
  // Any key at all refuses the object. For example, `{}` is accepted but `{"a":1}` is not.
  if (*key)
    return std::unexpected(s.close_after(JsonError{message::invalid_type(message::map_named, "unit")}));
  // No keys: an empty object, closed and accepted as the unit.
  return s.close();
}

// A bare name, or an object whose one key is the name; nothing else.
struct NoCurveRule {
  // The name comes from `open_enum`. A bare name such as "hybrid" is read at once. A payload is
  // allowed only if it is null or `{}`, as in `{"hybrid": null}`. A payload such as `{"hybrid":
  // 1}` is refused.
  Result<NoCurve> read(Source& s) const {
    // Built once on first call from `to_string`, in `no_curves` order, so the array has exactly
    // one name per reason.
    static const std::array<std::string_view, no_curves.size()> names = [] {
      std::array<std::string_view, no_curves.size()> out{};
      for (std::size_t i = 0; i < no_curves.size(); ++i) out[i] = to_string(no_curves[i]);
      return out;
    }();
    auto head = s.open_enum();
    if (!head) return std::unexpected(std::move(head).error());
    const NoCurve* found = nullptr;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == head->name) found = &no_curves[i];
    if (!found) {
      // The error is built before the payload is skipped, and it lists every accepted name.
      JsonError e = s.here(message::unknown_variant(head->name, names));
      if (head->has_data) s.abandon_enum();
      return std::unexpected(std::move(e));
    }
    // A bare string such as "not_found" ends here.
    if (!head->has_data) return *found;
    auto unit = read_unit_or_empty(s);
    if (!unit) {
      // After a bad payload, `abandon_enum` runs before the error is returned, matching the
      // unknown-name path.
      s.abandon_enum();
      return std::unexpected(std::move(unit).error());
    }
    auto closed = s.close_enum();
    if (!closed) return std::unexpected(std::move(closed).error());
    return *found;
  }
  // Writing always gives the bare name, so the object forms are only ever read.
  void write(Sink& k, NoCurve why) const { k.string(to_string(why)); }
};

}  // namespace

// `NoCurve` uses the hand-written rule above, which holds no state.
static NoCurveRule json_rule(qel_json::typed::For<NoCurve>) { return {}; }

// Tagged by "source", for example `{"source":"catalog","motor_id":…,"simfile_id":…,"motor":…}`. An
// unresolved curve carries its `NoCurve` under "why" through `NoCurveRule`.
static auto json_rule(qel_json::typed::For<Curve>) {
  using namespace qel_json::typed;
  using Embedded = Curve::Embedded;
  using Supplied = Curve::Supplied;
  using Catalog = Curve::Catalog;
  using Unresolved = Curve::Unresolved;
  return wrapped(
      &Curve::value,
      internally_tagged<Curve::Variant>(
          "internally tagged enum Curve", "source",
          variant_of<Embedded>("embedded", record<Embedded>("struct variant Curve::Embedded",
                                                            required("entry", &Embedded::entry),
                                                            required("motor", &Embedded::motor))),
          variant_of<Supplied>(
              "supplied",
              record<Supplied>("struct variant Curve::Supplied", required("digest", &Supplied::digest),
                               required("from", &Supplied::from), required("motor", &Supplied::motor))),
          variant_of<Catalog>("catalog", record<Catalog>("struct variant Curve::Catalog",
                                                         required("motor_id", &Catalog::motor_id),
                                                         required("simfile_id", &Catalog::simfile_id),
                                                         required("motor", &Catalog::motor))),
          variant_of<Unresolved>("unresolved", record<Unresolved>("struct variant Curve::Unresolved",
                                                                  required("why", &Unresolved::why),
                                                                  required("reason", &Unresolved::reason)))));
}

static auto json_rule(qel_json::typed::For<IgnitionEvent>) {
  using namespace qel_json::typed;
  using E = IgnitionEvent;
  // Unit events are bare strings such as "burnout"; any other word is `{"other": word}`.
  return wrapped(&E::value, externally_tagged<E::Variant>(
                                unit_variant<E::Automatic>("automatic"), unit_variant<E::Launch>("launch"),
                                unit_variant<E::EjectionCharge>("ejection_charge"),
                                unit_variant<E::Burnout>("burnout"), unit_variant<E::Never>("never"),
                                newtype_variant<E::Other>("other", wrapped(&E::Other::word))));
}

static auto json_rule(qel_json::typed::For<Ignition>) {
  using namespace qel_json::typed;
  // Both the event and the delay must be present.
  return record<Ignition>("struct Ignition", required("event", &Ignition::event),
                          required("delay_s", &Ignition::delay_s));
}

static auto json_rule(qel_json::typed::For<OrkMotor>) {
  using namespace qel_json::typed;
  using M = OrkMotor;
  // The mount, stage, maker, designation, ignition and curve are required; the rest may be
  // missing.
  return record<M>("struct OrkMotor", required("mount", &M::mount), required("stage", &M::stage),
                   optional("kind", &M::kind), required("manufacturer", &M::manufacturer),
                   required("designation", &M::designation), optional("digest", &M::digest),
                   optional("diameter_m", &M::diameter_m), optional("length_m", &M::length_m),
                   optional("delay", &M::delay), required("ignition", &M::ignition),
                   required("curve", &M::curve));
}

static auto json_rule(qel_json::typed::For<UnreadMotor>) {
  using namespace qel_json::typed;
  using U = UnreadMotor;
  // Every field is required.
  return record<U>("struct UnreadMotor", required("at", &U::at), required("designation", &U::designation),
                   required("inside", &U::inside), required("reason", &U::reason));
}

static auto json_rule(qel_json::typed::For<NotFlown>) {
  using namespace qel_json::typed;
  // Each JSON word is taken from `to_string`, so the spelling follows the switch in motors.cpp.
  constexpr auto value = [](NotFlown why) { return unit_value(to_string(why), why); };
  return unit_enum<NotFlown>(value(NotFlown::unread_motor), value(NotFlown::no_motor),
                             value(NotFlown::inactive_stage), value(NotFlown::no_curve),
                             value(NotFlown::no_size), value(NotFlown::ignition_not_flown),
                             value(NotFlown::airframe_not_as_written), value(NotFlown::separation_not_flown));
}

static auto json_rule(qel_json::typed::For<LeftOut>) {
  using namespace qel_json::typed;
  // Both fields are required.
  return record<LeftOut>("struct LeftOut", required("why", &LeftOut::why),
                         required("message", &LeftOut::message));
}

static auto json_rule(qel_json::typed::For<MotorConfiguration>) {
  using namespace qel_json::typed;
  using C = MotorConfiguration;
  // JSON "default" maps to `is_default`. `later_stagings` may be missing on read, reading as
  // empty, and is left out of the output when empty.
  return record<C>("struct MotorConfiguration", required("id", &C::id), required("name", &C::name),
                   required("default", &C::is_default), required("declared", &C::declared),
                   required("inactive_stages", &C::inactive_stages), required("motors", &C::motors),
                   required("unread", &C::unread), optional("left_out", &C::left_out),
                   optional("staging", &C::staging),
                   defaulted("later_stagings", &C::later_stagings).skip_if_empty());
}

static auto json_rule(qel_json::typed::For<Motors>) {
  using namespace qel_json::typed;
  // A file with no motor configurations still needs the key, as an empty list.
  return record<Motors>("struct Motors", required("configurations", &Motors::configurations));
}

}  // namespace qel_io::ork::motors

QEL_JSON_RULE_DEFINE(qel_io::ork::motors::NoCurve)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::Curve)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::IgnitionEvent)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::Ignition)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::OrkMotor)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::UnreadMotor)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::NotFlown)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::LeftOut)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::MotorConfiguration)
QEL_JSON_RULE_DEFINE(qel_io::ork::motors::Motors)
