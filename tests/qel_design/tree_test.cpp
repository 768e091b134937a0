/*
 * Exercises the rocket tree: how layout places attached parts by position, resolves automatic
 * radii from neighbours and parents, refuses malformed trees with exact messages, expands pods,
 * clusters and parallel stages into placed copies, and applies mass overrides. Each test builds a
 * Rocket from stages and components, calls layout(), lay_out(), into_laid_out() or
 * placed_components(), and checks either the placed list, the stage masses and geometry, or the
 * error text. The later tests cover the reference diameter, finding components and motor pod sets,
 * configuration ids, and how relay on a laid-out design reuses or redoes the placement.
 */
#include "qel_design/tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "qel_design/config.hpp"
#include "qel_design/tree/layout.hpp"
#include "support/design.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_design::tree {
namespace {

constexpr double pi = std::numbers::pi;

using namespace support;

// A filled conical transition of bulk material with the given length and end radii.
parts::Transition transition(double length_m, double fore_m, double aft_m) {
  parts::Transition t;
  t.shape = shapes::Conical{};
  t.length_m = length_m;
  t.fore_radius_m = fore_m;
  t.aft_radius_m = aft_m;
  t.wall = solids::Filled{};
  t.material = bulk();
  return t;
}

// A mass component; a length of 0 gives its packing no length.
parts::MassComponent mass(double kg, double length_m = 0.0) {
  parts::MassComponent m;
  m.mass_kg = kg;
  m.packing.length_m = length_m;
  return m;
}

// A set of `count` pods at `radial_m` from the axis, the first at `angle_rad`.
parts::PodSet pods(std::uint32_t count, double radial_m, double angle_rad = 0.0) {
  parts::PodSet p;
  p.count = count;
  p.radial_offset_m = radial_m;
  p.angle_rad = angle_rad;
  return p;
}

// Takes the component by value and returns it with its automatic dimensions replaced.
Component with_auto(Component c, std::vector<AutoDimension> dims) {
  c.auto_dimensions = std::move(dims);
  return c;
}

// A nose 0.5 m long and a 0.3 m body tube at station 0.5 holding `children`.
Rocket nose_and_tube(std::vector<Component> children) {
  // The nose spans stations 0–0.5 and the tube 0.5–0.8, so every child hangs on the tube, index 1
  // of the layout.
  return rocket({stage("s", {component("n", nose(0.5, 0.05)),
                             component("t", tube(0.3, 0.05), std::nullopt, std::move(children))})});
}

const PlacedComponent& find(const Layout& layout, std::string_view id) {
  // find returns the index and a pointer, which is null when no component has the id.
  const auto [index, placed] = layout.find(id);
  EXPECT_NE(placed, nullptr) << id;
  return *placed;
}

// The layout's error text, or "no error" when the layout succeeds, so a wrong expectation shows up
// as a plain string mismatch.
std::string layout_error(const Rocket& r) { return support::error_of(r.layout(), "no error"); }

TEST(Placement, ChildStationsByPosition) {
  struct Case {
    std::vector<Component> children;
    std::vector<double> stations;
  };
  // Parent tube at 0.5–0.8. Bottom{0} puts the 0.1 m child's aft end at 0.8, so its station is
  // 0.7; Top{0.02} gives 0.52; Middle{-0.01} centres it at 0.65 and then moves it 0.01 forward, so
  // 0.6 − 0.01 = 0.59. Absolute ignores the parent. After{0} with no earlier sibling starts at the
  // tube's fore end, 0.5, and the next After starts 0.1 later.
  const Case cases[] = {
      {{component("c", inner(0.1, 0.02), Position::Bottom{0.0})}, {0.7}},
      {{component("c", inner(0.1, 0.02), Position::Top{0.02})}, {0.52}},
      {{component("c", inner(0.1, 0.02), Position::Middle{-0.01})}, {0.59}},
      {{component("c", inner(0.1, 0.02), Position::Absolute{1.25})}, {1.25}},
      {{component("a", inner(0.1, 0.02), Position::After{0.0}),
        component("b", inner(0.05, 0.02), Position::After{0.0})},
       {0.5, 0.6}},
      {{component("a", inner(0.1, 0.02), Position::Top{0.1}),
        component("b", inner(0.05, 0.02), Position::After{0.01})},
       {0.6, 0.71}},
      // An attached part of length 0 is accepted.
      {{component("c", mass(1.0, 0.0), Position::Bottom{0.0})}, {0.8}},
  };
  // The second After case: a sits at Top{0.1} = 0.6 and ends at 0.7, so b's After{0.01} puts it at
  // 0.71.
  for (const Case& c : cases) {
    const auto layout = nose_and_tube(c.children).layout();
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    // Placed components come in tree order: the nose, the tube, then its children in the order
    // they were listed.
    ASSERT_EQ(layout->components.size(), 2 + c.stations.size());
    for (std::size_t i = 0; i < c.stations.size(); ++i) {
      const PlacedComponent& p = layout->components[2 + i];
      EXPECT_NEAR(p.station_m, c.stations[i], 1e-12) << p.id;
      EXPECT_EQ(p.parent, std::optional<std::size_t>(1));
      EXPECT_EQ(p.stage, 0u);
    }
    EXPECT_EQ(layout->components[1].station_m, 0.5);
    // The rocket's length comes from the body stack only, so the child placed absolutely at 1.25
    // does not stretch it past 0.8.
    EXPECT_EQ(layout->length_m, 0.8);
  }
}

TEST(Placement, LaunchLugLengthCountsItsCopies) {
  // Lugs of 0.05 m spaced 0.1 m apart.
  auto lug = [](std::uint32_t count) {
    parts::LaunchLug l;
    l.length_m = 0.05;
    l.count = count;
    l.spacing_m = 0.1;
    return Part(l);
  };
  EXPECT_EQ(lug(0).length_m(), 0.05);
  EXPECT_EQ(lug(1).length_m(), 0.05);
  // Three lugs span 0.05 + 2·0.1 = 0.25; zero and one lug both give the single lug's 0.05.
  EXPECT_NEAR(lug(3).length_m(), 0.25, 1e-15);
  parts::RailButton button;
  button.outer_diameter_m = 0.01;
  button.count = 2;
  button.spacing_m = 0.3;
  // Rail buttons work the same way with the diameter as the length: 0.01 + (2 − 1)·0.3 = 0.31.
  EXPECT_NEAR(Part(button).length_m(), 0.31, 1e-15);
  // A pod set has no length of its own, and a mass component takes its packing length.
  EXPECT_EQ(Part(pods(3, 0.1)).length_m(), 0.0);
  EXPECT_EQ(Part(mass(1.0, 0.07)).length_m(), 0.07);
  // Only a count of 0 leaves the spacing out: one lug with an infinite spacing has no length, and
  // its placement refuses it before its mass is sought.
  parts::LaunchLug lone = *lug(1).as<parts::LaunchLug>();
  lone.spacing_m = std::numeric_limits<double>::infinity();
  lone.outer_radius_m = 0.005;
  lone.thickness_m = 0.001;
  lone.material = bulk();
  // (1 − 1) × ∞ is NaN, which is why one lug with an infinite spacing has no length.
  EXPECT_TRUE(std::isnan(Part(lone).length_m()));
  // The refusal names the component and prints the NaN.
  EXPECT_EQ(layout_error(nose_and_tube({component("l", lone, Position::Top{0.0})})),
            "l: attached part length is outside its domain: NaN");
  lone.count = 0;
  EXPECT_EQ(Part(lone).length_m(), 0.05);
}

TEST(Placement, ReachOfClusterTubes) {
  // Two tubes of radius 0.01 at x = 0.02 and x = −0.03.
  parts::InnerTube cluster = inner(0.1, 0.01, 0.001, {{0.02, 0.0}, {-0.03, 0.0}});
  // From the axis, the farthest point is 0.03 + 0.01 = 0.04.
  EXPECT_NEAR(*Part(cluster).reach_from_m(0.0, 0.0), 0.04, 1e-15);
  // From (0.01, 0), the far tube's centre is 0.04 away, so the reach is 0.05.
  EXPECT_NEAR(*Part(cluster).reach_from_m(0.01, 0.0), 0.05, 1e-15);
  // An offset that is not a number makes the reach not a number, wherever it stands in the list.
  using support::quiet_nan;
  // The NaN is tried both first and last in the list, and in both x and y.
  for (const auto& offsets : {std::vector<std::array<double, 2>>{{quiet_nan, 0.0}, {0.02, 0.0}},
                              std::vector<std::array<double, 2>>{{0.02, 0.0}, {0.0, quiet_nan}}}) {
    EXPECT_TRUE(std::isnan(*Part(inner(0.1, 0.01, 0.001, offsets)).reach_from_m(0.0, 0.0)));
  }
  // A body tube has no reach at all, rather than a reach of 0.
  EXPECT_FALSE(Part(tube(0.3, 0.05)).reach_from_m(0.0, 0.0).has_value());
}

TEST(Placement, ExternalPartsNeedABodyRadius) {
  parts::LaunchLug lug;
  lug.length_m = 0.05;
  lug.outer_radius_m = 0.005;
  lug.thickness_m = 0.001;
  lug.material = bulk(1000);
  // Without a body radius, the lug's mass cannot be found and is refused with a message naming the
  // part kind.
  const auto refused = Part(lug).mass_properties(std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(),
            "inconsistent geometry: a launch_lug needs the radius of the body it sits on");
  EXPECT_TRUE(Part(lug).mass_properties(0.05).has_value());
  // A body tube ignores a body radius that is given.
  EXPECT_EQ(Part(tube(0.3, 0.05)).mass_properties(0.7), Part(tube(0.3, 0.05)).mass_properties(std::nullopt));
}

TEST(AutomaticRadii, BodyStack) {
  using D = AutoDimension;
  struct Case {
    const char* name;
    std::vector<Component> stack;
    std::vector<double> radii;  // written back, per member: base, outer, or fore then aft
    std::string error;
  };
  // In the first case, the tube takes 0.05 from the transition aft of it and the nose then takes
  // 0.05 from the tube. In the second, the tube takes the nose's 0.04 over the transition's 0.05,
  // and listing the dimension twice is accepted. In the third, each end of the transition copies
  // the tube on its side. In the fourth, both members are automatic, and the first one is named in
  // the error.
  const Case cases[] = {
      {"taken from the aft side, then passed forward",
       {with_auto(component("n", nose(0.3, 0.01)), {D::BaseRadius}),
        with_auto(component("t", tube(0.5, 0.02)), {D::OuterRadius}),
        component("x", transition(0.1, 0.05, 0.03))},
       {0.05, 0.05, 0.05, 0.03},
       ""},
      {"the fore neighbour wins",
       {component("n", nose(0.3, 0.04)),
        with_auto(component("t", tube(0.5, 0.02)), {D::OuterRadius, D::OuterRadius}),
        component("x", transition(0.1, 0.05, 0.03))},
       {0.04, 0.04, 0.05, 0.03},
       ""},
      {"transition between tubes",
       {component("n", nose(0.3, 0.04)), component("t", tube(0.5, 0.04)),
        with_auto(component("x", transition(0.1, 0.0, 0.0)), {D::ForeRadius, D::AftRadius}),
        component("u", tube(0.5, 0.03))},
       {0.04, 0.04, 0.04, 0.03, 0.03},
       ""},
      {"no fixed radius",
       {with_auto(component("n", nose(0.3, 0.01)), {D::BaseRadius}),
        with_auto(component("t", tube(0.5, 0.02)), {D::OuterRadius})},
       {},
       "n: an automatic radius has no fixed radius among its neighbours to take"},
  };
  for (const Case& c : cases) {
    const auto layout = rocket({stage("s", c.stack)}).layout();
    // An expected error means the layout must fail with exactly that text; nothing else is
    // checked.
    if (!c.error.empty()) {
      ASSERT_FALSE(layout.has_value()) << c.name;
      EXPECT_EQ(layout.error().to_string(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(layout.has_value()) << c.name << ": " << layout.error().to_string();
    std::vector<double> got;
    // The radii are collected in layout order: one per nose or tube, and two (fore, aft) per
    // transition.
    for (const PlacedComponent& p : layout->components) {
      if (const auto* n = p.part.as<parts::NoseCone>()) got.push_back(n->base_radius_m);
      if (const auto* t = p.part.as<parts::BodyTube>()) got.push_back(t->outer_radius_m);
      if (const auto* t = p.part.as<parts::Transition>()) {
        got.push_back(t->fore_radius_m);
        got.push_back(t->aft_radius_m);
      }
    }
    EXPECT_EQ(got, c.radii) << c.name;
  }
}

TEST(AutomaticRadii, UnresolvableRadiiAreListedAndFilled) {
  using D = AutoDimension;
  // No body radius is fixed anywhere, so none of the automatic body radii can be resolved.
  Rocket r = rocket(
      {stage("a", {with_auto(component("n", nose(0.3, 0.0)), {D::BaseRadius, D::ShoulderRadius}),
                   with_auto(component("t", tube(0.5, 0.0)), {D::OuterRadius, D::OuterRadius})}),
       stage("b", {with_auto(component("x", transition(0.1, 0.0, 0.0)), {D::ForeRadius, D::AftRadius})})});
  // Each entry is the component id, its stage index, its index in the stage and the dimension. The
  // tube's repeated OuterRadius appears once, and the nose's ShoulderRadius is not a body radius,
  // so it is not listed.
  const std::vector<UnresolvableRadius> expected = {{"n", 0, 0, D::BaseRadius},
                                                    {"t", 0, 1, D::OuterRadius},
                                                    {"x", 1, 0, D::ForeRadius},
                                                    {"x", 1, 0, D::AftRadius}};
  EXPECT_EQ(r.unresolvable_body_radii(), expected);
  // Filling returns the same list that it filled.
  EXPECT_EQ(r.fill_unresolvable_body_radii(0.025), expected);
  EXPECT_EQ(r.stages[0].components[0].part.as<parts::NoseCone>()->base_radius_m, 0.025);
  EXPECT_EQ(r.stages[0].components[1].part.as<parts::BodyTube>()->outer_radius_m, 0.025);
  EXPECT_EQ(r.stages[1].components[0].part.as<parts::Transition>()->fore_radius_m, 0.025);
  // Filled dimensions stop being automatic: the nose keeps only its shoulder, and both of the
  // tube's duplicate entries are gone.
  EXPECT_EQ(r.stages[0].components[0].auto_dimensions, std::vector<AutoDimension>{D::ShoulderRadius});
  EXPECT_TRUE(r.stages[0].components[1].auto_dimensions.empty());
  EXPECT_EQ(r.stages[1].components[0].part.as<parts::Transition>()->aft_radius_m, 0.025);
  // After filling, nothing is left to resolve.
  EXPECT_TRUE(r.unresolvable_body_radii().empty());
}

TEST(AutomaticRadii, AttachedParts) {
  using D = AutoDimension;
  fins::TubeFinSet tube_fins;
  tube_fins.count = 4;
  tube_fins.length_m = 0.1;
  tube_fins.outer_radius_m = 0.01;
  // The given thickness of 0.5 is not kept; below, it ends up equal to the resolved outer radius.
  tube_fins.thickness_m = 0.5;
  tube_fins.material = bulk();
  const parts::CenteringRing ring = centering_ring(0.01, 0.0, 0.0);
  const parts::CenteringRing lone_ring = ring;
  auto packed = mass(1.0, 0.05);
  packed.packing.radial_offset_m = 0.01;
  // All of these hang on the tube of radius 0.05, whose bore the tests below take as 0.048.
  const auto layout =
      nose_and_tube(
          {with_auto(component("fins", tube_fins, Position::Bottom{0.0}), {D::OuterRadius}),
           with_auto(component("mmt", inner(0.2, 0.0), Position::Bottom{0.0}), {D::OuterRadius}),
           component("mmt2", inner(0.2, 0.02), Position::Top{0.0}),
           with_auto(component("ring", ring, Position::Bottom{0.0}), {D::OuterRadius, D::InnerRadius}),
           with_auto(component("lone", lone_ring, Position::Top{0.0}), {D::OuterRadius, D::InnerRadius}),
           with_auto(component("chute", packed, Position::Top{0.0}), {D::PackedRadius})})
          .layout();
  ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
  // Four tubes touching the body and each other.
  const auto* f = find(*layout, "fins").part.as<fins::TubeFinSet>();
  // Centres sit at d = 0.05 + R, and neighbours 90° apart are 2d·sin 45° apart, which must equal
  // 2R; so (0.05 + R)·s = R and R = 0.05·s/(1 − s) ≈ 0.1207.
  const double s = std::sin(pi / 4);
  EXPECT_DOUBLE_EQ(f->outer_radius_m, 0.05 * s / (1 - s));
  EXPECT_NEAR(f->outer_radius_m, 0.12071, 1e-5);
  EXPECT_EQ(f->thickness_m, f->outer_radius_m);
  // The bore of the 0.05 m tube with its 0.002 m wall.
  EXPECT_EQ(find(*layout, "mmt").part.as<parts::InnerTube>()->outer_radius_m, 0.05 - 0.002);
  // The outer radius is filled with the bore, while the thickness stays the tube's own.
  EXPECT_EQ(find(*layout, "mmt").part.as<parts::InnerTube>()->thickness_m, 0.001);
  // The ring at the aft end overlaps only "mmt", which is as wide as the ring, so it rings
  // nothing; the one at the fore end rings "mmt2".
  EXPECT_EQ(find(*layout, "ring").part.as<parts::CenteringRing>()->outer_radius_m, 0.048);
  // The ring's inner radius is 0 because the only tube it overlaps is the full bore wide.
  EXPECT_EQ(find(*layout, "ring").part.as<parts::CenteringRing>()->inner_radius_m, 0.0);
  EXPECT_EQ(find(*layout, "lone").part.as<parts::CenteringRing>()->inner_radius_m, 0.02);
  // The packing's radius is the bore less its radial offset: 0.048 − 0.01 = 0.038.
  EXPECT_EQ(find(*layout, "chute").part.as<parts::MassComponent>()->packing.radius_m, 0.048 - 0.01);
}

TEST(AutomaticRadii, Shoulders) {
  using D = AutoDimension;
  // The same shoulder goes on the nose and on both ends of the transition, with its radius left
  // for the automatic fit.
  const parts::Shoulder shoulder{0.05, 0.0, 0.001, false};
  auto shouldered_nose = [&]() {
    parts::NoseCone n = nose(0.3, 0.05);
    n.shoulder = shoulder;
    return with_auto(component("n", n), {D::ShoulderRadius});
  };
  // The flags choose which of the transition's two shoulders are automatic.
  auto shouldered_transition = [&](bool fore, bool aft) {
    parts::Transition t = transition(0.1, 0.05, 0.03);
    t.fore_shoulder = shoulder;
    t.aft_shoulder = shoulder;
    std::vector<D> dims;
    if (fore) dims.push_back(D::ForeShoulderRadius);
    if (aft) dims.push_back(D::AftShoulderRadius);
    return with_auto(component("x", t), dims);
  };
  {
    // The nose's shoulder fits the tube aft of it, whose radius is itself automatic; the
    // transition's shoulders fit the tubes on either side.
    const auto layout =
        rocket({stage("s",
                      {shouldered_nose(), with_auto(component("t", tube(0.5, 0.0, 0.002)), {D::OuterRadius}),
                       shouldered_transition(true, true), component("u", tube(0.4, 0.03, 0.001))})})
            .layout();
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    // The nose's shoulder takes the bore of t, and t's radius is first taken from the nose: 0.05 −
    // 0.002.
    EXPECT_EQ(find(*layout, "n").part.as<parts::NoseCone>()->shoulder->outer_radius_m, 0.05 - 0.002);
    const auto* t = find(*layout, "x").part.as<parts::Transition>();
    EXPECT_EQ(t->fore_shoulder->outer_radius_m, 0.05 - 0.002);
    // The aft shoulder takes u's bore: 0.03 − 0.001.
    EXPECT_EQ(t->aft_shoulder->outer_radius_m, 0.03 - 0.001);
  }
  Component bare = with_auto(component("n", nose(0.3, 0.05)), {D::ShoulderRadius});
  struct Case {
    const char* name;
    std::vector<Component> stack;
    std::string error;
  };
  // A shoulder radius needs a shoulder to set and a body tube on that side; a nose cone or a
  // transition there is refused, as is nothing at all.
  const Case cases[] = {
      {"no shoulder",
       {bare, component("t", tube(0.5, 0.05))},
       "n: an automatic aft shoulder radius needs a shoulder"},
      {"nothing aft", {shouldered_nose()}, "n: an automatic aft shoulder radius needs a body tube there"},
      {"a nose cone forward",
       {component("n", nose(0.3, 0.05)), shouldered_transition(true, false), component("u", tube(0.4, 0.03))},
       "x: an automatic forward shoulder radius needs a body tube there"},
      {"a transition aft",
       {component("n", nose(0.3, 0.05)), component("t", tube(0.5, 0.05)), shouldered_transition(false, true),
        component("y", transition(0.1, 0.03, 0.02))},
       "x: an automatic aft shoulder radius needs a body tube there"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_error(rocket({stage("s", c.stack)})), c.error) << c.name;
}

TEST(AutomaticRadii, RoomInsideTheParent) {
  using D = AutoDimension;
  // The same nose as a 0.002 m shell, so it has a cavity that a child can fill.
  parts::NoseCone shell_nose = nose(0.3, 0.05);
  shell_nose.wall = solids::Shell{0.002};
  // The nose is the parent here and the tube stands aft of it.
  auto in_nose = [](parts::NoseCone n, std::vector<Component> children) {
    return rocket({stage(
        "s", {component("n", n, std::nullopt, std::move(children)), component("t", tube(0.3, 0.05))})});
  };
  {
    // Inside a conical shell the room is the narrower end's radius less the shell.
    const auto layout =
        in_nose(shell_nose,
                {with_auto(component("i", inner(0.1, 0.0), Position::Bottom{0.0}), {D::OuterRadius})})
            .layout();
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    // The 0.1 m tube sits at the base, spanning 0.2–0.3, so its narrow end has radius 0.05·0.2/0.3
    // ≈ 0.0333, and 0.0333 − 0.002 ≈ 0.0313.
    EXPECT_NEAR(find(*layout, "i").part.as<parts::InnerTube>()->outer_radius_m, 0.05 * 0.2 / 0.3 - 0.002,
                1e-12);
  }
  {
    // A packing is measured from the centre of the inner tube that holds it.
    parts::InnerTube offset_tube = inner(0.2, 0.015);
    offset_tube.radial_offset_m = 0.02;
    offset_tube.angle_rad = pi / 2;
    auto packed = mass(0.1, 0.05);
    // The packing's offset and angle equal the tube's own, so it sits on the tube's centre line.
    packed.packing.radial_offset_m = 0.02;
    packed.packing.angle_rad = pi / 2;
    const auto layout =
        nose_and_tube({component("i", offset_tube, Position::Top{0.0},
                                 {with_auto(component("m", packed, Position::Top{0.0}), {D::PackedRadius})})})
            .layout();
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    // Measured from the tube's centre, no offset remains, so the packing fills the tube's bore:
    // 0.015 less its 0.001 wall.
    EXPECT_NEAR(find(*layout, "m").part.as<parts::MassComponent>()->packing.radius_m, 0.014, 1e-15);
  }
  auto far_out = mass(0.1, 0.05);
  // An offset of 0.05 is outside the tube's 0.048 bore.
  far_out.packing.radial_offset_m = 0.05;
  struct Case {
    const char* name;
    Rocket rocket;
    std::string error;
  };
  // Only a tube's bore gives room: even a shell nose is refused, whether it holds an inner tube or
  // a packing.
  const Case cases[] = {
      {"filled nose",
       in_nose(nose(0.3, 0.05),
               {with_auto(component("i", inner(0.1, 0.0), Position::Top{0.0}), {D::OuterRadius})}),
       "i: an automatic radius needs a tube's inner radius, and a nose_cone has none"},
      {"packing in a shell nose",
       in_nose(shell_nose,
               {with_auto(component("m", mass(0.1, 0.05), Position::Top{0.1}), {D::PackedRadius})}),
       "m: an automatic radius needs a tube's inner radius, and a nose_cone has none"},
      {"packing past the bore",
       nose_and_tube({with_auto(component("m", far_out, Position::Top{0.0}), {D::PackedRadius})}),
       "m: an automatic packed radius needs a radial offset inside the parent's bore"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_error(c.rocket), c.error) << c.name;
}

TEST(Tree, StructuralChecks) {
  using D = AutoDimension;
  // A pod set holding a body tube, reused below with a mass override that it cannot carry.
  auto podded = component("p", pods(2, 0.1), Position::Top{0.0}, {component("pt", tube(0.1, 0.01))});
  Component mounted_nose = component("n", nose(0.3, 0.05));
  mounted_nose.motor_mount = config::MotorMount{};
  Component pod_override = podded;
  pod_override.overrides.mass_kg = 1.0;
  // A custom roughness below zero.
  Component bad_finish = component("t", tube(0.3, 0.05));
  bad_finish.finish = finish::Finish::custom(-1e-06);
  // Thirty-one nested inner tubes, i1 down to i31, hung on the tube: this depth is accepted, as
  // the last line checks.
  Component chain = component("i31", inner(0.01, 0.01), Position::Top{0.0});
  for (int depth = 30; depth >= 1; --depth) {
    chain = component("i" + std::to_string(depth), inner(0.01, 0.01), Position::Top{0.0}, {chain});
  }
  // The same chain one level deeper, with i32 at the bottom, is refused, and the error names i32.
  Component too_deep = chain;
  {
    // Walks down the only child at each level to reach i31.
    Component* last = &too_deep;
    while (!last->children.empty()) last = &last->children[0];
    last->children.push_back(component("i32", inner(0.01, 0.01), Position::Top{0.0}));
  }
  struct Case {
    const char* name;
    Rocket rocket;
    std::string error;
  };
  // Stage and component ids share one namespace, so stage "s" and component "s" clash; an empty id
  // is refused the same way. The roughness is printed in full decimals. A nose cone accepts
  // BaseRadius as automatic, so only OuterRadius is reported.
  const Case cases[] = {
      {"no stages", rocket({}), "R: a rocket needs at least one stage"},
      {"empty stage", rocket({stage("s", {})}), "s: a stage needs at least one body component"},
      {"repeated id", rocket({stage("s", {component("s", nose(0.3, 0.05))})}),
       "ids must be unique and non-empty, but `s` is not"},
      {"empty id", rocket({stage("s", {component("", nose(0.3, 0.05))})}),
       "ids must be unique and non-empty, but `` is not"},
      {"bad finish", rocket({stage("s", {bad_finish})}),
       "t: roughness height is outside its domain: -0.000001"},
      {"fin set in a stage", rocket({stage("s", {component("f", fins::FinSet{})})}),
       "f: a fin_set can't be a body component; attach it to one"},
      {"body part attached", nose_and_tube({component("c", tube(0.1, 0.01), Position::Top{0.0})}),
       "c: a body_tube is a body component; list it in a stage"},
      {"body part positioned", rocket({stage("s", {component("n", nose(0.3, 0.05), Position::Top{0.0})})}),
       "n: a body component stacks and takes no position"},
      {"internal part in a ring",
       nose_and_tube({component("r", parts::CenteringRing{}, Position::Top{0.0},
                                {component("m", mass(1.0), Position::Top{0.0})})}),
       "r: a centering_ring can't have attached parts"},
      {"internal part in a pod",
       nose_and_tube({component("p", pods(2, 0.1), Position::Top{0.0},
                                {component("m", mass(1.0), Position::Top{0.0})})}),
       "m: a pod holds body components; attach a mass_component to one of them"},
      {"lug on a nose",
       rocket({stage("s", {component("n", nose(0.3, 0.05), std::nullopt,
                                     {component("l", parts::LaunchLug{}, Position::Top{0.0})})})}),
       "l: a launch_lug attaches to a body tube, not a nose_cone"},
      {"fins on an inner tube",
       nose_and_tube({component("i", inner(0.1, 0.01), Position::Top{0.0},
                                {component("f", fins::FinSet{}, Position::Top{0.0})})}),
       "f: a fin_set attaches to a body tube, a nose cone or a transition, not a inner_tube"},
      {"attached without position", nose_and_tube({component("m", mass(1.0))}),
       "m: an attached part needs a position"},
      {"automatic dimension not accepted",
       rocket({stage("s", {with_auto(component("n", nose(0.3, 0.05)), {D::BaseRadius, D::OuterRadius})})}),
       "n: a nose_cone has no automatic outer_radius dimension"},
      {"pod set in a pod",
       nose_and_tube({component("p", pods(2, 0.1), Position::Top{0.0},
                                {component("pt", tube(0.1, 0.01), std::nullopt,
                                           {component("pp", pods(2, 0.1), Position::Top{0.0})})})}),
       "pp: a pod set can't hang from a pod"},
      {"override on a pod set", nose_and_tube({pod_override}),
       "p: a pod set weighs nothing of its own, so an override on it must cover its pods "
       "(`overrides_include_children`)"},
      {"nose as a mount", rocket({stage("s", {mounted_nose})}), "n: a nose_cone can't be a motor mount"},
      {"depth 32", nose_and_tube({too_deep}), "i32: components nest more than 32 deep"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_error(c.rocket), c.error) << c.name;
  // One level shallower than too_deep still lays out.
  EXPECT_TRUE(nose_and_tube({chain}).layout().has_value());
}

// A tree far deeper than the checks allow (reachable from C++; the JSON reader bounds nesting) is
// refused by every way of laying it out, before anything copies it recursively. It is built and
// handed over by moves, and taken apart from the top, so that the test itself recurses nowhere.
TEST(Tree, VeryDeepTreeRefusedBeforeAnyCopy) {
  // Far past the 32-level limit, deep enough that any recursive copy or destruction would risk the
  // stack.
  constexpr int depth = 100'000;
  Component chain = component("i" + std::to_string(depth), inner(0.01, 0.01), Position::Top{0.0});
  // Built from the bottom up: each new level takes the chain so far as its only child, by move.
  for (int level = depth - 1; level >= 1; --level) {
    Component outer = component("i" + std::to_string(level), inner(0.01, 0.01), Position::Top{0.0});
    outer.children.push_back(std::move(chain));
    chain = std::move(outer);
  }
  // The chain is taken by value and moved into place, so the rocket owns it without a copy.
  auto deep = [](Component chain, bool parallel) {
    Rocket r = nose_and_tube({});
    if (!parallel) {
      r.stages[0].components[1].children.push_back(std::move(chain));
      return r;
    }
    // The same chain in a parallel stage, whose components are copied into its pod set.
    Stage booster = stage("b", {component("bt", tube(0.3, 0.02))});
    // The booster hangs on the sustainer's tube "t" on two pods.
    booster.parallel = ParallelStage{"t", Position::Top{0.0}, pods(2, 0.08)};
    booster.components[0].children.push_back(std::move(chain));
    r.stages.push_back(std::move(booster));
    return r;
  };
  // Each step moves the last element's children out before the vector holding that element is
  // destroyed. Since every level here has one child, each destroyed component no longer holds any
  // children.
  auto dismantle = [](Rocket& r) {
    for (Stage& s : r.stages) {
      for (Component& c : s.components) {
        std::vector<Component> below = std::move(c.children);
        while (!below.empty()) {
          std::vector<Component> next = std::move(below.back().children);
          below = std::move(next);
        }
      }
    }
  };
  const std::string refused = "i32: components nest more than 32 deep";
  // In the parallel stage the chain sits two levels deeper than under the sustainer's tube, so the
  // same limit is reached at i30 instead of i32.
  const std::string refused_in_pod = "i30: components nest more than 32 deep";
  for (const bool parallel : {false, true}) {
    Rocket r = deep(std::move(chain), parallel);
    const std::string& expected = parallel ? refused_in_pod : refused;
    // The three ways of laying out all refuse with the same message.
    EXPECT_EQ(layout_error(r), expected) << parallel;
    const auto laid = r.lay_out();
    ASSERT_FALSE(laid.has_value()) << parallel;
    EXPECT_EQ(laid.error().to_string(), expected) << parallel;
    // into_laid_out consumes the rocket, but a refusal must leave it intact; the lines below rely
    // on that.
    const auto taken = std::move(r).into_laid_out();
    ASSERT_FALSE(taken.has_value()) << parallel;
    EXPECT_EQ(taken.error().to_string(), expected) << parallel;
    // Refused, the rocket is left whole: take the chain back for the next round.
    Component* holder = parallel ? &r.stages[1].components[0] : &r.stages[0].components[1];
    ASSERT_EQ(holder->children.size(), 1u);
    chain = std::move(holder->children[0]);
    holder->children.clear();
    // Moving the chain out first leaves the rocket shallow, so dismantling it costs little.
    dismantle(r);
  }
  // The last round's chain is taken apart the same way rather than left to its own destructor.
  Rocket last = nose_and_tube({});
  last.stages[0].components[1].children.push_back(std::move(chain));
  dismantle(last);
}

TEST(Tree, ParallelStageChecks) {
  // A booster of two components hung on `on` by two pods 0.08 m out.
  auto booster = [](std::string on, Position position) {
    Stage s = stage("b", {component("bn", nose(0.1, 0.02)), component("bt", tube(0.3, 0.02))});
    s.parallel = ParallelStage{std::move(on), std::move(position), pods(2, 0.08)};
    return s;
  };
  // The booster comes first, so the tube "t2" it names belongs to a stage after it and is refused.
  Rocket later = rocket({booster("t2", Position::Top{0.0}),
                         stage("s", {component("n", nose(0.3, 0.05)), component("t2", tube(0.5, 0.05))})});
  Rocket after = rocket({stage("s", {component("n", nose(0.3, 0.05)), component("t", tube(0.5, 0.05))}),
                         booster("t", Position::After{0.0})});
  // The third stage hangs on "bt", a tube of the parallel booster and not of an axial stage.
  Rocket on_parallel = rocket({stage("s", {component("n", nose(0.3, 0.05)), component("t", tube(0.5, 0.05))}),
                               booster("t", Position::Top{0.0}), booster("bt", Position::Top{0.0})});
  on_parallel.stages[2].id = "b2";
  on_parallel.stages[2].components = {component("bn2", nose(0.1, 0.02))};
  Rocket stage_override = after;
  // The position is corrected, so only the override on the carrier stage is wrong.
  stage_override.stages[1].parallel->position = Position::Top{0.0};
  stage_override.stages[0].overrides.mass_kg = 1.0;
  Rocket tube_override = stage_override;
  tube_override.stages[0].overrides = {};
  tube_override.stages[0].components[1].overrides.cg_aft_m = 0.1;
  Rocket tube_own_override = tube_override;
  // An override on the tube's own mass alone says nothing about the stage hanging on it, so it is
  // accepted.
  tube_own_override.stages[0].components[1].overrides_include_children = false;
  tube_override.stages[0].components[1].overrides_include_children = true;
  Rocket same_id = stage_override;
  same_id.stages[0].overrides = {};
  // The booster's tube is renamed to clash with the sustainer's.
  same_id.stages[1].components[1].id = "t";

  EXPECT_EQ(layout_error(later),
            "b: a parallel stage hangs on a body tube of an axial stage before it, and `t2` is none");
  EXPECT_EQ(layout_error(after),
            "b: a parallel stage is placed along the tube it hangs on, not after a sibling");
  EXPECT_EQ(layout_error(on_parallel),
            "b2: a parallel stage hangs on a body tube of an axial stage before it, and `bt` is none");
  const std::string covered =
      "b: a parallel stage hangs on `t`, under a mass override that covers what the tube or its stage holds, "
      "which "
      "doesn't say whether it covers the parallel stage";
  EXPECT_EQ(layout_error(stage_override), covered);
  EXPECT_EQ(layout_error(tube_override), covered);
  EXPECT_TRUE(tube_own_override.layout().has_value());
  EXPECT_EQ(layout_error(same_id), "ids must be unique and non-empty, but `t` is not");
}

TEST(Placement, PodsParallelStagesAndClusters) {
  // The sustainer is a 0.3 m nose and a 1.0 m body at 0.3–1.3. Inside the body are a two-tube
  // cluster mount at the aft end holding a plug, and a pair of pods at Top{0.1} holding a tube and
  // a mass.
  Stage sustainer = stage(
      "s", {component("n", nose(0.3, 0.05)),
            component("body", tube(1.0, 0.05), std::nullopt,
                      {component("mmt", inner(0.3, 0.015, 0.001, {{0.02, 0.0}, {-0.02, 0.0}}),
                                 Position::Bottom{0.0}, {component("plug", mass(0.1), Position::Top{0.0})}),
                       component("pods", pods(2, 0.1), Position::Top{0.1},
                                 {component("podtube", tube(0.2, 0.02), std::nullopt,
                                            {component("podmass", mass(0.2), Position::Top{0.0})})})})});
  Stage booster = stage(
      "b", {component("bn", nose(0.1, 0.02)), component("bt", tube(0.4, 0.02), std::nullopt,
                                                        {component("bm", mass(0.5), Position::Top{0.05})})});
  // The booster is 0.5 m long, its aft end level with the body's; its pods start at 90°.
  booster.parallel = ParallelStage{"body", Position::Bottom{0.0}, pods(2, 0.08, pi / 2)};
  const auto placed = rocket({sustainer, booster}).placed_components();
  ASSERT_TRUE(placed.has_value()) << placed.error().to_string();
  const auto& list = placed->components;
  std::vector<std::string> order;
  for (const auto& p : list) order.push_back(p.id);
  // The order is depth-first. The parallel stage adds an entry named after the stage ("b"),
  // hanging on the body, before its own components.
  EXPECT_EQ(order, (std::vector<std::string>{"n", "body", "mmt", "plug", "pods", "podtube", "podmass", "b",
                                             "bn", "bt", "bm"}));
  struct Expect {
    std::size_t index;
    std::optional<std::size_t> parent;
    std::size_t stage;
    double station_m;
    std::vector<Placement> copies;
  };
  // Each component's copies are its placements across the plane. Two pods are 180° apart, so the
  // second pod lands at angle π; the booster's pods sit at π/2 and 3π/2.
  const Placement zero{};
  const Placement pod0{0.1, 0.0, 0.0};
  const Placement pod1{0.1 * std::cos(pi), 0.1 * std::sin(pi), pi};
  const Placement b0{0.08 * std::cos(pi / 2), 0.08 * std::sin(pi / 2), pi / 2};
  const Placement b1{0.08 * std::cos(pi / 2 + pi), 0.08 * std::sin(pi / 2 + pi), pi / 2 + pi};
  // mmt's aft end is at 1.3, so its station is 1.0, and the plug sits at its fore end once per
  // cluster tube. pods: 0.3 + 0.1 = 0.4. b: 1.3 − 0.5 = 0.8. bt: 0.8 + 0.1. bm: 0.9 + 0.05 = 0.95.
  const Expect expected[] = {
      {0, std::nullopt, 0, 0.0, {zero}},
      {1, std::nullopt, 0, 0.3, {zero}},
      {2, 1, 0, 1.0, {zero}},
      {3, 2, 0, 1.0, {{0.02, 0.0, 0.0}, {-0.02, 0.0, 0.0}}},
      {4, 1, 0, 0.4, {zero}},
      {5, 4, 0, 0.4, {pod0, pod1}},
      {6, 5, 0, 0.4, {pod0, pod1}},
      {7, 1, 1, 0.8, {zero}},
      {8, 7, 1, 0.8, {b0, b1}},
      {9, 7, 1, 0.9, {b0, b1}},
      {10, 9, 1, 0.95, {b0, b1}},
  };
  for (const Expect& e : expected) {
    const PlacedComponent& p = list[e.index];
    EXPECT_EQ(p.parent, e.parent) << p.id;
    EXPECT_EQ(p.stage, e.stage) << p.id;
    EXPECT_NEAR(p.station_m, e.station_m, 1e-12) << p.id;
    // A count mismatch stops the test before the copies are indexed.
    ASSERT_EQ(p.copies.size(), e.copies.size()) << p.id;
    for (std::size_t k = 0; k < e.copies.size(); ++k) {
      EXPECT_NEAR(p.copies[k].x_m, e.copies[k].x_m, 1e-15) << p.id << " copy " << k;
      EXPECT_NEAR(p.copies[k].y_m, e.copies[k].y_m, 1e-15) << p.id << " copy " << k;
      EXPECT_NEAR(p.copies[k].roll_rad, e.copies[k].roll_rad, 1e-15) << p.id << " copy " << k;
    }
  }
  // Masses: each copy counts once; a pod set weighs nothing of its own; the booster's mass is its
  // stage's, not the carrying tube's.
  EXPECT_NEAR(list[3].total.mass_kg, 0.2, 1e-15);
  // The plug counts twice (0.1 × 2 = 0.2), and its copies at ±0.02 balance, so the centre stays on
  // the axis.
  EXPECT_NEAR(list[3].total.cg_m.x(), 0.0, 1e-15);
  EXPECT_NEAR(list[2].total.mass_kg, 0.2, 1e-15);
  EXPECT_EQ(list[4].own.mass_kg, 0.0);
  // The 0.2 kg pod mass counts once per pod.
  EXPECT_NEAR(list[4].total.mass_kg, 0.4, 1e-15);
  // The body holds 0.2 from the plug and 0.4 from the pods.
  EXPECT_NEAR(list[1].total.mass_kg, 0.6, 1e-15);
  // The booster's 0.5 kg, twice over, sits under the pod-set entry and not under the body.
  EXPECT_NEAR(list[7].total.mass_kg, 1.0, 1e-15);
  const StageMasses& sm = placed->stage_masses;
  // masses holds one entry per body component of each stage: the sustainer's nose and body, and
  // the booster's single entry.
  ASSERT_EQ(sm.masses.size(), 2u);
  ASSERT_EQ(sm.masses[0].size(), 2u);
  EXPECT_NEAR(sm.masses[0][1].mass_kg, 0.6, 1e-15);
  ASSERT_EQ(sm.masses[1].size(), 1u);
  EXPECT_NEAR(sm.masses[1][0].mass_kg, 1.0, 1e-15);
  ASSERT_TRUE(sm.extents[0].has_value());
  // Each stage's extent is its span of stations, and the sustainer's runs the full 1.3 m.
  EXPECT_EQ(sm.extents[0]->first, 0.0);
  EXPECT_EQ(sm.extents[0]->second, 0.3 + 1.0);
  ASSERT_TRUE(sm.extents[1].has_value());
  // The booster spans its own 0.8–1.3 beside the body.
  EXPECT_NEAR(sm.extents[1]->first, 0.8, 1e-12);
  EXPECT_NEAR(sm.extents[1]->second, 1.3, 1e-12);
  EXPECT_EQ(sm.length_m, 0.3 + 1.0);
  // The booster's masses sit 0.08 m off the axis at either side, so they balance.
  EXPECT_NEAR(sm.masses[1][0].cg_m.y(), 0.0, 1e-15);
  // Centres are stored at z = −station, so the point mass at station 0.95 gives z = −0.95.
  EXPECT_NEAR(sm.masses[1][0].cg_m.z(), -0.95, 1e-12);
}

TEST(Overrides, Apply) {
  // A 2 kg body centred at z = −1 with a diagonal inertia; the 0.3 passed to apply is the station
  // that the centre override is measured aft of.
  MassProperties m = MassProperties::point(2.0, Eigen::Vector3d(0.0, 0.0, -1.0));
  m.inertia_kg_m2 = Eigen::Vector3d(0.5, 0.5, 0.1).asDiagonal();
  struct Case {
    const char* name;
    Overrides overrides;
    std::optional<MassProperties> expected;
    std::string error;
  };
  // Doubling the mass doubles every inertia term.
  MassProperties heavier = m;
  heavier.mass_kg = 4.0;
  heavier.inertia_kg_m2 = Eigen::Vector3d(1.0, 1.0, 0.2).asDiagonal();
  MassProperties massless = m;
  massless.mass_kg = 0.0;
  massless.inertia_kg_m2.setZero();
  // cg_aft 0.1 aft of station 0.3 gives z = −0.4, and the lateral override sets x and y directly.
  MassProperties moved = m;
  moved.cg_m = Eigen::Vector3d(0.01, -0.02, -0.4);
  // The stated inertia puts 0.1 at (0,1) and (1,0) and zeroes the other cross terms.
  MassProperties stated = m;
  stated.inertia_kg_m2 << 1.0, 0.1, 0.0, 0.1, 1.0, 0.0, 0.0, 0.0, 0.5;
  using support::quiet_nan;
  // Each bad value is refused with its kind of override and its printed value; a massless body
  // that is given inertia is refused as unphysical.
  const Case cases[] = {
      {"none", {}, m, ""},
      {"mass scales the tensor", {.mass_kg = 4.0}, heavier, ""},
      {"zero mass zeroes the tensor", {.mass_kg = 0.0}, massless, ""},
      {"centre", {.cg_aft_m = 0.1, .cg_xy_m = std::array<double, 2>{0.01, -0.02}}, moved, ""},
      {"inertia", {.inertia = InertiaOverride{1.0, 1.0, 0.5, 0.1, 0.0, 0.0}}, stated, ""},
      {"negative mass", {.mass_kg = -1.0}, std::nullopt, "mass override (kg) is outside its domain: -1"},
      {"infinite centre",
       {.cg_aft_m = std::numeric_limits<double>::infinity()},
       std::nullopt,
       "center-of-mass override (m) is outside its domain: inf"},
      {"NaN lateral centre",
       {.cg_xy_m = std::array<double, 2>{0.0, quiet_nan}},
       std::nullopt,
       "off-axis center-of-mass override (m) is outside its domain: NaN"},
      {"inertia of a massless body",
       {.mass_kg = 0.0, .inertia = InertiaOverride{1.0, 1.0, 1.0}},
       std::nullopt,
       "unphysical inertia: a body with no mass has no inertia, but this one has 1e0 kg·m²"},
  };
  for (const Case& c : cases) {
    const auto got = c.overrides.apply(m, 0.3);
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().to_string();
      EXPECT_EQ(*got, *c.expected) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().to_string(), c.error) << c.name;
    }
  }
}

TEST(Overrides, ComponentsWithAndWithoutChildren) {
  // A massless tube at station 0.5 holding 0.3 kg at its fore end.
  auto holder = [](Overrides o, bool include_children) {
    // A 0.3 kg point at the tube's fore end, station 0.5.
    Component t =
        component("t", tube(0.3, 0.05), std::nullopt, {component("m", mass(0.3), Position::Top{0.0})});
    t.overrides = o;
    t.overrides_include_children = include_children;
    return rocket({stage("s", {component("n", nose(0.5, 0.05)), t})});
  };
  {
    // With the override on the tube alone, the child's mass is added on top.
    const auto layout = holder({.mass_kg = 1.0, .cg_aft_m = 0.1}, false).layout();
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    const PlacedComponent& t = layout->components[1];
    EXPECT_EQ(t.own.mass_kg, 1.0);
    // 0.1 aft of the tube's fore station 0.5 gives z = −0.6.
    EXPECT_EQ(t.own.cg_m.z(), -0.6);
    // 1.0 of override plus 0.3 from the child.
    EXPECT_NEAR(t.total.mass_kg, 1.3, 1e-15);
    EXPECT_TRUE(t.cg_stated);
  }
  {
    // With the override covering the children, it replaces the whole subtree's total.
    const auto layout = holder({.mass_kg = 1.0, .cg_aft_m = 0.1}, true).layout();
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    const PlacedComponent& t = layout->components[1];
    // The tube's own share drops to 0, so the override's kilogram is not counted twice.
    EXPECT_EQ(t.own.mass_kg, 0.0);
    EXPECT_EQ(t.total.mass_kg, 1.0);
    EXPECT_EQ(t.total.cg_m.z(), -0.6);
    // The stage's mass matches, so nothing of the child is added again higher up.
    EXPECT_EQ(layout->stages[0].mass.mass_kg, 1.0);
  }
  {
    // A packed part's mass override refills its packing.
    Component chute = component("m", mass(0.3, 0.2), Position::Top{0.0});
    // Mass 0.3 with a 0.2 m packing at the tube's fore end, overridden to 0.5 kg.
    chute.overrides.mass_kg = 0.5;
    const auto layout = nose_and_tube({chute}).layout();
    ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
    const PlacedComponent& m = layout->components[2];
    EXPECT_EQ(m.own.mass_kg, 0.5);
    // The packing's middle is at 0.5 + 0.1, so z = −0.6.
    EXPECT_NEAR(m.own.cg_m.z(), -0.6, 1e-15);
    // The transverse inertia is that of 0.5 kg spread along 0.2 m: 0.5·0.2²/12 ≈ 0.00167.
    EXPECT_NEAR(m.own.inertia_kg_m2(0, 0), 0.5 * 0.2 * 0.2 / 12, 1e-15);
  }
  {
    Component t = component("t", tube(0.3, 0.05));
    t.overrides.mass_kg = -1.0;
    // A component's own override is checked during layout and named by its id.
    EXPECT_EQ(layout_error(rocket({stage("s", {component("n", nose(0.5, 0.05)), t})})),
              "t: mass override (kg) is outside its domain: -1");
  }
}

// Sizes too large for a double overflow the mass integrals. The layout refuses the part whose mass,
// centre or inertia is not finite, naming it, rather than laying out infinite masses; a fin set past
// about 1e160 m used to be refused as having no volume.
TEST(Placement, NonFiniteMassPropertiesRefused) {
  const material::Material dense = bulk(1000.0);
  // Three trapezoidal fins of dense material with the given span.
  auto fin_set = [&](double span_m) {
    return support::trapezoidal_fins(3, {0.1, 0.05, span_m, 0.02}, 0.003, dense);
  };
  // Two pods at `radial_m`, each carrying a dense tube.
  auto pod_set = [&](double radial_m) {
    return component("p", pods(2, radial_m), Position::Top{0.0},
                     {component("pt", tube(0.1, 0.01, 0.002, dense))});
  };
  struct Case {
    const char* name;
    Rocket rocket;
    std::string error;
  };
  // Whether the refusal reports inf or NaN follows from where the overflow first happens in each
  // part's integrals; each message names the part that overflowed.
  const Case cases[] = {
      {"long tube",
       rocket(
           {stage("s", {component("n", nose(0.5, 0.05)), component("t", tube(1e200, 0.05, 0.002, dense))})}),
       "t: inertia (kg·m²) is outside its domain: inf"},
      {"long nose",
       rocket({stage("s", {component("n", nose(1e200, 0.05, dense)), component("t", tube(0.3, 0.05))})}),
       "n: inertia (kg·m²) is outside its domain: NaN"},
      {"wide nose", rocket({stage("s", {component("n", nose(0.3, 1e160, dense))})}),
       "n: mass (kg) is outside its domain: inf"},
      {"fins 1e150 m in span", nose_and_tube({component("f", fin_set(1e150), Position::Bottom{0.0})}),
       "f: mass (kg) is outside its domain: inf"},
      {"fins 1e160 m in span", nose_and_tube({component("f", fin_set(1e160), Position::Bottom{0.0})}),
       "f: mass (kg) is outside its domain: NaN"},
      {"pods far off the axis", nose_and_tube({pod_set(1e160)}),
       "pt: inertia (kg·m²) is outside its domain: NaN"},
  };
  // layout() and lay_out() must refuse with the same text.
  for (const Case& c : cases) {
    EXPECT_EQ(layout_error(c.rocket), c.error) << c.name;
    const auto laid = c.rocket.lay_out();
    ASSERT_FALSE(laid.has_value()) << c.name;
    EXPECT_EQ(laid.error().to_string(), c.error) << c.name;
  }
  // Large but finite sizes still lay out.
  EXPECT_TRUE(nose_and_tube({component("f", fin_set(1e30), Position::Bottom{0.0}), pod_set(1e30)})
                  .layout()
                  .has_value());
}

TEST(Placement, BodyComponentLengthAndFinish) {
  // A zero length is refused for a body component, though an attached part of length 0 is
  // accepted.
  EXPECT_EQ(
      layout_error(rocket({stage("s", {component("n", nose(0.5, 0.05)), component("t", tube(0.0, 0.05))})})),
      "t: body component length is outside its domain: 0");
  Component finished = component("t", tube(0.3, 0.05));
  finished.finish = finish::Finish(finish::FinishKind::Polished);
  const auto layout = rocket({stage("s", {component("n", nose(0.5, 0.05)), finished})}).layout();
  ASSERT_TRUE(layout.has_value());
  // A component left at its default finish has this roughness, rounding included.
  EXPECT_EQ(layout->components[0].finish.roughness_m(), 1.9999999999999998e-05);
  // A finish that was set comes through the layout unchanged.
  EXPECT_EQ(layout->components[1].finish, finish::Finish(finish::FinishKind::Polished));
}

TEST(Rocket, ConfigurationIsTheFirstWithTheId) {
  Rocket r;
  // Two configurations share an id; the lookup does not reject that.
  r.configurations = {config::Configuration{"a", "first", {}}, config::Configuration{"a", "second", {}}};
  ASSERT_NE(r.configuration("a"), nullptr);
  // The first configuration in the list wins.
  EXPECT_EQ(r.configuration("a")->name, "first");
  // Ids are matched exactly, so case matters.
  EXPECT_EQ(r.configuration("A"), nullptr);
}

}  // namespace
}  // namespace qel_design::tree

namespace qel_design::tree {
namespace {

TEST(StagedLayout, ReferenceDiameter) {
  using support::inf;
  using support::quiet_nan;
  // Nose base 0.05, tube 0.06, and a transition narrowing to 0.04.
  auto shaped = [](ReferenceDiameter d) {
    Rocket r = rocket({stage("s", {component("n", nose(0.3, 0.05)), component("t", tube(0.5, 0.06)),
                                   component("x", transition(0.1, 0.06, 0.04))})});
    r.reference_diameter = d;
    return r;
  };
  // Only the axial stack counts: a nose cone inside a pod is not the nose.
  Rocket podded_nose = rocket({stage("s", {component("t", tube(0.5, 0.05), std::nullopt,
                                                     {component("p", pods(2, 0.1), Position::Top{0.0},
                                                                {component("pn", nose(0.1, 0.02))})})})});
  // The only nose cone hangs inside a pod, so the axial stack has none.
  podded_nose.reference_diameter = ReferenceDiameter::NoseBase{};
  struct Case {
    const char* name;
    Rocket rocket;
    std::optional<double> diameter;
    std::string error;
  };
  // Maximum is twice the widest radius, 0.06·2 = 0.12; the nose base gives 0.05·2 = 0.1. A custom
  // value must be finite and positive.
  const Case cases[] = {
      {"maximum", shaped(ReferenceDiameter::Maximum{}), 0.12, ""},
      {"nose base", shaped(ReferenceDiameter::NoseBase{}), 0.1, ""},
      {"custom", shaped(ReferenceDiameter::Custom{0.2}), 0.2, ""},
      {"custom 0", shaped(ReferenceDiameter::Custom{0.0}), std::nullopt,
       "reference diameter (m) is outside its domain: 0"},
      {"custom negative", shaped(ReferenceDiameter::Custom{-1.0}), std::nullopt,
       "reference diameter (m) is outside its domain: -1"},
      {"custom NaN", shaped(ReferenceDiameter::Custom{quiet_nan}), std::nullopt,
       "reference diameter (m) is outside its domain: NaN"},
      {"custom inf", shaped(ReferenceDiameter::Custom{inf}), std::nullopt,
       "reference diameter (m) is outside its domain: inf"},
      {"no nose", podded_nose, std::nullopt,
       "R: the reference diameter is the nose base, but there is no nose cone"},
  };
  for (const Case& c : cases) {
    const auto layout = c.rocket.layout();
    if (c.diameter) {
      ASSERT_TRUE(layout.has_value()) << c.name << ": " << layout.error().to_string();
      EXPECT_EQ(layout->reference_diameter_m, *c.diameter) << c.name;
    } else {
      ASSERT_FALSE(layout.has_value()) << c.name;
      EXPECT_EQ(layout.error().to_string(), c.error) << c.name;
    }
  }
}

TEST(StagedLayout, StagesWithTheirOverrides) {
  // Two axial stages: top is nose and tube with 1 kg inside, bottom is a tube with 2 kg.
  Rocket r = rocket({stage("top", {component("n", nose(0.3, 0.05)),
                                   component("t", tube(0.5, 0.05), std::nullopt,
                                             {component("m", mass(1.0), Position::Top{0.1})})}),
                     stage("bottom", {component("u", tube(0.4, 0.05), std::nullopt,
                                                {component("k", mass(2.0), Position::Top{0.0})})})});
  // The bottom stage's centre is stated, while its mass is still computed.
  r.stages[1].overrides.cg_aft_m = 0.1;
  r.stages[1].drag_override = DragOverride{0.5, true};
  auto layout = r.layout();
  ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
  ASSERT_EQ(layout->stages.size(), 2u);
  const PlacedStage& top = layout->stages[0];
  const PlacedStage& bottom = layout->stages[1];
  EXPECT_EQ(top.id, "top");
  EXPECT_EQ(top.fore_station_m, 0.0);
  // Top is 0.3 + 0.5 = 0.8 long.
  EXPECT_EQ(top.aft_station_m, 0.8);
  EXPECT_EQ(top.mass.mass_kg, 1.0);
  // m sits 0.1 into the tube at station 0.3, so z = −0.4.
  EXPECT_NEAR(top.mass.cg_m.z(), -0.4, 1e-15);
  EXPECT_FALSE(top.cg_stated);
  // The bottom stage starts where the top one ends.
  EXPECT_EQ(bottom.fore_station_m, 0.8);
  EXPECT_NEAR(bottom.aft_station_m, 1.2, 1e-15);
  // The stage's centre is measured aft of its fore station.
  EXPECT_NEAR(bottom.mass.cg_m.z(), -0.9, 1e-15);
  // cg_stated shows which stage centres came from an override.
  EXPECT_TRUE(bottom.cg_stated);
  EXPECT_EQ(bottom.drag_override, (DragOverride{0.5, true}));
  EXPECT_FALSE(bottom.carrier_stage.has_value());
  // The structural mass is the two stages' masses combined.
  EXPECT_EQ(layout->structural, MassProperties::combine(top.mass, bottom.mass));
  EXPECT_NEAR(layout->length_m, 1.2, 1e-15);
  // body() lists the axial body components by layout index: n, t and u, skipping the masses m (2)
  // and k (4).
  EXPECT_EQ(layout->body(), (std::vector<std::size_t>{0, 1, 3}));

  r.stages[1].overrides.mass_kg = -1.0;
  // A stage's bad override is named by the stage's id.
  EXPECT_EQ(layout_error(r), "bottom: mass override (kg) is outside its domain: -1");
}

TEST(StagedLayout, FindAndMotorPodSets) {
  Component pod_tube_a = component("pa", tube(0.2, 0.02));
  pod_tube_a.motor_mount = config::MotorMount{};
  Component pod_inner = component("pi", inner(0.1, 0.01), Position::Top{0.0});
  pod_inner.motor_mount = config::MotorMount{};
  Component pod_tube_b = component("pb", tube(0.2, 0.02), std::nullopt, {pod_inner});
  Component main_mount = component("mmt", inner(0.2, 0.02), Position::Bottom{0.0});
  main_mount.motor_mount = config::MotorMount{};
  // The layout order is n, t, mmt, p, pa, pb, pi, so the pod set is index 3 and pb is index 5.
  const auto layout =
      nose_and_tube({main_mount, component("p", pods(3, 0.1), Position::Top{0.0}, {pod_tube_a, pod_tube_b})})
          .layout();
  ASSERT_TRUE(layout.has_value()) << layout.error().to_string();
  // Only the pod set is listed: its pods hold a mount, pa directly and pi one level down, while
  // the main mmt is not in any pod.
  EXPECT_EQ(layout->motor_pod_sets(), std::vector<std::size_t>{3});
  // The nearest pod set above a component: none for the pod set itself or the main body.
  EXPECT_EQ(layout->pod_set_of(layout->find("pi").first), std::optional<std::size_t>{3});
  // pa is a pod tube directly under the pod set.
  EXPECT_EQ(layout->pod_set_of(layout->find("pa").first), std::optional<std::size_t>{3});
  EXPECT_EQ(layout->pod_set_of(layout->find("mmt").first), std::nullopt);
  EXPECT_EQ(layout->pod_set_of(3), std::nullopt);
  // An index past the end gives nullopt, not a failure.
  EXPECT_EQ(layout->pod_set_of(layout->components.size()), std::nullopt);
  const auto [index, found] = layout->find("pb");
  EXPECT_EQ(index, 5u);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id, "pb");
  // A missing id yields the end index and a null pointer.
  EXPECT_EQ(layout->find("nothing"),
            (std::pair<std::size_t, const PlacedComponent*>{layout->components.size(), nullptr}));
}

TEST(StagedLayout, LayOutChecksConfigurationIds) {
  Rocket r = nose_and_tube({});
  // Repeated configuration ids.
  r.configurations = {config::Configuration{"c", "", {}}, config::Configuration{"c", "", {}}};
  // layout() does not check configuration ids, while lay_out() does.
  EXPECT_TRUE(r.layout().has_value());
  const auto laid = r.lay_out();
  ASSERT_FALSE(laid.has_value());
  EXPECT_EQ(laid.error().to_string(), "ids must be unique and non-empty, but `c` is not");
  // An empty id is refused the same way as a repeated one.
  r.configurations[1].id = "";
  EXPECT_EQ(r.lay_out().error().to_string(), "ids must be unique and non-empty, but `` is not");
}

TEST(StagedLayout, RelayReusesThePlacementWhenItCan) {
  Rocket nominal = rocket({stage(
      "s", {component("n", nose(0.3, 0.05)), component("t", tube(0.5, 0.05), std::nullopt,
                                                       {component("m", mass(1.0), Position::Top{0.1})})})});
  nominal.reference_diameter = ReferenceDiameter::Custom{0.1};
  const auto laid = nominal.lay_out();
  ASSERT_TRUE(laid.has_value()) << laid.error().to_string();

  Rocket heavier = nominal;
  // Only the stage override differs from the nominal design.
  heavier.stages[0].overrides.mass_kg = 3.0;
  const auto relayed = laid->relay(heavier);
  ASSERT_TRUE(relayed.has_value()) << relayed.error().to_string();
  // The placement's stage masses are reused unchanged, and only the stage mass takes the override.
  EXPECT_EQ(relayed->stage_masses, laid->stage_masses);
  EXPECT_EQ(relayed->layout.stages[0].mass.mass_kg, 3.0);
  EXPECT_EQ(relayed->layout.structural.mass_kg, 3.0);
  // The relayed stage mass matches a fresh lay_out of the same rocket.
  const auto fresh = heavier.lay_out();
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(relayed->layout.stages[0].mass, fresh->layout.stages[0].mass);
  EXPECT_EQ(relayed->layout.components.size(), fresh->layout.components.size());

  // An override on a part changes what was placed, so the relay lays the rocket out again.
  Rocket changed_part = nominal;
  changed_part.stages[0].components[1].children[0].overrides.mass_kg = 2.0;
  const auto afresh = laid->relay(changed_part);
  ASSERT_TRUE(afresh.has_value());
  EXPECT_NE(afresh->stage_masses, laid->stage_masses);
  EXPECT_EQ(afresh->layout.structural.mass_kg, 2.0);

  Rocket other_diameter = nominal;
  // One unit in the last place away from 0.1 still counts as a change, so the placement is redone.
  other_diameter.reference_diameter = ReferenceDiameter::Custom{0.10000000000000002};
  EXPECT_NE(laid->relay(other_diameter)->stage_masses, laid->stage_masses);

  Rocket nan_diameter = nominal;
  nan_diameter.reference_diameter = ReferenceDiameter::Custom{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(laid->relay(nan_diameter).error().to_string(),
            "reference diameter (m) is outside its domain: NaN");

  // Repeated configuration ids are refused by relay just as by lay_out.
  Rocket twice = nominal;
  twice.configurations = {config::Configuration{"a", "", {}}, config::Configuration{"a", "", {}}};
  EXPECT_EQ(laid->relay(twice).error().to_string(), "ids must be unique and non-empty, but `a` is not");
}

TEST(StagedLayout, RelayRefusesWhatLayingOutRefuses) {
  // A stage override on the stage that carries a parallel stage is refused when laid out, so a
  // relay that differs from the nominal design only there must refuse it too.
  Rocket nominal = rocket({stage("s", {component("n", nose(0.3, 0.05)), component("t", tube(0.5, 0.05))}),
                           stage("b", {component("bn", nose(0.1, 0.02)), component("bt", tube(0.3, 0.02))})});
  nominal.stages[1].parallel = ParallelStage{"t", Position::Top{0.0}, pods(2, 0.08)};
  const auto laid = nominal.lay_out();
  ASSERT_TRUE(laid.has_value()) << laid.error().to_string();
  // The sample differs from the nominal design only in an override on the carrier stage.
  Rocket sample = nominal;
  sample.stages[0].overrides.mass_kg = 2.0;
  const std::string refused =
      "b: a parallel stage hangs on `t`, under a mass override that covers what the tube or its stage holds, "
      "which "
      "doesn't say whether it covers the parallel stage";
  ASSERT_FALSE(sample.lay_out().has_value());
  EXPECT_EQ(sample.lay_out().error().to_string(), refused);
  const auto relayed = laid->relay(sample);
  ASSERT_FALSE(relayed.has_value());
  EXPECT_EQ(relayed.error().to_string(), refused);
  // The parallel stage's own overrides are its own business and keep the placement.
  Rocket booster_heavier = nominal;
  // An override on the parallel stage itself is accepted and applied.
  booster_heavier.stages[1].overrides.mass_kg = 2.0;
  const auto shared = laid->relay(booster_heavier);
  ASSERT_TRUE(shared.has_value()) << shared.error().to_string();
  // The placement is reused while the parallel stage's mass takes the 2 kg.
  EXPECT_EQ(shared->stage_masses, laid->stage_masses);
  EXPECT_EQ(shared->layout.stages[1].mass.mass_kg, 2.0);
  // A laid-out design without a placement of its own lays the new rocket out afresh.
  const auto from_nothing = config::LaidOut{}.relay(Rocket{});
  ASSERT_FALSE(from_nothing.has_value());
  // A default Rocket has an empty id, so the message begins with ": ".
  EXPECT_EQ(from_nothing.error().to_string(), ": a rocket needs at least one stage");
}

// The booster hung beside the body on two pods weighs twice what it weighs stacked below, with
// its centre on the axis and 0.5 m (its own length) further forward: the axial layout is the oracle.
TEST(ReferenceRockets, ParallelBoosterAgainstTheAxialOne) {
  const auto axial = support::rockets::two_stage().layout();
  const auto parallel = support::rockets::two_stage_with_parallel_booster().layout();
  ASSERT_TRUE(axial.has_value()) << axial.error().to_string();
  ASSERT_TRUE(parallel.has_value()) << parallel.error().to_string();
  ASSERT_EQ(parallel->stages.size(), 2u);
  EXPECT_EQ(parallel->stages[0].mass, axial->stages[0].mass);
  // The hung booster records stage 0 as the stage that carries it.
  EXPECT_EQ(parallel->stages[1].carrier_stage, std::optional<std::size_t>(0));
  const MassProperties& hung = parallel->stages[1].mass;
  const MassProperties& stacked = axial->stages[1].mass;
  EXPECT_NEAR(hung.mass_kg, 2 * stacked.mass_kg, 1e-12 * stacked.mass_kg);
  EXPECT_NEAR(hung.cg_m.x(), 0.0, 1e-12);
  EXPECT_NEAR(hung.cg_m.y(), 0.0, 1e-12);
  EXPECT_NEAR(hung.cg_m.z(), stacked.cg_m.z() + 0.5, 1e-12);
  // The booster shifts 0.5 m forward, and the length drops from 1.6 to 1.1 because it no longer
  // stacks below.
  EXPECT_NEAR(parallel->stages[1].fore_station_m, 0.6, 1e-12);
  EXPECT_NEAR(parallel->length_m, 1.1, 1e-12);
  EXPECT_NEAR(axial->length_m, 1.6, 1e-12);
  // Each pod holds the three-tube cluster; the sustainer's mount holds one motor.
  const auto assembly = support::rockets::two_stage_with_parallel_booster().assemble("c");
  ASSERT_TRUE(assembly.has_value()) << assembly.error().to_string();
  // Two pods × three cluster tubes, plus the sustainer's one motor, make 7.
  EXPECT_EQ(assembly->motors.size(), 7u);
}

}  // namespace
}  // namespace qel_design::tree
