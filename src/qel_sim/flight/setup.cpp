// Making a prepared flight: the checks of the design, the settings and the rail, the assembly
// and its vehicle, and the builders that refine it.
#include <cmath>
#include <utility>

#include "qel_design/checks.hpp"
#include "qel_sim/flight.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::flight {

Simulation::Simulation(Vehicle vehicle, rail::Guides guides, FlightSettings settings,
                       std::shared_ptr<const qel_design::tree::Rocket> design, environment::Environment environment,
                       std::string configuration_id, rail::Rail rail)
    : vehicle_(std::move(vehicle)),
      guides_(std::move(guides)),
      settings_(std::move(settings)),
      design_(std::move(design)),
      environment_(std::move(environment)),
      configuration_id_(std::move(configuration_id)),
      rail_(rail) {}

std::expected<Simulation, SimError> Simulation::from_laid_out(qel_design::config::LaidOut laid_out,
                                                              std::string_view configuration_id,
                                                              environment::Environment environment, rail::Rail rail,
                                                              FlightSettings settings) {
  QEL_TRY(findings, laid_out.check());
  if (!settings.allow_design_errors && qel_design::checks::has_errors(findings)) {
    return std::unexpected(SimError(SimError::DesignFindings{std::move(findings)}));
  }
  QEL_TRY_VOID(settings.integration.check());
  if (!std::isfinite(settings.time_cap_s) || !(settings.time_cap_s > 0)) {
    return std::unexpected(SimError::domain("time cap", settings.time_cap_s));
  }
  QEL_TRY_VOID(rail.validate());

  // Assembling gives the tree up; sustainers are cut from it later.
  auto design = std::make_shared<const qel_design::tree::Rocket>(laid_out.rocket);
  QEL_TRY(assembled, std::move(laid_out).into_assembly(configuration_id));
  auto assembly = std::make_shared<const qel_design::config::Assembly>(std::move(assembled));
  QEL_TRY(model, qel_aero::model::AeroModel::create(assembly->layout));
  auto ignitions = qel_design::config::ignition_times_s(assembly->motors, true, {});

  rail::Guides guides = rail::Guides::of(*assembly);
  const double travel = rail.length_m + guides.aft_guide_m.value_or(guides.aft_end_m) - guides.aft_end_m;
  if (travel <= 0) {
    return std::unexpected(SimError::domain(
        "rail travel to exit (the rail is shorter than the aft end's lead on the last guide)", travel));
  }
  QEL_TRY(vehicle, Vehicle::lit(std::move(assembly),
                                std::make_shared<const qel_aero::model::AeroModel>(std::move(model)),
                                std::move(ignitions)));
  return Simulation(std::move(vehicle), std::move(guides), std::move(settings), std::move(design),
                    std::move(environment), std::string(configuration_id), rail);
}

Simulation Simulation::with_model(qel_aero::model::AeroModel model) && {
  vehicle_ = std::move(vehicle_).with_model(std::make_shared<const qel_aero::model::AeroModel>(std::move(model)));
  return std::move(*this);
}

Simulation Simulation::with_shared_drag_model(std::shared_ptr<const qel_aero::custom::DragModel> model) && {
  user_drag_ = true;
  auto aero = qel_aero::model::AeroModel(*vehicle_.model()).with_shared_drag_model(std::move(model));
  return std::move(*this).with_model(std::move(aero));
}

Simulation Simulation::with_drag_table(qel_aero::table::DragTable table) && {
  user_drag_ = true;
  auto aero = qel_aero::model::AeroModel(*vehicle_.model()).with_drag_table(std::move(table));
  return std::move(*this).with_model(std::move(aero));
}

std::expected<Simulation, SimError> Simulation::with_drag_scale(double factor) && {
  QEL_TRY(aero, qel_aero::model::AeroModel(*vehicle_.model()).with_drag_scale(factor));
  return std::move(*this).with_model(std::move(aero));
}

std::expected<Simulation, SimError> Simulation::with_recovery(std::vector<recovery::Device> devices) && {
  QEL_TRY(known, recovery::plan(devices, vehicle_.assembly()->motors, vehicle_.ignitions_s()));
  plan_ = std::move(known);
  devices_ = std::move(devices);
  return std::move(*this);
}

void Simulation::share_supersonic_table(const qel_aero::model::AeroModel& nominal) {
  qel_aero::model::AeroModel aero(*vehicle_.model());
  if (!aero.share_supersonic_table(nominal)) return;
  vehicle_ = std::move(vehicle_).with_model(std::make_shared<const qel_aero::model::AeroModel>(std::move(aero)));
}

}  // namespace qel_sim::flight
