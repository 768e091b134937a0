/*
 * Reads parachute and streamer deployment settings and stage separation settings during the
 * airframe walk, then places them in the design in `read`. Event words map through fixed word
 * tables, and a word not in a table becomes `Other`. Each configuration child is completed field
 * by field from its element's own setting. An element counts as mapped only when its path string
 * equals an `at` recorded by the walk. The later search under `rocket` reports each parachute,
 * streamer or separating parallel stage whose path was not recorded.
 */
#include "qel_io/ork/recovery.hpp"

#include <array>
#include <set>

#include "qel_io/ork/component.hpp"
#include "qel_io/ork/motors/elements.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_io/ork/words.hpp"

namespace qel_io::ork::recovery {

namespace {

namespace kind = warning::kind;
using document::Element;
using value::Values;
using warning::ticked;

const auto& deploy_words() {
  using E = DeployEvent;
  // Pairs of a file word and its event. The separation table also backs `as_str`.
  static const std::array<std::pair<std::string_view, E::Variant>, 6> words{{
      {"launch", E::Launch{}},
      {"ejection", E::Ejection{}},
      {"apogee", E::Apogee{}},
      {"altitude", E::Altitude{}},
      {"lowerstageseparation", E::LowerStageSeparation{}},
      {"never", E::Never{}},
  }};
  return words;
}

const auto& separation_words() {
  using E = SeparationEvent;
  static const std::array<std::pair<std::string_view, E::Variant>, 9> words{{
      {"launch", E::Launch{}},
      {"ignition", E::Ignition{}},
      {"burnout", E::Burnout{}},
      {"ejection", E::Ejection{}},
      {"upperignition", E::UpperIgnition{}},
      {"altitudeascending", E::AltitudeAscending{}},
      {"apogee", E::Apogee{}},
      {"altitudedescending", E::AltitudeDescending{}},
      {"never", E::Never{}},
  }};
  return words;
}

template <class Event>
Event parse_event(std::string_view word) {
  // Chosen at compile time: `DeployEvent` uses the deploy table, and any other event type uses the
  // separation table.
  if constexpr (std::is_same_v<Event, DeployEvent>)
    return words::parse<Event>(word, deploy_words());
  else
    return words::parse<Event>(word, separation_words());
}

// "{prefix}event", "{prefix}altitude" and "{prefix}delay" of the view's element.
template <class Event>
EventSetting<Event> setting(const Values& view, std::string_view prefix) {
  EventSetting<Event> out;
  // With prefix "deploy" the three tags read are "deployevent", "deployaltitude" and
  // "deploydelay".
  const std::string event_tag = std::string(prefix) + "event";
  if (auto word = view.word({event_tag})) {
    // An empty word counts as not stated. Refusing the tag means its value is kept as written
    // rather than counted as used.
    if (word->empty()) {
      view.warn_at(kind::ignored, ticked(event_tag) + " is empty; it was read as not stated");
      reads::forget(view.holder(), event_tag);
    } else {
      out.event = parse_event<Event>(*word);
      // `Other` means the word matched no entry in the table.
      if (std::holds_alternative<typename Event::Other>(out.event->value)) {
        view.warn_at(kind::note, ticked(event_tag) + " says " + ticked(*word) +
                                     ", a word OpenRocket 24.12 does not write; it was kept as written");
      }
    }
  }
  // Altitude and delay are read whether or not an event word was given.
  out.altitude_m = view.number({std::string(prefix) + "altitude"});
  out.delay_s = view.number({std::string(prefix) + "delay"});
  return out;
}

// The element's own setting and its settings per configuration, each of those completed from
// the element's own.
template <class Event>
void settings(const Element& element, const std::string& at, std::string_view prefix,
              std::string_view child_tag, std::vector<warning::Warning>& warnings, EventSetting<Event>& own,
              ByConfiguration<Event>& configurations) {
  own = setting<Event>(Values(element, at, warnings), prefix);
  // Marks the configuration child tag as asked on the element, including children skipped below
  // for having no `configid`.
  reads::note(element, child_tag);
  const std::string child_at = at + "/" + std::string(child_tag);
  for (const auto& node : element.children) {
    // Text and other non-element nodes are skipped, as are elements with another tag.
    const auto* child = std::get_if<Element>(&node.value);
    if (child == nullptr || child->name != child_tag) continue;
    const Values view(*child, child_at, warnings);
    const std::string id = motors::elements::configid(*child);
    if (id.empty()) {
      view.warn_at(kind::ignored, "a " + ticked(child_tag) +
                                      " with no `configid` belongs to no configuration; it was ignored");
      continue;
    }
    // Example: with an own setting of apogee, 300 m and 2 s, a child stating only an altitude of
    // 150 becomes apogee, 150 m, 2 s.
    EventSetting<Event> s = setting<Event>(view, prefix);
    if (!s.event) s.event = own.event;
    if (!s.altitude_m) s.altitude_m = own.altitude_m;
    if (!s.delay_s) s.delay_s = own.delay_s;
    // A duplicate id is warned about, and `insert_or_assign` then replaces the earlier entry, so
    // the last one wins.
    if (configurations.contains(id))
      view.warn_at(kind::ignored, "configuration " + ticked(id) + " is set twice here; the last was kept");
    configurations.insert_or_assign(id, std::move(s));
  }
}

}  // namespace

DeployEvent DeployEvent::parse(std::string_view word) { return parse_event<DeployEvent>(word); }

SeparationEvent SeparationEvent::parse(std::string_view word) { return parse_event<SeparationEvent>(word); }

std::string SeparationEvent::as_str() const { return words::as_str(*this, separation_words()); }

const EventSetting<DeployEvent>& RecoveryDevice::deployment_in(std::string_view configuration) const {
  // `std::less<>` lets the string_view look up the map without building a string.
  if (auto it = configurations.find(configuration); it != configurations.end()) return it->second;
  return deployment;
}

DeviceRead device(const Element& element, std::string_view at, std::vector<warning::Warning>& warnings) {
  DeviceRead out;
  out.at = std::string(at);
  // Any element not named "streamer" is taken as a parachute.
  out.kind = element.name == "streamer" ? DeviceKind::streamer : DeviceKind::parachute;
  const std::string drag_at = out.at + "/drag";
  // The drag coefficient is read from this element, but its warnings are located under
  // "{at}/drag".
  out.cd = Values(element, drag_at, warnings).dimension({"cd"});
  settings<DeployEvent>(element, out.at + "/deployment", "deploy", "deploymentconfiguration", warnings,
                        out.deployment, out.configurations);
  return out;
}

std::optional<SeparationRead> separation(const Element& element, std::string_view at,
                                         std::vector<warning::Warning>& warnings) {
  SeparationRead out;
  out.at = std::string(at);
  settings<SeparationEvent>(element, out.at + "/separation", "separation", "separationconfiguration",
                            warnings, out.separation, out.configurations);
  // A result is returned when any one of the four parts is present, even when only
  // per-configuration settings exist.
  if (!out.separation.event && !out.separation.altitude_m && !out.separation.delay_s &&
      out.configurations.empty())
    return std::nullopt;
  return out;
}

namespace {

using Mapped = std::set<std::string, std::less<>>;

// Visits the element and what its first `subcomponents` holds, at any depth. `inside` is the tag
// of the outermost pod set or unmapped parallel stage around it, empty when there is none.
void unread_devices(const Element& element, const std::string& at, const Mapped& mapped, std::string inside,
                    Recovery& out) {
  // Compares path strings, so this path must be built the same way as the `at` the walk recorded.
  const bool is_mapped = mapped.contains(at);
  const bool parallel = element.name == "parallelstage";
  // Set only once, by the outermost pod set or unmapped parallel stage. A mapped parallel stage
  // does not set it.
  if (inside.empty() && (element.name == "podset" || (parallel && !is_mapped))) inside = element.name;
  // For example, a parachute inside a pod set is recorded as tag "parachute" and inside "podset".
  // A parachute outside any such part is recorded as "parachute" for both.
  const auto record = [&] { return UnreadDevice{at, element.name, inside.empty() ? element.name : inside}; };
  // A parallel stage is listed only when it is unmapped and has a separation event or
  // configuration child.
  if (parallel && !is_mapped &&
      (element.child("separationevent") != nullptr || element.child("separationconfiguration") != nullptr))
    out.unread_separations.push_back(record());
  if ((element.name == "parachute" || element.name == "streamer") && !is_mapped)
    out.unread.push_back(record());
  if (const Element* subs = element.child("subcomponents")) {
    component::detail::for_each_element(*subs, [&](const Element& c, std::size_t k) {
      // `inside` is passed by value, so a setting made in one branch does not reach its siblings.
      unread_devices(c, component::detail::child_at(at, c.name, k), mapped, inside, out);
    });
  }
}

}  // namespace

Recovery read(const Element& rocket, const qel_design::tree::Rocket& design,
              const std::vector<std::pair<std::string, DeviceRead>>& devices,
              const std::vector<std::pair<std::string, SeparationRead>>& separations) {
  Recovery out;
  Mapped mapped;
  for (const auto& [id, r] : devices) {
    const auto stage = component::stage_of(design, id);
    // A device whose id has no stage in the design is dropped and left out of `mapped`, so the
    // later search lists its element as unread.
    if (!stage) continue;
    mapped.insert(r.at);
    out.devices.push_back(RecoveryDevice{id, *stage, r.kind, r.cd, r.deployment, r.configurations});
  }
  for (const auto& [id, r] : separations) {
    // Separations are marked mapped before the stage search, so one whose id matches no stage is
    // neither listed nor placed.
    mapped.insert(r.at);
    for (std::size_t i = 0; i < design.stages.size(); ++i) {
      if (design.stages[i].id != id) continue;
      // The loop index is the stage number, counted from 0. Only the first stage with that id is
      // used.
      out.separations.push_back(StageSeparation{id, i, r.separation, r.configurations});
      break;
    }
  }
  if (const Element* subs = rocket.child("subcomponents")) {
    component::detail::for_each_element(*subs, [&](const Element& c, std::size_t k) {
      // The search starts with an empty `inside`, under the same root path the walk's paths begin
      // with.
      unread_devices(c, component::detail::child_at("openrocket/rocket", c.name, k), mapped, {}, out);
    });
  }
  return out;
}

}  // namespace qel_io::ork::recovery
