#pragma once
// Staging: the sustainer left flying when a powered separation drops the stages behind it, and
// the list of every rigid vehicle a flight flew with the mass samples of each.
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_design/config.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/tree.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_sim::staging {

using error::SimError;

// What is left of the stack forward of a separation's boundary, assembled and modelled anew.
struct Sustainer {
  std::shared_ptr<const qel_design::config::Assembly> assembly;
  std::shared_ptr<const qel_aero::model::AeroModel> model;  // the build-up, no user drag
  // For each of the sustainer's placed motors in its order, the index of the same motor (same
  // mount and tube) among the flight assembly's placed motors.
  std::vector<std::size_t> kept_motors;

  // The flight's ignition times, per placed motor of the flight assembly, taken over to the
  // sustainer's motors; none for a motor the list does not reach.
  std::vector<std::optional<double>> ignitions_s(
      std::span<const std::optional<double>> flight_ignitions_s) const;

  // Cuts the design tree after the separation's boundary and assembles the rest in one
  // configuration (the given id) of the kept motors, each lit at launch unless it never lights.
  static std::expected<Sustainer, SimError> of(const qel_design::tree::Rocket& rocket,
                                               std::string_view configuration_id,
                                               const qel_design::config::Assembly& flight_assembly,
                                               const recovery::Separation& separation);
};

// A rigid vehicle that flew: the launch stack, or a sustainer from its separation on.
struct FlownVehicle {
  std::optional<double> start_s;  // none for the launch stack
  std::optional<double> end_s;    // its separation; none for the vehicle that flew to the end
  std::shared_ptr<const qel_aero::model::AeroModel> model;
  std::vector<std::optional<double>> ignitions_s;  // per placed motor of its assembly
  std::shared_ptr<const qel_design::config::Assembly> assembly;

  // The mass at its start, at each ignition and burnout while it flew, and at its end; the
  // launch stack adds the fully loaded and the dry stack.
  std::vector<qel_design::mass::MassProperties> mass_samples() const;
};

}  // namespace qel_sim::staging
