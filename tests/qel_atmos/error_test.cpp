/*
 * Checks the message text of every AtmosError variant against a table of cases, so any change to a
 * message's wording or to how its numbers are printed fails here.
 */
#include "qel_atmos/error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qel_atmos::error {
namespace {

TEST(AtmosError, TextOfEveryVariant) {
  struct Case {
    AtmosError error;
    std::string text;
  };
  const Case cases[] = {
      {AtmosError::Domain{"height (m)", std::numeric_limits<double>::infinity()},
       "height (m) is outside its domain: inf"},
      {AtmosError::NoLevels{}, "a profile or wind table needs at least one level"},
      {AtmosError::NoGustSamples{}, "a gust field needs at least one sample"},
      {AtmosError::HeightsNotIncreasing{3}, "profile heights must strictly increase; level 3 does not"},
      {AtmosError::MissingOnLevel{2, "relative humidity"},
       "level 2 has no relative humidity, but other levels do; give it on every level or none"},
      {AtmosError::PressureNotDecreasing{1, 90000.5, 90000},
       "sounding level 1 has pressure 90000.5 Pa, not below 90000 Pa beneath it"},
      {AtmosError::NoSurfacePressure{}, "the lowest sounding level must give its pressure"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

}  // namespace
}  // namespace qel_atmos::error
