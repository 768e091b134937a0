// Attached and internal parts, pod sets and parallel stages, cluster patterns and fin roots.
#include "qel_io/ork/attached.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qel_text/number.hpp"
#include "walk_support.hpp"

namespace qel_io::ork::attached {
namespace {

using namespace walk_support;
using component::Walked;
using qel_design::tree::AutoDimension;
using qel_design::tree::Component;
using qel_design::tree::PartKind;
using qel_design::tree::Position;
namespace parts = qel_design::parts;
namespace fins = qel_design::fins;

// An axial offset of zero from the parent's forward end, written into parts so that cases which
// don't test placement get no warning for lacking one.
const std::string top = R"(<axialoffset method="top">0</axialoffset>)";
// The path of the first stage's nose cone, where the parts of the nose-cone cases sit.
const std::string nose_at = "openrocket/rocket/stage[0]/nosecone[0]";

// The path of the i-th element of that tag under tube_at, in the form the warnings give it.
std::string child(const std::string& tag, std::size_t i = 0) {
  return std::string(tube_at) + "/" + tag + "[" + std::to_string(i) + "]";
}

// The children of the first stage's first component: the tube whose parts the cases count.
const std::vector<Component>& tube_children(const Walked& w) {
  return w.rocket.value.stages.at(0).components.at(0).children;
}

const std::string fin_tail = "<thickness>0.002</thickness>";
// A trapezoidal fin set with a 0.1 m root, 0.05 m tip, 0.05 m height and 2 mm thickness, placed at
// the top, with more added before its closing tag.
std::string trapezoid(const std::string& more) {
  return "<trapezoidfinset><rootchord>0.1</rootchord><tipchord>0.05</tipchord><height>0.05</height>" + top +
         fin_tail + more + "</trapezoidfinset>";
}
// A freeform fin set 2 mm thick, placed at the top, with the given points as its outline; more
// goes before the outline.
std::string freeform(const std::string& points, const std::string& more = "") {
  return "<freeformfinset>" + top + fin_tail + more + "<finpoints>" + points +
         "</finpoints></freeformfinset>";
}
// A part of the given tag, 0.05 m long with a 1 mm wall, placed at the top, with more added inside
// it.
std::string inner(const std::string& tag, const std::string& more) {
  return "<" + tag + "><length>0.05</length><thickness>0.001</thickness>" + top + more + "</" + tag + ">";
}

TEST(OrkAttached, WarnsAndLeavesOutWhatItCannotHold) {
  struct Case {
    std::string parts;
    std::size_t kept;
    std::vector<std::vector<std::string>> warnings;
  };
  const std::string ff = "freeformfinset";
  const std::string ff_left = "a freeform fin outline ";
  // Each case gives the parts under the tube, how many of them the tube keeps, and each warning as
  // its path, a one-digit field and its text. Limits these cases show: 64 fins are kept and 65
  // left out; a freeform outline must begin on the root, parse as numbers with no space (" 0.1"
  // fails) and have three points; a tube fin set of 9 is read as 8; a mass component is kept
  // without what it holds; a ring whose inner radius exceeds its outer one is left out; an
  // unplaced tag is counted at the rocket.
  const std::vector<Case> cases = {
      {trapezoid("<fincount>64</fincount>"), 1, {}},
      {trapezoid("<fincount>65</fincount>"),
       0,
       {{child("trapezoidfinset"), "0",
         "a fin set of 65, where QEL Sim builds each one and adds them up; it was left out rather than asked "
         "for"}}},
      {trapezoid("<fincount>0</fincount>"),
       0,
       {{child("trapezoidfinset"), "0", "a fin set of none; it was left out"}}},
      {freeform(R"(<point x="0" y="0.000001"/><point x="0.05" y="0.03"/><point x="0.1" y="0"/>)"),
       0,
       {{child(ff), "0",
         ff_left + "that does not run from the root leading edge to the root trailing edge; it was left out "
                   "rather than closed along a root it never touches"}}},
      {freeform(R"(<point x="0" y="0"/><point x=" 0.1" y="0.03"/><point x="0.1" y="0"/>)"),
       0,
       {{child(ff), "0", ff_left + "with a point that is not two numbers; it was left out"}}},
      {freeform(R"(<point x="0" y="0"/><point x="0.1" y="0"/>)"),
       0,
       {{child(ff), "0", ff_left + "of fewer than three points, which encloses no fin; it was left out"}}},
      {"<freeformfinset>" + top + "</freeformfinset>",
       0,
       {{child(ff), "0", "a freeform fin set with no outline; it was left out"}}},
      {"<masscomponent><mass>0.1</mass>" + top +
           "<subcomponents><parachute/><streamer/></subcomponents></masscomponent>",
       1,
       {{child("masscomponent"), "0",
         "a mass component holds no parts in QEL Sim; it was read without the 2 parts inside it"}}},
      {"<launchlug><radius>auto</radius><length>0.03</length><thickness>0.001</thickness>" + top +
           "</launchlug>",
       0,
       {{child("launchlug"), "0",
         "a launch lug whose radius OpenRocket works out for itself; QEL Sim does not resolve that, so it "
         "was left "
         "out"}}},
      {"<tubefinset><radius>0.01</radius><thickness>0.001</thickness><fincount>9</fincount>" + top +
           "</tubefinset>",
       1,
       {{child("tubefinset"), "1",
         "a tube fin set of 9 tubes; OpenRocket 24.12 reads at most 8, so it was read as 8"}}},
      {"<tubefinset><radius>0.01</radius><thickness>0.001</thickness><fincount>0</fincount>" + top +
           "</tubefinset>",
       0,
       {{child("tubefinset"), "0", "a tube fin set of none; it was left out"}}},
      {"<centeringring><outerradius>0.02</outerradius><innerradius>0.03</innerradius>" + top +
           "</centeringring>",
       0,
       {{child("centeringring"), "0", "a ring whose bore is wider than the ring; it was left out"}}},
      {"<centeringring><outerradius>auto</outerradius><innerradius>0.03</innerradius><instancecount>2"
       "</instancecount><radialposition>0.01</radialposition>" +
           top + "</centeringring>",
       1,
       {{child("centeringring"), "1", "a row of more than one ring was read as the one it is written as"},
        {child("centeringring"), "1",
         "a ring off the body axis was read on it; QEL Sim keeps one on the axis"}}},
      {"<innertube><outerradius>0.01</outerradius><thickness>-1</thickness>" + top + "</innertube>",
       0,
       {{child("innertube"), "0", "a tube of negative wall thickness; it was left out"}}},
      {"<innertube><outerradius>auto</outerradius><thickness>filled</thickness>" + top + "</innertube>",
       1,
       {}},
      {"<tubecoupler><outerradius>auto</outerradius><thickness>filled</thickness>" + top + "</tubecoupler>",
       0,
       {{child("tubecoupler"), "0",
         "a filled tube whose outer radius is automatic; there is no radius to fill until the layout "
         "resolves one, "
         "so it was left out"}}},
      {"<innertube><outerradius>0.01</outerradius>" + top + "</innertube>",
       1,
       {{child("innertube"), "1",
         "a tube with no wall thickness at all; it was read as a tube of no wall, which carries no mass, "
         "rather than "
         "as the solid rod a filled one would be"}}},
      {inner("innertube",
             "<outerradius>0.01</outerradius><clusterconfiguration>7-ring</clusterconfiguration>"),
       1,
       {{child("innertube"), "1",
         "`7-ring` is not one of OpenRocket's cluster patterns, so the tube is read as one tube, as "
         "OpenRocket reads "
         "it"}}},
      {"<masscomponent><mass>0.1</mass><finish>Polished</finish>" + top + "</masscomponent>",
       1,
       {{child("masscomponent"), "2",
         "`Polished` is not a surface finish this reader has a roughness for; the part took QEL Sim's "
         "default"}}},
      {"<masscomponent><mass>0.1</mass></masscomponent>",
       1,
       {{child("masscomponent"), "2",
         "no axial offset at all; the part was read flush with its parent's forward end"}}},
      {R"(<masscomponent><mass>0.1</mass><axialoffset method="side">0.1</axialoffset></masscomponent>)",
       1,
       {{child("masscomponent"), "2",
         "an axial offset measured from `side`, which this reader does not know; it was read from the "
         "parent's "
         "forward end"}}},
      {R"(<masscomponent><mass>0.1</mass><axialoffset>far</axialoffset></masscomponent>)",
       1,
       {{child("masscomponent"), "1",
         "`axialoffset` says `far`, which is not a number; it was read as zero"}}},
      {"<masscomponent><mass>0.1</mass><angleoffset>10</angleoffset><radialdirection>20</radialdirection>" +
           top + "</masscomponent>",
       1,
       {{child("masscomponent"), "1",
         "`angleoffset` says `10` and the older name says `20`; they are two names for one angle, so "
         "`angleoffset` "
         "was taken"}}},
      {trapezoid("<radiusoffset>0.01</radiusoffset>"),
       1,
       {{child("trapezoidfinset"), "1", "a fin set standing off the body was read sitting on it"}}},
      {trapezoid("<crosssection>wedge</crosssection>"),
       1,
       {{child("trapezoidfinset"), "2",
         "`wedge` is not a fin section this reader knows; it was read as square"}}},
      {trapezoid(
           R"(<tabheight>0.01</tabheight><tablength>0.02</tablength><tabposition relativeto="aft">0</tabposition>)"),
       1,
       {{child("trapezoidfinset"), "2",
         "a fin tab measured from `aft`, which this reader does not know; it was read from the root leading "
         "edge"}}},
      {"<sparrow/>" + trapezoid(""),
       1,
       {{"openrocket/rocket", "0",
         "1 `sparrow` were left out: tags QEL Sim does not read where they are written (a parallel stage is "
         "read "
         "only inside a body tube)"}}},
  };
  // Each case is walked as the only contents of the tube in a one-stage rocket, and the warnings
  // are compared through listed as one text.
  for (const Case& c : cases) {
    const Walked w = walk_of(one_stage(tube_with(c.parts)));
    EXPECT_EQ(tube_children(w).size(), c.kept) << c.parts;
    EXPECT_EQ(listed(w.rocket.warnings), listed(c.warnings)) << c.parts;
  }
}

TEST(OrkAttached, ChecksWhereAPartSits) {
  struct Case {
    std::string nose_more;
    std::string parts;
    std::size_t kept;
    std::vector<std::vector<std::string>> warnings;
  };
  // The first two cases differ only in this filled wall: the coupler of automatic radius is left
  // out of the filled cone and kept in the hollow one.
  const std::string solid = "<thickness>filled</thickness>";
  // Tube fin sets and rail buttons are refused on a nose cone, and the contents of a refused part
  // are counted in its warning.
  const std::vector<Case> cases = {
      {solid,
       "<tubecoupler><outerradius>auto</outerradius><thickness>0.001</thickness>" + top + "</tubecoupler>",
       0,
       {{nose_at + "/tubecoupler[0]", "0",
         "the inner tube takes an automatic radius from its parent's bore, and a nose cone has none; it was "
         "left out"}}},
      {"",
       "<tubecoupler><outerradius>auto</outerradius><thickness>0.001</thickness>" + top + "</tubecoupler>",
       1,
       {}},
      {"",
       "<masscomponent><mass>0.1</mass><packedradius>auto</packedradius>" + top + "</masscomponent>",
       0,
       {{nose_at + "/masscomponent[0]", "0",
         "the mass component takes an automatic radius from its parent's bore, and a nose cone has none; it "
         "was left "
         "out"}}},
      {"",
       "<tubefinset><radius>0.01</radius><thickness>0.001</thickness>" + top + "</tubefinset>",
       0,
       {{nose_at + "/tubefinset[0]", "0",
         "a tube fin set sits on a nose cone, and QEL Sim attaches one only to a body tube; it was left "
         "out"}}},
      {"",
       "<railbutton><outerdiameter>0.01</outerdiameter>" + top +
           "<subcomponents><bulkhead/></subcomponents>"
           "</railbutton>",
       0,
       {{nose_at + "/railbutton[0]", "0",
         "a rail button sits on a nose cone, and QEL Sim attaches one only to a body tube; it was left out, "
         "and the "
         "one part inside it"}}},
  };
  // Each case's parts sit in a conical nose cone 0.2 m long with a 0.03 m aft radius, the stage's
  // only component.
  for (const Case& c : cases) {
    const Walked w =
        walk_of(one_stage("<nosecone><length>0.2</length><aftradius>0.03</aftradius><shape>conical</shape>" +
                          c.nose_more + "<subcomponents>" + c.parts + "</subcomponents></nosecone>"));
    EXPECT_EQ(w.rocket.value.stages.at(0).components.at(0).children.size(), c.kept) << c.parts;
    EXPECT_EQ(listed(w.rocket.warnings), listed(c.warnings)) << c.parts;
  }

  // Inside an inner tube off the axis: placed from the body's axis, with a note.
  const Walked off = walk_of(one_stage(tube_with(inner(
      "innertube", "<outerradius>0.01</outerradius><radialposition>0.01</radialposition><subcomponents>" +
                       inner("engineblock",
                             "<outerradius>auto</outerradius><subcomponents><masscomponent/>"
                             "</subcomponents>") +
                       "</subcomponents>"))));
  EXPECT_EQ(
      listed(off.rocket.warnings),
      listed(
          {{child("innertube") + "/engineblock[0]", "2",
            "the inner tube sits inside a inner tube 0.01 m off the body's axis: OpenRocket places it from "
            "that tube's axis, and QEL Sim from the body's axis (issue #181); so is the one part inside it"},
           {child("innertube") + "/engineblock[0]/masscomponent[0]", "2",
            "no axial offset at all; the part was read flush with its parent's forward end"}}));
}

TEST(OrkAttached, ReadsValuesAndPlacesParts) {
  const Walked w = walk_of(one_stage(tube_with(
      inner("innertube", "<outerradius>auto</outerradius>") +
      inner("tubecoupler", "<outerradius>auto 0.02</outerradius>") +
      trapezoid(
          R"(<tabheight>0.01</tabheight><tablength>0.04</tablength><tabposition relativeto="center">0.005</tabposition>)") +
      R"(<railbutton><outerdiameter>0.01</outerdiameter><axialoffset method="top">0.1</axialoffset></railbutton>)"
      R"(<railbutton><outerdiameter>0.01</outerdiameter><instancecount>2</instancecount><instanceseparation>0.5)"
      R"(</instanceseparation><axialoffset method="bottom">0</axialoffset></railbutton>)"
      "<tubefinset><radius>0.01</radius><thickness>0.001</thickness>" +
      top + "</tubefinset>" +
      inner("innertube",
            "<outerradius>0.01</outerradius><clusterconfiguration>single</clusterconfiguration>"))));
  // No part here warns, including a tab placed from the root's centre and a cluster pattern of
  // "single".
  EXPECT_EQ(listed(w.rocket.warnings), "");
  const auto& c = tube_children(w);
  ASSERT_EQ(c.size(), 7u);
  // An automatic outer radius on its own resolves to a fixed 0.0095 m and records no automatic
  // dimension.
  EXPECT_EQ(c[0].part.as<parts::InnerTube>()->outer_radius_m, 0.0095);
  EXPECT_TRUE(c[0].auto_dimensions.empty());
  // With a number after "auto", that number becomes the radius and the dimension is still recorded
  // as automatic.
  EXPECT_EQ(c[1].part.as<parts::InnerTube>()->outer_radius_m, 0.02);
  EXPECT_EQ(c[1].auto_dimensions, std::vector<AutoDimension>{AutoDimension::OuterRadius});
  // The tab offset is measured from the root's centre: 0.1 / 2 + 0.005 = 0.055 for the tab's
  // centre, and less half its 0.04 m length gives 0.035 from the leading edge.
  EXPECT_EQ(c[2].part.as<fins::FinSet>()->tab, (fins::FinTab{0.01, 0.04, 0.035}));
  // 0.1 less 0.005, half the button's 0.01 m diameter.
  EXPECT_EQ(c[3].position, Position(Position::Top{0.095}));
  // 0.505 is the 0.5 m between the two buttons plus 0.005, half the diameter.
  EXPECT_EQ(c[4].position, Position(Position::Bottom{0.505}));
  // With no fincount, the tube fin set has one tube.
  EXPECT_EQ(c[5].part.as<fins::TubeFinSet>()->count, 1u);
  // "single" gives no cluster offsets.
  EXPECT_TRUE(c[6].part.as<parts::InnerTube>()->cluster_m.empty());
}

TEST(OrkAttached, TakesIdsInsideOutAndCollectsMountsAndDevices) {
  const Walked w = walk_of(
      "<rocket><subcomponents><stage><subcomponents><bodytube><length>0.5</length><radius>0.03</radius>"
      "<subcomponents>" +
      inner("innertube",
            "<outerradius>0.01</outerradius><subcomponents>" +
                inner("engineblock", "<outerradius>auto</outerradius>") +
                "</subcomponents><motormount><motor configid=\"a\"><designation>A8</designation></motor>"
                "</motormount>") +
      "<parachute><deployevent>apogee</deployevent>" + top +
      "</parachute></subcomponents></bodytube>"
      "</subcomponents></stage></subcomponents></rocket>");
  EXPECT_EQ(listed(w.rocket.warnings), "");
  const auto& tube = w.rocket.value.stages.at(0).components.at(0);
  // Ids are numbered as each part is finished, children before their parent and siblings in order:
  // the engine block is 2, its inner tube 3, the parachute 4, then the body tube 5.
  EXPECT_EQ(tube.id, "bodytube-5");
  ASSERT_EQ(tube.children.size(), 2u);
  EXPECT_EQ(tube.children[0].id, "innertube-3");
  EXPECT_EQ(tube.children[0].children.at(0).id, "engineblock-2");
  EXPECT_EQ(tube.children[1].id, "parachute-4");
  ASSERT_EQ(w.mounts.size(), 1u);
  // Each mount is paired with the id of the tube that holds it and the path it was read at.
  EXPECT_EQ(w.mounts[0].first, "innertube-3");
  EXPECT_EQ(w.mounts[0].second.at, "openrocket/rocket/stage[0]/bodytube[0]/innertube[0]");
  EXPECT_EQ(tube.children[0].motor_mount, qel_design::config::MotorMount{0.0});
  ASSERT_EQ(w.devices.size(), 1u);
  EXPECT_EQ(w.devices[0].first, "parachute-4");
  EXPECT_EQ(w.part_locations.size(), 5u);
}

// ---- Pods and parallel stages ----

std::string pods(const std::string& offset, const std::string& more = "") {
  // Two pods placed at the top, each a body tube 0.2 m long with a 0.02 m radius; offset and more
  // go before the pods' parts.
  return "<podset><instancecount>2</instancecount>" + top + offset + more +
         "<subcomponents><bodytube><length>0.2</length><radius>0.02</radius></bodytube></subcomponents></"
         "podset>";
}

TEST(OrkPods, PlacesPodsByTheirRadiusOffset) {
  struct Case {
    std::string offset;
    std::optional<double> distance;
    std::vector<std::vector<std::string>> warnings;
  };
  const std::string at = child("podset");
  // Worked with the 0.03 m tube and 0.02 m pods: relative, or no method, gives 0.03 + 0.02 + 0.01
  // = 0.06; surface with 0.01 gives 0.05, the two radii alone; free takes the offset as the
  // distance itself, 0.01 or 0. An unknown method is read as relative, a missing offset as
  // touching, and a free offset below zero or with no number leaves the pod set out together with
  // its tube.
  const std::vector<Case> cases = {
      // Tube radius, pod radius and offset, added in that order.
      {"<radiusoffset>0.01</radiusoffset>", 0.03 + 0.02 + 0.01, {}},
      {R"(<radiusoffset method="relative">0.01</radiusoffset>)", 0.03 + 0.02 + 0.01, {}},
      {R"(<radiusoffset method="surface">0.01</radiusoffset>)", 0.05, {}},
      {R"(<radiusoffset method="free">0.01</radiusoffset>)", 0.01, {}},
      {R"(<radiusoffset method="free">0</radiusoffset>)", 0.0, {}},
      {"", 0.05, {{at, "2", "no `radiusoffset`, so the pods were read touching the tube"}}},
      {R"(<radiusoffset method="outside">0.01</radiusoffset>)",
       0.03 + 0.02 + 0.01,
       {{at, "2",
         "a `radiusoffset` measured by `outside`, which this reader does not know; it was read as "
         "`relative`, from "
         "the tube's surface to the pod's"}}},
      {R"(<radiusoffset method="free">-0.05</radiusoffset>)",
       std::nullopt,
       {{at, "0",
         "the pods would sit -0.05 m from the axis, which is no distance; the pod set was left out, and the "
         "one part "
         "inside it"}}},
      {R"(<radiusoffset method="free"></radiusoffset>)",
       std::nullopt,
       {{at, "1", "`radiusoffset` says ``, which is not a number; it was ignored"},
        {at, "0",
         "a `free` `radiusoffset` with no number, so where the pods sit is not known; the pod set was left "
         "out, and "
         "the one part inside it"}}},
  };
  // A case with no distance expects the pod set gone; every other case expects one set of two pods
  // at that distance, whose overrides take in its children, holding its one tube.
  for (const Case& c : cases) {
    const Walked w = walk_of(one_stage(tube_with(pods(c.offset))));
    const auto& kids = tube_children(w);
    EXPECT_EQ(listed(w.rocket.warnings), listed(c.warnings)) << c.offset;
    if (!c.distance) {
      EXPECT_TRUE(kids.empty()) << c.offset;
      continue;
    }
    ASSERT_EQ(kids.size(), 1u) << c.offset;
    EXPECT_EQ(*kids[0].part.as<parts::PodSet>(), (parts::PodSet{2, *c.distance, 0.0})) << c.offset;
    EXPECT_TRUE(kids[0].overrides_include_children);
    EXPECT_EQ(kids[0].children.size(), 1u);
  }
}

TEST(OrkPods, RefusesPodSetsItCannotHold) {
  struct Case {
    std::string stack;
    std::vector<std::vector<std::string>> warnings;
  };
  const std::string at = "openrocket/rocket/stage[0]/nosecone[0]/podset[0]";
  const std::string tube = child("podset");
  // Refused: a pod set under a nose cone, a pod whose nose cone has no length, a pod tube whose
  // radius is automatic with no fixed radius to take, a zero-length pod tube holding a part (two
  // parts lost with it), and an override on an empty pod set, which alone among these is warned
  // with "1".
  const std::vector<Case> cases = {
      {"<nosecone><length>0.1</length><aftradius>0.03</aftradius><shape>conical</shape><subcomponents>" +
           pods("") + "</subcomponents></nosecone>",
       {{at, "0",
         "a pod set hangs from a nose cone, and QEL Sim hangs one only from a body tube; it was left out, "
         "and the one "
         "part inside it"}}},
      {tube_with("<podset>" + top +
                 "<radiusoffset>0</radiusoffset><subcomponents><nosecone><length>0</length>"
                 "<aftradius>0.01</aftradius><shape>conical</shape></nosecone></subcomponents></podset>"),
       {{tube, "0",
         "a pod with a nose cone or transition of no length, or a part of negative length, which QEL Sim "
         "cannot lay "
         "out; the pod set was left out, and the one part inside it"}}},
      {tube_with("<podset>" + top +
                 "<radiusoffset>0</radiusoffset><subcomponents><bodytube><length>0</length>"
                 "<radius>auto</radius></bodytube></subcomponents></podset>"),
       {{tube, "0",
         "a pod whose radii are all automatic, with no fixed radius in the pod to take; the pod set was left "
         "out, "
         "and the one part inside it"}}},
      {tube_with("<podset>" + top +
                 "<radiusoffset>0</radiusoffset><subcomponents><bodytube><length>0</length>"
                 "<radius>0.01</radius><subcomponents><masscomponent>" +
                 top +
                 "</masscomponent></subcomponents>"
                 "</bodytube></subcomponents></podset>"),
       {{tube, "0",
         "a pod's tube of no length with a part inside it, where it has no room; the pod set was left out, "
         "and the 2 "
         "parts inside it"}}},
      {tube_with("<podset>" + top + "<radiusoffset>0</radiusoffset><overridemass>1</overridemass></podset>"),
       {{tube, "1",
         "an override on a pod set that holds nothing, which OpenRocket weighs at the rocket's tip; it was "
         "left out"}}},
  };
  for (const Case& c : cases) {
    const Walked w = walk_of(one_stage(c.stack));
    EXPECT_EQ(listed(w.rocket.warnings), listed(c.warnings)) << c.stack;
  }

  // A pod set inside a pod.
  const Walked nested_pods = walk_of(one_stage(
      tube_with("<podset>" + top +
                "<radiusoffset>0</radiusoffset><subcomponents><bodytube><length>0.1</length><radius>0.02"
                "</radius><subcomponents>" +
                pods("<radiusoffset>0</radiusoffset>") +
                "</subcomponents></bodytube>"
                "</subcomponents></podset>")));
  EXPECT_EQ(
      listed(nested_pods.rocket.warnings),
      listed(
          {{child("podset") + "/bodytube[0]/podset[0]", "0",
            "a pod set inside a pod, which QEL Sim does not nest; it was left out, and the one part inside "
            "it"}}));
}

TEST(OrkPods, DropsTabsDeeperThanAShortTube) {
  // A zero-length pod tube with a 0.01 m radius, carrying fins whose tab is 0.02 m high, deeper
  // than that radius.
  const Walked w = walk_of(one_stage(
      tube_with("<podset>" + top +
                "<radiusoffset>0</radiusoffset><subcomponents><bodytube><length>0</length><radius>0.01"
                "</radius><subcomponents>" +
                trapezoid("<id>wing</id><tabheight>0.02</tabheight><tablength>0.01</tablength>") +
                "</subcomponents></bodytube></subcomponents></podset>")));
  EXPECT_EQ(
      listed(w.rocket.warnings),
      listed(
          {{child("podset"), "1",
            "a tab on the fins `wing` on a pod's tube of no length, deeper than the tube's radius (0.01 m); "
            "the tab was left out, and the fins read without it"}}));
  // The fins sit three levels below the outer tube: pod set, pod tube, fin set.
  const auto& fin = tube_children(w).at(0).children.at(0).children.at(0);
  EXPECT_FALSE(fin.part.as<fins::FinSet>()->tab);
}

TEST(OrkParallelStages, ReadsOrRefusesThem) {
  // A booster of two pods placed by surface at offset 0, each a 0.2 m tube with a 0.02 m radius,
  // separating at burnout.
  const std::string stage_pod =
      "<parallelstage><name>Booster</name><instancecount>2</instancecount>" + top +
      "<radiusoffset method=\"surface\">0</radiusoffset><separationevent>burnout"
      "</separationevent><subcomponents><bodytube><length>0.2</length><radius>0.02</radius>"
      "</bodytube></subcomponents></parallelstage>";
  const Walked w = walk_of(one_stage(tube_with(stage_pod)));
  EXPECT_EQ(listed(w.rocket.warnings), "");
  // The parallel stage becomes a second stage holding its one tube, and its pods sit 0.03 + 0.02 =
  // 0.05 from the axis, the two radii alone, as a surface offset of zero gives.
  ASSERT_EQ(w.rocket.value.stages.size(), 2u);
  const auto& booster = w.rocket.value.stages[1];
  EXPECT_EQ(booster.name, "Booster");
  ASSERT_TRUE(booster.parallel);
  EXPECT_EQ(booster.parallel->on, "tube");
  EXPECT_EQ(booster.parallel->pods, (parts::PodSet{2, 0.05, 0.0}));
  EXPECT_EQ(booster.components.size(), 1u);
  // Its separation event gives one separation, keyed by the booster stage's id.
  ASSERT_EQ(w.separations.size(), 1u);
  EXPECT_EQ(w.separations[0].first, booster.id);

  const std::string refused = ", which QEL Sim does not read yet; it was left out";
  const std::string at = child("parallelstage");
  struct Case {
    std::string rocket;
    std::vector<std::vector<std::string>> warnings;
  };
  // Refused: a second axial stage present, no nose cone, body tube or transition inside, placement
  // after the part before it, or a count of zero; only the last case's warning mentions no
  // contents.
  const std::vector<Case> cases = {
      {"<rocket><subcomponents><stage><subcomponents>" + tube_with(stage_pod) +
           "</subcomponents></stage><stage/></subcomponents></rocket>",
       {{at, "0",
         "a parallel stage on a rocket of more than one axial stage" + refused +
             ", and the one part inside it"}}},
      {one_stage(tube_with("<parallelstage>" + top + "<subcomponents>" + trapezoid("") +
                           "</subcomponents></parallelstage>")),
       {{at, "0",
         "a parallel stage with no nose cone, body tube or transition in it" + refused +
             ", and the one part inside it"}}},
      {one_stage(
           tube_with("<parallelstage><axialoffset method=\"after\">0</axialoffset><subcomponents><bodytube/>"
                     "</subcomponents></parallelstage>")),
       {{at, "0",
         "a parallel stage placed after the part before it" + refused + ", and the one part inside it"}}},
      {one_stage(tube_with("<parallelstage><instancecount>0</instancecount>" + top +
                           "<subcomponents><bodytube/></subcomponents></parallelstage>")),
       {{at, "0", "a parallel stage of none; it was left out"}}},
  };
  for (const Case& c : cases) {
    const Walked r = walk_of(c.rocket);
    EXPECT_EQ(listed(r.rocket.warnings), listed(c.warnings)) << c.rocket;
    // Whatever is refused, no stage is left marked parallel.
    for (const auto& s : r.rocket.value.stages) EXPECT_FALSE(s.parallel);
  }
}

TEST(OrkClusterPatterns, GivesPointsInOrder) {
  // The centre comes first: "3-star" gives four points, the centre and then points on a unit
  // circle starting at (0, 1), with the next 120 degrees round at (√3/2, −0.5).
  const auto star = cluster_pattern("3-star");
  ASSERT_TRUE(star);
  ASSERT_EQ(star->size(), 4u);
  EXPECT_EQ((*star)[0], (std::array<double, 2>{0.0, 0.0}));
  EXPECT_NEAR((*star)[1][0], 0.0, 1e-15);
  EXPECT_EQ((*star)[1][1], 1.0);
  EXPECT_NEAR((*star)[2][0], std::sqrt(3.0) / 2.0, 1e-15);
  EXPECT_NEAR((*star)[2][1], -0.5, 1e-15);
  // "9-grid" gives nine points, from (−1.4, 1.4) first to (1.4, −1.4) last.
  const auto grid = cluster_pattern("9-grid");
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->size(), 9u);
  EXPECT_EQ(grid->front(), (std::array<double, 2>{-1.4, 1.4}));
  EXPECT_EQ(grid->back(), (std::array<double, 2>{1.4, -1.4}));
  EXPECT_EQ(cluster_pattern("4-ring")->size(), 4u);
  EXPECT_EQ(cluster_pattern("9-star")->size(), 9u);
  // Neither "7-ring" nor "Single" is a pattern, so both give nothing.
  EXPECT_FALSE(cluster_pattern("7-ring"));
  EXPECT_FALSE(cluster_pattern("Single"));
}

// ---- Fin roots on nose cones and transitions ----

qel_design::tree::Part freeform_fins(std::vector<fins::Point> points) {
  // Three 2 mm cardboard fins with the given freeform outline and an empty root, which
  // follow_the_body fills in.
  fins::FinSet s;
  s.count = 3;
  s.planform = fins::Freeform{std::move(points), {}};
  s.thickness_m = 0.002;
  s.material = {"Cardboard", qel_design::material::Bulk{680.0}};
  return s;
}

qel_design::tree::Part cone() {
  // A filled conical nose cone 0.2 m long with a 0.03 m base radius.
  return parts::NoseCone{
      qel_design::shapes::Conical{}, 0.2,          0.03,
      qel_design::solids::Filled{},  std::nullopt, {"Cardboard", qel_design::material::Bulk{680.0}}};
}

qel_design::tree::Part transition(double fore, double aft) {
  // A filled conical transition 0.1 m long, from the fore radius to the aft radius.
  parts::Transition t;
  t.shape = qel_design::shapes::Conical{};
  t.length_m = 0.1;
  t.fore_radius_m = fore;
  t.aft_radius_m = aft;
  t.wall = qel_design::solids::Filled{};
  t.material = {"Cardboard", qel_design::material::Bulk{680.0}};
  return t;
}

TEST(OrkFinRoots, DrawsTheRootAlongTheSurface) {
  // The cone widens by 0.03 / 0.2 = 0.15 m per metre; with the fins running from 0.1 m to 0.15 m
  // along it, the surface rises 0.15 × 0.05 = 0.0075 over the root, which the outline's last point
  // matches.
  const auto drawn = follow_the_body(freeform_fins({{0.0, 0.0}, {0.03, 0.04}, {0.05, 0.0075}}), cone(), {},
                                     AxialOffset{Method::top, 0.1});
  ASSERT_TRUE(drawn) << drawn.error();
  const auto& root = std::get<fins::Freeform>(drawn->as<fins::FinSet>()->planform.variant()).root_m;
  // The root holds 63 points, starting from the trailing end: the first lies 63/64 of the way
  // along the 0.05 m chord, 0.04921875, at a rise of 0.15 times that, about 0.0073828; the last
  // lies at 1/64, 0.00078125, at about 0.000117.
  ASSERT_EQ(root.size(), 63u);
  EXPECT_DOUBLE_EQ(root.front()[0], 0.04921875);
  EXPECT_NEAR(root.front()[1], 0.00738281, 1e-8);
  EXPECT_DOUBLE_EQ(root.back()[0], 0.00078125);
  EXPECT_NEAR(root.back()[1], 0.000117188, 1e-9);

  // A body tube only checks the root is level.
  const auto level = follow_the_body(freeform_fins({{0.0, 0.0}, {0.03, 0.04}, {0.05, 0.0}}),
                                     parts::BodyTube{0.3, 0.03, 0.001, {}}, {}, AxialOffset{});
  EXPECT_TRUE(level);
}

TEST(OrkFinRoots, RefusesFinsItCannotDraw) {
  struct Case {
    std::string what;
    qel_design::tree::Part fins;
    qel_design::tree::Part parent;
    Autos autos;
    AxialOffset offset;
    std::string refusal;  // empty: drawn
  };
  const auto outline = [](double last_y) {
    return freeform_fins({{0.0, 0.0}, {0.03, 0.04}, {0.05, last_y}});
  };
  // The same fins, with a trapezoidal outline in place of the freeform one.
  fins::FinSet trapezoid_fins = *freeform_fins({}).as<fins::FinSet>();
  trapezoid_fins.planform = fins::Trapezoidal{0.05, 0.02, 0.03, 0.01};
  // The outline that fits the cone, with a tab added.
  fins::FinSet tabbed = *outline(0.0075).as<fins::FinSet>();
  tabbed.tab = fins::FinTab{0.01, 0.01, 0.0};
  // On the 0.1 m transitions, going from 0.02 to 0.03 rises 0.005 over a 0.05 m root, so an
  // outline ending 0.005 up fits when the fins end flush with the aft end; an aft offset of 0.001
  // runs the root past it, and going from 0.03 to 0.02 narrows and is refused. On the cone, the
  // tab, the trapezoid, an automatic radius and an absolute offset are each refused, and on a body
  // tube an outline ending 0.01 up is not a closed root.
  const std::vector<Case> cases = {
      {"boattail",
       outline(-0.005),
       transition(0.03, 0.02),
       {},
       {Method::top, 0.0},
       "a fin set on a transition that narrows along its root, which QEL Sim reads only where the body holds "
       "or "
       "grows; it was left out"},
      {"to the end", outline(0.005), transition(0.02, 0.03), {}, {Method::bottom, 0.0}, ""},
      {"past the end",
       outline(0.005),
       transition(0.02, 0.03),
       {},
       {Method::bottom, 0.001},
       "a fin set whose root runs past the ends of the transition it sits on; it was left out"},
      {"automatic",
       outline(0.0075),
       cone(),
       {AutoDimension::BaseRadius},
       {Method::top, 0.1},
       "a fin set on a nose cone of automatic radius, whose surface the layout settles only after this "
       "reader draws "
       "the root; it was left out"},
      {"tab",
       tabbed,
       cone(),
       {},
       {Method::top, 0.1},
       "a fin set with a tab or a fillet on a nose cone, which QEL Sim models only on a body tube; it was "
       "left out"},
      {"trapezoidal",
       trapezoid_fins,
       cone(),
       {},
       {Method::top, 0.1},
       "a trapezoidal fin set on a nose cone: OpenRocket runs its root along the surface, which QEL Sim "
       "reads only "
       "from a freeform outline; it was left out"},
      {"absolute",
       outline(0.0075),
       cone(),
       {},
       {Method::absolute, 0.1},
       "a fin set on a nose cone placed after its sibling or at an absolute station, where this reader can't "
       "find "
       "the surface its root follows; it was left out"},
      {"off the body tube",
       outline(0.01),
       parts::BodyTube{0.3, 0.03, 0.001, {}},
       {},
       {},
       "a freeform fin outline that does not run from the root leading edge to the root trailing edge; it "
       "was left "
       "out rather than closed along a root it never touches"},
  };
  for (const Case& c : cases) {
    // An empty refusal means the fins must be drawn; otherwise the error must match in full.
    const auto r = follow_the_body(c.fins, c.parent, c.autos, c.offset);
    EXPECT_EQ(r ? std::string() : r.error(), c.refusal) << c.what;
  }

  // Ending off the surface: the gap is shown.
  const auto off = follow_the_body(outline(0.0), cone(), {}, AxialOffset{Method::top, 0.1});
  ASSERT_FALSE(off);
  const std::string head = "a freeform fin outline on a nose cone that ends ";
  const std::string tail = " m off its surface, where OpenRocket's root ends; it was left out";
  ASSERT_TRUE(off.error().starts_with(head) && off.error().ends_with(tail)) << off.error();
  const double gap =
      std::stod(off.error().substr(head.size(), off.error().size() - head.size() - tail.size()));
  EXPECT_NEAR(gap, -0.0075, 1e-12);
}

}  // namespace
}  // namespace qel_io::ork::attached
