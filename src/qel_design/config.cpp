// A laid-out design: relaying its placement to another rocket, its checks, and the assembly of
// one configuration with its mass properties over time.
#include "qel_design/config.hpp"

#include <set>

#include "qel_design/checks.hpp"
#include "qel_design/tree/internal.hpp"
#include "qel_text/try.hpp"

namespace qel_design::config {

namespace {

// The ignition time that lights a motor at launch.
constexpr std::optional<double> at_launch = 0.0;

// Whether the placement of `b` is that of `a`: everything it depends on is the same.
bool same_placement(const tree::Rocket& a, const tree::Rocket& b) {
  if (a.name != b.name || a.reference_diameter != b.reference_diameter) return false;
  if (a.stages.size() != b.stages.size()) return false;
  for (std::size_t i = 0; i < a.stages.size(); ++i) {
    const tree::Stage& s = a.stages[i];
    const tree::Stage& t = b.stages[i];
    if (s.id != t.id || s.name != t.name || s.components != t.components || s.parallel != t.parallel)
      return false;
  }
  return true;
}

// Whether a stage that carries a parallel stage has overrides of its own. The placement refuses
// that, so a design that differs from a laid-out one only there must not reuse its placement.
bool parallel_under_stage_override(const tree::Rocket& rocket) {
  const auto carrier_of = rocket.carriers();
  if (!carrier_of) return true;
  for (const auto& carrier : *carrier_of) {
    if (carrier && rocket.stages[carrier->stage].overrides.any()) return true;
  }
  return false;
}

}  // namespace

std::expected<void, error::DesignError> check_configuration_ids(
    std::span<const Configuration> configurations) {
  std::set<std::string, std::less<>> seen;
  for (const Configuration& c : configurations) {
    QEL_TRY_VOID(tree::unique(seen, c.id));
  }
  return {};
}

std::expected<LaidOut, error::DesignError> LaidOut::relay(tree::Rocket rocket) const {
  // A design without stage masses (made empty, or given up to an assembly) has no placement to lend.
  if (!stage_masses || !same_placement(this->rocket, rocket) || parallel_under_stage_override(rocket)) {
    return std::move(rocket).into_laid_out();
  }
  QEL_TRY_VOID(check_configuration_ids(rocket.configurations));
  QEL_TRY(layout, rocket.staged_layout(this->layout.components, *stage_masses));
  return LaidOut{std::move(rocket), std::move(layout), stage_masses};
}

std::expected<std::vector<checks::Finding>, error::DesignError> LaidOut::check() const {
  return checks::check_on(rocket, layout);
}

// The motors are folded into a running total pair by pair, in order: a pair whose mass is not
// positive takes the mean of the two centres, so the fold's order shows in the result.
mass::MassProperties Assembly::mass_properties(double t_s) const {
  mass::MassProperties total = layout.structural;
  for (const PlacedMotor& m : motors) {
    const std::optional<double> ignition = m.never_lights ? std::nullopt : at_launch;
    total = mass::MassProperties::combine(total, m.mass_properties_lit(ignition, t_s));
  }
  return total;
}

mass::MassProperties Assembly::mass_properties_lit(std::span<const std::optional<double>> ignitions_s,
                                                   double t_s) const {
  return mass_properties_lit_on(layout.structural, ignitions_s, t_s);
}

mass::MassProperties Assembly::mass_properties_lit_on(const mass::MassProperties& base,
                                                      std::span<const std::optional<double>> ignitions_s,
                                                      double t_s) const {
  return lit_on(base, ignitions_s, t_s,
                [this](std::size_t i, double tau) { return motors[i].mounted.motor->state(tau); });
}

mass::MassProperties Assembly::dry_mass_properties() const {
  mass::MassProperties total = layout.structural;
  for (const PlacedMotor& m : motors) {
    if (m.never_lights) {
      total = mass::MassProperties::combine(total, m.mass_properties_lit(std::nullopt, 0.0));
      continue;
    }
    const qel_motor::mass::MassElement& dry = m.mounted.motor->dry();
    mass::MassProperties d;
    d.mass_kg = dry.mass_kg;
    d.cg_m = Eigen::Vector3d(m.position_m[0], m.position_m[1], m.position_m[2] + dry.cg_m);
    d.inertia_kg_m2 =
        Eigen::Vector3d(dry.transverse_inertia_kg_m2, dry.transverse_inertia_kg_m2, dry.axial_inertia_kg_m2)
            .asDiagonal();
    total = mass::MassProperties::combine(total, d);
  }
  return total;
}

std::expected<Assembly, error::DesignError> LaidOut::into_assembly(std::string_view configuration_id) && {
  const Configuration* configuration = rocket.configuration(configuration_id);
  if (configuration == nullptr) {
    return std::unexpected(error::DesignError::not_found("configuration", std::string(configuration_id)));
  }
  QEL_TRY(motors, layout.place_motors(*configuration));
  Assembly out{configuration->id, std::move(layout), std::move(motors)};
  rocket = tree::Rocket{};
  stage_masses.reset();
  return out;
}

}  // namespace qel_design::config
