// The JSON rules of the kept recovery settings, compiled once.
#include "qel_io/ork/recovery.hpp"

#include "qel_json/typed.hpp"

namespace qel_io::ork::recovery {

// Written as the bare strings "parachute" or "streamer".
static auto json_rule(qel_json::typed::For<DeviceKind>) {
  using namespace qel_json::typed;
  return unit_enum<DeviceKind>(unit_value("parachute", DeviceKind::parachute),
                               unit_value("streamer", DeviceKind::streamer));
}

static auto json_rule(qel_json::typed::For<DeployEvent>) {
  using namespace qel_json::typed;
  using E = DeployEvent;
  // Unit events are bare strings such as "apogee"; an unknown word is kept as `{"other": word}`.
  return wrapped(&E::value, externally_tagged<E::Variant>(
                                unit_variant<E::Launch>("launch"), unit_variant<E::Ejection>("ejection"),
                                unit_variant<E::Apogee>("apogee"), unit_variant<E::Altitude>("altitude"),
                                unit_variant<E::LowerStageSeparation>("lower_stage_separation"),
                                unit_variant<E::Never>("never"),
                                newtype_variant<E::Other>("other", wrapped(&E::Other::word))));
}

static auto json_rule(qel_json::typed::For<SeparationEvent>) {
  using namespace qel_json::typed;
  using E = SeparationEvent;
  // This set of names is separate from deployment's: "ejection" appears in both, while
  // "upper_ignition" and the two altitude events belong only to separation.
  return wrapped(
      &E::value,
      externally_tagged<E::Variant>(
          unit_variant<E::Launch>("launch"), unit_variant<E::Ignition>("ignition"),
          unit_variant<E::Burnout>("burnout"), unit_variant<E::Ejection>("ejection"),
          unit_variant<E::UpperIgnition>("upper_ignition"),
          unit_variant<E::AltitudeAscending>("altitude_ascending"), unit_variant<E::Apogee>("apogee"),
          unit_variant<E::AltitudeDescending>("altitude_descending"), unit_variant<E::Never>("never"),
          newtype_variant<E::Other>("other", wrapped(&E::Other::word))));
}

// One body serves both event kinds; the two instantiations are defined at the end of this file.
template <class Event>
static auto json_rule(qel_json::typed::For<EventSetting<Event>>) {
  using namespace qel_json::typed;
  using S = EventSetting<Event>;
  // Every part is optional, so `{}` reads as a setting with nothing stated.
  return record<S>("struct EventSetting", optional("event", &S::event),
                   optional("altitude_m", &S::altitude_m), optional("delay_s", &S::delay_s));
}

static auto json_rule(qel_json::typed::For<RecoveryDevice>) {
  using namespace qel_json::typed;
  using D = RecoveryDevice;
  // Only `cd` may be missing; the deployment setting and the per-configuration map are required.
  return record<D>("struct RecoveryDevice", required("id", &D::id), required("stage", &D::stage),
                   required("kind", &D::kind), optional("cd", &D::cd), required("deployment", &D::deployment),
                   required("configurations", &D::configurations));
}

static auto json_rule(qel_json::typed::For<StageSeparation>) {
  using namespace qel_json::typed;
  using S = StageSeparation;
  // Every field is required.
  return record<S>("struct StageSeparation", required("id", &S::id), required("stage", &S::stage),
                   required("separation", &S::separation), required("configurations", &S::configurations));
}

static auto json_rule(qel_json::typed::For<UnreadDevice>) {
  using namespace qel_json::typed;
  using U = UnreadDevice;
  // Every field is required: where it stood, its tag and what held it.
  return record<U>("struct UnreadDevice", required("at", &U::at), required("tag", &U::tag),
                   required("inside", &U::inside));
}

static auto json_rule(qel_json::typed::For<Recovery>) {
  using namespace qel_json::typed;
  using R = Recovery;
  // All four lists are required, even when empty.
  return record<R>("struct Recovery", required("devices", &R::devices),
                   required("separations", &R::separations), required("unread", &R::unread),
                   required("unread_separations", &R::unread_separations));
}

}  // namespace qel_io::ork::recovery

QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::DeviceKind)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::DeployEvent)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::SeparationEvent)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::EventSetting<qel_io::ork::recovery::DeployEvent>)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::EventSetting<qel_io::ork::recovery::SeparationEvent>)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::RecoveryDevice)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::StageSeparation)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::UnreadDevice)
QEL_JSON_RULE_DEFINE(qel_io::ork::recovery::Recovery)
