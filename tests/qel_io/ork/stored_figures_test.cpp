// The stored summary figures of the example designs against their `flightdata` attributes,
// found here by a plain text search rather than through the reader.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "example_files.hpp"
#include "qel_io/ork.hpp"

namespace qel_io::ork {
namespace {

// Checks that the ten stored summary figures read for each simulation of every example design
// equal the `flightdata` attributes found by a plain text search of the unpacked file.
// from_attribute pulls one attribute's number out of a start tag's text and gives nothing when the
// attribute is absent. The test collects one such tag per `simulation` element in document order,
// so the tags line up by index with the design's simulations.
std::optional<double> from_attribute(const std::string& tag, const char* name) {
  // The leading space and the trailing `="` make the search match only a whole attribute name, not
  // one that merely ends with it.
  const std::string key = std::string(" ") + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + key.size();
  // Takes the text up to the closing quote: for ` maxaltitude="50.59"` the key ends just before
  // the 5 and the text is `50.59`.
  const std::string text = tag.substr(from, tag.find('"', from) - from);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text that is not one whole number fails the test, yet the value, possibly partial or 0.0, is
  // still returned.
  EXPECT_TRUE(ec == std::errc{} && end == text.data() + text.size()) << text;
  return v;
}

TEST(OrkStoredFigures, EqualTheFlightdataAttributes) {
  // Same order as the fields gathered in got below, so index k pairs each attribute with its
  // field.
  static const char* const names[] = {"maxaltitude",       "maxvelocity",       "maxacceleration",
                                      "maxmach",           "timetoapogee",      "flighttime",
                                      "groundhitvelocity", "launchrodvelocity", "deploymentvelocity",
                                      "optimumdelay"};
  std::size_t checked = 0;
  for (const std::string& name : example_files::all_files) {
    const OrkFile file = example_files::read_fixture(name);
    const Design d = design(file).value;
    // Each simulation's flightdata start tag, or nothing, found in the raw text.
    std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/ork/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto unpacked =
        container::unpack_within(std::as_bytes(std::span(bytes.data(), bytes.size())), container::budget);
    ASSERT_TRUE(unpacked) << name;
    const std::string& xml = unpacked->text;
    std::vector<std::string> tags;
    for (std::size_t at = xml.find("<simulation"); at != std::string::npos;
         at = xml.find("<simulation", at + 1)) {
      // `<simulation` is 11 characters; the next one must end the name, which skips `<simulations`
      // and any longer tag name.
      if (xml[at + 11] != ' ' && xml[at + 11] != '>') continue;  // `simulations`
      const std::size_t end = xml.find("</simulation>", at);
      const std::string block = xml.substr(at, end - at);
      const std::size_t f = block.find("<flightdata");
      // A simulation without `flightdata` gets an empty tag, from which every attribute reads as
      // absent, so all its figures are expected absent.
      tags.push_back(f == std::string::npos ? std::string() : block.substr(f, block.find('>', f) - f));
    }
    // Equal counts show the text search found the same simulations the reader did, which the index
    // pairing below relies on.
    ASSERT_EQ(tags.size(), d.simulations.size()) << name;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (!d.simulations[i].results) continue;
      const simulations::StoredResults& r = *d.simulations[i].results;
      const std::optional<double> got[] = {
          r.max_altitude_m,       r.max_speed_m_s,  r.max_acceleration_m_s2, r.max_mach,
          r.time_to_apogee_s,     r.flight_time_s,  r.ground_hit_speed_m_s,  r.rod_exit_speed_m_s,
          r.deployment_speed_m_s, r.optimum_delay_s};
      for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(got[k], from_attribute(tags[i], names[k])) << name << " " << i << " " << names[k];
        ++checked;
      }
    }
  }
  // Guards against the loops passing while comparing nothing, for instance if no fixture holds
  // stored results.
  EXPECT_GT(checked, 100u);
}

}  // namespace
}  // namespace qel_io::ork
