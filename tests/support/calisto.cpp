#include "support/calisto.hpp"

#include <array>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>
#include <utility>

#include "qel_motor/eng.hpp"
#include "qel_text/embedded.hpp"
#include "support/design.hpp"

namespace support::calisto {

namespace motor_files {
// Generated from tests/fixtures/motors/Cesaroni_M1670.eng (CMakeLists.txt).
std::span<const qel_text::embedded::File> embedded_files();
}  // namespace motor_files

using namespace qel_design;

std::string_view motor_file() { return motor_files::embedded_files().front().bytes; }

std::shared_ptr<const qel_motor::motor::SolidMotor> motor() {
  namespace m = qel_motor;
  // The file is the motor tests' business; a fault in it throws here.
  const auto parsed = m::eng::parse(motor_file()).value();
  auto curve = parsed.value.entries.at(0).thrust_curve().value();
  m::grains::BatesGrains grains;
  grains.count = 5;
  grains.density_kg_m3 = 1815;
  grains.outer_radius_m = 0.033;
  grains.initial_inner_radius_m = 0.015;
  grains.initial_height_m = 0.120;
  grains.separation_m = 0.005;
  grains.center_m = 0.397;
  grains.inhibited_ends = false;
  const m::mass::MassElement dry{1.815, 0.317, 0.002, 0.125};
  const m::motor::Nozzle nozzle{0.033, 0.011, std::nullopt};
  return std::make_shared<const m::motor::SolidMotor>(
      m::motor::SolidMotor::create(std::move(curve), grains, dry, nozzle).value());
}

tree::Rocket rocket() {
  constexpr double radius_m = 0.0635;
  constexpr double nose_length_m = 0.55829;
  constexpr double body_aft_m = 2.472656;
  const material::Material g10 = named("fiberglass_g10");

  // Nose and boattail without a wall, as the rocket builder makes them when none is given: the
  // stage override states the mass, and a shell's mass integrals would dominate the set-up.
  parts::NoseCone nose;
  nose.shape = shapes::Haack{0.0};
  nose.length_m = nose_length_m;
  nose.base_radius_m = radius_m;
  nose.wall = solids::Filled{};
  nose.material = g10;

  const parts::Transition boattail = transition(0.06, radius_m, 0.0435, g10);

  fins::FinSet fin_set = trapezoidal_fins(4, {0.120, 0.060, 0.110, 0.060}, 0.005, g10);
  fin_set.cross_section = fins::FinCrossSection::Rounded;
  fin_set.cant_rad = 0.008726646259971648;  // 0.5°

  // Each button's aft edge, which leaves the rail last, stands at its station.
  parts::RailButton buttons = rail_buttons(0.016, 0.0095, 0.0095, 0.0025, 0.0025, 2, g10);
  buttons.spacing_m = 1.8962 - 1.1962;
  buttons.angle_rad = std::numbers::pi / 4;

  // A 75 mm bore, ending with the body tube; the motor stands 0.060344 m out of it, so that its
  // nozzle is at 2.533 m.
  tree::Component mount =
      component("motor_mount", inner(0.70, 0.0395, 0.002, {}, g10), tree::Position::Bottom{0.0});
  mount.motor_mount = config::MotorMount{0.060344};

  tree::Component body =
      component("body", tube(body_aft_m - nose_length_m, radius_m, 0.003, g10), std::nullopt,
                {component("fins", fin_set, tree::Position::Top{2.32756 - nose_length_m}),
                 component("rail_buttons", buttons,
                           tree::Position::Top{1.1962 - buttons.outer_diameter_m - nose_length_m}),
                 std::move(mount)});

  tree::Stage stage = support::stage(
      "sustainer", {component("nose", nose), std::move(body), component("boattail", boattail)});
  stage.overrides.mass_kg = stage_mass_kg;
  stage.overrides.cg_aft_m = stage_cg_m;
  stage.overrides.cg_xy_m = std::array<double, 2>{0.0, 0.0};  // on the axis, whatever the buttons weigh
  stage.overrides.inertia = tree::InertiaOverride{6.321, 6.321, 0.034, 0.0, 0.0, 0.0};

  config::MountedMotor mounted;
  mounted.mount = "motor_mount";
  mounted.designation = std::string(configuration_id);
  mounted.diameter_m = 0.075;
  mounted.length_m = 0.757;
  mounted.motor = motor();
  mounted.ignition = config::Ignition::Launch{};

  tree::Rocket r = support::rocket({std::move(stage)}, "Calisto");
  r.configurations = {config::Configuration{std::string(configuration_id), "", {std::move(mounted)}}};
  return r;
}

}  // namespace support::calisto
