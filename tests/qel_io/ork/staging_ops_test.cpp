// Working out an imported configuration's ignitions and separations from the file's event
// words and delays: small configurations made directly as motor lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qel_io/ork/motors.hpp"
#include "qel_io/ork/staging.hpp"
#include "qel_text/number.hpp"

namespace qel_io::ork::staging {
namespace {

using motors::IgnitionEvent;
using motors::OrkMotor;
using qel_design::config::Ignition;
using qel_motor::delay::Delay;
using qel_text::number::integer;
using qel_text::number::plain;
using recovery::SeparationEvent;
using recovery::StageSeparation;

using Auto = IgnitionEvent::Automatic;
using OnLaunch = IgnitionEvent::Launch;
using Charge = IgnitionEvent::EjectionCharge;
using AtBurnout = IgnitionEvent::Burnout;
using NeverEvent = IgnitionEvent::Never;

// Ejection delay marked plugged: an upper automatic motor that waits on such a charge comes out as
// "never", as the plugged cases in the ignition table expect.
const std::optional<Delay> plugged = Delay(qel_motor::delay::Plugged{});
// Wraps a plain number of seconds as an ejection delay without checking it, so negative values
// reach the code under test, which answers "is not a time after its event".
std::optional<Delay> seconds(double s) { return Delay(qel_motor::delay::Seconds{s}); }

// Carriers hold one entry per stage, indexed by stage number: nullopt for an axial stage, or the
// index of the stage a parallel stage rides on. Stage 0 is the top, a higher number sits further
// aft, and the pad stage is the aft-most axial one.
const Carriers one_stage = {std::nullopt};
const Carriers two_stages = {std::nullopt, std::nullopt};
const Carriers three_stages = {std::nullopt, std::nullopt, std::nullopt};
const Carriers core_and_boosters = {std::nullopt, 0};             // stage 1 rides on stage 0
const Carriers boosters_above = {std::nullopt, 0, std::nullopt};  // stage 2 is the pad stage

// A motor as a test states it; its designation is its mount's, upper-cased.
struct M {
  // Index into the carriers; a motor in a stage past their end is refused as sitting in a stage
  // the design does not have.
  std::uint64_t stage = 0;
  // Mount name that burnout waits and staging triggers refer to; motors sharing a name count as
  // one mount when a stage's mounts are counted.
  std::string mount = "m";
  // Automatic lights at launch on the pad stage; above it, the motor waits on the ejection charge
  // of the stage below.
  IgnitionEvent event = Auto{};
  // Seconds after the ignition event; negative or infinite values are refused, and -0.0 counts as
  // zero.
  double delay_s = 0.0;
  // Left empty, an upper motor waiting on this charge is refused with "states no delay", and a
  // separation at it is refused too.
  std::optional<Delay> ejection = std::nullopt;
  // Default 2 s, so a motor burns out 2 s after it lights unless a case sets another time.
  std::optional<double> burn_s = 2.0;  // none: no thrust curve
};

// Builds the imported-motor record the staging code reads. A curve or motor that cannot be built
// is recorded as a test failure, and the motor is still returned, with its curve left
// default-constructed.
OrkMotor make(const M& m) {
  OrkMotor out;
  out.stage = m.stage;
  out.mount = m.mount;
  // Upper-cases only ASCII a to z, so "m1" becomes "M1", the form motor names take in messages
  // such as "B has no thrust curve".
  for (char ch : m.mount) out.designation += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  out.delay = m.ejection;
  // The ignition pairs the event word with its delay in seconds, in that order.
  out.ignition = {m.event, m.delay_s};
  // With burn_s 2 the points are (0 s, 0 N), (1 s, 100 N) and (2 s, 0 N): a triangle whose area,
  // half of 2 times 100, is the 100 N s the comment below states.
  if (m.burn_s) {
    // 100 N s whatever the burn time, so that every motor passes the motor checks.
    auto curve =
        qel_motor::curve::ThrustCurve::create({0.0, *m.burn_s / 2, *m.burn_s}, {0.0, 200.0 / *m.burn_s, 0.0});
    // ADD_FAILURE marks the test failed but lets it run on, so one bad case does not hide the
    // others.
    if (!curve) ADD_FAILURE() << curve.error().to_string();
    // The curve's error is carried into the motor result, so the motor check below fails too and
    // no catalog curve is set.
    auto motor = curve ? qel_motor::motor::SolidMotor::from_envelope(*curve, 0.029, 0.124, 0.05, 0.1)
                       : std::unexpected(curve.error());
    if (!motor) ADD_FAILURE() << motor.error().to_string();
    // Only a built motor becomes a catalog curve, held through a shared pointer to a const motor.
    if (motor)
      out.curve =
          motors::Curve::Catalog{"id", "sim", std::make_shared<const qel_motor::motor::SolidMotor>(*motor)};
  } else {
    // A motor without a curve is marked unresolved, which the code under test reports as
    // "<designation> has no thrust curve".
    out.curve = motors::Curve::Unresolved{motors::NoCurve::not_found, "not in the catalog"};
  }
  return out;
}

// Keeps the case's order, which matters: ignitions and their descriptions are matched to motors by
// index.
std::vector<OrkMotor> make_all(const std::vector<M>& ms) {
  std::vector<OrkMotor> out;
  for (const M& m : ms) out.push_back(make(m));
  return out;
}

// Builds a stage's separation record with a default event and delay and no per-configuration
// entries; e.g. separation(1, Launch, 3.0) separates stage 1 three seconds after launch. An
// omitted delay stays empty, and staging reads it as 0.
StageSeparation separation(std::uint64_t stage, std::optional<SeparationEvent> event,
                           std::optional<double> delay_s = std::nullopt) {
  StageSeparation s;
  // Stage 2 gives the id "stage2".
  s.id = "stage" + integer(stage);
  s.stage = stage;
  // The middle field is always left empty in the records this file builds.
  s.separation = {event, std::nullopt, delay_s};
  return s;
}

// Renders an ignition as the short text the tables compare: "launch", "time 1.5", "burnout m1 6"
// (mount, then delay) or "separation 0.5". Any other alternative falls through to "never".
std::string describe(const Ignition& i) {
  // Launch is checked through is_launch before the variant alternatives are tried.
  if (i.is_launch()) return "launch";
  if (const auto* t = std::get_if<Ignition::Time>(&i.value)) return "time " + plain(t->time_s);
  if (const auto* b = std::get_if<Ignition::Burnout>(&i.value))
    return "burnout " + b->mount + " " + plain(b->delay_s);
  // A separation wait shows only its delay, not which stage it waits on.
  if (const auto* s = std::get_if<Ignition::Separation>(&i.value)) return "separation " + plain(s->delay_s);
  return "never";
}

// One string per motor, in motor order: the ignition's text or, where the motor was refused, the
// refusal message itself. This lets successes and errors sit side by side in a case's expected
// list.
std::vector<std::string> describe(const std::vector<IgnitionOr>& all) {
  std::vector<std::string> out;
  for (const auto& i : all) out.push_back(i ? describe(*i) : i.error());
  return out;
}

// A failed result becomes a one-element list holding its message, so it compares against the same
// type as a success.
std::vector<std::string> describe(const std::expected<std::vector<Ignition>, std::string>& all) {
  if (!all) return {all.error()};
  std::vector<std::string> out;
  for (const auto& i : *all) out.push_back(describe(i));
  return out;
}

// Renders staging as "[after_stage, trigger, time[, drops burning]]" with entries joined by "; ",
// e.g. "[1, time 4, 4; 0, time 5, 5]". An error comes back as its message alone, and no staging at
// all as "[]".
std::string describe(const std::expected<std::vector<Staging>, std::string>& result) {
  if (!result) return result.error();
  std::string out = "[";
  for (const Staging& s : *result) {
    // The string holds only "[" before the first entry, so a size above 1 means an entry is
    // already written and a separator is due.
    if (out.size() > 1) out += "; ";
    out += integer(s.after_stage) + ", ";
    if (const auto* t = std::get_if<StagingTrigger::Time>(&s.trigger.value)) {
      out += "time " + plain(t->time_s);
    } else {
      // Any trigger that is not a time is read as a burnout of a named mount with a delay.
      const auto& b = std::get<StagingTrigger::Burnout>(s.trigger.value);
      out += "burnout " + b.mount + " " + plain(b.delay_s);
    }
    // time_s is when the separation happens; for "burnout m1 6" after m1 burns out at 1.8 s, that
    // is 7.8.
    out += ", " + plain(s.time_s) + (s.drops_burning ? ", drops burning" : "");
  }
  return out + "]";
}

TEST(OrkStagingOps, Ignitions) {
  struct Case {
    std::string name;
    std::vector<M> motors;
    Carriers carriers;
    std::vector<std::string> expected;
  };
  // Delays add along a wait: in "ejection delays add" the upper motor waits on m1's charge, 6 s
  // after its burnout, plus its own 0.5 s, giving "burnout m1 6.5". A burnout or charge wait in
  // the aft-most stage, with nothing below, gives "never" rather than an error.
  const std::vector<Case> cases = {
      {"automatic on the pad", {{}}, one_stage, {"launch"}},
      {"automatic with a delay", {{.delay_s = 1.5}}, one_stage, {"time 1.5"}},
      {"negative delay",
       {{.delay_s = -1}},
       one_stage,
       {"its ignition delay, -1 s, is not a time after its event"}},
      {"infinite delay, even for never",
       {{.event = NeverEvent{}, .delay_s = INFINITY}},
       one_stage,
       {"its ignition delay, inf s, is not a time after its event"}},
      {"negative zero is zero", {{.delay_s = -0.0}}, one_stage, {"launch"}},
      {"aft-most stage at burnout or ejection charge",
       {{.mount = "a", .event = AtBurnout{}}, {.mount = "b", .event = Charge{}, .ejection = seconds(3)}},
       one_stage,
       {"never", "never"}},
      {"unknown word",
       {{.event = IgnitionEvent::Other{"soon"}}},
       one_stage,
       {"its ignition event `soon` is not known"}},
      {"launch above the pad",
       {{.stage = 0, .mount = "u", .event = OnLaunch{}, .delay_s = 2}, {.stage = 1}},
       two_stages,
       {"time 2", "launch"}},

      // Upper motor listed first: stages are worked aft to top whatever the motor order.
      {"upper automatic waits on the lower ejection charge",
       {{.stage = 0, .mount = "m0"}, {.stage = 1, .mount = "m1", .ejection = seconds(6)}},
       two_stages,
       {"burnout m1 6", "launch"}},
      {"ejection delays add",
       {{.stage = 0, .mount = "m0", .event = Charge{}, .delay_s = 0.5},
        {.stage = 1, .mount = "m1", .ejection = seconds(6)}},
       two_stages,
       {"burnout m1 6.5", "launch"}},
      {"lower motor plugged",
       {{.stage = 0, .mount = "m0"}, {.stage = 1, .mount = "m1", .ejection = plugged}},
       two_stages,
       {"never", "launch"}},
      {"lower motor zero-or-plugged is plugged",
       {{.stage = 0, .mount = "m0"},
        {.stage = 1, .mount = "m1", .ejection = Delay(qel_motor::delay::ZeroOrPlugged{})}},
       two_stages,
       {"never", "launch"}},
      {"lower motor states no delay",
       {{.stage = 0, .mount = "m0"}, {.stage = 1, .mount = "m1"}},
       two_stages,
       {"it lights at the ejection charge of M1 in the stage below, which states no delay", "launch"}},
      {"lower ejection delay negative",
       {{.stage = 0, .mount = "m0"}, {.stage = 1, .mount = "m1", .ejection = seconds(-2)}},
       two_stages,
       {"its ejection delay, -2 s, is not a time after its event", "launch"}},

      {"upper burnout waits on the first to burn out",
       {{.stage = 0, .mount = "u", .event = AtBurnout{}, .delay_s = 1},
        {.stage = 1, .mount = "a", .burn_s = 3},
        {.stage = 1, .mount = "b", .burn_s = 2}},
       two_stages,
       {"burnout b 1", "launch", "launch"}},
      {"a tie goes to the earlier motor, a later start counts",
       {{.stage = 0, .mount = "u", .event = AtBurnout{}},
        {.stage = 1, .mount = "a", .burn_s = 3},
        {.stage = 1, .mount = "b", .delay_s = 1, .burn_s = 2},
        {.stage = 1, .mount = "c", .delay_s = 1.5, .burn_s = 2}},
       two_stages,
       {"burnout a 0", "launch", "time 1", "time 1.5"}},
      {"a message below is passed up unchanged",
       {{.stage = 0, .mount = "u", .event = AtBurnout{}},
        {.stage = 1, .mount = "a"},
        {.stage = 1, .mount = "b", .delay_s = -1}},
       two_stages,
       {"its ignition delay, -1 s, is not a time after its event", "launch",
        "its ignition delay, -1 s, is not a time after its event"}},
      {"a motor below without a curve",
       {{.stage = 0, .mount = "u", .event = AtBurnout{}},
        {.stage = 1, .mount = "a"},
        {.stage = 1, .mount = "b", .burn_s = std::nullopt}},
       two_stages,
       {"B has no thrust curve", "launch", "launch"}},
      {"one mount below: its first motor, whatever its burnout",
       {{.stage = 0, .mount = "u", .event = AtBurnout{}}, {.stage = 1, .mount = "a", .burn_s = std::nullopt}},
       two_stages,
       {"burnout a 0", "launch"}},
      {"upper burnout over an empty stage",
       {{.stage = 0, .mount = "u", .event = AtBurnout{}}, {.stage = 2, .mount = "a"}},
       three_stages,
       {"it lights at `burnout` of the stage below, and stage 1 holds no motor", "launch"}},
      {"upper automatic over an empty stage",
       {{.stage = 0, .mount = "u"}, {.stage = 2, .mount = "a"}},
       three_stages,
       {"it lights at `automatic` of the stage below, and stage 1 holds no motor", "launch"}},
      {"upper ejection charge over two mounts",
       {{.stage = 0, .mount = "u", .event = Charge{}},
        {.stage = 1, .mount = "a", .ejection = seconds(1)},
        {.stage = 1, .mount = "b", .ejection = seconds(1)},
        {.stage = 1, .mount = "b", .ejection = seconds(1)}},
       two_stages,
       {"stage 1 holds motors in 2 mounts, and which fires its charge first is not measured", "launch",
        "launch", "launch"}},

      {"booster on the pad stage",
       {{.stage = 0, .mount = "core"},
        {.stage = 1, .mount = "booster"},
        {.stage = 1, .mount = "late", .event = OnLaunch{}, .delay_s = 1},
        {.stage = 1, .mount = "off", .event = NeverEvent{}}},
       core_and_boosters,
       {"launch", "launch", "time 1", "never"}},
      {"booster on an upper stage",
       {{.stage = 1, .mount = "b1"},
        {.stage = 1, .mount = "b2", .event = AtBurnout{}},
        {.stage = 1, .mount = "b3", .event = Charge{}},
        {.stage = 2, .mount = "pad"}},
       boosters_above,
       {"it lights at `automatic` in a parallel stage, which QEL Sim has no reading for",
        "it lights at `burnout` in a parallel stage, which QEL Sim has no reading for",
        "it lights at `ejectioncharge` in a parallel stage, which QEL Sim has no reading for", "launch"}},
      {"the stage below is the next axial stage",
       {{.stage = 0, .mount = "core"},
        {.stage = 1, .mount = "b", .event = NeverEvent{}},
        {.stage = 2, .mount = "pad", .ejection = seconds(4)}},
       boosters_above,
       {"burnout pad 4", "never", "launch"}},
      {"a stage the design does not have",
       {{.stage = 0}, {.stage = 3, .mount = "x"}},
       one_stage,
       {"launch", "it sits in stage 3, which the design does not have"}},
  };
  // SCOPED_TRACE tags any failure with the case name, and every case runs even after one fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole per-motor list, so a change in one motor's text, or in the number of
    // entries, fails the case.
    EXPECT_EQ(describe(ignitions(make_all(c.motors), c.carriers)), c.expected);
  }
}

// never_when_waiting_on_never takes motors and their ignitions, index for index. It turns to never
// every ignition that waits, directly or through others, on a mount where no motor lights.
TEST(OrkStagingOps, NeverWhenWaitingOnNever) {
  // A chain of three waiting down to a motor that never lights, listed so that one pass
  // cannot mark them all; the core still lights.
  const auto chain =
      make_all({{.mount = "top"}, {.mount = "mid"}, {.mount = "low"}, {.mount = "dead"}, {.mount = "core"}});
  // top waits on mid, mid on low, low on dead, and dead never lights. With top listed first, a
  // single top-to-bottom pass would still see mid as lit when it reaches top, so the all-never
  // result demands marking until nothing more changes.
  EXPECT_EQ(describe(never_when_waiting_on_never(
                chain, {Ignition::Burnout{"mid", 1}, Ignition::Burnout{"low", 0},
                        Ignition::Burnout{"dead", 0}, Ignition::Never{}, Ignition::Launch{}})),
            (std::vector<std::string>{"never", "never", "never", "never", "launch"}));

  // A mount where one motor still lights keeps its waiting motor; a mount holding no motor does not.
  const auto shared = make_all({{.mount = "u"}, {.mount = "v"}, {.mount = "x"}, {.mount = "x"}});
  // Mount x holds two motors, one never lit and one lit at 1 s, so u's wait on x stands. v waits
  // on "nowhere", which holds no motor, and is turned to never.
  EXPECT_EQ(describe(never_when_waiting_on_never(
                shared, {Ignition::Burnout{"x", 0}, Ignition::Burnout{"nowhere", 0}, Ignition::Never{},
                         Ignition::Time{1}})),
            (std::vector<std::string>{"burnout x 0", "never", "never", "time 1"}));

  // The error given when, after marking, no ignition that lights is left.
  const std::string grounded = "no motor of it ever lights, so the rocket would not leave the pad";
  // The only motor, in the aft-most stage, waits on a burnout below it that does not exist.
  const auto alone = make_all({{.event = AtBurnout{}}});
  // An aft-most burnout wait is not refused but comes out as never; ASSERT_TRUE checks that before
  // the value is read.
  const auto lit = ignitions(alone, one_stage);
  ASSERT_TRUE(lit[0]);
  // With its only motor never lit, the configuration is refused as grounded.
  EXPECT_EQ(never_when_waiting_on_never(alone, {*lit[0]}).error(), grounded);
  // The counts agree at zero, and with no motor at all the result is the same grounded error.
  EXPECT_EQ(never_when_waiting_on_never({}, {}).error(), grounded);
  // A count mismatch is reported before anything else, as a message giving both counts.
  EXPECT_EQ(never_when_waiting_on_never(chain, {}).error(), "0 ignitions were given for 5 motors");
}

// A configuration through the whole road: ignitions, then the never-lit ones, then staging;
// or, where `given` holds ignitions, staging on those alone.
struct StagingCase {
  std::string name;
  std::vector<M> motors;
  Carriers carriers;
  std::vector<StageSeparation> separations;
  // Expected staging text, or the prefixed message of the step that refused.
  std::string expected;
  // When set, these ignitions go straight to staging, skipping both earlier steps, so staging's
  // own checks on mounts, circular waits and counts are reached.
  std::optional<std::vector<Ignition>> given = std::nullopt;
};

// Runs one case through the steps in the order they need: ignitions from the event words, then
// never-lit marking, then staging under configuration id "cfg". A failure returns at once,
// prefixed with the step that refused, so an earlier refusal cannot pass for a staging message.
std::string run(const StagingCase& c) {
  const auto motors = make_all(c.motors);
  std::vector<Ignition> lit;
  if (c.given) {
    lit = *c.given;
  } else {
    for (const auto& i : ignitions(motors, c.carriers)) {
      // The first refused motor stops the run; staging never sees a partial list.
      if (!i) return "ignition refused: " + i.error();
      lit.push_back(*i);
    }
    // The marked list replaces the raw one, so staging never triggers on a motor waiting on a
    // never-lit mount.
    auto flown = never_when_waiting_on_never(motors, lit);
    if (!flown) return "never lights: " + flown.error();
    lit = *flown;
  }
  // "cfg" picks each separation record's per-configuration entry where one exists.
  return describe(staging("cfg", motors, lit, c.separations, c.carriers));
}

using Sep = SeparationEvent;

// In "by hand", m1 lights at launch and burns out at 1.8 s. m0 waits on its charge 6 s later, so a
// separation at that charge with no delay comes at 1.8 + 6 = 7.8 s, with trigger "burnout m1 6",
// leaving stage 0.
TEST(OrkStagingOps, Staging) {
  // core lights at launch and burns 5 s; long_core burns 10 s, so it still burns at the 2 to 5 s
  // separations its cases set.
  const M core{.stage = 0, .mount = "core", .event = OnLaunch{}, .burn_s = 5};
  const M long_core{.stage = 0, .mount = "core", .event = OnLaunch{}, .burn_s = 10};
  // Automatic in stage 1; on core_and_boosters it rides the pad stage, lights at launch and burns
  // out at 2 s.
  const M booster{.stage = 1, .mount = "booster", .burn_s = 2};
  // Apogee is only the record's default; the "cfg" entry below overrides it.
  StageSeparation per_configuration = separation(1, Sep::Apogee{});
  // With the override, the booster separates at its burnout, the absent delay read as 0, giving
  // "[0, burnout booster 0, 2]" instead of the apogee result "[]".
  per_configuration.configurations["cfg"] = {Sep::Burnout{}, std::nullopt, std::nullopt};
  per_configuration.configurations["other"] = {Sep::Launch{}, std::nullopt, 1.0};
  // The "cfg" entry has a delay but no event. The record's default Launch is not used in its
  // place, so staging reports that stage 1 states no separation event.
  StageSeparation no_event = separation(1, Sep::Launch{}, 1.0);
  no_event.configurations["cfg"] = {std::nullopt, std::nullopt, 1.0};

  // Separations are listed by time, not by stage: in "two separations in order" stage 2 goes at 4
  // s, leaving stage 1, then stage 1 at 5 s, leaving stage 0. In "its own motor burns on at a
  // burnout under power", a burns out at 2 s while b burns to 4 s. The 10 s core still burns, so
  // the stage may drop with b lit, marked "drops burning"; with a 1 s core the same setup is
  // refused.
  const std::vector<StagingCase> cases = {
      {"booster under power",
       {core, booster},
       core_and_boosters,
       {separation(1, Sep::Burnout{}, 0.0)},
       "[0, burnout booster 0, 2]"},
      {"by hand: the upper motor lights as the lower stage comes off",
       {{.stage = 0, .mount = "m0", .burn_s = 2.5},
        {.stage = 1, .mount = "m1", .ejection = seconds(6), .burn_s = 1.8}},
       two_stages,
       {separation(1, Sep::Ejection{}, 0.0)},
       "[0, burnout m1 6, 7.8]"},
      {"the configuration's own setting, an absent delay as 0",
       {core, booster},
       core_and_boosters,
       {per_configuration},
       "[0, burnout booster 0, 2]"},
      {"a configuration setting without an event",
       {core},
       two_stages,
       {no_event},
       "stage 1 states no separation event"},
      {"a stage without a separation record",
       {core},
       three_stages,
       {separation(1, Sep::Launch{}, 1.0)},
       "stage 2 states no separation event"},

      {"only separation at apogee", {core}, two_stages, {separation(1, Sep::Apogee{})}, "[]"},
      {"only separation descending", {core}, two_stages, {separation(1, Sep::AltitudeDescending{})}, "[]"},
      {"apogee beside another",
       {long_core, {.stage = 1, .mount = "a", .event = OnLaunch{}}},
       three_stages,
       {separation(2, Sep::Apogee{}), separation(1, Sep::Burnout{})},
       "2 stages separate, stage 2 at or after apogee, and QEL Sim flies more than one separation only under "
       "power"},
      {"never and never-lit burnouts are dropped",
       {core, {.stage = 1, .mount = "b", .event = NeverEvent{}}},
       boosters_above,
       {separation(1, Sep::Burnout{}), separation(2, Sep::Never{})},
       "[]"},
      {"an empty parallel stage's ejection is dropped",
       {core},
       core_and_boosters,
       {separation(1, Sep::Ejection{})},
       "[]"},

      {"a separation at launch",
       {core},
       two_stages,
       {separation(1, Sep::Launch{}, 0.0)},
       "stage 1 separates at launch, on the pad, where QEL Sim's flight fires no separation"},
      {"a separation at launch, delayed",
       {core},
       two_stages,
       {separation(1, Sep::Launch{}, 3.0)},
       "[0, time 3, 3]"},
      {"a separation delay must be a time",
       {core},
       two_stages,
       {separation(1, Sep::Launch{}, -1.0)},
       "its separation delay, -1 s, is not a time after its event"},
      {"a separation delay of NaN",
       {core},
       two_stages,
       {separation(1, Sep::Launch{}, NAN)},
       "its separation delay, NaN s, is not a time after its event"},

      {"a motor behind still burns",
       {{.stage = 0, .mount = "core", .event = OnLaunch{}, .burn_s = 1}, {.stage = 1, .burn_s = 4}},
       two_stages,
       {separation(1, Sep::Launch{}, 2.0)},
       "stage 1 separates at 2 s, while M behind it burns until 4 s"},
      {"its own motor burns on at a burnout under power",
       {long_core,
        {.stage = 1, .mount = "a", .event = OnLaunch{}, .burn_s = 2},
        {.stage = 1, .mount = "b", .event = OnLaunch{}, .burn_s = 4}},
       two_stages,
       {separation(1, Sep::Burnout{})},
       "[0, burnout a 0, 2, drops burning]"},
      {"not under power, its own motor may not burn on",
       {{.stage = 0, .mount = "core", .event = OnLaunch{}, .burn_s = 1},
        {.stage = 1, .mount = "a", .event = OnLaunch{}, .burn_s = 2},
        {.stage = 1, .mount = "b", .event = OnLaunch{}, .burn_s = 4}},
       two_stages,
       {separation(1, Sep::Burnout{})},
       "stage 1 separates at 2 s, while B behind it burns until 4 s"},
      {"its own motor not yet lit may not burn on",
       {long_core,
        {.stage = 1, .mount = "a", .event = OnLaunch{}, .burn_s = 2},
        {.stage = 1, .mount = "b", .event = OnLaunch{}, .delay_s = 3, .burn_s = 1}},
       two_stages,
       {separation(1, Sep::Burnout{})},
       "stage 1 separates at 2 s, while B behind it burns until 4 s"},
      {"a motor of a stage further aft may not burn on",
       {long_core,
        {.stage = 1, .mount = "a", .event = OnLaunch{}, .burn_s = 2},
        {.stage = 2, .mount = "c", .event = OnLaunch{}, .burn_s = 4}},
       three_stages,
       {separation(1, Sep::Burnout{}), separation(2, Sep::Never{})},
       "stage 1 separates at 2 s, while C behind it burns until 4 s"},

      {"two separations in order",
       {long_core},
       three_stages,
       {separation(1, Sep::Launch{}, 5.0), separation(2, Sep::Launch{}, 4.0)},
       "[1, time 4, 4; 0, time 5, 5]"},
      {"out of order",
       {long_core},
       three_stages,
       {separation(1, Sep::Launch{}, 3.0), separation(2, Sep::Launch{}, 4.0)},
       "stage 1 separates at 3 s, before stage 2 behind it does at 4 s, while that stage still holds it"},
      {"a second separation with nothing ahead left to burn",
       {{.stage = 2, .mount = "pad", .event = OnLaunch{}, .burn_s = 1}},
       three_stages,
       {separation(1, Sep::Launch{}, 5.0), separation(2, Sep::Launch{}, 3.0)},
       "stage 2 separates at 3 s with no motor ahead of it left to burn, beside another separation, and QEL "
       "Sim flies "
       "more than one separation only under power"},

      {"at its own motor's ignition",
       {long_core, {.stage = 1, .mount = "a", .event = OnLaunch{}, .delay_s = 1}},
       two_stages,
       {separation(1, Sep::Ignition{}, 3.0)},
       "[0, time 4, 4]"},
      {"at the upper stage's ignition",
       {{.stage = 0, .mount = "m0", .burn_s = 3},
        {.stage = 1, .mount = "m1", .ejection = seconds(1), .burn_s = 1}},
       two_stages,
       {separation(1, Sep::UpperIgnition{}, 0.5)},
       "[0, burnout m1 1.5, 2.5]"},
      {"own ignition, no motor",
       {core},
       two_stages,
       {separation(1, Sep::Ignition{})},
       "it separates at its own motor's ignition, and stage 1 holds no motor"},
      {"upper ignition, no motor",
       {{.stage = 1}},
       two_stages,
       {separation(1, Sep::UpperIgnition{})},
       "it separates at the stage above's ignition, and stage 0 holds no motor"},
      {"upper ignition, motors lit apart",
       {{.stage = 0, .mount = "a", .event = OnLaunch{}, .burn_s = 5},
        {.stage = 0, .mount = "b", .event = OnLaunch{}, .delay_s = 1},
        {.stage = 1}},
       two_stages,
       {separation(1, Sep::UpperIgnition{})},
       "it separates at the stage above's ignition, and stage 0's motors light at different times"},
      {"upper ignition that never comes",
       {{.stage = 0, .mount = "u", .event = NeverEvent{}}, {.stage = 1}},
       two_stages,
       {separation(1, Sep::UpperIgnition{})},
       "it separates at the stage above's ignition, which never comes"},
      {"upper ignition of a parallel stage",
       {core, booster},
       core_and_boosters,
       {separation(1, Sep::UpperIgnition{})},
       "stage 1, a parallel stage, separates at `upperignition`, which QEL Sim has no reading for"},

      {"burnout of a stage without motors",
       {core},
       two_stages,
       {separation(1, Sep::Burnout{})},
       "stage 1 separates at its own motor, and holds none"},
      {"ejection of a stage without motors",
       {core},
       two_stages,
       {separation(1, Sep::Ejection{})},
       "stage 1 separates at its own motor, and holds none"},
      {"ejection over two mounts",
       {long_core,
        {.stage = 1, .mount = "a", .event = OnLaunch{}},
        {.stage = 1, .mount = "b", .event = OnLaunch{}}},
       two_stages,
       {separation(1, Sep::Ejection{})},
       "stage 1 holds motors in 2 mounts, and which fires its charge first is not measured"},
      {"ejection of a plugged motor",
       {long_core, {.stage = 1, .mount = "a", .event = OnLaunch{}, .ejection = plugged}},
       two_stages,
       {separation(1, Sep::Ejection{})},
       "stage 1 separates at the ejection charge of A, which has none (plugged, or no delay given)"},
      {"ejection of a motor with no delay",
       {long_core, {.stage = 1, .mount = "a", .event = OnLaunch{}}},
       two_stages,
       {separation(1, Sep::Ejection{})},
       "stage 1 separates at the ejection charge of A, which has none (plugged, or no delay given)"},
      {"ejection delay not a time",
       {long_core, {.stage = 1, .mount = "a", .event = OnLaunch{}, .ejection = seconds(-2)}},
       two_stages,
       {separation(1, Sep::Ejection{})},
       "its ejection delay, -2 s, is not a time after its event"},
      {"ejection of a motor that never lights",
       {long_core,
        {.stage = 1, .mount = "x", .event = NeverEvent{}, .ejection = seconds(3)},
        {.stage = 1, .mount = "x"}},
       two_stages,
       {separation(1, Sep::Ejection{})},
       "stage 1 separates at a motor that never lights"},
      {"a height on the way up",
       {core},
       two_stages,
       {separation(1, Sep::AltitudeAscending{})},
       "stage 1 separates at a height on the way up, which QEL Sim has no trigger for"},
      {"an unknown word",
       {core},
       two_stages,
       {separation(1, Sep::Other{"soon"})},
       "stage 1 separates at `soon`, which QEL Sim has no trigger for"},
      {"a motor without a curve",
       {core, {.stage = 1, .mount = "x", .event = NeverEvent{}, .burn_s = std::nullopt}},
       two_stages,
       {separation(1, Sep::Launch{}, 1.0)},
       "X has no thrust curve"},

      // Ignitions handed in as they stand, not as the import makes them.
      {"waiting on a mount that holds no motor",
       {{.stage = 0, .mount = "u"}, {.stage = 1, .mount = "a"}},
       two_stages,
       {separation(1, Sep::UpperIgnition{})},
       "no motor sits in mount `nowhere`",
       std::vector<Ignition>{Ignition::Burnout{"nowhere", 1}, Ignition::Launch{}}},
      {"ignitions waiting on each other",
       {{.stage = 0, .mount = "a"}, {.stage = 1, .mount = "b"}, {.stage = 1, .mount = "c"}},
       two_stages,
       {separation(1, Sep::Launch{}, 1.0)},
       "a motor's ignition waits on one whose time is not known",
       std::vector<Ignition>{Ignition::Burnout{"b", 0}, Ignition::Burnout{"a", 0}, Ignition::Launch{}}},
      {"fewer ignitions than motors",
       {core, booster},
       core_and_boosters,
       {separation(1, Sep::Burnout{})},
       "1 ignitions were given for 2 motors",
       std::vector<Ignition>{Ignition::Launch{}}},
  };
  // Failures carry the case name; run yields one string whether staging succeeds or an earlier
  // step refuses.
  for (const StagingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c), c.expected);
  }
}

// Staging is called twice on the same inputs. Both results must match, and the inputs must equal
// copies taken before the call, so staging neither carries state between calls nor alters what it
// is given.
TEST(OrkStagingOps, StagingLeavesItsInputsAndRepeats) {
  const auto motors = make_all({{.stage = 0, .mount = "m0", .burn_s = 2.5},
                                {.stage = 1, .mount = "m1", .ejection = seconds(6), .burn_s = 1.8}});
  const std::vector<Ignition> lit = {Ignition::Burnout{"m1", 6}, Ignition::Launch{}};
  const std::vector<StageSeparation> separations = {separation(1, Sep::Ejection{}, 0.0)};
  // Copies taken before the call and compared after it.
  const auto motors_before = motors;
  const auto lit_before = lit;
  const auto separations_before = separations;
  const auto first = staging("cfg", motors, lit, separations, two_stages);
  ASSERT_TRUE(first) << first.error();
  // after_stage 0, trigger a burnout of m1 plus 6 s, time 7.8 s and drops_burning false: m1 burns
  // out at 1.8 s, and its charge fires 6 s later.
  EXPECT_EQ(*first, (std::vector<Staging>{{0, StagingTrigger::Burnout{"m1", 6}, 7.8, false}}));
  // The second call is compared with the whole first result, so an error or a value must repeat
  // alike.
  EXPECT_EQ(staging("cfg", motors, lit, separations, two_stages), first);
  EXPECT_EQ(motors, motors_before);
  EXPECT_EQ(lit, lit_before);
  EXPECT_EQ(separations, separations_before);
}

}  // namespace
}  // namespace qel_io::ork::staging
