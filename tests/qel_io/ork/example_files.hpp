/*
 * Reads .ork fixture designs from the `ork` folder under QEL_FIXTURES_DIR through the library's
 * `read`, as an import reads them, and names every such fixture so a test can go through them all.
 * Failures to open or read are recorded as non-fatal expectations, so the test goes on.
 */
#pragma once
// The OpenRocket example designs among the test fixtures, read as the import reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "qel_io/ork.hpp"

namespace qel_io::ork::example_files {

inline OrkFile read_fixture(const std::string& name) {
  // Binary mode hands `read` the bytes exactly as stored.
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/ork/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto file = read(std::as_bytes(std::span(bytes.data(), bytes.size())));
  EXPECT_TRUE(file) << name;
  // A file that fails to open or read gives a default OrkFile, after the expectations above have
  // recorded the failure.
  return file ? std::move(file->value) : OrkFile{};
}

inline const std::vector<std::string> all_files = {
    "3D printable nose cone and fins.ork",
    "A simple model rocket.ork",
    "ARC payload rocket.ork",
    "Airstart timing.ork",
    "Base drag hack (short-wide).ork",
    "Chute release.ork",
    "Clustered motors.ork",
    "Deployable payload.ork",
    "Dual parachute deployment.ork",
    "Parallel booster staging.ork",
    "Pods--airframes and winglets.ork",
    "Pods--powered with recovery deployment.ork",
    "Simulation extensions.ork",
    "Simulation scripting.ork",
    "Three stage low power rocket.ork",
    "Tube fin rocket.ork",
    "Two stage high power rocket.ork",
    "asimple.ork",
    "simplerocket.ork",
};

}  // namespace qel_io::ork::example_files
