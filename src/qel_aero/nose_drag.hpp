#pragma once
// Pressure drag of a nose or a widening shoulder against Mach number, by shape, fineness and
// joint angle: a blunt-body curve, a cone theory, the digitized charts of nine shapes at
// fineness 3 and the blends between them.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "qel_aero/error.hpp"
#include "qel_design/shapes.hpp"

namespace qel_aero::nose_drag {

using error::AeroError;
using qel_design::shapes::ShapeKind;
using qel_design::shapes::WithSlope;

// One chart row: Mach number and pressure drag coefficient.
using ChartRow = std::array<double, 2>;

// The nine charts, each a shape at fineness 3: power series 1/4, 1/2, 3/4; parabolic series
// 1/2, 3/4, 1; ellipsoid; Haack 1/3; Haack 0 (von Kármán).
inline constexpr std::size_t chart_count = 9;
std::span<const ChartRow> chart(std::size_t index);

// The blunt body's drag, as a stagnation-pressure term: also the drag of protuberances.
WithSlope stagnation(double mach);

// A reference curve from which the transonic curves are made.
struct Stagnation {
  friend bool operator==(const Stagnation&, const Stagnation&) = default;
};
// A cone of fineness f above Mach 1, and a fit from c0 at Mach 0 up to it below.
struct ConeInterpolation {
  double fineness = 0;
  double scale = 1;
  double base = 0;
  friend bool operator==(const ConeInterpolation&, const ConeInterpolation&) = default;
};
struct Chart {
  std::size_t index = 0;
  friend bool operator==(const Chart&, const Chart&) = default;
};

class Reference {
 public:
  using Variant = std::variant<Stagnation, ConeInterpolation, Chart>;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Reference>)
  Reference(T&& v) : variant_(std::forward<T>(v)) {}

  const Variant& variant() const { return variant_; }
  WithSlope value_and_slope(double mach) const;

  friend bool operator==(const Reference&, const Reference&) = default;

 private:
  Variant variant_;
};

// The curve used from the join Mach number up.
struct Blunt {
  friend bool operator==(const Blunt&, const Blunt&) = default;
};
struct Cone {
  double sin_half_angle = 0;
  double scale = 1;
  friend bool operator==(const Cone&, const Cone&) = default;
};
// Geometric interpolation between the blunt body and the linear blend of two references.
struct Blend {
  Reference a = Stagnation{};
  Reference b = Stagnation{};
  double position = 0;
  double exponent = 1;
  friend bool operator==(const Blend&, const Blend&) = default;
};
struct Ellipsoid {
  double fineness = 0;
  double floor = 0;
  friend bool operator==(const Ellipsoid&, const Ellipsoid&) = default;
};

class Transonic {
 public:
  using Variant = std::variant<Blunt, Cone, Blend, Ellipsoid>;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Transonic>)
  Transonic(T&& v) : variant_(std::forward<T>(v)) {}

  const Variant& variant() const { return variant_; }
  WithSlope value_and_slope(double mach) const;

  friend bool operator==(const Transonic&, const Transonic&) = default;

 private:
  Variant variant_;
};

// The nose shape a curve was made for.
struct CurveShape {
  ShapeKind kind = ShapeKind::Conical;
  double parameter = 0;
  friend bool operator==(const CurveShape&, const CurveShape&) = default;
};

class PressureDragCurve {
 public:
  // How the curve rises from its base below the join Mach number.
  enum class Rise : std::uint8_t { PowerLaw, Quadratic };

  // The curve of a shape (its one parameter: the ogive's radius ratio, a series' exponent or
  // parameter; ignored by the cone and the ellipse) of fineness ratio F (0: a flat face,
  // whatever the shape) meeting the body behind at joint angle φ.
  static std::expected<PressureDragCurve, AeroError> create(ShapeKind kind, double parameter, double fineness,
                                                            double joint_angle_rad);
  // A flat, forward-facing face.
  static PressureDragCurve blunt_face();

  // The coefficient at a Mach number (finite, not negative). Allocates nothing.
  std::expected<double, AeroError> coefficient(double mach) const;

  Rise rise_kind() const { return rise_kind_; }
  double rise() const { return rise_; }
  double power() const { return power_; }
  const std::optional<CurveShape>& shape() const { return shape_; }
  const Transonic& transonic() const { return transonic_; }
  double fineness() const { return fineness_; }
  double base() const { return base_; }
  double join_mach() const { return join_mach_; }

  friend bool operator==(const PressureDragCurve&, const PressureDragCurve&) = default;

 private:
  PressureDragCurve(Transonic transonic, double base, double join_mach);

  Rise rise_kind_ = Rise::Quadratic;
  double rise_ = 0;
  double power_ = 0;
  std::optional<CurveShape> shape_;
  Transonic transonic_;
  double fineness_ = 0;
  double base_ = 0;
  double join_mach_ = 0;
};

}  // namespace qel_aero::nose_drag
