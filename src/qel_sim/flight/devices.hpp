#pragma once
// The recovery devices' pass between two intervals, written once for the rigid flight and for a
// separated body: the triggers that are due fire, the deployments that have come open (or are
// passed over when their device was cut away first), and the releases are reported, again and
// again until a pass changes nothing. The flier says where it is and records what happened.
// The triggers an event located by a watch stands for fire by the same rule, in the same place.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>

#include "qel_sim/flight/internal.hpp"
#include "qel_sim/integrator.hpp"
#include "qel_sim/recovery.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::flight {

// When a height trigger falls due. A separated body fires it only on the way down. The rigid
// flight also fires it at any time after its apogee: a height above the apogee is never crossed
// falling, and the vertical speed at the apogee may be exactly 0.
enum class HeightDue { Falling, FallingOrAfterApogee };

// Whether a height trigger at height_m is due where the flier is.
bool height_due(double height_m, double height_above_ground_m, double vertical_speed_m_s, HeightDue rule,
                bool apogee_recorded);

// The height a device's trigger still waits for: its trigger height until it fires; none for a
// trigger of another kind.
std::optional<double> height_awaited(const recovery::Device& device, const recovery::DeviceRun& run);

// Whether a trigger is due at t: an apogee trigger once the vertical speed is not positive, a
// height trigger by its rule, a timed one once its known time has come. `where` (the flier's
// height above ground and vertical speed, behind a pointer) is asked for only by an apogee or a
// height trigger.
template <typename Where>
std::expected<bool, SimError> trigger_due(const recovery::Trigger& trigger,
                                          const std::optional<double>& known_s, double t, HeightDue rule,
                                          bool apogee_recorded, Where&& where) {
  if (trigger.is<recovery::Trigger::Apogee>()) {
    QEL_TRY(now, where());
    return now->vertical_speed_m_s <= 0;
  }
  if (const auto* height = trigger.as<recovery::Trigger::Height>()) {
    QEL_TRY(now, where());
    return height_due(height->height_m, now->height_above_ground_m, now->vertical_speed_m_s, rule,
                      apogee_recorded);
  }
  return known_s && t >= *known_s;
}

// The one place a trigger fires. In device order, each device the flier takes part in, not yet
// triggered, that `picked` names and whose trigger is due at t is triggered; the flier takes
// its deployment time and records the event. Whether any fired. The flier offers:
//   bool takes_part(device) — whether the device hangs on it;
//   now() → a pointer to where it is at t (height above ground, vertical speed, airspeed), or SimError;
//   triggered(device, deployment time) → nothing or SimError.
template <typename Flier, typename Picked>
std::expected<bool, SimError> fire_triggers(recovery::Run& runs, std::span<const recovery::Device> devices,
                                            const recovery::Plan& plan, double t, HeightDue rule,
                                            bool apogee_recorded, Flier& flier, Picked&& picked) {
  bool fired = false;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    if (!flier.takes_part(i) || runs.devices()[i].triggered || !picked(i)) continue;
    const auto where = [&] { return flier.now(); };
    QEL_TRY(due, trigger_due(devices[i].trigger, plan[i], t, rule, apogee_recorded, where));
    if (!due) continue;
    QEL_TRY_VOID(flier.triggered(i, runs.trigger(devices, i, t)));
    fired = true;
  }
  return fired;
}

// The triggers an event of the rigid flight stands for fire where the watch located it, by the
// rule of the pass between intervals: every apogee trigger at the apogee, a device's own at its
// height; none at another watch's event. The flier is as for fire_triggers, standing at the
// event.
template <typename Flier>
std::expected<void, SimError> trigger_at_event(const Watch& watch, recovery::Run& runs,
                                               std::span<const recovery::Device> devices,
                                               const recovery::Plan& plan, double t, HeightDue rule,
                                               bool apogee_recorded, Flier& flier) {
  const auto stands_for = [&](std::size_t device) {
    if (watch.kind == Watch::Kind::Apogee) return devices[device].trigger.is<recovery::Trigger::Apogee>();
    return watch.kind == Watch::Kind::DeviceHeight && device == watch.index;
  };
  QEL_TRY_VOID(fire_triggers(runs, devices, plan, t, rule, apogee_recorded, flier, stands_for));
  return {};
}

// The pass over the devices at t. The flier offers, besides what fire_triggers asks:
//   begin_pass() → nothing or SimError — called before each round;
//   deployed(device, full-opening time), released(device) → nothing or SimError — each takes
//     the new stop, where there is one, and records the event.
template <typename Flier>
std::expected<void, SimError> act_on_devices(recovery::Run& runs, std::span<const recovery::Device> devices,
                                             const recovery::Plan& plan, double t, HeightDue rule,
                                             bool apogee_recorded, Flier& flier) {
  for (bool changed = true; changed;) {
    QEL_TRY_VOID(flier.begin_pass());
    QEL_TRY(fired, fire_triggers(runs, devices, plan, t, rule, apogee_recorded, flier,
                                 [](std::size_t) { return true; }));
    changed = fired;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const recovery::DeviceRun& run = runs.devices()[i];
      if (!flier.takes_part(i) || !run.triggered || run.open || run.never_opens ||
          !(run.deployment_time_s <= t)) {
        continue;
      }
      changed = true;
      if (run.released && run.release_time_s <= t) {
        runs.pass_over(i);
        continue;
      }
      QEL_TRY(now, flier.now());
      QEL_TRY_VOID(flier.deployed(i, runs.deploy(devices, i, t, now->airspeed_m_s)));
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const recovery::DeviceRun& run = runs.devices()[i];
      if (!flier.takes_part(i) || run.release_reported || !run.released || !(run.release_time_s <= t))
        continue;
      runs.report_release(i);
      QEL_TRY_VOID(flier.released(i));
      changed = true;
    }
  }
  return {};
}

// Advances the integrator to `until`: how the advance ended, or none when the step limit ended
// it. An error the system kept fails the flight, and so does any other integrator failure.
template <std::size_t N, typename System>
std::expected<std::optional<integrator::AdvanceOutcome>, SimError> advance_to(
    integrator::Integrator<N>& integrator, System& system, double until) {
  auto advanced = integrator.advance(system, until);
  if (auto kept = system.take_error()) return std::unexpected(std::move(*kept));
  if (advanced) return *advanced;
  if (advanced.error().template is<integrator::IntegrationFailure::StepLimitReached>()) return std::nullopt;
  return std::unexpected(integration_error(std::move(advanced).error()));
}

}  // namespace qel_sim::flight
