// Motor placement: each motor of a configuration in every tube of its mount, and the assembly.
#include <algorithm>
#include <cmath>
#include <set>

#include "qel_design/config.hpp"
#include "qel_text/try.hpp"

namespace qel_design::tree {

// Checks each entry in configuration order and expands it over every copy of its mount. Burnout
// references and ignition chains are checked only after all entries are placed, because a burnout
// can name a mount that is listed later.
std::expected<std::vector<config::PlacedMotor>, DesignError> Layout::place_motors(
    const config::Configuration& configuration) const {
  const std::string& cid = configuration.id;
  std::vector<config::PlacedMotor> placed;
  // Ids of the mounts already given a motor, so that a second entry for the same mount is refused.
  std::set<std::string, std::less<>> used;
  for (const config::MountedMotor& entry : configuration.motors) {
    // find gives null for an unknown id; from here on the mount's own id is used in every error
    // and record.
    const auto [index, mount] = find(entry.mount);
    if (mount == nullptr) return std::unexpected(DesignError::not_found("motor mount", entry.mount));
    const std::string& id = mount->id;
    auto domain = [&](std::string label, double value) {
      return std::unexpected(within(id, DesignError::domain(std::move(label), value)));
    };
    if (!(std::isfinite(entry.diameter_m) && entry.diameter_m > 0.0)) {
      return domain("motor diameter (m)", entry.diameter_m);
    }
    if (!(std::isfinite(entry.length_m) && entry.length_m > 0.0))
      return domain("motor length (m)", entry.length_m);
    if (!mount->motor_mount) {
      return std::unexpected(
          tree(id, "configuration " + cid + " puts a motor here, but it is not a motor mount"));
    }
    if (used.contains(id)) {
      return std::unexpected(tree(id, "configuration " + cid + " puts two motors in this mount"));
    }
    used.insert(id);
    // A negative overhang is allowed here; only non-finite values are refused.
    const double overhang = mount->motor_mount->overhang_m;
    if (!std::isfinite(overhang)) return domain("motor overhang (m)", overhang);
    const auto& ignition = entry.ignition.value;
    if (const auto* at = std::get_if<config::Ignition::Time>(&ignition)) {
      if (!(std::isfinite(at->time_s) && at->time_s >= 0.0))
        return domain("ignition time after launch (s)", at->time_s);
    } else if (const auto* burnout = std::get_if<config::Ignition::Burnout>(&ignition)) {
      if (!(std::isfinite(burnout->delay_s) && burnout->delay_s >= 0.0)) {
        return domain("ignition delay (s)", burnout->delay_s);
      }
    } else if (const auto* sep = std::get_if<config::Ignition::Separation>(&ignition)) {
      if (!(std::isfinite(sep->delay_s) && sep->delay_s >= 0.0))
        return domain("ignition delay (s)", sep->delay_s);
      // The next stage index must exist: with two stages, a mount in stage 0 passes and a mount in
      // stage 1 fails.
      if (!(mount->stage + 1 < stages.size())) {
        return std::unexpected(
            tree(id, "configuration " + cid +
                         " lights this motor at its stage's separation, but no stage is aft of it "
                         "to separate"));
      }
    }
    auto copies = mount->contents_copies();
    if (!copies) return std::unexpected(within(id, std::move(copies).error()));
    // Each failed tube must index an existing copy and be named once. With four copies, [1, 3]
    // passes, while [4] or [1, 1] fails. The repeat test looks only at earlier entries, so the
    // second occurrence is the one refused.
    for (std::size_t k = 0; k < entry.failed_tubes.size(); ++k) {
      const std::uint64_t tube = entry.failed_tubes[k];
      const bool repeated = std::find(entry.failed_tubes.begin(), entry.failed_tubes.begin() + k, tube) !=
                            entry.failed_tubes.begin() + k;
      if (tube >= copies->size() || repeated) {
        return domain("failed tube (index into the mount's tubes, each named once)",
                      static_cast<double>(tube));
      }
    }
    // The mount's own place off the axis (an inner tube's, or a packed part's packing), turned with
    // each copy.
    double r = 0.0;
    double phi = 0.0;
    // Only the mount part itself is checked for an offset. An inner tube's offset takes precedence
    // over any packing.
    if (const auto* t = mount->part.as<parts::InnerTube>()) {
      r = t->radial_offset_m;
      phi = t->angle_rad;
    } else if (const parts::Packing* packing = packing_of(mount->part)) {
      r = packing->radial_offset_m;
      phi = packing->angle_rad;
    }
    const bool never = std::holds_alternative<config::Ignition::Never>(ignition);
    // This is the mount's aft station plus the overhang, negated for the rocket frame. For
    // example, station 0.5, length 0.3 and overhang 0.02 give z = -0.82.
    const double z = -(mount->station_m + mount->length_m + overhang);
    for (std::size_t k = 0; k < copies->size(); ++k) {
      const mass::Placement& copy = (*copies)[k];
      config::PlacedMotor p;
      p.mounted = entry;
      p.mount = id;
      p.stage = mount->stage;
      // The mount's offset is turned by each copy's roll. A copy at (0.1, 0) with roll π/2, r =
      // 0.02 and phi = 0 gives (0.1, 0.02).
      p.position_m = {copy.x_m + r * std::cos(phi + copy.roll_rad),
                      copy.y_m + r * std::sin(phi + copy.roll_rad), z};
      // k is the same index that failed_tubes refers to.
      p.tube = k;
      p.never_lights = never || std::find(entry.failed_tubes.begin(), entry.failed_tubes.end(), k) !=
                                    entry.failed_tubes.end();
      placed.push_back(std::move(p));
    }
  }
  // The named mount must hold some placed motor in this configuration; any mount will do, not only
  // an earlier one.
  for (const config::PlacedMotor& p : placed) {
    const auto* burnout = std::get_if<config::Ignition::Burnout>(&p.mounted.ignition.value);
    if (burnout == nullptr) continue;
    const bool held = std::any_of(placed.begin(), placed.end(),
                                  [&](const config::PlacedMotor& q) { return q.mount == burnout->mount; });
    if (!held) {
      return std::unexpected(tree(p.mount, "configuration " + cid +
                                               " lights this motor at the burnout of mount " +
                                               burnout->mount + ", which holds no motor in it"));
    }
  }
  // Every separation is taken to happen at time zero, so only burnout chains can leave a time
  // absent.
  const config::SeparationTime at_zero = [](std::size_t) -> std::optional<double> { return 0.0; };
  const auto times = config::ignition_times_s(placed, false, at_zero);
  // An absent time is reported as a burnout cycle on the first motor that has one.
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (!times[i]) {
      return std::unexpected(
          tree(placed[i].mount,
               "configuration " + cid + " lights this motor by a chain of burnouts that comes back to it"));
    }
  }
  return placed;
}

std::expected<config::Assembly, DesignError> Rocket::assemble(std::string_view configuration_id) const {
  // The configuration ids are checked before the lookup, so bad ids fail the assembly even when
  // the requested id exists.
  QEL_TRY_VOID(config::check_configuration_ids(configurations));
  const config::Configuration* configuration = this->configuration(configuration_id);
  if (configuration == nullptr) {
    return std::unexpected(DesignError::not_found("configuration", std::string(configuration_id)));
  }
  // The layout is computed on each call. It is moved into the assembly only after the motors are
  // placed against it.
  QEL_TRY(laid, layout());
  QEL_TRY(motors, laid.place_motors(*configuration));
  return config::Assembly{configuration->id, std::move(laid), std::move(motors)};
}

}  // namespace qel_design::tree
