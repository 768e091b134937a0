// Flies a two-stage OpenRocket design from C++, with its stage separation.
//
//   ork_two_stage "Two stage high power rocket.ork"
//
// It reads the file, flies its default motor configuration with a catalog motor standing in for
// the one the program holds no curve for, drops the booster where the file says it separates,
// and prints the apogee, the separation and where each body lands.
#include <cstddef>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qel/environment.hpp"
#include "qel/flight.hpp"
#include "qel/motor.hpp"
#include "qel/ork.hpp"
#include "qel/rocket.hpp"
#include "qel_io/ork.hpp"
#include "qel_sim/recovery.hpp"
#include "qel_text/number.hpp"

namespace {

namespace ork = qel_io::ork;
using qel_sim::recovery::Separation;
using qel_sim::recovery::Trigger;
using qel_text::number::fixed;

template <class T>
using Or = std::expected<T, std::string>;

Or<std::string> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(path + ": can't be opened");
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::unexpected(path + ": can't be read");
  return bytes;
}

// An `.ork` file names its motors and records a digest of their thrust data, but carries no
// curve. The program's catalog has no H148R, so the catalog's AeroTech H170M, a motor of the same
// 38 mm case family, stands in for every motor of the configuration whose curve was not found,
// matched by the digest the file records for it.
Or<ork::motors::SuppliedCurves> stand_ins(const ork::motors::MotorConfiguration& configuration) {
  auto h170m = qel::motor::Motor::from_catalog("H170M");
  if (!h170m) return std::unexpected(h170m.error().to_string());
  ork::motors::SuppliedCurves curves{"the catalog's AeroTech H170M", {}};
  for (const ork::motors::OrkMotor& motor : configuration.motors) {
    if (motor.curve.motor() || !motor.digest) continue;
    curves.curves[*motor.digest] = {h170m->motor(), h170m->diameter_m(), h170m->length_m()};
    std::cout << motor.designation << " flies as the catalog's AeroTech H170M\n";
  }
  return curves;
}

// The index of the first placed motor in a mount: the flight times a burnout by placed motor,
// the file by mount.
Or<std::size_t> first_motor_in(const qel_design::config::Assembly& assembly, const std::string& mount) {
  for (std::size_t k = 0; k < assembly.motors.size(); ++k) {
    if (assembly.motors[k].mount == mount) return k;
  }
  return std::unexpected("no motor is placed in mount `" + mount + "`");
}

// The file's stagings as the flight's separations. Both lists run from the tail forward, so the
// order is kept; a staging's `after_stage` is the last stage kept, which is the flight's boundary.
Or<std::vector<Separation>> separations_of(const ork::motors::MotorConfiguration& configuration,
                                           const qel_design::config::Assembly& assembly) {
  std::vector<Separation> separations;
  for (const ork::staging::Staging& staging : configuration.stagings()) {
    Separation separation;
    separation.stage_boundary = static_cast<std::size_t>(staging.after_stage);
    if (const auto* time = std::get_if<ork::staging::StagingTrigger::Time>(&staging.trigger.value)) {
      separation.trigger = Trigger::Time{time->time_s};
    } else {
      const auto& burnout = std::get<ork::staging::StagingTrigger::Burnout>(staging.trigger.value);
      auto motor = first_motor_in(assembly, burnout.mount);
      if (!motor) return std::unexpected(motor.error());
      separation.trigger = Trigger::Burnout{*motor, burnout.delay_s};
    }
    // A booster that still burns as it drops is what the file asked for; the flight lets it only
    // when it is told so.
    separation.aft_burn_allowed = staging.drops_burning;
    separations.push_back(separation);
  }
  return separations;
}

// The file's parachutes and streamers as flight devices of this configuration. A device hangs on the
// body its stage ends on once the stages come apart, and every body needs one: a dropped body
// descends as a point, on its devices' drag alone. Each is mapped on its own so that it keeps its
// stage.
//
// A dropped body has no airframe drag to slow it, so the flight asks that a booster dropped under
// power already has a device open as it comes away. The file opens the booster's chute at the
// booster's own apogee; here every device of a dropped stage opens at launch instead, which acts
// only once its body flies alone: it opens as the booster leaves the stack.
Or<std::vector<qel_sim::recovery::Device>> devices_of(const ork::Design& design,
                                                      const qel_design::config::Assembly& assembly,
                                                      const std::vector<Separation>& separations) {
  std::vector<qel_sim::recovery::Device> devices;
  for (const ork::recovery::RecoveryDevice& kept : design.recovery.devices) {
    ork::recovery::Recovery one = design.recovery;
    one.devices = {kept};
    auto mapped = qel::ork::recovery(one, design.rocket, assembly);
    if (!mapped) return std::unexpected("the file's recovery can't be flown: " + mapped.error().to_string());
    for (const auto& [name, why] : mapped->never) {
      std::cout << "`" << name << "` never opens: " << qel::ork::to_string(why) << "\n";
    }
    for (qel_sim::recovery::Device& device : mapped->devices) {
      device.body = Separation::body_of(separations, static_cast<std::size_t>(kept.stage));
      if (device.body != 0) {
        device.trigger = Trigger::Time{0.0};
        device.lag_s = 0.0;
      }
      devices.push_back(std::move(device));
    }
  }
  return devices;
}

std::string where(const qel_sim::metrics::Landing& landing) {
  return "at " + fixed(landing.time_s, 1) + " s, " + fixed(landing.distance_m, 1) + " m from the pad, at " +
         fixed(landing.ground_hit_speed_m_s, 1) + " m/s";
}

Or<void> fly(const std::string& path) {
  auto bytes = read_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto file = ork::read(std::as_bytes(std::span(bytes->data(), bytes->size())));
  if (!file) return std::unexpected(path + ": " + file.error().to_string());

  // A first reading shows which motors lack a curve; the second supplies stand-ins for them.
  const ork::warning::Imported<ork::Design> plain = ork::design(file->value);
  const ork::motors::MotorConfiguration* chosen = plain.value.motors.default_configuration();
  if (chosen == nullptr) return std::unexpected(path + ": the file marks no configuration as its default");
  auto curves = stand_ins(*chosen);
  if (!curves) return std::unexpected(curves.error());

  const ork::warning::Imported<ork::Design> imported = ork::design_with(file->value, *curves);
  const ork::Design& design = imported.value;
  // The reader never fails; whatever it could not take as written comes back as a warning.
  for (const ork::warning::Warning& warning : imported.warnings) {
    std::cout << "note: " << warning.at << ": " << warning.message << "\n";
  }
  const ork::motors::MotorConfiguration* configuration = design.motors.default_configuration();
  if (configuration == nullptr)
    return std::unexpected(path + ": the file marks no configuration as its default");
  if (configuration->left_out) {
    return std::unexpected(path + ": configuration " + configuration->id +
                           " doesn't fly as written: " + configuration->left_out->message);
  }
  std::cout << "configuration " << configuration->name << " (" << configuration->id << ")\n";

  auto rocket = qel::rocket::Rocket::from_design(design.rocket, configuration->id);
  if (!rocket) return std::unexpected(rocket.error().to_string());
  // The placed motors give each burnout trigger its motor.
  auto assembly = rocket->assemble();
  if (!assembly) return std::unexpected(assembly.error().to_string());
  auto separations = separations_of(*configuration, *assembly);
  if (!separations) return std::unexpected(separations.error());
  auto devices = devices_of(design, *assembly, *separations);
  if (!devices) return std::unexpected(devices.error());
  for (qel_sim::recovery::Device& device : *devices) rocket->add_parachute(std::move(device));

  auto site = qel::environment::create(32.99, -106.97, 1400);
  if (!site) return std::unexpected(site.error().to_string());
  const qel_sim::rail::Rail rail{.length_m = 2.5,
                                 .friction_coefficient = 0.0,
                                 .elevation_rad = 0.0,
                                 .azimuth_rad = 0.0,
                                 .roll_rad = 0.0};
  // The inclination and heading (degrees) set the rail's elevation and azimuth.
  const qel::flight::FlightBuilder builder(*rocket, *site, rail, 88.0, 0.0, qel_sim::flight::FlightSettings{},
                                           *separations);
  auto flight = builder.fly();
  if (!flight) return std::unexpected(flight.error().to_string());

  const qel_sim::metrics::FlightSummary& summary = flight->summary;
  if (summary.apogee) {
    std::cout << "apogee: " << fixed(summary.apogee->height_above_ground_m, 1) << " m above the ground at "
              << fixed(summary.apogee->time_s, 2) << " s\n";
  }
  for (const qel_sim::flight::FlightEvent& event : flight->result.events) {
    if (event.kind.is<qel_sim::flight::EventKind::Separation>()) {
      std::cout << "separation at " << fixed(event.sample.time_s, 3) << " s\n";
    }
  }
  if (summary.landing) std::cout << "the sustainer lands " << where(*summary.landing) << "\n";
  for (const qel_sim::metrics::Landing& landing : summary.body_landings) {
    std::cout << "body " << qel_text::number::integer(landing.body.value_or(0)) << " lands " << where(landing)
              << "\n";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ork_two_stage FILE.ork\n";
    return 2;
  }
  auto flown = fly(argv[1]);
  if (!flown) {
    std::cerr << flown.error() << "\n";
    return 1;
  }
  return 0;
}
