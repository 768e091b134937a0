// The airframe walk over real OpenRocket designs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qel_design/tree/layout.hpp"
#include "qel_io/ork.hpp"
#include "qel_io/ork/component.hpp"
#include "qel_text/number.hpp"

namespace qel_io::ork::component {
namespace {

using qel_design::tree::Component;
using qel_design::tree::Rocket;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/ork/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

OrkFile read_fixture(const std::string& name) {
  const std::string bytes = fixture(name);
  auto file = read(std::as_bytes(std::span(bytes.data(), bytes.size())));
  EXPECT_TRUE(file) << name;
  return file ? std::move(file->value) : OrkFile{};
}

const std::vector<std::string> all_files = {
    "3D printable nose cone and fins.ork", "A simple model rocket.ork", "ARC payload rocket.ork",
    "Airstart timing.ork", "Base drag hack (short-wide).ork", "Chute release.ork", "Clustered motors.ork",
    "Deployable payload.ork", "Dual parachute deployment.ork", "Parallel booster staging.ork",
    "Pods--airframes and winglets.ork", "Pods--powered with recovery deployment.ork", "Simulation extensions.ork",
    "Simulation scripting.ork", "Three stage low power rocket.ork", "Tube fin rocket.ork",
    "Two stage high power rocket.ork", "asimple.ork", "simplerocket.ork",
};

TEST(OrkWalkFiles, EveryExampleWalksWithoutAWarningAndTwiceAlike) {
  for (const std::string& name : all_files) {
    const OrkFile file = read_fixture(name);
    const Walked first = walk(file.document.root);
    std::string listed;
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

}  // namespace
}  // namespace qel_io::ork::component
