/*
 * Maps the recovery devices an OpenRocket import kept onto simulator Devices for one assembled
 * configuration. For each kept device in order, map_devices finds its placed part and stage and
 * names it from the design tree. It then reads the configuration's deployment setting and lets
 * EventTiming turn the event into a trigger and lag, or a never-deploys reason. drag_of turns the
 * parachute or streamer into a drag value. Ignition times are computed once and shared by every
 * ejection lookup, and the first refusal ends the mapping.
 */
#include "qel/ork.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "qel_text/number.hpp"

namespace qel::ork {

namespace {

namespace tree = qel_design::tree;
namespace parts = qel_design::parts;
namespace kept_ns = qel_io::ork::recovery;
using qel_sim::recovery::Device;
using qel_sim::recovery::DeviceDrag;
using qel_sim::recovery::Trigger;

// OpenRocket's own parachute drag coefficient, used where the file states none.
constexpr double default_parachute_cd = 0.8;

// Rejects zero, negatives, NaN and infinities.
bool positive_finite(double x) { return std::isfinite(x) && x > 0; }

RecoveryRefused domain(const std::string& name, std::string_view quantity, double value) {
  return RecoveryRefused::Domain{name, quantity, value};
}

// Depth-first, testing a component before its children. The first match in tree order wins, so a
// duplicated id resolves to the earliest component.
const tree::Component* find_component(const std::vector<tree::Component>& components, std::string_view id) {
  for (const auto& component : components) {
    if (component.id == id) return &component;
    if (const auto* found = find_component(component.children, id)) return found;
  }
  return nullptr;
}

// The component's name in the design, else its id.
std::string device_name(const tree::Rocket& design, const std::string& id) {
  // Stages are searched in order; a component found with an empty name falls back to its id.
  for (const auto& stage : design.stages) {
    if (const auto* found = find_component(stage.components, id)) {
      return found->name.empty() ? id : found->name;
    }
  }
  return id;
}

// When the device opens and after what lag; none with the reason when it never does.
struct Opening {
  Trigger trigger = Trigger::Apogee{};
  double lag_s = 0;
};
using Timing = std::variant<Opening, NeverDeploys>;

// At the ejection charge of the first motor of the stage to fire one.
Timing at_ejection(const qel_design::config::Assembly& assembly,
                   const std::vector<std::optional<double>>& ignitions_s, std::size_t stage, double delay_s) {
  // `lights` records any ignited motor of the stage, whether or not it has a charge. This keeps
  // the two reasons apart: no lit motor at all, versus lit motors without a usable delay.
  bool lights = false;
  std::optional<std::size_t> first;
  double first_s = 0;
  // Bounded by both lists so a shorter ignition list is never over-read; motors past its end count
  // as unlit.
  for (std::size_t k = 0; k < assembly.motors.size() && k < ignitions_s.size(); ++k) {
    const auto& motor = assembly.motors[k];
    if (motor.stage != stage || !ignitions_s[k]) continue;
    lights = true;
    // A delay that yields no seconds counts the same as no delay, so that motor is skipped.
    const auto seconds = motor.mounted.delay ? motor.mounted.delay->seconds() : std::nullopt;
    if (!seconds) continue;
    // The charge fires at ignition plus burn time plus delay. For example, lit at 0 s, burning for
    // 1.8 s with a 6 s delay, it fires at 7.8 s.
    const double ejection_s = *ignitions_s[k] + qel_sim::recovery::burn_time_s(motor) + *seconds;
    // Strict less-than keeps the lower motor index when two charges fire at the same time.
    if (!first || ejection_s < first_s) {
      first = k;
      first_s = ejection_s;
    }
  }
  if (!lights) return NeverDeploys::NoMotorLights;
  if (!first) return NeverDeploys::NoEjectionCharge;
  // The trigger names the motor index, and the device's own deployment delay becomes the lag after
  // that charge.
  return Opening{Trigger::MotorDelay{*first}, delay_s};
}

// Visitor over the kept deploy event. Its references point into map_devices' loop and last only
// for one device.
struct EventTiming {
  const std::string& name;
  const kept_ns::EventSetting<kept_ns::DeployEvent>& setting;
  const qel_design::config::Assembly& assembly;
  const std::vector<std::optional<double>>& ignitions_s;
  std::size_t stage;
  double delay_s;

  // At launch the delay becomes the trigger time itself, with no extra lag; a 2 s delay opens at 2
  // s.
  std::expected<Timing, RecoveryRefused> operator()(const kept_ns::DeployEvent::Launch&) const {
    return Opening{Trigger::Time{delay_s}, 0.0};
  }
  std::expected<Timing, RecoveryRefused> operator()(const kept_ns::DeployEvent::Apogee&) const {
    return Opening{Trigger::Apogee{}, delay_s};
  }
  std::expected<Timing, RecoveryRefused> operator()(const kept_ns::DeployEvent::Altitude&) const {
    // A missing altitude becomes NaN, so it fails the same check as a bad one and reports NaN.
    const double height_m = setting.altitude_m.value_or(std::numeric_limits<double>::quiet_NaN());
    if (!positive_finite(height_m))
      return std::unexpected(domain(name, "deployment height above the ground, m", height_m));
    return Opening{Trigger::Height{height_m}, delay_s};
  }
  std::expected<Timing, RecoveryRefused> operator()(const kept_ns::DeployEvent::Ejection&) const {
    return at_ejection(assembly, ignitions_s, stage, delay_s);
  }
  std::expected<Timing, RecoveryRefused> operator()(const kept_ns::DeployEvent::Never&) const {
    return NeverDeploys::SetToNever;
  }
  std::expected<Timing, RecoveryRefused> operator()(const kept_ns::DeployEvent::LowerStageSeparation&) const {
    return std::unexpected(RecoveryRefused::LowerStageSeparation{name});
  }
  // Carries the event's word into the refusal.
  std::expected<Timing, RecoveryRefused> operator()(const kept_ns::DeployEvent::Other& other) const {
    return std::unexpected(RecoveryRefused::UnknownEvent{name, other.word});
  }
};

// The drag of a device whose component is `part`.
std::expected<DeviceDrag, RecoveryRefused> drag_of(const kept_ns::RecoveryDevice& device,
                                                   const std::string& name, const tree::Part& part) {
  // A stated cd must be positive and finite. A cd that is present but not Stated leaves `cd`
  // empty, so the defaults below apply.
  std::optional<double> cd;
  if (device.cd) {
    if (const auto* stated = std::get_if<qel_io::ork::value::Dimension::Stated>(&device.cd->value)) {
      if (!positive_finite(stated->value))
        return std::unexpected(domain(name, "drag coefficient", stated->value));
      cd = stated->value;
    }
  }
  // Any kind other than parachute is handled as a streamer. Each path checks that the placed part
  // really is that kind.
  if (device.kind == kept_ns::DeviceKind::parachute) {
    const auto* chute = part.as<parts::Parachute>();
    if (chute == nullptr) return std::unexpected(RecoveryRefused::NotADevice{device.id});
    const double d = chute->diameter_m;
    if (!positive_finite(d)) return std::unexpected(domain(name, "canopy diameter, m", d));
    // Drag area is cd times the canopy's disc area. For example, the default cd of 0.8 with a 0.6
    // m canopy gives 0.8 × π × 0.36 / 4 ≈ 0.226 m².
    return DeviceDrag::DragArea{cd.value_or(default_parachute_cd) * std::numbers::pi * (d * d) / 4.0};
  }
  const auto* streamer = part.as<parts::Streamer>();
  if (streamer == nullptr) return std::unexpected(RecoveryRefused::NotADevice{device.id});
  const double length_m = streamer->length_m;
  const double width_m = streamer->width_m;
  if (!positive_finite(length_m)) return std::unexpected(domain(name, "streamer length, m", length_m));
  if (!positive_finite(width_m)) return std::unexpected(domain(name, "streamer width, m", width_m));
  // With a stated cd the streamer becomes a plain drag area; cd 0.5 on 1.0 m by 0.1 m gives 0.05
  // m².
  if (cd) return DeviceDrag::DragArea{*cd * length_m * width_m};
  // Without a cd, the streamer model needs length at least equal to width. For example, 0.05 m
  // long by 0.1 m wide gives a ratio of 0.5 and is refused.
  const double ratio = length_m / width_m;
  if (!(ratio >= 1.0))
    return std::unexpected(domain(name, "streamer aspect ratio, length over width", ratio));
  const auto density = streamer->material.surface_kg_m2("streamer");
  // A failure to get the material's surface density is wrapped as a Design refusal under the
  // device name.
  if (!density) return std::unexpected(RecoveryRefused::Design{name, density.error()});
  return DeviceDrag::Streamer{length_m, width_m, *density};
}

}  // namespace

std::string_view to_string(NeverDeploys why) {
  switch (why) {
    case NeverDeploys::SetToNever:
      return "the file sets it to never";
    case NeverDeploys::NoEjectionCharge:
      return "no motor of its stage has an ejection charge (plugged, or no delay given)";
    case NeverDeploys::NoMotorLights:
      return "it opens at its stage's ejection charge, and no motor of its stage lights";
  }
  // Reached only by a value outside the three enumerators.
  return "it never opens";
}

std::string RecoveryRefused::to_string() const {
  struct Text {
    std::string operator()(const InsideUnread& e) const {
      return "a " + e.tag + " at " + e.location + " is inside a `" + e.inside +
             "`, which QEL Sim does not read";
    }
    std::string operator()(const LowerStageSeparation& e) const {
      return "`" + e.name +
             "` deploys at the lower stage's separation, which QEL Sim flies only when that stage drops away "
             "with nothing ahead of it left to burn";
    }
    std::string operator()(const UnknownEvent& e) const {
      return "`" + e.name + "` deploys at `" + e.event + "`, an event QEL Sim does not know";
    }
    std::string operator()(const NotADevice& e) const {
      return "the recovery device `" + e.id + "` is not a parachute or streamer of the assembled rocket";
    }
    std::string operator()(const Domain& e) const {
      return "`" + e.name + "`'s " + std::string(e.quantity) + " is " + qel_text::number::plain(e.value) +
             ", outside its domain";
    }
    std::string operator()(const Design& e) const { return "`" + e.name + "`: " + e.error.to_string(); }
  };
  return std::visit(Text{}, variant_);
}

std::expected<Recovered, RecoveryRefused> map_devices(const kept_ns::Recovery& kept,
                                                      const tree::Rocket& design,
                                                      const qel_design::config::Assembly& assembly) {
  const auto ignitions_s = qel_design::config::ignition_times_s(assembly.motors, true, {});
  // Any unread element refuses the whole mapping, even for devices outside it; only the first is
  // reported.
  if (!kept.unread.empty()) {
    const auto& first = kept.unread.front();
    return std::unexpected(RecoveryRefused::InsideUnread{first.tag, first.at, first.inside});
  }
  Recovered recovered;
  for (const auto& device : kept.devices) {
    // find returns a pair whose second member is the placed entry. A kept device the assembly does
    // not place is refused as NotADevice.
    const auto* placed = assembly.layout.find(device.id).second;
    if (placed == nullptr) return std::unexpected(RecoveryRefused::NotADevice{device.id});
    const std::string name = device_name(design, device.id);
    const auto& setting = device.deployment_in(assembly.configuration);
    // An unset delay means 0 s; a negative, NaN or infinite delay refuses.
    const double delay_s = setting.delay_s.value_or(0.0);
    if (!(std::isfinite(delay_s) && delay_s >= 0)) {
      return std::unexpected(domain(name, "deployment delay, s", delay_s));
    }
    // A setting with no event is refused as an unknown event with an empty word.
    if (!setting.event) return std::unexpected(RecoveryRefused::UnknownEvent{name, ""});
    const EventTiming timing_of{name, setting, assembly, ignitions_s, placed->stage, delay_s};
    auto timing = std::visit(timing_of, setting.event->value);
    if (!timing) return std::unexpected(std::move(timing).error());
    // Never-deploying devices go to `never` and skip drag_of, so their sizes are never checked.
    if (const auto* never = std::get_if<NeverDeploys>(&*timing)) {
      recovered.never.emplace_back(name, *never);
      continue;
    }
    const auto& opening = std::get<Opening>(*timing);
    auto drag = drag_of(device, name, placed->part);
    if (!drag) return std::unexpected(std::move(drag).error());
    Device flown;
    flown.name = name;
    flown.drag = std::move(*drag);
    flown.trigger = opening.trigger;
    flown.lag_s = opening.lag_s;
    recovered.devices.push_back(std::move(flown));
  }
  return recovered;
}

std::expected<Recovered, RecoveryRefused> recovery(const kept_ns::Recovery& kept, const tree::Rocket& design,
                                                   const qel_design::config::Assembly& assembly) {
  return map_devices(kept, design, assembly);
}

}  // namespace qel::ork
