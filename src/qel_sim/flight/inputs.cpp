/*
 * Turns a FlightInputs record into a Simulation and flies it to a summary. simulation lays the
 * design out and hands it to simulation_on. simulation_on builds the base simulation, then adds
 * the drag source, drag scale, recovery devices and separations in that order, each builder taking
 * the previous simulation by move. fly_sharing either builds everything afresh or, given a Shared,
 * relays the nominal layout onto this design and reuses the nominal supersonic table, then flies
 * through fly_on.
 */
#include "qel_sim/flight/inputs.hpp"

#include <type_traits>
#include <utility>

#include "qel_text/try.hpp"

namespace qel_sim::flight {

std::expected<Simulation, SimError> FlightInputs::simulation() const {
  QEL_TRY(laid_out, design.lay_out());
  return simulation_on(std::move(laid_out));
}

std::expected<Simulation, SimError> FlightInputs::simulation_on(qel_design::config::LaidOut laid_out) const {
  QEL_TRY(simulation,
          Simulation::from_laid_out(std::move(laid_out), configuration, environment, rail, settings));
  if (drag) {
    simulation = std::visit(
        [&](const auto& source) {
          // The variant holds either a Model or a Table, and this compile-time branch picks the
          // matching builder; both branches return the same type, so the visit yields a
          // Simulation.
          if constexpr (std::is_same_v<std::decay_t<decltype(source)>, DragOverride::Model>) {
            return std::move(simulation).with_shared_drag_model(source.model);
          } else {
            return std::move(simulation).with_drag_table(source.table);
          }
        },
        drag->source);
  }
  // Exactly 1 leaves the model as built; any other factor, even one a hair away, is applied.
  if (drag_scale != 1.0) {
    QEL_TRY(scaled, std::move(simulation).with_drag_scale(drag_scale));
    simulation = std::move(scaled);
  }
  if (!devices.empty()) {
    QEL_TRY(recovered, std::move(simulation).with_recovery(devices));
    simulation = std::move(recovered);
  }
  if (!separations.empty()) {
    QEL_TRY(separated, std::move(simulation).with_separations(separations));
    simulation = std::move(separated);
  }
  return simulation;
}

std::expected<metrics::FlightSummary, SimError> FlightInputs::fly_on(const Simulation& simulation) const {
  metrics::FlightMetrics metrics;
  QEL_TRY(result, simulation.run(metrics));
  return metrics.summary(result, simulation.environment().earth());
}

std::expected<metrics::FlightSummary, SimError> FlightInputs::fly_sharing(
    const std::optional<Shared>& shared) const {
  if (!shared) {
    QEL_TRY(simulation, this->simulation());
    return fly_on(simulation);
  }
  QEL_TRY(laid_out, shared->laid_out.relay(design));
  QEL_TRY(simulation, simulation_on(std::move(laid_out)));
  // Sharing happens after all the builders have run, so the shared table sits on the finished
  // simulation.
  simulation.share_supersonic_table(shared->aero);
  return fly_on(simulation);
}

}  // namespace qel_sim::flight
