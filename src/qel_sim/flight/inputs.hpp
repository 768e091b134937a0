#pragma once
// Everything one flight is set up from, owned whole: the single flight of the facade and every
// sample of a Monte Carlo run are made from such a record in the same way, so that a sample
// differs from the nominal flight only by what its draw changed.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qel_aero/custom.hpp"
#include "qel_aero/model.hpp"
#include "qel_aero/table.hpp"
#include "qel_design/config.hpp"
#include "qel_design/tree.hpp"
#include "qel_sim/environment.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_sim/rail.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_sim::flight {

using error::SimError;

// A zero-lift drag flown in place of the built-in build-up.
struct DragOverride {
  struct Table {
    qel_aero::table::DragTable table;
  };
  struct Model {
    std::shared_ptr<const qel_aero::custom::DragModel> model;  // never null
  };
  std::variant<Table, Model> source;
};

// What the samples of one run share: the nominal rocket laid out and its aerodynamic model, whose
// supersonic table is built once for all of them.
struct Shared {
  qel_aero::model::AeroModel aero;
  qel_design::config::LaidOut laid_out;
};

struct FlightInputs {
  qel_design::tree::Rocket design;
  std::string configuration;  // the id of the motor configuration flown
  FlightSettings settings;
  environment::Environment environment;  // its atmosphere and wind shared
  std::optional<DragOverride> drag;
  std::vector<recovery::Device> devices;
  std::vector<recovery::Separation> separations;
  rail::Rail rail;          // the angles already applied
  double drag_scale = 1.0;  // multiplies the zero-lift drag

  // `design` laid out, then `simulation_on`.
  std::expected<Simulation, SimError> simulation() const;
  // The simulation of this record on a design already laid out: set up, then the drag source,
  // the drag scale, the devices and the separations, each only when there is one.
  std::expected<Simulation, SimError> simulation_on(qel_design::config::LaidOut laid_out) const;
  // Flies the simulation with the flight metrics alone and sums it up on its own earth.
  std::expected<metrics::FlightSummary, SimError> fly_on(const Simulation& simulation) const;
  // A Monte Carlo sample's flight: with `shared`, the design is laid out on the nominal placement
  // and the simulation shares the nominal model's supersonic table. It only reads this record and
  // `shared`, so any number of threads may call it on the same ones at once.
  std::expected<metrics::FlightSummary, SimError> fly_sharing(const std::optional<Shared>& shared) const;
};

}  // namespace qel_sim::flight
