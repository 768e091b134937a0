/*
 * Gives each atmosphere error one sentence. to_string visits the stored alternative with Text,
 * whose overloads write numbers with plain and level indices as integers. Adding an alternative
 * without a matching overload stops this file from compiling.
 */
#include "qel_atmos/error.hpp"

#include <cstdint>

#include "qel_text/number.hpp"

namespace qel_atmos::error {

namespace {

using qel_text::number::plain;

// The size_t index is widened to uint64 for the integer formatter.
std::string index(std::size_t n) { return qel_text::number::integer(static_cast<std::uint64_t>(n)); }

struct Text {
  std::string operator()(const AtmosError::Domain& e) const {
    return std::string(e.what) + " is outside its domain: " + plain(e.value);
  }
  std::string operator()(const AtmosError::NoLevels&) const {
    return "a profile or wind table needs at least one level";
  }
  std::string operator()(const AtmosError::NoGustSamples&) const {
    return "a gust field needs at least one sample";
  }
  std::string operator()(const AtmosError::HeightsNotIncreasing& e) const {
    return "profile heights must strictly increase; level " + index(e.level) + " does not";
  }
  std::string operator()(const AtmosError::MissingOnLevel& e) const {
    return "level " + index(e.level) + " has no " + std::string(e.quantity) +
           ", but other levels do; give it on every level or none";
  }
  // This reports a level whose pressure is not lower than the level beneath it, such as 950 Pa
  // above 900 Pa.
  std::string operator()(const AtmosError::PressureNotDecreasing& e) const {
    return "sounding level " + index(e.level) + " has pressure " + plain(e.pressure_pa) + " Pa, not below " +
           plain(e.below_pa) + " Pa beneath it";
  }
  std::string operator()(const AtmosError::NoSurfacePressure&) const {
    return "the lowest sounding level must give its pressure";
  }
};

}  // namespace

// No text is stored; the sentence is built on each call.
std::string AtmosError::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel_atmos::error
