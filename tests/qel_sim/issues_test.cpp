/*
 * Tests the known-issue warnings built from a finished flight. Each tester takes one slice of the
 * flight: the layout, the aero model, the flight result, mass samples, per-vehicle Mach peaks or
 * wind turns. Each also takes the flight's Mach peak. It returns IssueWarning values that carry
 * the issue, the ids of the parts involved, the peak and an optional IssueDetail, and message()
 * renders them as "issue #N: ..." text. The helpers below build small layouts, body flights and
 * expected lists, and expect_warnings checks issues and parts in order. The cases probe every
 * Mach, angle, wind-speed, height and offset threshold at its edge. Most testers treat NaN as past
 * the threshold, while highest_height_m passes NaN through. flight_issue_warnings runs the testers
 * in a fixed order and drops the drag ones when the model has a drag table.
 */
#include "qel_sim/issues.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel_aero/model_support.hpp"
#include "support/design.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_sim::issues {
namespace {

namespace design = qel_design;
using design::tree::Layout;
using design::tree::Part;
using design::tree::PlacedComponent;
using metrics::Peak;
using qel_aero::model::AeroModel;
using qel_aero::model::SupersonicFallback;
using qel_aero::test_support::model_of;
using qel_atmos::wind::DirectionTurn;
using qel_atmos::wind::WindLevel;
using K = KnownIssue;

using support::quiet_nan;

// The consequence most drag warnings share, and the tracker's pages.
const std::string C =
    "so the apogee, the top speed and the drift read low, and the flutter margin and the largest dynamic "
    "pressure look better than they are";
// Tracker prefix that every expected message ends with, followed by the issue number;
// NumbersKindsAndPages checks that it agrees with url() and tracker_issues_url.
const std::string page = "https://github.com/kelvara/qel/issues/";

// Builds a Peak with a fixed third field. The default time of 3.21 s prints as "3.2 s", because
// messages show the time to one decimal and the Mach number to two.
Peak mach(double value, double time_s = 3.21) { return Peak{value, time_s, 850.0}; }

// parent is an index into the same components vector, as the cases use it: fins with parent 1 sit
// under "body", and a pod tube with parent 1 sits under "pods". stage separates fin sets that
// would otherwise share a station.
PlacedComponent placed(std::string id, Part part, double station_m = 0.0, double length_m = 0.1,
                       std::optional<std::size_t> parent = std::nullopt, std::size_t stage = 0) {
  PlacedComponent c;
  c.id = std::move(id);
  c.part = std::move(part);
  c.station_m = station_m;
  c.length_m = length_m;
  c.parent = parent;
  c.stage = stage;
  return c;
}

// Keeps the standard 0.3 m nose and swaps only its shape, so a case's outcome depends on the shape
// alone.
design::parts::NoseCone nose_of(design::shapes::NoseShape shape) {
  design::parts::NoseCone n = support::nose(0.3, 0.04);
  n.shape = std::move(shape);
  return n;
}

// The airfoil cross-section is what SharpFinDrag looks for once the peak passes Mach 1.
design::fins::FinSet airfoil_fins() {
  design::fins::FinSet f = support::trapezoidal_fins(4, {0.1, 0.05, 0.06, 0.03}, 0.003);
  f.cross_section = design::fins::FinCrossSection::Airfoil;
  return f;
}

// Same size and thickness as airfoil_fins, with only the fin count and outline varied.
design::fins::FinSet fins_of(std::uint32_t count, design::fins::FinPlanform planform) {
  design::fins::FinSet f = support::trapezoidal_fins(count, {0.1, 0.05, 0.06, 0.03}, 0.003);
  f.planform = std::move(planform);
  return f;
}

// A transition narrowing from 40 mm over 0.1 m by the given half-angle.
design::parts::Transition boattail(double half_angle_rad) {
  // The aft radius is 0.04 − tan(angle)·0.1, so atan2(drop, length) gives the angle back. For 16°
  // the drop is 0.028675 m and the aft radius is 0.011325 m.
  return support::transition(0.1, 0.04, 0.04 - std::tan(half_angle_rad) * 0.1);
}

Layout layout_of(std::vector<PlacedComponent> components) {
  Layout layout;
  layout.components = std::move(components);
  return layout;
}

// One expected warning: its issue and the part ids in the order the tester lists them.
struct Expected {
  KnownIssue issue;
  std::vector<std::string> parts;
};

// The size is asserted first, so a count mismatch stops the check before got[i] can index past the
// end. Warnings are compared by position, so the testers' output order is part of what is tested.
void expect_warnings(const std::vector<IssueWarning>& got, const std::vector<Expected>& expected,
                     const std::string& name) {
  ASSERT_EQ(got.size(), expected.size()) << name;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].issue, expected[i].issue) << name << ", warning " << i;
    EXPECT_EQ(got[i].parts, expected[i].parts) << name << ", warning " << i;
  }
}

// Form A: with the flight's top speed.
std::string form_a(int number, const std::string& sentence, const std::string& speed) {
  // The issue number appears twice, once after "issue #" and once at the end of the page link, so
  // both must come from number().
  return "issue #" + std::to_string(number) + ": " + sentence + "; this flight reaches " + speed + " (" +
         page + std::to_string(number) + ")";
}
// Form B leaves out the "this flight reaches" clause. It is used for issues whose text does not
// depend on the top speed.
std::string form_b(int number, const std::string& sentence) {
  return "issue #" + std::to_string(number) + ": " + sentence + " (" + page + std::to_string(number) + ")";
}

// The table must list the issues in enum order: index i must equal the enum value, and the table's
// length must equal known_issue_count. Together these catch an issue added or moved without its
// name, number and kind.
TEST(KnownIssues, NumbersKindsAndPages) {
  struct Case {
    KnownIssue issue;
    const char* name;
    std::uint32_t number;
    const char* kind;
  };
  const Case cases[] = {
      {K::TransonicNoseDrag, "transonic_nose_drag", 67, "drag"},
      {K::BaseDrag, "base_drag", 68, "drag"},
      {K::SharpFinDrag, "sharp_fin_drag", 70, "drag"},
      {K::SteepBoattailDrag, "steep_boattail_drag", 72, "drag"},
      {K::SupersonicPressureDrag, "supersonic_pressure_drag", 222, "drag"},
      {K::RadiusStepFallback, "radius_step_fallback", 87, "stability"},
      {K::LongLipFallback, "long_lip_fallback", 120, "stability"},
      {K::SteepTipFallback, "steep_tip_fallback", 121, "stability"},
      {K::MarginReadsHigh, "margin_reads_high", 172, "stability"},
      {K::ForwardSweptFinSlope, "forward_swept_fin_slope", 64, "stability"},
      {K::SubsonicBoattailDrag, "subsonic_boattail_drag", 73, "drag"},
      {K::FinSetsAtOneStation, "fin_sets_at_one_station", 325, "stability"},
      {K::TurbulentFriction, "turbulent_friction", 18, "drag"},
      {K::FreeformFinCenterOfPressure, "freeform_fin_center_of_pressure", 326, "stability"},
      {K::BoosterAirframeDrag, "booster_airframe_drag", 179, "drag"},
      {K::DragFreeSeparatedPart, "drag_free_separated_part", 354, "drag"},
      {K::OffAxisCenterOfGravity, "off_axis_center_of_gravity", 219, "flight"},
      {K::SinglePodMoment, "single_pod_moment", 213, "flight"},
      {K::BodyDampingStation, "body_damping_station", 106, "flight"},
      {K::NearCalmWindDirection, "near_calm_wind_direction", 8, "flight"},
  };
  // ASSERT rather than EXPECT, because the loop below indexes cases up to known_issue_count.
  ASSERT_EQ(std::size(cases), known_issue_count);
  for (std::size_t i = 0; i < known_issue_count; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(static_cast<std::size_t>(c.issue), i);
    EXPECT_EQ(name(c.issue), c.name);
    EXPECT_EQ(number(c.issue), c.number) << c.name;
    EXPECT_EQ(kind(c.issue), c.kind) << c.name;
    // number() on a warning comes from its issue alone; the peak, parts and detail passed here
    // play no part.
    EXPECT_EQ((IssueWarning{c.issue, mach(1.0), {}, std::nullopt}.number()), c.number);
  }
  // url() joins the tracker prefix, a slash and the issue number.
  EXPECT_EQ(url(K::TurbulentFriction), std::string(tracker_issues_url) + "/18");
  EXPECT_EQ(url(K::TurbulentFriction), "https://github.com/kelvara/qel/issues/18");
}

// Every input here would raise a warning if there were a peak: airfoil fins, a 0.3 rad boattail, a
// booster body, a 10 mm off-axis mass, a vehicle at Mach 2 and a wind turn near a calm level. An
// empty result can therefore come only from the missing flight peak.
TEST(KnownIssues, NoMachPeakNoWarning) {
  const Layout layout = layout_of({placed("nose", support::nose(0.3, 0.04)), placed("fins", airfoil_fins()),
                                   placed("boattail", boattail(0.3))});
  flight::FlightResult result;
  recovery::BodyFlight booster;
  booster.stages = {1, 1};
  result.bodies.push_back(booster);
  // For the center of gravity, the first two coordinates are the off-axis ones;
  // CenterOfGravityIssueWarnings takes the offset as their Euclidean length.
  const design::mass::MassProperties off_axis = design::mass::MassProperties::point(1.0, {0.01, 0.0, -0.5});
  const AeroModel model = model_of(support::rockets::aero_reference());
  const std::vector<VehicleMach> vehicles{{model, mach(2.0)}};
  const std::vector<DirectionTurn> turns{{{100, 1.0, 0.0}, {200, 4.0, 1.0}}};
  const std::optional<Peak> none;
  EXPECT_TRUE(layout_issue_warnings(layout, none).empty());
  EXPECT_TRUE(friction_issue_warnings(none).empty());
  EXPECT_TRUE(separated_part_issue_warnings(result, none).empty());
  EXPECT_TRUE(layout_stability_issue_warnings(layout, none).empty());
  // The second argument is the margin peak and the third is the flight's Mach peak. A margin is
  // present here, yet without the flight peak nothing is returned.
  EXPECT_TRUE(
      stability_issue_warnings(SupersonicFallback{SupersonicFallback::SteepTip{}}, mach(1.0), none).empty());
  EXPECT_TRUE(center_of_gravity_issue_warnings({&off_axis, 1}, none).empty());
  EXPECT_TRUE(body_station_issue_warnings(vehicles, none).empty());
  EXPECT_TRUE(wind_issue_warnings(turns, 0, 1000, none).empty());
}

// Mach 1.3 is past every drag threshold here, so all six drag-shape warnings appear, in enum
// order.
TEST(LayoutIssueWarnings, DragShapesFasterThanSound) {
  // An ogive nose, airfoil fins, a conical shoulder and a 16° boattail.
  const Layout layout = layout_of({placed("nose", nose_of(design::shapes::Ogive{1.0}), 0.0, 0.3),
                                   placed("body", support::tube(0.6, 0.04), 0.3, 0.6),
                                   placed("fins", airfoil_fins(), 0.8, 0.1, 1),
                                   placed("shoulder", support::transition(0.05, 0.04, 0.05), 0.9, 0.05),
                                   placed("aft", support::tube(0.3, 0.05), 0.95, 0.3),
                                   placed("boattail", boattail(16.0 * std::numbers::pi / 180.0), 1.25, 0.1)});
  // The widening shoulder joins the nose under TransonicNoseDrag. The narrowing boattail does not,
  // and is named instead by both boattail issues.
  const auto got = layout_issue_warnings(layout, mach(1.3));
  expect_warnings(got,
                  {{K::TransonicNoseDrag, {"nose", "shoulder"}},
                   {K::BaseDrag, {}},
                   {K::SharpFinDrag, {"fins"}},
                   {K::SteepBoattailDrag, {"boattail"}},
                   {K::SupersonicPressureDrag, {"nose", "fins"}},
                   {K::SubsonicBoattailDrag, {"boattail"}}},
                  "Mach 1.3");
  // Guards the messages[i] indexing below.
  ASSERT_EQ(got.size(), 6u);
  // Mach is printed to two decimals and the time to one, so 1.3 at 3.21 s reads "Mach 1.30 at 3.2
  // s".
  const std::string speed = "Mach 1.30 at 3.2 s";
  const std::string messages[] = {
      form_a(
          67,
          "a cone-like nose's or shoulder's pressure drag reads high from Mach 0.8 (about twice a measured "
          "cone's at Mach 0.85, still +15% at 1.5), " +
              C,
          speed),
      form_a(
          68,
          "base drag reads high from Mach 0.8 to 1.2 (0.225 against a measured 0.156 at Mach 0.9), " + C +
              "; from Mach 1.5 it reads low (17% at Mach 2), so the apogee and the top speed there read high",
          speed),
      form_a(
          70,
          "QEL Sim has no sharp-edged (double-wedge) fin section, and drawn as an airfoil such a fin's drag "
          "reads high faster than sound: if these fins are sharp, " +
              C,
          speed),
      form_a(72, "a boattail steeper than 10° drags high faster than sound (+26% to +54% at 16°), " + C,
             speed),
      form_a(
          222,
          "supersonic pressure drag on an ogive nose or airfoil fins is about twice OpenRocket's, and which "
          "is right is unresolved: if QEL Sim's drag is high, " +
              C,
          speed),
      form_b(
          73,
          "below Mach 0.8 a boattail steeper than 9.5° takes a share of base drag by a rule that read from "
          "−40.8% to +41.7% on measured 16° boattails; where its drag reads high, " +
              C),
  };
  // The base-drag text gains its "reads low from Mach 1.5" tail here even though the peak is 1.3,
  // because the tail is added once the peak passes 1.2, not 1.5.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].message(), messages[i]) << i;

  // A Mach number that is not a number is past every threshold.
  EXPECT_EQ(layout_issue_warnings(layout, mach(quiet_nan)).size(), 6u);
  // At NaN the base-drag message carries the past-1.2 tail, because NaN counts as past that
  // threshold too.
  EXPECT_EQ(
      layout_issue_warnings(layout, mach(quiet_nan))[1].message(),
      form_a(68,
             "base drag reads high from Mach 0.8 to 1.2 (0.225 against a measured 0.156 at Mach 0.9), " + C +
                 "; from Mach 1.5 it reads low (17% at Mach 2), so the apogee and the top speed there read "
                 "high",
             "Mach NaN at 3.2 s"));
}

// The default nose counts as cone-like, and the airfoil fins add the supersonic warnings.
TEST(LayoutIssueWarnings, MachThresholds) {
  const Layout layout = layout_of({placed("nose", support::nose(0.3, 0.04)), placed("fins", airfoil_fins())});
  struct Case {
    double mach;
    std::vector<Expected> expected;
  };
  // The nose and base warnings start strictly above 0.8: 0.8 gives nothing and 0.9 gives both. The
  // fin warnings start strictly above 1.0: 1.0 lacks them and 1.01 has them.
  const Case cases[] = {
      {0.7, {}},
      {0.8, {}},
      {0.9, {{K::TransonicNoseDrag, {"nose"}}, {K::BaseDrag, {}}}},
      {1.0, {{K::TransonicNoseDrag, {"nose"}}, {K::BaseDrag, {}}}},
      {1.01,
       {{K::TransonicNoseDrag, {"nose"}},
        {K::BaseDrag, {}},
        {K::SharpFinDrag, {"fins"}},
        {K::SupersonicPressureDrag, {"fins"}}}},
  };
  for (const Case& c : cases)
    expect_warnings(layout_issue_warnings(layout, mach(c.mach)), c.expected, std::to_string(c.mach));
  // Below Mach 1.2 base drag is only said to read high.
  EXPECT_EQ(
      layout_issue_warnings(layout, mach(0.9, 2.0))[1].message(),
      form_a(68,
             "base drag reads high from Mach 0.8 to 1.2 (0.225 against a measured 0.156 at Mach 0.9), " + C,
             "Mach 0.90 at 2.0 s"));
  // At exactly Mach 1.2 the tail is still left out, so it needs a peak strictly above 1.2.
  EXPECT_EQ(
      layout_issue_warnings(layout, mach(1.2))[1].message(),
      form_a(68,
             "base drag reads high from Mach 0.8 to 1.2 (0.225 against a measured 0.156 at Mach 0.9), " + C,
             "Mach 1.20 at 3.2 s"));
}

TEST(LayoutIssueWarnings, ConeLikeShapes) {
  namespace shapes = design::shapes;
  struct Case {
    const char* name;
    shapes::NoseShape shape;
    bool cone_like;
  };
  // A NaN parameter counts as cone-like in both series, so an unreadable shape warns rather than
  // hides.
  const Case cases[] = {
      {"conical", shapes::Conical{}, true},
      {"ogive", shapes::Ogive{0.5}, true},
      {"elliptical", shapes::Elliptical{}, false},
      {"power series 0.75", shapes::PowerSeries{0.75}, false},
      {"power series 0.8", shapes::PowerSeries{0.8}, true},
      {"power series NaN", shapes::PowerSeries{quiet_nan}, true},
      {"parabolic 0.5", shapes::ParabolicSeries{0.5}, false},
      {"parabolic 0.4", shapes::ParabolicSeries{0.4}, true},
      {"parabolic NaN", shapes::ParabolicSeries{quiet_nan}, true},
      {"haack", shapes::Haack{0.0}, false},
  };
  // Mach 0.9 is past the 0.8 threshold, so BaseDrag is always present and only TransonicNoseDrag
  // varies.
  for (const Case& c : cases) {
    design::parts::Transition shoulder = support::transition(0.05, 0.04, 0.05);
    shoulder.shape = c.shape;
    // A transition that narrows, from radius 0.05 to 0.049, never appears in the expected parts,
    // whatever its shape. Only a widening transition is listed as a shoulder.
    design::parts::Transition narrowing = support::transition(0.05, 0.05, 0.049);
    narrowing.shape = c.shape;
    const Layout layout = layout_of(
        {placed("nose", nose_of(c.shape)), placed("shoulder", shoulder), placed("narrowing", narrowing)});
    std::vector<Expected> expected;
    if (c.cone_like) expected.push_back({K::TransonicNoseDrag, {"nose", "shoulder"}});
    expected.push_back({K::BaseDrag, {}});
    expect_warnings(layout_issue_warnings(layout, mach(0.9)), expected, c.name);
  }
}

TEST(LayoutIssueWarnings, BoattailAngles) {
  // Ten degrees in radians, spelled out so that the "exactly" case below really sits on the
  // threshold.
  const double ten_degrees = 0.17453292519943295;
  const design::parts::Transition exactly_ten = boattail(ten_degrees);
  // Checks that boattail() round-trips the angle exactly; otherwise the 10° case could land a hair
  // on either side.
  ASSERT_EQ(std::atan2(exactly_ten.fore_radius_m - exactly_ten.aft_radius_m, exactly_ten.length_m),
            ten_degrees);
  // A zero-length copy would have an atan2 angle of 90°, yet it is expected to raise no steepness
  // warning at all. Zero length therefore leaves a transition out of both boattail checks.
  design::parts::Transition flat = exactly_ten;
  flat.length_m = 0.0;
  // A NaN length makes the angle NaN, which the cases expect to count as steep.
  design::parts::Transition unknown = exactly_ten;
  unknown.length_m = quiet_nan;
  struct Case {
    const char* name;
    design::parts::Transition part;
    double mach;
    std::vector<Expected> expected;
  };
  // The steep warning needs strictly more than 10°: exactly 10° misses it, while an aft radius
  // 1e-9 m smaller triggers it. The subsonic warning brackets 9.5° with 9.4° and fires even at
  // Mach 0.5. Mach 1.1 adds BaseDrag to the cases that run there.
  const Case cases[] = {
      {"10° exactly, supersonic", exactly_ten, 1.1, {{K::BaseDrag, {}}, {K::SubsonicBoattailDrag, {"t"}}}},
      {"just past 10°",
       support::transition(0.1, 0.04, exactly_ten.aft_radius_m - 1e-9),
       1.1,
       {{K::BaseDrag, {}}, {K::SteepBoattailDrag, {"t"}}, {K::SubsonicBoattailDrag, {"t"}}}},
      {"9.5°, never transonic",
       boattail(9.5 * std::numbers::pi / 180.0),
       0.5,
       {{K::SubsonicBoattailDrag, {"t"}}}},
      {"9.4°", boattail(9.4 * std::numbers::pi / 180.0), 0.5, {}},
      {"of no length", flat, 1.1, {{K::BaseDrag, {}}}},
      {"of an unknown length",
       unknown,
       1.1,
       {{K::BaseDrag, {}}, {K::SteepBoattailDrag, {"t"}}, {K::SubsonicBoattailDrag, {"t"}}}},
  };
  for (const Case& c : cases) {
    expect_warnings(layout_issue_warnings(layout_of({placed("t", c.part)}), mach(c.mach)), c.expected,
                    c.name);
  }
}

// Friction gives a single partless warning at any flight peak, shown here at Mach 0.3.
TEST(FrictionIssueWarnings, OneWarningWithoutParts) {
  const auto got = friction_issue_warnings(mach(0.3, 1.0));
  expect_warnings(got, {{K::TurbulentFriction, {}}}, "friction");
  EXPECT_EQ(
      got[0].message(),
      form_b(18,
             "skin friction is taken as fully turbulent, but on a smooth surface the flow stays laminar near "
             "the nose, where friction is lower: QEL Sim's drag reads high by 3.6% on RocketPy's Calisto at "
             "Mach 0.3; if this surface is that smooth, the drag reads high, " +
                 C));
  // The warning keeps the peak it was given, time included, unchanged.
  EXPECT_EQ(got[0].max_mach, mach(0.3, 1.0));
}

// A body that separates at 2.0 s with the given recovery drag area. Each extra pair adds a
// deployment event at that time, carrying the drag area after it.
recovery::BodyFlight body_flight(std::pair<std::size_t, std::size_t> stages, double start_drag_m2,
                                 std::vector<std::pair<double, double>> events_time_drag = {}) {
  recovery::BodyFlight b;
  b.stages = stages;
  b.start_sample.time_s = 2.0;
  b.start_sample.recovery_drag_area_m2 = start_drag_m2;
  for (const auto& [t, drag] : events_time_drag) {
    recovery::BodySample s;
    s.time_s = t;
    s.recovery_drag_area_m2 = drag;
    b.events.push_back({flight::EventKind::Deployment{0}, s});
  }
  return b;
}

TEST(SeparatedPartIssueWarnings, BoostersAndDragFreeParts) {
  struct Case {
    const char* name;
    std::vector<recovery::BodyFlight> bodies;
    std::vector<Expected> expected;
  };
  // Stage pairs other than {0, 0} mark a booster and raise BoosterAirframeDrag whatever its drag.
  // A drag-free warning needs no positive drag area at the split: a device opening at exactly 2.0
  // s counts as drag at the split, while one opening at 2.5 s does not. NaN and −0.0 drag areas
  // both count as none.
  const Case cases[] = {
      {"no bodies", {}, {}},
      {"a nose piece under a device", {body_flight({0, 0}, 0.3)}, {}},
      {"a booster under a device", {body_flight({1, 2}, 0.3)}, {{K::BoosterAirframeDrag, {}}}},
      {"a device opening at the split", {body_flight({0, 0}, 0.0, {{2.0, 0.4}})}, {}},
      {"a device opening later",
       {body_flight({0, 0}, 0.0, {{2.0, 0.0}, {2.5, 1.0}})},
       {{K::DragFreeSeparatedPart, {}}}},
      {"an unknown drag area", {body_flight({0, 0}, quiet_nan)}, {{K::DragFreeSeparatedPart, {}}}},
      {"both",
       {body_flight({0, 0}, 0.3), body_flight({1, 1}, -0.0)},
       {{K::BoosterAirframeDrag, {}}, {K::DragFreeSeparatedPart, {}}}},
  };
  // Mach 0.6 is passed only as a peak to carry; none of these cases depends on its value.
  for (const Case& c : cases) {
    flight::FlightResult result;
    result.bodies = c.bodies;
    expect_warnings(separated_part_issue_warnings(result, mach(0.6)), c.expected, c.name);
  }
  flight::FlightResult result;
  // A booster with zero drag at the split raises both warnings, booster first.
  result.bodies = {body_flight({1, 1}, 0.0)};
  const auto got = separated_part_issue_warnings(result, mach(0.6));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(
      got[0].message(),
      form_b(
          179,
          "a booster dropped at a separation flies on as a point with only its devices' drag, where a real "
          "one first coasts nose-first on its airframe's drag: tumbling side-on from the split, as QEL "
          "Sim tumbles a .ork file's booster, the booster's peak and drift likely read short (with "
          "nothing open at the split, see #354); its flight is not validated"));
  EXPECT_EQ(
      got[1].message(),
      form_b(354,
             "a separated part flies on as a point with only its open devices' drag, so it has no drag at "
             "all until its first device opens, where a real one has its airframe's: falling, it likely "
             "lands early and the wind carries it less far than it would, so its drift likely reads short; "
             "climbing, its peak reads high"));
}

// Forward sweep warns only past Mach 1. A trapezoid with a negative or NaN sweep qualifies, while
// back-swept and elliptical fins do not. A freeform outline qualifies when a leading-edge point
// reaches ahead of the root's, as at x = −0.02, or steps back forward further out, as at (0.05,
// 0.03) then (0.04, 0.06).
TEST(LayoutStabilityIssueWarnings, SweptCrowdedAndFreeformFins) {
  namespace fins = design::fins;
  const fins::Freeform plain_freeform{{{0, 0}, {0.05, 0.05}, {0.1, 0.05}, {0.12, 0}}, {}};
  const fins::Freeform reaching_forward{{{0, 0}, {-0.02, 0.05}, {0.06, 0.05}, {0.1, 0}}, {}};
  const fins::Freeform kinked_forward{{{0, 0}, {0.05, 0.03}, {0.04, 0.06}, {0.1, 0.06}, {0.12, 0}}, {}};
  const fins::Trapezoidal swept_forward{0.1, 0.05, 0.06, -0.01};
  const fins::Trapezoidal unknown_sweep{0.1, 0.05, 0.06, quiet_nan};
  const fins::Trapezoidal swept_back{0.1, 0.05, 0.06, 0.03};
  const fins::Elliptical elliptical{0.1, 0.05};
  struct Case {
    const char* name;
    std::vector<PlacedComponent> components;
    double mach;
    std::vector<Expected> expected;
  };
  // In the freeform case every freeform set, swept or not, is also named under
  // FreeformFinCenterOfPressure.
  const Case cases[] = {
      {"a trapezoid swept forward",
       {placed("a", fins_of(4, swept_forward)), placed("b", fins_of(4, swept_back), 0.5),
        placed("c", fins_of(4, unknown_sweep), 1.0), placed("d", fins_of(4, elliptical), 1.5)},
       1.1,
       {{K::ForwardSweptFinSlope, {"a", "c"}}}},
      {"swept forward, subsonic", {placed("a", fins_of(4, swept_forward))}, 1.0, {}},
      {"freeform outlines",
       {placed("a", fins_of(3, plain_freeform)), placed("b", fins_of(3, reaching_forward), 0.5),
        placed("c", fins_of(3, kinked_forward), 1.0)},
       1.1,
       {{K::ForwardSweptFinSlope, {"b", "c"}}, {K::FreeformFinCenterOfPressure, {"a", "b", "c"}}}},
      {"two sets of three at one station, touching a third",
       {placed("a", fins_of(3, swept_back), 1.0, 0.1), placed("b", fins_of(3, swept_back), 1.05, 0.1),
        placed("c", fins_of(2, swept_back), 1.15, 0.1), placed("far", fins_of(3, swept_back), 1.3, 0.1)},
       0.5,
       {{K::FinSetsAtOneStation, {"a", "b", "c"}}}},
      {"four fins between two sets",
       {placed("a", fins_of(2, swept_back)), placed("b", fins_of(2, swept_back))},
       0.5,
       {}},
      {"six fins in one set", {placed("a", fins_of(6, swept_back))}, 0.5, {}},
      {"on different stages",
       {placed("a", fins_of(3, swept_back), 1.0, 0.1, std::nullopt, 0),
        placed("b", fins_of(3, swept_back), 1.0, 0.1, std::nullopt, 1)},
       0.5,
       {}},
      {"one set on the body, one in a pod",
       {placed("a", fins_of(3, swept_back), 1.0, 0.1), placed("pods", support::pod_set(2, 0.07), 1.0, 0.0),
        placed("b", fins_of(3, swept_back), 1.0, 0.1, 1)},
       0.5,
       {}},
      {"two sets in one pod set",
       {placed("pods", support::pod_set(2, 0.07), 1.0, 0.0), placed("a", fins_of(3, swept_back), 1.0, 0.1, 0),
        placed("b", fins_of(3, swept_back), 1.0, 0.1, 0)},
       0.5,
       {{K::FinSetsAtOneStation, {"a", "b"}}}},
  };
  for (const Case& c : cases) {
    expect_warnings(layout_stability_issue_warnings(layout_of(c.components), mach(c.mach)), c.expected,
                    c.name);
  }
  // cases[2] is the freeform case at Mach 1.1. Its forward-sweep warning cites the top speed,
  // while the freeform one does not.
  const auto got = layout_stability_issue_warnings(layout_of(cases[2].components), mach(1.1));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(
      got[0].message(),
      form_a(
          64,
          "a fin whose leading edge sweeps forward takes a normal-force slope that rises by up to 7.7% past "
          "Mach 1.2, where it should fall, so faster than Mach 1 the center of pressure may sit aft and "
          "the margin read high",
          "Mach 1.10 at 3.2 s"));
  EXPECT_EQ(
      got[1].message(),
      form_b(
          326,
          "a kinked freeform fin's center of pressure sat 1.6 mm aft of OpenRocket's (about 0.047 calibres "
          "of margin on its pods example) and other freeform outlines are unprobed, so the margin may read "
          "high"));
  EXPECT_EQ(
      layout_stability_issue_warnings(layout_of(cases[3].components), mach(0.5))[0].message(),
      form_b(325,
             "fin sets that share a station, more than 4 fins between them, are each counted alone for "
             "fin–fin interference, where OpenRocket counts them together (about 0.029 calibres of margin "
             "on its pods example), so the margin may read high"));
}

// Each fallback reason warns only when the flight peak is strictly above 1.2 or is NaN. F::Other
// never warns. The margin warning depends only on a margin peak being present, even at Mach 0.4,
// and follows any fallback warning.
TEST(StabilityIssueWarnings, FallbackReasonsAndTheMargin) {
  using F = SupersonicFallback;
  struct Case {
    const char* name;
    std::optional<F> fallback;
    std::optional<Peak> margin;
    double mach;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"a radius step", F{F::RadiusStep{"tube"}}, std::nullopt, 1.3, {{K::RadiusStepFallback, {"tube"}}}},
      {"a radius step at Mach 1.2", F{F::RadiusStep{"tube"}}, std::nullopt, 1.2, {}},
      {"a long lip", F{F::LongLip{"lip"}}, std::nullopt, quiet_nan, {{K::LongLipFallback, {"lip"}}}},
      {"a steep tip", F{F::SteepTip{}}, std::nullopt, 1.3, {{K::SteepTipFallback, {}}}},
      {"another reason", F{F::Other{}}, std::nullopt, 1.3, {}},
      {"a margin", std::nullopt, mach(1.5, 0.5), 0.4, {{K::MarginReadsHigh, {}}}},
      {"both", F{F::SteepTip{}}, mach(1.5, 0.5), 1.3, {{K::SteepTipFallback, {}}, {K::MarginReadsHigh, {}}}},
  };
  for (const Case& c : cases) {
    expect_warnings(stability_issue_warnings(c.fallback, c.margin, mach(c.mach)), c.expected, c.name);
  }
  // Shared ending of the three fallback messages; only the opening phrase names the reason.
  const std::string tail =
      " takes the whole body off the shock-expansion method from Mach 1.2, so slender-body theory puts the "
      "center "
      "of pressure aft there and the margin reads high";
  const std::string speed = "Mach 1.30 at 3.2 s";
  EXPECT_EQ(stability_issue_warnings(F{F::RadiusStep{"tube"}}, std::nullopt, mach(1.3))[0].message(),
            form_a(87, "a step in radius" + tail, speed));
  EXPECT_EQ(stability_issue_warnings(F{F::LongLip{"lip"}}, std::nullopt, mach(1.3))[0].message(),
            form_a(120, "a lip longer than its boattail's drop in diameter" + tail, speed));
  EXPECT_EQ(stability_issue_warnings(F{F::SteepTip{}}, std::nullopt, mach(1.3))[0].message(),
            form_a(121, "a pointed tip steeper than the cone tables' 30°" + tail, speed));
  EXPECT_EQ(
      stability_issue_warnings(std::nullopt, mach(1.5), mach(1.3))[0].message(),
      form_b(172,
             "the static margin read up to 0.1108 calibres higher than OpenRocket's on four private designs, "
             "for a reason not yet found, so this flight's margin may read high by as much"));
}

// The offset of each sample is the length of its first two coordinates. The warning reports the
// largest offset across samples: 0.4 mm beats sqrt(2)·0.1 mm ≈ 0.14 mm. A NaN in any sample makes
// the offset unknown. An offset of 1e-9 m counts as on the axis, while 5e-7 m still warns.
TEST(CenterOfGravityIssueWarnings, Offsets) {
  const auto at = [](double x, double y) { return design::mass::MassProperties::point(2.0, {x, y, -0.7}); };
  struct Case {
    const char* name;
    std::vector<design::mass::MassProperties> samples;
    std::optional<std::string> offset_text;
  };
  const Case cases[] = {
      {"no samples", {}, std::nullopt},
      {"on the axis", {at(0, 0), at(0, 0)}, std::nullopt},
      {"1e-9 m off", {at(1e-9, 0)}, std::nullopt},
      {"0.4 mm off", {at(0, 0), at(0.0004, 0), at(0.0001, 0.0001)}, "0.400 mm"},
      {"0.5 µm off", {at(3e-7, 4e-7)}, "under 0.001 mm"},
      {"an unknown offset", {at(0.01, 0), at(quiet_nan, 0), at(0.02, 0)}, "an unknown distance"},
  };
  for (const Case& c : cases) {
    const auto got = center_of_gravity_issue_warnings(c.samples, mach(0.5));
    if (!c.offset_text) {
      EXPECT_TRUE(got.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].issue, K::OffAxisCenterOfGravity);
    EXPECT_TRUE(got[0].parts.empty());
    // The offset travels in the detail; message() formats it with millimeters().
    ASSERT_TRUE(got[0].detail && got[0].detail->is<IssueDetail::CenterOfGravityOffset>()) << c.name;
    EXPECT_EQ(
        got[0].message(),
        form_b(219,
               "the center of gravity sits " + *c.offset_text +
                   " off the rocket's axis, as an off-axis lug, rail button, pod or mass puts it: QEL Sim "
                   "flies the moment the thrust makes about it, OpenRocket's flights don't, and no reference "
                   "measures which is right. The moment turns with the offset's side, so against a wind or a "
                   "tilted rail the apogee and the drift may read low or high, and nothing measures by how "
                   "much"))
        << c.name;
  }
  // For the 0.5 µm case the detail holds the exact length, sqrt(9e-14 + 16e-14) = 5e-7 m, even
  // though the text only says "under 0.001 mm".
  EXPECT_EQ(center_of_gravity_issue_warnings(cases[4].samples, mach(0.5))[0].detail,
            IssueDetail(IssueDetail::CenterOfGravityOffset{std::sqrt(3e-7 * 3e-7 + 4e-7 * 4e-7)}));
  // A warning made without its offset says only "a distance".
  const IssueWarning bare{K::OffAxisCenterOfGravity, mach(0.5), {}, std::nullopt};
  // Without a detail the message cannot give a number and falls back to "a distance".
  EXPECT_NE(bare.message().find("sits a distance off the rocket's axis"), std::string::npos);
}

// Metres are shown as millimetres to three decimals, so 0.0123456 m reads 12.346 mm. Anything
// below 1e-6 m, zero included, reads "under 0.001 mm", while 1e-6 m itself reads 0.001 mm. NaN,
// infinity and 1e306 all read as unknown.
TEST(Millimeters, Texts) {
  const std::pair<double, const char*> cases[] = {
      {0.0004, "0.400 mm"},
      {0.0123456, "12.346 mm"},
      {5e-7, "under 0.001 mm"},
      {0.0, "under 0.001 mm"},
      {1e-6, "0.001 mm"},
      {quiet_nan, "an unknown distance"},
      {std::numeric_limits<double>::infinity(), "an unknown distance"},
      {1e306, "an unknown distance"},
  };
  for (const auto& [m, text] : cases) EXPECT_EQ(millimeters(m), text) << m;
}

TEST(PodIssueWarnings, SinglePodsOffTheAxis) {
  struct Case {
    const char* name;
    design::parts::PodSet pods;
    bool holds;
    bool warned;
  };
  // The second argument of pod_set is the offset, as the case names use it. Only a single pod
  // holding a component warns, and only if it is off the axis; a NaN offset counts as off it. Two
  // pods, a pod on the axis and an empty pod give nothing.
  const Case cases[] = {
      {"one pod off the axis", support::pod_set(1, 0.07), true, true},
      {"two pods", support::pod_set(2, 0.07), true, false},
      {"one pod on the axis", support::pod_set(1, 0.0), true, false},
      {"one pod of unknown offset", support::pod_set(1, quiet_nan), true, true},
      {"an empty pod", support::pod_set(1, 0.07), false, false},
  };
  for (const Case& c : cases) {
    std::vector<PlacedComponent> components{placed("body", support::tube(0.5, 0.04)),
                                            placed("pods", c.pods, 0.2, 0.0, 0)};
    // The pod tube's parent, 1, is the "pods" entry, which is what makes the pod hold something.
    if (c.holds) components.push_back(placed("pod tube", support::tube(0.2, 0.02), 0.2, 0.2, 1));
    const auto got = pod_issue_warnings(layout_of(components), mach(0.5));
    if (!c.warned) {
      EXPECT_TRUE(got.empty()) << c.name;
      continue;
    }
    expect_warnings(got, {{K::SinglePodMoment, {"pods"}}}, c.name);
    EXPECT_EQ(
        got[0].message(),
        form_b(
            213,
            "a single pod off the axis has its drag and normal force applied on the rocket's axis, so the "
            "trim its drag makes and the roll its normal force makes are left out. Which way the flight "
            "moves depends on where the pod faces against the wind and the rail's tilt: the drift may read "
            "short and the apogee low, or the reverse, and nothing measures by how much"));
  }
}

// Ending shared by every BodyDampingStation message; the opening says where the join lies.
const std::string damping_tail =
    ", a body part's pitch and yaw damping is sampled at a station away from its own center of pressure (4.7 "
    "calibres apart at Mach 1.3 on a 54 mm test rocket). The static and flight margins don't use the "
    "station, "
    "but the apogee and the drift may lean either way, and nothing bounds by how much";

// A nose on a tube of the same radius, which gives a supersonic body whose join has an end.
design::tree::Rocket nose_and_tube() {
  return support::rocket({support::stage("s", {support::component("cone", support::nose(0.3, 0.04)),
                                               support::component("tube", support::tube(0.8, 0.04))})});
}

// A vehicle joins the warning only if its own peak is strictly above its model's start Mach of
// 1.2. A vehicle without a supersonic body, such as the lone tube, adds nothing. The parts are the
// joined vehicles' part ids, listed in vehicle order.
TEST(BodyStationIssueWarnings, JoinsOfEachVehicle) {
  // The reference rocket's run ends in a boattail, whose own station is not bounded: its join has
  // no end. A nose and a tube are bounded throughout.
  const AeroModel boattailed = model_of(support::rockets::aero_reference());
  const AeroModel plain_body = model_of(nose_and_tube());
  ASSERT_TRUE(boattailed.supersonic_body() && plain_body.supersonic_body());
  ASSERT_EQ(boattailed.supersonic_body()->start_mach(), 1.2);
  ASSERT_EQ(plain_body.supersonic_body()->start_mach(), 1.2);
  const AeroModel no_run = model_of(
      support::rocket({support::stage("s", {support::component("tube", support::tube(0.5, 0.04))})}));

  const std::vector<VehicleMach> one{{boattailed, mach(2.0)}};
  auto got = body_station_issue_warnings(one, mach(2.0, 4.0));
  expect_warnings(got, {{K::BodyDampingStation, {"nose", "body", "boattail"}}}, "one vehicle");
  // One join, for vehicle 0, starting at 1.2 with no end, because the boattail leaves the
  // reference rocket's join unbounded.
  EXPECT_EQ(got[0].detail, IssueDetail(IssueDetail::SupersonicJoins{{SupersonicJoin{0, 1.2, std::nullopt}}}));
  EXPECT_EQ(
      got[0].message(),
      form_a(106,
             "where the shock-expansion method joins slender-body theory, at every speed past Mach 1.20" +
                 damping_tail,
             "Mach 2.00 at 4.0 s"));

  // The lone-tube vehicle at index 1 is skipped. The plain body at index 2 adds a bounded join
  // from 1.20 to 1.50, taken from its model rather than from its 1.6 peak. With two joins, each is
  // named by vehicle.
  const std::vector<VehicleMach> two{{boattailed, mach(2.0)}, {no_run, mach(1.9)}, {plain_body, mach(1.6)}};
  got = body_station_issue_warnings(two, mach(2.0, 4.0));
  expect_warnings(got, {{K::BodyDampingStation, {"nose", "body", "boattail", "cone", "tube"}}},
                  "three vehicles");
  EXPECT_EQ(
      got[0].message(),
      form_a(
          106,
          "where the shock-expansion method joins slender-body theory, at every speed past Mach 1.20 on the "
          "launch stack and from Mach 1.20 to 1.50 on the sustainer after separation 2" +
              damping_tail,
          "Mach 2.00 at 4.0 s"));

  struct Case {
    const char* name;
    std::optional<Peak> vehicle;
    double flight;
    bool warned;
  };
  // Equal to 1.2 gives no warning and 1.2000001 does. A vehicle without a peak is skipped even
  // when the flight reached 2.0. A NaN flight peak warns even though the vehicle's own peak is
  // 0.5.
  const Case cases[] = {
      {"Mach 1.2", mach(1.2), 1.2, false},
      {"just past Mach 1.2", mach(1.2000001), 1.2000001, true},
      {"no peak of its own", std::nullopt, 2.0, false},
      {"a flight peak that is not a number", mach(0.5), quiet_nan, true},
  };
  for (const Case& c : cases) {
    const std::vector<VehicleMach> vehicles{{plain_body, c.vehicle}};
    EXPECT_EQ(body_station_issue_warnings(vehicles, mach(c.flight)).size(), c.warned ? 1u : 0u) << c.name;
  }
}

// Vehicle 0 is the launch stack, 1 is "the first separation" and higher indices are numbered. A
// join with an end reads "from ... to", one without reads "at every speed past".
TEST(SupersonicJoins, Texts) {
  const SupersonicJoin stack{0, 1.35, 1.65}, first{1, 1.4, 1.7}, second{2, 1.5, std::nullopt};
  EXPECT_EQ(stack.vehicle_name(), "the launch stack");
  EXPECT_EQ(first.vehicle_name(), "the sustainer after the first separation");
  EXPECT_EQ(second.vehicle_name(), "the sustainer after separation 2");
  EXPECT_EQ(stack.span(), "from Mach 1.35 to 1.65");
  EXPECT_EQ(second.span(), "at every speed past Mach 1.50");

  struct Case {
    std::optional<IssueDetail> detail;
    std::string joins;
  };
  // A missing detail, an empty join list or a detail of another kind all fall back to "inside the
  // join". A single join names its vehicle unless that vehicle is the launch stack. Several joins
  // are joined by commas with "and" before the last, each named.
  const Case cases[] = {
      {std::nullopt, "inside the join"},
      {IssueDetail::SupersonicJoins{}, "inside the join"},
      {IssueDetail::CenterOfGravityOffset{0.002}, "inside the join"},
      {IssueDetail::SupersonicJoins{{stack}}, "from Mach 1.35 to 1.65"},
      {IssueDetail::SupersonicJoins{{first}},
       "from Mach 1.40 to 1.70 on the sustainer after the first separation"},
      {IssueDetail::SupersonicJoins{{stack, first, second}},
       "from Mach 1.35 to 1.65 on the launch stack, from Mach 1.40 to 1.70 on the sustainer after the first "
       "separation and at every speed past Mach 1.50 on the sustainer after separation 2"},
  };
  for (const Case& c : cases) {
    // 5.55 s prints as "5.5 s", because the double nearest 5.55 lies just below it.
    const IssueWarning w{K::BodyDampingStation, mach(1.7, 5.55), {}, c.detail};
    EXPECT_EQ(
        w.message(),
        form_a(106, "where the shock-expansion method joins slender-body theory, " + c.joins + damping_tail,
               "Mach 1.70 at 5.5 s"));
  }
}

// A wind whose table turns four times.
class TurningWind final : public qel_atmos::wind::Wind {
 public:
  std::string debug_text() const override { return "turning"; }
  // Returns a still wind at every height. Only direction_turns matters to the warnings.
  std::expected<qel_atmos::wind::WindVelocity, qel_atmos::error::AtmosError> wind(double) const override {
    return qel_atmos::wind::WindVelocity{};
  }
  // Four adjacent spans. The first, from 1.2 m/s at π/2 to 4.0 m/s at π, is the one the message
  // quotes, as 90° and 180°.
  std::vector<DirectionTurn> direction_turns() const override {
    return {{{100.0, 1.2, 1.5707963267948966}, {200.0, 4.0, 3.141592653589793}},
            {{200.0, 4.0, 3.141592653589793}, {300.0, 1.0, 0.5}},
            {{300.0, 1.0, 0.5}, {400.0, 1.4, 0.6}},
            {{400.0, 1.4, 0.6}, {500.0, 0.5, 0.7}}};
  }
};

TEST(WindIssueWarnings, TurnsNearACalm) {
  const WindLevel calm_low{100, 1.0, 0.0}, brisk_high{200, 4.0, 1.0};
  struct Case {
    const char* name;
    DirectionTurn turn;
    bool kept;
  };
  // A span is kept when one end is above 0 and at most 1.5 m/s and the direction changes. It must
  // also lie between 50 m and 950 m: a span starting at 950 or ending at 50 is out. A NaN speed,
  // direction or height keeps the span.
  const Case cases[] = {
      {"a calm level below a brisk one", {calm_low, brisk_high}, true},
      {"1.5 m/s exactly", {{100, 1.5, 0.0}, brisk_high}, true},
      {"both brisk", {{100, 1.6, 0.0}, brisk_high}, false},
      {"a still level", {{100, 0.0, 0.0}, brisk_high}, false},
      {"no turn", {calm_low, {200, 4.0, 0.0}}, false},
      {"a speed that is not a number", {{100, quiet_nan, 0.0}, brisk_high}, true},
      {"a direction that is not a number", {calm_low, {200, 4.0, quiet_nan}}, true},
      {"above the flight", {{1000, 1.0, 0.0}, {1100, 4.0, 1.0}}, false},
      {"starting at the flight's top", {{950, 1.0, 0.0}, {1100, 4.0, 1.0}}, false},
      {"below the launch site", {{-100, 1.0, 0.0}, {50, 4.0, 1.0}}, false},
      {"a height that is not a number", {{quiet_nan, 1.0, 0.0}, {1100, 4.0, 1.0}}, true},
  };
  for (const Case& c : cases) {
    const std::vector<DirectionTurn> turns{c.turn};
    // The second and third arguments bound the heights the flight covered, here 50 m and 950 m.
    const auto got = wind_issue_warnings(turns, 50.0, 950.0, mach(0.5));
    EXPECT_EQ(got.size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept && got.size() == 1) {
      ASSERT_TRUE(got[0].detail && got[0].detail->is<IssueDetail::DirectionTurns>()) << c.name;
      EXPECT_EQ(got[0].detail->as<IssueDetail::DirectionTurns>()->turns.size(), 1u) << c.name;
    }
  }
  // The detail carries the kept turns themselves, not a count.
  const std::vector<DirectionTurn> kept{cases[0].turn};
  EXPECT_EQ(wind_issue_warnings(kept, 50.0, 950.0, mach(0.5))[0].detail,
            IssueDetail(IssueDetail::DirectionTurns{kept}));

  const std::string rest =
      ", where a level is near calm (at most 1.5 m/s, light air, whose direction a vane doesn't show): its "
      "reported direction means little, yet it swings the wind across the path. Where the other levels share "
      "one "
      "direction, the swing turns part of the wind off it, so the drift likely reads short; where they turn, "
      "it "
      "may read long. So the drift and the apogee may read short or long, and nothing measures by how much";
  // Only the first kept span is spelled out. The rest are counted, with "one" for a single extra
  // span and a numeral otherwise.
  const std::string first = "100 to 200 m above sea level, from 1.2 m/s at 90° to 4.0 m/s at 180°";
  const std::vector<DirectionTurn> four = TurningWind().direction_turns();
  const auto got = wind_issue_warnings(four, 0.0, 1000.0, mach(0.5));
  expect_warnings(got, {{K::NearCalmWindDirection, {}}}, "four turns");
  EXPECT_EQ(got[0].message(),
            form_b(8, "the wind's direction is interpolated across " + first + " (and 3 more spans)" + rest));
  const std::vector<DirectionTurn> two(four.begin(), four.begin() + 2);
  EXPECT_EQ(
      wind_issue_warnings(two, 0.0, 1000.0, mach(0.5))[0].message(),
      form_b(8, "the wind's direction is interpolated across " + first + " (and one more span)" + rest));
  EXPECT_EQ(wind_issue_warnings({four.data(), 1}, 0.0, 1000.0, mach(0.5))[0].message(),
            form_b(8, "the wind's direction is interpolated across " + first + rest));
  // Without a detail the message names no heights or speeds.
  const IssueWarning bare{K::NearCalmWindDirection, mach(0.5), {}, std::nullopt};
  EXPECT_EQ(bare.message(),
            form_b(8, "the wind's direction is interpolated across a span of the wind's table" + rest));
}

// Takes the largest height over the final sample, the events and each body's start, final and
// event samples. A NaN in any of them makes the result NaN rather than being skipped.
TEST(HighestHeight, OverEveryRecord) {
  const auto sample = [](double h) {
    recorder::Sample s;
    s.height_above_ground_m = h;
    return s;
  };
  const auto body_sample = [](double h) {
    recovery::BodySample s;
    s.height_above_ground_m = h;
    return s;
  };
  flight::FlightResult result;
  result.final_sample = sample(-2.0);
  EXPECT_EQ(highest_height_m(result), -2.0);
  result.events = {{flight::EventKind::Liftoff{}, sample(0.0)}, {flight::EventKind::Apogee{}, sample(800.0)}};
  EXPECT_EQ(highest_height_m(result), 800.0);
  recovery::BodyFlight body;
  body.start_sample = body_sample(700.0);
  body.final_sample = body_sample(0.0);
  body.events = {{flight::EventKind::Apogee{}, body_sample(950.0)}};
  result.bodies = {body};
  EXPECT_EQ(highest_height_m(result), 950.0);
  result.bodies[0].start_sample.height_above_ground_m = quiet_nan;
  EXPECT_TRUE(std::isnan(highest_height_m(result)));
}

// The warnings come out as drag shapes, friction, stability, center of gravity, body station and
// wind. The reference layout at Mach 1.3 raises only the nose and base warnings among the drag
// shapes, and no fallback warning.
TEST(FlightIssueWarnings, TheTestersInTurn) {
  const Layout layout = qel_aero::test_support::laid_out(support::rockets::aero_reference());
  const AeroModel model = model_of(layout);
  flight::FlightResult result;
  result.final_sample.height_above_ground_m = 500.0;
  metrics::FlightSummary summary;
  summary.max_mach = mach(1.3);
  summary.min_static_margin_cal = mach(1.8, 0.3);
  const design::mass::MassProperties off_axis = design::mass::MassProperties::point(1.0, {0.002, 0.0, -0.6});
  const std::vector<VehicleMach> vehicles{{model, mach(1.3)}};
  const std::vector<DirectionTurn> turns{{{1000, 1.0, 0.0}, {1200, 4.0, 1.0}}};
  // FlightFacts holds the layout, model, result, summary, mass samples, vehicles, wind turns and a
  // last height figure. Its summary supplies both the flight's Mach peak and the margin peak.
  const FlightFacts facts{layout, model, result, summary, {&off_axis, 1}, vehicles, turns, 800.0};
  const std::vector<Expected> all{
      {K::TransonicNoseDrag, {"nose"}}, {K::BaseDrag, {}},
      {K::TurbulentFriction, {}},       {K::MarginReadsHigh, {}},
      {K::OffAxisCenterOfGravity, {}},  {K::BodyDampingStation, {"nose", "body", "boattail"}},
      {K::NearCalmWindDirection, {}}};
  expect_warnings(flight_issue_warnings(facts), all, "the built-in drag");

  // With a drag table the drag-shape and friction testers stand aside; so they do for a drag model.
  const AeroModel tabled =
      AeroModel(model).with_drag_table(*qel_aero::table::DragTable::from_csv("0,0.5\n2,0.6\n"));
  const std::vector<Expected> without_drag(all.begin() + 3, all.end());
  expect_warnings(
      flight_issue_warnings({layout, tabled, result, summary, {&off_axis, 1}, vehicles, turns, 800.0}),
      without_drag, "a drag table");

  // The wind's turn above the highest point reached is left alone.
  expect_warnings(
      flight_issue_warnings({layout, model, result, summary, {&off_axis, 1}, vehicles, turns, 400.0}),
      std::vector<Expected>(all.begin(), all.end() - 1), "a turn above the flight");

  // Past Mach 1.2 the model's fallback is asked: a radius step behind the nose names the tube.
  const Layout stepped = qel_aero::test_support::laid_out(
      support::rocket({support::stage("s", {support::component("cone", support::nose(0.2, 0.03)),
                                            support::component("tube", support::tube(0.6, 0.04))})}));
  // The cone's 0.03 m radius steps up to the tube's 0.04 m, so past Mach 1.2 the model falls back
  // on the tube.
  const AeroModel stepped_model = model_of(stepped);
  metrics::FlightSummary fast;
  fast.max_mach = mach(1.25);
  const std::vector<Expected> fallback{{K::TransonicNoseDrag, {"cone"}},
                                       {K::BaseDrag, {}},
                                       {K::TurbulentFriction, {}},
                                       {K::RadiusStepFallback, {"tube"}}};
  // Empty mass samples, vehicles and turns silence those testers, leaving drag, friction and the
  // fallback. The summary has no margin peak, so MarginReadsHigh is absent.
  expect_warnings(flight_issue_warnings({stepped, stepped_model, result, fast, {}, {}, {}, 0.0}), fallback,
                  "Mach 1.25");
  fast.max_mach = mach(1.2);
  expect_warnings(flight_issue_warnings({stepped, stepped_model, result, fast, {}, {}, {}, 0.0}),
                  std::vector<Expected>(fallback.begin(), fallback.end() - 1), "Mach 1.2");
  // A default summary has no Mach peak, so every tester returns nothing.
  expect_warnings(
      flight_issue_warnings({stepped, stepped_model, result, metrics::FlightSummary{}, {}, {}, {}, 0.0}), {},
      "no Mach peak");
}

}  // namespace
}  // namespace qel_sim::issues
