// Making a prepared flight: the checks of the design, the settings and the rail, the assembly
// and its vehicle, and the builders that refine it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "qel_design/checks.hpp"
#include "qel_sim/flight/internal.hpp"
#include "qel_text/try.hpp"

namespace qel_sim::flight {

// Stores the parts as given, with no checks; from_laid_out runs every check before it calls this.
Simulation::Simulation(Vehicle vehicle, rail::Guides guides, FlightSettings settings,
                       std::shared_ptr<const qel_design::tree::Rocket> design,
                       environment::Environment environment, std::string configuration_id, rail::Rail rail)
    : vehicle_(std::move(vehicle)),
      guides_(std::move(guides)),
      settings_(std::move(settings)),
      design_(std::move(design)),
      environment_(std::move(environment)),
      configuration_id_(std::move(configuration_id)),
      rail_(rail) {}

// Checks run in a fixed order and the first failure is returned: design findings, integration
// settings, time cap, rail, then rail travel once the guides are known. Only after all of them is
// the vehicle lit with its aero model and ignition times.
std::expected<Simulation, SimError> Simulation::from_laid_out(qel_design::config::LaidOut laid_out,
                                                              std::string_view configuration_id,
                                                              environment::Environment environment,
                                                              rail::Rail rail, FlightSettings settings) {
  // A failure of the check itself propagates. The findings it returns stop the build only when
  // they hold errors and the settings do not allow them.
  QEL_TRY(findings, laid_out.check());
  if (!settings.allow_design_errors && qel_design::checks::has_errors(findings)) {
    return std::unexpected(SimError(SimError::DesignFindings{std::move(findings)}));
  }
  QEL_TRY_VOID(settings.integration.check());
  // The negated comparison also refuses NaN; a cap of 0, a negative cap or infinity is refused
  // too.
  if (!std::isfinite(settings.time_cap_s) || !(settings.time_cap_s > 0)) {
    return std::unexpected(SimError::domain("time cap", settings.time_cap_s));
  }
  QEL_TRY_VOID(rail.validate());

  // Assembling gives the tree up; sustainers are cut from it later.
  auto design = std::make_shared<const qel_design::tree::Rocket>(laid_out.rocket);
  // The design copy above must be taken before this line, because into_assembly consumes laid_out.
  QEL_TRY(assembled, std::move(laid_out).into_assembly(configuration_id));
  auto assembly = std::make_shared<const qel_design::config::Assembly>(std::move(assembled));
  QEL_TRY(model, qel_aero::model::AeroModel::create(assembly->layout));
  // The stage callback is left empty here. ignitions_after makes the same call with a callback
  // that gives each separated stage its separation time.
  auto ignitions = qel_design::config::ignition_times_s(assembly->motors, true, {});

  rail::Guides guides = rail::Guides::of(*assembly);
  // A missing aft guide makes the two guide terms cancel, leaving the rail length. Example: length
  // 1.5, aft guide 0.3, aft end 0.1 gives 1.7. Length 1.5, aft guide 0.2, aft end 2.0 gives -0.3,
  // which is refused.
  const double travel = rail.length_m + guides.aft_guide_m.value_or(guides.aft_end_m) - guides.aft_end_m;
  if (travel <= 0) {
    return std::unexpected(SimError::refusal(
        "rail travel to exit (the rail is shorter than the aft end's lead on the last guide)", travel));
  }
  QEL_TRY(vehicle, Vehicle::lit(std::move(assembly),
                                std::make_shared<const qel_aero::model::AeroModel>(std::move(model)),
                                std::move(ignitions)));
  return Simulation(std::move(vehicle), std::move(guides), std::move(settings), std::move(design),
                    std::move(environment), std::string(configuration_id), rail);
}

// Consumes the simulation and swaps only the vehicle's aero model. Settings, separations and
// recovery carry over.
Simulation Simulation::with_model(qel_aero::model::AeroModel model) && {
  vehicle_ =
      std::move(vehicle_).with_model(std::make_shared<const qel_aero::model::AeroModel>(std::move(model)));
  return std::move(*this);
}

// The flag is set before the new model is built. The current model is copied so that only its drag
// part changes.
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

// drag_scale_ is recorded only after the scaled model is built; a failing factor returns before it
// is stored.
std::expected<Simulation, SimError> Simulation::with_drag_scale(double factor) && {
  QEL_TRY(aero, qel_aero::model::AeroModel(*vehicle_.model()).with_drag_scale(factor));
  drag_scale_ = factor;
  return std::move(*this).with_model(std::move(aero));
}

// Devices are planned against the assembly's motors and ignition times, then checked against the
// separations already set. Both checks pass before plan_ or devices_ change. with_separations
// repeats the body check against devices_, so either call order gets it.
std::expected<Simulation, SimError> Simulation::with_recovery(std::vector<recovery::Device> devices) && {
  QEL_TRY(known, recovery::plan(devices, vehicle_.assembly()->motors, vehicle_.ignitions_s()));
  QEL_TRY_VOID(check_bodies_carry_devices(devices, separations_.size()));
  plan_ = std::move(known);
  devices_ = std::move(devices);
  return std::move(*this);
}

namespace {

// Whether the stages b + 1 to l that a separation drops hang together: past the first, each
// parallel stage hangs on one of them and each axial stage follows one of them.
bool drops_hang_together(const std::vector<qel_design::tree::PlacedStage>& stages, std::size_t b,
                         std::size_t l) {
  // last_axial is the most recent stage with no carrier. An axial stage follows it.
  std::optional<std::size_t> last_axial;
  for (std::size_t j = 0; j <= l && j < stages.size(); ++j) {
    const auto& carrier = stages[j].carrier_stage;
    // Stages up to b + 1 only update last_axial. From b + 2 on, each stage's carrier must lie in
    // [b + 1, l]. Example: b = 0, l = 3, stage 2 carried by stage 0 returns false.
    if (j > b + 1) {
      const auto on = carrier ? carrier : last_axial;
      if (!on || *on < b + 1 || *on > l) return false;
    }
    if (!carrier) last_axial = j;
  }
  return true;
}

bool timed_from_a_motor(const recovery::Trigger& trigger) {
  return trigger.is<recovery::Trigger::MotorDelay>() || trigger.is<recovery::Trigger::Burnout>();
}

std::size_t motor_of(const recovery::Trigger& trigger) {
  if (const auto* m = trigger.as<recovery::Trigger::MotorDelay>()) return m->motor;
  if (const auto* b = trigger.as<recovery::Trigger::Burnout>()) return b->motor;
  // Other triggers give 0. The result is only read after timed_from_a_motor holds.
  return 0;
}

}  // namespace

std::expected<void, SimError> check_bodies_carry_devices(std::span<const recovery::Device> devices,
                                                         std::size_t separation_count) {
  // With no separations there is a single body, and nothing is checked even if devices is empty.
  if (separation_count == 0) return {};
  // k separations make k + 1 bodies, numbered 0 to k. Two separations need a device on each of
  // bodies 0, 1 and 2.
  for (std::size_t body = 0; body <= separation_count; ++body) {
    const bool carried = std::any_of(devices.begin(), devices.end(),
                                     [&](const recovery::Device& d) { return d.body == body; });
    if (!carried) {
      return std::unexpected(SimError::refusal(
          "recovery devices on a separated body (every body needs one: a descent has no airframe drag)",
          static_cast<double>(body)));
    }
  }
  return {};
}

std::expected<Simulation, SimError> Simulation::with_separations(
    std::vector<recovery::Separation> separations) && {
  // An empty list clears both the separations and their times without checking devices.
  if (separations.empty()) {
    separations_.clear();
    separation_times_s_.clear();
    return std::move(*this);
  }
  const auto& stages = vehicle_.assembly()->layout.stages;
  const std::size_t n = stages.size();
  for (std::size_t k = 0; k < separations.size(); ++k) {
    const std::size_t b = separations[k].stage_boundary;
    const double value = static_cast<double>(b);
    // With n = 3 stages, boundaries 0 and 1 pass and 2 is refused, because no stage lies aft of
    // it.
    if (!(b + 1 < n)) {
      return std::unexpected(
          SimError::refusal("stage boundary of a separation (there is no stage aft of it)", value));
    }
    // Boundaries must strictly decrease, so a repeated boundary is refused.
    if (k > 0 && !(b < separations[k - 1].stage_boundary)) {
      return std::unexpected(
          SimError::refusal("stage boundary of a separation (each must be forward of the one before it, as "
                            "the stack drops its stages "
                            "from the tail)",
                            value));
    }
    // The first separation drops everything aft of its boundary up to the last stage; each later
    // one drops up to the previous boundary. Example: n = 4, boundaries [2, 0] drop stage 3, then
    // stages 1 and 2.
    const std::size_t l = k == 0 ? n - 1 : separations[k - 1].stage_boundary;
    if (!drops_hang_together(stages, b, l)) {
      return std::unexpected(
          SimError::refusal("stage boundary of a separation (what it drops must hang together: a parallel "
                            "stage hung on a stage it "
                            "keeps can't go with a stage behind)",
                            value));
    }
  }
  // The body check only runs once devices are set; with_recovery runs it otherwise.
  if (!devices_.empty()) {
    QEL_TRY_VOID(check_bodies_carry_devices(devices_, separations.size()));
  }

  const auto& motors = vehicle_.assembly()->motors;
  std::vector<std::optional<double>> known;
  known.reserve(separations.size());
  for (const recovery::Separation& separation : separations) {
    if (const auto* height = separation.trigger.as<recovery::Trigger::Height>()) {
      if (!std::isfinite(height->height_m) || !(height->height_m > 0)) {
        return std::unexpected(SimError::domain(
            "height above the launch site at which the stack separates, m", height->height_m));
      }
    }
    // An empty time means the trigger has no time known in advance. Such a separation skips the
    // burnout check and the order check below.
    QEL_TRY(time, recovery::trigger_time_s(separation.trigger, motors, vehicle_.ignitions_s()));
    if (time) {
      const bool powered = separation.powered_at(*vehicle_.assembly(), *time);
      QEL_TRY_VOID(check_aft_body_spent(motors, separation.stage_boundary, powered, vehicle_.ignitions_s(),
                                        separation.aft_burn_allowed, *time));
    } else if (timed_from_a_motor(separation.trigger)) {
      return std::unexpected(
          SimError::refusal("index of the motor a separation is timed from (it has no ignition time before "
                            "the separation, so the "
                            "separation could never fire)",
                            static_cast<double>(motor_of(separation.trigger))));
    }
    // Compares against the latest earlier separation whose time is known, skipping untimed ones.
    // Equal times pass.
    const auto before =
        std::find_if(known.rbegin(), known.rend(), [](const auto& t) { return t.has_value(); });
    if (time && before != known.rend() && *time < **before) {
      return std::unexpected(
          SimError::refusal("time of a separation, s (it comes before the separation ahead of it in the "
                            "list, which drops the stages "
                            "behind it)",
                            *time));
    }
    known.push_back(time);
  }
  // Both members are set together, so separation_times_s_ holds one entry per separation, in the
  // same order.
  separations_ = std::move(separations);
  separation_times_s_ = std::move(known);
  return std::move(*this);
}

std::expected<void, SimError> check_aft_body_spent(std::span<const qel_design::config::PlacedMotor> motors,
                                                   std::size_t stage_boundary, bool powered,
                                                   std::span<const std::optional<double>> ignitions_s,
                                                   bool aft_burn_allowed, double t_s) {
  // The shorter span bounds the loop, so motors without an ignition entry are ignored.
  const std::size_t count = std::min(motors.size(), ignitions_s.size());
  for (std::size_t k = 0; k < count; ++k) {
    // Only lit motors on stages aft of the boundary are checked.
    if (motors[k].stage <= stage_boundary || !ignitions_s[k]) continue;
    const double lit = *ignitions_s[k];
    const double spent = lit + recovery::burn_time_s(motors[k]);
    // Example: lit at 2 s with a 3 s burn, so spent is 5 s. Without the allowance, t = 4 is
    // refused because 4 < 5. With a powered separation and the allowance, only t ≤ 2 is refused,
    // so t = 4 passes. The error reports spent.
    const bool refused = powered && aft_burn_allowed ? t_s <= lit && t_s < spent : t_s < spent;
    if (refused) {
      return std::unexpected(
          SimError::refusal("time of a separation (the aft body's motors must have burned out by then; this "
                            "is when one of them does)",
                            spent));
    }
  }
  return {};
}

// Pairs times with separations by index, bounded by the shorter. The first separation at a stage's
// boundary supplies that stage's time; any other stage gets no time.
std::vector<std::optional<double>> ignitions_after(const Simulation& simulation,
                                                   std::span<const double> times_s) {
  const auto& separations = simulation.separations();
  return qel_design::config::ignition_times_s(
      simulation.vehicle().assembly()->motors, true, [&](std::size_t stage) -> std::optional<double> {
        for (std::size_t i = 0; i < times_s.size() && i < separations.size(); ++i) {
          if (separations[i].stage_boundary == stage) return times_s[i];
        }
        return std::nullopt;
      });
}

// Works on a copy of the current model. The vehicle keeps its model when sharing reports false.
void Simulation::share_supersonic_table(const qel_aero::model::AeroModel& nominal) {
  qel_aero::model::AeroModel aero(*vehicle_.model());
  if (!aero.share_supersonic_table(nominal)) return;
  vehicle_ =
      std::move(vehicle_).with_model(std::make_shared<const qel_aero::model::AeroModel>(std::move(aero)));
}

}  // namespace qel_sim::flight
