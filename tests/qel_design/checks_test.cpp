/*
 * Tests check, which lays out a Rocket and returns a list of findings about how its parts fit. The
 * findings cover body-stack order and radius steps, attachments off or past their body, internal
 * parts along and across their parent's axis, packed parts, centering rings, stage centres, and
 * motor fit in each configuration. Each Finding is one kind with a fixed text form and an
 * error-or-warning severity, and has_errors tells whether any finding is an error. clearance_m and
 * room_m expose the radial margins that the checks use. Invalid ids or mount references make check
 * return an error value instead of findings.
 */
#include "qel_design/checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "qel_design/config.hpp"
#include "qel_design/tree.hpp"
#include "support/design.hpp"

namespace qel_design::checks {
namespace {

using tree::Component;
using tree::Position;
using tree::Rocket;

using namespace support;

// A small parachute whose 0.01 m packed radius fits the default tube's 0.049 m bore, so on its own
// it raises no finding.
parts::Parachute chute() {
  parts::Parachute p;
  p.diameter_m = 0.3;
  p.canopy_material = {"Canopy", material::Surface{0.0}};
  p.line_material = {"Line", material::Line{0.0}};
  p.packing.length_m = 0.05;
  p.packing.radius_m = 0.01;
  return p;
}

// Three trapezoidal fins 0.003 m thick, with the second dimension set to half the root.
fins::FinSet fin_set(double root_m) {
  return support::trapezoidal_fins(3, {root_m, root_m / 2, 0.05, 0.02}, 0.003);
}

// A nose 0.3 m long of radius 0.05, then a 0.5 m tube holding `children`.
Rocket simple(std::vector<Component> children, double tube_radius_m = 0.05) {
  // The nose comes first in the stage, so a correct stack runs nose then tube. Children are
  // attached to the tube "t".
  return rocket(
      {stage("s", {component("n", nose(0.3, 0.05)),
                   component("t", tube(0.5, tube_radius_m, 0.001), std::nullopt, std::move(children))})});
}

// Records a non-fatal failure when check returns an error, and returns an empty list so the
// caller's own comparisons fail visibly.
std::vector<Finding> findings_of(const Rocket& r) {
  const auto found = check(r);
  EXPECT_TRUE(found.has_value()) << found.error().to_string();
  return found ? *found : std::vector<Finding>{};
}

// Converting findings to text lets one comparison check their kinds, fields and order together.
std::vector<std::string> texts(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) out.push_back(f.to_string());
  return out;
}

TEST(Finding, TextSeverityAndErrors) {
  // Doubles print in their shortest form but keep ".0" when whole (1.0, 0.0) and use an exponent
  // for small values (1e-05 prints as 1e-5). Strings are quoted, and an embedded quote is escaped.
  EXPECT_EQ(Finding(RadiusStep{"a", "b", 0.05, 0.0508}).to_string(),
            "RadiusStep { fore: \"a\", aft: \"b\", fore_radius_m: 0.05, aft_radius_m: 0.0508 }");
  EXPECT_EQ(Finding(PackedPartWiderThanParent{"c\"1", "p", 1.0, 0.0, false}).to_string(),
            "PackedPartWiderThanParent { component: \"c\\\"1\", parent: \"p\", reach_m: 1.0, room_m: 0.0, "
            "room_widens_aft: false }");
  EXPECT_EQ(Finding(MotorPastMountTop{"c", "m", 1e-05}).to_string(),
            "MotorPastMountTop { configuration: \"c\", mount: \"m\", excess_m: 1e-5 }");
  EXPECT_EQ(Finding(NoNoseCone{"t"}).to_string(), "NoNoseCone { component: \"t\" }");
  const Finding errors[] = {MotorWiderThanMount{}, MotorOutsideMount{},           AttachmentOffBody{},
                            PartOutsideRocket{},   InternalPartWiderThanParent{}, CenterOutsideRocket{}};
  for (const Finding& f : errors) EXPECT_TRUE(f.is_error()) << f.to_string();
  const Finding warnings[] = {MotorTightInMount{},
                              MotorPastMountTop{},
                              AttachmentPastBodyEnd{},
                              InternalPartPastParentEnd{},
                              InternalPartTightInParent{},
                              InternalPartWedgedInParent{},
                              PackedPartWiderThanParent{},
                              RingAgainstParentEnd{},
                              ClusterTubesOverlap{},
                              RingOverlapsInnerTube{},
                              RadiusStep{},
                              NoNoseCone{}};
  for (const Finding& f : warnings) EXPECT_FALSE(f.is_error()) << f.to_string();
  // A list holding only warnings, or an empty list, has no errors. One CenterOutsideRocket is
  // enough to make it true.
  EXPECT_FALSE(has_errors(std::vector<Finding>{RadiusStep{}, NoNoseCone{}}));
  EXPECT_TRUE(has_errors(std::vector<Finding>{RadiusStep{}, CenterOutsideRocket{}}));
  EXPECT_FALSE(has_errors(std::vector<Finding>{}));
}

TEST(Clearance, ByDiameter) {
  struct Case {
    double diameter_m;
    double clearance_m;
  };
  // The clearance grows in steps with diameter: 0 below 0.0005 m and for NaN, 0.0002 from 0.0005
  // to 0.003, 0.0003 at 0.0031, and so on up to 0.004, which is kept from 4 m upward. The
  // comparison is exact, so the function returns these constants.
  const Case cases[] = {{std::nan(""), 0.0}, {0.0004, 0.0},   {0.0005, 0.0002}, {0.003, 0.0002},
                        {0.0031, 0.0003},    {0.029, 0.0005}, {0.12, 0.0008},   {0.4, 0.0012},
                        {1.0, 0.002},        {2.0, 0.003},    {4.0, 0.004},     {40.0, 0.004}};
  for (const Case& c : cases) EXPECT_EQ(clearance_m(c.diameter_m), c.clearance_m) << c.diameter_m;
}

TEST(CheckLayout, BodyStack) {
  Rocket no_nose = simple({});
  // Swapping the two puts the tube fore of the nose. The stack then lacks a nose cone at its
  // front, and it steps from the tube's 0.05 radius down to the nose tip's 0.
  std::swap(no_nose.stages[0].components[0], no_nose.stages[0].components[1]);
  EXPECT_EQ(texts(findings_of(no_nose)),
            (std::vector<std::string>{
                "NoNoseCone { component: \"t\" }",
                "RadiusStep { fore: \"t\", aft: \"n\", fore_radius_m: 0.05, aft_radius_m: 0.0 }"}));
  // A tube radius of 0.0508 behind the 0.05 nose base is a step. A difference of 5e-10 is not
  // reported.
  EXPECT_EQ(texts(findings_of(simple({}, 0.0508))),
            (std::vector<std::string>{
                "RadiusStep { fore: \"n\", aft: \"t\", fore_radius_m: 0.05, aft_radius_m: 0.0508 }"}));
  EXPECT_TRUE(findings_of(simple({}, 0.0500000005)).empty());
}

TEST(CheckLayout, Attachments) {
  parts::LaunchLug lug;
  lug.length_m = 0.05;
  lug.outer_radius_m = 0.005;
  lug.thickness_m = 0.001;
  lug.material = bulk();
  parts::PodSet pods;
  pods.count = 2;
  pods.radial_offset_m = 0.1;
  // Placing the fins 0.01 m from the tube's bottom leaves them 0.01 m past its aft end. This is
  // reported as a warning with that excess.
  const auto past = findings_of(simple({component("f", fin_set(0.1), Position::Bottom{0.01})}));
  ASSERT_EQ(past.size(), 1u);
  const auto* excess = past[0].as<AttachmentPastBodyEnd>();
  ASSERT_NE(excess, nullptr);
  EXPECT_EQ(excess->component, "f");
  EXPECT_EQ(excess->body, "t");
  EXPECT_NEAR(excess->excess_m, 0.01, 1e-12);
  // A pod set placed the same way, with a tube inside it, raises no finding.
  EXPECT_TRUE(findings_of(simple({component("p", pods, Position::Bottom{0.1},
                                            {component("pt", tube(0.2, 0.02, 0.001))})}))
                  .empty());
  // The rocket spans stations 0 to 0.8 (a 0.3 nose plus a 0.5 tube). A lug starting at 1.0 is off
  // the body, which is an error.
  EXPECT_EQ(texts(findings_of(simple({component("l", lug, Position::Absolute{1.0})}))),
            (std::vector<std::string>{"AttachmentOffBody { component: \"l\", body: \"t\" }"}));
}

TEST(CheckLayout, InternalPartsAlongTheAxis) {
  // At station 0.9 the parachute lies past the rocket's 0.8 end. Only PartOutsideRocket is
  // reported, not a past-parent-end warning as well.
  EXPECT_EQ(texts(findings_of(simple({component("c", chute(), Position::Absolute{0.9})}))),
            (std::vector<std::string>{"PartOutsideRocket { component: \"c\" }"}));
  // Placed 0.02 from the tube's bottom, the parachute overruns the tube's end by 0.02, which is
  // only a warning.
  const auto past = findings_of(simple({component("c", chute(), Position::Bottom{0.02})}));
  ASSERT_EQ(past.size(), 1u);
  const auto* f = past[0].as<InternalPartPastParentEnd>();
  ASSERT_NE(f, nullptr);
  EXPECT_NEAR(f->excess_m, 0.02, 1e-12);
}

TEST(CheckLayout, InternalPartsAcrossTheAxis) {
  // A 0.0155 m tube with a 0.001 m wall has a bore radius of 0.0145 m.
  auto in_bore = [](double outer_m) {
    return findings_of(simple({component("i", inner(0.1, outer_m, 0.0005), Position::Top{0.0})}, 0.0155));
  };
  // A reach of 0.0147 against a room of 0.0145 counts as tight, a warning. A reach of 0.0152
  // counts as wider than the parent, an error. A reach equal to the room (0.0145) raises no fit
  // finding at all.
  const auto tight = in_bore(0.0147);
  ASSERT_EQ(tight.size(), 2u);  // the 0.0155 m tube also steps down from the nose
  const auto* t = tight[1].as<InternalPartTightInParent>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->reach_m, 0.0147);
  EXPECT_NEAR(t->room_m, 0.0145, 1e-15);
  const auto wide = in_bore(0.0152);
  ASSERT_EQ(wide.size(), 2u);
  const auto* w = wide[1].as<InternalPartWiderThanParent>();
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->room_m, 0.0145, 1e-15);
  EXPECT_EQ(in_bore(0.0145).size(), 1u);

  // Two tubes of a cluster 0.02 m apart, each 0.025 m wide.
  const auto cluster = findings_of(
      simple({component("i", inner(0.1, 0.0125, 0.0005, {{0.01, 0.0}, {-0.01, 0.0}}), Position::Top{0.0})}));
  EXPECT_EQ(
      texts(cluster),
      (std::vector<std::string>{"ClusterTubesOverlap { tube: \"i\", apart_m: 0.02, diameter_m: 0.025 }"}));
}

TEST(CheckLayout, WedgedInATaperingTransition) {
  parts::Transition boat;
  boat.shape = shapes::Conical{};
  boat.length_m = 0.2;
  boat.fore_radius_m = 0.05;
  boat.aft_radius_m = 0.03;
  boat.wall = solids::Shell{0.002};
  boat.material = bulk();
  // The conical transition narrows from radius 0.05 to 0.03 over 0.2 m and has a 0.002 wall. The
  // room therefore runs from 0.048 at its fore end to 0.028 aft. An inner tube of radius 0.035
  // over the full length falls between the two, so it is wedged (a warning) rather than plainly
  // too wide.
  const Rocket r =
      rocket({stage("s", {component("n", nose(0.3, 0.05)),
                          component("x", boat, std::nullopt,
                                    {component("i", inner(0.2, 0.035, 0.0005), Position::Top{0.0})})})});
  const auto found = findings_of(r);
  ASSERT_EQ(found.size(), 1u);
  const auto* w = found[0].as<InternalPartWedgedInParent>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parent, "x");
  EXPECT_EQ(w->reach_m, 0.035);
  EXPECT_NEAR(w->room_m, 0.028, 1e-12);
  EXPECT_NEAR(w->widest_room_m, 0.048, 1e-12);
}

TEST(CheckLayout, PackedParts) {
  // The 0.05 m tube's bore radius is 0.049 m.
  parts::Parachute wide = chute();
  wide.packing.radius_m = 0.06;
  // A packed radius of 0.06 against the 0.049 bore is reported with the packed-part warning. In a
  // straight tube the room does not widen aft.
  const auto packed = findings_of(simple({component("c", wide, Position::Top{0.0})}));
  ASSERT_EQ(packed.size(), 1u);
  const auto* p = packed[0].as<PackedPartWiderThanParent>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->parent, "t");
  EXPECT_EQ(p->reach_m, 0.06);
  EXPECT_NEAR(p->room_m, 0.049, 1e-15);
  EXPECT_FALSE(p->room_widens_aft);

  // Its centre off the room: plainly wider than the tube.
  parts::Parachute off = chute();
  off.packing.radial_offset_m = 0.055;
  // A centre offset of 0.055 plus the 0.01 packed radius reaches 0.065. Because the centre itself
  // lies beyond the 0.049 room, the part is reported as an internal part wider than its parent,
  // not as a packed part.
  const auto wider = findings_of(simple({component("c", off, Position::Top{0.0})}));
  ASSERT_EQ(wider.size(), 1u);
  const auto* w = wider[0].as<InternalPartWiderThanParent>();
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->reach_m, 0.065, 1e-15);
  EXPECT_NEAR(w->room_m, 0.049, 1e-15);

  // Near the tip of a hollow nose the room widens aft of the packing.
  parts::NoseCone hollow = nose(0.3, 0.05);
  hollow.wall = solids::Shell{0.002};
  Rocket r = simple({});
  // With the parachute 0.05 m aft of the tip, the expected room is the nose radius there, 0.05 *
  // 0.05 / 0.3 = 0.05 / 6, less the 0.002 wall. That room widens further aft.
  r.stages[0].components[0] =
      component("n", hollow, std::nullopt, {component("c", chute(), Position::Top{0.05})});
  const auto in_nose = findings_of(r);
  ASSERT_EQ(in_nose.size(), 1u);
  const auto* n = in_nose[0].as<PackedPartWiderThanParent>();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->parent, "n");
  EXPECT_NEAR(n->room_m, 0.05 / 6 - 0.002, 1e-12);
  EXPECT_TRUE(n->room_widens_aft);

  // Outside the rocket, its radial checks still run.
  EXPECT_EQ(
      texts(findings_of(simple({component("c", wide, Position::Absolute{0.9})}))),
      (std::vector<std::string>{"PartOutsideRocket { component: \"c\" }",
                                "PackedPartWiderThanParent { component: \"c\", parent: \"t\", reach_m: 0.06, "
                                "room_m: 0.049, room_widens_aft: false }"}));
}

TEST(CheckLayout, CenteringRings) {
  // A ring inside a motor tube (bore 0.0145 m) that straddles the tube's aft end rests in the
  // body tube around it.
  Component mmt = component("mmt", inner(0.3, 0.015, 0.0005), Position::Bottom{-0.05},
                            {component("r", centering_ring(0.01, 0.005, 0.02), Position::Bottom{0.005})});
  // The mount starts at Bottom{-0.05} and the ring sits 0.005 past the mount's aft end, giving the
  // past-end warning. The ring's 0.02 reach against the 0.049 room of the body tube around it then
  // gives the ring-against-end warning.
  const auto against = findings_of(simple({mmt}));
  ASSERT_EQ(against.size(), 2u);
  const auto* past = against[0].as<InternalPartPastParentEnd>();
  ASSERT_NE(past, nullptr);
  EXPECT_NEAR(past->excess_m, 0.005, 1e-12);
  const auto* rests = against[1].as<RingAgainstParentEnd>();
  ASSERT_NE(rests, nullptr);
  EXPECT_EQ(rests->ring, "r");
  EXPECT_EQ(rests->parent, "mmt");
  EXPECT_EQ(rests->reach_m, 0.02);
  EXPECT_NEAR(rests->room_m, 0.049, 1e-15);

  // A ring beside a coaxial tube that runs through its hole.
  EXPECT_EQ(
      texts(findings_of(simple({component("i", inner(0.3, 0.015, 0.0005), Position::Top{0.0}),
                                component("r", centering_ring(0.01, 0.01, 0.045), Position::Top{0.1})}))),
      (std::vector<std::string>{"RingOverlapsInnerTube { ring: \"r\", tube: \"i\" }"}));

  // A ring around a motor tube takes its room from the body tube, and meets the body tube's
  // other inner tubes, not the one it sits on.
  parts::InnerTube side = inner(0.3, 0.008, 0.0005);
  side.radial_offset_m = 0.03;
  Component around = component("mmt", inner(0.3, 0.015, 0.0005), Position::Top{0.0},
                               {component("r", centering_ring(0.01, 0.015, 0.045), Position::Top{0.1})});
  EXPECT_EQ(texts(findings_of(simple({around, component("side", side, Position::Top{0.0})}))),
            (std::vector<std::string>{"RingOverlapsInnerTube { ring: \"r\", tube: \"side\" }"}));
}

TEST(CheckLayout, StageCentreOfAStageWithAPartOutside) {
  // A part outside the rocket drags the stage's centre with it: only the part is reported.
  Rocket r = simple({component("m", parts::MassComponent{1.0, {}}, Position::Absolute{-0.5})});
  r.stages[0].components[1].children[0].overrides.cg_aft_m = 0.0;
  EXPECT_EQ(texts(findings_of(r)), (std::vector<std::string>{"PartOutsideRocket { component: \"m\" }"}));
}

TEST(CheckLayout, StageCentreMovedOutside) {
  Rocket r = simple({component("m", parts::MassComponent{1.0, {}}, Position::Top{0.0})});
  // A stage centre stated at -0.1 lies fore of the rocket and is reported as an error at that
  // station.
  r.stages[0].overrides.cg_aft_m = -0.1;
  EXPECT_EQ(texts(findings_of(r)),
            (std::vector<std::string>{"CenterOutsideRocket { stage: \"s\", station_m: -0.1 }"}));
  r.stages[0].overrides = {};
  // A component's stated centre at -0.5 moves the stage centre to -0.2, which is reported.
  r.stages[0].components[1].children[0].overrides.cg_aft_m = -0.5;
  EXPECT_EQ(texts(findings_of(r)),
            (std::vector<std::string>{"CenterOutsideRocket { stage: \"s\", station_m: -0.2 }"}));
  // Without a stated centre nothing is reported.
  r.stages[0].components[1].children[0].overrides = {};
  r.stages[0].components[1].children[0].position = Position::Absolute{-0.2};
  const auto found = findings_of(r);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].as<PartOutsideRocket>(), nullptr);
}

TEST(RoomM, ByKind) {
  const auto layout = [] {
    parts::Transition x;
    x.shape = shapes::Conical{};
    x.length_m = 0.2;
    x.fore_radius_m = 0.05;
    x.aft_radius_m = 0.03;
    x.wall = solids::Shell{0.002};
    x.material = bulk();
    return *rocket({stage("s", {component("n", nose(0.3, 0.05)), component("x", x),
                                component("t", tube(0.5, 0.03, 0.001))})})
                .layout();
  }();
  const auto& n = layout.components[0];
  const auto& x = layout.components[1];
  const auto& t = layout.components[2];
  // The pair holds the narrowest room first, then the widest. A plain tube gives its bore, 0.03 -
  // 0.001, at both ends, even across a span running far past it.
  EXPECT_EQ(room_m(t, 0.0, 100.0), (std::pair<double, double>{0.03 - 0.001, 0.03 - 0.001}));
  EXPECT_EQ(room_m(x, 0.6, 0.7), (std::pair<double, double>{0.05, 0.05}));  // beyond its aft end
  EXPECT_EQ(room_m(n, 0.0, 0.3), (std::pair<double, double>{0.0, 0.0}));    // a filled nose
  // Over the transition's span, 0.3 to 0.5, the room runs from 0.048 down to 0.028, matching the
  // wedged case above.
  const auto inside = room_m(x, 0.3, 0.5);
  ASSERT_TRUE(inside.has_value());
  EXPECT_NEAR(inside->first, 0.028, 1e-12);
  EXPECT_NEAR(inside->second, 0.048, 1e-12);
  parts::MassComponent m;
  tree::PlacedComponent other = t;
  other.part = m;
  // A mass component has no room, so no value is returned.
  EXPECT_FALSE(room_m(other, 0.0, 1.0).has_value());
}

// A tube with an inner mount of bore 0.028702 m (outer radius 0.015 m, wall 0.000649 m).
Rocket with_motor(double diameter_m, double length_m, double overhang_m,
                  std::vector<std::array<double, 2>> cluster = {}) {
  // The mount is flush with the tube's bottom. Its bore is 2 * (0.015 - 0.000649) = 0.028702.
  Component mmt = component("mmt", inner(0.3, 0.015, 0.000649, std::move(cluster)), Position::Bottom{0.0});
  mmt.motor_mount = config::MotorMount{overhang_m};
  Rocket r = simple({mmt});
  config::MountedMotor m;
  m.mount = "mmt";
  m.diameter_m = diameter_m;
  m.length_m = length_m;
  m.motor = support::envelope_motor({0.0, 1.0, 2.0}, {0.0, 50.0, 0.0}, 0.029, 0.1, 0.05, 0.1);
  r.configurations = {config::Configuration{"c", "", {m}}};
  return r;
}

TEST(CheckConfiguration, MotorFit) {
  // A 0.029 motor in the 0.028702 bore counts as tight (a warning). A 0.0290001 motor counts as
  // wider (an error). A 0.0287 motor fits with no finding.
  EXPECT_EQ(texts(findings_of(with_motor(0.029, 0.1, 0.0))),
            (std::vector<std::string>{"MotorTightInMount { configuration: \"c\", mount: \"mmt\", "
                                      "motor_diameter_m: 0.029, mount_inner_diameter_m: "
                                      "0.028702 }"}));
  const auto wide = findings_of(with_motor(0.0290001, 0.1, 0.0));
  ASSERT_EQ(wide.size(), 1u);
  ASSERT_NE(wide[0].as<MotorWiderThanMount>(), nullptr);
  EXPECT_NEAR(wide[0].as<MotorWiderThanMount>()->mount_inner_diameter_m, 0.028702, 1e-15);
  EXPECT_TRUE(findings_of(with_motor(0.0287, 0.1, 0.0)).empty());
  // A cluster whose motors are all too wide is reported once, for its first tube.
  const auto cluster = findings_of(with_motor(0.03, 0.1, 0.0, {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}));
  EXPECT_EQ(std::count_if(cluster.begin(), cluster.end(),
                          [](const Finding& f) { return f.as<MotorWiderThanMount>() != nullptr; }),
            1);
}

TEST(CheckConfiguration, MotorPosition) {
  // A 0.32 m motor in the 0.3 m mount, with no overhang, runs 0.02 past the mount's top.
  const auto past = findings_of(with_motor(0.02, 0.32, 0.0));
  ASSERT_EQ(past.size(), 1u);
  const auto* top = past[0].as<MotorPastMountTop>();
  ASSERT_NE(top, nullptr);
  EXPECT_NEAR(top->excess_m, 0.02, 1e-12);
  // An overhang of 0.5 moves the 0.1 m motor entirely out of the mount, which is an error.
  EXPECT_EQ(texts(findings_of(with_motor(0.02, 0.1, 0.5))),
            (std::vector<std::string>{"MotorOutsideMount { configuration: \"c\", mount: \"mmt\" }"}));
}

TEST(Check, EntryPoints) {
  Rocket r = with_motor(0.029, 0.1, 0.0);
  // A duplicated configuration id makes check return an error value instead of findings.
  r.configurations.push_back(r.configurations[0]);
  const auto twice = check(r);
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().to_string(), "ids must be unique and non-empty, but `c` is not");
  r.configurations[1].id = "d";
  // A motor naming a mount that does not exist is also refused as an error value.
  r.configurations[1].motors[0].mount = "none";
  const auto unplaced = check(r);
  ASSERT_FALSE(unplaced.has_value());
  EXPECT_EQ(unplaced.error().to_string(), "no motor mount has the id `none`");
  r.configurations[1].motors[0].mount = "mmt";
  const auto both = check(r);
  ASSERT_TRUE(both.has_value());
  // Each configuration reports its own tight-motor finding, giving two.
  EXPECT_EQ(both->size(), 2u);
  const auto laid = r.lay_out();
  ASSERT_TRUE(laid.has_value());
  // Checking a layout made by lay_out gives the same result as checking the Rocket directly.
  EXPECT_EQ(laid->check(), both);
}

}  // namespace
}  // namespace qel_design::checks
