/*
 * Builds a nose's pressure-drag coefficient as a function of Mach from its shape kind, shape
 * parameter, fineness and the angle at its joint with the body behind. Values always travel with
 * their Mach slopes. The building blocks are tabulated charts read piecewise-linearly, a
 * stagnation-pressure formula, a cone interpolation and cone theory joined to its sonic value by a
 * cubic. A Transonic curve combines these per shape: a cone, a blunt face, a geometric blend of
 * two references, or an ellipsoid. PressureDragCurve, chosen by create, uses that curve from a
 * join Mach upward. Below the join it rises from a joint-angle base by a power law or a quadratic
 * fitted there.
 */
#include "qel_aero/nose_drag.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_aero::nose_drag {

namespace {

// ---- The charts ----

constexpr ChartRow chart_0[] = {{1.2, 0.141},  {1.25, 0.148}, {1.3, 0.1558}, {1.4, 0.1689},
                                {1.5, 0.1809}, {1.6, 0.1894}, {1.8, 0.2051}, {2.0, 0.2165},
                                {2.4, 0.2331}, {2.8, 0.2441}, {3.2, 0.248},  {3.587, 0.2491}};
constexpr ChartRow chart_1[] = {{0.8, 0},       {0.85, 0},      {0.9, 0},      {0.934, 0},     {0.95, 0.0069},
                                {1.0, 0.046},   {1.05, 0.0597}, {1.1, 0.0573}, {1.15, 0.0675}, {1.2, 0.08},
                                {1.25, 0.0853}, {1.3, 0.0851},  {1.4, 0.0847}, {1.5, 0.0856},  {1.6, 0.086},
                                {1.8, 0.0885},  {1.941, 0.0898}};
constexpr ChartRow chart_2[] = {{0.8, 0},      {0.85, 0},      {0.87, 0},       {0.9, 0.0131}, {0.95, 0.0375},
                                {1.0, 0.0848}, {1.05, 0.1185}, {1.057, 0.1185}, {1.1, 0.1095}, {1.15, 0.1089},
                                {1.2, 0.109},  {1.25, 0.1032}, {1.3, 0.1001},   {1.4, 0.097},  {1.5, 0.0932},
                                {1.6, 0.09},   {1.8, 0.0847},  {1.967, 0.0789}};
constexpr ChartRow chart_3[] = {{0.8, 0},      {0.817, 0},     {0.85, 0.0057},  {0.9, 0.0155}, {0.95, 0.0403},
                                {1.0, 0.094},  {1.05, 0.1231}, {1.081, 0.1247}, {1.1, 0.1235}, {1.15, 0.1149},
                                {1.2, 0.1139}, {1.25, 0.1068}, {1.3, 0.1009},   {1.4, 0.0936}, {1.5, 0.0877},
                                {1.6, 0.0854}, {1.8, 0.0854},  {1.968, 0.0864}};
constexpr ChartRow chart_4[] = {
    {0.8, 0},       {0.85, 0},     {0.9, 0},        {0.902, 0},     {0.95, 0.0182}, {1.0, 0.069},
    {1.05, 0.0889}, {1.1, 0.1049}, {1.136, 0.1078}, {1.15, 0.1072}, {1.2, 0.1036},  {1.25, 0.0997},
    {1.3, 0.0932},  {1.4, 0.0861}, {1.5, 0.082},    {1.6, 0.0817},  {1.8, 0.0797},  {1.968, 0.0814}};
constexpr ChartRow chart_5[] = {
    {0.8, 0},       {0.85, 0},     {0.9, 0},       {0.95, 0},       {0.952, 0},    {1.0, 0.037},
    {1.05, 0.0898}, {1.1, 0.1073}, {1.15, 0.1149}, {1.165, 0.1162}, {1.2, 0.1161}, {1.25, 0.1145},
    {1.3, 0.1134},  {1.4, 0.1103}, {1.5, 0.1078},  {1.6, 0.1067},   {1.8, 0.1062}, {1.975, 0.1073}};
constexpr ChartRow chart_6[] = {{1.2, 0.111},  {1.25, 0.1298}, {1.3, 0.14},   {1.4, 0.1478},
                                {1.5, 0.1509}, {1.6, 0.1523},  {1.8, 0.1552}, {2.0, 0.1576},
                                {2.4, 0.1601}, {2.8, 0.1601},  {3.2, 0.16},   {3.587, 0.158}};
constexpr ChartRow chart_7[] = {{0.8, 0},        {0.85, 0},     {0.9, 0},       {0.915, 0},    {0.95, 0.0077},
                                {1.0, 0.0253},   {1.05, 0.065}, {1.1, 0.0847},  {1.15, 0.095}, {1.2, 0.1002},
                                {1.25, 0.1028},  {1.3, 0.107},  {1.4, 0.1135},  {1.5, 0.1156}, {1.6, 0.117},
                                {1.617, 0.1172}, {1.8, 0.1155}, {1.977, 0.1115}};
constexpr ChartRow chart_8[] = {
    {0.8, 0},       {0.85, 0},     {0.9, 0},        {0.915, 0},    {0.95, 0.0077}, {1.0, 0.0253},
    {1.05, 0.0581}, {1.1, 0.0694}, {1.15, 0.0734},  {1.2, 0.0758}, {1.25, 0.0779}, {1.3, 0.0825},
    {1.4, 0.0879},  {1.5, 0.0893}, {1.553, 0.0898}, {1.6, 0.0898}, {1.8, 0.0869},  {1.994, 0.0794}};

// Indexed by Chart::index; each chart's rows ascend in Mach, which the binary search in
// chart_value_and_slope needs.
constexpr std::span<const ChartRow> charts[chart_count] = {chart_0, chart_1, chart_2, chart_3, chart_4,
                                                           chart_5, chart_6, chart_7, chart_8};

// Used only in the cone curve's slope at Mach 1.
constexpr double gamma = 1.4;

// Piecewise-linear lookup that also returns the slope of the piece it lands on.
WithSlope chart_value_and_slope(std::span<const ChartRow> rows, double mach) {
  const ChartRow& first = rows.front();
  // A chart starting above Mach 0.8 ramps from zero there; e.g. chart_0 starts at (1.2, 0.141), so
  // Mach 1.0 gives 0.0705 with slope 0.3525. A chart starting at 0.8 holds its first value below
  // it.
  if (mach < first[0]) {
    if (first[0] > 0.8) {
      if (mach < 0.8) return {0.0, 0.0};
      const double slope = first[1] / (first[0] - 0.8);
      return {(mach - 0.8) * slope, slope};
    }
    return {first[1], 0.0};
  }
  // Past the last row the last value holds with zero slope.
  if (mach >= rows.back()[0]) return {rows.back()[1], 0.0};
  // The first row above mach; since mach lies in [first, last), it is never the first row or past
  // the end.
  const auto above = std::upper_bound(rows.begin(), rows.end(), mach,
                                      [](double m, const ChartRow& row) { return m < row[0]; });
  const ChartRow& hi = *above;
  const ChartRow& lo = *(above - 1);
  const double slope = (hi[1] - lo[1]) / (hi[0] - lo[0]);
  return {lo[1] + (mach - lo[0]) * slope, slope};
}

// The cone's transonic curve: cubic from the sonic value to the supersonic theory at 1.3.
WithSlope cone_value_and_slope(double sigma, double k, double mach) {
  if (mach >= 1.3) {
    const double b2 = mach * mach - 1.0;
    return {k * (2.1 * (sigma * sigma) + 0.5 * sigma / std::sqrt(b2)),
            -k * 0.5 * sigma * mach / std::pow(b2, 1.5)};
  }
  // Cubic Hermite from Mach 1 (value sigma, slope s1) to 1.3. The constants are sqrt(1.3² − 1) and
  // its 1.5 power, so v13 and s13 are the supersonic branch at 1.3 before k, keeping value and
  // slope continuous there.
  const double v1 = sigma;
  const double s1 = (4.0 / (gamma + 1.0)) * (1.0 - 0.5 * sigma);
  const double v13 = 2.1 * (sigma * sigma) + 0.5 * sigma / 0.8306623862918076;
  const double s13 = -0.5 * 1.3 * sigma / 0.5731570465413472;
  const double t = (mach - 1.0) / 0.3;
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double value = (2.0 * t3 - 3.0 * t2 + 1.0) * v1 + (t3 - 2.0 * t2 + t) * 0.3 * s1 +
                       (3.0 * t2 - 2.0 * t3) * v13 + (t3 - t2) * 0.3 * s13;
  // Derivative in t, divided by 0.3 below to give the slope per unit Mach.
  const double per_t = (6.0 * t2 - 6.0 * t) * v1 + (3.0 * t2 - 4.0 * t + 1.0) * 0.3 * s1 +
                       (6.0 * t - 6.0 * t2) * v13 + (3.0 * t2 - 2.0 * t) * 0.3 * s13;
  return {k * value, k * (per_t / 0.3)};
}

// Sine of the angle whose tangent is 0.5 over the fineness; e.g. fineness 3 gives c = 1/6, sine
// about 0.164.
double cone_sine(double fineness) {
  const double c = 0.5 / fineness;
  return c / std::sqrt(c * c + 1.0);
}

// Interpolates the two references by position, then bends the result toward stagnation as v =
// s·(vt/s)^exponent: exponent 1 keeps the interpolation, 0 gives stagnation. The slope follows by
// differentiating the logarithm.
WithSlope blend_value_and_slope(const Blend& b, double mach) {
  const WithSlope a = b.a.value_and_slope(mach);
  const WithSlope c = b.b.value_and_slope(mach);
  const double vt = a.value + b.position * (c.value - a.value);
  const double st = a.slope + b.position * (c.slope - a.slope);
  // A non-positive interpolation has no power, so the blend returns zero.
  if (vt <= 0.0) return {0.0, 0.0};
  const WithSlope s = stagnation(mach);
  const double v = s.value * std::pow(vt / s.value, b.exponent);
  return {v, v * ((1.0 - b.exponent) * s.slope / s.value + b.exponent * st / vt)};
}

WithSlope ellipsoid_value_and_slope(const Ellipsoid& e, double mach) {
  const double f = e.fineness;
  const auto low_speed = [f](double m) -> WithSlope {
    // From fineness 0.5 the value is 0.01 less 0.12 per unit above 0.5, zero from about 0.583;
    // below, p runs from 0 at fineness 0 to 1 at 0.5, moving geometrically from stagnation to
    // 0.01.
    if (f >= 0.5) return {std::max(0.01 - 0.12 * (f - 0.5), 0.0), 0.0};
    const WithSlope s = stagnation(m);
    const double p = std::log(f + 1.0) / std::log(1.5);
    const double value = s.value * std::pow(0.01 / s.value, p);
    return {value, s.slope * (1.0 - p) * value / s.value};
  };
  // Chart 6 bent toward stagnation with an exponent of 1 at fineness 3.
  const Blend supersonic{Chart{6}, Chart{6}, 0.0, std::log(f + 1.0) / std::log(4.0)};
  // Below 0.8 the low-speed value never drops below e.floor; from 0.8 to 1.2 a straight line joins
  // that floored value to the supersonic one.
  if (mach < 0.8) {
    const WithSlope low = low_speed(mach);
    return low.value > e.floor ? low : WithSlope{e.floor, 0.0};
  }
  if (mach >= 1.2) return blend_value_and_slope(supersonic, mach);
  const double start = std::max(e.floor, low_speed(0.8).value);
  const double end = blend_value_and_slope(supersonic, 1.2).value;
  const double slope = (end - start) / 0.4;
  return {start + (mach - 0.8) / 0.4 * (end - start), slope};
}

}  // namespace

std::span<const ChartRow> chart(std::size_t index) { return charts[index]; }

// Scaled by 0.85 and paired with its Mach derivative, with separate polynomials below and from
// Mach 1.
WithSlope stagnation(double mach) {
  const double m2 = mach * mach;
  if (mach < 1.0) return {0.85 * (1.0 + m2 / 4.0 + m2 * m2 / 40.0), 0.85 * (mach / 2.0 + m2 * mach / 10.0)};
  const double m4 = m2 * m2;
  return {0.85 * (1.84 - 0.76 / m2 + 0.166 / m4 + 0.035 / (m4 * m2)),
          0.85 * (1.52 / (m2 * mach) - 0.664 / (m4 * mach) - 0.21 / (m4 * m2 * mach))};
}

WithSlope Reference::value_and_slope(double mach) const {
  // A cone interpolation uses cone theory from Mach 1 and below it rises from its base to the
  // sonic value.
  if (std::holds_alternative<Stagnation>(variant_)) return stagnation(mach);
  if (const auto* c = std::get_if<Chart>(&variant_)) return chart_value_and_slope(charts[c->index], mach);
  const auto& ci = std::get<ConeInterpolation>(variant_);
  const double sigma = cone_sine(ci.fineness);
  if (mach >= 1.0) return cone_value_and_slope(sigma, ci.scale, mach);
  const WithSlope sonic = cone_value_and_slope(sigma, ci.scale, 1.0);
  const double rise = sonic.value - ci.base;
  // With p = sonic slope / rise, base + rise·M^p meets both value and slope at Mach 1; if the rise
  // isn't positive or p ≤ 1, a quadratic meets only the value.
  if (rise > 0.0) {
    const double p = sonic.slope / rise;
    if (p > 1.0) {
      // Mach 0 returns directly, avoiding the division by mach in the slope.
      if (mach == 0.0) return {ci.base, 0.0};
      const double mp = std::pow(mach, p);
      return {ci.base + rise * mp, p * rise * mp / mach};
    }
  }
  return {ci.base + rise * (mach * mach), 2.0 * rise * mach};
}

WithSlope Transonic::value_and_slope(double mach) const {
  if (std::holds_alternative<Blunt>(variant_)) return stagnation(mach);
  if (const auto* c = std::get_if<Cone>(&variant_))
    return cone_value_and_slope(c->sin_half_angle, c->scale, mach);
  if (const auto* b = std::get_if<Blend>(&variant_)) return blend_value_and_slope(*b, mach);
  return ellipsoid_value_and_slope(std::get<Ellipsoid>(variant_), mach);
}

// ---- The curve ----

PressureDragCurve::PressureDragCurve(Transonic transonic, double base, double join_mach)
    : transonic_(std::move(transonic)), base_(base), join_mach_(join_mach) {
  // Fits base + rise·(M/J)^p to the transonic value and slope at join J: the slope there is
  // rise·p/J, so p = slope·J/rise. A zero join leaves this unset, since coefficient then always
  // takes the transonic branch.
  if (join_mach_ > 0.0) {
    const WithSlope join = transonic_.value_and_slope(join_mach_);
    rise_ = join.value - base_;
    power_ = join.slope * join_mach_ / rise_;
    rise_kind_ = rise_ > 0.0 && power_ > 1.0 ? Rise::PowerLaw : Rise::Quadratic;
  }
}

PressureDragCurve PressureDragCurve::blunt_face() {
  // Stagnation at every Mach, starting from its own Mach 0 value.
  const Transonic blunt = Blunt{};
  return PressureDragCurve(blunt, blunt.value_and_slope(0.0).value, 0.0);
}

std::expected<PressureDragCurve, AeroError> PressureDragCurve::create(ShapeKind kind, double parameter,
                                                                      double fineness,
                                                                      double joint_angle_rad) {
  QEL_TRY_VOID(error::require(error::finite_non_negative(fineness), "fineness ratio", fineness));
  QEL_TRY_VOID(error::require(joint_angle_rad >= 0.0 && joint_angle_rad <= std::numbers::pi / 2.0,
                              "joint angle", joint_angle_rad));
  // Zero fineness is a flat face.
  if (fineness == 0.0) return blunt_face();

  const double sin_joint = std::sin(joint_angle_rad);
  // Base is the low-speed level for curves joined above zero: 0.8·sin² of the joint angle, 0 for a
  // tangent joint and 0.8 at 90 degrees.
  const double base = 0.8 * (sin_joint * sin_joint);
  // Exponent 0 at fineness 0 and 1 at fineness 3.
  const double exponent_4 = std::log(fineness + 1.0) / std::log(4.0);
  // A cone, or an ogive as a cone with a multiplier.
  const auto cone_build = [&](double k) {
    // Fineness 1 and above uses cone theory from Mach 1; below, the fineness-1 cone interpolation
    // bends toward stagnation, exponent 1 at fineness 1 and 0 at fineness 0, and is used at every
    // Mach.
    if (fineness >= 1.0) return PressureDragCurve(Cone{cone_sine(fineness), k}, base, 1.0);
    const Transonic t =
        Blend{Stagnation{}, ConeInterpolation{1.0, k, base}, 1.0, std::log(fineness + 1.0) / std::log(2.0)};
    return PressureDragCurve(t, t.value_and_slope(0.0).value, 0.0);
  };
  // Blends two neighbouring references by position and uses the result from Mach 0.8, rising from
  // base below it.
  const auto series = [&](Reference a, Reference b, double t) {
    return PressureDragCurve(Blend{std::move(a), std::move(b), t, exponent_4}, base, 0.8);
  };
  // Position of x in [lo, hi]; e.g. n = 0.6 in [0.5, 0.75] gives 0.4.
  const auto in_band = [](double x, double lo, double hi) { return (x - lo) / (hi - lo); };
  const ConeInterpolation fineness_3_cone{3.0, 1.0, 0.8 / 37.0};

  std::optional<PressureDragCurve> curve;
  switch (kind) {
    case ShapeKind::Conical:
      curve = cone_build(1.0);
      break;
    case ShapeKind::Ogive: {
      if (!(std::isfinite(parameter) && parameter >= 1.0)) {
        return std::unexpected(AeroError::unmodelled("an ogive of radius ratio " +
                                                     qel_text::number::plain(parameter) +
                                                     ", not at least 1 (below 1 is a bulged secant ogive): "
                                                     "Niskanen's eq. B.8 runs only from the cone to "
                                                     "the tangent ogive"));
      }
      const double kappa = 1.0 / parameter;
      // Multiplier from kappa = 1/ratio: 1.0 at ratio 1, 0.82 at ratio 2, and back toward 1.0 as
      // the ratio grows.
      curve = cone_build(0.72 * ((kappa - 0.5) * (kappa - 0.5)) + 0.82);
      break;
    }
    case ShapeKind::Elliptical: {
      const Transonic t = Ellipsoid{fineness, base};
      curve = PressureDragCurve(t, t.value_and_slope(0.0).value, 0.0);
      break;
    }
    case ShapeKind::PowerSeries: {
      const double n = parameter;
      QEL_TRY_VOID(error::require(n >= 0.0 && n <= 1.0, "power series exponent", n));
      // Each band of the parameter interpolates between the references at its two ends; the top
      // band closes at the fineness-3 cone.
      if (n < 0.25) {
        curve = series(Stagnation{}, Chart{0}, in_band(n, 0.0, 0.25));
      } else if (n < 0.5) {
        curve = series(Chart{0}, Chart{1}, in_band(n, 0.25, 0.5));
      } else if (n < 0.75) {
        curve = series(Chart{1}, Chart{2}, in_band(n, 0.5, 0.75));
      } else {
        curve = series(Chart{2}, fineness_3_cone, in_band(n, 0.75, 1.0));
      }
      break;
    }
    case ShapeKind::ParabolicSeries: {
      const double k = parameter;
      QEL_TRY_VOID(error::require(k >= 0.0 && k <= 1.0, "parabolic series parameter", k));
      if (k < 0.5) {
        curve = series(fineness_3_cone, Chart{3}, in_band(k, 0.0, 0.5));
      } else if (k < 0.75) {
        curve = series(Chart{3}, Chart{4}, in_band(k, 0.5, 0.75));
      } else {
        curve = series(Chart{4}, Chart{5}, in_band(k, 0.75, 1.0));
      }
      break;
    }
    case ShapeKind::Haack: {
      const double c = parameter;
      // The upper bound is checked before the sign, and a NaN fails it too.
      if (!(c <= 1.0 / 3.0)) {
        return std::unexpected(AeroError::unmodelled(
            "a Haack series nose of C = " + qel_text::number::plain(c) +
            ", above the L-V Haack's 1/3: Stoney's data stops there (Niskanen 2009 p. 103)"));
      }
      QEL_TRY_VOID(error::require(c >= 0.0, "Haack series parameter", c));
      // C from 0 to 1/3 maps to positions 0 to 1, from chart 8 to chart 7.
      curve = series(Chart{8}, Chart{7}, 3.0 * c);
      break;
    }
  }
  // The blunt face returns earlier, so it carries no shape or fineness.
  curve->shape_ = CurveShape{kind, parameter};
  curve->fineness_ = fineness;
  return *std::move(curve);
}

std::expected<double, AeroError> PressureDragCurve::coefficient(double mach) const {
  QEL_TRY_VOID(error::require(error::finite_non_negative(mach), "Mach number", mach));
  // At or above the join the transonic curve answers; below it, the fitted rise does, e.g. base 0,
  // rise 0.1, p 2, join 0.8 give 0.025 at Mach 0.4.
  if (mach >= join_mach_) return transonic_.value_and_slope(mach).value;
  const double x = mach / join_mach_;
  if (rise_kind_ == Rise::PowerLaw) {
    if (mach == 0.0) return base_;
    return base_ + rise_ * std::pow(x, power_);
  }
  return base_ + rise_ * (x * x);
}

}  // namespace qel_aero::nose_drag
