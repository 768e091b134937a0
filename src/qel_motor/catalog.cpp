/*
 * Implements the motor catalog: display strings for its enums, lookup by normalized name, access
 * to the bundled document and curve files, and the making of a solid motor from a catalog motor
 * and one of its curve files. A motor is made from bundled_curve or from a curve text the caller
 * supplies. The curve then goes through check_own and read_curve_file, then through the mass
 * checks, and last to SolidMotor::from_envelope.
 */
#include "qel_motor/catalog.hpp"

#include <utility>

#include "qel_motor/eng.hpp"
#include "qel_motor/rse.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_motor::catalog {

namespace {

error::MotorError inconsistent(std::string text) { return error::Inconsistent{std::move(text)}; }

}  // namespace

std::string_view to_string(MotorType value) {
  switch (value) {
    case MotorType::SingleUse:
      return "SU";
    case MotorType::Reload:
      return "reload";
    case MotorType::Hybrid:
      return "hybrid";
  }
  // Reached only for a value outside the enumerators, which gives an empty string.
  return "";
}

// Every format other than Rasp gives the second name.
std::string_view to_string(CurveFormat value) { return value == CurveFormat::Rasp ? "RASP" : "RockSim"; }

std::string_view to_string(CurveSource value) {
  switch (value) {
    case CurveSource::Cert:
      return "cert";
    case CurveSource::Mfr:
      return "mfr";
    case CurveSource::User:
      return "user";
  }
  return "";
}

std::string_view to_string(CurveLicense value) {
  switch (value) {
    case CurveLicense::Pd:
      return "PD";
    case CurveLicense::Free:
      return "free";
    case CurveLicense::Other:
      return "other";
    case CurveLicense::Unknown:
      return "unknown";
  }
  return "";
}

std::expected<Catalog, error::MotorError> Catalog::bundled() { return from_json(bundled_document()); }

// ---- Lookup ----

const CatalogMotor* Search::next() {
  // position_ is kept between calls, so each next() returns the following match and then nullptr
  // once the motors run out. The designation and the common name are both normalized on every
  // call.
  const auto& motors = catalog_->motors;
  while (position_ < motors.size()) {
    const CatalogMotor& motor = motors[position_++];
    if (normalize(motor.designation) == key_ || normalize(motor.common_name) == key_) return &motor;
  }
  return nullptr;
}

// The query is normalized once here, and the motors' names are normalized as they are compared.
Search Catalog::find(std::string_view name) const { return Search(*this, normalize(name)); }

// Drops hyphens and ASCII white space and lowercases A to Z: "H-128 W" becomes "h128w". Multibyte
// sequences are kept unless they decode to a white-space code point.
std::string normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char byte = text[at];
    if (static_cast<unsigned char>(byte) < 0x80) {
      ++at;
      if (byte == '-' || qel_text::unicode::is_white_space(static_cast<unsigned char>(byte))) continue;
      out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
      continue;
    }
    // A byte that starts no well-formed sequence is kept alone; it cannot be white space.
    const auto decoded = qel_text::unicode::decode(text, at);
    // A failed decode advances one byte, so the loop always moves forward.
    const std::size_t length = decoded ? decoded->length : 1;
    if (!decoded || !qel_text::unicode::is_white_space(decoded->code_point)) {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

// ---- Curve table ----

std::string_view bundled_document() { return document_table::embedded_files().front().bytes; }

std::span<const qel_text::embedded::File> bundled_curves() { return curve_table::embedded_files(); }

std::optional<std::string_view> bundled_curve_text(std::string_view path) {
  for (const auto& entry : curve_table::embedded_files()) {
    // The path must match exactly; the size test first rules out paths of different lengths.
    if (entry.path.size() == path.size() && entry.path == path) return entry.bytes;
  }
  return std::nullopt;
}

// ---- Motors ----

namespace {

error::MotorError not_one_motor(const CatalogCurve& curve, std::size_t count) {
  return inconsistent("the curve file " + curve.file + " holds " + qel_text::number::integer(count) +
                      " motors, not one");
}

}  // namespace

std::expected<CurveFile, error::MotorError> read_curve_file(const CatalogCurve& curve,
                                                            std::string_view text) {
  // For this format, masses are given in grams and converted to kilograms. The file must hold
  // exactly one engine, else the count is reported.
  if (curve.format == CurveFormat::RockSim) {
    QEL_TRY(parsed, rse::parse(text));
    const auto& engines = parsed.value.engines;
    if (engines.size() != 1) return std::unexpected(not_one_motor(curve, engines.size()));
    QEL_TRY(thrust, engines[0].thrust_curve());
    return CurveFile{std::move(thrust), engines[0].propellant_mass_g * 0.001,
                     engines[0].loaded_mass_g * 0.001};
  }
  QEL_TRY(parsed, eng::parse(text));
  const auto& entries = parsed.value.entries;
  // The other format must also hold exactly one entry, and its masses are already in kilograms.
  if (entries.size() != 1) return std::unexpected(not_one_motor(curve, entries.size()));
  QEL_TRY(thrust, entries[0].thrust_curve());
  return CurveFile{std::move(thrust), entries[0].propellant_mass_kg, entries[0].total_mass_kg};
}

std::expected<void, error::MotorError> CatalogMotor::check_own(const CatalogCurve& curve) const {
  for (const auto& own : curves) {
    // Uses ==, so the curve must equal an entry of this motor's list, not just share its
    // identifier.
    if (own == curve) return {};
  }
  return std::unexpected(
      inconsistent("curve " + curve.simfile_id + " is not one of " + designation + "'s curves"));
}

std::optional<CatalogMotor::BundledCurve> CatalogMotor::bundled_curve() const {
  for (const auto& curve : curves) {
    // Returns the first of the motor's curves, in list order, whose file is among the bundled
    // curves, with that file's text.
    if (const auto text = bundled_curve_text(curve.file)) return BundledCurve{&curve, *text};
  }
  return std::nullopt;
}

std::expected<motor::SolidMotor, error::MotorError> CatalogMotor::bundled_motor() const {
  const auto found = bundled_curve();
  if (!found) return std::unexpected(inconsistent(designation + " has no bundled curve"));
  return motor(*found->curve, found->text);
}

std::expected<motor::SolidMotor, error::MotorError> CatalogMotor::motor(const CatalogCurve& curve,
                                                                        std::string_view text) const {
  if (motor_type == MotorType::Hybrid) {
    // A hybrid is rejected before its curve is checked or read.
    return std::unexpected(inconsistent(designation + " is a hybrid; QEL Sim models solid motors only"));
  }
  QEL_TRY_VOID(check_own(curve));
  QEL_TRY(file, read_curve_file(curve, text));
  // The catalog's masses, when present, override the file's, converted from grams: 62.5 g gives
  // 0.0625 kg.
  const double propellant_kg = propellant_mass_g ? *propellant_mass_g * 0.001 : file.propellant_mass_kg;
  const double loaded_kg = total_mass_g ? *total_mass_g * 0.001 : file.total_mass_kg;
  // Written so that a NaN mass fails too.
  if (!(propellant_kg > 0.0) || !(loaded_kg > 0.0)) {
    return std::unexpected(inconsistent(designation + " has no propellant and loaded masses"));
  }
  // Diameter and length go from millimetres to metres; 29 mm gives 0.029 m.
  return motor::SolidMotor::from_envelope(std::move(file.curve), diameter_mm * 0.001, length_mm * 0.001,
                                          propellant_kg, loaded_kg);
}

}  // namespace qel_motor::catalog
