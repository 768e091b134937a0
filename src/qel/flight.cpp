/*
 * Turns a borrowed rocket and environment into one flown flight. FlightBuilder::inputs checks the
 * motor configuration and the optional rail angles, then copies everything into FlightInputs with
 * at most one drag override. simulation lays out the rocket and prepares the run. fly_with runs it
 * with FlightMetrics and the caller's observer, summarizes it, and gathers the flown vehicles'
 * mass samples and Mach peaks. It passes those, with the wind's direction turns, to the
 * known-issue tests. Each step returns its first error instead of a partial result.
 */
#include "qel/flight.hpp"

#include <cmath>
#include <cstddef>
#include <span>

#include "qel_json/writer.hpp"
#include "qel_sim/flight/json.hpp"
#include "qel_sim/json/write.hpp"
#include "qel_sim/staging.hpp"
#include "qel_text/try.hpp"

namespace qel::flight {

namespace {

using qel_sim::error::SimError;
using qel_sim::flight::FlightResult;
using qel_sim::flight::Simulation;
using qel_sim::metrics::FlightMetrics;
using qel_sim::metrics::Peak;

// What the known-issue tests read of the vehicles a flight flew: every vehicle's mass samples, in
// vehicle order, and each one's aerodynamic model with its own highest Mach number. The models
// are the flown vehicles' own, so the list keeps them.
struct FlownVehicles {
  std::vector<qel_sim::staging::FlownVehicle> flown;
  std::vector<qel_design::mass::MassProperties> mass_samples;
  std::vector<qel_sim::issues::VehicleMach> vehicles;
};

// Fails only when the simulation cannot give the flown vehicles of `result`. The mass samples of
// all vehicles land in one flat list, vehicle 0's first.
std::expected<FlownVehicles, SimError> flown_vehicles(const Simulation& simulation,
                                                      const FlightResult& result,
                                                      const FlightMetrics& metrics,
                                                      const std::optional<Peak>& max_mach) {
  FlownVehicles out;
  QEL_TRY(flown, simulation.flown_vehicles(result));
  out.flown = std::move(flown);
  const auto& kept = metrics.vehicle_max_mach();
  // Index i pairs flown[i] with kept[i]. When the metrics kept fewer entries than there are
  // vehicles, or an empty one, the flight's `max_mach` fills in. For example, three vehicles and
  // two kept peaks give vehicle 2 the flight's peak.
  for (std::size_t i = 0; i < out.flown.size(); ++i) {
    const auto samples = out.flown[i].mass_samples();
    out.mass_samples.insert(out.mass_samples.end(), samples.begin(), samples.end());
    // A vehicle the metrics kept no peak for takes the flight's.
    out.vehicles.push_back({*out.flown[i].model, i < kept.size() && kept[i] ? kept[i] : max_mach});
  }
  return out;
}

}  // namespace

std::string Flight::to_json() const { return qel_sim::json::to_compact(*this); }

// Fields go out in a fixed order: result, summary, issue_warnings. begin_object and end_object
// must pair so the sink closes the object.
void write_json(qel_json::writer::Sink& sink, const Flight& flight) {
  sink.begin_object();
  qel_sim::json::field(sink, "result", flight.result);
  qel_sim::json::field(sink, "summary", flight.summary);
  qel_sim::json::field(sink, "issue_warnings", flight.issue_warnings);
  sink.end_object();
}

// Only pointers to the rocket and environment are stored, and nothing is checked here. A bad angle
// or a missing motor surfaces later, from inputs().
FlightBuilder::FlightBuilder(const rocket::Rocket& rocket, const environment::Environment& environment,
                             qel_sim::rail::Rail rail, std::optional<double> inclination_deg,
                             std::optional<double> heading_deg, qel_sim::flight::FlightSettings settings,
                             std::vector<qel_sim::recovery::Separation> separations)
    : rocket_(&rocket),
      environment_(&environment),
      rail_(rail),
      inclination_deg_(inclination_deg),
      heading_deg_(heading_deg),
      settings_(std::move(settings)),
      separations_(std::move(separations)) {}

// The rvalue-qualified setters pass the builder through. Calling drag_table and then
// shared_drag_model, or the reverse, keeps only the last source.
FlightBuilder FlightBuilder::drag_table(qel_aero::table::DragTable table) && {
  drag_table_ = std::move(table);
  drag_model_.reset();
  return std::move(*this);
}

// A null model still clears the table, so inputs() then adds no drag override at all.
FlightBuilder FlightBuilder::shared_drag_model(std::shared_ptr<const qel_aero::custom::DragModel> model) && {
  drag_model_ = std::move(model);
  drag_table_.reset();
  return std::move(*this);
}

// The motor configuration is checked before any angle. A rocket without a motor therefore reports
// NoMotor even when the angles are also bad.
std::expected<FlightInputs, Error> FlightBuilder::inputs() const {
  const auto& configuration = rocket_->configuration();
  if (!configuration) return std::unexpected(Error::NoMotor{});
  qel_sim::rail::Rail rail = rail_;
  if (inclination_deg_) {
    const double deg = *inclination_deg_;
    // The negated test also rejects NaN. For example, 0 and 90.5 fail, while 90 (straight up)
    // passes.
    if (!(0 < deg && deg <= 90)) {
      return std::unexpected(Error::domain("rail inclination, degrees above the horizon", deg));
    }
    rail.elevation_rad = deg * environment::radians_per_degree;
  }
  if (heading_deg_) {
    const double deg = *heading_deg_;
    if (!std::isfinite(deg)) return std::unexpected(Error::domain("rail heading, degrees", deg));
    // Not reduced into a turn: the rail takes any finite azimuth.
    rail.azimuth_rad = deg * environment::radians_per_degree;
  }
  // Validation runs after the overrides, so it judges the angles the flight will use rather than
  // the rail's stored ones.
  QEL_TRY_VOID(rail.validate());

  FlightInputs inputs{
      .design = rocket_->design(),
      .configuration = *configuration,
      .settings = settings_,
      .environment = *environment_,
      .drag = std::nullopt,
      .devices = rocket_->devices(),
      .separations = separations_,
      .rail = rail,
      .drag_scale = 1.0,
  };
  // The model is tested first, though the setters leave at most one of the two set.
  if (drag_model_) {
    inputs.drag = qel_sim::flight::DragOverride{qel_sim::flight::DragOverride::Model{drag_model_}};
  } else if (drag_table_) {
    inputs.drag = qel_sim::flight::DragOverride{qel_sim::flight::DragOverride::Table{*drag_table_}};
  }
  return inputs;
}

namespace {

// The inputs' simulation on the rocket's own lay-out, which an unchanged rocket makes once.
std::expected<Simulation, qel_sim::error::SimError> simulation_of(const FlightInputs& inputs,
                                                                  const rocket::Rocket& rocket) {
  QEL_TRY(laid_out, rocket.laid_out());
  return inputs.simulation_on(std::move(laid_out));
}

}  // namespace

// Inputs are rebuilt and rechecked on every call; the builder caches nothing between calls.
std::expected<Simulation, Error> FlightBuilder::simulation() const {
  QEL_TRY(inputs, this->inputs());
  QEL_TRY(simulation, simulation_of(inputs, *rocket_));
  return simulation;
}

std::expected<Flight, Error> FlightBuilder::fly_with(qel_sim::recorder::Observer& observer) const {
  QEL_TRY(simulation, this->simulation());
  FlightMetrics metrics;
  qel_sim::recorder::PairObserver both(metrics, observer);
  // The metrics must see the whole run before a summary can be taken from them.
  QEL_TRY(result, simulation.run(both));
  QEL_TRY(summary, metrics.summary(result, environment_->earth()));

  // The summary's highest Mach number is the fallback peak for any vehicle the metrics kept none
  // for.
  QEL_TRY(flown, flown_vehicles(simulation, result, metrics, summary.max_mach));
  std::vector<qel_atmos::wind::DirectionTurn> turns;
  // With no wind, `turns` stays empty.
  if (const auto& wind = environment_->wind()) turns = wind->direction_turns();
  // The wind is asked at heights above sea level: the ellipsoidal height less the offset.
  const double launch_height_msl_m =
      environment_->earth().frame().height_m() - environment_->sea_level_offset_m();
  // Warnings come back in the tests' order and go into the Flight unchanged.
  auto warnings = qel_sim::issues::flight_issue_warnings({
      .layout = simulation.vehicle().assembly()->layout,
      .model = *simulation.vehicle().model(),
      .result = result,
      .summary = summary,
      .mass_samples = flown.mass_samples,
      .vehicles = flown.vehicles,
      .wind_turns = turns,
      .launch_height_msl_m = launch_height_msl_m,
  });
  return Flight{std::move(result), std::move(summary), std::move(warnings)};
}

// A NullObserver lets fly share the single path through fly_with.
std::expected<Flight, Error> FlightBuilder::fly() const {
  qel_sim::recorder::NullObserver none;
  return fly_with(none);
}

}  // namespace qel::flight
