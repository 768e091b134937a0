// The airframe walk over real OpenRocket designs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "example_files.hpp"
#include "qel_design/tree/layout.hpp"
#include "qel_io/ork.hpp"
#include "qel_io/ork/component.hpp"
#include "qel_text/number.hpp"

namespace qel_io::ork::component {
namespace {

using qel_design::tree::Component;
using qel_design::tree::Rocket;

using example_files::all_files;
using example_files::read_fixture;

// Walks each example twice from the same parsed root. The first walk must raise no warning and
// give at least one stage. The second must match it in every output, so the walk keeps no state
// between calls that changes its result.
TEST(OrkWalkFiles, EveryExampleWalksWithoutAWarningAndTwiceAlike) {
  for (const std::string& name : all_files) {
    const OrkFile file = read_fixture(name);
    const Walked first = walk(file.document.root);
    std::string listed;
    // Each warning becomes one line of location, kind and message, so a failure prints every
    // warning of that file at once rather than only a count.
    for (const auto& w : first.rocket.warnings)
      listed += w.at + " [" + std::to_string(w.kind) + "] " + w.message + "\n";
    EXPECT_EQ(listed, "") << name;
    EXPECT_FALSE(first.rocket.value.stages.empty()) << name;
    const Walked second = walk(file.document.root);
    EXPECT_EQ(second.rocket.value, first.rocket.value) << name;
    EXPECT_EQ(second.rocket.warnings, first.rocket.warnings) << name;
    EXPECT_EQ(second.mounts, first.mounts) << name;
    EXPECT_EQ(second.devices, first.devices) << name;
    EXPECT_EQ(second.separations, first.separations) << name;
    EXPECT_EQ(second.part_locations, first.part_locations) << name;
  }
}

// Appends ids depth first, each component before its children, so the count below covers every
// level of the tree.
void collect_ids(const std::vector<Component>& cs, std::vector<std::string>& ids) {
  for (const Component& c : cs) {
    ids.push_back(c.id);
    collect_ids(c.children, ids);
  }
}

TEST(OrkWalkFiles, ASimpleModelRocket) {
  const OrkFile file = read_fixture("A simple model rocket.ork");
  const Walked w = walk(file.document.root);
  const Rocket& rocket = w.rocket.value;
  ASSERT_EQ(rocket.stages.size(), 1u);
  const auto& stage = rocket.stages[0];
  EXPECT_EQ(stage.name, "Sustainer");
  ASSERT_EQ(stage.components.size(), 2u);
  EXPECT_EQ(stage.components[0].part.kind(), qel_design::tree::PartKind::NoseCone);
  const Component& tube = stage.components[1];
  using K = qel_design::tree::PartKind;
  std::vector<K> kinds;
  for (const Component& c : tube.children) kinds.push_back(c.part.kind());
  EXPECT_EQ(kinds, (std::vector<K>{K::Parachute, K::ShockCord, K::MassComponent, K::LaunchLug, K::FinSet,
                                   K::CenteringRing, K::CenteringRing, K::InnerTube}));
  ASSERT_EQ(tube.children.back().children.size(), 1u);
  EXPECT_EQ(tube.children.back().children[0].name, "Engine block");

  // The stage's id plus 11 components gives the 12 checked below: the nose cone, the tube, its 8
  // children and the engine block inside the inner tube. Each id is 36 characters long.
  std::vector<std::string> ids{stage.id};
  collect_ids(stage.components, ids);
  EXPECT_EQ(ids.size(), 12u);
  for (const std::string& id : ids) EXPECT_EQ(id.size(), 36u) << id;  // the file's own
  // One motor mount is found in this design, and its first member is compared with an id string
  // taken from the file.
  ASSERT_EQ(w.mounts.size(), 1u);
  EXPECT_EQ(w.mounts[0].first, "9c92077c-f74f-4c95-b6ab-0dc765a377e7");

  const auto layout = rocket.layout();
  ASSERT_TRUE(layout) << layout.error().to_string();
  EXPECT_EQ(layout->reference_diameter_m, 0.025);
  // The file's own simulation weighs the rocket 0.048 kg without its motor (0.071 − 0.023).
  EXPECT_NEAR(layout->stages.at(0).mass.mass_kg, 0.048, 0.048 * 0.03);
}

TEST(OrkWalkFiles, DrawsTheCockpitAlongAnOgive) {
  const OrkFile file = read_fixture("Pods--airframes and winglets.ork");
  const Walked w = walk(file.document.root);
  EXPECT_TRUE(w.part_locations.contains("openrocket/rocket/stage[0]/nosecone[0]/freeformfinset[1]"));
  // Searches only the nose cone's direct children and keeps the last one named "Cockpit". A
  // pointer still null after the loop fails the test.
  const Component* cockpit = nullptr;
  for (const Component& c : w.rocket.value.stages.at(0).components.at(0).children)
    if (c.name == "Cockpit") cockpit = &c;
  ASSERT_NE(cockpit, nullptr);
  const auto& planform = cockpit->part.as<qel_design::fins::FinSet>()->planform.variant();
  // The cockpit's freeform planform must keep all 63 entries of its root_m.
  EXPECT_EQ(std::get<qel_design::fins::Freeform>(planform).root_m.size(), 63u);
}

TEST(OrkWalkFiles, HangsTheBoostersBesideTheCore) {
  const OrkFile file = read_fixture("Parallel booster staging.ork");
  const Walked w = walk(file.document.root);
  // The booster set is the second of two stages and carries a parallel placement that names the
  // core by id.
  ASSERT_EQ(w.rocket.value.stages.size(), 2u);
  const auto& booster = w.rocket.value.stages[1];
  EXPECT_EQ(booster.id, "d2de0559-b136-4ffd-9789-5c835f54d3b6");
  EXPECT_EQ(booster.name, "Booster Set");
  ASSERT_TRUE(booster.parallel);
  EXPECT_EQ(booster.parallel->on, "5b698c52-d1e5-49c5-be89-e10419c58f1d");
  EXPECT_EQ(booster.parallel->position, qel_design::tree::Position(qel_design::tree::Position::Bottom{0.0}));
  // Two pods. radial_offset_m below is compared exactly, so the expected sum must be formed in the
  // same order as the walk adds it to match to the last bit.
  EXPECT_EQ(booster.parallel->pods.count, 2u);
  // The core's radius, the pod's radius and the stated offset, added in that order.
  EXPECT_EQ(booster.parallel->pods.radial_offset_m, 0.028701999999999995 + 0.0168275 + 0.0);
}

}  // namespace
}  // namespace qel_io::ork::component
