/*
 * Turns a motor configuration's OpenRocket ignition events and stage separations into the flight's
 * ignition rules and staging triggers, one message in place of each refused case. `ignitions`
 * walks the stages aft to top: it gives each motor its rule, the time it burns out and, for each
 * stage, the motor that burns out first, so that a stage above can wait on the stage below.
 * `never_when_waiting_on_never` then sets to never every motor that can never light. `staging`
 * takes one rule per motor, picks the separations that count, works out when each fires from burn
 * and ignition times, and checks it against the motors still burning.
 */
#include "qel_io/ork/staging.hpp"

#include <cmath>
#include <cstddef>
#include <span>

#include "qel_io/ork/motors.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_io::ork::staging {
namespace {

using motors::IgnitionEvent;
using motors::OrkMotor;
using qel_design::config::Ignition;
using qel_text::number::integer;
using qel_text::number::plain;
using recovery::SeparationEvent;

// Lets one std::visit take a lambda per separation event, with a generic lambda for the rest.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

using Message = std::unexpected<std::string>;
// The largest size_t, never a valid index: the lookups and tables below use it for no motor found.
constexpr std::size_t none = static_cast<std::size_t>(-1);

std::string file_word(const IgnitionEvent& event) { return event.as_str(); }

std::string file_word(const SeparationEvent& event) { return event.as_str(); }

// A delay must be a time after its event: finite and not negative (-0 is 0).
std::expected<double, std::string> checked_delay(std::string_view word, double delay_s) {
  // !(delay_s < 0.0) lets 0 and -0 through; NaN and infinities fail std::isfinite. Example: -0.5 s
  // is refused, 0 s kept.
  if (std::isfinite(delay_s) && !(delay_s < 0.0)) return delay_s;
  return Message("its " + std::string(word) + " delay, " + plain(delay_s) +
                 " s, is not a time after its event");
}

// The motor burns out at the last point of its thrust curve.
std::expected<double, std::string> burn_s(const OrkMotor& m) {
  const auto& motor = m.curve.motor();
  if (!motor) return Message(m.designation + " has no thrust curve");
  const auto times = motor->curve().times_s();
  // An empty curve gives a burn of 0, so such a motor burns out the moment it lights.
  return times.empty() ? 0.0 : times.back();
}

std::string no_motor_in_mount(std::string_view mount) {
  return "no motor sits in mount `" + std::string(mount) + "`";
}

std::string mounts_message(std::uint64_t stage, std::size_t mounts) {
  return "stage " + integer(stage) + " holds motors in " + integer(static_cast<std::uint64_t>(mounts)) +
         " mounts, and which fires its charge first is not measured";
}

// The first motor in file order stands for its whole mount from here on.
std::size_t first_in_mount(std::span<const OrkMotor> motors, std::string_view mount) {
  for (std::size_t j = 0; j < motors.size(); ++j)
    if (motors[j].mount == mount) return j;
  return none;
}

std::size_t first_in_stage(std::span<const OrkMotor> motors, std::uint64_t stage) {
  for (std::size_t j = 0; j < motors.size(); ++j)
    if (motors[j].stage == stage) return j;
  return none;
}

// For every motor, the first motor in its own mount; mounts compare by index from then on.
std::vector<std::size_t> mount_heads(std::span<const OrkMotor> motors) {
  // Quadratic in the motor count; a head's own head is itself, so heads[j] == j picks exactly one
  // motor per mount.
  std::vector<std::size_t> heads(motors.size());
  for (std::size_t i = 0; i < motors.size(); ++i) heads[i] = first_in_mount(motors, motors[i].mount);
  return heads;
}

// The number of distinct mounts the motors of a stage sit in.
std::size_t mounts_in_stage(std::span<const OrkMotor> motors, std::span<const std::size_t> heads,
                            std::uint64_t stage) {
  std::size_t count = 0;
  for (std::size_t j = 0; j < motors.size(); ++j)
    if (motors[j].stage == stage && heads[j] == j) ++count;
  return count;
}

// For every motor lit at a burnout, the first motor in the awaited mount (none when the mount
// holds no motor); none for every other motor.
std::vector<std::size_t> awaited_motors(std::span<const OrkMotor> motors,
                                        std::span<const Ignition> ignitions) {
  // Reads one ignition per motor, so callers must have checked the counts match first.
  std::vector<std::size_t> awaited(motors.size(), none);
  for (std::size_t i = 0; i < motors.size(); ++i)
    if (const auto* b = std::get_if<Ignition::Burnout>(&ignitions[i].value))
      awaited[i] = first_in_mount(motors, b->mount);
  return awaited;
}

// The first axial stage aft of stage c.
std::optional<std::uint64_t> stage_below(std::uint64_t c, const Carriers& carriers) {
  // Stage indices grow aftward; a stage with a carrier entry is parallel and skipped.
  for (std::uint64_t s = c + 1; s < carriers.size(); ++s)
    if (!carriers[s]) return s;
  return std::nullopt;
}

// The aft-most axial stage: the one on the pad.
std::optional<std::uint64_t> aft_most_axial(const Carriers& carriers) {
  // The s-- > 0 form counts down to stage 0 without wrapping.
  for (std::uint64_t s = carriers.size(); s-- > 0;)
    if (!carriers[s]) return s;
  return std::nullopt;
}

Ignition launch_rule(double delay_s) {
  // Only an exact zero delay becomes Launch; a delay of 2 s gives Time{2}.
  if (delay_s == 0.0) return Ignition::Launch{};
  return Ignition::Time{delay_s};
}

// A stage's motor that burns out first, when ignitions look down to that stage; none when the
// stage holds no motor.
using FirstOut = std::optional<std::expected<std::size_t, std::string>>;

// A motor's burnout time after launch; none when it never burns out.
using BurnoutTime = std::expected<std::optional<double>, std::string>;

IgnitionOr ignition(const OrkMotor& m, std::span<const OrkMotor> motors, std::span<const std::size_t> heads,
                    const Carriers& carriers, std::optional<std::uint64_t> aft_most,
                    std::span<const FirstOut> first_out) {
  // The delay is checked before the event, so a bad delay is refused even on a motor set to never.
  QEL_TRY(delay_s, checked_delay("ignition", m.ignition.delay_s));
  const auto& event = m.ignition.event.value;
  const std::uint64_t c = m.stage;
  if (std::holds_alternative<IgnitionEvent::Never>(event)) return Ignition::Never{};
  if (const auto* other = std::get_if<IgnitionEvent::Other>(&event))
    return Message("its ignition event `" + other->word + "` is not known");
  if (std::holds_alternative<IgnitionEvent::Launch>(event)) return launch_rule(delay_s);
  const bool automatic = std::holds_alternative<IgnitionEvent::Automatic>(event);

  // A parallel stage only lights, at launch, when it is automatic and its carrier is the aft-most
  // axial stage, that is it rides on the pad stage.
  if (carriers[c]) {
    if (automatic && carriers[c] == aft_most) return launch_rule(delay_s);
    return Message("it lights at `" + file_word(m.ignition.event) +
                   "` in a parallel stage, which QEL Sim has no reading for");
  }
  if (automatic && aft_most == c) return launch_rule(delay_s);

  const auto below = stage_below(c, carriers);
  // With no axial stage aft, there is nothing below to wait on, so the motor never lights rather
  // than being refused.
  if (!below) return Ignition::Never{};
  const auto holds_no_motor = [&] {
    return Message("it lights at `" + file_word(m.ignition.event) + "` of the stage below, and stage " +
                   integer(*below) + " holds no motor");
  };

  if (std::holds_alternative<IgnitionEvent::Burnout>(event)) {
    // Already filled: `ignitions` handles stage *below, which is aft of c, before stage c.
    const FirstOut& entry = first_out[*below];
    if (!entry) return holds_no_motor();
    if (!*entry) return Message(entry->error());
    return Ignition::Burnout{motors[**entry].mount, delay_s};
  }

  // The ejection charge of the stage below; automatic above the pad means the same.
  const std::size_t first = first_in_stage(motors, *below);
  if (first == none) return holds_no_motor();
  // Over several mounts the first charge to fire is not known, so no single motor can be chosen.
  if (const std::size_t mounts = mounts_in_stage(motors, heads, *below); mounts > 1)
    return Message(mounts_message(*below, mounts));
  const OrkMotor& f = motors[first];
  if (!f.delay)
    return Message("it lights at the ejection charge of " + f.designation +
                   " in the stage below, which states no delay");
  // A zero-or-plugged delay is taken as plugged, as files mostly mean.
  const auto seconds = f.delay->seconds();
  // seconds() gives none for a plugged delay; the motor then waits on a charge that never fires.
  if (!seconds) return Ignition::Never{};
  QEL_TRY(ejection_s, checked_delay("ejection", *seconds));
  // The ignition and ejection delays add after the motor's burnout: 1 s after a 6 s charge gives
  // Burnout{mount, 7}.
  return Ignition::Burnout{f.mount, delay_s + ejection_s};
}

BurnoutTime burnout_time(const OrkMotor& m, const IgnitionOr& lit, std::span<const OrkMotor> motors,
                         std::span<const BurnoutTime> burnouts) {
  // A refused rule passes its message on, so motors waiting on this one report the cause.
  if (!lit) return Message(lit.error());
  double start_s = 0.0;
  if (const auto* at = std::get_if<Ignition::Time>(&lit->value)) {
    start_s = at->time_s;
  } else if (const auto* b = std::get_if<Ignition::Burnout>(&lit->value)) {
    // The awaited mount's first motor stands for it, as in `ignition`.
    const std::size_t j = first_in_mount(motors, b->mount);
    if (j == none) return Message(no_motor_in_mount(b->mount));
    if (!burnouts[j]) return Message(burnouts[j].error());
    // Waiting on a motor that never burns out means never lighting, so never burning out.
    if (!*burnouts[j]) return std::nullopt;
    // An entry not computed yet still holds its empty start value and reads as never burning out.
    start_s = **burnouts[j] + b->delay_s;
  } else if (!lit->is_launch()) {
    return std::nullopt;  // never lights
  }
  // Example: lit at 2.3 s with a 1.5 s curve burns out at 3.8 s.
  QEL_TRY(burn, burn_s(m));
  return start_s + burn;
}

// Marks every motor that can never light: those set to `never`, and, pass after pass, those
// lit by the burnout of a mount where no motor is left that may light.
std::vector<bool> never_lit(std::span<const OrkMotor> motors, std::span<const Ignition> ignitions) {
  // Motors that may still light are counted per mount head; a motor lit at a burnout is marked
  // once its awaited mount has no motor left, or no such mount exists.
  const std::size_t n = motors.size();
  const auto heads = mount_heads(motors);
  const auto awaited = awaited_motors(motors, ignitions);
  std::vector<bool> marked(n, false);
  std::vector<std::size_t> may_light(n, 0);  // per mount head: its motors not yet marked
  for (std::size_t i = 0; i < n; ++i) {
    marked[i] = std::holds_alternative<Ignition::Never>(ignitions[i].value);
    if (!marked[i]) ++may_light[heads[i]];
  }
  // Each pass that changes anything marks at least one more motor, so n passes are enough to reach
  // the end.
  for (std::size_t pass = 0; pass < n; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (marked[i] || !std::holds_alternative<Ignition::Burnout>(ignitions[i].value)) continue;
      // Still waiting: the awaited mount holds a motor that may light.
      if (awaited[i] != none && may_light[heads[awaited[i]]] != 0) continue;
      marked[i] = true;
      // Lowering its own mount's count lets motors waiting on this mount be marked later in this
      // pass or the next.
      --may_light[heads[i]];
      changed = true;
    }
    if (!changed) break;
  }
  return marked;
}

// The rules pair with motors by position, so the counts must match.
std::optional<std::string> count_mismatch(std::size_t motors, std::size_t ignitions) {
  if (motors == ignitions) return std::nullopt;
  return integer(static_cast<std::uint64_t>(ignitions)) + " ignitions were given for " +
         integer(static_cast<std::uint64_t>(motors)) + " motors";
}

// Ignition times after launch of the motors that may light, in passes as burnouts come known;
// a message when one of them waits on a motor whose time never comes known.
std::expected<std::vector<std::optional<double>>, std::string> ignition_times_s(
    std::span<const OrkMotor> motors, std::span<const Ignition> ignitions, const std::vector<bool>& never,
    const std::vector<double>& burns) {
  const std::size_t n = motors.size();
  const auto awaited = awaited_motors(motors, ignitions);
  std::vector<std::optional<double>> times(n);
  // Repeats until a pass sets no time, so motor order in the file does not matter.
  for (std::size_t pass = 0; pass < n; ++pass) {
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (times[i] || never[i]) continue;
      const auto& lit = ignitions[i].value;
      if (std::holds_alternative<Ignition::Launch>(lit)) {
        times[i] = 0.0;
      } else if (const auto* at = std::get_if<Ignition::Time>(&lit)) {
        times[i] = at->time_s;
      } else if (const auto* b = std::get_if<Ignition::Burnout>(&lit)) {
        const std::size_t j = awaited[i];
        if (j == none || !times[j]) continue;
        // The awaited mount's first motor gives the time: lit at 0 s with a 1.8 s burn and a 0.5 s
        // delay, this one lights at 2.3 s.
        times[i] = *times[j] + burns[j] + b->delay_s;
      } else {
        continue;
      }
      changed = true;
    }
    if (!changed) break;
  }
  // A motor left without a time waits, directly or through others, on one that never gets one,
  // such as two mounts each waiting on the other's burnout.
  for (std::size_t i = 0; i < n; ++i)
    if (!never[i] && !times[i]) return Message("a motor's ignition waits on one whose time is not known");
  return times;
}

// A separation at the ignition of stage b's motors, which must all light alike.
std::expected<StagingTrigger, std::string> lit_at(std::uint64_t b, std::string_view word, double delay_s,
                                                  std::span<const OrkMotor> motors,
                                                  std::span<const Ignition> ignitions) {
  const std::string at = "it separates at " + std::string(word) + "'s ignition";
  const std::size_t first = first_in_stage(motors, b);
  if (first == none) return Message(at + ", and stage " + integer(b) + " holds no motor");
  // Whole rules compare, kind and delay alike; a stage's motors lit differently give no single
  // moment.
  for (std::size_t j = first + 1; j < motors.size(); ++j)
    if (motors[j].stage == b && ignitions[j] != ignitions[first])
      return Message(at + ", and stage " + integer(b) + "'s motors light at different times");
  const auto& lit = ignitions[first].value;
  if (std::holds_alternative<Ignition::Launch>(lit)) return StagingTrigger::Time{delay_s};
  // The separation delay adds to the ignition time: Time{3} with a 1 s delay gives Time{4}.
  if (const auto* t = std::get_if<Ignition::Time>(&lit)) return StagingTrigger::Time{delay_s + t->time_s};
  if (const auto* bo = std::get_if<Ignition::Burnout>(&lit))
    return StagingTrigger::Burnout{bo->mount, delay_s + bo->delay_s};
  if (std::holds_alternative<Ignition::Never>(lit)) return Message(at + ", which never comes");
  return Message("a motor's ignition waits on one whose time is not known");
}

// These events fire at apogee or later, on the way down.
bool is_at_or_after_apogee(const SeparationEvent& e) {
  return std::holds_alternative<SeparationEvent::Apogee>(e.value) ||
         std::holds_alternative<SeparationEvent::AltitudeDescending>(e.value);
}

// A separation kept for the flight: the stage that comes off, its event and its optional delay.
struct Counted {
  std::uint64_t stage = 0;
  SeparationEvent event;
  std::optional<double> delay_s;
};

// The separations that count, in stage order from stage 1.
std::expected<std::vector<Counted>, std::string> counted_separations(
    std::string_view configuration_id, std::span<const OrkMotor> motors, const std::vector<bool>& never,
    std::span<const recovery::StageSeparation> separations, const Carriers& carriers) {
  std::vector<Counted> counted;
  // Stage 0 is the forward-most and has nothing forward of it to come off from, so it is skipped.
  for (std::uint64_t u = 1; u < carriers.size(); ++u) {
    const auto states_none = [&] { return Message("stage " + integer(u) + " states no separation event"); };
    const recovery::StageSeparation* record = nullptr;
    // The first record for a stage wins; a stage with none is refused.
    for (const auto& s : separations)
      if (s.stage == u) {
        record = &s;
        break;
      }
    if (!record) return states_none();
    const auto own = record->configurations.find(configuration_id);
    // A setting for this configuration takes the place of the stage's default one.
    const auto& setting = own != record->configurations.end() ? own->second : record->separation;
    if (!setting.event) return states_none();
    const auto& event = setting.event->value;
    if (std::holds_alternative<SeparationEvent::Never>(event)) continue;
    if (std::holds_alternative<SeparationEvent::Burnout>(event) ||
        std::holds_alternative<SeparationEvent::Ejection>(event)) {
      bool holds = false, lights = false;
      for (std::size_t j = 0; j < motors.size(); ++j)
        if (motors[j].stage == u) {
          holds = true;
          lights = lights || !never[j];
        }
      // A stage whose motors all never light has no burnout to separate at.
      if (!lights && (holds || carriers[u])) continue;
    }
    counted.push_back({u, *setting.event, setting.delay_s});
  }
  return counted;
}

}  // namespace

std::vector<IgnitionOr> ignitions(const std::vector<OrkMotor>& motors, const Carriers& carriers) {
  const std::size_t n = motors.size();
  // Every entry is set below, since each motor's stage either is in range and gets walked, or is
  // refused here.
  std::vector<IgnitionOr> result(n);  // each set below: by its stage, or refused for a stage not held
  std::vector<BurnoutTime> burnouts(n, std::nullopt);
  std::vector<FirstOut> first_out(carriers.size());
  for (std::size_t i = 0; i < n; ++i)
    if (motors[i].stage >= carriers.size()) {
      result[i] =
          Message("it sits in stage " + integer(motors[i].stage) + ", which the design does not have");
      // The same message as its burnout, so stages above waiting on it are refused with this
      // cause.
      burnouts[i] = Message(result[i].error());
    }
  const auto aft_most = aft_most_axial(carriers);
  const auto heads = mount_heads(motors);

  // Aft to top, so that a stage's ignitions can look down to the stages below it.
  for (std::uint64_t s = carriers.size(); s-- > 0;) {
    std::size_t first = none;
    bool one_mount = true;
    for (std::size_t i = 0; i < n; ++i) {
      if (motors[i].stage != s) continue;
      result[i] = ignition(motors[i], motors, heads, carriers, aft_most, first_out);
      burnouts[i] = burnout_time(motors[i], result[i], motors, burnouts);
      // Within the stage, burnouts of motors earlier in file order are already known when a later
      // one waits on them.
      if (first == none) first = i;
      one_mount = one_mount && motors[i].mount == motors[first].mount;
    }
    if (first == none) continue;
    if (one_mount) {
      // In one mount, the mount's first motor answers for the stage.
      first_out[s] = first;
      continue;
    }
    // Over several mounts, the motor that burns out first; an earlier motor wins a tie.
    std::size_t best = none;
    for (std::size_t i = first; i < n; ++i) {
      if (motors[i].stage != s) continue;
      if (!burnouts[i]) {
        first_out[s] = Message(burnouts[i].error());
        break;
      }
      if (*burnouts[i] && (best == none || **burnouts[i] < **burnouts[best])) best = i;
    }
    // When no motor of the stage burns out, the first one stands in, and waiting on it then never
    // lights.
    if (!first_out[s]) first_out[s] = best == none ? first : best;
  }
  return result;
}

// Each motor marked by `never_lit` is set to never; the rest are kept as given.
std::expected<std::vector<Ignition>, std::string> never_when_waiting_on_never(
    const std::vector<OrkMotor>& motors, std::vector<Ignition> ignitions) {
  if (auto mismatch = count_mismatch(motors.size(), ignitions.size())) return Message(std::move(*mismatch));
  const auto never = never_lit(motors, ignitions);
  bool any_lights = false;
  for (std::size_t i = 0; i < ignitions.size(); ++i) {
    if (never[i])
      ignitions[i] = Ignition::Never{};
    else
      any_lights = true;
  }
  // With every motor never lighting the flight has nothing to launch on, so it is refused.
  if (!any_lights) return Message("no motor of it ever lights, so the rocket would not leave the pad");
  return ignitions;
}

std::expected<std::vector<Staging>, std::string> staging(
    std::string_view configuration_id, const std::vector<OrkMotor>& motors,
    const std::vector<Ignition>& ignitions, const std::vector<recovery::StageSeparation>& separations,
    const Carriers& carriers) {
  if (auto mismatch = count_mismatch(motors.size(), ignitions.size())) return Message(std::move(*mismatch));
  const auto never = never_lit(motors, ignitions);
  const auto heads = mount_heads(motors);
  QEL_TRY(counted, counted_separations(configuration_id, motors, never, separations, carriers));

  std::vector<Staging> result;
  // No separation counts: the flight has no staging.
  if (counted.empty()) return result;
  for (const Counted& c : counted) {
    // Only the first separation at or after apogee found decides, either way.
    if (!is_at_or_after_apogee(c.event)) continue;
    // One separation at or after apogee is the recovery's; the flight has none to fly.
    if (counted.size() == 1) return result;
    return Message(integer(static_cast<std::uint64_t>(counted.size())) + " stages separate, stage " +
                   integer(c.stage) +
                   " at or after apogee, and QEL Sim flies more than one separation only under power");
  }

  // Burn and ignition times do not depend on the separation; their messages come where the
  // first separation needs them.
  std::expected<std::vector<double>, std::string> burns{std::in_place};
  for (const OrkMotor& m : motors) {
    auto b = burn_s(m);
    if (!b) {
      burns = Message(b.error());
      break;
    }
    burns->push_back(*b);
  }
  std::expected<std::vector<std::optional<double>>, std::string> times =
      burns ? ignition_times_s(motors, ignitions, never, *burns) : Message(burns.error());

  // Walks from the aft-most counted stage forward, so the separations come out in firing order.
  for (auto it = counted.rbegin(); it != counted.rend(); ++it) {
    const std::uint64_t s = it->stage;
    const auto& e = it->event.value;
    const std::string stage_s = "stage " + integer(s);
    if (carriers[s] && std::holds_alternative<SeparationEvent::UpperIgnition>(e))
      return Message(stage_s +
                     ", a parallel stage, separates at `upperignition`, which QEL Sim has no reading for");
    // A separation without a delay fires at its event.
    QEL_TRY(d, checked_delay("separation", it->delay_s.value_or(0.0)));
    if (!burns) return Message(burns.error());
    if (!times) return Message(times.error());
    const std::vector<double>& burn = *burns;
    const std::vector<std::optional<double>>& t = *times;

    std::expected<StagingTrigger, std::string> trigger = std::visit(
        Overloaded{
            [&](const SeparationEvent::Launch&) -> std::expected<StagingTrigger, std::string> {
              return StagingTrigger::Time{d};
            },
            [&](const SeparationEvent::Ignition&) -> std::expected<StagingTrigger, std::string> {
              return lit_at(s, "its own motor", d, motors, ignitions);
            },
            [&](const SeparationEvent::UpperIgnition&) -> std::expected<StagingTrigger, std::string> {
              // The stage above is s - 1, one index forward.
              return lit_at(s - 1, "the stage above", d, motors, ignitions);
            },
            [&](const SeparationEvent::Burnout&) -> std::expected<StagingTrigger, std::string> {
              const std::size_t first = first_in_stage(motors, s);
              if (first == none) return Message(stage_s + " separates at its own motor, and holds none");
              // Of the stage's lit motors, the one ending first, by ignition time plus burn, gives
              // the burnout; an earlier motor wins a tie.
              std::size_t best = none;
              for (std::size_t j = first; j < motors.size(); ++j)
                if (motors[j].stage == s && t[j] && (best == none || *t[j] + burn[j] < *t[best] + burn[best]))
                  best = j;
              if (best == none) return Message(stage_s + " separates at its own motor, and none lights");
              return StagingTrigger::Burnout{motors[best].mount, d};
            },
            [&](const SeparationEvent::Ejection&) -> std::expected<StagingTrigger, std::string> {
              if (const std::size_t mounts = mounts_in_stage(motors, heads, s); mounts > 1)
                return Message(mounts_message(s, mounts));
              const std::size_t first = first_in_stage(motors, s);
              if (first == none) return Message(stage_s + " separates at its own motor, and holds none");
              const OrkMotor& f = motors[first];
              // A motor with no delay and one with a plugged delay are both refused here.
              const auto seconds = f.delay ? f.delay->seconds() : std::nullopt;
              if (!seconds)
                return Message(stage_s + " separates at the ejection charge of " + f.designation +
                               ", which has none (plugged, or no delay given)");
              QEL_TRY(ejection_s, checked_delay("ejection", *seconds));
              return StagingTrigger::Burnout{f.mount, d + ejection_s};
            },
            [&](const SeparationEvent::AltitudeAscending&) -> std::expected<StagingTrigger, std::string> {
              return Message(stage_s +
                             " separates at a height on the way up, which QEL Sim has no trigger for");
            },
            [&](const auto&) -> std::expected<StagingTrigger, std::string> {
              return Message(stage_s + " separates at `" + file_word(it->event) +
                             "`, which QEL Sim has no trigger for");
            },
        },
        e);
    if (!trigger) return Message(std::move(trigger).error());

    double at_s = 0.0;
    if (const auto* timed = std::get_if<StagingTrigger::Time>(&trigger->value)) {
      at_s = timed->time_s;
    } else {
      // Any trigger not timed is a burnout: its mount's first motor lit at t[j], ending at t[j] +
      // burn[j], plus the delay.
      const auto& b = std::get<StagingTrigger::Burnout>(trigger->value);
      const std::size_t j = first_in_mount(motors, b.mount);
      if (j == none) return Message(no_motor_in_mount(b.mount));
      if (!t[j]) return Message(stage_s + " separates at a motor that never lights");
      at_s = b.delay_s + *t[j] + burn[j];
    }

    bool under_power = false;
    // Under power means some motor forward of this stage is lit and still burning at that moment;
    // the end time itself does not count.
    for (std::size_t j = 0; j < motors.size(); ++j)
      under_power = under_power || (motors[j].stage < s && t[j] && at_s < *t[j] + burn[j]);
    // Alone, a separation may fire unpowered; beside another one it may not.
    if (!under_power && counted.size() > 1)
      return Message(
          stage_s + " separates at " + plain(at_s) +
          " s with no motor ahead of it left to burn, beside another separation, and QEL Sim flies "
          "more than one separation only under power");

    // Only a stage's own motor, already lit, may still burn when it comes off at a burnout
    // under power: the burnout was that of another of its motors.
    const bool at_burnout = std::holds_alternative<SeparationEvent::Burnout>(e);
    bool drops_burning = false;
    for (std::size_t k = 0; k < motors.size(); ++k) {
      if (motors[k].stage < s || !t[k]) continue;
      const double end_s = *t[k] + burn[k];
      if (!(at_s < end_s)) continue;
      if (!(under_power && at_burnout && motors[k].stage == s && *t[k] < at_s))
        return Message(stage_s + " separates at " + plain(at_s) + " s, while " + motors[k].designation +
                       " behind it burns until " + plain(end_s) + " s");
      drops_burning = true;
    }
    // A separation at 0 s or earlier would fire on the pad, which the flight does not do.
    if (at_s <= 0.0)
      return Message(stage_s +
                     " separates at launch, on the pad, where QEL Sim's flight fires no separation");
    // Each pushed stage is aft of this one and must come off no later, since it still holds this
    // stage until then.
    if (!result.empty() && result.back().time_s > at_s)
      return Message(stage_s + " separates at " + plain(at_s) + " s, before stage " +
                     integer(result.back().after_stage + 1) + " behind it does at " +
                     plain(result.back().time_s) + " s, while that stage still holds it");
    // Recorded by the stage just forward of the one coming off; the order check above reads that
    // back as after_stage + 1.
    result.push_back(Staging{s - 1, std::move(*trigger), at_s, drops_burning});
  }
  return result;
}

}  // namespace qel_io::ork::staging
