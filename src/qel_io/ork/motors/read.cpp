// The motor configurations of a file gathered after the walk: the declared ones, the motors of
// every read mount, the motors of parts that were not read, and for each configuration either
// the design configuration it flies as or the first reason it can't be flown.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "qel_io/ork/component.hpp"
#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/motors/elements.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::motors {

namespace {

namespace kind = warning::kind;
using document::Element;
using qel_design::tree::Rocket;

// Warning locations for the rocket and its declared configurations.
constexpr std::string_view rocket_at = "openrocket/rocket";
constexpr std::string_view declared_at = "openrocket/rocket/motorconfiguration";

using component::detail::for_each_element;
using component::detail::ticked;

using elements::configid;
using elements::first_designation;
using elements::trimmed;

// An optional "+" and then ASCII digits only, fitting in 32 bits.
std::optional<std::uint32_t> stage_number(std::string_view text) {
  // Examples: "+3" gives 3 and " 12 " gives 12, while "-1", "+", "3.0" and "4294967296" give none;
  // the bound is checked after each digit, so the 64-bit sum cannot overflow.
  std::string_view t = qel_text::unicode::trim_white_space(text);
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

// Gathers configurations into one `Motors`, looked up by id with a linear search; a reference from
// `configuration` stays valid only until another configuration is appended.
class Reader {
 public:
  Reader(std::vector<warning::Warning>& warnings) : warnings_(warnings) {}

  // Declared configurations come in file order; an empty id or a repeated id is ignored with a
  // warning, keeping the first.
  void declared(const Element& rocket) {
    reads::note(rocket, "motorconfiguration");
    for_each_element(rocket, [&](const Element& c, std::size_t) {
      if (c.name != "motorconfiguration") return;
      const std::string id = configid(c);
      if (id.empty()) {
        warn(declared_at, kind::ignored,
             "a motor configuration with no `configid` can hold no motor; it was ignored");
        return;
      }
      if (find(id)) {
        warn(declared_at, kind::ignored,
             "motor configuration " + ticked(id) + " is declared twice; the first was kept");
        return;
      }
      reads::note(c, "stage");
      reads::note(c, "name");
      MotorConfiguration m;
      m.id = id;
      if (const Element* name = c.child("name")) m.name = trimmed(name->text());
      reads::note_attribute(c, "default");
      // Only the exact text "true" marks a default; any other value, or none, leaves it false.
      m.is_default = c.attribute("default") == std::optional<std::string_view>("true");
      m.declared = true;
      for_each_element(c, [&](const Element& s, std::size_t) {
        if (s.name != "stage") return;
        reads::note_attribute(s, "active");
        // Only the exact text "false" switches a stage off.
        if (s.attribute("active") != std::optional<std::string_view>("false")) return;
        reads::note_attribute(s, "number");
        const auto number = s.attribute("number");
        // A switched-off stage with a missing or bad number is still recorded, as none, so the
        // configuration is still refused and the number shows as "?".
        m.inactive_stages.push_back(number ? stage_number(*number) : std::nullopt);
      });
      out_.configurations.push_back(std::move(m));
    });
  }

  // The configuration of this id, added as an undeclared one when there is none.
  MotorConfiguration& configuration(const std::string& id) {
    // An undeclared id is appended with `declared` false, in the order mounts first name it.
    if (MotorConfiguration* c = find(id)) return *c;
    warn(rocket_at, kind::note,
         "a mount puts a motor in configuration " + ticked(id) +
             ", which the rocket does not declare; it was read as a configuration of its own");
    MotorConfiguration m;
    m.id = id;
    out_.configurations.push_back(std::move(m));
    return out_.configurations.back();
  }

  // Walks the subcomponent tree recursively; `inside` is set at the first parallel stage or pod
  // set met and passed down unchanged, so the outermost such part names every mount below it.
  void unread_motors(const Element& x, const std::string& at, std::string inside,
                     const std::set<std::string, std::less<>>& read_mounts) {
    if (inside.empty() && (x.name == "parallelstage" || x.name == "podset")) inside = x.name;
    // Only mounts whose location the reading pass did not record count as unread.
    if (const Element* m = x.child("motormount"); m != nullptr && !read_mounts.contains(at)) {
      const std::string reason =
          inside == "podset"          ? "its mount is inside a pod set, in a part QEL Sim did not read"
          : inside == "parallelstage" ? "its mount is inside a parallel stage, in a part QEL Sim did not read"
                                      : "its mount, a " + ticked(x.name) + ", was not read";
      for_each_element(*m, [&](const Element& motor, std::size_t) {
        if (motor.name != "motor") return;
        const std::string id = configid(motor);
        if (id.empty()) {
          warn(at + "/motormount/motor", kind::ignored,
               "a `motor` with no `configid` belongs to no configuration; it was ignored");
          return;
        }
        // Each motor lands in its configuration's unread list, creating the configuration when
        // needed; with no enclosing part, its own tag is given as `inside`.
        configuration(id).unread.push_back(
            UnreadMotor{at, first_designation(motor), inside.empty() ? x.name : inside, reason});
      });
    }
    if (const Element* subs = x.child("subcomponents")) {
      for_each_element(*subs, [&](const Element& c, std::size_t k) {
        unread_motors(c, component::detail::child_at(at, c.name, k), inside, read_mounts);
      });
    }
  }

  // Moves the result out, leaving the reader's own `Motors` empty.
  Motors take() { return std::move(out_); }
  Motors& motors() { return out_; }

  void warn(std::string_view at, std::uint8_t kind, std::string message) {
    warnings_.push_back(warning::Warning::create(std::string(at), kind, std::move(message)));
  }

 private:
  MotorConfiguration* find(std::string_view id) {
    for (auto& c : out_.configurations)
      if (c.id == id) return &c;
    return nullptr;
  }

  Motors out_;
  std::vector<warning::Warning>& warnings_;
};

// For example, stages 2 and an unreadable one give "2 and ?".
std::string inactive_list(const std::vector<std::optional<std::uint32_t>>& stages) {
  std::string out;
  for (const auto& s : stages) {
    if (!out.empty()) out += " and ";
    out += s ? qel_text::number::integer(static_cast<std::uint64_t>(*s)) : std::string("?");
  }
  return out;
}

// Zero, negative and NaN sizes all fail, as NaN compares false.
bool sized(const std::optional<double>& v) { return v && *v > 0.0; }

using Checked = std::expected<std::vector<qel_design::config::Ignition>, LeftOut>;

// The ignitions of a configuration that passes every check before staging, or the first reason
// it is left out.
Checked ignitions_if_flyable(const MotorConfiguration& c, const staging::Carriers& carriers) {
  // The checks follow the order of `NotFlown`, and the first that fails is the one returned.
  const auto left = [](NotFlown why, std::string message) {
    return std::unexpected(LeftOut{why, std::move(message)});
  };
  // The message counts every unread motor but cites only the first.
  if (!c.unread.empty()) {
    return left(NotFlown::unread_motor, qel_text::number::integer(c.unread.size()) +
                                            " of its motors is in a part QEL Sim does not read (" +
                                            c.unread.front().designation + ": " + c.unread.front().reason +
                                            ")");
  }
  if (c.motors.empty()) return left(NotFlown::no_motor, "it holds no motor");
  if (!c.inactive_stages.empty()) {
    return left(NotFlown::inactive_stage, "it flies without stage " + inactive_list(c.inactive_stages) +
                                              ", and QEL Sim flies every stage");
  }
  // Curves are checked for every motor before any size, so a configuration lacking both reports
  // `no_curve`.
  for (const OrkMotor& m : c.motors) {
    if (const auto* u = std::get_if<Curve::Unresolved>(&m.curve.value))
      return left(NotFlown::no_curve, "no thrust curve for " + m.designation + ": " + u->reason);
  }
  for (const OrkMotor& m : c.motors) {
    if (!sized(m.diameter_m) || !sized(m.length_m))
      return left(NotFlown::no_size, m.designation + " has no case diameter and length");
  }
  // One result per motor, in `c.motors` order, so index `i` matches the motor reported when it
  // fails.
  const std::vector<staging::IgnitionOr> each = staging::ignitions(c.motors, carriers);
  std::vector<qel_design::config::Ignition> lit;
  lit.reserve(each.size());
  for (std::size_t i = 0; i < each.size(); ++i) {
    if (!each[i]) {
      const OrkMotor& m = c.motors[i];
      return left(NotFlown::ignition_not_flown, m.designation + ", in stage " +
                                                    qel_text::number::integer(m.stage) +
                                                    ", can't be lit as written: " + each[i].error());
    }
    lit.push_back(*each[i]);
  }
  // A last pass over all the ignitions together may still refuse the configuration.
  auto never = staging::never_when_waiting_on_never(c.motors, std::move(lit));
  if (!never) return left(NotFlown::ignition_not_flown, never.error());
  return std::move(*never);
}

// Expects a motor that passed `ignitions_if_flyable`, so both sizes are present and the curve is
// resolved.
qel_design::config::MountedMotor flown(const OrkMotor& m, const qel_design::config::Ignition& ignition) {
  qel_design::config::MountedMotor out;
  out.mount = m.mount;
  out.designation = m.designation;
  out.diameter_m = *m.diameter_m;
  out.length_m = *m.length_m;
  out.motor = m.curve.motor();
  out.delay = m.delay;
  out.ignition = ignition;
  return out;
}

// For each stage, the stage whose components hold the body tube a parallel stage hangs on.
staging::Carriers carriers_of(const Rocket& design) {
  // One entry per design stage, by index; none for a stage that is not parallel or whose carrying
  // component is in no stage.
  staging::Carriers out;
  out.reserve(design.stages.size());
  for (const auto& s : design.stages)
    out.push_back(s.parallel ? component::stage_of(design, s.parallel->on) : std::nullopt);
  return out;
}

}  // namespace

Motors read(const Element& rocket, Rocket& design, const std::vector<recovery::StageSeparation>& separations,
            const std::optional<std::string>& airframe,
            const std::vector<std::pair<std::string, MountRead>>& mounts,
            std::span<const container::Attachment> attachments, const SuppliedCurves& supplied,
            std::vector<warning::Warning>& warnings) {
  // A bundled catalog that fails to load is passed on as its error and becomes a note, not a
  // failure.
  return read(rocket, design, separations, airframe, mounts, attachments, supplied,
              qel_motor::catalog::Catalog::bundled(), warnings);
}

Motors read(const Element& rocket, Rocket& design, const std::vector<recovery::StageSeparation>& separations,
            const std::optional<std::string>& airframe,
            const std::vector<std::pair<std::string, MountRead>>& mounts,
            std::span<const container::Attachment> attachments, const SuppliedCurves& supplied,
            const std::expected<qel_motor::catalog::Catalog, qel_motor::error::MotorError>& catalog,
            std::vector<warning::Warning>& warnings) {
  // Declared configurations go first, so ids later named by mounts find them instead of being
  // added as undeclared.
  Reader reader(warnings);
  reader.declared(rocket);
  if (!catalog) {
    reader.warn(rocket_at, kind::note,
                "the bundled motor catalog could not be read (" + catalog.error().to_string() +
                    "); no motor was looked up in it");
  }
  // A null catalog makes `curve` stop before the catalog lookup.
  const qel_motor::catalog::Catalog* lookup = catalog ? &*catalog : nullptr;
  std::set<std::string, std::less<>> read_mounts;
  // With no design stages no mount is recorded as read, so the walk below treats every mount it
  // finds as unread.
  if (!design.stages.empty()) {
    for (const auto& [mount_id, r] : mounts) {
      const auto stage = component::stage_of(design, mount_id);
      // A mount whose component lies in no stage is left out of `read_mounts` as well.
      if (!stage) continue;
      read_mounts.insert(r.at);
      for (const auto& [id, unread] : r.second_motors) reader.configuration(id).unread.push_back(unread);
      for (const MotorRead& m : r.motors) {
        MotorConfiguration& c = reader.configuration(m.configid);
        // The mount's own ignition, replaced field by field by this configuration's override when
        // it has one.
        Ignition ignition{r.event, r.delay_s};
        if (const auto o = r.ignition_overrides.find(m.configid); o != r.ignition_overrides.end()) {
          if (o->second.event) ignition.event = *o->second.event;
          if (o->second.delay_s) ignition.delay_s = *o->second.delay_s;
        }
        Curve found = curve(m, r.at, attachments, supplied, lookup, warnings);
        c.motors.push_back(OrkMotor{mount_id, *stage, m.kind, m.manufacturer, m.designation, m.digest,
                                    m.diameter_m, m.length_m, m.delay, std::move(ignition),
                                    std::move(found)});
      }
    }
  }
  if (const Element* subs = rocket.child("subcomponents")) {
    for_each_element(*subs, [&](const Element& x, std::size_t k) {
      reader.unread_motors(x, component::detail::child_at(rocket_at, x.name, k), {}, read_mounts);
    });
  }
  const staging::Carriers carriers = carriers_of(design);
  for (MotorConfiguration& c : reader.motors().configurations) {
    Checked lit = ignitions_if_flyable(c, carriers);
    if (!lit) {
      c.left_out = std::move(lit.error());
      continue;
    }
    // The airframe is only blamed once ignition checks pass, keeping the first reason in
    // `NotFlown` order.
    if (airframe) {
      c.left_out = LeftOut{NotFlown::airframe_not_as_written,
                           "the airframe was not read exactly as written: " + *airframe};
      continue;
    }
    auto stagings = staging::staging(c.id, c.motors, *lit, separations, carriers);
    if (!stagings) {
      c.left_out = LeftOut{NotFlown::separation_not_flown,
                           "its stages can't be flown apart as written: " + stagings.error()};
      continue;
    }
    // Each flown configuration is appended to the design with its motors in the same order as
    // `*lit`, so index `i` pairs each motor with its ignition.
    qel_design::config::Configuration flying{c.id, c.name, {}};
    flying.motors.reserve(c.motors.size());
    for (std::size_t i = 0; i < c.motors.size(); ++i) flying.motors.push_back(flown(c.motors[i], (*lit)[i]));
    design.configurations.push_back(std::move(flying));
    // The first separation is kept apart from the later ones; `stagings()` puts them back in
    // flight order.
    if (!stagings->empty()) {
      c.staging = stagings->front();
      c.later_stagings.assign(stagings->begin() + 1, stagings->end());
    }
  }
  return reader.take();
}

}  // namespace qel_io::ork::motors
