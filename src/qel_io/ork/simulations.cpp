/*
 * Reads the document's stored simulations: each one's name, launch conditions and stored flight
 * results, with warnings located by path. Alongside, it notes in the read set the child tags it
 * consumed. It refuses values it read but could not use, so they are kept as written. `read` walks
 * the `simulation` children and `simulation` builds one record from `conditions_of` and
 * `results_of`. `conditions_of` merges the legacy wind tags with the average `wind` element.
 * `branch_of` parses comma-separated `datapoint` rows against the branch's column types, plus its
 * `event` children.
 */
#include "qel_io/ork/simulations.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "qel_core/angles.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_io/ork/value.hpp"
#include "qel_motor/text.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::simulations {

namespace {

namespace kind = warning::kind;
using document::Element;
using warning::Warning;

using qel_core::angles::radians_per_degree;

std::string_view trimmed(std::string_view s) { return qel_text::unicode::trim_white_space(s); }

// Visits the direct element children named `tag`, in document order.
template <class F>
void each_child(const Element& e, std::string_view tag, F&& f) {
  for (const auto& node : e.children) {
    if (const auto* c = std::get_if<Element>(&node.value); c != nullptr && c->name == tag) f(*c);
  }
}

// Scans the raw name and value pairs without going through `attribute`.
bool has_attribute(const Element& e, std::string_view name) {
  for (const auto& a : e.attributes) {
    if (a[0] == name) return true;
  }
  return false;
}

// The first `wind` child whose model is `model`; every `wind` looked at has its model asked.
const Element* wind_of(const Element& conditions, std::string_view model) {
  // A `wind` with no `model` attribute compares unequal and is passed over.
  for (const auto& node : conditions.children) {
    const auto* c = std::get_if<Element>(&node.value);
    if (c == nullptr || c->name != "wind") continue;
    if (c->attribute("model") == model) return c;
  }
  return nullptr;
}

std::optional<double> degrees_to_radians(std::optional<double> degrees) {
  // A missing value stays missing. For example, 90 degrees becomes about 1.5708.
  if (!degrees) return std::nullopt;
  return *degrees * radians_per_degree;
}

// The legacy tag wins over the average wind; a disagreement is said, and the average wind's
// value is kept as written.
void prefer_legacy(std::string_view what, std::optional<double> legacy, std::optional<double> average,
                   const Element* average_wind, std::string_view tag, std::string_view at,
                   std::vector<Warning>& warnings) {
  // Nothing happens unless both values exist and differ. `average` has a value only when
  // `average_wind` was found, so the dereference has an element.
  if (!legacy || !average || *legacy == *average) return;
  // Refusing the average wind's tag keeps its value as written. For example, a legacy speed of 5
  // against an average of 7 yields a warning, and 5 is used.
  reads::forget(*average_wind, tag);
  warnings.push_back(Warning::create(std::string(at), kind::ignored,
                                     "the wind's " + std::string(what) + " is " +
                                         qel_text::number::plain(*legacy) + " in the legacy tag and " +
                                         qel_text::number::plain(*average) +
                                         " in the average `wind`; the legacy tag's was taken"));
}

Atmosphere atmosphere_of(const Element& a, std::string_view conditions_at, std::vector<Warning>& warnings) {
  const std::optional<std::string_view> model = a.attribute("model");
  if (model == "isa") return Atmosphere::Isa{};
  if (model == "extendedisa") {
    // These values are located at the conditions path, not the atmosphere's.
    const value::Values values(a, conditions_at, warnings);
    return Atmosphere::Extended{values.number({"basetemperature"}), values.number({"basepressure"})};
  }
  const std::string at = std::string(conditions_at) + "/atmosphere";
  // A missing and an empty model are both treated as an older inline table and not read.
  if (!model || model->empty()) {
    warnings.push_back(Warning::create(
        at, kind::note,
        "an atmosphere with no `model`, as older files write their own table; it was not read"));
    return Atmosphere::Other{};
  }
  warnings.push_back(
      Warning::create(at, kind::note,
                      "an atmosphere whose model is `" + std::string(*model) +
                          "`, which OpenRocket 24.12 does not write; it was kept by name only"));
  return Atmosphere::Other{std::string(*model)};
}

LaunchConditions conditions_of(const Element& c, std::string_view at, std::vector<Warning>& warnings) {
  // Both child tags count as asked, even when no such child exists.
  reads::note(c, "wind");
  reads::note(c, "atmosphere");
  // Only the first `wind` of each model is used.
  const Element* average = wind_of(c, "average");
  const Element* multilevel = wind_of(c, "multilevel");
  LaunchConditions out;
  std::optional<double> average_speed;
  std::optional<double> average_direction;
  if (average != nullptr) {
    const value::Values values(*average, at, warnings);
    average_speed = values.number({"speed"});
    average_direction = values.number({"direction"});
  }
  if (multilevel != nullptr) {
    reads::note(*multilevel, "windlevel");
    each_child(*multilevel, "windlevel", [&](const Element& level) {
      // Each level's four attributes go through `kept_number`, so a non-number is warned about,
      // refused and left as none.
      out.wind_levels.push_back(WindLevel{kept_number(level, "altitude", at, warnings),
                                          kept_number(level, "speed", at, warnings),
                                          kept_number(level, "direction", at, warnings),
                                          kept_number(level, "standarddeviation", at, warnings)});
    });
  }
  if (const Element* a = c.child("atmosphere")) out.atmosphere = atmosphere_of(*a, at, warnings);

  // The legacy tags are read after the wind elements, so their values can be compared against the
  // average wind's.
  const value::Values values(c, at, warnings);
  const std::optional<double> legacy_speed = values.number({"windaverage"});
  const std::optional<double> legacy_direction = values.number({"winddirection"});
  prefer_legacy("speed", legacy_speed, average_speed, average, "speed", at, warnings);
  prefer_legacy("direction", legacy_direction, average_direction, average, "direction", at, warnings);

  out.configuration = values.word({"configid"});
  // An empty `configid` is treated as no configuration.
  if (out.configuration && out.configuration->empty()) out.configuration.reset();
  out.rod_length_m = values.number({"launchrodlength"});
  // The rod angle and rod direction are converted from degrees to radians.
  out.rod_angle_rad = degrees_to_radians(values.number({"launchrodangle"}));
  out.rod_direction_rad = degrees_to_radians(values.number({"launchroddirection"}));
  out.into_wind = values.flag({"launchintowind"});
  out.wind_turbulence = values.number({"windturbulence"});
  out.wind_model = values.word({"windmodeltype"});
  if (multilevel != nullptr) {
    // The altitude reference is read only from a multilevel wind.
    if (const auto above = multilevel->attribute("altituderef")) out.wind_levels_above = std::string(*above);
  }
  out.launch_altitude_m = values.number({"launchaltitude"});
  out.latitude_deg = values.number({"launchlatitude"});
  out.longitude_deg = values.number({"launchlongitude"});
  out.geodetic_method = values.word({"geodeticmethod"});
  out.time_step_s = values.number({"timestep"});
  out.max_time_s = values.number({"maxtime"});
  // The legacy value wins whenever it is present; otherwise the average wind's value is used.
  out.wind_speed_m_s = legacy_speed ? legacy_speed : average_speed;
  out.wind_from_rad = legacy_direction ? legacy_direction : average_direction;
  return out;
}

StoredBranch branch_of(const Element& b, const std::string& at, std::vector<Warning>& warnings) {
  StoredBranch out;
  // Splits on commas and trims each piece. An empty attribute yields one empty type.
  if (const auto types = b.attribute("types")) {
    std::string_view rest = *types;
    for (;;) {
      const std::size_t comma = rest.find(',');
      out.types.emplace_back(trimmed(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  reads::note(b, "datapoint");
  reads::note(b, "event");

  std::uint64_t infinities = 0;
  std::uint64_t bad_rows = 0;
  each_child(b, "datapoint", [&](const Element& point) {
    // The datapoint's text holds one row, with cells separated by commas.
    const std::string text = point.text();
    std::string_view rest = text;
    Row row;
    bool whole = true;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const auto v = qel_motor::text::read_number(trimmed(rest.substr(0, comma)));
      // The first unreadable cell marks the row as not whole and stops the scan.
      if (!v) {
        whole = false;
        break;
      }
      if (std::isinf(*v)) ++infinities;
      // Non-finite values become none, but only infinities are counted for the warning.
      row.push_back(std::isfinite(*v) ? std::optional<double>(*v) : std::nullopt);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // A row is kept only when whole and holding exactly one cell per type. For example, "1,2"
    // against three types is dropped. With no types every row is dropped, because a whole row
    // always holds at least one cell.
    if (whole && row.size() == out.types.size()) {
      out.rows.push_back(std::move(row));
    } else {
      ++bad_rows;
    }
  });
  // One warning per branch sums all the infinities in its rows.
  if (infinities != 0) {
    warnings.push_back(Warning::create(
        at, kind::ignored,
        qel_text::number::integer(infinities) + " infinite value(s) in the rows were kept as not computed"));
  }
  if (bad_rows != 0) {
    warnings.push_back(
        Warning::create(at, kind::ignored,
                        qel_text::number::integer(bad_rows) + " `datapoint` row(s) are not " +
                            qel_text::number::integer(static_cast<std::uint64_t>(out.types.size())) +
                            " numbers, one per column; they were left out"));
  }

  each_child(b, "event", [&](const Element& event) {
    const std::optional<double> time = attribute_number(event, "time", at, warnings);
    const std::string_view type = trimmed(event.attribute("type").value_or(std::string_view{}));
    // Asked of every event, so that a left-out event is not kept in part.
    const std::optional<std::string_view> source = event.attribute("source");
    // An event is kept only with a readable time and a type that is not blank after trimming.
    if (time && !type.empty()) {
      out.events.push_back(
          StoredEvent{*time, std::string(type), source ? std::optional<std::string>(*source) : std::nullopt});
    } else {
      warnings.push_back(
          Warning::create(at, kind::ignored, "an `event` with no time or no type; it was left out"));
    }
  });
  // A missing name becomes the empty string.
  out.name = std::string(b.attribute("name").value_or(std::string_view{}));
  return out;
}

StoredResults results_of(const Element& f, const std::string& at, std::vector<Warning>& warnings) {
  reads::note(f, "warning");
  reads::note(f, "databranch");
  StoredResults out;
  // A missing summary attribute is none. An unreadable one is also none, with a warning and a
  // refusal.
  out.max_altitude_m = kept_number(f, "maxaltitude", at, warnings);
  out.max_speed_m_s = kept_number(f, "maxvelocity", at, warnings);
  out.max_acceleration_m_s2 = kept_number(f, "maxacceleration", at, warnings);
  out.max_mach = kept_number(f, "maxmach", at, warnings);
  out.time_to_apogee_s = kept_number(f, "timetoapogee", at, warnings);
  out.flight_time_s = kept_number(f, "flighttime", at, warnings);
  out.ground_hit_speed_m_s = kept_number(f, "groundhitvelocity", at, warnings);
  out.rod_exit_speed_m_s = kept_number(f, "launchrodvelocity", at, warnings);
  out.deployment_speed_m_s = kept_number(f, "deploymentvelocity", at, warnings);
  out.optimum_delay_s = kept_number(f, "optimumdelay", at, warnings);
  each_child(f, "warning", [&](const Element& w) { out.warnings.emplace_back(trimmed(w.text())); });
  // Numbers the branches in order, so their paths run "…/databranch[0]", "…/databranch[1]", and so
  // on.
  std::size_t j = 0;
  each_child(f, "databranch", [&](const Element& b) {
    out.branches.push_back(
        branch_of(b, at + "/databranch[" + qel_text::number::integer(j++) + "]", warnings));
  });
  return out;
}

}  // namespace

std::optional<double> attribute_number(const Element& element, std::string_view name, std::string_view at,
                                       std::vector<Warning>& warnings) {
  const std::optional<std::string_view> written = element.attribute(name);
  // An absent attribute gives none without a warning.
  if (!written) return std::nullopt;
  const auto v = qel_motor::text::read_number(trimmed(*written));
  // A value that parses but is not finite is warned about and ignored as well.
  if (v && std::isfinite(*v)) return v;
  warnings.push_back(Warning::create(std::string(at), kind::ignored,
                                     warning::ticked(name) + " says " + warning::ticked(*written) +
                                         ", which is not a number; it was ignored"));
  return std::nullopt;
}

std::optional<double> kept_number(const Element& element, std::string_view name, std::string_view at,
                                  std::vector<Warning>& warnings) {
  const std::optional<double> v = attribute_number(element, name, at, warnings);
  // Refuses only an attribute that is present but unusable, under the "@" form used for attribute
  // names.
  if (!v && has_attribute(element, name)) reads::forget(element, "@" + std::string(name));
  return v;
}

StoredSimulation simulation(const Element& m, std::string_view at, std::vector<Warning>& warnings) {
  // The warning count before this simulation is used to set `parser_warnings`.
  const std::size_t before = warnings.size();
  reads::note(m, "conditions");
  reads::note(m, "flightdata");
  StoredSimulation out;
  const value::Values values(m, at, warnings);
  out.name = values.word({"name"}).value_or(std::string{});
  out.simulator = values.word({"simulator"});
  out.calculator = values.word({"calculator"});
  if (const Element* c = m.child("conditions"))
    out.conditions = conditions_of(*c, std::string(at) + "/conditions", warnings);
  if (const Element* f = m.child("flightdata"))
    out.results = results_of(*f, std::string(at) + "/flightdata", warnings);
  if (const auto status = m.attribute("status")) out.status = std::string(*status);
  // True when any reader called for this simulation added a warning.
  out.parser_warnings = warnings.size() > before;
  return out;
}

std::vector<StoredSimulation> read(const Element& root, std::vector<Warning>& warnings) {
  std::vector<StoredSimulation> out;
  const Element* all = root.child("simulations");
  // Without a `simulations` element the result is empty.
  if (all == nullptr) return out;
  std::size_t i = 0;
  each_child(*all, "simulation", [&](const Element& m) {
    out.push_back(
        simulation(m, "openrocket/simulations/simulation[" + qel_text::number::integer(i++) + "]", warnings));
  });
  return out;
}

}  // namespace qel_io::ork::simulations
