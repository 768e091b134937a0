// The JSON rules of the motors, compiled once.
#include <memory>
#include <utility>

#include "qel_json/typed.hpp"
#include "qel_motor/catalog.hpp"
#include "qel_motor/curve.hpp"
#include "qel_motor/grains.hpp"
#include "qel_motor/mass.hpp"
#include "qel_motor/motor.hpp"

namespace qel_motor::curve {

// CurveData is read as its two arrays with no check of its own; the curve's checks run in
// ThrustCurveRule.
static auto json_rule(qel_json::typed::For<CurveData>) {
  using namespace qel_json::typed;
  return record<CurveData>("struct CurveData", required("times_s", &CurveData::times_s),
                           required("thrusts_n", &CurveData::thrusts_n))
      .exact_array();
}

// A ThrustCurve has no JSON shape of its own. It reads as CurveData that is then passed to
// ThrustCurve::create, so any curve this rule returns has passed create.
struct ThrustCurveRule {
  qel_json::Result<ThrustCurve> read(qel_json::typed::Source& s) const {
    auto data = qel_json::typed::read<CurveData>(s);
    if (!data) return std::unexpected(std::move(data).error());
    auto curve = ThrustCurve::create(std::move(*data));
    // Only the to_string text is carried over. The MotorError case itself is lost, so a caller
    // can't tell NoImpulse from TimesDecrease by type here.
    if (!curve) return std::unexpected(qel_json::JsonError{curve.error().to_string()});
    return std::move(*curve);
  }
  // Writing goes through to_data(), the same CurveData shape that read accepts.
  void write(qel_json::typed::Sink& k, const ThrustCurve& c) const { qel_json::typed::write(k, c.to_data()); }
};

// Overloaded on the For<T> tag: there is one json_rule per type, and the tag chooses it.
static ThrustCurveRule json_rule(qel_json::typed::For<ThrustCurve>) { return {}; }

}  // namespace qel_motor::curve

namespace qel_motor::grains {

// grains::validate is not called here, so a stack with, say, a negative density reads without
// error.
static auto json_rule(qel_json::typed::For<BatesGrains>) {
  using namespace qel_json::typed;
  using G = BatesGrains;
  return record<G>(
             "struct BatesGrains", required("count", &G::count), required("density_kg_m3", &G::density_kg_m3),
             required("outer_radius_m", &G::outer_radius_m),
             required("initial_inner_radius_m", &G::initial_inner_radius_m),
             required("initial_height_m", &G::initial_height_m), required("separation_m", &G::separation_m),
             required("center_m", &G::center_m), required("inhibited_ends", &G::inhibited_ends))
      .exact_array();
}

}  // namespace qel_motor::grains

namespace qel_motor::mass {

// A mass element as mass, centre of gravity and two inertias; this rule makes no range check.
static auto json_rule(qel_json::typed::For<MassElement>) {
  using namespace qel_json::typed;
  return record<MassElement>("struct MassElement", required("mass_kg", &MassElement::mass_kg),
                             required("cg_m", &MassElement::cg_m),
                             required("axial_inertia_kg_m2", &MassElement::axial_inertia_kg_m2),
                             required("transverse_inertia_kg_m2", &MassElement::transverse_inertia_kg_m2))
      .exact_array();
}

}  // namespace qel_motor::mass

namespace qel_motor::motor {

// A refusal of the curve or of the motor becomes the reading error with its own text and no
// position of its own.

static auto json_rule(qel_json::typed::For<PropellantColumn>) {
  using namespace qel_json::typed;
  using C = PropellantColumn;
  // The column's five fields are read as given; this rule checks none of them.
  return record<C>("struct PropellantColumn", required("mass_kg", &C::mass_kg),
                   required("center_m", &C::center_m), required("outer_radius_m", &C::outer_radius_m),
                   required("inner_radius_m", &C::inner_radius_m), required("length_m", &C::length_m))
      .exact_array();
}

// The member "model" picks the case: "column" reads a PropellantColumn and "grains" reads a
// BatesGrains.
static auto json_rule(qel_json::typed::For<Propellant>) {
  using namespace qel_json::typed;
  return internally_tagged<Propellant>("internally tagged enum Propellant", "model",
                                       variant_of<PropellantColumn>("column"),
                                       variant_of<grains::BatesGrains>("grains"));
}

static auto json_rule(qel_json::typed::For<Nozzle>) {
  using namespace qel_json::typed;
  // The throat radius may be left out; the reference pressure must be given, null for none.
  return record<Nozzle>("struct Nozzle", required("exit_radius_m", &Nozzle::exit_radius_m),
                        optional("throat_radius_m", &Nozzle::throat_radius_m),
                        required("reference_pressure_pa", &Nozzle::reference_pressure_pa))
      .exact_array();
}

// The curve member: read as CurveData and checked at once, so a bad curve stops the read
// before the other members are looked at; kept as the checked curve's data.
struct CheckedCurveDataRule {
  // Reading through ThrustCurveRule runs ThrustCurve::create, then keeps only to_data() of the
  // result. MotorData thus holds data that already passed the curve checks, in the form create
  // gives back.
  qel_json::Result<curve::CurveData> read(qel_json::typed::Source& s) const {
    auto c = curve::ThrustCurveRule{}.read(s);
    if (!c) return std::unexpected(std::move(c).error());
    return std::move(*c).to_data();
  }
  // Writing needs no check: the data is written as plain CurveData.
  void write(qel_json::typed::Sink& k, const curve::CurveData& d) const { qel_json::typed::write(k, d); }
};

// The curve goes through CheckedCurveDataRule, so it is checked before propellant, dry and nozzle
// are read; nozzle may be absent.
static auto json_rule(qel_json::typed::For<MotorData>) {
  using namespace qel_json::typed;
  return record<MotorData>("struct MotorData",
                           required("curve", &MotorData::curve).with(CheckedCurveDataRule{}),
                           required("propellant", &MotorData::propellant), required("dry", &MotorData::dry),
                           optional("nozzle", &MotorData::nozzle))
      .exact_array();
}

// Follows the same pattern as ThrustCurveRule: MotorData is read member by member, then
// SolidMotor::create checks the whole, and a motor writes as its to_data().
struct SolidMotorRule {
  qel_json::Result<SolidMotor> read(qel_json::typed::Source& s) const {
    auto data = qel_json::typed::read<MotorData>(s);
    if (!data) return std::unexpected(std::move(data).error());
    auto motor = SolidMotor::create(std::move(*data));
    if (!motor) return std::unexpected(qel_json::JsonError{motor.error().to_string()});
    return std::move(*motor);
  }
  void write(qel_json::typed::Sink& k, const SolidMotor& m) const { qel_json::typed::write(k, m.to_data()); }
};

static SolidMotorRule json_rule(qel_json::typed::For<SolidMotor>) { return {}; }

struct SharedMotorRule {
  using Motor = std::shared_ptr<const SolidMotor>;
  // Each read makes a new shared motor, so two equal JSON motors give two separate objects.
  qel_json::Result<Motor> read(qel_json::typed::Source& s) const {
    auto motor = qel_json::typed::read<SolidMotor>(s);
    if (!motor) return std::unexpected(std::move(motor).error());
    return std::make_shared<const SolidMotor>(std::move(*motor));
  }
  // An empty pointer writes as JSON null. read itself never returns an empty pointer, since it
  // only wraps a SolidMotor that was read.
  void write(qel_json::typed::Sink& k, const Motor& motor) const {
    if (motor)
      qel_json::typed::write(k, *motor);
    else
      k.null();
  }
};

static SharedMotorRule json_rule(qel_json::typed::For<std::shared_ptr<const SolidMotor>>) { return {}; }

}  // namespace qel_motor::motor

namespace qel_motor::catalog {

// The catalog keeps the archive's names for its enumerations, letter case included.
static auto json_rule(qel_json::typed::For<MotorType>) {
  using namespace qel_json::typed;
  // Single-use is "SU" in upper case, while reload and hybrid are lower case.
  return unit_enum<MotorType>(unit_value("SU", MotorType::SingleUse), unit_value("reload", MotorType::Reload),
                              unit_value("hybrid", MotorType::Hybrid));
}

static auto json_rule(qel_json::typed::For<CurveFormat>) {
  using namespace qel_json::typed;
  // RASP and RockSim are the only two curve formats this rule reads.
  return unit_enum<CurveFormat>(unit_value("RASP", CurveFormat::Rasp),
                                unit_value("RockSim", CurveFormat::RockSim));
}

static auto json_rule(qel_json::typed::For<CurveSource>) {
  using namespace qel_json::typed;
  return unit_enum<CurveSource>(unit_value("cert", CurveSource::Cert), unit_value("mfr", CurveSource::Mfr),
                                unit_value("user", CurveSource::User));
}

// The empty name reads as "unknown" and stands before it in the list of accepted names.
static auto json_rule(qel_json::typed::For<CurveLicense>) {
  using namespace qel_json::typed;
  return unit_enum<CurveLicense>(unit_value("PD", CurveLicense::Pd), unit_value("free", CurveLicense::Free),
                                 unit_value("other", CurveLicense::Other),
                                 alias_value("", CurveLicense::Unknown),
                                 unit_value("unknown", CurveLicense::Unknown));
}

static auto json_rule(qel_json::typed::For<Snapshot>) {
  using namespace qel_json::typed;
  // Snapshot and the catalog records below are built with lenient, unlike the motor records above,
  // which use exact_array.
  return record<Snapshot>("struct Snapshot", required("files_url", &Snapshot::files_url),
                          required("captured", &Snapshot::captured))
      .lenient();
}

// license may be absent and then reads as Unknown; info_url is optional, and every other member is
// required.
static auto json_rule(qel_json::typed::For<CatalogCurve>) {
  using namespace qel_json::typed;
  return record<CatalogCurve>(
             "struct CatalogCurve", required("simfile_id", &CatalogCurve::simfile_id),
             required("format", &CatalogCurve::format), required("source", &CatalogCurve::source),
             defaulted("license", &CatalogCurve::license, CurveLicense::Unknown),
             required("file", &CatalogCurve::file), required("sha256", &CatalogCurve::sha256),
             required("url", &CatalogCurve::url), optional("info_url", &CatalogCurve::info_url),
             required("retrieved", &CatalogCurve::retrieved))
      .lenient();
}

static auto json_rule(qel_json::typed::For<CatalogMotor>) {
  using namespace qel_json::typed;
  // The class is written as its printed name; a name that does not read is the reader's
  // error, with the class reader's own text.
  const auto impulse_class = converted<class_::ImpulseClass>(
      Default<std::string>{}, [](const std::string& text) { return class_::ImpulseClass::from_str(text); },
      [](const class_::ImpulseClass& c) { return c.to_string(); });
  // Case and propellant info, delays, max thrust and both masses are optional here; every other
  // member must be present.
  return record<CatalogMotor>(
             "struct CatalogMotor", required("motor_id", &CatalogMotor::motor_id),
             required("manufacturer", &CatalogMotor::manufacturer),
             required("manufacturer_abbrev", &CatalogMotor::manufacturer_abbrev),
             required("designation", &CatalogMotor::designation),
             required("common_name", &CatalogMotor::common_name),
             required("impulse_class", &CatalogMotor::impulse_class).with(impulse_class),
             required("motor_type", &CatalogMotor::motor_type),
             optional("case_info", &CatalogMotor::case_info), optional("prop_info", &CatalogMotor::prop_info),
             optional("delays", &CatalogMotor::delays), required("diameter_mm", &CatalogMotor::diameter_mm),
             required("length_mm", &CatalogMotor::length_mm),
             required("total_impulse_ns", &CatalogMotor::total_impulse_ns),
             required("average_thrust_n", &CatalogMotor::average_thrust_n),
             optional("max_thrust_n", &CatalogMotor::max_thrust_n),
             required("burn_time_s", &CatalogMotor::burn_time_s),
             optional("propellant_mass_g", &CatalogMotor::propellant_mass_g),
             optional("total_mass_g", &CatalogMotor::total_mass_g), required("curves", &CatalogMotor::curves))
      .lenient();
}

static auto json_rule(qel_json::typed::For<Catalog>) {
  using namespace qel_json::typed;
  return record<Catalog>("struct Catalog", required("source", &Catalog::source),
                         required("snapshot", &Catalog::snapshot), required("selection", &Catalog::selection),
                         required("motors", &Catalog::motors))
      .lenient();
}

// The whole document goes through from_bytes. Any failure, of syntax or of a member, comes back as
// error::Catalog holding the JSON error's text, shown as "invalid motor catalog index: " followed
// by that text.
std::expected<Catalog, error::MotorError> Catalog::from_json(std::string_view text) {
  // Read as bytes, so that a string that is not UTF-8 is refused rather than carried.
  auto read = qel_json::typed::from_bytes<Catalog>(text);
  if (!read) return std::unexpected(error::Catalog{read.error().to_string()});
  return std::move(*read);
}

}  // namespace qel_motor::catalog

QEL_JSON_RULE_DEFINE(qel_motor::curve::CurveData)
QEL_JSON_RULE_DEFINE(qel_motor::curve::ThrustCurve)
QEL_JSON_RULE_DEFINE(qel_motor::grains::BatesGrains)
QEL_JSON_RULE_DEFINE(qel_motor::mass::MassElement)
QEL_JSON_RULE_DEFINE(qel_motor::motor::PropellantColumn)
QEL_JSON_RULE_DEFINE(qel_motor::motor::Propellant)
QEL_JSON_RULE_DEFINE(qel_motor::motor::Nozzle)
QEL_JSON_RULE_DEFINE(qel_motor::motor::MotorData)
QEL_JSON_RULE_DEFINE(qel_motor::motor::SolidMotor)
QEL_JSON_RULE_DEFINE(std::shared_ptr<const qel_motor::motor::SolidMotor>)
