// Where an imported motor's thrust curve comes from: the archive's RockSim file under its
// digest, the supplied curves, or the catalog; and the reasons when none serves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qel_io/ork/motors.hpp"
#include "support/utf16.hpp"
#include "walk_support.hpp"

namespace qel_io::ork::motors {
// Readable failures.
void PrintTo(const Curve& c, std::ostream* os) {
  *os << "curve " << c.value.index();
  // Google Test finds this overload by argument-dependent lookup because it sits in Curve's
  // namespace. It prints the variant's alternative index and, only for an Unresolved curve, its
  // `why` and reason, so a failed EXPECT_EQ on a Curve shows why no curve served.
  if (const auto* u = std::get_if<Curve::Unresolved>(&c.value))
    *os << " " << to_string(u->why) << ": " << u->reason;
}
}  // namespace qel_io::ork::motors

namespace qel_io::ork {
namespace {

using walk_support::listed;
namespace utf16 = support::utf16;
using motors::Curve;
using motors::MotorRead;
using motors::NoCurve;

// Component path passed to motors::curve. In the expected warnings, disagreements between the
// design's motor and a curve (designation or size) are reported here, while problems inside the
// RockSim file are reported at `entry`.
constexpr const char* at = "openrocket/rocket/stage[0]/bodytube[0]";
// With h128's default digest "abc", this is the attachment the tests expect motors::curve to read.
// AnEmbeddedCurve adds a second, empty .rse beside it, and that file draws no warning.
constexpr const char* entry = "thrustcurves/abc.rse";

// Builds one RockSim engine element. `more` is spliced in after the last attribute, as with Type="
// Hybrid ". The two data points run from 100 N at 0 s to 0 N at 1 s, so burn time is 1.0 s. propWt
// 100 g gives 0.1 kg of propellant, and a propWt of 300 breaks the rule that propellant stays
// below initWt 200.
std::string engine(const std::string& code, const std::string& more = "", const std::string& dia = "29",
                   const std::string& prop = "100") {
  return R"(<engine code=")" + code + R"(" mfg="AeroTech" dia=")" + dia +
         R"(" len="124" initWt="200" propWt=")" + prop + R"(")" + more +
         ">\n<data>\n<eng-data t=\"0\" f=\"100\"/>\n<eng-data t=\"1\" f=\"0\"/>\n</data>\n</engine>";
}

// Two engines passed together give the "holds 2 engines, not one" case.
std::string rse(const std::string& engines) {
  return "<engine-database>\n<engine-list>\n" + engines + "\n</engine-list>\n</engine-database>\n";
}

// Copies char by char into bytes, so raw bytes such as a lone "\xff" or UTF-16 text reach the
// reader unchanged.
container::Attachment attachment(const std::string& name, const std::string& text) {
  container::Attachment a;
  a.name = name;
  for (const char c : text) a.bytes.push_back(static_cast<std::byte>(c));
  return a;
}

// Its 29 by 124 mm size equals engine()'s default dia and len, so a default embedded curve draws
// no size note. Pass std::nullopt as the digest to skip both the archive and the supplied curves.
MotorRead h128(std::optional<std::string> digest = "abc") {
  MotorRead r;
  r.configid = "A";
  r.manufacturer = "AeroTech";
  r.designation = "H128W";
  r.kind = "reload";
  r.digest = std::move(digest);
  r.diameter_m = 0.029;
  r.length_m = 0.124;
  return r;
}

// Uses EXPECT rather than ASSERT because Google Test's ASSERT macros only work in functions
// returning void.
motors::SharedMotor made_up_motor() {
  auto curve = qel_motor::curve::ThrustCurve::create({0.0, 1.0}, {100.0, 0.0});
  EXPECT_TRUE(curve);
  auto motor = qel_motor::motor::SolidMotor::from_envelope(std::move(*curve), 0.029, 0.124, 0.1, 0.2);
  EXPECT_TRUE(motor);
  return std::make_shared<const qel_motor::motor::SolidMotor>(std::move(*motor));
}

// The bundled catalog's first motor, renamed and resized as the test needs.
qel_motor::catalog::CatalogMotor catalog_motor(const std::string& designation, double diameter_mm,
                                               double length_mm) {
  // Starts from a real bundled motor so its curve file exists. Only the naming and size fields are
  // replaced, and at(0) throws if the bundled catalog is empty.
  auto bundled = qel_motor::catalog::Catalog::bundled();
  EXPECT_TRUE(bundled);
  qel_motor::catalog::CatalogMotor m = bundled->motors.at(0);
  m.manufacturer = "AeroTech";
  m.manufacturer_abbrev = "AT";
  m.designation = designation;
  m.common_name = designation;
  m.diameter_mm = diameter_mm;
  m.length_mm = length_mm;
  return m;
}

// Holds only the given motors, so a test controls how many match a manufacturer and designation.
qel_motor::catalog::Catalog catalog_of(std::vector<qel_motor::catalog::CatalogMotor> motors) {
  qel_motor::catalog::Catalog c;
  c.motors = std::move(motors);
  return c;
}

struct Found {
  Curve curve;
  std::vector<warning::Warning> warnings;
};

// A null catalog is replaced by an empty local one. The reason then always gains the "no motor ...
// in the bundled catalog" clause; WithoutACatalog calls motors::curve directly with nullptr to see
// the reason without it.
Found found(const MotorRead& r, const std::vector<container::Attachment>& attachments,
            const motors::SuppliedCurves& supplied = {},
            const qel_motor::catalog::Catalog* catalog = nullptr) {
  Found out;
  const qel_motor::catalog::Catalog none;
  out.curve = motors::curve(r, at, attachments, supplied, catalog ? catalog : &none, out.warnings);
  return out;
}

// The file names the engine "H-128W" and the motor says H128W, yet no warning appears, since
// designations compare by key (see MatchingKeys).
TEST(OrkCurves, AnEmbeddedCurve) {
  const Found f =
      found(h128(), {attachment("thrustcurves/other.rse", ""), attachment(entry, rse(engine("H-128W")))});
  EXPECT_EQ(listed(f.warnings), "");
  const auto* e = std::get_if<Curve::Embedded>(&f.curve.value);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->entry, entry);
  ASSERT_NE(e->motor, nullptr);
  EXPECT_EQ(e->motor->initial_propellant_mass_kg(), 0.1);
  EXPECT_EQ(e->motor->curve().burn_time_s(), 1.0);
}

// Each case feeds one attachment at `entry`. Each expected warning is its location, the second
// field as recorded, and its message.
TEST(OrkCurves, EmbeddedCurveNotesAndProblems) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<Curve::Unresolved> unresolved;  // none: the embedded curve is used
    std::vector<std::vector<std::string>> warnings;
  };
  // The catalog clause appears because found() supplies an empty catalog.
  const Curve::Unresolved unusable{NoCurve::unusable,
                                   "its embedded curve thrustcurves/abc.rse could not be used, and no motor "
                                   "of that manufacturer and designation "
                                   "in the bundled catalog"};
  const auto not_used = [](const std::string& problem) {
    return std::vector<std::string>{entry, "1", "the embedded curve for H128W was not used: " + problem};
  };
  const std::vector<Case> cases = {
      {"two engines",
       rse(engine("H128W") + engine("H128W")),
       unusable,
       {not_used("it holds 2 engines, not one")}},
      {"not UTF-8", rse(engine("H128W")) + "\xff", unusable, {not_used("it is not UTF-8 text")}},
      {"not RockSim",
       "<engine-database>",
       unusable,
       {not_used(".rse line 1: not well-formed XML: no element found")}},
      // expat would read it as UTF-16, past the RockSim reader's limits
      {"UTF-16LE",
       utf16::le(utf16::in_quote_named(utf16::repeated(u"<b/>", 300))),
       unusable,
       {not_used(".rse line 1: not well-formed XML: a text saved as UTF-16; the text must be UTF-8")}},
      {"UTF-16LE with its byte-order mark",
       "\xFF\xFE" + utf16::le(u"<engine-database/>"),
       unusable,
       {not_used("it is not UTF-8 text")}},
      {"a hybrid",
       rse(engine("H128W", R"( Type=" Hybrid ")")),
       Curve::Unresolved{NoCurve::hybrid,
                         "its embedded curve thrustcurves/abc.rse is a hybrid's; QEL Sim flies "
                         "commercial solid motors only"},
       {{entry, "2",
         "line 3: engine \"H128W\": a hybrid motor: QEL Sim models solid motors only, and a `SolidMotor` "
         "built from this curve would be wrong"}}},
      {"masses that do not fit",
       rse(engine("H128W", "", "29", "300")),
       unusable,
       {{entry, "2", "line 3: engine \"H128W\": propellant mass 300 g is not below the loaded mass 200 g"},
        not_used("inconsistent motor: propellant mass 0.3 kg is not below the loaded mass 0.2 kg")}},
      {"another motor",
       rse(engine("I200W")),
       std::nullopt,
       {{at, "2",
         "the embedded curve its digest names is for `I200W`, and the motor says `H128W`; the curve was "
         "used"}}},
      {"another size",
       rse(engine("H128W", "", "31")),
       std::nullopt,
       {{at, "2",
         "H128W is 29 by 124 mm in the design and 31 by 124 mm in its embedded curve; the design's size "
         "places it, and the curve's gives its mass"}}},
  };
  // Unresolved cases compare the whole Curve, reason included. Resolved ones only check that the
  // embedded alternative was chosen.
  for (const Case& c : cases) {
    const Found f = found(h128(), {attachment(entry, c.text)});
    if (c.unresolved)
      EXPECT_EQ(f.curve, Curve(*c.unresolved)) << c.name;
    else
      EXPECT_TRUE(std::holds_alternative<Curve::Embedded>(f.curve.value)) << c.name;
    EXPECT_EQ(listed(f.warnings), listed(c.warnings)) << c.name;
  }
}

// `set` has only digest "zzz", so h128's "abc" never matches it, and its empty name is reported as
// "the supplied curves". `two` holds two equal matches, giving ambiguous. The reason lists one
// clause per source consulted: an empty SuppliedCurves adds no supplied clause, and no digest adds
// "it records no digest". The hybrid and no-designation checks win even when sources exist.
TEST(OrkCurves, ReasonsWhenNothingServes) {
  const motors::SuppliedCurves set{"", {{"zzz", {made_up_motor(), 0.029, 0.124}}}};
  const qel_motor::catalog::Catalog two =
      catalog_of({catalog_motor("H128W", 29, 124), catalog_motor("H128W", 29, 124)});
  MotorRead hybrid = h128();
  hybrid.kind = "hybrid";
  MotorRead capital = h128(std::nullopt);
  capital.kind = "Hybrid";
  MotorRead unnamed = h128();
  unnamed.designation = "";
  struct Case {
    std::string name;
    MotorRead motor;
    motors::SuppliedCurves supplied;
    const qel_motor::catalog::Catalog* catalog;
    Curve::Unresolved want;
  };
  const std::vector<Case> cases = {
      {"hybrid",
       hybrid,
       set,
       nullptr,
       {NoCurve::hybrid, "a hybrid motor; QEL Sim flies commercial solid motors only"}},
      {"no designation", unnamed, set, nullptr, {NoCurve::no_designation, "the motor has no designation"}},
      {"digest, nothing found",
       h128(),
       {},
       nullptr,
       {NoCurve::not_found,
        "no embedded curve, and no motor of that manufacturer and designation in the bundled "
        "catalog"}},
      {"digest not among the supplied",
       h128(),
       set,
       nullptr,
       {NoCurve::not_found,
        "no embedded curve, the supplied curves has no curve for its digest, and no motor of "
        "that manufacturer and designation in the bundled catalog"}},
      {"no digest, two in the catalog",
       h128(std::nullopt),
       set,
       &two,
       {NoCurve::ambiguous,
        "no embedded curve, it records no digest to look up in the supplied curves, and 2 motors "
        "of that manufacturer and designation are in the bundled catalog"}},
      // "Hybrid" is not the file's word for a hybrid; the catalog then decides.
      {"capital Hybrid",
       capital,
       {},
       &two,
       {NoCurve::ambiguous,
        "no embedded curve, and 2 motors of that manufacturer and designation are in the bundled "
        "catalog"}},
  };
  // No case has attachments, so none may warn.
  for (const Case& c : cases) {
    const Found f = found(c.motor, {}, c.supplied, c.catalog);
    EXPECT_EQ(f.curve, Curve(c.want)) << c.name;
    EXPECT_EQ(listed(f.warnings), "") << c.name;
  }
}

// With a null catalog the reason stops after the embedded and supplied clauses. In `broken`, two
// engines make the archive curve unusable and "set" lacks "abc", so the supplied set is named in
// the reason. Warnings from both calls pile into one vector that is not checked.
TEST(OrkCurves, WithoutACatalog) {
  std::vector<warning::Warning> warnings;
  const std::vector<container::Attachment> two = {attachment(entry, rse(engine("H128W") + engine("H128W")))};
  const Curve none = motors::curve(h128(), at, {}, {}, nullptr, warnings);
  EXPECT_EQ(none, Curve(Curve::Unresolved{NoCurve::not_found, "no embedded curve"}));
  const Curve broken =
      motors::curve(h128(), at, two, {"set", {{"q", {made_up_motor(), 0.029, 0.124}}}}, nullptr, warnings);
  EXPECT_EQ(broken, Curve(Curve::Unresolved{NoCurve::unusable,
                                            "its embedded curve thrustcurves/abc.rse could not be "
                                            "used, set has no curve for its digest"}));
}

// Even though `set` has "abc", a usable archive curve wins. An unreadable one falls back to the
// supplied motor and leaves two warnings.
TEST(OrkCurves, SuppliedCurvesByDigest) {
  const motors::SharedMotor motor = made_up_motor();
  const motors::SuppliedCurves set{"test set", {{"abc", {motor, 0.029, 0.1}}}};
  // The archive's curve wins; one that can't be used gives way to the supplied one.
  const Found embedded = found(h128(), {attachment(entry, rse(engine("H128W")))}, set);
  EXPECT_TRUE(std::holds_alternative<Curve::Embedded>(embedded.curve.value));
  const Found f = found(h128(), {attachment(entry, "not xml")}, set);
  EXPECT_EQ(f.curve, Curve(Curve::Supplied{"abc", "test set", motor}));
  // ASSERT guards the index-1 access below.
  ASSERT_EQ(f.warnings.size(), 2u);
  EXPECT_EQ(f.warnings[0].at, entry);
  EXPECT_TRUE(f.warnings[0].message.starts_with("the embedded curve for H128W was not used: "))
      << f.warnings[0].message;
  // An entry without a motor is no curve, rather than a motor that is not there.
  const Found empty = found(h128(), {}, {"test set", {{"abc", {nullptr, 0.029, 0.124}}}});
  // A supplied entry with a null motor counts as no entry, so the catalog is still consulted.
  EXPECT_EQ(empty.curve,
            Curve(Curve::Unresolved{NoCurve::not_found,
                                    "no embedded curve, test set has no curve for its digest, and no "
                                    "motor of that manufacturer and designation in the bundled catalog"}));
  // The supplied length 0.1 m becomes 100 mm against the design's 124 mm, which draws the size
  // note at `at`.
  EXPECT_EQ(listed({f.warnings[1]}),
            listed({{at, "2",
                     "H128W is 29 by 124 mm in the design and 29 by 100 mm in test set; the design's size "
                     "places it, and the curve's gives its mass"}}));
}

// j350 has no digest, so only the catalog can serve. A catalog diameter within 1 mm of the
// design's 38 mm passes silently, and 40 mm draws the note. Manufacturer matches by key, so case
// is ignored, or by the catalog's abbreviation "AT". "AeroTech Inc." keys to "aerotechinc" and
// matches neither, leaving the curve unresolved.
TEST(OrkCurves, TheCatalogByManufacturerAndDesignation) {
  MotorRead j350 = h128(std::nullopt);
  j350.designation = "J350W";
  j350.diameter_m = 0.038;
  j350.length_m = 0.337;
  const std::string note =
      "J350W is 38 by 337 mm in the design and 40 by 337 mm in the bundled catalog; the design's size places "
      "it, and "
      "the curve's gives its mass";
  struct Case {
    double diameter_mm;
    std::string manufacturer;
    std::vector<std::vector<std::string>> warnings;
    bool resolved = true;
  };
  const std::vector<Case> cases = {
      {38.5, "AeroTech", {}},
      {39, "AeroTech", {}},  // exactly 1 mm is no disagreement
      {40, "AeroTech", {{at, "2", note}}},
      {38, "aerotech", {}},
      {38, "AT", {}},  // the abbreviation
      {38, "AeroTech Inc.", {}, false},
  };
  for (const Case& c : cases) {
    const qel_motor::catalog::CatalogMotor m = catalog_motor("J350W", c.diameter_mm, 337);
    const qel_motor::catalog::Catalog one = catalog_of({m});
    MotorRead r = j350;
    r.manufacturer = c.manufacturer;
    const Found f = found(r, {}, {}, &one);
    EXPECT_EQ(listed(f.warnings), listed(c.warnings)) << c.diameter_mm;
    const auto* got = std::get_if<Curve::Catalog>(&f.curve.value);
    // Expected-unresolved cases skip the motor checks via continue.
    ASSERT_EQ(got != nullptr, c.resolved) << c.manufacturer;
    if (got == nullptr) continue;
    EXPECT_EQ(got->motor_id, m.motor_id);
    // The resolved motor is the one built from the first listed curve and its bundled text.
    EXPECT_EQ(got->simfile_id, m.curves.at(0).simfile_id);
    ASSERT_NE(got->motor, nullptr);
    EXPECT_EQ(*got->motor,
              *m.motor(m.curves.at(0), *qel_motor::catalog::bundled_curve_text(m.curves.at(0).file)));
  }
}

// `without` names a curve file that, per the expected reason, the bundled curves lack, so the
// result is not_found. A hybrid catalog motor is found but fails as an inconsistent motor, giving
// unusable.
TEST(OrkCurves, ACatalogMotorWithoutAUsableCurve) {
  qel_motor::catalog::CatalogMotor without = catalog_motor("H128W", 29, 124);
  without.curves.at(0).file = "curves/none.eng";
  qel_motor::catalog::CatalogMotor hybrid = catalog_motor("H128W", 29, 124);
  hybrid.motor_type = qel_motor::catalog::MotorType::Hybrid;
  const qel_motor::catalog::Catalog a = catalog_of({without});
  const qel_motor::catalog::Catalog b = catalog_of({hybrid});
  EXPECT_EQ(found(h128(), {}, {}, &a).curve,
            Curve(Curve::Unresolved{NoCurve::not_found,
                                    "no embedded curve, and the bundled catalog lists it without a curve"}));
  EXPECT_EQ(
      found(h128(), {}, {}, &b).curve,
      Curve(Curve::Unresolved{NoCurve::unusable,
                              "no embedded curve, and the bundled catalog's curve failed: "
                              "inconsistent motor: H128W is a hybrid; QEL Sim models solid motors only"}));
}

// Keys lowercase and drop spaces, hyphens and periods. In the last case the trailing space and
// both non-ASCII bytes vanish too, leaving "h128w".
TEST(OrkCurves, MatchingKeys) {
  EXPECT_EQ(motors::key("Cesaroni Technology"), "cesaronitechnology");
  EXPECT_EQ(motors::key("cesaroni-technology"), "cesaronitechnology");
  EXPECT_EQ(motors::key("Cesaroni Technology Inc."), "cesaronitechnologyinc");
  EXPECT_EQ(motors::key("H-128W \xc3\xa9"), "h128w");
}

}  // namespace
}  // namespace qel_io::ork
