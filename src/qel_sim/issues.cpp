/*
 * Turns a finished flight into warnings about known model limits that may bias its results. Each
 * *_issue_warnings function looks at one source: the part layout, the separated bodies, the mass
 * samples, the pods, each vehicle's supersonic body model, or the wind's direction turns. Each
 * returns warnings that name the parts involved. flight_issue_warnings runs them in a fixed order
 * and concatenates what they return, and every one returns nothing when the flight has no peak
 * Mach. A warning holds only its issue, the peak and optional parts or detail; message() builds
 * the text later from the issue's table row, its sentence and that detail.
 */
#include "qel_sim/issues.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>

#include "qel_core/angles.hpp"
#include "qel_design/fins.hpp"
#include "qel_design/parts.hpp"
#include "qel_design/shapes.hpp"
#include "qel_sim/fill.hpp"
#include "qel_text/number.hpp"

namespace qel_sim::issues {

namespace {

using fill::fill;
using qel_aero::model::SupersonicFallback;
using qel_design::tree::Layout;
using qel_design::tree::PlacedComponent;
using qel_text::number::fixed;
using qel_text::number::plain;

using qel_core::angles::degrees_per_radian;

// How a warning's sentence ends: with the flight's top speed (A) or without (B).
enum class Form { A, B };

// One table entry per issue: the identifier returned by name(), the tracker number that message()
// and url() print, a category word, and whether the message appends the flight's peak Mach.
struct IssueRow {
  std::string_view name;
  std::uint32_t number;
  std::string_view kind;
  Form form;
};

// row() indexes this array by the enum's integer value, so the entries must stay in KnownIssue's
// declared order and their count must equal known_issue_count.
constexpr std::array<IssueRow, known_issue_count> rows{{
    {"transonic_nose_drag", 67, "drag", Form::A},
    {"base_drag", 68, "drag", Form::A},
    {"sharp_fin_drag", 70, "drag", Form::A},
    {"steep_boattail_drag", 72, "drag", Form::A},
    {"supersonic_pressure_drag", 222, "drag", Form::A},
    {"radius_step_fallback", 87, "stability", Form::A},
    {"long_lip_fallback", 120, "stability", Form::A},
    {"steep_tip_fallback", 121, "stability", Form::A},
    {"margin_reads_high", 172, "stability", Form::B},
    {"forward_swept_fin_slope", 64, "stability", Form::A},
    {"subsonic_boattail_drag", 73, "drag", Form::B},
    {"fin_sets_at_one_station", 325, "stability", Form::B},
    {"turbulent_friction", 18, "drag", Form::B},
    {"freeform_fin_center_of_pressure", 326, "stability", Form::B},
    {"booster_airframe_drag", 179, "drag", Form::B},
    {"drag_free_separated_part", 354, "drag", Form::B},
    {"off_axis_center_of_gravity", 219, "flight", Form::B},
    {"single_pod_moment", 213, "flight", Form::B},
    {"body_damping_station", 106, "flight", Form::A},
    {"near_calm_wind_direction", 8, "flight", Form::B},
}};

const IssueRow& row(KnownIssue issue) { return rows[static_cast<std::size_t>(issue)]; }

// Above a threshold, a Mach number that is not a number included.
bool past(double mach, double threshold) { return !(mach <= threshold); }

// Thresholds of the drag and stability models the warnings name.
constexpr double transonic_mach = 0.8;
// Base drag reads high only up to this Mach; past it, BaseDrag's sentence adds the supersonic
// clause.
constexpr double supersonic_drag_mach = 1.2;
// Past this peak Mach the body fallback and body-station warnings apply, and flight_issue_warnings
// asks the model for its fallback only then.
constexpr double shock_expansion_mach = 1.2;
constexpr double supersonic_base_drag_low_mach = 1.5;
// Compared against boattail_angle_rad's atan2 result, so it is in radians.
constexpr double steep_boattail_rad = 0.17453292519943295;       // 10°
// A narrowing transition past this angle gets the subsonic boattail warning; the degree value
// below is only for the sentence.
constexpr double base_share_boattail_rad = 0.16514867741462683;  // 9.462322208025617°
constexpr double base_share_boattail_deg = 9.462322208025617;
// A body whose stations are all covered has a join that ends this far above its start Mach, e.g. a
// start of 1.1 gives "from Mach 1.10 to 1.40".
constexpr double join_width_mach = 0.3;
// A wind level at or below this speed counts as near calm.
constexpr double calm_wind_m_s = 1.5;
// Largest radial center-of-gravity offset, in metres, still taken as on the axis.
constexpr double centered_m = 1e-9;
// A shared station is flagged only when its sets hold more fins than this between them.
constexpr std::uint32_t fins_counted_alone = 4;

// Appended to each drag sentence to say which way the results lean.
constexpr std::string_view consequence =
    "so the apogee, the top speed and the drift read low, and the flutter margin and the largest dynamic "
    "pressure look better than they are";

// Leaves detail empty; only detailed() sets it.
IssueWarning warning(KnownIssue issue, const Peak& max_mach, std::vector<std::string> parts = {}) {
  IssueWarning w;
  w.issue = issue;
  w.max_mach = max_mach;
  w.parts = std::move(parts);
  return w;
}

IssueWarning detailed(KnownIssue issue, const Peak& max_mach, std::vector<std::string> parts,
                      IssueDetail detail) {
  IssueWarning w = warning(issue, max_mach, std::move(parts));
  w.detail.emplace(std::move(detail));
  return w;
}

// The list of ids, or nothing when it is empty.
void add_named(std::vector<IssueWarning>& out, KnownIssue issue, const Peak& max_mach,
               std::vector<std::string>& ids) {
  // ids is moved from, so callers must not read it afterwards.
  if (!ids.empty()) out.push_back(warning(issue, max_mach, std::move(ids)));
}

// Conical and ogive noses always count. A power series counts above exponent 0.75, and a parabolic
// series counts below parameter 0.5. The negated comparisons make a NaN exponent or parameter
// count too. Every other shape does not count.
bool cone_like(const qel_design::shapes::NoseShape& shape) {
  namespace shapes = qel_design::shapes;
  const auto& v = shape.variant();
  if (std::holds_alternative<shapes::Conical>(v) || std::holds_alternative<shapes::Ogive>(v)) return true;
  if (const auto* p = std::get_if<shapes::PowerSeries>(&v)) return !(p->exponent <= 0.75);
  if (const auto* p = std::get_if<shapes::ParabolicSeries>(&v)) return !(p->parameter >= 0.5);
  return false;
}

// The half-angle of a narrowing transition of non-zero length; none for any other part.
std::optional<double> boattail_angle_rad(const PlacedComponent& c) {
  const auto* t = c.part.as<qel_design::parts::Transition>();
  // Widening transitions, equal radii and zero length give none. E.g. fore 0.05 m, aft 0.03 m,
  // length 0.1 m gives atan2(0.02, 0.1) ≈ 0.197 rad ≈ 11.3°, past both boattail thresholds.
  if (!t || !(t->fore_radius_m > t->aft_radius_m) || t->length_m == 0) return std::nullopt;
  return std::atan2(t->fore_radius_m - t->aft_radius_m, t->length_m);
}

bool sweeps_forward(const qel_design::fins::FinPlanform& planform) {
  namespace fins = qel_design::fins;
  // A negative or NaN sweep counts as forward.
  if (const auto* t = std::get_if<fins::Trapezoidal>(&planform.variant())) return !(t->sweep_m >= 0);
  if (const auto* f = std::get_if<fins::Freeform>(&planform.variant())) {
    const auto& p = f->points_m;
    // A freeform outline sweeps forward when any point has a negative first coordinate, or when a
    // step to the next point rises in the second coordinate while falling in the first.
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (p[i][0] < 0) return true;
      if (i + 1 < p.size() && p[i + 1][1] > p[i][1] && p[i + 1][0] < p[i][0]) return true;
    }
  }
  return false;
}

bool freeform(const qel_design::fins::FinSet& fins) {
  return std::holds_alternative<qel_design::fins::Freeform>(fins.planform.variant());
}

// "{}" for the joins of a body-station warning.
std::string joins_text(const IssueDetail* detail) {
  const auto* joins = detail ? detail->as<IssueDetail::SupersonicJoins>() : nullptr;
  // Without a SupersonicJoins detail, or with an empty list, the sentence says "inside the join".
  if (!joins || joins->joins.empty()) return "inside the join";
  const auto& list = joins->joins;
  // A lone join on the launch stack prints just its span, without the vehicle's name.
  if (list.size() == 1 && list[0].vehicle == 0) return list[0].span();
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Separators give "A and B" for two joins and "A, B and C" for three.
    if (i > 0) out += i + 1 == list.size() ? " and " : ", ";
    out += fill("{} on {}", {list[i].span(), list[i].vehicle_name()});
  }
  return out;
}

// The first turn's heights, speeds and directions, and how many more there are.
std::pair<std::string, std::string> turns_text(const IssueDetail* detail) {
  const auto* turns = detail ? detail->as<IssueDetail::DirectionTurns>() : nullptr;
  // Without turns the sentence names a generic span and adds no count.
  if (!turns || turns->turns.empty()) return {"a span of the wind's table", ""};
  const auto& first = turns->turns.front();
  std::string span =
      fill("{:.0} to {:.0} m above sea level, from {:.1} m/s at {:.0}\u00b0 to {:.1} m/s at {:.0}\u00b0",
           {fixed(first.lower.height_msl_m, 0), fixed(first.upper.height_msl_m, 0),
            fixed(first.lower.speed_m_s, 1), fixed(first.lower.direction_from_rad * degrees_per_radian, 0),
            fixed(first.upper.speed_m_s, 1), fixed(first.upper.direction_from_rad * degrees_per_radian, 0)});
  // turns is non-empty here, so this cannot wrap; it counts the turns after the first one shown.
  const std::size_t more = turns->turns.size() - 1;
  std::string rest = more == 0 ? std::string()
                     : more == 1
                         ? std::string(" (and one more span)")
                         : fill(" (and {} more spans)", {qel_text::number::integer(std::uint64_t{more})});
  return {std::move(span), std::move(rest)};
}

std::string fallback_sentence(std::string_view cause) {
  return fill(
      "{} takes the whole body off the shock-expansion method from Mach {}, so slender-body theory puts the "
      "center of pressure aft there and the margin reads high",
      {cause, plain(shock_expansion_mach)});
}

// The sentence of the warning's issue, without its number, speed and page.
std::string sentence(const IssueWarning& w) {
  const IssueDetail* detail = w.detail ? &*w.detail : nullptr;
  // Every case returns; the trailing empty string is reached only by a value outside the enum.
  switch (w.issue) {
    case KnownIssue::TransonicNoseDrag:
      return fill(
          "a cone-like nose's or shoulder's pressure drag reads high from Mach {} (about twice a measured "
          "cone's at Mach 0.85, still +15% at 1.5), {}",
          {plain(transonic_mach), consequence});
    case KnownIssue::BaseDrag: {
      std::string s =
          fill("base drag reads high from Mach {} to {} (0.225 against a measured 0.156 at Mach 0.9), {}",
               {plain(transonic_mach), plain(supersonic_drag_mach), consequence});
      // The supersonic clause is added only when the peak is past Mach 1.2; a NaN peak also adds
      // it, by past().
      if (past(w.max_mach.value, supersonic_drag_mach)) {
        s += fill(
            "; from Mach {} it reads low (17% at Mach 2), so the apogee and the top speed there read high",
            {plain(supersonic_base_drag_low_mach)});
      }
      return s;
    }
    case KnownIssue::SharpFinDrag:
      return fill(
          "QEL Sim has no sharp-edged (double-wedge) fin section, and drawn as an airfoil such a fin's drag "
          "reads high faster than sound: if these fins are sharp, {}",
          {consequence});
    case KnownIssue::SteepBoattailDrag:
      return fill(
          "a boattail steeper than {:.0}\u00b0 drags high faster than sound (+26% to +54% at 16\u00b0), {}",
          {fixed(10, 0), consequence});
    case KnownIssue::SupersonicPressureDrag:
      return fill(
          "supersonic pressure drag on an ogive nose or airfoil fins is about twice OpenRocket's, and which "
          "is "
          "right is unresolved: if QEL Sim's drag is high, {}",
          {consequence});
    case KnownIssue::RadiusStepFallback:
      return fallback_sentence("a step in radius");
    case KnownIssue::LongLipFallback:
      return fallback_sentence("a lip longer than its boattail's drop in diameter");
    case KnownIssue::SteepTipFallback:
      return fallback_sentence("a pointed tip steeper than the cone tables' 30\u00b0");
    case KnownIssue::MarginReadsHigh:
      return fill(
          "the static margin read up to {} calibres higher than OpenRocket's on four private designs, for a "
          "reason not yet found, so this flight's margin may read high by as much",
          {plain(0.1108)});
    case KnownIssue::ForwardSweptFinSlope:
      return fill(
          "a fin whose leading edge sweeps forward takes a normal-force slope that rises by up to 7.7% past "
          "Mach {}, where it should fall, so faster than Mach {} the center of pressure may sit aft and the "
          "margin read high",
          {plain(1.2), plain(1)});
    case KnownIssue::SubsonicBoattailDrag:
      return fill(
          "below Mach {} a boattail steeper than {:.1}\u00b0 takes a share of base drag by a rule that read "
          "from "
          "\u221240.8% to +41.7% on measured 16\u00b0 boattails; where its drag reads high, {}",
          {plain(transonic_mach), fixed(base_share_boattail_deg, 1), consequence});
    case KnownIssue::FinSetsAtOneStation:
      return fill(
          "fin sets that share a station, more than {} fins between them, are each counted alone for "
          "fin\u2013fin interference, where OpenRocket counts them together (about {} calibres of margin on "
          "its pods example), so the margin may read high",
          {plain(fins_counted_alone), plain(0.029)});
    case KnownIssue::TurbulentFriction:
      return fill(
          "skin friction is taken as fully turbulent, but on a smooth surface the flow stays laminar near "
          "the "
          "nose, where friction is lower: QEL Sim's drag reads high by {}% on RocketPy's Calisto at Mach "
          "0.3; "
          "if this surface is that smooth, the drag reads high, {}",
          {plain(3.6), consequence});
    case KnownIssue::FreeformFinCenterOfPressure:
      return fill(
          "a kinked freeform fin's center of pressure sat 1.6 mm aft of OpenRocket's (about {} calibres of "
          "margin on its pods example) and other freeform outlines are unprobed, so the margin may read high",
          {plain(0.047)});
    case KnownIssue::BoosterAirframeDrag:
      return "a booster dropped at a separation flies on as a point with only its devices' drag, where a "
             "real "
             "one first coasts nose-first on its airframe's drag: tumbling side-on from the split, as QEL "
             "Sim "
             "tumbles a .ork file's booster, the booster's peak and drift likely read short (with nothing "
             "open "
             "at the split, see #354); its flight is not validated";
    case KnownIssue::DragFreeSeparatedPart:
      return "a separated part flies on as a point with only its open devices' drag, so it has no drag at "
             "all "
             "until its first device opens, where a real one has its airframe's: falling, it likely lands "
             "early "
             "and the wind carries it less far than it would, so its drift likely reads short; climbing, its "
             "peak reads high";
    case KnownIssue::OffAxisCenterOfGravity: {
      // Falls back to "a distance" when the warning carries no CenterOfGravityOffset detail.
      const auto* offset = detail ? detail->as<IssueDetail::CenterOfGravityOffset>() : nullptr;
      return fill(
          "the center of gravity sits {} off the rocket's axis, as an off-axis lug, rail button, pod or mass "
          "puts it: QEL Sim flies the moment the thrust makes about it, OpenRocket's flights don't, and no "
          "reference measures which is right. The moment turns with the offset's side, so against a wind or "
          "a "
          "tilted rail the apogee and the drift may read low or high, and nothing measures by how much",
          {offset ? millimeters(offset->offset_m) : std::string("a distance")});
    }
    case KnownIssue::SinglePodMoment:
      return "a single pod off the axis has its drag and normal force applied on the rocket's axis, so the "
             "trim its drag makes and the roll its normal force makes are left out. Which way the flight "
             "moves "
             "depends on where the pod faces against the wind and the rail's tilt: the drift may read short "
             "and the apogee low, or the reverse, and nothing measures by how much";
    case KnownIssue::BodyDampingStation:
      return fill(
          "where the shock-expansion method joins slender-body theory, {}, a body part's pitch and yaw "
          "damping "
          "is sampled at a station away from its own center of pressure (4.7 calibres apart at Mach 1.3 on a "
          "54 mm test rocket). The static and flight margins don't use the station, but the apogee and the "
          "drift may lean either way, and nothing bounds by how much",
          {joins_text(detail)});
    case KnownIssue::NearCalmWindDirection: {
      const auto [span, more] = turns_text(detail);
      return fill(
          "the wind's direction is interpolated across {}{}, where a level is near calm (at most {} m/s, "
          "light "
          "air, whose direction a vane doesn't show): its reported direction means little, yet it swings the "
          "wind across the path. Where the other levels share one direction, the swing turns part of the "
          "wind "
          "off it, so the drift likely reads short; where they turn, it may read long. So the drift and the "
          "apogee may read short or long, and nothing measures by how much",
          {span, more, plain(calm_wind_m_s)});
    }
  }
  return {};
}

}  // namespace

// Each lookup reads the issue's row in the table above.
std::string_view name(KnownIssue issue) { return row(issue).name; }
std::uint32_t number(KnownIssue issue) { return row(issue).number; }
std::string_view kind(KnownIssue issue) { return row(issue).kind; }

// The base address joined to the issue's tracker number with a slash.
std::string url(KnownIssue issue) {
  std::string out(tracker_issues_url);
  out += '/';
  out += qel_text::number::integer(row(issue).number);
  return out;
}

std::string SupersonicJoin::vehicle_name() const {
  // Vehicle 0 is the launch stack, 1 the sustainer after the first separation; from 2 on the index
  // is printed.
  if (vehicle == 0) return "the launch stack";
  if (vehicle == 1) return "the sustainer after the first separation";
  return "the sustainer after separation " + qel_text::number::integer(std::uint64_t{vehicle});
}

std::string SupersonicJoin::span() const {
  // Without an end Mach the join stays open above its start.
  if (join_end_mach)
    return fill("from Mach {:.2} to {:.2}", {fixed(join_start_mach, 2), fixed(*join_end_mach, 2)});
  return fill("at every speed past Mach {:.2}", {fixed(join_start_mach, 2)});
}

std::string IssueWarning::message() const {
  const std::string n = qel_text::number::integer(number());
  // Form A adds the peak Mach to two decimals and its time to one; Form B gives only the sentence
  // and the address.
  if (row(issue).form == Form::A) {
    return fill("issue #{}: {}; this flight reaches Mach {:.2} at {:.1} s ({})",
                {n, sentence(*this), fixed(max_mach.value, 2), fixed(max_mach.time_s, 1), url(issue)});
  }
  return fill("issue #{}: {} ({})", {n, sentence(*this), url(issue)});
}

std::string millimeters(double length_m) {
  // Non-finite lengths read as unknown, and anything below 0.001 mm, negatives included, prints as
  // "under 0.001 mm".
  const double mm = 1000 * length_m;
  if (!std::isfinite(mm)) return "an unknown distance";
  if (mm < 0.001) return "under 0.001 mm";
  return fixed(mm, 3) + " mm";
}

// Takes the maximum over the main flight's event and final samples and over each body and released
// part's start, event and final samples. final_sample is always seen, so the result is never left
// at −∞ unless that sample itself is −∞.
double highest_height_m(const flight::FlightResult& result) {
  double highest = -std::numeric_limits<double>::infinity();
  // A height that is not a number makes the answer one.
  const auto see = [&highest](double h) {
    // Once a NaN is seen it stays, so one NaN height makes the whole result NaN.
    if (std::isnan(highest)) return;
    highest = std::isnan(h) ? h : std::max(highest, h);
  };
  for (const auto& e : result.events) see(e.sample.height_above_ground_m);
  see(result.final_sample.height_above_ground_m);
  for (const auto* bodies : {&result.bodies, &result.released}) {
    for (const auto& b : *bodies) {
      see(b.start_sample.height_above_ground_m);
      for (const auto& e : b.events) see(e.sample.height_above_ground_m);
      see(b.final_sample.height_above_ground_m);
    }
  }
  return highest;
}

std::vector<IssueWarning> layout_issue_warnings(const Layout& layout, const std::optional<Peak>& max_mach) {
  std::vector<IssueWarning> out;
  if (!max_mach) return out;
  std::vector<std::string> cone_like_ids, pressure_ids, airfoil_ids, steep_ids, boattail_ids;
  for (const PlacedComponent& c : layout.components) {
    if (const auto* nose = c.part.as<qel_design::parts::NoseCone>()) {
      if (cone_like(nose->shape)) cone_like_ids.push_back(c.id);
      if (std::holds_alternative<qel_design::shapes::Ogive>(nose->shape.variant()))
        pressure_ids.push_back(c.id);
    } else if (const auto* t = c.part.as<qel_design::parts::Transition>()) {
      // A widening transition is a shoulder and may count as cone-like; only narrowing ones reach
      // the boattail checks.
      if (t->aft_radius_m > t->fore_radius_m && cone_like(t->shape)) cone_like_ids.push_back(c.id);
      if (const auto angle = boattail_angle_rad(c)) {
        // Both thresholds use past(), so a NaN angle could not reach here; atan2 of finite radii
        // is finite.
        if (past(*angle, steep_boattail_rad)) steep_ids.push_back(c.id);
        if (past(*angle, base_share_boattail_rad)) boattail_ids.push_back(c.id);
      }
    } else if (const auto* fins = c.part.as<qel_design::fins::FinSet>()) {
      if (fins->cross_section == qel_design::fins::FinCrossSection::Airfoil) {
        pressure_ids.push_back(c.id);
        airfoil_ids.push_back(c.id);
      }
    }
  }
  const Peak& peak = *max_mach;
  // Push order sets the order of the warnings. BaseDrag needs no parts, so it is added whenever
  // the peak passes Mach 0.8.
  if (past(peak.value, transonic_mach)) {
    add_named(out, KnownIssue::TransonicNoseDrag, peak, cone_like_ids);
    out.push_back(warning(KnownIssue::BaseDrag, peak));
  }
  // The supersonic drag issues need the peak past Mach 1.
  if (past(peak.value, 1)) {
    add_named(out, KnownIssue::SharpFinDrag, peak, airfoil_ids);
    add_named(out, KnownIssue::SteepBoattailDrag, peak, steep_ids);
    add_named(out, KnownIssue::SupersonicPressureDrag, peak, pressure_ids);
  }
  // The subsonic boattail warning does not depend on the peak's value.
  add_named(out, KnownIssue::SubsonicBoattailDrag, peak, boattail_ids);
  return out;
}

std::vector<IssueWarning> friction_issue_warnings(const std::optional<Peak>& max_mach) {
  if (!max_mach) return {};
  return {warning(KnownIssue::TurbulentFriction, *max_mach)};
}

std::vector<IssueWarning> separated_part_issue_warnings(const flight::FlightResult& result,
                                                        const std::optional<Peak>& max_mach) {
  std::vector<IssueWarning> out;
  if (!max_mach) return out;
  const auto& bodies = result.bodies;
  // A piece of the nose stage keeps stage 0; anything else is a booster.
  if (std::any_of(bodies.begin(), bodies.end(), [](const auto& b) { return b.stages.first != 0; })) {
    out.push_back(warning(KnownIssue::BoosterAirframeDrag, *max_mach));
  }
  // A body is drag-free if it has no recovery drag area at its start or at any event at the same
  // instant.
  const auto drag_free = [](const recovery::BodyFlight& b) {
    if (b.start_sample.recovery_drag_area_m2 > 0) return false;
    for (const auto& e : b.events) {
      // Reading stops at the first event later than the start, so devices that open afterwards are
      // ignored.
      if (!(e.sample.time_s <= b.start_sample.time_s)) break;
      if (e.sample.recovery_drag_area_m2 > 0) return false;
    }
    return true;
  };
  if (std::any_of(bodies.begin(), bodies.end(), drag_free)) {
    out.push_back(warning(KnownIssue::DragFreeSeparatedPart, *max_mach));
  }
  return out;
}

std::vector<IssueWarning> layout_stability_issue_warnings(const Layout& layout,
                                                          const std::optional<Peak>& max_mach) {
  std::vector<IssueWarning> out;
  if (!max_mach) return out;
  const auto& components = layout.components;
  std::vector<std::size_t> fin_sets;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (components[i].part.as<qel_design::fins::FinSet>()) fin_sets.push_back(i);
  }
  const auto fins_of = [&](std::size_t i) { return components[i].part.as<qel_design::fins::FinSet>(); };

  std::vector<std::string> forward, crowded, freeform_ids;
  for (std::size_t f : fin_sets) {
    const PlacedComponent& c = components[f];
    if (sweeps_forward(fins_of(f)->planform)) forward.push_back(c.id);
    if (freeform(*fins_of(f))) freeform_ids.push_back(c.id);
    // The fins on this set's stage, in its pod set (or in none), whose extents meet it.
    const std::optional<std::size_t> pod = layout.pod_set_of(f);
    const double fore = c.station_m;
    const double aft = c.station_m + c.length_m;
    std::uint64_t count = 0;
    bool others = false;
    for (std::size_t g : fin_sets) {
      const PlacedComponent& o = components[g];
      if (o.stage != c.stage || layout.pod_set_of(g) != pod) continue;
      // Extents that merely touch still meet.
      if (!(o.station_m <= aft && o.station_m + o.length_m >= fore)) continue;
      count += fins_of(g)->count;
      // The set always meets itself, so others records whether a second set was found.
      others = others || g != f;
    }
    // E.g. two sets of 3 fins at one station give count 6 > 4 and both are listed. A lone set of 8
    // fins is not, since others stays false.
    if (others && count > fins_counted_alone) crowded.push_back(c.id);
  }
  // The forward-sweep warning needs the peak past Mach 1; the other two warnings ignore speed.
  if (past(max_mach->value, 1)) add_named(out, KnownIssue::ForwardSweptFinSlope, *max_mach, forward);
  add_named(out, KnownIssue::FinSetsAtOneStation, *max_mach, crowded);
  add_named(out, KnownIssue::FreeformFinCenterOfPressure, *max_mach, freeform_ids);
  return out;
}

std::vector<IssueWarning> stability_issue_warnings(const std::optional<SupersonicFallback>& fallback,
                                                   const std::optional<Peak>& min_static_margin_cal,
                                                   const std::optional<Peak>& max_mach) {
  std::vector<IssueWarning> out;
  if (!max_mach) return out;
  // A fallback matters only past Mach 1.2. Only RadiusStep and LongLip name a part; SteepTip
  // carries none.
  if (fallback && past(max_mach->value, shock_expansion_mach)) {
    const auto& reason = fallback->value;
    if (const auto* step = std::get_if<SupersonicFallback::RadiusStep>(&reason)) {
      out.push_back(warning(KnownIssue::RadiusStepFallback, *max_mach, {step->id}));
    } else if (const auto* lip = std::get_if<SupersonicFallback::LongLip>(&reason)) {
      out.push_back(warning(KnownIssue::LongLipFallback, *max_mach, {lip->id}));
    } else if (std::holds_alternative<SupersonicFallback::SteepTip>(reason)) {
      out.push_back(warning(KnownIssue::SteepTipFallback, *max_mach));
    }
  }
  // Any known minimum static margin adds this warning, whatever its value.
  if (min_static_margin_cal) out.push_back(warning(KnownIssue::MarginReadsHigh, *max_mach));
  return out;
}

std::vector<IssueWarning> center_of_gravity_issue_warnings(
    std::span<const qel_design::mass::MassProperties> mass_samples, const std::optional<Peak>& max_mach) {
  if (!max_mach || mass_samples.empty()) return {};
  double offset = -std::numeric_limits<double>::infinity();
  for (const auto& m : mass_samples) {
    // The offset is the center of gravity's distance from the axis in the x–y plane.
    const double r = std::sqrt(m.cg_m.x() * m.cg_m.x() + m.cg_m.y() * m.cg_m.y());
    // A NaN offset ends the scan. Because NaN <= centered_m is false the warning is still issued,
    // and millimeters() prints "an unknown distance".
    if (std::isnan(r)) {
      offset = r;
      break;
    }
    offset = std::max(offset, r);
  }
  // E.g. a largest offset of 2e-3 m passes this test and reads "2.000 mm".
  if (offset <= centered_m) return {};
  return {detailed(KnownIssue::OffAxisCenterOfGravity, *max_mach, {},
                   IssueDetail::CenterOfGravityOffset{offset})};
}

std::vector<IssueWarning> pod_issue_warnings(const Layout& layout, const std::optional<Peak>& max_mach) {
  if (!max_mach) return {};
  const auto& components = layout.components;
  std::vector<std::string> single;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto* pods = components[i].part.as<qel_design::parts::PodSet>();
    // Only a single pod set placed off the axis counts, and it must hold at least one child
    // component.
    if (!pods || pods->count != 1 || pods->radial_offset_m == 0) continue;
    const bool holds = std::any_of(components.begin(), components.end(),
                                   [i](const PlacedComponent& c) { return c.parent == i; });
    if (holds) single.push_back(components[i].id);
  }
  std::vector<IssueWarning> out;
  add_named(out, KnownIssue::SinglePodMoment, *max_mach, single);
  return out;
}

std::vector<IssueWarning> body_station_issue_warnings(std::span<const VehicleMach> vehicles,
                                                      const std::optional<Peak>& max_mach) {
  if (!max_mach) return {};
  std::vector<SupersonicJoin> joins;
  std::vector<std::string> parts;
  for (std::size_t k = 0; k < vehicles.size(); ++k) {
    const VehicleMach& v = vehicles[k];
    if (!v.max_mach) continue;
    // Each vehicle is judged by its own peak unless the overall peak is NaN, which then forces
    // every vehicle with a peak past both tests.
    const double mach = std::isnan(max_mach->value) ? max_mach->value : v.max_mach->value;
    if (!past(mach, shock_expansion_mach)) continue;
    const qel_aero::model::SupersonicBody* body = v.model.supersonic_body();
    if (!body) continue;
    const double start = body->start_mach();
    if (!past(mach, start)) continue;
    const auto& bodies = v.model.bodies();
    // Only the first u bodies are covered by the supersonic body model, and those are the ones
    // listed.
    const std::size_t u = std::min(bodies.size(), body->covered_count());
    const auto& flags = body->station_flags();
    // A join has an end only when the weight reaches 1 and every covered station is flagged;
    // otherwise it stays open above its start.
    const bool whole =
        body->weight() >= 1 && std::all_of(flags.begin(), flags.begin() + u, [](bool f) { return f; });
    joins.push_back(
        SupersonicJoin{k, start, whole ? std::optional<double>(start + join_width_mach) : std::nullopt});
    for (std::size_t j = 0; j < u; ++j) {
      // Parts shared by several vehicles are listed once, in order of first appearance.
      if (std::find(parts.begin(), parts.end(), bodies[j].id) == parts.end()) parts.push_back(bodies[j].id);
    }
  }
  if (joins.empty()) return {};
  return {detailed(KnownIssue::BodyDampingStation, *max_mach, std::move(parts),
                   IssueDetail::SupersonicJoins{std::move(joins)})};
}

std::vector<IssueWarning> wind_issue_warnings(std::span<const qel_atmos::wind::DirectionTurn> turns,
                                              double low_msl_m, double high_msl_m,
                                              const std::optional<Peak>& max_mach) {
  if (!max_mach) return {};
  std::vector<qel_atmos::wind::DirectionTurn> kept;
  for (const auto& t : turns) {
    const auto& a = t.lower;
    const auto& b = t.upper;
    // A level with zero speed has no direction, so a turn counts only when both levels move.
    const bool moving = a.speed_m_s != 0 && b.speed_m_s != 0;
    const bool turning = a.direction_from_rad != b.direction_from_rad;
    // One near-calm level is enough; a NaN speed counts as near calm.
    const bool near_calm = !(a.speed_m_s > calm_wind_m_s) || !(b.speed_m_s > calm_wind_m_s);
    // The turn must overlap the flown heights. With low 100 m and high 900 m, a turn from 50 to
    // 200 m is kept, but one from 900 to 1200 m is not.
    const bool flown = !(a.height_msl_m >= high_msl_m) && !(b.height_msl_m <= low_msl_m);
    if (moving && turning && near_calm && flown) kept.push_back(t);
  }
  if (kept.empty()) return {};
  return {detailed(KnownIssue::NearCalmWindDirection, *max_mach, {},
                   IssueDetail::DirectionTurns{std::move(kept)})};
}

std::vector<IssueWarning> flight_issue_warnings(const FlightFacts& facts) {
  const std::optional<Peak>& peak = facts.summary.max_mach;
  std::vector<IssueWarning> out;
  const auto add = [&out](std::vector<IssueWarning> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  // A drag table or a drag model replaces the build-up these two judge.
  if (!facts.model.drag_table() && !facts.model.drag_model()) {
    add(layout_issue_warnings(facts.layout, peak));
    add(friction_issue_warnings(peak));
  }
  add(separated_part_issue_warnings(facts.result, peak));
  std::optional<SupersonicFallback> fallback;
  // The fallback is asked for only when the peak passes Mach 1.2, matching the test inside
  // stability_issue_warnings.
  if (peak && past(peak->value, shock_expansion_mach)) fallback = facts.model.supersonic_fallback();
  add(layout_stability_issue_warnings(facts.layout, peak));
  add(stability_issue_warnings(fallback, facts.summary.min_static_margin_cal, peak));
  add(center_of_gravity_issue_warnings(facts.mass_samples, peak));
  add(pod_issue_warnings(facts.layout, peak));
  add(body_station_issue_warnings(facts.vehicles, peak));
  // Heights above ground are added to the launch height, so the wind span checked runs from launch
  // to apogee above sea level.
  add(wind_issue_warnings(facts.wind_turns, facts.launch_height_msl_m,
                          facts.launch_height_msl_m + highest_height_m(facts.result), peak));
  return out;
}

}  // namespace qel_sim::issues
