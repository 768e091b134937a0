/*
 * Builds facade Motors from four sources and checks each through one gate. from_catalog, from_eng
 * and from_rse turn their source into a SolidMotor plus a designation, diameter and length in
 * metres. All three then pass through create, which rejects a blank designation and sizes that are
 * not finite and positive, and shares the solid motor by pointer. A parse failure meaning "no
 * motor", and a text with other than one motor, both become Error::MotorCount. with_delay_s copies
 * a motor with a new delay.
 */
#include "qel/motor.hpp"

#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "qel_motor/catalog.hpp"
#include "qel_motor/eng.hpp"
#include "qel_motor/rse.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel::motor {

namespace {

using qel_motor::motor::SolidMotor;

// NaN and infinities fail isfinite; zero and negatives fail the comparison.
bool positive(double x) { return std::isfinite(x) && x > 0.0; }

// A text with no motor at all counts as a file of 0 motors, as one of several counts.
template <class Parsed>
std::expected<Parsed, Error> parsed_or_count(std::expected<Parsed, qel_motor::error::MotorError> parsed) {
  if (parsed) return std::move(*parsed);
  // Only the NoMotor alternative is remapped, so an empty text and a text with two motors report
  // through the same MotorCount error. Every other parse error passes through unchanged.
  if (std::holds_alternative<qel_motor::error::NoMotor>(parsed.error().variant())) {
    return std::unexpected(Error::MotorCount{0});
  }
  return std::unexpected(Error(std::move(parsed).error()));
}

template <class List>
std::expected<void, Error> exactly_one(const List& list) {
  // For example, two entries give MotorCount{2} and none gives MotorCount{0}.
  if (list.size() == 1) return {};
  return std::unexpected(Error::MotorCount{static_cast<std::uint64_t>(list.size())});
}

}  // namespace

std::expected<Motor, Error> Motor::create(std::string designation, SolidMotor motor, double diameter_m,
                                          double length_m) {
  if (qel_text::unicode::trim_white_space(designation).empty())
    return std::unexpected(Error::NoDesignation{});
  // The diameter is checked before the length, so when both are bad only the diameter is reported.
  if (!positive(diameter_m)) return std::unexpected(Error::domain("motor diameter, m", diameter_m));
  if (!positive(length_m)) return std::unexpected(Error::domain("motor length, m", length_m));
  return Motor(std::move(designation), std::make_shared<const SolidMotor>(std::move(motor)), diameter_m,
               length_m);
}

std::expected<Motor, Error> Motor::from_catalog(std::string_view name) {
  QEL_TRY(catalog, qel_motor::catalog::Catalog::bundled());
  std::vector<const qel_motor::catalog::CatalogMotor*> matches;
  // Only entries whose thrust curve is bundled count. A name matching several catalog entries
  // still resolves when just one of them has a curve.
  for (const auto& candidate : catalog.find(name)) {
    if (candidate.bundled_curve()) matches.push_back(&candidate);
  }
  if (matches.empty()) return std::unexpected(Error::NoCatalogMatch{std::string(name)});
  // Each candidate is listed as its designation plus the manufacturer abbreviation, in the order
  // find returned them.
  if (matches.size() > 1) {
    Error::AmbiguousCatalogMatch ambiguous{std::string(name), {}};
    for (const auto* match : matches) {
      ambiguous.motors.push_back(match->designation + " (" + match->manufacturer_abbrev + ")");
    }
    return std::unexpected(std::move(ambiguous));
  }
  const auto& found = *matches.front();
  QEL_TRY(solid, found.bundled_motor());
  // Catalog sizes are in millimetres; for example, 29 mm becomes 0.029 m.
  return create(found.designation, std::move(solid), found.diameter_mm / 1000.0, found.length_mm / 1000.0);
}

std::expected<Motor, Error> Motor::from_eng(std::string_view text) {
  QEL_TRY(parsed, parsed_or_count(qel_motor::eng::parse(text)));
  // The count is checked before front() is read, so front() never sees an empty list.
  QEL_TRY_VOID(exactly_one(parsed.value.entries));
  const auto& entry = parsed.value.entries.front();
  const double diameter_m = entry.diameter_mm / 1000.0;
  const double length_m = entry.length_mm / 1000.0;
  QEL_TRY(curve, entry.thrust_curve());
  // The same metre values go to both from_envelope and create, so the solid motor and the facade
  // agree on size.
  QEL_TRY(solid, SolidMotor::from_envelope(std::move(curve), diameter_m, length_m, entry.propellant_mass_kg,
                                           entry.total_mass_kg));
  return create(entry.name, std::move(solid), diameter_m, length_m);
}

std::expected<Motor, Error> Motor::from_rse(std::string_view text) {
  QEL_TRY(parsed, parsed_or_count(qel_motor::rse::parse(text)));
  QEL_TRY_VOID(exactly_one(parsed.value.engines));
  const auto& engine = parsed.value.engines.front();
  // Hybrids are refused before any curve is built, with the engine code in the message.
  if (engine.is_hybrid()) {
    return std::unexpected(Error(qel_motor::error::MotorError(
        qel_motor::error::Message{engine.code + " is a hybrid; QEL Sim models solid motors only"})));
  }
  const double diameter_m = engine.diameter_mm / 1000.0;
  const double length_m = engine.length_mm / 1000.0;
  QEL_TRY(curve, engine.thrust_curve());
  QEL_TRY(solid, SolidMotor::from_envelope(std::move(curve), diameter_m, length_m,
                                           engine.propellant_mass_g / 1000.0, engine.loaded_mass_g / 1000.0));
  return create(engine.code, std::move(solid), diameter_m, length_m);
}

std::expected<Motor, Error> Motor::with_delay_s(double delay_s) const {
  if (!(std::isfinite(delay_s) && delay_s >= 0.0))
    return std::unexpected(Error::domain("motor delay, s", delay_s));
  // The copy shares the same solid-motor pointer; only the delay differs.
  Motor motor = *this;
  motor.delay_s_ = delay_s;
  return motor;
}

bool operator==(const Motor& a, const Motor& b) {
  // Pointer equality skips the value comparison when both motors share one solid motor, as copies
  // from with_delay_s do.
  return a.designation_ == b.designation_ && a.diameter_m_ == b.diameter_m_ && a.length_m_ == b.length_m_ &&
         a.delay_s_ == b.delay_s_ && (a.motor_ == b.motor_ || *a.motor_ == *b.motor_);
}

}  // namespace qel::motor
