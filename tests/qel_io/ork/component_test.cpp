// The airframe walk over stages and its ids, and the readers of body components.
#include "qel_io/ork/component.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_io/ork/reads.hpp"
#include "walk_support.hpp"

namespace qel_io::ork::component {
namespace {

using namespace walk_support;
using qel_design::solids::Filled;
using qel_design::solids::Shell;
using qel_design::tree::AutoDimension;
namespace parts = qel_design::parts;
namespace shapes = qel_design::shapes;

// Tests the walk that turns an OpenRocket-style document into a design tree of stages and body
// components, and the `body` reader for single components. The walk tests pass whole documents to
// `walk_of` and check the stages, the ids handed out, the recorded part locations and the rocket's
// warnings, each warning compared as a path, a number and a message. The body tests read one
// element at the fixed path `at`, each read with a fresh `Ids` and left-out list. Some wrap the
// read in `reads::recording` so `reads::asked` can show which tags the reader took. `tally_tail`
// is the shared ending of every expected left-out-tag tally.
const std::string tally_tail =
    " were left out: tags QEL Sim does not read where they are written (a parallel stage is read only inside "
    "a body "
    "tube)";

// Each case pairs a root document with the warnings the rocket level must carry; the second string
// of a warning is a number, compared as text.
TEST(OrkWalk, RocketLevelWarnings) {
  struct Case {
    std::string root;
    std::vector<std::vector<std::string>> warnings;
  };
  // The fifth case shows a `podset` inside a stage being dropped and tallied. The sixth shows the
  // tally naming tags in sorted order rather than document order: `podset` comes first in the
  // stage, yet the message reads "1 `parallelstage`, 2 `podset`". The last case shows the same
  // tally for tags written directly under the rocket.
  const std::vector<Case> cases = {
      {"<simulations/>", {{"openrocket", "0", "no `rocket` element, so the document holds no design"}}},
      {"<rocket><name>R</name></rocket>",
       {{"openrocket/rocket", "2",
         "the `rocket` holds no stage or component of any kind, so the document holds no design"}}},
      {"<rocket><referencetype>nosecone</referencetype><subcomponents>\n</subcomponents></rocket>",
       {{"openrocket/rocket", "1",
         "a reference diameter chosen by `nosecone` is not read yet; the widest body component was used"},
        {"openrocket/rocket", "2",
         "the `rocket` holds no stage or component of any kind, so the document holds no design"}}},
      {"<rocket><referencetype>maximum</referencetype><subcomponents><stage/></subcomponents></rocket>", {}},
      {one_stage("<nosecone><length>0.1</length><aftradius>0.02</aftradius><shape>conical</shape></"
                 "nosecone><podset/>"
                 "<bodytube><length>0.1</length><radius>0.02</radius></bodytube>"),
       {{"openrocket/rocket", "0", "1 `podset`" + tally_tail}}},
      {one_stage("<podset/><parallelstage/><podset/>") + "",
       {{"openrocket/rocket", "0", "1 `parallelstage`, 2 `podset`" + tally_tail}}},
      {"<rocket><subcomponents><stage/><podset/><parallelstage/></subcomponents></rocket>",
       {{"openrocket/rocket", "0", "1 `parallelstage`, 1 `podset`" + tally_tail}}},
  };
  for (const Case& c : cases) {
    const Walked w = walk_of(c.root);
    EXPECT_EQ(listed(w.rocket.warnings), listed(c.warnings)) << c.root;
    EXPECT_TRUE(std::holds_alternative<qel_design::tree::ReferenceDiameter::Maximum>(
        w.rocket.value.reference_diameter.value));
  }
  // A document with no `rocket` must still yield an empty design, with no stages and no locations,
  // rather than fail.
  const Walked none = walk_of("<simulations/>");
  EXPECT_TRUE(none.rocket.value.stages.empty());
  EXPECT_TRUE(none.part_locations.empty());
}

// The `podset` sits between the two body components and is not read.
TEST(OrkWalk, StacksBodyComponentsAtTheirPositions) {
  const Walked w = walk_of(one_stage(
      "<nosecone><length>0.1</length><aftradius>0.02</aftradius><shape>conical</shape></nosecone><podset/>"
      "<bodytube><length>0.1</length><radius>0.02</radius></bodytube>"));
  ASSERT_EQ(w.rocket.value.stages.size(), 1u);
  const auto& stage = w.rocket.value.stages[0];
  // Only the nose cone and the tube remain, so the stage keeps two components.
  ASSERT_EQ(stage.components.size(), 2u);
  EXPECT_EQ(stage.components[0].part.kind(), qel_design::tree::PartKind::NoseCone);
  EXPECT_EQ(stage.components[1].part.kind(), qel_design::tree::PartKind::BodyTube);
  // The tube's location keeps index [2]: positions count every child element, including the
  // skipped `podset`, so paths match the written document.
  EXPECT_EQ(w.part_locations,
            (Locations{"openrocket/rocket/stage[0]", "openrocket/rocket/stage[0]/bodytube[2]",
                       "openrocket/rocket/stage[0]/nosecone[0]"}));
}

// Duplicate ids are renamed with numeric suffixes, and each renaming adds a warning at the renamed
// stage's path.
TEST(OrkWalk, GivesEachIdOnce) {
  const std::string renamed = "` is already the id of another component; this one was called `";
  const Walked twice = walk_of(
      "<rocket><subcomponents><stage><id>s</id></stage><stage><id>s</id></stage>"
      "<stage><id>s</id></stage></subcomponents></rocket>");
  std::vector<std::string> ids;
  for (const auto& s : twice.rocket.value.stages) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"s", "s-2", "s-3"}));
  EXPECT_EQ(listed(twice.rocket.warnings),
            listed({{"openrocket/rocket/stage[1]", "2", "`s" + renamed + "s-2`"},
                    {"openrocket/rocket/stage[2]", "2", "`s" + renamed + "s-3`"}}));

  // Each renaming takes the first free suffix, past ids written in the file and ids that
  // renaming gave out, whichever came first.
  std::string stages;
  // Traced: a; a→a-2; a-3 kept; a→a-4 (a-2, a-3 taken); a→a-5; a-2-2 kept; a-2→a-2-3 (a-2-2
  // taken); a-2→a-2-4; a-5-2 kept; a-5→a-5-3. The suffix always goes on the whole written id and
  // counts up from 2.
  for (const char* id : {"a", "a", "a-3", "a", "a", "a-2-2", "a-2", "a-2", "a-5-2", "a-5"}) {
    stages += std::string("<stage><id>") + id + "</id></stage>";
  }
  ids.clear();
  for (const auto& s :
       walk_of("<rocket><subcomponents>" + stages + "</subcomponents></rocket>").rocket.value.stages) {
    ids.push_back(s.id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "a-2", "a-3", "a-4", "a-5", "a-2-2", "a-2-3", "a-2-4",
                                           "a-5-2", "a-5-3"}));

  // Without ids: the tag and the running count; a written id that meets a fallback is renamed.
  const Walked bare = walk_of(
      "<rocket><subcomponents><stage><subcomponents><nosecone><length>0.1</length><aftradius>0.02</aftradius>"
      "<shape>conical</shape></nosecone><bodytube><id>stage-1</id><length>0.1</length><radius>0.02</radius></"
      "bodytube>"
      "</subcomponents></stage></subcomponents></rocket>");
  // The stage has no id, so it gets its tag plus count 1. The nose cone then gets count 2, which
  // shows one running count shared across tags. The tube's written `stage-1` clashes with that
  // fallback and becomes `stage-1-2`.
  const auto& stage = bare.rocket.value.stages.at(0);
  EXPECT_EQ(stage.id, "stage-1");
  EXPECT_EQ(stage.components.at(0).id, "nosecone-2");
  EXPECT_EQ(stage.components.at(1).id, "stage-1-2");
  EXPECT_EQ(listed(bare.rocket.warnings),
            listed({{"openrocket/rocket/stage[0]/bodytube[1]", "2", "`stage-1" + renamed + "stage-1-2`"}}));
}

// An `auto` radius that nothing in the walk can resolve falls back to 0.025 m and warns, naming
// the tag that held `auto`.
TEST(OrkWalk, GivesARadiusNothingResolvesTheDefault) {
  const std::string given =
      "; it was given 25 mm, OpenRocket's default radius for a tube with nothing to take";
  const std::string chain = "an automatic radius with no fixed radius anywhere along its chain to take, its ";
  const Walked w =
      walk_of(one_stage("<bodytube><length>0.1</length><radius>auto</radius><thickness>filled</thickness>"
                        "</bodytube>"));
  const auto& tube = w.rocket.value.stages.at(0).components.at(0);
  // `filled` makes the wall as thick as the radius, so both are 0.025. With no `material`, the
  // tube is Cardboard at 680.
  EXPECT_EQ(*tube.part.as<parts::BodyTube>(),
            (parts::BodyTube{0.1, 0.025, 0.025, {"Cardboard", qel_design::material::Bulk{680.0}}}));
  // Because the default settled the radius, no automatic dimension is left recorded on the tube.
  EXPECT_TRUE(tube.auto_dimensions.empty());
  EXPECT_EQ(listed(w.rocket.warnings),
            listed({{"openrocket/rocket/stage[0]/bodytube[0]", "2", chain + "`radius`" + given}}));

  // A shell keeps its wall; a nose cone's base is named by its tag.
  const Walked shell = walk_of(
      one_stage("<nosecone><length>0.1</length><aftradius>auto</aftradius><shape>conical</shape></nosecone>"
                "<bodytube><length>0.1</length><radius>auto</radius><thickness>0.001"
                "</thickness></bodytube>"));
  const auto& stack = shell.rocket.value.stages.at(0).components;
  EXPECT_EQ(stack.at(1).part.as<parts::BodyTube>()->thickness_m, 0.001);
  EXPECT_EQ(stack.at(0).part.as<parts::NoseCone>()->base_radius_m, 0.025);
  EXPECT_EQ(listed(shell.rocket.warnings),
            listed({{"openrocket/rocket/stage[0]/nosecone[0]", "2", chain + "`aftradius`" + given},
                    {"openrocket/rocket/stage[0]/bodytube[1]", "2", chain + "`radius`" + given}}));
}

// ---- Body components ----

struct BodyCase {
  std::string xml;
  std::vector<std::vector<std::string>> warnings;  // all at "at"
};

// Every body read reports against this one path, so `here` can stamp expected warnings with it.
constexpr const char* at = "openrocket/rocket/stage[0]/x[0]";

// Parses `xml`, reads its first element as a body component, and requires that no tag was left
// out. Every body case in this file is written to use only tags the reader takes.
BodyRead read_body(const std::string& xml, std::vector<warning::Warning>& warnings) {
  const document::Document d = document_of(xml);
  Ids ids;
  std::vector<std::string> left_out;
  BodyRead out = body(first_element(d), at, ids, left_out, warnings);
  EXPECT_TRUE(left_out.empty());
  return out;
}

// Turns (number, message) pairs into the path-number-message triples that `listed` compares, all
// at `at`.
std::vector<std::vector<std::string>> here(const std::vector<std::pair<int, std::string>>& ws) {
  std::vector<std::vector<std::string>> out;
  for (const auto& [k, m] : ws) out.push_back({at, std::to_string(k), m});
  return out;
}

// Covers how a nose cone's wall comes from `aftradius` and `thickness`. With no thickness the wall
// is a 0.002 m shell. A radius of 0.0015, below that wall, reads as filled. A thickness equal to
// the radius (0.05) is filled too. Zero gives a wall-less shell. A negative thickness becomes zero
// with a warning.
TEST(OrkBody, ReadsWalls) {
  struct Case {
    std::string xml;
    qel_design::solids::Wall wall;
    std::vector<AutoDimension> autos;
    std::vector<std::pair<int, std::string>> warnings;
  };
  const std::string nose = "<nosecone><length>0.1</length><shape>conical</shape>";
  // `auto 0.05` uses the number after `auto` as the radius and records BaseRadius as automatic. An
  // unreadable value such as `wide` is ignored with a warning.
  const std::vector<Case> cases = {
      {nose + "<aftradius>0.0015</aftradius></nosecone>", Filled{}, {}, {}},
      {nose + "<aftradius>0.05</aftradius></nosecone>", Shell{0.002}, {}, {}},
      {nose + "<aftradius>auto 0.05</aftradius></nosecone>", Shell{0.002}, {AutoDimension::BaseRadius}, {}},
      {nose + "<aftradius>0.05</aftradius><thickness>0.05</thickness></nosecone>", Filled{}, {}, {}},
      {nose + "<aftradius>0.05</aftradius><thickness>0</thickness></nosecone>", Shell{0.0}, {}, {}},
      {nose + "<aftradius>0.05</aftradius><thickness>-0.001</thickness></nosecone>",
       Shell{0.0},
       {},
       {{1, "a wall -0.001 m thick is no wall; it was read as none"}}},
      {nose + "</nosecone>", Shell{0.002}, {}, {{1, "no `aftradius`, so it was read as zero"}}},
      {nose + "<aftradius>wide</aftradius></nosecone>",
       Shell{0.002},
       {},
       {{1, "`aftradius` says `wide`, which is neither a number nor `auto`; it was ignored"}}},
  };
  for (const Case& c : cases) {
    std::vector<warning::Warning> warnings;
    const BodyRead r = read_body(c.xml, warnings);
    EXPECT_EQ(r.component.part.as<parts::NoseCone>()->wall, c.wall) << c.xml;
    EXPECT_EQ(r.component.auto_dimensions, c.autos) << c.xml;
    EXPECT_EQ(listed(warnings), listed(here(c.warnings))) << c.xml;
    // `tube_wall` is expected to stay unset for every nose cone case.
    EXPECT_FALSE(r.tube_wall);
  }
}

// A thickness over the radius (0.03 against 0.025) is cut to the radius, as `filled` is. An `auto`
// radius with a stored 0.02 and `filled` gives 0.02 for both values, with the `filled_stale`
// warning. A bare `auto` with `filled` leaves both at zero. It raises `filled_uncached` at level 0
// and does not count `thickness` as read.
TEST(OrkBody, ReadsBodyTubeThickness) {
  struct Case {
    std::string inside;
    double thickness;
    double radius;
    std::vector<std::pair<int, std::string>> warnings;
    bool thickness_refused = false;
  };
  const std::vector<Case> cases = {
      {"<radius>0.025</radius><thickness>0.03</thickness>", 0.025, 0.025, {}},
      {"<radius>0.025</radius><thickness>filled</thickness>", 0.025, 0.025, {}},
      {"<radius>0.025</radius><thickness>0.001</thickness>", 0.001, 0.025, {}},
      {"<radius>auto 0.02</radius><thickness>filled</thickness>",
       0.02,
       0.02,
       {{1, std::string(filled_stale)}}},
      {"<radius>auto</radius><thickness>filled</thickness>",
       0.0,
       0.0,
       {{0, std::string(filled_uncached)}},
       true},
  };
  for (const Case& c : cases) {
    std::vector<warning::Warning> warnings;
    const document::Document d = document_of("<bodytube><length>0.3</length>" + c.inside + "</bodytube>");
    Ids ids;
    std::vector<std::string> left_out;
    auto [r, set] = reads::recording([&] { return body(first_element(d), at, ids, left_out, warnings); });
    const auto* tube = r.component.part.as<parts::BodyTube>();
    EXPECT_EQ(tube->thickness_m, c.thickness) << c.inside;
    EXPECT_EQ(tube->outer_radius_m, c.radius) << c.inside;
    EXPECT_EQ(listed(warnings), listed(here(c.warnings))) << c.inside;
    EXPECT_EQ(reads::asked(set, first_element(d), "thickness"), !c.thickness_refused) << c.inside;
  }
}

// A flipped nose cone is read as a transition pointing the other way. Its `aftradius` 0.03 becomes
// the fore radius, and the aft radius is 0. The aft shoulder becomes the fore shoulder, so its
// `auto` radius is recorded as ForeShoulderRadius.
TEST(OrkBody, TurnsAFlippedNoseIntoATransition) {
  std::vector<warning::Warning> warnings;
  const BodyRead r = read_body(
      "<nosecone><length>0.1</length><isflipped>true</isflipped><aftradius>0.03</aftradius><thickness>0.002"
      "</thickness><shape>conical</shape><aftshoulderlength>0.05</aftshoulderlength><aftshoulderradius>auto"
      "</aftshoulderradius></nosecone>",
      warnings);
  const auto* t = r.component.part.as<parts::Transition>();
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->clipped);
  EXPECT_EQ(t->fore_radius_m, 0.03);
  EXPECT_EQ(t->aft_radius_m, 0.0);
  ASSERT_TRUE(t->fore_shoulder);
  EXPECT_EQ(t->fore_shoulder->length_m, 0.05);
  EXPECT_FALSE(t->aft_shoulder);
  EXPECT_EQ(r.component.auto_dimensions, std::vector<AutoDimension>{AutoDimension::ForeShoulderRadius});
  // The flip must produce no warnings; the same vector is reused by the next read below.
  EXPECT_EQ(listed(warnings), "");

  // A transition written as one is expected to be clipped, unlike the flipped nose. Its `auto`
  // fore radius is recorded as ForeRadius.
  const BodyRead unclipped = read_body(
      "<transition><length>0.1</length><foreradius>auto</foreradius><aftradius>0.03</"
      "aftradius><shape>conical</shape>"
      "</transition>",
      warnings);
  EXPECT_TRUE(unclipped.component.part.as<parts::Transition>()->clipped);
  EXPECT_EQ(unclipped.component.auto_dimensions, std::vector<AutoDimension>{AutoDimension::ForeRadius});
}

// Shape names map to nose shapes. With `ogive`, 0.5 gives Ogive{2.0}, no parameter gives
// Ogive{1.0}, and 0 gives a cone. `haack` without a parameter is Haack{0.0}. `power` and
// `parabolic` need a parameter and otherwise read as cones with a warning.
TEST(OrkBody, ReadsShapes) {
  struct Case {
    std::string tags;
    shapes::NoseShape shape;
    std::vector<std::pair<int, std::string>> warnings;
    bool shape_refused = false;
    bool parameter_refused = false;
  };
  const std::string no_parameter =
      " nose states no shape parameter, and this reader has no sourced default for one; it was read as a "
      "cone";
  const std::vector<Case> cases = {
      {"<shape>ogive</shape><shapeparameter>0.5</shapeparameter>", shapes::Ogive{2.0}, {}},
      {"<shape>ogive</shape><shapeparameter>0</shapeparameter>", shapes::Conical{}, {}},
      {"<shape>ogive</shape>", shapes::Ogive{1.0}, {}},
      {"<shape>ellipsoid</shape>", shapes::Elliptical{}, {}},
      {"<shape>haack</shape>", shapes::Haack{0.0}, {}},
      {"<shape>haack</shape><shapeparameter>0.333</shapeparameter>", shapes::Haack{0.333}, {}},
      {"<shape>power</shape><shapeparameter>0.5</shapeparameter>", shapes::PowerSeries{0.5}, {}},
      {"<shape>parabolic</shape><shapeparameter>0.75</shapeparameter>", shapes::ParabolicSeries{0.75}, {}},
      {"<shape>power</shape>", shapes::Conical{}, {{2, "a `power`" + no_parameter}}, true},
      {"<shape>parabolic</shape>", shapes::Conical{}, {{2, "a `parabolic`" + no_parameter}}, true},
      {"<shape>Ogive</shape><shapeparameter>1</shapeparameter>",
       shapes::Conical{},
       {{2, "`Ogive` is not a shape this reader knows; it was read as a cone"}},
       true,
       true},
      {"",
       shapes::Conical{},
       {{2, "`` is not a shape this reader knows; it was read as a cone"}},
       true,
       true},
  };
  // For `power` or `parabolic` without a parameter, `shape` is not counted as read but
  // `shapeparameter` still is. For an unknown name, neither counts. Names are case-sensitive, as
  // `Ogive` shows.
  for (const Case& c : cases) {
    std::vector<warning::Warning> warnings;
    const document::Document d =
        document_of("<nosecone><length>0.1</length><aftradius>0.02</aftradius>" + c.tags + "</nosecone>");
    Ids ids;
    std::vector<std::string> left_out;
    auto [r, set] = reads::recording([&] { return body(first_element(d), at, ids, left_out, warnings); });
    EXPECT_EQ(r.component.part.as<parts::NoseCone>()->shape, c.shape) << c.tags;
    EXPECT_EQ(listed(warnings), listed(here(c.warnings))) << c.tags;
    EXPECT_EQ(reads::asked(set, first_element(d), "shape"), !c.shape_refused) << c.tags;
    EXPECT_EQ(reads::asked(set, first_element(d), "shapeparameter"), !c.parameter_refused) << c.tags;
  }
}

// Shoulders are read from the `aft` tags. A zero length means no shoulder at all. A thickness of
// 0.02 over a radius of 0.01 is cut to 0.01 and drops the cap, while 0.001 keeps it. A negative
// thickness becomes zero, drops the cap and warns. A missing radius reads as zero with a warning.
TEST(OrkBody, ReadsShoulders) {
  struct Case {
    std::string tags;
    std::optional<parts::Shoulder> shoulder;
    std::vector<std::pair<int, std::string>> warnings;
  };
  const std::vector<Case> cases = {
      {"<aftshoulderlength>0</aftshoulderlength>", std::nullopt, {}},
      {"<aftshoulderlength>0.02</aftshoulderlength><aftshoulderradius>0.01</aftshoulderradius>"
       "<aftshoulderthickness>0.02</aftshoulderthickness><aftshouldercapped>true</aftshouldercapped>",
       parts::Shoulder{0.02, 0.01, 0.01, false},
       {}},
      {"<aftshoulderlength>0.02</aftshoulderlength><aftshoulderradius>0.01</aftshoulderradius>"
       "<aftshoulderthickness>0.001</aftshoulderthickness><aftshouldercapped>true</aftshouldercapped>",
       parts::Shoulder{0.02, 0.01, 0.001, true},
       {}},
      {"<aftshoulderlength>0.02</aftshoulderlength><aftshoulderradius>0.01</aftshoulderradius>"
       "<aftshoulderthickness>-0.001</aftshoulderthickness><aftshouldercapped>true</aftshouldercapped>",
       parts::Shoulder{0.02, 0.01, 0.0, false},
       {{1, "the aft shoulder's wall is -0.001 m thick, which is no wall; it was read as none"}}},
      {"<aftshoulderlength>0.02</aftshoulderlength>",
       parts::Shoulder{0.02, 0.0, 0.0, false},
       {{1, "no `aftshoulderradius`, so it was read as zero"}}},
  };
  for (const Case& c : cases) {
    std::vector<warning::Warning> warnings;
    const BodyRead r =
        read_body("<nosecone><length>0.1</length><aftradius>0.02</aftradius><shape>conical</shape>" + c.tags +
                      "</nosecone>",
                  warnings);
    EXPECT_EQ(r.component.part.as<parts::NoseCone>()->shoulder, c.shoulder) << c.tags;
    EXPECT_EQ(listed(warnings), listed(here(c.warnings))) << c.tags;
  }
}

// With no `material`, the reader uses Cardboard at 680. A `surface` density is still used as the
// bulk number, with a warning. A density that is absent, or that has a leading space as in " 5",
// weighs nothing and warns. "-0" reads as zero without a warning.
TEST(OrkBody, ReadsMaterials) {
  using qel_design::material::Bulk;
  using qel_design::material::Material;
  struct Case {
    std::string tag;
    Material material;
    std::vector<std::pair<int, std::string>> warnings;
  };
  const std::vector<Case> cases = {
      {"", {"Cardboard", Bulk{680.0}}, {}},
      {R"(<material type="bulk" density="1050.0">Polystyrene</material>)", {"Polystyrene", Bulk{1050.0}}, {}},
      {R"(<material type="surface" density="0.2">Mylar</material>)",
       {"Mylar", Bulk{0.2}},
       {{1,
         "the material `Mylar` is declared `surface` where a `bulk` density is needed; its number was taken "
         "as "
         "a `bulk` one"}}},
      {R"(<material type="bulk">Paper</material>)",
       {"Paper", Bulk{0.0}},
       {{1, "the material `Paper` states no density; it weighs nothing"}}},
      {R"(<material density=" 5">Lead</material>)",
       {"Lead", Bulk{0.0}},
       {{1, "the material `Lead` states no density; it weighs nothing"}}},
      {R"(<material density="-0">Air</material>)", {"Air", Bulk{0.0}}, {}},
  };
  for (const Case& c : cases) {
    std::vector<warning::Warning> warnings;
    const BodyRead r =
        read_body("<bodytube><length>0.1</length><radius>0.02</radius>" + c.tag + "</bodytube>", warnings);
    EXPECT_EQ(r.component.part.as<parts::BodyTube>()->material, c.material) << c.tag;
    EXPECT_EQ(listed(warnings), listed(here(c.warnings))) << c.tag;
  }
}

// When the mass and center-of-gravity flags for covering inner parts disagree, the mass flag wins
// with a warning. A cg override alone supplies the flag, giving true. A drag override alone leaves
// the flag false and gives DragOverride{0.6, false}.
TEST(OrkBody, ReadsOverrides) {
  struct Case {
    std::string tags;
    std::optional<double> mass;
    bool include;
    std::optional<qel_design::tree::DragOverride> drag;
    std::vector<std::pair<int, std::string>> warnings;
  };
  const std::vector<Case> cases = {
      {"<overridemass>0.1</overridemass><overridesubcomponentsmass>true</overridesubcomponentsmass>"
       "<overridecg>0.05</overridecg><overridesubcomponentscg>false</overridesubcomponentscg>",
       0.1,
       true,
       std::nullopt,
       {{1,
         "the mass override covers the parts inside this one (true) and the center-of-gravity override does "
         "not "
         "agree; QEL Sim states it once, so the mass flag was taken"}}},
      {"<overridecg>0.05</overridecg><overridesubcomponentscg>true</overridesubcomponentscg>",
       std::nullopt,
       true,
       std::nullopt,
       {}},
      {"<overridecd>0.6</overridecd>", std::nullopt, false, qel_design::tree::DragOverride{0.6, false}, {}},
  };
  for (const Case& c : cases) {
    std::vector<warning::Warning> warnings;
    const BodyRead r =
        read_body("<bodytube><length>0.1</length><radius>0.02</radius>" + c.tags + "</bodytube>", warnings);
    EXPECT_EQ(r.component.overrides.mass_kg, c.mass) << c.tags;
    EXPECT_EQ(r.component.overrides_include_children, c.include) << c.tags;
    EXPECT_EQ(r.component.drag_override, c.drag) << c.tags;
    EXPECT_EQ(listed(warnings), listed(here(c.warnings))) << c.tags;
  }
}

}  // namespace
}  // namespace qel_io::ork::component
