#pragma once
// The earth as a flight sees it from the pad: ellipsoid, launch site and frame, a gravity
// model, and whether the earth's rotation (Coriolis) enters the dynamics.
#include <Eigen/Core>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"
#include "qel_core/error.hpp"
#include "qel_core/frames.hpp"
#include "qel_core/gravity.hpp"
#include "qel_json/rule.hpp"

namespace qel_core::earth {

using error::CoreError;
using frames::LaunchFrame;
using gravity::NormalGravity;

class GravityModel : public qel_core::Alternatives<GravityModel> {
 public:
  // Gravity of the given magnitude, straight down.
  struct Constant {
    double g_mps2 = 0;
    friend bool operator==(const Constant&, const Constant&) = default;
  };
  // Normal gravity at the site's latitude by the second-order height series, straight down.
  struct VerticalTaylor {
    friend bool operator==(const VerticalTaylor&, const VerticalTaylor&) = default;
  };
  // The size of exact normal gravity above the site at the point's height, straight down.
  struct Vertical {
    friend bool operator==(const Vertical&, const Vertical&) = default;
  };
  // The full normal gravity vector at the point.
  struct Ellipsoidal {
    friend bool operator==(const Ellipsoidal&, const Ellipsoidal&) = default;
  };

  using Variant = std::variant<Constant, VerticalTaylor, Vertical, Ellipsoidal>;

  GravityModel() : variant_(Ellipsoidal{}) {}
  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, GravityModel>)
  GravityModel(V&& v) : variant_(std::forward<V>(v)) {}

  const Variant& variant() const { return variant_; }

  // The JSON tag: "constant", "vertical_taylor", "vertical" or "ellipsoidal".
  std::string_view kind() const;
  std::string to_string() const;

  friend bool operator==(const GravityModel&, const GravityModel&) = default;

 private:
  Variant variant_;
};

enum class EarthRotation { Off, On };
std::string to_string(EarthRotation rotation);

class Earth {
 public:
  static std::expected<Earth, CoreError> create(const NormalGravity& normal, double latitude_rad,
                                                double longitude_rad, double height_m,
                                                const GravityModel& gravity, EarthRotation rotation);

  // WGS84, ellipsoidal gravity, rotation on.
  static std::expected<Earth, CoreError> wgs84(double latitude_rad, double longitude_rad, double height_m);

  // Gravity at a point of the launch frame (east, north, up; m), in the launch frame (m/s²).
  std::expected<Eigen::Vector3d, CoreError> gravity_enu_mps2(const Eigen::Vector3d& position_enu_m) const;
  // The same with the point's ECEF position (frame().ecef_from_enu) and its distance from the
  // polar axis, hypot(x, y), already worked out, as the point's geodetic position needs them too.
  std::expected<Eigen::Vector3d, CoreError> gravity_enu_mps2(const Eigen::Vector3d& position_enu_m,
                                                             const Eigen::Vector3d& position_ecef_m,
                                                             double axis_distance_m) const;

  // −2·Ω × v with rotation on; zero with it off.
  Eigen::Vector3d rotation_acceleration_enu_mps2(const Eigen::Vector3d& velocity_enu_m_s) const;

  const GravityModel& gravity() const { return gravity_; }
  const NormalGravity& normal() const { return normal_; }
  const LaunchFrame& frame() const { return frame_; }
  const Eigen::Vector3d& earth_rate_enu() const { return earth_rate_enu_; }
  EarthRotation rotation() const { return rotation_; }

 private:
  Earth(const GravityModel& gravity, const NormalGravity& normal, const LaunchFrame& frame,
        EarthRotation rotation);

  GravityModel gravity_;
  NormalGravity normal_;
  LaunchFrame frame_;
  Eigen::Vector3d earth_rate_enu_ = Eigen::Vector3d::Zero();
  EarthRotation rotation_ = EarthRotation::On;
  // The parts of the height series that depend only on the site.
  double taylor_gamma_mps2_ = 0;  // Somigliana gravity at the site's latitude
  double taylor_linear_ = 0;      // (2/a)·(1 + f + m − 2f·sin²φ)
  double taylor_quadratic_ = 0;   // 3/a²
};

}  // namespace qel_core::earth

// The JSON form (read by the Python module, embedded by documents): an object tagged by
// "kind" ("constant", "vertical_taylor", "vertical", "ellipsoidal"), the tag anywhere among
// its keys, "constant" with the number "g_mps2"; other keys are skipped. Also the array form,
// tag first: ["constant", 9.81], ["vertical"]. The value is checked where the earth is made.
QEL_JSON_RULE(qel_core::earth::GravityModel);
