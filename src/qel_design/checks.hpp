#pragma once
// Design checks: what cannot be built or flown as designed (error findings) and what is doubtful
// (warnings), found in a laid-out rocket and its motor configurations. Findings are values, not
// failures: callers decide what to refuse.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/error.hpp"

// What the checks read; their callers have them already.
namespace qel_design::config {
struct Configuration;
}  // namespace qel_design::config
namespace qel_design::tree {
struct PlacedComponent;
struct Layout;
struct Rocket;
}  // namespace qel_design::tree

namespace qel_design::checks {

// Each kind lists its fields through `each(f)`, calling f(name, value) in declared order; the
// text form is built from that list. An error kind means the design is not flyable as it
// stands; every other kind is a warning.
struct MotorWiderThanMount {
  static constexpr std::string_view kind_name = "MotorWiderThanMount";
  static constexpr bool is_error = true;
  std::string configuration, mount;
  double motor_diameter_m = 0.0, mount_inner_diameter_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("configuration", configuration), f("mount", mount), f("motor_diameter_m", motor_diameter_m),
        f("mount_inner_diameter_m", mount_inner_diameter_m);
  }
  bool operator==(const MotorWiderThanMount&) const = default;
};
struct MotorTightInMount {
  static constexpr std::string_view kind_name = "MotorTightInMount";
  static constexpr bool is_error = false;
  std::string configuration, mount;
  double motor_diameter_m = 0.0, mount_inner_diameter_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("configuration", configuration), f("mount", mount), f("motor_diameter_m", motor_diameter_m),
        f("mount_inner_diameter_m", mount_inner_diameter_m);
  }
  bool operator==(const MotorTightInMount&) const = default;
};
struct MotorOutsideMount {
  static constexpr std::string_view kind_name = "MotorOutsideMount";
  static constexpr bool is_error = true;
  std::string configuration, mount;
  template <class F>
  void each(F&& f) const {
    f("configuration", configuration), f("mount", mount);
  }
  bool operator==(const MotorOutsideMount&) const = default;
};
struct MotorPastMountTop {
  static constexpr std::string_view kind_name = "MotorPastMountTop";
  static constexpr bool is_error = false;
  std::string configuration, mount;
  double excess_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("configuration", configuration), f("mount", mount), f("excess_m", excess_m);
  }
  bool operator==(const MotorPastMountTop&) const = default;
};
struct AttachmentOffBody {
  static constexpr std::string_view kind_name = "AttachmentOffBody";
  static constexpr bool is_error = true;
  std::string component, body;
  template <class F>
  void each(F&& f) const {
    f("component", component), f("body", body);
  }
  bool operator==(const AttachmentOffBody&) const = default;
};
struct AttachmentPastBodyEnd {
  static constexpr std::string_view kind_name = "AttachmentPastBodyEnd";
  static constexpr bool is_error = false;
  std::string component, body;
  double excess_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("component", component), f("body", body), f("excess_m", excess_m);
  }
  bool operator==(const AttachmentPastBodyEnd&) const = default;
};
struct PartOutsideRocket {
  static constexpr std::string_view kind_name = "PartOutsideRocket";
  static constexpr bool is_error = true;
  std::string component;
  template <class F>
  void each(F&& f) const {
    f("component", component);
  }
  bool operator==(const PartOutsideRocket&) const = default;
};
struct InternalPartPastParentEnd {
  static constexpr std::string_view kind_name = "InternalPartPastParentEnd";
  static constexpr bool is_error = false;
  std::string component, parent;
  double excess_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("component", component), f("parent", parent), f("excess_m", excess_m);
  }
  bool operator==(const InternalPartPastParentEnd&) const = default;
};
struct InternalPartWiderThanParent {
  static constexpr std::string_view kind_name = "InternalPartWiderThanParent";
  static constexpr bool is_error = true;
  std::string component, parent;
  double reach_m = 0.0, room_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("component", component), f("parent", parent), f("reach_m", reach_m), f("room_m", room_m);
  }
  bool operator==(const InternalPartWiderThanParent&) const = default;
};
struct InternalPartTightInParent {
  static constexpr std::string_view kind_name = "InternalPartTightInParent";
  static constexpr bool is_error = false;
  std::string component, parent;
  double reach_m = 0.0, room_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("component", component), f("parent", parent), f("reach_m", reach_m), f("room_m", room_m);
  }
  bool operator==(const InternalPartTightInParent&) const = default;
};
struct InternalPartWedgedInParent {
  static constexpr std::string_view kind_name = "InternalPartWedgedInParent";
  static constexpr bool is_error = false;
  std::string component, parent;
  double reach_m = 0.0, room_m = 0.0, widest_room_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("component", component), f("parent", parent), f("reach_m", reach_m), f("room_m", room_m),
        f("widest_room_m", widest_room_m);
  }
  bool operator==(const InternalPartWedgedInParent&) const = default;
};
struct PackedPartWiderThanParent {
  static constexpr std::string_view kind_name = "PackedPartWiderThanParent";
  static constexpr bool is_error = false;
  std::string component, parent;
  double reach_m = 0.0, room_m = 0.0;
  bool room_widens_aft = false;
  template <class F>
  void each(F&& f) const {
    f("component", component), f("parent", parent), f("reach_m", reach_m), f("room_m", room_m),
        f("room_widens_aft", room_widens_aft);
  }
  bool operator==(const PackedPartWiderThanParent&) const = default;
};
struct RingAgainstParentEnd {
  static constexpr std::string_view kind_name = "RingAgainstParentEnd";
  static constexpr bool is_error = false;
  std::string ring, parent;
  double reach_m = 0.0, room_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("ring", ring), f("parent", parent), f("reach_m", reach_m), f("room_m", room_m);
  }
  bool operator==(const RingAgainstParentEnd&) const = default;
};
struct ClusterTubesOverlap {
  static constexpr std::string_view kind_name = "ClusterTubesOverlap";
  static constexpr bool is_error = false;
  std::string tube;
  double apart_m = 0.0, diameter_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("tube", tube), f("apart_m", apart_m), f("diameter_m", diameter_m);
  }
  bool operator==(const ClusterTubesOverlap&) const = default;
};
struct RingOverlapsInnerTube {
  static constexpr std::string_view kind_name = "RingOverlapsInnerTube";
  static constexpr bool is_error = false;
  std::string ring, tube;
  template <class F>
  void each(F&& f) const {
    f("ring", ring), f("tube", tube);
  }
  bool operator==(const RingOverlapsInnerTube&) const = default;
};
struct CenterOutsideRocket {
  static constexpr std::string_view kind_name = "CenterOutsideRocket";
  static constexpr bool is_error = true;
  std::string stage;
  double station_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("stage", stage), f("station_m", station_m);
  }
  bool operator==(const CenterOutsideRocket&) const = default;
};
struct RadiusStep {
  static constexpr std::string_view kind_name = "RadiusStep";
  static constexpr bool is_error = false;
  std::string fore, aft;
  double fore_radius_m = 0.0, aft_radius_m = 0.0;
  template <class F>
  void each(F&& f) const {
    f("fore", fore), f("aft", aft), f("fore_radius_m", fore_radius_m), f("aft_radius_m", aft_radius_m);
  }
  bool operator==(const RadiusStep&) const = default;
};
struct NoNoseCone {
  static constexpr std::string_view kind_name = "NoNoseCone";
  static constexpr bool is_error = false;
  std::string component;
  template <class F>
  void each(F&& f) const {
    f("component", component);
  }
  bool operator==(const NoNoseCone&) const = default;
};

// One finding: 18 kinds in this order (the position is the kind's number).
class Finding {
 public:
  using Variant =
      std::variant<MotorWiderThanMount, MotorTightInMount, MotorOutsideMount, MotorPastMountTop,
                   AttachmentOffBody, AttachmentPastBodyEnd, PartOutsideRocket, InternalPartPastParentEnd,
                   InternalPartWiderThanParent, InternalPartTightInParent, InternalPartWedgedInParent,
                   PackedPartWiderThanParent, RingAgainstParentEnd, ClusterTubesOverlap,
                   RingOverlapsInnerTube, CenterOutsideRocket, RadiusStep, NoNoseCone>;

  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Finding>)
  Finding(T&& kind) : variant_(std::forward<T>(kind)) {}  // NOLINT: implicit from each kind

  const Variant& variant() const noexcept { return variant_; }
  std::size_t kind() const noexcept { return variant_.index(); }
  template <class T>
  const T* as() const noexcept {
    return std::get_if<T>(&variant_);
  }

  // Whether its kind is an error kind.
  bool is_error() const noexcept;

  // The kind's name and its fields: `RadiusStep { fore: "a", aft: "b", fore_radius_m: 0.05, ... }`.
  std::string to_string() const;

  bool operator==(const Finding&) const = default;

 private:
  Variant variant_;
};

// Whether any finding is of an error kind.
bool has_errors(std::span<const Finding> findings);

// The clearance (m) that counts as a tight fit in a bore of diameter `diameter_m`.
double clearance_m(double diameter_m);

// The free radius inside a body part over the stations [a, b]: the least and the widest room.
// Body tubes and inner tubes give their bore; nose cones and transitions their profile less the
// wall; other kinds nothing.
std::optional<std::pair<double, double>> room_m(const tree::PlacedComponent& component, double a_m,
                                                double b_m);

// The geometric findings of a layout without motors. Never fails.
std::vector<Finding> check_layout(const tree::Layout& layout);

// The motor-fit findings of one configuration; fails only when its motors cannot be placed.
std::expected<std::vector<Finding>, error::DesignError> check_configuration(
    const tree::Layout& layout, const config::Configuration& configuration);

// The rocket's configuration ids, its layout, then the findings of check_on.
std::expected<std::vector<Finding>, error::DesignError> check(const tree::Rocket& rocket);

// The layout's findings, then every configuration's in order.
std::expected<std::vector<Finding>, error::DesignError> check_on(const tree::Rocket& rocket,
                                                                 const tree::Layout& layout);

}  // namespace qel_design::checks
