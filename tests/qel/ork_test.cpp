/*
 * Tests recovery, which turns the recovery record kept from an OpenRocket file into simulator
 * devices for one assembled configuration, and two whole flights read from .ork fixtures. The
 * Rocket struct builds a two-stage design whose delays, sustainer ignition and device sizes can be
 * changed. kept, main_at and tape_at build device records, mapped assembles configuration "c" and
 * calls recovery, and refusal reduces the outcome to its error text or "mapped". The flight tests
 * read a file, supply catalog curves for motors the file lacks, map the devices, attach them to a
 * rocket and fly it from the pad, then check event times and recorded rows.
 */
#include "qel/ork.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fixtures.hpp"
#include "qel/environment.hpp"
#include "qel/flight.hpp"
#include "qel/motor.hpp"
#include "qel/rocket.hpp"
#include "qel_io/ork.hpp"
#include "qel_sim/recorder.hpp"
#include "support/design.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel::ork {
namespace {

namespace tree = qel_design::tree;
namespace config = qel_design::config;
namespace parts = qel_design::parts;
namespace kept_ns = qel_io::ork::recovery;
using qel_motor::delay::Delay;
using qel_sim::recovery::DeviceDrag;
using qel_sim::recovery::Trigger;

using support::quiet_nan;

// Depth-first, pre-order search through nested children that returns the first component with the
// id, or nullptr. The pointer points into a vector, so adding to that vector can invalidate it.
tree::Component* find(std::vector<tree::Component>& components, const std::string& id) {
  for (auto& component : components) {
    if (component.id == id) return &component;
    if (auto* found = find(component.children, id)) return found;
  }
  return nullptr;
}

// Searches the stages in order and throws on a missing id, so a misspelled id in a test fails at
// once instead of yielding a null reference.
tree::Component& component_of(tree::Rocket& rocket, const std::string& id) {
  for (auto& stage : rocket.stages) {
    if (auto* found = find(stage.components, id)) return *found;
  }
  throw std::logic_error("no component " + id);
}

// Every streamer here uses the same named material and the same packing values; only its size
// varies.
parts::Streamer streamer(double length_m, double width_m) {
  parts::Streamer s;
  s.length_m = length_m;
  s.width_m = width_m;
  s.material = support::named("ripstop_nylon");
  s.packing = {0.05, 0.02, 0.0, 0.0};
  return s;
}

// The two-stage reference rocket with a 1 m parachute "chute" named "Main" in the sustainer, and
// in the booster an unnamed 2 m × 0.1 m streamer "tape". Configuration "c": the booster's three-tube cluster
// (placed motors 0 to 2) lights at launch and burns 1.8 s; the sustainer's motor (placed motor 3) lights 1 s
// after that.
struct Rocket {
  // Left empty means no delay is given, which the mapping treats the same as a plugged motor when
  // a device waits for an ejection charge.
  std::optional<Delay> sustainer_delay;
  std::optional<Delay> cluster_delay;
  config::Ignition sustainer_ignition = config::Ignition::Burnout{"cluster", 1.0};
  double chute_diameter_m = 1.0;
  double tape_length_m = 2.0;
  double tape_width_m = 0.1;

  tree::Rocket design() const {
    tree::Rocket r = support::rockets::two_stage();
    auto& chute = component_of(r, "chute");
    chute.name = "Main";
    chute.part.as<parts::Parachute>()->diameter_m = chute_diameter_m;
    // Stage 1 is the booster, and the tape hangs from its first component, the booster body.
    auto& booster_body = r.stages.at(1).components.at(0);
    booster_body.children.push_back(
        support::component("tape", streamer(tape_length_m, tape_width_m), tree::Position::Top{0.05}));
    // These are the configuration's mount entries, not placed motors: entry 0 is the cluster mount
    // whose three tubes become placed motors 0 to 2, and entry 1 is the sustainer's.
    auto& motors = r.configurations.at(0).motors;
    motors.at(0).delay = cluster_delay;
    motors.at(1).delay = sustainer_delay;
    motors.at(1).ignition = sustainer_ignition;
    return r;
  }
};

Rocket with_delays(std::optional<Delay> sustainer, std::optional<Delay> cluster = std::nullopt) {
  Rocket r;
  r.sustainer_delay = sustainer;
  r.cluster_delay = cluster;
  return r;
}

// Takes the delay before the altitude, while the deployment aggregate stores the event, then the
// altitude, then the delay. The order of the braced fields matters. Devices default to stage 0.
kept_ns::RecoveryDevice kept(std::string id, kept_ns::DeviceKind kind,
                             std::optional<kept_ns::DeployEvent> event,
                             std::optional<double> delay_s = std::nullopt,
                             std::optional<double> altitude_m = std::nullopt) {
  kept_ns::RecoveryDevice device;
  device.id = std::move(id);
  device.stage = 0;
  device.kind = kind;
  device.deployment = {std::move(event), altitude_m, delay_s};
  return device;
}

// The sustainer's parachute, on stage 0.
kept_ns::RecoveryDevice main_at(std::optional<kept_ns::DeployEvent> event,
                                std::optional<double> delay_s = std::nullopt,
                                std::optional<double> altitude_m = std::nullopt) {
  return kept("chute", kept_ns::DeviceKind::parachute, std::move(event), delay_s, altitude_m);
}

// The booster's streamer, moved to stage 1.
kept_ns::RecoveryDevice tape_at(std::optional<kept_ns::DeployEvent> event,
                                std::optional<double> delay_s = std::nullopt) {
  kept_ns::RecoveryDevice device = kept("tape", kept_ns::DeviceKind::streamer, std::move(event), delay_s);
  device.stage = 1;
  return device;
}

// Builds a fresh design on every call. A configuration that fails to assemble is a fault in the
// test setup, so it throws instead of returning a refusal.
std::expected<Recovered, RecoveryRefused> mapped(const Rocket& rocket, kept_ns::Recovery record) {
  const tree::Rocket design = rocket.design();
  auto assembly = design.assemble("c");
  if (!assembly) throw std::logic_error(assembly.error().to_string());
  return recovery(record, design, *assembly);
}

// A successful mapping becomes the text "mapped", so a refusal test that unexpectedly passes shows
// that word in its failure output.
std::string refusal(const Rocket& rocket, kept_ns::Recovery record) {
  const auto result = mapped(rocket, std::move(record));
  if (result) return "mapped";
  return result.error().to_string();
}

// Kept as a literal so the drag test can confirm the formula rounds to exactly this double.
constexpr double chute_area_m2 = 0.6283185307179586;  // 0.8 π (1 m)² / 4

TEST(OrkRecovery, AnUnreadDeviceRefusesTheWholeMappingWhateverTheOthers) {
  kept_ns::Recovery record;
  // The unread podset entry is reported before the unknown device "nowhere" is looked at, and only
  // the first unread entry is named.
  record.devices = {kept("nowhere", kept_ns::DeviceKind::parachute, kept_ns::DeployEvent::Apogee{}),
                    main_at(kept_ns::DeployEvent::Apogee{})};
  record.unread = {
      {"openrocket/rocket/stage[0]/bodytube[1]/podset[3]/bodytube[1]/parachute[0]", "parachute", "podset"},
      {"openrocket/rocket/stage[1]/streamer[2]", "streamer", "streamer"}};
  EXPECT_EQ(
      refusal(Rocket{}, record),
      "a parachute at openrocket/rocket/stage[0]/bodytube[1]/podset[3]/bodytube[1]/parachute[0] is inside a "
      "`podset`, which QEL Sim does not read");
}

TEST(OrkRecovery, EachEventGivesItsTriggerAndLag) {
  struct Case {
    const char* what;
    Rocket rocket;
    kept_ns::RecoveryDevice device;
    Trigger trigger;
    double lag_s;
  };
  const Rocket seconds = with_delays(qel_motor::delay::Seconds{4.0}, qel_motor::delay::Seconds{3.0});
  // Launch turns the delay into a time trigger with no lag, and no delay means time 0. Apogee and
  // altitude keep the delay as the lag, and -0.0 passes because it compares equal to 0.0. An
  // ejection trigger names a placed motor of the device's own stage: 3 for the sustainer, and 0,
  // the first tube, for the booster's cluster.
  const Case cases[] = {
      {"launch", {}, main_at(kept_ns::DeployEvent::Launch{}, 5.0), Trigger::Time{5.0}, 0.0},
      {"launch without a delay", {}, main_at(kept_ns::DeployEvent::Launch{}), Trigger::Time{0.0}, 0.0},
      {"apogee", {}, main_at(kept_ns::DeployEvent::Apogee{}, 2.0), Trigger::Apogee{}, 2.0},
      {"negative zero delay", {}, main_at(kept_ns::DeployEvent::Apogee{}, -0.0), Trigger::Apogee{}, 0.0},
      {"altitude", {}, main_at(kept_ns::DeployEvent::Altitude{}, 1.0, 150.0), Trigger::Height{150.0}, 1.0},
      // The sustainer's own motor is placed motor 3; the cluster's fire earlier but on another stage.
      {"ejection, sustainer", seconds, main_at(kept_ns::DeployEvent::Ejection{}, 0.5), Trigger::MotorDelay{3},
       0.5},
      // Three tubes of one mount fire together: the first of them.
      {"ejection, booster", seconds, tape_at(kept_ns::DeployEvent::Ejection{}), Trigger::MotorDelay{0}, 0.0},
  };
  for (const auto& c : cases) {
    kept_ns::Recovery record;
    record.devices = {c.device};
    const auto result = mapped(c.rocket, record);
    ASSERT_TRUE(result) << c.what << ": " << result.error().to_string();
    ASSERT_EQ(result->devices.size(), 1u) << c.what;
    EXPECT_TRUE(result->never.empty()) << c.what;
    const auto& device = result->devices[0];
    EXPECT_EQ(device.trigger, c.trigger) << c.what;
    EXPECT_EQ(device.lag_s, c.lag_s) << c.what;
    // The mapping sets no release, the default fill and body 0 even for the booster's streamer.
    // Bodies are assigned by the caller, as the staged flight test does.
    EXPECT_FALSE(device.released_by) << c.what;
    EXPECT_EQ(device.fill, qel_sim::recovery::Fill{}) << c.what;
    EXPECT_EQ(device.body, 0u) << c.what;
  }
}

TEST(OrkRecovery, ADeviceThatNeverOpensIsNotedAndTheOthersStillMap) {
  struct Case {
    const char* what;
    Rocket rocket;
    kept_ns::DeployEvent event;
    NeverDeploys why;
    const char* reason;
  };
  // The sustainer has a delay but never lights, which is a different reason from having no charge
  // at all.
  Rocket unlit = with_delays(qel_motor::delay::Seconds{4.0});
  unlit.sustainer_ignition = config::Ignition::Never{};
  const Case cases[] = {
      {"never", {}, kept_ns::DeployEvent::Never{}, NeverDeploys::SetToNever, "the file sets it to never"},
      {"plugged", with_delays(qel_motor::delay::Plugged{}), kept_ns::DeployEvent::Ejection{},
       NeverDeploys::NoEjectionCharge,
       "no motor of its stage has an ejection charge (plugged, or no delay given)"},
      {"no delay given",
       {},
       kept_ns::DeployEvent::Ejection{},
       NeverDeploys::NoEjectionCharge,
       "no motor of its stage has an ejection charge (plugged, or no delay given)"},
      {"no motor lights", unlit, kept_ns::DeployEvent::Ejection{}, NeverDeploys::NoMotorLights,
       "it opens at its stage's ejection charge, and no motor of its stage lights"},
  };
  for (const auto& c : cases) {
    kept_ns::Recovery record;
    // The parachute is set never in the flown configuration only; the streamer opens at apogee.
    kept_ns::RecoveryDevice chute = main_at(kept_ns::DeployEvent::Apogee{});
    // The per-configuration entry for "c" overrides the device's default apogee deployment.
    chute.configurations["c"] = {c.event, std::nullopt, std::nullopt};
    record.devices = {chute, tape_at(kept_ns::DeployEvent::Apogee{})};
    const auto result = mapped(c.rocket, record);
    ASSERT_TRUE(result) << c.what << ": " << result.error().to_string();
    // A device that never opens is listed by its name with the reason and is left out of devices,
    // while the tape still maps.
    ASSERT_EQ(result->never.size(), 1u) << c.what;
    EXPECT_EQ(result->never[0].first, "Main") << c.what;
    EXPECT_EQ(result->never[0].second, c.why) << c.what;
    EXPECT_EQ(to_string(c.why), c.reason) << c.what;
    ASSERT_EQ(result->devices.size(), 1u) << c.what;
    EXPECT_EQ(result->devices[0].name, "tape") << c.what;  // unnamed: its id
  }
}

TEST(OrkRecovery, DragComesFromTheStatedCoefficientElseOpenRocketsOwn) {
  struct Case {
    const char* what;
    kept_ns::RecoveryDevice device;
    DeviceDrag drag;
  };
  // A stated coefficient sets the drag area. An Automatic coefficient's cached value is ignored in
  // favour of the default. For example, a stated 1.5 on the 1 m canopy gives 1.5·π/4 ≈ 1.178 m²,
  // and 0.6 on the 2 m × 0.1 m tape gives 0.12 m².
  auto with_cd = [](kept_ns::RecoveryDevice device, qel_io::ork::value::Dimension cd) {
    device.cd = cd;
    return device;
  };
  using Dimension = qel_io::ork::value::Dimension;
  // Dereferenced without a check, so the material must give a streamer surface density.
  const double ripstop_kg_m2 = *support::named("ripstop_nylon").surface_kg_m2("streamer");
  const Case cases[] = {
      {"parachute, no coefficient", main_at(kept_ns::DeployEvent::Apogee{}),
       DeviceDrag::DragArea{chute_area_m2}},
      {"parachute, stated", with_cd(main_at(kept_ns::DeployEvent::Apogee{}), Dimension::Stated{1.5}),
       DeviceDrag::DragArea{1.5 * std::numbers::pi * 1.0 / 4.0}},
      {"parachute, automatic with a cached value",
       with_cd(main_at(kept_ns::DeployEvent::Apogee{}), Dimension::Automatic{1.5}),
       DeviceDrag::DragArea{chute_area_m2}},
      {"streamer, stated", with_cd(tape_at(kept_ns::DeployEvent::Apogee{}), Dimension::Stated{0.6}),
       DeviceDrag::DragArea{0.6 * 2.0 * 0.1}},
      {"streamer, no coefficient", tape_at(kept_ns::DeployEvent::Apogee{}),
       DeviceDrag::Streamer{2.0, 0.1, ripstop_kg_m2}},
  };
  EXPECT_EQ(chute_area_m2, 0.8 * std::numbers::pi / 4.0);
  for (const auto& c : cases) {
    kept_ns::Recovery record;
    record.devices = {c.device};
    const auto result = mapped(Rocket{}, record);
    ASSERT_TRUE(result) << c.what << ": " << result.error().to_string();
    ASSERT_EQ(result->devices.size(), 1u) << c.what;
    EXPECT_EQ(result->devices[0].drag, c.drag) << c.what;
  }
}

TEST(OrkRecovery, RefusalsNameTheDeviceAndWhy) {
  struct Case {
    const char* what;
    Rocket rocket;
    kept_ns::RecoveryDevice device;
    std::string message;
  };
  using Dimension = qel_io::ork::value::Dimension;
  auto with_cd = [](kept_ns::RecoveryDevice device, double cd) {
    device.cd = Dimension::Stated{cd};
    return device;
  };
  // Points a device at a component of the wrong kind, or at one that does not exist, without
  // changing its deployment.
  auto as_kind = [](kept_ns::RecoveryDevice device, std::string id, kept_ns::DeviceKind kind) {
    device.id = std::move(id);
    device.kind = kind;
    return device;
  };
  // A 0.5 m by 1.0 m streamer has an aspect ratio of 0.5, which the mapping refuses.
  Rocket square_tape;
  square_tape.tape_length_m = 0.5;
  square_tape.tape_width_m = 1.0;
  Rocket no_canopy;
  no_canopy.chute_diameter_m = 0.0;
  // Among the refusals: a missing event is quoted as empty backticks, the capitalised word
  // "Apogee" is not a known event, and an altitude deployment with no height reports the height as
  // NaN.
  const Case cases[] = {
      {"aspect ratio", square_tape, tape_at(kept_ns::DeployEvent::Apogee{}),
       "`tape`'s streamer aspect ratio, length over width is 0.5, outside its domain"},
      {"lower stage separation",
       {},
       main_at(kept_ns::DeployEvent::LowerStageSeparation{}),
       "`Main` deploys at the lower stage's separation, which QEL Sim flies only when that stage drops away "
       "with "
       "nothing ahead of it left to burn"},
      // The delay is looked at before the event, even one the mapping would refuse.
      {"negative delay",
       {},
       main_at(kept_ns::DeployEvent::LowerStageSeparation{}, -1.0),
       "`Main`'s deployment delay, s is -1, outside its domain"},
      {"delay not a number",
       {},
       main_at(kept_ns::DeployEvent::Apogee{}, quiet_nan),
       "`Main`'s deployment delay, s is NaN, outside its domain"},
      {"no event", {}, main_at(std::nullopt), "`Main` deploys at ``, an event QEL Sim does not know"},
      {"unknown word",
       {},
       main_at(kept_ns::DeployEvent::Other{"Apogee"}),
       "`Main` deploys at `Apogee`, an event QEL Sim does not know"},
      {"altitude without a height",
       {},
       main_at(kept_ns::DeployEvent::Altitude{}),
       "`Main`'s deployment height above the ground, m is NaN, outside its domain"},
      {"altitude at the ground",
       {},
       main_at(kept_ns::DeployEvent::Altitude{}, std::nullopt, 0.0),
       "`Main`'s deployment height above the ground, m is 0, outside its domain"},
      {"drag coefficient 0",
       {},
       with_cd(main_at(kept_ns::DeployEvent::Apogee{}), 0.0),
       "`Main`'s drag coefficient is 0, outside its domain"},
      {"canopy diameter 0", no_canopy, main_at(kept_ns::DeployEvent::Apogee{}),
       "`Main`'s canopy diameter, m is 0, outside its domain"},
      {"no such component",
       {},
       as_kind(main_at(kept_ns::DeployEvent::Apogee{}), "lost", kept_ns::DeviceKind::parachute),
       "the recovery device `lost` is not a parachute or streamer of the assembled rocket"},
      {"parachute on a streamer",
       {},
       as_kind(tape_at(kept_ns::DeployEvent::Apogee{}), "tape", kept_ns::DeviceKind::parachute),
       "the recovery device `tape` is not a parachute or streamer of the assembled rocket"},
      {"streamer on a tube",
       {},
       as_kind(tape_at(kept_ns::DeployEvent::Apogee{}), "body", kept_ns::DeviceKind::streamer),
       "the recovery device `body` is not a parachute or streamer of the assembled rocket"},
  };
  for (const auto& c : cases) {
    kept_ns::Recovery record;
    // A device mapped before the refusal is dropped with the rest.
    record.devices = {tape_at(kept_ns::DeployEvent::Never{}), c.device};
    // The tape set to never would only be noted on its own, but any refusal discards the whole
    // mapping.
    EXPECT_EQ(refusal(c.rocket, record), c.message) << c.what;
  }
}

TEST(OrkRecovery, NothingKeptMapsToNothing) {
  const auto result = mapped(Rocket{}, {});
  ASSERT_TRUE(result);
  // An empty record maps to a default Recovered, with no devices and no never entries.
  EXPECT_EQ(*result, Recovered{});
}

// ---- A staged file flown with its devices ----

// The file's stagings as separations: both lists run from the tail forward, and a staging's last
// stage kept is the separation's boundary. A burnout counts from the mount's first placed motor.
std::vector<qel_sim::recovery::Separation> separations_of(
    const qel_io::ork::motors::MotorConfiguration& configuration, const config::Assembly& assembly) {
  namespace staging = qel_io::ork::staging;
  std::vector<qel_sim::recovery::Separation> out;
  for (const staging::Staging& s : configuration.stagings()) {
    qel_sim::recovery::Separation separation;
    separation.stage_boundary = static_cast<std::size_t>(s.after_stage);
    separation.aft_burn_allowed = s.drops_burning;
    // A time staging keeps its time. A burnout staging is turned into an index into the assembly's
    // placed motors.
    if (const auto* time = std::get_if<staging::StagingTrigger::Time>(&s.trigger.value)) {
      separation.trigger = Trigger::Time{time->time_s};
    } else {
      const auto& burnout = std::get<staging::StagingTrigger::Burnout>(s.trigger.value);
      std::size_t k = 0;
      while (k < assembly.motors.size() && assembly.motors[k].mount != burnout.mount) ++k;
      separation.trigger = Trigger::Burnout{k, burnout.delay_s};
    }
    out.push_back(separation);
  }
  return out;
}

// A file's rocket flown from a 2.5 m vertical rail at Spaceport America, the design's findings
// allowed, every step and event shown to the observer.
std::expected<qel::flight::Flight, qel::error::Error> fly_from_pad(
    const qel::rocket::Rocket& rocket, std::vector<qel_sim::recovery::Separation> separations,
    qel_sim::recorder::Observer& observer) {
  // value() throws if the site cannot be created, which ends the test with an exception.
  const auto site = qel::environment::create(32.99, -106.97, 1400).value();
  // A vertical rail with no friction.
  const qel_sim::rail::Rail rail{.length_m = 2.5,
                                 .friction_coefficient = 0.0,
                                 .elevation_rad = 0.0,
                                 .azimuth_rad = 0.0,
                                 .roll_rad = 0.0};
  qel_sim::flight::FlightSettings settings;
  settings.allow_design_errors = true;
  return qel::flight::FlightBuilder(rocket, site, rail, 90.0, 0.0, settings, std::move(separations))
      .fly_with(observer);
}

// The parallel boosters (E12s, placed motors 0 and 1) drop at their ejection charge while the
// core's I115W (placed motor 2, the sustainer's only one) burns on. The core's parachute opens at
// its motor's ejection charge: motor 2 of the whole stack, which the sustainer alone numbers 0.
TEST(OrkStagedFlight, TheCoresChuteOpensAtItsOwnMotorsDelayAfterTheBoostersDrop) {
  const std::string bytes = qel_test::fixture("ork/Parallel booster staging.ork");
  const auto file = qel_io::ork::read(std::as_bytes(std::span(bytes.data(), bytes.size())));
  ASSERT_TRUE(file.has_value()) << file.error().to_string();
  // Catalog motors of the same classes stand in for the two the file names.
  qel_io::ork::motors::SuppliedCurves curves{"stand-ins", {}};
  for (const auto& configuration : qel_io::ork::design(file->value).value.motors.configurations) {
    for (const auto& motor : configuration.motors) {
      if (motor.curve.motor() || !motor.digest) continue;
      const char* stand_in = motor.designation.starts_with("E") ? "E26W" : "I175WS";
      auto found = qel::motor::Motor::from_catalog(stand_in).value();
      curves.curves[*motor.digest] = {found.motor(), found.diameter_m(), found.length_m()};
    }
  }
  // The second pass reads the file again, this time with the supplied curves.
  const auto design = qel_io::ork::design_with(file->value, curves).value;
  const qel_io::ork::motors::MotorConfiguration* chosen = nullptr;
  for (const auto& configuration : design.motors.configurations) {
    // Every configuration is scanned, so if more than one id had this prefix the last one would
    // win.
    if (configuration.id.starts_with("6e2539fb")) chosen = &configuration;
  }
  ASSERT_NE(chosen, nullptr);
  ASSERT_FALSE(chosen->left_out) << chosen->left_out->message;

  // value() throws if the design cannot be built or assembled for the chosen configuration.
  auto rocket = qel::rocket::Rocket::from_design(design.rocket, chosen->id).value();
  const auto assembly = rocket.assemble().value();
  ASSERT_EQ(assembly.motors.size(), 3u);
  const auto separations = separations_of(*chosen, assembly);
  ASSERT_EQ(separations.size(), 1u);
  // Each device alone, so that it keeps its stage; a booster's opens as the booster drops.
  std::optional<std::size_t> core_chute;
  for (const kept_ns::RecoveryDevice& device : design.recovery.devices) {
    kept_ns::Recovery one = design.recovery;
    one.devices = {device};
    auto mapped = recovery(one, design.rocket, assembly).value();
    for (auto& flown : mapped.devices) {
      // body_of picks the body that the device's stage rides on after the separations. A device on
      // a dropped body is set to open at once, so its own trigger and lag are replaced.
      flown.body =
          qel_sim::recovery::Separation::body_of(separations, static_cast<std::size_t>(device.stage));
      if (flown.body != 0) {
        flown.trigger = Trigger::Time{0.0};
        flown.lag_s = 0.0;
      } else if (flown.trigger == Trigger{Trigger::MotorDelay{2}}) {
        // Records the size before adding the device, which is the index the new device takes, and
        // so the index its Trigger event reports.
        core_chute = rocket.devices().size();
      }
      rocket.add_parachute(std::move(flown));
    }
  }
  ASSERT_TRUE(core_chute.has_value());
  // The file gives the boosters none, and a dropped body falls on its devices' drag alone.
  qel_sim::recovery::Device streamer;
  streamer.drag = DeviceDrag::DragArea{0.02};
  streamer.trigger = Trigger::Time{0.0};
  streamer.body = 1;
  rocket.add_parachute(streamer);

  qel_sim::recorder::NullObserver none;
  const auto flown = fly_from_pad(rocket, separations, none);
  ASSERT_TRUE(flown.has_value()) << flown.error().to_string();
  const auto& result = flown->result;
  using qel_sim::flight::EventKind;
  std::optional<double> lit, separated, triggered;
  // Each time kept is the last matching event: ignition of placed motor 2, any separation, and the
  // core chute's trigger.
  for (const auto& event : result.events) {
    if (event.kind == EventKind{EventKind::Ignition{2}}) lit = event.sample.time_s;
    if (event.kind.is<EventKind::Separation>()) separated = event.sample.time_s;
    if (event.kind == EventKind{EventKind::Trigger{*core_chute}}) triggered = event.sample.time_s;
  }
  ASSERT_TRUE(lit && separated && triggered);
  const auto& i115 = assembly.motors[2];
  ASSERT_TRUE(i115.mounted.delay && i115.mounted.delay->seconds());
  EXPECT_LT(*separated, *triggered);
  // The comparison is exact, so it holds only if the flight adds ignition time, burn time and
  // delay with the same rounding as this sum.
  EXPECT_EQ(*triggered, *lit + qel_sim::recovery::burn_time_s(i115) + *i115.mounted.delay->seconds());
  EXPECT_EQ(result.termination, qel_sim::flight::Termination::GroundHit);
  ASSERT_EQ(result.bodies.size(), 1u);
}

// ---- A file's flight recorded on a grid ----

// The pods' chute opens at the motor's ejection charge, 5.35 s after launch as the flight adds it
// up, while the grid's 5350 × 0.001 s is one rounding later: one row stands there, not two, and a
// numerical derivative of the columns across it is sound.
TEST(OrkRecordedFlight, AnEventOneRoundingOffTheGridIsOneRow) {
  const std::string bytes = qel_test::fixture("ork/Pods--powered with recovery deployment.ork");
  const auto file = qel_io::ork::read(std::as_bytes(std::span(bytes.data(), bytes.size())));
  ASSERT_TRUE(file.has_value()) << file.error().to_string();
  // The catalog's B4 stands in for the file's B6.
  qel_io::ork::motors::SuppliedCurves curves{"stand-in", {}};
  const auto b4 = qel::motor::Motor::from_catalog("B4").value();
  for (const auto& configuration : qel_io::ork::design(file->value).value.motors.configurations) {
    for (const auto& motor : configuration.motors) {
      // Every motor that lacks a curve but has a digest gets the B4's curve and size.
      if (!motor.curve.motor() && motor.digest)
        curves.curves[*motor.digest] = {b4.motor(), b4.diameter_m(), b4.length_m()};
    }
  }
  const auto design = qel_io::ork::design_with(file->value, curves).value;
  const std::string id = "5f878145-5c0a-4f42-8e1a-215f92c1abbd";
  auto rocket = qel::rocket::Rocket::from_design(design.rocket, id).value();
  // The whole record is mapped at once here, with no separations, so every device stays on body 0.
  auto mapped = recovery(design.recovery, design.rocket, rocket.assemble().value());
  ASSERT_TRUE(mapped.has_value()) << mapped.error().to_string();
  for (auto& device : mapped->devices) rocket.add_parachute(std::move(device));
  using qel_sim::recorder::Channel;
  const double w = 0.001;
  // Rows are recorded on a w = 0.001 s grid, with event rows added between grid points.
  auto recorder = qel_sim::recorder::Recorder::create(
                      std::vector<std::uint8_t>{static_cast<std::uint8_t>(Channel::Time),
                                                static_cast<std::uint8_t>(Channel::Position),
                                                static_cast<std::uint8_t>(Channel::VerticalSpeed)},
                      w)
                      .value();
  const auto flown = fly_from_pad(rocket, {}, recorder);
  ASSERT_TRUE(flown.has_value()) << flown.error().to_string();
  // Columns 3 and 4 are read as height and vertical speed, which puts Position in columns 1 to 3
  // after time.
  const auto t = recorder.column(0);
  const auto up = recorder.column(3);
  const auto climb = recorder.column(4);

  // Two times count as the same row if they differ by less than eight roundings relative to their
  // size, about 9.5e-15 s at t = 5.35 s.
  const double same_row = 8 * std::numeric_limits<double>::epsilon();
  // Every pair of consecutive rows must lie further apart than that, so an event just off a grid
  // time can never add a second, almost identical row.
  for (std::size_t k = 1; k < t.size(); ++k) ASSERT_GT(t[k] - t[k - 1], same_row * t[k]) << "row " << k;
  bool off_the_grid = false;
  for (const auto& event : flown->result.events) {
    const double at = event.sample.time_s;
    // Marks an event that falls off its nearest grid time by a rounding but not by zero, which is
    // the case the closing check requires.
    const double grid = std::round(at / w) * w;
    if (grid != at && std::abs(grid - at) <= same_row * at) off_the_grid = true;
    // The row nearest the event's time; each event must have one within the same-row tolerance.
    const auto row = static_cast<std::size_t>(
        std::min_element(t.begin(), t.end(),
                         [&](double a, double b) { return std::abs(a - at) < std::abs(b - at); }) -
        t.begin());
    ASSERT_LE(std::abs(t[row] - at), same_row * at) << event.kind.name() << " at " << at;
    if (!event.kind.is<qel_sim::flight::EventKind::Trigger>()) continue;
    // The height's derivative there, as numpy.gradient takes it over uneven rows.
    ASSERT_TRUE(row > 0 && row + 1 < t.size());
    // Rows are spaced unevenly around an event, so the step widths on each side are kept
    // separately.
    const double h1 = t[row] - t[row - 1];
    const double h2 = t[row + 1] - t[row];
    // A second-order difference for uneven steps. With h1 = h2 = h it reduces to (up[row+1] −
    // up[row−1]) / 2h, and two rows one rounding apart would make h tiny and the slope wildly
    // wrong.
    const double slope = (h1 * h1 * up[row + 1] - h2 * h2 * up[row - 1] + (h2 * h2 - h1 * h1) * up[row]) /
                         (h1 * h2 * (h1 + h2));
    // The slope must match the recorded vertical speed to within 3 %.
    EXPECT_NEAR(slope, climb[row], 0.03 * std::abs(climb[row])) << "trigger at " << at;
  }
  // The file still has an event one rounding off its grid time, which is what is tried here.
  EXPECT_TRUE(off_the_grid);
}

}  // namespace
}  // namespace qel::ork
