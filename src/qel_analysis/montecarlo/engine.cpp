/*
 * Runs Monte Carlo flights about one nominal set of inputs. create validates the spread, finds the
 * configuration flown, records each stage's laid-out mass and centre of mass, and tries to build a
 * layout and aero model the samples can share. draw derives one sample's factors and offsets from
 * the seed and index alone, inputs checks a draw and applies it to a copy of the nominal inputs,
 * and sample flies that copy and keeps the summary or the error text with the step that failed.
 * run_parallel does this for every index through a pool.
 */
#include "qel_analysis/montecarlo/engine.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "qel_analysis/montecarlo/dispersed_motor.hpp"
#include "qel_analysis/montecarlo/dispersed_wind.hpp"
#include "qel_analysis/montecarlo/pool.hpp"
#include "qel_text/try.hpp"

namespace qel_analysis::montecarlo {

using error::AnalysisError;
using qel_sim::flight::FlightInputs;
using qel_sim::flight::Shared;

std::string_view to_string(FailedAt at) { return at == FailedAt::Inputs ? "inputs" : "flight"; }

// Null when the sample failed.
const qel_sim::metrics::FlightSummary* Sample::summary() const {
  const auto* flown = std::get_if<Flown>(&outcome);
  return flown ? flown->summary.get() : nullptr;
}

// Null when the sample flew.
const std::string* Sample::reason() const {
  const auto* failed = std::get_if<Failed>(&outcome);
  return failed ? &failed->reason : nullptr;
}

MonteCarlo::MonteCarlo(FlightInputs nominal, std::optional<Shared> shared,
                       std::vector<std::pair<double, double>> stages, Dispersion dispersion,
                       std::size_t configuration_index)
    : nominal_(std::move(nominal)),
      shared_(std::move(shared)),
      stages_(std::move(stages)),
      dispersion_(dispersion),
      configuration_index_(configuration_index) {}

std::expected<MonteCarlo, AnalysisError> MonteCarlo::create(FlightInputs nominal, Dispersion dispersion) {
  // The spread is checked first, before the design is looked at.
  QEL_TRY_VOID(dispersion.validate());

  const auto& configurations = nominal.design.configurations;
  const auto found = std::find_if(configurations.begin(), configurations.end(),
                                  [&](const auto& c) { return c.id == nominal.configuration; });
  if (found == configurations.end())
    return std::unexpected(AnalysisError::NoConfiguration{nominal.configuration});
  // The position is kept so draw and inputs reach the configuration without searching for its id
  // again.
  const auto configuration_index = static_cast<std::size_t>(found - configurations.begin());

  QEL_TRY(layout, nominal.design.layout());
  std::vector<std::pair<double, double>> stages;
  stages.reserve(layout.stages.size());
  for (const auto& stage : layout.stages) {
    // The centre of mass as a stage's override states it: metres aft of the stage's fore end.
    stages.emplace_back(stage.mass.mass_kg, -stage.mass.cg_m[2] - stage.fore_station_m);
  }

  // A trial rebuild at unit factors makes a motor the factories refuse fail create itself rather
  // than every sample; it is only needed when some sample can rebuild motors.
  if (dispersion.impulse_sd > 0 || dispersion.burn_time_sd > 0) {
    for (const auto& mounted : found->motors) {
      QEL_TRY(rebuilt, dispersed_motor(*mounted.motor, 1.0, 1.0));
      (void)rebuilt;
    }
  }

  // A failure here is not the run's: every sample lays its rocket out afresh and meets it.
  std::optional<Shared> shared;
  if (auto laid_out = nominal.design.lay_out()) {
    // When both steps succeed the samples fly on this layout and model through fly_sharing;
    // otherwise shared stays empty.
    if (auto aero = qel_aero::model::AeroModel::create(laid_out->layout)) {
      shared.emplace(Shared{std::move(*aero), std::move(*laid_out)});
    }
  }
  return MonteCarlo(std::move(nominal), std::move(shared), std::move(stages), dispersion,
                    configuration_index);
}

Draw MonteCarlo::draw(std::uint64_t seed, std::uint64_t index) const {
  const Dispersion& d = dispersion_;
  // Item i is the i-th stage or motor, so each one has its own stream.
  const auto items = [&](std::size_t count, Stream stream, double base, double sd) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = drawn(seed, index, stream, i, base, sd);
    return values;
  };
  const std::size_t stage_count = nominal_.design.stages.size();
  const std::size_t motor_count = nominal_.design.configurations[configuration_index_].motors.size();

  Draw out;
  out.dry_mass_scale = items(stage_count, Stream::DryMass, 1.0, d.dry_mass_sd);
  out.cg_shift_m = items(stage_count, Stream::CenterOfMass, 0.0, d.cg_sd_m);
  out.impulse_scale = items(motor_count, Stream::Impulse, 1.0, d.impulse_sd);
  out.burn_time_scale = items(motor_count, Stream::BurnTime, 1.0, d.burn_time_sd);
  out.ejection_delay_offset_s = items(motor_count, Stream::EjectionDelay, 0.0, d.ejection_delay_sd_s);
  // The resize leaves tumbling devices at an offset of 0.
  out.deployment_lag_offset_s.resize(nominal_.devices.size());
  for (std::size_t i = 0; i < nominal_.devices.size(); ++i) {
    // A tumbling body has no deployment to be late.
    if (nominal_.devices[i].drag.is<qel_sim::recovery::DeviceDrag::Tumbling>()) continue;
    out.deployment_lag_offset_s[i] = drawn(seed, index, Stream::DeploymentLag, i, 0.0, d.deployment_lag_sd_s);
  }
  // Quantities with a single value use item 0 of their stream.
  out.drag_scale = drawn(seed, index, Stream::Drag, 0, 1.0, d.drag_sd);
  out.wind_speed_scale = drawn(seed, index, Stream::WindSpeed, 0, 1.0, d.wind_speed_sd);
  out.wind_turn_rad = drawn(seed, index, Stream::WindDirection, 0, 0.0, d.wind_heading_sd_rad);
  out.rail_elevation_offset_rad = drawn(seed, index, Stream::RailElevation, 0, 0.0, d.rail_elevation_sd_rad);
  out.rail_azimuth_offset_rad = drawn(seed, index, Stream::RailAzimuth, 0, 0.0, d.rail_azimuth_sd_rad);
  return out;
}

namespace {

constexpr std::string_view entry_of_a_draw = "entry of a draw";

std::expected<void, AnalysisError> check_list(std::string_view label, std::span<const double> values,
                                              std::size_t expected) {
  // A draw built elsewhere can have lists of the wrong length; they are refused before any
  // indexing below.
  if (values.size() != expected) {
    return std::unexpected(AnalysisError::CountMismatch{label, values.size(), expected});
  }
  for (const double v : values) {
    if (!std::isfinite(v)) return std::unexpected(AnalysisError::OutOfRange{entry_of_a_draw, v});
  }
  return {};
}

}  // namespace

std::expected<FlightInputs, AnalysisError> MonteCarlo::inputs(const Draw& draw) const {
  const std::size_t stage_count = nominal_.design.stages.size();
  const std::size_t motor_count = nominal_.design.configurations[configuration_index_].motors.size();
  // Every list is checked for length and finiteness before the nominal inputs are copied.
  QEL_TRY_VOID(check_list("dry-mass factors, against the stages", draw.dry_mass_scale, stage_count));
  QEL_TRY_VOID(check_list("center-of-mass shifts, against the stages", draw.cg_shift_m, stage_count));
  QEL_TRY_VOID(check_list("impulse factors, against the motors", draw.impulse_scale, motor_count));
  QEL_TRY_VOID(check_list("burn-time factors, against the motors", draw.burn_time_scale, motor_count));
  QEL_TRY_VOID(
      check_list("ejection-delay offsets, against the motors", draw.ejection_delay_offset_s, motor_count));
  QEL_TRY_VOID(check_list("deployment-lag offsets, against the recovery devices",
                          draw.deployment_lag_offset_s, nominal_.devices.size()));
  for (const double v : {draw.drag_scale, draw.wind_speed_scale, draw.wind_turn_rad,
                         draw.rail_elevation_offset_rad, draw.rail_azimuth_offset_rad}) {
    if (!std::isfinite(v)) return std::unexpected(AnalysisError::OutOfRange{entry_of_a_draw, v});
  }

  // The draw is applied to a copy, so the nominal inputs stay as they were for the next sample.
  FlightInputs out = nominal_;

  const std::size_t stages = std::min({out.design.stages.size(), stages_.size(), draw.dry_mass_scale.size()});
  for (std::size_t i = 0; i < stages; ++i) {
    auto& overrides = out.design.stages[i].overrides;
    const double f = draw.dry_mass_scale[i];
    const double d = draw.cg_shift_m[i];
    if (f != 1.0) {
      // The factor scales the laid-out mass recorded in create, not any earlier override, so draws
      // do not compound; the inertia override, when set, is scaled by the same factor.
      overrides.mass_kg = f * stages_[i].first;
      if (auto& inertia = overrides.inertia) {
        for (double* c : {&inertia->xx_kg_m2, &inertia->yy_kg_m2, &inertia->zz_kg_m2, &inertia->xy_kg_m2,
                          &inertia->xz_kg_m2, &inertia->yz_kg_m2}) {
          *c = *c * f;
        }
      }
    }
    // The shift is added to the laid-out position: 0.5 m plus a draw of 0.01 m sets the override
    // to 0.51 m aft.
    if (d != 0.0) overrides.cg_aft_m = stages_[i].second + d;
  }

  auto& motors = out.design.configurations[configuration_index_].motors;
  for (std::size_t i = 0; i < std::min(motors.size(), draw.impulse_scale.size()); ++i) {
    auto& mounted = motors[i];
    const double fi = draw.impulse_scale[i];
    const double fb = draw.burn_time_scale[i];
    const double o = draw.ejection_delay_offset_s[i];
    // A motor is rebuilt only when one of its factors differs from 1; the rebuilt motor goes into
    // a new shared pointer, so the nominal one is not touched.
    if (fi != 1.0 || fb != 1.0) {
      QEL_TRY(motor, dispersed_motor(*mounted.motor, fi, fb));
      mounted.motor = std::make_shared<const qel_motor::motor::SolidMotor>(std::move(motor));
    }
    // Only a delay stated in seconds is moved, and it is held at 0 or more: 2 s with an offset of
    // −2.5 s becomes 0.
    if (o != 0.0 && mounted.delay) {
      if (const auto seconds = mounted.delay->seconds()) {
        mounted.delay = qel_motor::delay::Seconds{std::max(*seconds + o, 0.0)};
      }
    }
  }

  // The draw multiplies whatever drag scale the nominal inputs already carry.
  if (draw.drag_scale != 1.0) out.drag_scale = out.drag_scale * draw.drag_scale;

  if (draw.wind_turn_rad != 0.0 || draw.wind_speed_scale != 1.0) {
    // A wide spread can draw a negative speed factor (sd 0.6 and a deviate of −1.8 give −0.08),
    // which is flown as calm because create refuses negatives.
    QEL_TRY(wind, DispersedWind::create(out.environment.wind(), std::max(draw.wind_speed_scale, 0.0),
                                        draw.wind_turn_rad));
    out.environment =
        qel_sim::environment::Environment::with_wind(std::move(out.environment), std::move(wind));
  }

  if (draw.rail_elevation_offset_rad != 0.0 || draw.rail_azimuth_offset_rad != 0.0) {
    constexpr double pi = std::numbers::pi;
    const double e = out.rail.elevation_rad + draw.rail_elevation_offset_rad;
    const double a = out.rail.azimuth_rad + draw.rail_azimuth_offset_rad;
    // Elevation 1.5 plus 0.1 gives 1.6, flown as π − 1.6 ≈ 1.5416 with azimuth and roll each
    // turned by π.
    if (e > pi / 2) {
      // Past the vertical the rail leans the other way.
      out.rail.elevation_rad = pi - e;
      out.rail.azimuth_rad = a + pi;
      out.rail.roll_rad = out.rail.roll_rad + pi;
    } else {
      out.rail.elevation_rad = e;
      out.rail.azimuth_rad = a;
    }
  }

  for (std::size_t i = 0; i < std::min(out.devices.size(), draw.deployment_lag_offset_s.size()); ++i) {
    const double o = draw.deployment_lag_offset_s[i];
    // A lag moved below 0 is held at 0.
    if (o != 0.0) out.devices[i].lag_s = std::max(out.devices[i].lag_s + o, 0.0);
  }
  return out;
}

// A failure here is recorded in the sample, not returned, so one bad draw does not stop the run.
Sample MonteCarlo::sample(std::uint64_t seed, std::uint64_t index) const {
  Sample out;
  out.index = index;
  out.draw = draw(seed, index);
  auto inputs = this->inputs(out.draw);
  if (!inputs) {
    out.outcome = Sample::Failed{inputs.error().to_string()};
    out.failed_at = FailedAt::Inputs;
    return out;
  }
  auto summary = inputs->fly_sharing(shared_);
  if (!summary) {
    out.outcome = Sample::Failed{summary.error().to_string()};
    out.failed_at = FailedAt::Flight;
    return out;
  }
  out.outcome = Sample::Flown{std::make_unique<const qel_sim::metrics::FlightSummary>(std::move(*summary))};
  return out;
}

// The samples are sized before the pool starts, so each index writes only its own slot; a null
// pool means Pool::shared().
Run MonteCarlo::run_parallel(std::uint64_t seed, std::uint64_t runs, Pool* pool) const {
  Run run;
  run.seed = seed;
  run.samples.resize(runs);
  (pool ? *pool : Pool::shared()).for_each_index(runs, [&](std::uint64_t i) {
    run.samples[i] = sample(seed, i);
  });
  return run;
}

}  // namespace qel_analysis::montecarlo
