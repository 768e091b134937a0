// The assembly of one configuration and its mass properties over time.
#include "qel_design/config.hpp"

#include "qel_text/try.hpp"

namespace qel_design::config {

namespace {

// The ignition time that lights a motor at launch.
constexpr std::optional<double> at_launch = 0.0;

}  // namespace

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
