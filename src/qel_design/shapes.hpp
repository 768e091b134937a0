#pragma once
// Nose and transition shapes: the six classic nose curves, their normalised form (Curve) and
// the radius profile of one nose cone or transition (Profile). Evaluating a curve or a profile
// allocates nothing: profiles are evaluated inside quadratures and by the aerodynamics.
#include <cstdint>
#include <expected>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_design/error.hpp"
#include "qel_json/rule.hpp"

namespace qel_design::shapes {

struct Conical {
  bool operator==(const Conical&) const = default;
};
// The ogive's circle radius over that of the tangent ogive of the same length and radius
// difference: 1 tangent, more a flatter secant ogive, less bulges beyond the base radius.
struct Ogive {
  double radius_ratio = 1.0;
  bool operator==(const Ogive&) const = default;
};
struct Elliptical {
  bool operator==(const Elliptical&) const = default;
};
// r/R = x^n.
struct PowerSeries {
  double exponent = 0.5;
  bool operator==(const PowerSeries&) const = default;
};
// r/R = (2x − K x²)/(2 − K).
struct ParabolicSeries {
  double parameter = 1.0;
  bool operator==(const ParabolicSeries&) const = default;
};
// The Haack series with parameter C; C = 0 is the von Kármán shape.
struct Haack {
  double parameter = 0.0;
  bool operator==(const Haack&) const = default;
};

// The position in the variant is the shape's number.
enum class ShapeKind : std::uint8_t { Conical, Ogive, Elliptical, PowerSeries, ParabolicSeries, Haack };

class NoseShape {
 public:
  using Variant = std::variant<Conical, Ogive, Elliptical, PowerSeries, ParabolicSeries, Haack>;

  NoseShape() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, NoseShape>)
  NoseShape(T&& shape) : variant_(std::forward<T>(shape)) {}

  const Variant& variant() const noexcept { return variant_; }
  ShapeKind kind() const noexcept { return static_cast<ShapeKind>(variant_.index()); }
  // The ogive's radius ratio, the exponent or the series parameter; 0 for the two shapes
  // without one.
  double parameter() const noexcept;

  // Checks the shape's parameter; `fineness` (length over radius difference) matters only to
  // the ogive. A parameter that is not a number fails.
  std::expected<void, error::DesignError> validate(double fineness) const;

  bool operator==(const NoseShape&) const = default;

 private:
  Variant variant_;
};

// A value and its derivative.
struct WithSlope {
  double value = 0.0;
  double slope = 0.0;
  bool operator==(const WithSlope&) const = default;
};

// The normalised curve of one shape: x in [0, 1] from the narrow end to the wide one, f(x) in
// [0, 1]. For the ogive the circle is set up once, in units of the radius difference.
struct Curve {
  ShapeKind kind = ShapeKind::Conical;
  double parameter = 0.0;  // n, K or C of the series
  // Ogive only: the circle's centre along the axis and radially (never positive), its radius
  // and the fineness λ.
  double centre_x = 0.0;
  double centre_r = 0.0;
  double circle_radius = 0.0;
  double fineness = 0.0;

  static Curve create(const NoseShape& shape, double fineness);

  // (f, f′) at x, x clamped to [0, 1] (not-a-number passes through).
  WithSlope eval(double x) const;

  bool operator==(const Curve&) const = default;
};

class Profile {
 public:
  // The constructor of every profile; radii at the fore and aft ends. A clipped profile with a
  // smaller radius above 0 is the part of the full nose of its shape between the two radii.
  static std::expected<Profile, error::DesignError> transition(const NoseShape& shape, bool clipped,
                                                               double length_m, double fore_radius_m,
                                                               double aft_radius_m);
  // A nose cone: radius 0 at the tip, `base_radius_m` at the aft end.
  static std::expected<Profile, error::DesignError> nose(const NoseShape& shape, double length_m,
                                                         double base_radius_m);

  const NoseShape& shape() const noexcept { return shape_; }
  const Curve& curve() const noexcept { return curve_; }
  double length_m() const noexcept { return length_m_; }
  double fore_radius_m() const noexcept { return fore_radius_m_; }
  double aft_radius_m() const noexcept { return aft_radius_m_; }
  double base_radius_m() const noexcept { return base_radius_m_; }
  double radius_span_m() const noexcept { return radius_span_m_; }
  double clip_start() const noexcept { return clip_start_; }
  bool clipped() const noexcept { return clipped_; }
  bool narrows_aft() const noexcept { return narrows_aft_; }

  // Radius (m) at station z (m aft of the fore end), held to [0, length].
  double radius_m(double z) const noexcept { return radius_and_slope(z).value; }
  // Radius (m) and dr/dz, positive where the body widens aft.
  WithSlope radius_and_slope(double z) const noexcept;
  // The same at a normalised station measured along the curve from its narrow end (z/L, or
  // 1 − z/L for a profile that narrows aft); lets integrals avoid rounding 1 − x near the ends.
  WithSlope at_curve_station(double s) const noexcept;

  // The largest radius: the larger end radius, or an ogive arc's peak where it bulges beyond it
  // inside the profile.
  double max_radius_m() const noexcept;

  bool operator==(const Profile&) const = default;

 private:
  Profile() = default;

  NoseShape shape_;
  Curve curve_;
  double length_m_ = 0.0;
  double fore_radius_m_ = 0.0;
  double aft_radius_m_ = 0.0;
  double base_radius_m_ = 0.0;
  double radius_span_m_ = 0.0;
  double clip_start_ = 0.0;
  bool clipped_ = false;
  bool narrows_aft_ = false;
};

// A clipped profile's curve: the full nose of base radius `larger_m` whose part between the
// radii `smaller_m` and `larger_m` is `length_m` long. Returns the curve and the full nose's
// length.
std::expected<std::pair<Curve, double>, error::DesignError> clip(const NoseShape& shape, double length_m,
                                                                 double smaller_m, double larger_m);

}  // namespace qel_design::shapes

// The JSON form: {"kind": tag} with the shape's parameter key beside it ("radius_ratio",
// "exponent" or "parameter"); also the array [tag] or [tag, parameter]. The parameter is read
// as given; a profile checks it when it is built.
QEL_JSON_RULE(qel_design::shapes::NoseShape);
