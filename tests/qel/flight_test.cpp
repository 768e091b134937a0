/*
 * Checks qel::flight::FlightBuilder: the order its inputs are checked in, what its FlightInputs
 * record holds, and how drag overrides and wind turns change the known-issue warnings. It also
 * checks the compact JSON of a Flight. Every road to a summary must give the same text: fly,
 * fly_with an observer, inputs().simulation() then fly_on, and fly_sharing. The helpers build a
 * rocket from a design's first configuration, a site at 32.9°, −106.9°, a 1 m rail and an upright
 * builder.
 */
#include "qel/flight.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel/environment.hpp"
#include "qel/rocket.hpp"
#include "qel_aero/model.hpp"
#include "qel_sim/flight/json.hpp"
#include "qel_sim/issues.hpp"
#include "qel_sim/json/write.hpp"
#include "support/flight_rockets.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel::flight {
namespace {

using qel_sim::issues::KnownIssue;
using qel_sim::rail::Rail;
using support::flight_rockets::flat_table;
using support::flight_rockets::FlatDrag;

using support::inf;
using support::quiet_nan;

rocket::Rocket from(qel_design::tree::Rocket design) {
  // The first configuration's id chooses what the rocket flies; value() throws if the design
  // cannot become a rocket.
  std::string id = design.configurations.at(0).id;
  return rocket::Rocket::from_design(std::move(design), std::move(id)).value();
}

environment::Environment site(double elevation_m = 1000) {
  return environment::create(32.9, -106.9, elevation_m).value();
}

// Only the length varies; the other rail fields stay the same in every test.
Rail rail(double length_m = 1.0) { return Rail{length_m, 0.0, 1.0, 2.0, 0.0}; }

FlightBuilder builder(const rocket::Rocket& r, const environment::Environment& env,
                      double inclination_deg = 90, double heading_deg = 0,
                      qel_sim::flight::FlightSettings settings = {}) {
  return FlightBuilder(r, env, rail(), inclination_deg, heading_deg, std::move(settings));
}

Flight flown(const std::expected<Flight, Error>& flight) {
  // ADD_FAILURE records the error text, and value() then throws std::bad_expected_access, which
  // ends the test instead of letting it go on with no flight.
  if (!flight) ADD_FAILURE() << flight.error().to_string();
  return flight.value();
}

std::string summary_text(
    const std::expected<qel_sim::metrics::FlightSummary, qel_sim::error::SimError>& summary) {
  // An error becomes text with a prefix, so a failed flight shows up as a mismatch in EXPECT_EQ.
  if (!summary) return "error: " + summary.error().to_string();
  return qel_sim::json::to_compact(*summary);
}

std::vector<KnownIssue> issues_of(const Flight& f) {
  std::vector<KnownIssue> out;
  for (const auto& w : f.issue_warnings) out.push_back(w.issue);
  return out;
}

// Refuses every query.
class BrokenDrag final : public qel_aero::custom::DragModel {
 public:
  std::string debug_description() const override { return "broken"; }
  std::expected<double, qel_aero::error::AeroError> zero_lift_drag(
      const qel_aero::custom::DragQuery&) const override {
    // Every zero-lift drag query fails, so a flight using this model fails while flying, not
    // during set-up.
    return std::unexpected(qel_aero::error::AeroError::domain("Mach number", -1));
  }
};

TEST(FlightBuilder, InputsChecksInOrder) {
  const auto motorless = rocket::Rocket::create("bare", 0.05).value();
  const auto r = from(support::rockets::single_stage());
  const auto env = site();
  const double above_90 = std::nextafter(90.0, inf);
  struct Case {
    const char* name;
    const rocket::Rocket& rocket;
    std::optional<double> inclination_deg;
    std::optional<double> heading_deg;
    double rail_length_m;
    std::string message;
  };
  const std::string no_motor = "the rocket has no motor; give it one with `Rocket::set_motor`";
  const auto inclination = [](const char* v) {
    return std::string("rail inclination, degrees above the horizon is ") + v + ", outside its domain";
  };
  const Case cases[] = {
      {"no motor before bad angles", motorless, 0.0, inf, 0.0, no_motor},
      {"inclination 0", r, 0.0, 0.0, 1.0, inclination("0")},
      {"inclination -1", r, -1.0, 0.0, 1.0, inclination("-1")},
      {"just above 90", r, above_90, 0.0, 1.0, inclination("90.00000000000001")},
      {"inclination NaN", r, quiet_nan, 0.0, 1.0, inclination("NaN")},
      {"inclination before heading", r, quiet_nan, inf, 1.0, inclination("NaN")},
      {"heading inf", r, 45.0, inf, 1.0, "rail heading, degrees is inf, outside its domain"},
      {"heading -inf", r, 45.0, -inf, 1.0, "rail heading, degrees is -inf, outside its domain"},
      {"heading NaN", r, 45.0, quiet_nan, 1.0, "rail heading, degrees is NaN, outside its domain"},
      {"rail 0 m", r, 45.0, 0.0, 0.0, "rail length is outside its domain: 0"},
  };
  for (const Case& c : cases) {
    const auto got =
        FlightBuilder(c.rocket, env, rail(c.rail_length_m), c.inclination_deg, c.heading_deg, {}).inputs();
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().to_string(), c.message) << c.name;
  }
  const auto short_rail = FlightBuilder(r, env, rail(0.0), 45.0, 0.0, {}).inputs();
  // The rail refusal comes from the simulation (Error::Sim). The missing motor has its own
  // variant, Error::NoMotor.
  ASSERT_TRUE(short_rail.error().is<Error::Sim>());
  const auto no_motor_error = FlightBuilder(motorless, env, rail(), 0.0, 0.0, {}).inputs();
  EXPECT_TRUE(no_motor_error.error().is<Error::NoMotor>());
}

TEST(FlightBuilder, InputsRecord) {
  auto r = from(support::rockets::single_stage());
  const auto env = site();
  qel_sim::flight::FlightSettings settings;
  settings.time_cap_s = 123;

  const auto vertical = FlightBuilder(r, env, rail(), 90.0, 725.0, settings).inputs();
  ASSERT_TRUE(vertical) << vertical.error().to_string();
  EXPECT_EQ(vertical->rail.elevation_rad, 90 * 0.017453292519943295);
  // Unreduced: 725° is not taken as 5°.
  EXPECT_EQ(vertical->rail.azimuth_rad, 12.653637076958889);
  EXPECT_EQ(vertical->rail.azimuth_rad, 725 * 0.017453292519943295);
  // By default there is no drag override, no devices and no separations, and the drag scale is 1.
  EXPECT_EQ(vertical->drag_scale, 1.0);
  EXPECT_EQ(vertical->configuration, "F52C");
  EXPECT_EQ(vertical->design.name, r.design().name);
  EXPECT_EQ(vertical->design.stages, r.design().stages);
  EXPECT_EQ(vertical->design.configurations, r.design().configurations);
  EXPECT_EQ(vertical->settings, settings);
  EXPECT_FALSE(vertical->drag);
  EXPECT_TRUE(vertical->devices.empty());
  EXPECT_TRUE(vertical->separations.empty());
  EXPECT_EQ(vertical->environment.wind(), env.wind());
  EXPECT_EQ(vertical->environment.atmosphere(), env.atmosphere());

  // Absent angles leave the rail's own.
  const auto own = FlightBuilder(r, env, rail(), std::nullopt, std::nullopt, settings).inputs();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->rail, rail());

  // The drag source last given wins; a drag model is shared, a table copied.
  const auto model = std::make_shared<const FlatDrag>();
  const auto fresh = [&] { return FlightBuilder(r, env, rail(), 90.0, 0.0, settings); };
  // Table then shared model gives the model, and model then table gives the table. A null shared
  // model after a table clears the override altogether.
  const auto modelled = fresh().drag_table(flat_table()).shared_drag_model(model).inputs();
  ASSERT_TRUE(modelled && modelled->drag);
  const auto* held = std::get_if<qel_sim::flight::DragOverride::Model>(&modelled->drag->source);
  ASSERT_TRUE(held);
  // The record holds the very shared pointer given to the builder.
  EXPECT_EQ(held->model, model);
  const auto tabled = fresh().drag_model(FlatDrag{}).drag_table(flat_table()).inputs();
  ASSERT_TRUE(tabled && tabled->drag);
  EXPECT_TRUE(std::holds_alternative<qel_sim::flight::DragOverride::Table>(tabled->drag->source));
  const auto nulled = fresh().drag_table(flat_table()).shared_drag_model(nullptr).inputs();
  ASSERT_TRUE(nulled);
  EXPECT_FALSE(nulled->drag);

  // The devices are the rocket's; the set-up flies them only when there are some.
  const auto bare = builder(r, env).simulation();
  ASSERT_TRUE(bare) << bare.error().to_string();
  EXPECT_TRUE(bare->devices().empty());
  qel_sim::recovery::Device chute;
  chute.name = "main";
  chute.drag = qel_sim::recovery::DeviceDrag::DragArea{0.1};
  // The parachute is added after the first build, and the next builder sees it, so devices are
  // read from the rocket when a builder is made.
  r.add_parachute(chute);
  const auto recovered = builder(r, env).simulation();
  ASSERT_TRUE(recovered) << recovered.error().to_string();
  EXPECT_EQ(recovered->devices(), std::vector<qel_sim::recovery::Device>{chute});
}

// With built-in aerodynamics, a conical rocket peaking between Mach 0.8 and 1.0 draws four
// warnings, the first naming the nose. Either drag override changes the summary and leaves only
// MarginReadsHigh.
TEST(FlightBuilder, ADragSourceDropsTheLayoutAndFrictionTests) {
  const auto r = from(support::flight_rockets::transonic_conical());
  const auto env = site();
  const Flight built_in = flown(builder(r, env).fly());
  ASSERT_TRUE(built_in.summary.max_mach);
  EXPECT_GT(built_in.summary.max_mach->value, 0.8);
  EXPECT_LT(built_in.summary.max_mach->value, 1.0);
  EXPECT_EQ(issues_of(built_in),
            (std::vector<KnownIssue>{KnownIssue::TransonicNoseDrag, KnownIssue::BaseDrag,
                                     KnownIssue::TurbulentFriction, KnownIssue::MarginReadsHigh}));
  EXPECT_EQ(built_in.issue_warnings.front().parts, std::vector<std::string>{"nose"});

  for (const auto& [name, other] : {std::pair{"table", builder(r, env).drag_table(flat_table()).fly()},
                                    std::pair{"model", builder(r, env).drag_model(FlatDrag{}).fly()}}) {
    const Flight f = flown(other);
    ASSERT_TRUE(f.summary.max_mach) << name;
    EXPECT_NE(f.summary, built_in.summary) << name;
    EXPECT_EQ(issues_of(f), std::vector<KnownIssue>{KnownIssue::MarginReadsHigh}) << name;
  }
}

// Calls flight_issue_warnings directly with a made-up summary. Only a peak Mach strictly above
// 1.2, or NaN, makes the warnings ask for the supersonic body; no peak asks nothing.
TEST(FlightBuilder, TheSupersonicFallbackIsAskedOnlyPastMachOnePointTwo) {
  // Asking builds the supersonic table of a rocket that has one; the stepped one falls back.
  const auto smooth = support::flight_rockets::supersonic().lay_out().value();
  const auto stepped = support::flight_rockets::supersonic_with_step().lay_out().value();
  const qel_sim::flight::FlightResult result;
  struct Case {
    const char* name;
    std::optional<double> max_mach;
    bool asked;
  };
  const Case cases[] = {
      {"Mach 1.2", 1.2, false},
      {"the next float above 1.2", std::nextafter(1.2, inf), true},
      {"NaN", quiet_nan, true},
      {"no peak", std::nullopt, false},
  };
  for (const Case& c : cases) {
    qel_sim::metrics::FlightSummary summary;
    if (c.max_mach) summary.max_mach = qel_sim::metrics::Peak{*c.max_mach, 2.0, 100.0};
    // A fresh model for each case, so supersonic_body_built reflects only this case's warnings
    // pass.
    const auto model = qel_aero::model::AeroModel::create(smooth.layout).value();
    qel_sim::issues::flight_issue_warnings({smooth.layout, model, result, summary, {}, {}, {}, 0.0});
    EXPECT_EQ(model.supersonic_body_built(), c.asked) << c.name;

    const auto falls_back = qel_aero::model::AeroModel::create(stepped.layout).value();
    bool fallback = false;
    for (const auto& w : qel_sim::issues::flight_issue_warnings(
             {stepped.layout, falls_back, result, summary, {}, {}, {}, 0.0})) {
      fallback = fallback || w.issue == KnownIssue::RadiusStepFallback;
    }
    // On the stepped rocket, the RadiusStepFallback warning appears exactly when the supersonic
    // body was asked for.
    EXPECT_EQ(fallback, c.asked) << c.name;
  }
}

// Calm everywhere, but its table's direction turns near a calm between two levels.
class TurningWind final : public qel_atmos::wind::Wind {
 public:
  TurningWind(double low_msl_m, double high_msl_m) : low_msl_m_(low_msl_m), high_msl_m_(high_msl_m) {}
  std::string debug_text() const override { return "turning"; }
  std::expected<qel_atmos::wind::WindVelocity, qel_atmos::error::AtmosError> wind(double) const override {
    return qel_atmos::wind::WindVelocity{};
  }
  std::vector<qel_atmos::wind::DirectionTurn> direction_turns() const override {
    return {{{low_msl_m_, 1.0, 0.0}, {high_msl_m_, 4.0, 1.0}}};
  }

 private:
  double low_msl_m_;
  double high_msl_m_;
};

// A supersonic flight with a stepped radius yields seven warnings in a fixed order,
// NearCalmWindDirection last. Moving the wind turn below the pad removes only that last warning.
TEST(FlightBuilder, WarningsComeInTheTestsOrder) {
  const auto r = from(support::flight_rockets::supersonic_with_step());
  // The launch site stands 1000 m above sea level: a turn from 1010 m to 1200 m is flown through,
  // one from 900 m to 990 m lies below the pad.
  const auto flown_through =
      qel_sim::environment::Environment::with_wind(site(1000), TurningWind(1010, 1200));
  const auto below = qel_sim::environment::Environment::with_wind(site(1000), TurningWind(900, 990));
  const Flight f = flown(builder(r, flown_through).fly());
  ASSERT_TRUE(f.summary.max_mach);
  EXPECT_GT(f.summary.max_mach->value, 1.2);
  EXPECT_EQ(issues_of(f),
            (std::vector<KnownIssue>{KnownIssue::TransonicNoseDrag, KnownIssue::BaseDrag,
                                     KnownIssue::SupersonicPressureDrag, KnownIssue::TurbulentFriction,
                                     KnownIssue::RadiusStepFallback, KnownIssue::MarginReadsHigh,
                                     KnownIssue::NearCalmWindDirection}));
  // Each warning carries the flight's own peak Mach.
  for (const auto& w : f.issue_warnings) EXPECT_EQ(w.max_mach, *f.summary.max_mach);
  const Flight g = flown(builder(r, below).fly());
  EXPECT_EQ(g.issue_warnings,
            std::vector<qel_sim::issues::IssueWarning>(f.issue_warnings.begin(), f.issue_warnings.end() - 1));
}

TEST(FlightBuilder, Json) {
  const auto r = from(support::rockets::single_stage());
  const auto env = site();
  const Flight f = flown(builder(r, env).fly());
  ASSERT_FALSE(f.issue_warnings.empty());
  const std::string text = f.to_json();
  EXPECT_TRUE(text.starts_with("{\"result\":"));
  // The JSON object is the compact forms of result, summary and issue_warnings, in that order. It
  // has no newlines and no space after ':' or ','.
  EXPECT_EQ(text, "{\"result\":" + qel_sim::json::to_compact(f.result) +
                      ",\"summary\":" + qel_sim::json::to_compact(f.summary) +
                      ",\"issue_warnings\":" + qel_sim::json::to_compact(f.issue_warnings) + "}");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find(": "), std::string::npos);
  EXPECT_EQ(text.find(", "), std::string::npos);

  // A Flight with no warnings writes an empty array.
  const Flight quiet{f.result, f.summary, {}};
  EXPECT_TRUE(quiet.to_json().ends_with(",\"issue_warnings\":[]}"));
  EXPECT_EQ(f.envelope_flags(), f.summary.envelope_flags());
}

TEST(FlightBuilder, AnObserverChangesNothing) {
  const auto r = from(support::rockets::single_stage());
  const auto env = site();
  const std::uint8_t channels[] = {0, 7, 16};
  // The recorder watches channels 0, 7 and 16 with no second option given. It fills more than ten
  // rows, yet the flight's JSON is unchanged.
  auto recorder = qel_sim::recorder::Recorder::create(channels, std::nullopt).value();
  const Flight plain = flown(builder(r, env).fly());
  const Flight watched = flown(builder(r, env).fly_with(recorder));
  EXPECT_GT(recorder.row_count(), 10u);
  EXPECT_EQ(watched.to_json(), plain.to_json());
}

TEST(FlightBuilder, OneRoad) {
  const auto r = from(support::rockets::single_stage());
  const auto env = site();
  const auto b = builder(r, env, 85, 30);
  const Flight f = flown(b.fly());
  const auto inputs = b.inputs().value();
  const auto simulation = inputs.simulation().value();
  // Flying the inputs' simulation with fly_on, or fly_sharing with nothing to share, gives the
  // same summary text as fly.
  const auto summary = inputs.fly_on(simulation);
  ASSERT_TRUE(summary) << summary.error().to_string();
  EXPECT_EQ(qel_sim::json::to_compact(*summary), qel_sim::json::to_compact(f.summary));
  const auto sampled = inputs.fly_sharing(std::nullopt);
  ASSERT_TRUE(sampled);
  EXPECT_EQ(qel_sim::json::to_compact(*sampled), qel_sim::json::to_compact(f.summary));
}

// A flight takes its rocket's lay-out, which the rocket's queries may have made already: it flies
// as the inputs laid out afresh do, and a design that cannot be laid out fails the same way.
TEST(FlightBuilder, FliesOnTheRocketsOwnLayout) {
  const auto r = from(support::rockets::single_stage());
  const auto env = site();
  // Asking for mass properties first lets the rocket lay itself out before the flight; the flight
  // still matches fresh inputs.
  ASSERT_TRUE(r.mass_properties(0));
  const auto b = builder(r, env, 85, 30);
  const Flight f = flown(b.fly());
  const auto summary = b.inputs().value().fly_sharing(std::nullopt);
  ASSERT_TRUE(summary) << summary.error().to_string();
  EXPECT_EQ(qel_sim::json::to_compact(*summary), qel_sim::json::to_compact(f.summary));

  auto design = support::rockets::single_stage();
  // A negative custom reference diameter makes the lay-out fail. fly then fails as Error::Sim with
  // the same text as inputs().simulation().
  design.reference_diameter = qel_design::tree::ReferenceDiameter::Custom{-1.0};
  const auto broken = from(std::move(design));
  const auto refused = builder(broken, env).fly();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is<Error::Sim>());
  const auto direct = builder(broken, env).inputs().value().simulation();
  ASSERT_FALSE(direct);
  EXPECT_EQ(refused.error().to_string(), direct.error().to_string());
}

TEST(FlightBuilder, InputsAreSelfContained) {
  auto r = std::make_unique<rocket::Rocket>(from(support::rockets::single_stage()));
  auto env =
      std::make_unique<environment::Environment>(environment::with_constant_wind(site(), 3.0, 45.0).value());
  const rocket::Rocket before = *r;
  const auto wind = env->wind();
  const auto atmosphere = env->atmosphere();
  auto b = std::make_unique<FlightBuilder>(builder(*r, *env, 80, 10).drag_model(FlatDrag{}));
  const Flight f = flown(b->fly());
  // Flying leaves the rocket, wind and atmosphere equal to what they were before.
  EXPECT_EQ(*r, before);
  EXPECT_EQ(env->wind(), wind);
  EXPECT_EQ(env->atmosphere(), atmosphere);

  auto inputs = b->inputs().value();
  b.reset();
  r.reset();
  env.reset();
  // The builder, rocket and environment are gone, yet the inputs still fly to the same summary, so
  // they hold all they need.
  const auto again = inputs.fly_sharing(std::nullopt);
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_EQ(qel_sim::json::to_compact(*again), qel_sim::json::to_compact(f.summary));
}

TEST(FlightBuilder, StagedFlight) {
  // The sustainer lights 1 s after the booster's burnout drops the booster.
  auto design = support::rockets::two_stage();
  design.configurations.at(0).motors.at(1).ignition = qel_design::config::Ignition::Separation{1.0};
  auto r = from(std::move(design));
  const auto device_on = [](std::size_t body, qel_sim::recovery::Trigger trigger, double area_m2) {
    qel_sim::recovery::Device d;
    d.drag = qel_sim::recovery::DeviceDrag::DragArea{area_m2};
    d.trigger = std::move(trigger);
    d.body = body;
    return d;
  };
  r.add_parachute(device_on(0, qel_sim::recovery::Trigger::Apogee{}, 0.3));
  const auto env = site();
  // Its motors are a little wider than their mounts.
  qel_sim::flight::FlightSettings settings;
  // Without this the design checks would refuse these motors for being wider than their mounts.
  settings.allow_design_errors = true;
  const std::vector<qel_sim::recovery::Separation> at_burnout{
      qel_sim::recovery::Separation{qel_sim::recovery::Trigger::Burnout{0, 0.0}, 0, false}};

  // Every body needs a device: the separation step ran.
  const auto refused = FlightBuilder(r, env, rail(), 90.0, 0.0, settings, at_burnout).fly();
  ASSERT_FALSE(refused);
  ASSERT_TRUE(refused.error().is<Error::Sim>());
  EXPECT_TRUE(refused.error().as<Error::Sim>()->error.is<qel_sim::error::SimError::Refusal>());
  EXPECT_EQ(refused.error().to_string(),
            "recovery devices on a separated body (every body needs one: a descent has no airframe drag) is "
            "outside "
            "its domain: 1");

  // A device on body 1 lets the flight run to a ground hit, with one body in the result and one
  // landing.
  r.add_parachute(device_on(1, qel_sim::recovery::Trigger::Time{0.0}, 0.05));
  const FlightBuilder b(r, env, rail(), 90.0, 0.0, settings, at_burnout);
  // The simulation keeps exactly the separations given to the builder.
  EXPECT_EQ(b.simulation().value().separations(), at_burnout);
  const Flight f = flown(b.fly());
  EXPECT_EQ(f.result.termination, qel_sim::flight::Termination::GroundHit);
  ASSERT_EQ(f.result.bodies.size(), 1u);
  ASSERT_EQ(f.summary.body_landings.size(), 1u);
  const auto inputs = b.inputs().value();
  EXPECT_EQ(summary_text(inputs.fly_sharing(std::nullopt)), qel_sim::json::to_compact(f.summary));
}

TEST(FlightBuilder, FailuresAreTheSimulationsOwn) {
  const auto r = from(support::rockets::single_stage());
  const auto env = site();
  qel_sim::flight::FlightSettings no_time;
  no_time.time_cap_s = -1;
  struct Case {
    const char* name;
    std::expected<Flight, Error> got;
    std::string message;
  };
  // A negative time cap fails in set-up; BrokenDrag fails in flight, and its message gains a "drag
  // model: " prefix. Both arrive as Error::Sim.
  const Case cases[] = {
      {"set-up", builder(r, env, 90, 0, no_time).fly(), "time cap is outside its domain: -1"},
      {"flight", builder(r, env).drag_model(BrokenDrag{}).fly(),
       "drag model: Mach number is outside its domain: -1"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.got) << c.name;
    EXPECT_TRUE(c.got.error().is<Error::Sim>()) << c.name;
    EXPECT_EQ(c.got.error().to_string(), c.message) << c.name;
  }
  // A quantity out of range is not a refused flight, though the words are alike.
  EXPECT_TRUE(cases[0].got.error().as<Error::Sim>()->error.is<qel_sim::error::SimError::Domain>());
}

}  // namespace
}  // namespace qel::flight
