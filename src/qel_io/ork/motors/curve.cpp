// The thrust curve of each imported motor: a RockSim file the archive carries under the motor's
// digest, a curve the caller supplies under that digest, or the built-in catalog's.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "qel_io/ork/motors.hpp"
#include "qel_motor/rse.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::motors {

namespace {

namespace kind = warning::kind;

// Case sizes within this many millimetres are the same size.
constexpr double size_tolerance_mm = 1.0;

std::string plain(double v) { return qel_text::number::plain(v); }

// The view borrows the attachment's bytes without copying, so it is valid only while those bytes
// are; nothing here checks the encoding, which the caller does next.
std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// What the archive's curve file gave: a curve, a settled refusal, or a problem that lets the
// later sources be tried.
struct EmbeddedTry {
  // Each return of `embedded` sets exactly one of the two: `settled` ends the search (a resolved
  // curve, or a hybrid refusal), while `problem` is a reason that still lets the supplied curves
  // and the catalog be tried.
  std::optional<Curve> settled;
  std::optional<std::string> problem;
};

// The checks run in order: UTF-8, RockSim parse, exactly one engine, not a hybrid, then the thrust
// curve and the motor; parse warnings become notes located at the entry, not at the component.
EmbeddedTry embedded(const MotorRead& r, std::string_view at, const std::string& entry,
                     std::span<const std::byte> bytes, std::vector<warning::Warning>& warnings) {
  const std::string_view text = as_text(bytes);
  if (!qel_text::unicode::is_valid_utf8(text)) return {std::nullopt, "it is not UTF-8 text"};
  auto parsed = qel_motor::rse::parse(text);
  if (!parsed) return {std::nullopt, parsed.error().to_string()};
  for (const auto& w : parsed->warnings)
    warnings.push_back(warning::Warning::create(
        entry, kind::note, "line " + qel_text::number::integer(w.line) + ": " + w.message));
  const auto& engines = parsed->value.engines;
  if (engines.size() != 1)
    return {std::nullopt, "it holds " + qel_text::number::integer(engines.size()) + " engines, not one"};
  const qel_motor::rse::RseEngine& e = engines.front();
  // A hybrid is settled rather than a problem, so no later source is tried for it.
  if (e.is_hybrid()) {
    return {
        Curve::Unresolved{NoCurve::hybrid, "its embedded curve " + entry +
                                               " is a hybrid's; QEL Sim flies commercial solid motors only"},
        std::nullopt};
  }
  // A designation mismatch only notes and still uses the curve; keys compare, so `H128W` and
  // `h-128 w` both become `h128w` and raise nothing.
  if (key(e.code) != key(r.designation)) {
    warnings.push_back(warning::Warning::create(std::string(at), kind::note,
                                                "the embedded curve its digest names is for `" + e.code +
                                                    "`, and the motor says `" + r.designation +
                                                    "`; the curve was used"));
  }
  sizes_agree(r, "its embedded curve", at, e.diameter_mm, e.length_mm, warnings);
  auto thrust = e.thrust_curve();
  if (!thrust) return {std::nullopt, thrust.error().to_string()};
  // The RockSim sizes and masses are converted by 0.001: a 29 mm case becomes 0.029 m and 94 g of
  // propellant becomes 0.094 kg.
  auto motor = qel_motor::motor::SolidMotor::from_envelope(std::move(*thrust), e.diameter_mm * 0.001,
                                                           e.length_mm * 0.001, e.propellant_mass_g * 0.001,
                                                           e.loaded_mass_g * 0.001);
  if (!motor) return {std::nullopt, motor.error().to_string()};
  return {Curve::Embedded{entry, std::make_shared<const qel_motor::motor::SolidMotor>(std::move(*motor))},
          std::nullopt};
}

}  // namespace

std::string SuppliedCurves::shown_name() const {
  return name.empty() ? std::string("the supplied curves") : name;
}

// Bytes outside ASCII letters and digits are dropped, UTF-8 ones included: `Aero-Tech` gives
// `aerotech`, and `H128W-14A` gives `h128w14a`.
std::string key(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      out += c;
  }
  return out;
}

void sizes_agree(const MotorRead& r, std::string_view source, std::string_view at, double diameter_mm,
                 double length_mm, std::vector<warning::Warning>& warnings) {
  const auto differs = [](const std::optional<double>& m, double mm) {
    return m && std::abs(*m * 1000.0 - mm) > size_tolerance_mm;
  };
  if (!differs(r.diameter_m, diameter_mm) && !differs(r.length_m, length_mm)) return;
  const auto mm = [](const std::optional<double>& m) { return m ? plain(*m * 1000.0) : std::string("NaN"); };
  warnings.push_back(warning::Warning::create(
      std::string(at), kind::note,
      r.designation + " is " + mm(r.diameter_m) + " by " + mm(r.length_m) + " mm in the design and " +
          plain(diameter_mm) + " by " + plain(length_mm) + " mm in " + std::string(source) +
          "; the design's size places it, and the curve's gives its mass"));
}

// Hybrids and missing designations fail before any source is tried; with a digest the archive's
// entry is tried first, then the supplied curves, and every path that reaches the catalog carries
// the story of the earlier sources in its reason.
Curve curve(const MotorRead& r, std::string_view at, std::span<const container::Attachment> attachments,
            const SuppliedCurves& supplied, const qel_motor::catalog::Catalog* catalog,
            std::vector<warning::Warning>& warnings) {
  if (r.kind && *r.kind == "hybrid")
    return Curve::Unresolved{NoCurve::hybrid, "a hybrid motor; QEL Sim flies commercial solid motors only"};
  if (r.designation.empty())
    return Curve::Unresolved{NoCurve::no_designation, "the motor has no designation"};
  // `failed` and `supplied_note` are built up so that an unresolved reason can say what was tried
  // before the catalog.
  std::optional<std::string> failed;  // why the archive's curve was not used
  std::string supplied_note;
  if (!r.digest) {
    if (supplied.present()) supplied_note = ", it records no digest to look up in the supplied curves";
  } else {
    const std::string entry = "thrustcurves/" + *r.digest + ".rse";
    const auto found = std::find_if(attachments.begin(), attachments.end(),
                                    [&](const container::Attachment& a) { return a.name == entry; });
    if (found != attachments.end()) {
      EmbeddedTry tried = embedded(r, at, entry, found->bytes, warnings);
      // When nothing was settled, `problem` is set, so dereferencing it below is sound.
      if (tried.settled) return std::move(*tried.settled);
      warnings.push_back(warning::Warning::create(
          entry, kind::ignored,
          "the embedded curve for " + r.designation + " was not used: " + *tried.problem));
      failed = "its embedded curve " + entry + " could not be used";
    }
    if (supplied.present()) {
      // An entry without a motor has nothing to fly, so it counts as no curve.
      if (const auto s = supplied.curves.find(*r.digest); s != supplied.curves.end() && s->second.motor) {
        sizes_agree(r, supplied.shown_name(), at, s->second.diameter_m * 1000.0, s->second.length_m * 1000.0,
                    warnings);
        return Curve::Supplied{*r.digest, supplied.shown_name(), s->second.motor};
      }
      supplied_note = ", " + supplied.shown_name() + " has no curve for its digest";
    }
  }
  // For example, no digest with curves supplied gives "no embedded curve, it records no digest to
  // look up in the supplied curves".
  const std::string tried = failed ? *failed + supplied_note : "no embedded curve" + supplied_note;
  // Once the embedded curve has failed, every later refusal is reported as `unusable`, whatever
  // the catalog's own reason was.
  const auto unresolved = [&](NoCurve why, const std::string& reason) {
    return Curve::Unresolved{failed ? NoCurve::unusable : why, tried + ", and " + reason};
  };
  // Without a catalog the search stops at what was already tried.
  if (catalog == nullptr) return Curve::Unresolved{failed ? NoCurve::unusable : NoCurve::not_found, tried};
  const std::string maker = key(r.manufacturer);
  std::vector<const qel_motor::catalog::CatalogMotor*> matches;
  // Candidates come by designation and are kept when the manufacturer's key matches either the
  // catalog's full name or its abbreviation.
  for (const auto& m : catalog->find(r.designation))
    if (key(m.manufacturer) == maker || key(m.manufacturer_abbrev) == maker) matches.push_back(&m);
  if (matches.empty())
    return unresolved(NoCurve::not_found,
                      "no motor of that manufacturer and designation in the bundled catalog");
  // Several matches are refused rather than one being picked.
  if (matches.size() > 1) {
    return unresolved(NoCurve::ambiguous,
                      qel_text::number::integer(matches.size()) +
                          " motors of that manufacturer and designation are in the bundled catalog");
  }
  const qel_motor::catalog::CatalogMotor& m = *matches.front();
  const auto bundled = m.bundled_curve();
  if (!bundled) return unresolved(NoCurve::not_found, "the bundled catalog lists it without a curve");
  sizes_agree(r, "the bundled catalog", at, m.diameter_mm, m.length_mm, warnings);
  auto motor = m.motor(*bundled->curve, bundled->text);
  // A catalog curve that fails to build is `unusable` whether or not an earlier source failed.
  if (!motor)
    return Curve::Unresolved{
        NoCurve::unusable, tried + ", and the bundled catalog's curve failed: " + motor.error().to_string()};
  return Curve::Catalog{m.motor_id, bundled->curve->simfile_id,
                        std::make_shared<const qel_motor::motor::SolidMotor>(std::move(*motor))};
}

}  // namespace qel_io::ork::motors
