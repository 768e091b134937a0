#pragma once
// The RockSim .rse reader: an XML document with one or more <engine> elements, each with its
// attributes and a <data> element holding the curve's points. A broken engine is dropped
// with a located warning; the reader fails only for a broken document or when no engine
// survives.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_motor/curve.hpp"
#include "qel_motor/error.hpp"
#include "qel_motor/text.hpp"

namespace qel_motor::rse {

struct RsePoint {
  double t = 0.0;            // s
  double f = 0.0;            // N
  std::optional<double> m;   // kept only when every point of the engine gives it
  std::optional<double> cg;  // likewise
  bool operator==(const RsePoint&) const = default;
};

// One engine with the values as the file writes them (millimetres and grams).
struct RseEngine {
  std::string code;
  std::string manufacturer;
  double diameter_mm = 0.0;
  double length_mm = 0.0;
  double loaded_mass_g = 0.0;
  double propellant_mass_g = 0.0;
  std::optional<std::string> motor_type;
  std::optional<std::string> delays;
  std::optional<bool> auto_calc_mass;
  std::optional<bool> auto_calc_cg;
  std::optional<double> avg_thrust;
  std::optional<double> peak_thrust;
  std::optional<double> throat_dia;
  std::optional<double> exit_dia;
  std::optional<double> total_impulse;
  std::optional<double> burn_time;
  std::optional<double> mass_frac;
  std::optional<double> isp;
  std::optional<std::string> comments;
  std::vector<RsePoint> points;

  std::expected<curve::ThrustCurve, error::MotorError> thrust_curve() const;
  // Whether its type names a hybrid, in any case and with any white space around: a hybrid's
  // curve is not a solid motor's.
  bool is_hybrid() const;
  bool operator==(const RseEngine&) const = default;
};

struct RseFile {
  std::vector<RseEngine> engines;
  bool operator==(const RseFile&) const = default;
};

// The lines of a text: only LF ends a line. Rather than every line's start it keeps the count
// of line feeds before each block of the text, so that a text of line feeds costs no more than
// any other; a line is then found by counting within one block. It views the text, which must
// outlive it.
class Lines {
 public:
  static Lines of(std::string_view text);
  // The 1-based line of a byte offset; an offset past the end is on the last line.
  std::size_t line_of(std::size_t offset) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> feeds_before_block_;
};

// The most elements, attributes, comments and processing instructions a text may hold; real
// files hold a few hundred.
inline constexpr std::uint64_t node_limit = 1'048'576;
// The most elements with content that may be open at once; an empty element below them passes.
inline constexpr std::size_t nesting_limit = 32;

std::expected<text::Parsed<RseFile>, error::MotorError> parse(std::string_view text);

}  // namespace qel_motor::rse
