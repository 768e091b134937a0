#pragma once
// The recovery settings of an OpenRocket file as the import keeps them: each parachute and
// streamer a stage holds, each stage's separation setting, their settings per motor
// configuration, and the devices and separations that stand in parts the import does not read.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/tree.hpp"
#include "qel_io/ork/value.hpp"
#include "qel_json/rule.hpp"

namespace qel_io::ork::recovery {

enum class DeviceKind { parachute, streamer };

// When a device opens, as the file's word says.
struct DeployEvent {
  struct Launch {
    bool operator==(const Launch&) const = default;
  };
  struct Ejection {
    bool operator==(const Ejection&) const = default;
  };
  struct Apogee {
    bool operator==(const Apogee&) const = default;
  };
  struct Altitude {
    bool operator==(const Altitude&) const = default;
  };
  struct LowerStageSeparation {
    bool operator==(const LowerStageSeparation&) const = default;
  };
  struct Never {
    bool operator==(const Never&) const = default;
  };
  // A word the others do not cover, kept as the file had it.
  struct Other {
    std::string word;
    bool operator==(const Other&) const = default;
  };
  using Variant = std::variant<Launch, Ejection, Apogee, Altitude, LowerStageSeparation, Never, Other>;

  Variant value = Apogee{};

  DeployEvent() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  DeployEvent(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  // The file's word, white space trimmed and compared exactly; any other word is `Other`.
  static DeployEvent parse(std::string_view word);

  bool operator==(const DeployEvent&) const = default;
};

// When a stage comes off, as the file's word says.
struct SeparationEvent {
  struct Launch {
    bool operator==(const Launch&) const = default;
  };
  struct Ignition {
    bool operator==(const Ignition&) const = default;
  };
  struct Burnout {
    bool operator==(const Burnout&) const = default;
  };
  struct Ejection {
    bool operator==(const Ejection&) const = default;
  };
  struct UpperIgnition {
    bool operator==(const UpperIgnition&) const = default;
  };
  struct AltitudeAscending {
    bool operator==(const AltitudeAscending&) const = default;
  };
  struct Apogee {
    bool operator==(const Apogee&) const = default;
  };
  struct AltitudeDescending {
    bool operator==(const AltitudeDescending&) const = default;
  };
  struct Never {
    bool operator==(const Never&) const = default;
  };
  // A word the others do not cover, kept as the file had it.
  struct Other {
    std::string word;
    bool operator==(const Other&) const = default;
  };
  using Variant = std::variant<Launch, Ignition, Burnout, Ejection, UpperIgnition, AltitudeAscending, Apogee,
                               AltitudeDescending, Never, Other>;

  Variant value = Burnout{};

  SeparationEvent() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  SeparationEvent(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  // The file's word, white space trimmed and compared exactly; any other word is `Other`.
  static SeparationEvent parse(std::string_view word);
  // The file's word for the event: the text itself for `Other`.
  std::string as_str() const;

  bool operator==(const SeparationEvent&) const = default;
};

// When something happens, as the file states it; a member the file leaves out is none.
template <class Event>
struct EventSetting {
  std::optional<Event> event;
  std::optional<double> altitude_m;
  std::optional<double> delay_s;
  bool operator==(const EventSetting&) const = default;
};

// Settings by motor configuration id, ordered by the ids' bytes.
template <class Event>
using ByConfiguration = std::map<std::string, EventSetting<Event>, std::less<>>;

struct RecoveryDevice {
  std::string id;           // the device's id in the design tree
  std::uint64_t stage = 0;  // the stage that holds it, from 0
  DeviceKind kind = DeviceKind::parachute;
  std::optional<value::Dimension> cd;
  EventSetting<DeployEvent> deployment;  // its own setting
  // Complete settings for the configurations the file gives one for.
  ByConfiguration<DeployEvent> configurations;

  // The setting in that configuration: its own entry there, else the device's own.
  const EventSetting<DeployEvent>& deployment_in(std::string_view configuration) const;

  bool operator==(const RecoveryDevice&) const = default;
};

struct StageSeparation {
  std::string id;           // the stage's id in the design tree
  std::uint64_t stage = 0;  // from 0
  EventSetting<SeparationEvent> separation;
  ByConfiguration<SeparationEvent> configurations;
  bool operator==(const StageSeparation&) const = default;
};

// A device or separation in a part the import does not read.
struct UnreadDevice {
  std::string at;      // the element's path in the file
  std::string tag;     // "parachute", "streamer" or "parallelstage"
  std::string inside;  // the outermost unread part holding it, else its own tag
  bool operator==(const UnreadDevice&) const = default;
};

struct Recovery {
  std::vector<RecoveryDevice> devices;
  std::vector<StageSeparation> separations;
  std::vector<UnreadDevice> unread;
  std::vector<UnreadDevice> unread_separations;
  bool operator==(const Recovery&) const = default;
};

// ---- Read while the airframe is walked, assembled into `Recovery` afterwards ----

// One parachute or streamer as its element states it.
struct DeviceRead {
  std::string at;  // the element's location
  DeviceKind kind = DeviceKind::parachute;
  std::optional<value::Dimension> cd;
  EventSetting<DeployEvent> deployment;
  ByConfiguration<DeployEvent> configurations;
  bool operator==(const DeviceRead&) const = default;
};

// One stage's or parallel stage's separation as its element states it.
struct SeparationRead {
  std::string at;  // the element's location
  EventSetting<SeparationEvent> separation;
  ByConfiguration<SeparationEvent> configurations;
  bool operator==(const SeparationRead&) const = default;
};

// A `parachute` or `streamer` element at `at`; its warnings are located under "{at}/drag" and
// "{at}/deployment".
DeviceRead device(const document::Element& element, std::string_view at,
                  std::vector<warning::Warning>& warnings);

// A `stage` or `parallelstage` element at `at`; none when it states nothing about separating.
std::optional<SeparationRead> separation(const document::Element& element, std::string_view at,
                                         std::vector<warning::Warning>& warnings);

// ---- After the walk ----

// The walk's reads placed in the design's stages, with every parachute, streamer and parallel
// stage separation under `rocket` (the document's `rocket` element) that the design does not
// hold. Devices by component id and separations by stage id, as the walk met them.
Recovery read(const document::Element& rocket, const qel_design::tree::Rocket& design,
              const std::vector<std::pair<std::string, DeviceRead>>& devices,
              const std::vector<std::pair<std::string, SeparationRead>>& separations);

}  // namespace qel_io::ork::recovery

// JSON: every record an object of its fields (or an array of them in order), every key
// written, a none as null; the events externally tagged, `other` as {"other": word}; the
// settings per configuration an object keyed by configuration id.
QEL_JSON_RULE(qel_io::ork::recovery::DeviceKind);
QEL_JSON_RULE(qel_io::ork::recovery::DeployEvent);
QEL_JSON_RULE(qel_io::ork::recovery::SeparationEvent);
QEL_JSON_RULE(qel_io::ork::recovery::EventSetting<qel_io::ork::recovery::DeployEvent>);
QEL_JSON_RULE(qel_io::ork::recovery::EventSetting<qel_io::ork::recovery::SeparationEvent>);
QEL_JSON_RULE(qel_io::ork::recovery::RecoveryDevice);
QEL_JSON_RULE(qel_io::ork::recovery::StageSeparation);
QEL_JSON_RULE(qel_io::ork::recovery::UnreadDevice);
QEL_JSON_RULE(qel_io::ork::recovery::Recovery);
