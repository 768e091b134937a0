/*
 * Names each motor enum value for JSON and reads the motor mount of one OpenRocket component
 * element into a `MountRead`. `mount` notes in `reads` the children it asks for, reads the
 * mount-wide ignition event, delay and overhang, then walks each `motor` and
 * `ignitionconfiguration` child by its trimmed `configid`. Overrides are kept per id, with the
 * last one winning. The first motor per id is read field by field, and any later motor for that id
 * is set aside as an `UnreadMotor`. Warnings go to the caller's vector through `Values`, and a
 * refused `delay` is handed back with `reads::forget`.
 */
#include "qel_io/ork/motors.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "qel_io/ork/motors/elements.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_io/ork/value.hpp"
#include "qel_io/ork/words.hpp"
#include "qel_motor/text.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::motors {

// These strings are the JSON spellings: `NoCurveRule` builds its names table from them and writes
// them, so changing one changes what files can be read back. A value outside the enum gives the
// empty string.
std::string_view to_string(NoCurve why) {
  switch (why) {
    case NoCurve::hybrid:
      return "hybrid";
    case NoCurve::no_designation:
      return "no_designation";
    case NoCurve::not_found:
      return "not_found";
    case NoCurve::ambiguous:
      return "ambiguous";
    case NoCurve::unusable:
      return "unusable";
  }
  return "";
}

// Also the JSON spelling: the `NotFlown` rule reads and writes exactly these words.
std::string_view to_string(NotFlown why) {
  switch (why) {
    case NotFlown::unread_motor:
      return "unread_motor";
    case NotFlown::no_motor:
      return "no_motor";
    case NotFlown::inactive_stage:
      return "inactive_stage";
    case NotFlown::no_curve:
      return "no_curve";
    case NotFlown::no_size:
      return "no_size";
    case NotFlown::ignition_not_flown:
      return "ignition_not_flown";
    case NotFlown::airframe_not_as_written:
      return "airframe_not_as_written";
    case NotFlown::separation_not_flown:
      return "separation_not_flown";
  }
  return "";
}

// Embedded, supplied and catalog curves hold a motor and return it. An unresolved curve has none
// and gets a reference to one static default `SharedMotor`, which lives as long as the program.
const SharedMotor& Curve::motor() const {
  static const SharedMotor none;
  return std::visit(
      [](const auto& v) -> const SharedMotor& {
        if constexpr (requires { v.motor; })
          return v.motor;
        else
          return none;
      },
      value);
}

// The first `staging` comes first if there is one, then `later_stagings` in their own order; with
// neither the result is empty.
std::vector<staging::Staging> MotorConfiguration::stagings() const {
  std::vector<staging::Staging> out;
  out.reserve(later_stagings.size() + 1);
  if (staging) out.push_back(*staging);
  out.insert(out.end(), later_stagings.begin(), later_stagings.end());
  return out;
}

// Returns the first configuration marked default, so if several are marked the earlier one wins;
// returns null when none is.
const MotorConfiguration* Motors::default_configuration() const {
  for (const auto& c : configurations)
    if (c.is_default) return &c;
  return nullptr;
}

}  // namespace qel_io::ork::motors

namespace qel_io::ork::motors {

namespace {

namespace kind = warning::kind;
using document::Element;
using value::Values;
using warning::ticked;

// These are the words as written in the file, so `ejectioncharge` is one word here but
// `ejection_charge` in JSON. The table is built once, on first use.
const auto& ignition_words() {
  using E = IgnitionEvent;
  static const std::array<std::pair<std::string_view, E::Variant>, 5> words{{
      {"automatic", E::Automatic{}},
      {"launch", E::Launch{}},
      {"ejectioncharge", E::EjectionCharge{}},
      {"burnout", E::Burnout{}},
      {"never", E::Never{}},
  }};
  return words;
}

using elements::configid;
using elements::first_designation;

// "none" in any letter case is plugged; a finite number not below 0 is seconds.
std::optional<qel_motor::delay::Delay> delay_of(const Values& view) {
  // An absent `delay` gives no value and no warning. For example, `NONE` gives Plugged and `3`
  // gives 3 s. `-1`, `inf`, `nan` and `abc` are warned about and refused. Adding 0.0 turns a
  // written `-0` into +0, which the `< 0.0` test lets through.
  const auto word = view.word({"delay"});
  if (!word) return std::nullopt;
  if (qel_motor::text::equals_ascii_nocase(*word, "none")) return qel_motor::delay::Plugged{};
  if (const auto v = qel_motor::text::read_number(*word); v && std::isfinite(*v) && !(*v < 0.0))
    return qel_motor::delay::Seconds{*v + 0.0};
  view.warn_at(kind::ignored,
               "`delay` says " + ticked(*word) + ", which is neither `none` nor a delay; it was ignored");
  // The refused word is passed to `reads::forget` on its holder, so it is not counted as read.
  reads::forget(view.holder(), "delay");
  return std::nullopt;
}

}  // namespace

std::string elements::trimmed(std::string_view text) {
  return std::string(qel_text::unicode::trim_white_space(text));
}

// The attribute is noted as asked for even when absent. Absent or all-white-space ids come back
// empty, which `mount` treats as belonging to no configuration.
std::string elements::configid(const Element& e) {
  reads::note_attribute(e, "configid");
  const auto raw = e.attribute("configid");
  return raw ? trimmed(*raw) : std::string();
}

// Only the first `designation` child counts; with none the result is empty.
std::string elements::first_designation(const Element& motor) {
  const Element* d = motor.child("designation");
  return d != nullptr ? trimmed(d->text()) : std::string();
}

IgnitionEvent IgnitionEvent::parse(std::string_view word) {
  return words::parse<IgnitionEvent>(word, ignition_words());
}

std::string IgnitionEvent::as_str() const { return words::as_str(*this, ignition_words()); }

std::optional<MountRead> mount(const Element& element, std::string_view at,
                               std::vector<warning::Warning>& warnings) {
  // Both are noted before the presence check, so a component without a mount still has them marked
  // as asked for.
  reads::note(element, "motormount");
  reads::note(element, "clusterconfiguration");
  const Element* m = element.child("motormount");
  if (m == nullptr) return std::nullopt;
  MountRead out;
  out.at = std::string(at);
  const std::string mount_at = out.at + "/motormount";
  const Values view(*m, mount_at, warnings);
  // A missing overhang or ignition delay reads as 0; a missing ignition event leaves `MountRead`'s
  // own default in place.
  out.overhang_m = view.number({"overhang"}).value_or(0.0);
  if (auto w = view.word({"ignitionevent"})) out.event = IgnitionEvent::parse(*w);
  out.delay_s = view.number({"ignitiondelay"}).value_or(0.0);
  reads::note(*m, "motor");
  reads::note(*m, "ignitionconfiguration");
  // Only `motor` and `ignitionconfiguration` elements are read here; text nodes and other tags are
  // passed over.
  for (const auto& node : m->children) {
    const auto* child = std::get_if<Element>(&node.value);
    if (child == nullptr || (child->name != "motor" && child->name != "ignitionconfiguration")) continue;
    const std::string child_at = mount_at + "/" + child->name;
    const Values cv(*child, child_at, warnings);
    const std::string id = configid(*child);
    if (id.empty()) {
      cv.warn_at(kind::ignored, "a " + ticked(child->name) +
                                    " with no `configid` belongs to no configuration; it was ignored");
      continue;
    }
    if (child->name == "ignitionconfiguration") {
      IgnitionOverride o;
      if (auto w = cv.word({"ignitionevent"})) o.event = IgnitionEvent::parse(*w);
      o.delay_s = cv.number({"ignitiondelay"});
      // `insert_or_assign` lets a later override for the same id replace an earlier one.
      out.ignition_overrides.insert_or_assign(id, std::move(o));
      continue;
    }
    // The first motor for an id is kept. Each later one for that id is warned about and stored in
    // `second_motors` with the component's tag as `inside`, so it stays visible.
    const bool second = std::any_of(out.motors.begin(), out.motors.end(),
                                    [&](const MotorRead& r) { return r.configid == id; });
    if (second) {
      cv.warn_at(kind::ignored, "a second motor for configuration " + ticked(id) +
                                    " in one mount, which holds one; the configuration is not flown");
      out.second_motors.emplace_back(id,
                                     UnreadMotor{child_at, first_designation(*child), element.name,
                                                 "a second motor for this configuration in the same mount"});
      continue;
    }
    MotorRead r;
    r.configid = id;
    r.delay = delay_of(cv);
    r.kind = cv.word({"type"});
    r.manufacturer = cv.word({"manufacturer"}).value_or("");
    r.designation = cv.word({"designation"}).value_or("");
    r.digest = cv.word({"digest"});
    // An empty digest is treated the same as no digest.
    if (r.digest && r.digest->empty()) r.digest.reset();
    r.diameter_m = cv.number({"diameter"});
    r.length_m = cv.number({"length"});
    out.motors.push_back(std::move(r));
  }
  return out;
}

}  // namespace qel_io::ork::motors
