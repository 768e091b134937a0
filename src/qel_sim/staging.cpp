/*
 * Builds the sustainer that flies on after a powered separation, and gathers the mass samples of
 * each rigid vehicle a flight flew. Sustainer::of keeps the flight's motors at or forward of the
 * boundary, cuts the design tree to those stages, assembles and models it anew, and pairs each new
 * placed motor with its flight counterpart. ignitions_s carries flight ignition times over through
 * that pairing.
 */
#include "qel_sim/staging.hpp"

#include <algorithm>
#include <utility>

#include "qel_text/try.hpp"

namespace qel_sim::staging {

using qel_design::config::Assembly;
using qel_design::config::Ignition;
using qel_design::config::MountedMotor;

std::expected<Sustainer, SimError> Sustainer::of(const qel_design::tree::Rocket& rocket,
                                                 std::string_view configuration_id,
                                                 const Assembly& flight_assembly,
                                                 const recovery::Separation& separation) {
  const std::size_t b = separation.stage_boundary;
  const auto& motors = flight_assembly.motors;
  std::vector<std::size_t> kept;
  // Stage numbers at or below the boundary stay with the forward part: with boundary 1, the motors
  // of stages 0 and 1 are kept and those of stage 2 drop.
  for (std::size_t k = 0; k < motors.size(); ++k) {
    if (motors[k].stage <= b) kept.push_back(k);
  }
  if (kept.empty()) {
    return std::unexpected(
        SimError::refusal("count of motors in a sustainer (a powered separation's nose body has none)", 0));
  }

  qel_design::tree::Rocket cut;
  cut.name = rocket.name;
  cut.reference_diameter = rocket.reference_diameter;
  const std::size_t stages = std::min(rocket.stages.size(), b + 1);
  cut.stages.assign(rocket.stages.begin(), rocket.stages.begin() + static_cast<std::ptrdiff_t>(stages));
  qel_design::config::Configuration configuration{std::string(configuration_id), "", {}};
  for (const std::size_t k : kept) {
    const MountedMotor& mounted = motors[k].mounted;
    const bool met = std::any_of(configuration.motors.begin(), configuration.motors.end(),
                                 [&](const MountedMotor& m) { return m.mount == mounted.mount; });
    if (met) continue;  // another tube of a cluster already there
    MountedMotor copy = mounted;
    // Placement needs every ignition to resolve in the cut design; the flight lights the motors
    // at its own times.
    if (!std::holds_alternative<Ignition::Never>(copy.ignition.value)) copy.ignition = Ignition::Launch{};
    configuration.motors.push_back(std::move(copy));
  }
  cut.configurations.push_back(std::move(configuration));

  QEL_TRY(assembled, cut.assemble(configuration_id));
  auto assembly = std::make_shared<const Assembly>(std::move(assembled));
  QEL_TRY(model, qel_aero::model::AeroModel::create(assembly->layout));

  // Each of the sustainer's motors paired with the flight's motor in the same mount and tube.
  std::vector<std::size_t> paired;
  paired.reserve(assembly->motors.size());
  for (const auto& placed : assembly->motors) {
    const auto same = std::find_if(kept.begin(), kept.end(), [&](std::size_t k) {
      return motors[k].mount == placed.mount && motors[k].tube == placed.tube;
    });
    if (same == kept.end()) {
      return std::unexpected(SimError::missing(
          "a sustainer's motor mount and tube that the flight's stack lacks", placed.mount));
    }
    paired.push_back(*same);
  }
  // The loop above yields one entry per sustainer motor, so this compares the cut assembly's motor
  // count with the kept count; they differ when the cut design places more or fewer motors than
  // were kept.
  if (paired.size() != kept.size()) {
    return std::unexpected(
        SimError::refusal("count of motors in a sustainer (it must keep every motor forward of the "
                          "separation)",
                          static_cast<double>(paired.size())));
  }
  return Sustainer{std::move(assembly), std::make_shared<const qel_aero::model::AeroModel>(std::move(model)),
                   std::move(paired)};
}

std::vector<std::optional<double>> Sustainer::ignitions_s(
    std::span<const std::optional<double>> flight_ignitions_s) const {
  std::vector<std::optional<double>> out;
  out.reserve(kept_motors.size());
  for (const std::size_t k : kept_motors) {
    // Index k is the flight's; a flight list too short to reach k leaves that motor unlit. E.g.
    // kept_motors {2, 0} with flight times {1, none, 4} give {4, 1}.
    out.push_back(k < flight_ignitions_s.size() ? flight_ignitions_s[k] : std::nullopt);
  }
  return out;
}

std::vector<qel_design::mass::MassProperties> FlownVehicle::mass_samples() const {
  const double t0 = start_s.value_or(0.0);
  std::vector<double> times{t0};
  auto keep = [&](double t) {
    // Only times strictly inside the span are added, since start and end are listed separately,
    // and they follow motor order unsorted: start 3 s, end 10 s, a motor lit at 3 s burning 2 s
    // give {3, 5, 10}.
    if (t0 < t && (!end_s || t < *end_s)) times.push_back(t);
  };
  const std::size_t motors = std::min(ignitions_s.size(), assembly->motors.size());
  for (std::size_t k = 0; k < motors; ++k) {
    if (!ignitions_s[k]) continue;
    keep(*ignitions_s[k]);
    keep(*ignitions_s[k] + recovery::burn_time_s(assembly->motors[k]));
  }
  if (end_s) times.push_back(*end_s);
  std::vector<qel_design::mass::MassProperties> out;
  out.reserve(times.size() + 2);
  for (const double t : times) out.push_back(assembly->mass_properties_lit(ignitions_s, t));
  // Only the launch stack, having no start, appends the fully loaded stack at 0 s and the dry
  // stack; the reserve's two extra slots cover these.
  if (!start_s) {
    out.push_back(assembly->mass_properties(0.0));
    out.push_back(assembly->dry_mass_properties());
  }
  return out;
}

}  // namespace qel_sim::staging
