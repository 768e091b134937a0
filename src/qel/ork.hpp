#pragma once
// The parachutes and streamers an imported OpenRocket file keeps, as flight recovery devices of
// one motor configuration: when each opens, after what lag and with what drag. A device the file
// says never opens is left out with why; one QEL Sim cannot fly as described refuses the whole
// mapping, naming the device.
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_core/alternatives.hpp"
#include "qel_design/config.hpp"
#include "qel_design/error.hpp"
#include "qel_design/tree.hpp"
#include "qel_io/ork/recovery.hpp"
#include "qel_sim/recovery.hpp"

namespace qel::ork {

// Why a device never opens in the configuration flown.
enum class NeverDeploys {
  SetToNever,
  NoEjectionCharge,
  NoMotorLights,
};
// The reason as a note gives it.
std::string_view to_string(NeverDeploys why);

struct Recovered {
  std::vector<qel_sim::recovery::Device> devices;           // in the kept devices' order
  std::vector<std::pair<std::string, NeverDeploys>> never;  // device name and why, same order
  friend bool operator==(const Recovered&, const Recovered&) = default;
};

// Why a kept device cannot be flown.
class RecoveryRefused : public qel_core::Alternatives<RecoveryRefused> {
 public:
  // "a {tag} at {location} is inside a `{inside}`, which QEL Sim does not read"
  struct InsideUnread {
    std::string tag;
    std::string location;
    std::string inside;
    friend bool operator==(const InsideUnread&, const InsideUnread&) = default;
  };
  // "`{name}` deploys at the lower stage's separation, which QEL Sim flies only when …"
  struct LowerStageSeparation {
    std::string name;
    friend bool operator==(const LowerStageSeparation&, const LowerStageSeparation&) = default;
  };
  // "`{name}` deploys at `{event}`, an event QEL Sim does not know"
  struct UnknownEvent {
    std::string name;
    std::string event;
    friend bool operator==(const UnknownEvent&, const UnknownEvent&) = default;
  };
  // "the recovery device `{id}` is not a parachute or streamer of the assembled rocket"
  struct NotADevice {
    std::string id;
    friend bool operator==(const NotADevice&, const NotADevice&) = default;
  };
  // "`{name}`'s {quantity} is {value}, outside its domain"
  struct Domain {
    std::string name;
    std::string_view quantity;  // a constant of the program, with its unit
    double value = 0;
    friend bool operator==(const Domain&, const Domain&) = default;
  };
  // "`{name}`: {error}"
  struct Design {
    std::string name;
    qel_design::error::DesignError error;
    friend bool operator==(const Design&, const Design&) = default;
  };

  using Variant = std::variant<InsideUnread, LowerStageSeparation, UnknownEvent, NotADevice, Domain, Design>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&> &&
             (!std::is_same_v<std::remove_cvref_t<V>, RecoveryRefused>)
  RecoveryRefused(V&& v) : variant_(std::forward<V>(v)) {}  // NOLINT: implicit from each variant

  const Variant& variant() const noexcept { return variant_; }
  std::string to_string() const;

  friend bool operator==(const RecoveryRefused&, const RecoveryRefused&) = default;

 private:
  Variant variant_;
};

// The kept devices of `kept`, in `assembly`'s configuration; `design` is the tree whose stages
// hold their components (it names them). A refusal drops every device mapped before it.
std::expected<Recovered, RecoveryRefused> map_devices(const qel_io::ork::recovery::Recovery& kept,
                                                      const qel_design::tree::Rocket& design,
                                                      const qel_design::config::Assembly& assembly);

// The mapping of an imported file's recovery, for the rocket that flies it.
std::expected<Recovered, RecoveryRefused> recovery(const qel_io::ork::recovery::Recovery& kept,
                                                   const qel_design::tree::Rocket& design,
                                                   const qel_design::config::Assembly& assembly);

}  // namespace qel::ork
