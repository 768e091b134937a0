/*
 * Turns each CoreError alternative into an English message, with one visitor overload per
 * alternative that fills in the numbers the alternative carries. Counts are formatted as integers
 * and reals through plain, both from qel_text::number.
 */
#include "qel_core/error.hpp"

#include <cstdint>

#include "qel_text/number.hpp"

namespace qel_core::error {

namespace {

using qel_text::number::integer;
using qel_text::number::plain;

// Widens size_t to uint64_t so that one integer overload formats every count.
std::string count(std::size_t n) { return integer(static_cast<std::uint64_t>(n)); }

// The visitor std::visit applies to CoreError's variant. Each alternative of CoreError::Variant
// needs its own overload here.
struct Text {
  std::string operator()(const CoreError::TooFewKnots& e) const {
    return "a table needs at least " + count(e.needed) + " knots, got " + count(e.got);
  }
  std::string operator()(const CoreError::LengthMismatch& e) const {
    return "table columns differ in length: " + count(e.abscissae) + " abscissae, " + count(e.ordinates) +
           " ordinates";
  }
  std::string operator()(const CoreError::NotFinite& e) const {
    return "table value at index " + count(e.index) + " is not finite";
  }
  std::string operator()(const CoreError::NotIncreasing& e) const {
    return "table abscissae must strictly increase; index " + count(e.index) + " does not";
  }
  std::string operator()(const CoreError::OutOfRange& e) const {
    return "lookup at " + plain(e.x) + " is outside the table range [" + plain(e.lower) + ", " +
           plain(e.upper) + "]";
  }
  std::string operator()(const CoreError::IntervalOverflow& e) const {
    return "table interval " + count(e.interval) + " overflows: its width or slope is not a finite f64";
  }
  std::string operator()(const CoreError::ExtrapolationNotFinite& e) const {
    return "linear extrapolation to " + plain(e.x) + " does not give a finite value";
  }
  std::string operator()(const CoreError::NanLookup&) const { return "lookup at NaN"; }
  std::string operator()(const CoreError::BadRandomState&) const {
    return "a random generator state must be four 0x-prefixed 64-bit hex words, not all zero";
  }
  std::string operator()(const CoreError::IntegrandNotFinite& e) const {
    return "the integrand is not finite at " + plain(e.x);
  }
  std::string operator()(const CoreError::NotConverged& e) const {
    return "integration did not converge: component " + count(e.component) + " is " + plain(e.value) +
           " with error estimate " + plain(e.error) + " after " + count(e.subintervals) + " subintervals";
  }
  std::string operator()(const CoreError::Domain& e) const {
    // what names the quantity with its unit, so the message reads, for example, "longitude (rad)
    // is outside its domain: " followed by the value.
    return std::string(e.what) + " is outside its domain: " + plain(e.value);
  }
};

}  // namespace

// Dispatches once on the held alternative and returns that overload's text unchanged.
std::string CoreError::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel_core::error
