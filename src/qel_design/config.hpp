#pragma once
// A design laid out once for all its motor configurations, and assembled in one of them.
// The configuration values themselves are in config/motors.hpp, which the tree includes.
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel_design/config/motors.hpp"
#include "qel_design/error.hpp"
#include "qel_design/tree.hpp"
#include "qel_design/tree/layout.hpp"

namespace qel_design::checks {
class Finding;
}  // namespace qel_design::checks

namespace qel_design::config {

// One configuration ready to fly: the layout with its motors placed. Its mass-property queries
// run at every derivative evaluation of a flight: they allocate nothing and take no lock.
struct Assembly {
  std::string configuration;  // its id
  tree::Layout layout;
  std::vector<PlacedMotor> motors;  // configuration order, a mount's tubes together

  // At t s after launch, every motor lit at launch (one that never lights stays loaded).
  mass::MassProperties mass_properties(double t_s) const;
  // With one ignition time per placed motor (nothing: loaded); motors past the list's end burn
  // from launch.
  mass::MassProperties mass_properties_lit(std::span<const std::optional<double>> ignitions_s,
                                           double t_s) const;
  mass::MassProperties mass_properties_lit_on(const mass::MassProperties& base,
                                              std::span<const std::optional<double>> ignitions_s,
                                              double t_s) const;
  // The same as mass_properties_lit, each motor in the state `state_of(i, τ)` gives for motor i at
  // its own time τ: a caller that needs a motor's state more than once makes it once.
  template <typename StateOf>
  mass::MassProperties mass_properties_lit_with(std::span<const std::optional<double>> ignitions_s,
                                                double t_s, StateOf&& state_of) const;
  // Every motor that lights burnt out; one that never lights loaded.
  mass::MassProperties dry_mass_properties() const;

 private:
  template <typename StateOf>
  mass::MassProperties lit_on(const mass::MassProperties& base,
                              std::span<const std::optional<double>> ignitions_s, double t_s,
                              StateOf&& state_of) const;
};

// A rocket with its layout. The per-stage masses are shared with every design relayed from it
// and never change.
struct LaidOut {
  tree::Rocket rocket;
  tree::Layout layout;
  std::shared_ptr<const tree::StageMasses> stage_masses;

  // Lays out another rocket, reusing this placement when the rocket differs from this one only in
  // stage overrides, stage drag overrides and configurations.
  std::expected<LaidOut, error::DesignError> relay(tree::Rocket rocket) const;

  // Places the motors of one configuration and gives up the rocket and its share of the stage
  // masses.
  std::expected<Assembly, error::DesignError> into_assembly(std::string_view configuration_id) &&;

  // The design checks of the layout and of every configuration.
  std::expected<std::vector<checks::Finding>, error::DesignError> check() const;
};

template <typename StateOf>
mass::MassProperties Assembly::mass_properties_lit_with(std::span<const std::optional<double>> ignitions_s,
                                                        double t_s, StateOf&& state_of) const {
  return lit_on(layout.structural, ignitions_s, t_s, state_of);
}

template <typename StateOf>
mass::MassProperties Assembly::lit_on(const mass::MassProperties& base,
                                      std::span<const std::optional<double>> ignitions_s, double t_s,
                                      StateOf&& state_of) const {
  mass::MassProperties total = base;
  for (std::size_t i = 0; i < motors.size(); ++i) {
    // Motors past the list's end burn from launch.
    const std::optional<double> ignition =
        i < ignitions_s.size() ? ignitions_s[i] : std::optional<double>(0.0);
    const double tau = PlacedMotor::own_time_s(ignition, t_s);
    total = mass::MassProperties::combine(total, motors[i].mass_properties_in(state_of(i, tau)));
  }
  return total;
}

// The first empty or repeated configuration id fails with the Ids error.
std::expected<void, error::DesignError> check_configuration_ids(
    std::span<const Configuration> configurations);

}  // namespace qel_design::config
