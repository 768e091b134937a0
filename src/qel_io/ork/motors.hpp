#pragma once
// The motor configurations of an OpenRocket file as the import keeps them: every
// configuration, flown or not, with its motors as the file states them, the motors that
// stand in parts the import does not read, and either the separations it flies with or why
// it is left out. A design document carries them, so a converted design needs no `.ork`.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/tree.hpp"
#include "qel_io/ork/container.hpp"
#include "qel_io/ork/document.hpp"
#include "qel_io/ork/staging.hpp"
#include "qel_io/ork/warning.hpp"
#include "qel_json/rule.hpp"
#include "qel_motor/catalog.hpp"
#include "qel_motor/delay.hpp"
#include "qel_motor/motor.hpp"

namespace qel_io::ork::motors {

// Immutable once built, so copies of the records share it.
using SharedMotor = std::shared_ptr<const qel_motor::motor::SolidMotor>;

// Equal when both are null or both hold equal motors.
inline bool same_motor(const SharedMotor& a, const SharedMotor& b) { return a == b || (a && b && *a == *b); }

// Why a kept motor has no thrust curve.
enum class NoCurve {
  hybrid,          // only solid motors are flown
  no_designation,  // the file names no designation to look up
  not_found,       // no catalog motor matches
  ambiguous,       // several catalog motors match
  unusable,        // a curve was found but could not be used
};
std::string_view to_string(NoCurve why);

// Where a kept motor's thrust curve came from, with the solid motor built from it; or why
// there is none.
struct Curve {
  // A RockSim file inside the imported archive, "thrustcurves/" + digest + ".rse".
  struct Embedded {
    std::string entry;
    SharedMotor motor;
    bool operator==(const Embedded& o) const { return entry == o.entry && same_motor(motor, o.motor); }
  };
  // Found by the motor's digest among curves handed to the import.
  struct Supplied {
    std::string digest;
    std::string from;  // the collection's name
    SharedMotor motor;
    bool operator==(const Supplied& o) const {
      return digest == o.digest && from == o.from && same_motor(motor, o.motor);
    }
  };
  // The built-in catalog's, found by manufacturer and designation.
  struct Catalog {
    std::string motor_id;
    std::string simfile_id;
    SharedMotor motor;
    bool operator==(const Catalog& o) const {
      return motor_id == o.motor_id && simfile_id == o.simfile_id && same_motor(motor, o.motor);
    }
  };
  struct Unresolved {
    NoCurve why = NoCurve::not_found;
    std::string reason;  // shown to the user
    bool operator==(const Unresolved&) const = default;
  };
  using Variant = std::variant<Embedded, Supplied, Catalog, Unresolved>;

  Variant value = Unresolved{};

  Curve() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  Curve(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  // The motor of a resolved curve; null for an unresolved one.
  const SharedMotor& motor() const;

  bool operator==(const Curve&) const = default;
};

// The ignition event that the file states for a motor, held as written.
struct IgnitionEvent {
  struct Automatic {
    bool operator==(const Automatic&) const = default;
  };
  struct Launch {
    bool operator==(const Launch&) const = default;
  };
  struct EjectionCharge {
    bool operator==(const EjectionCharge&) const = default;
  };
  struct Burnout {
    bool operator==(const Burnout&) const = default;
  };
  struct Never {
    bool operator==(const Never&) const = default;
  };
  // A word the other five do not cover, kept as the file had it.
  struct Other {
    std::string word;
    bool operator==(const Other&) const = default;
  };
  using Variant = std::variant<Automatic, Launch, EjectionCharge, Burnout, Never, Other>;

  Variant value = Automatic{};

  IgnitionEvent() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  IgnitionEvent(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  // The file's word, white space trimmed and compared exactly; any other text, the empty text
  // included, is `Other`.
  static IgnitionEvent parse(std::string_view word);
  // The file's word for the event: the text itself for `Other`.
  std::string as_str() const;

  bool operator==(const IgnitionEvent&) const = default;
};

// A motor's ignition as the file states it for its mount and configuration; not the flown
// one, which the design's configuration holds.
struct Ignition {
  IgnitionEvent event;
  double delay_s = 0.0;
  bool operator==(const Ignition&) const = default;
};

// One motor of a configuration, in a mount the import reads.
struct OrkMotor {
  std::string mount;        // the design id of the component carrying the mount
  std::uint64_t stage = 0;  // the stage that holds the mount, from 0
  std::optional<std::string> kind;
  std::string manufacturer;  // empty when the file gives none
  std::string designation;   // empty when the file gives none
  std::optional<std::string> digest;
  std::optional<double> diameter_m;
  std::optional<double> length_m;
  std::optional<qel_motor::delay::Delay> delay;  // the ejection delay
  Ignition ignition;
  Curve curve;
  bool operator==(const OrkMotor&) const = default;
};

// A motor whose mount stands in a part the import does not read.
struct UnreadMotor {
  std::string at;           // the element path of that part
  std::string designation;  // empty when the file gives none
  std::string inside;       // the tag of the unread part holding the mount
  std::string reason;
  bool operator==(const UnreadMotor&) const = default;
};

// Why a configuration is not flown: the first of these, in this order, that applies.
enum class NotFlown {
  unread_motor,
  no_motor,
  inactive_stage,
  no_curve,
  no_size,
  ignition_not_flown,
  airframe_not_as_written,
  separation_not_flown,
};
std::string_view to_string(NotFlown why);

struct LeftOut {
  NotFlown why = NotFlown::unread_motor;
  std::string message;
  bool operator==(const LeftOut&) const = default;
};

struct MotorConfiguration {
  std::string id;           // the file's configid, blanks trimmed
  std::string name;         // empty when the file gives none
  bool is_default = false;  // the file marks it as its default ("default")
  bool declared = false;    // false when only a motor names it
  // The stages the file switches off in it, by the number the file gives; none where that
  // is no unsigned 32-bit integer.
  std::vector<std::optional<std::uint32_t>> inactive_stages;
  std::vector<OrkMotor> motors;
  std::vector<UnreadMotor> unread;
  std::optional<LeftOut> left_out;  // none for a flown configuration
  std::optional<staging::Staging> staging;
  std::vector<staging::Staging> later_stagings;

  // The separations in flight order: `staging`, then `later_stagings`.
  std::vector<staging::Staging> stagings() const;

  bool operator==(const MotorConfiguration&) const = default;
};

struct Motors {
  std::vector<MotorConfiguration> configurations;

  // The first configuration marked default, flown or not; null when none is.
  const MotorConfiguration* default_configuration() const;

  bool operator==(const Motors&) const = default;
};

// ---- Read while the airframe is walked, gathered into `Motors` afterwards ----

// One `motor` of a mount, as written.
struct MotorRead {
  std::string configid;  // trimmed, not empty
  std::optional<double> diameter_m;
  std::optional<double> length_m;
  std::optional<qel_motor::delay::Delay> delay;
  std::string manufacturer;  // empty when the file gives none
  std::string designation;   // empty when the file gives none
  std::optional<std::string> kind;
  std::optional<std::string> digest;  // none when absent or empty
  bool operator==(const MotorRead&) const = default;
};

// A configuration's own ignition for a mount; a member the file leaves out is none.
struct IgnitionOverride {
  std::optional<IgnitionEvent> event;
  std::optional<double> delay_s;
  bool operator==(const IgnitionOverride&) const = default;
};

// What one motor mount states.
struct MountRead {
  std::string at;  // the location of the component holding the mount
  std::vector<MotorRead> motors;
  std::vector<std::pair<std::string, UnreadMotor>> second_motors;  // by configuration id
  IgnitionEvent event;  // the mount's own ignition; automatic when not stated
  double delay_s = 0.0;
  double overhang_m = 0.0;
  std::map<std::string, IgnitionOverride, std::less<>> ignition_overrides;
  bool operator==(const MountRead&) const = default;
};

// The `motormount` of a body or inner tube element at `at`; none when it has none.
std::optional<MountRead> mount(const document::Element& element, std::string_view at,
                               std::vector<warning::Warning>& warnings);

// ---- Thrust curves ----

// A curve the caller holds for a motor the file names by digest, with its case size (m).
struct SuppliedCurve {
  SharedMotor motor;  // a null one is no curve
  double diameter_m = 0.0;
  double length_m = 0.0;
};

// Curves handed to the import by digest, under a name that messages show.
struct SuppliedCurves {
  std::string name;  // may be empty
  std::map<std::string, SuppliedCurve, std::less<>> curves;

  // The name, or "the supplied curves" when it is empty.
  std::string shown_name() const;
  bool present() const { return !curves.empty(); }
};

// A name as manufacturers and designations are matched: ASCII letters (lowered) and digits in
// order, everything else dropped.
std::string key(std::string_view text);

// Where the motor's curve comes from: the container's "thrustcurves/{digest}.rse", else the
// supplied curves, else the catalog (null when it could not be loaded); or why none serves.
// `at` locates the component that holds the mount.
Curve curve(const MotorRead& motor, std::string_view at, std::span<const container::Attachment> attachments,
            const SuppliedCurves& supplied, const qel_motor::catalog::Catalog* catalog,
            std::vector<warning::Warning>& warnings);

// Notes a case size that differs from the curve's (mm) by more than 1 mm; `source` names the
// curve's origin in the note.
void sizes_agree(const MotorRead& motor, std::string_view source, std::string_view at, double diameter_mm,
                 double length_mm, std::vector<warning::Warning>& warnings);

// ---- After the walk and the recovery reader ----

// Every configuration of the `rocket` element with its motors, from the walk's mounts (by
// component id). Each configuration that can be flown as written is appended to `design`'s
// configurations; `airframe` is the summary of why the airframe is not as written, if it is not.
Motors read(const document::Element& rocket, qel_design::tree::Rocket& design,
            const std::vector<recovery::StageSeparation>& separations,
            const std::optional<std::string>& airframe,
            const std::vector<std::pair<std::string, MountRead>>& mounts,
            std::span<const container::Attachment> attachments, const SuppliedCurves& supplied,
            std::vector<warning::Warning>& warnings);

// The same with the catalog given: the loaded one, or the error it failed with.
Motors read(const document::Element& rocket, qel_design::tree::Rocket& design,
            const std::vector<recovery::StageSeparation>& separations,
            const std::optional<std::string>& airframe,
            const std::vector<std::pair<std::string, MountRead>>& mounts,
            std::span<const container::Attachment> attachments, const SuppliedCurves& supplied,
            const std::expected<qel_motor::catalog::Catalog, qel_motor::error::MotorError>& catalog,
            std::vector<warning::Warning>& warnings);

}  // namespace qel_io::ork::motors

// JSON: every record an object of its fields (or an array of them in order); a curve
// internally tagged by "source"; an ignition event and the enumerations externally tagged.
QEL_JSON_RULE(qel_io::ork::motors::NoCurve);
QEL_JSON_RULE(qel_io::ork::motors::Curve);
QEL_JSON_RULE(qel_io::ork::motors::IgnitionEvent);
QEL_JSON_RULE(qel_io::ork::motors::Ignition);
QEL_JSON_RULE(qel_io::ork::motors::OrkMotor);
QEL_JSON_RULE(qel_io::ork::motors::UnreadMotor);
QEL_JSON_RULE(qel_io::ork::motors::NotFlown);
QEL_JSON_RULE(qel_io::ork::motors::LeftOut);
QEL_JSON_RULE(qel_io::ork::motors::MotorConfiguration);
QEL_JSON_RULE(qel_io::ork::motors::Motors);
