#pragma once
// The RASP .eng reader: motor entries, each a header line and the curve's data lines, with
// ';' comment lines between them. A broken entry is dropped with a located warning; the
// reader fails only when no entry survives.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel_motor/curve.hpp"
#include "qel_motor/error.hpp"
#include "qel_motor/text.hpp"

namespace qel_motor::eng {

// One entry as the file gives it, in the file's units.
struct EngEntry {
  std::string name;
  double diameter_mm = 0.0;
  double length_mm = 0.0;
  std::string delays;  // as written; read for warnings only
  double propellant_mass_kg = 0.0;
  double total_mass_kg = 0.0;
  std::string manufacturer;
  std::vector<std::string> comments;              // the comment lines before the header
  std::vector<std::pair<double, double>> points;  // (time s, thrust N)

  std::expected<curve::ThrustCurve, error::MotorError> thrust_curve() const;
  bool operator==(const EngEntry&) const = default;
};

struct EngFile {
  std::vector<EngEntry> entries;
  std::vector<std::string> comments;  // comments that no header followed
  bool operator==(const EngFile&) const = default;
};

std::expected<text::Parsed<EngFile>, error::MotorError> parse(std::string_view text);

}  // namespace qel_motor::eng
