/*
 * Builds each component's drag terms once from its placed design, then evaluates them at a flow's
 * Reynolds and Mach numbers. Each constructor starts from terms_of, which sets the roughness
 * figures, and then adds the friction area, pressure-drag curves, boattail, fin edges or frontal
 * area its kind has. couple_afterbody later fills the shielding fields (merged boattails, shares,
 * relief sources). evaluate adds friction, pressure, base and stagnation drag on the reference
 * area and scales every part by the number of copies.
 */
#include "qel_aero/drag.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "qel_text/try.hpp"

namespace qel_aero::drag {

namespace {

constexpr double pi = std::numbers::pi;

using error::finite_non_negative;
using error::finite_positive;
using error::require;
using qel_design::fins::FinCrossSection;

// Every evaluation path checks the Mach number here: it must be finite and not negative.
std::expected<void, AeroError> check_mach(double mach) {
  return require(finite_non_negative(mach), "Mach number", mach);
}

// Every constructor starts here: the id and the relative roughness of the component's finish,
// checked before anything else.
std::expected<ComponentDragTerms, AeroError> terms_of(const qel_design::tree::PlacedComponent& component,
                                                      double rocket_length_m) {
  QEL_TRY_VOID(component.finish.validate());
  ComponentDragTerms t;
  t.id = component.id;
  // Roughness is taken over the whole rocket's length, not the component's. For example, 20 µm
  // over 1 m gives 2e-5.
  t.relative_roughness = component.finish.roughness_m() / rocket_length_m;
  // With 2e-5 the limit is about 3.9e6 and the rough friction about 0.0037. A zero roughness makes
  // the power infinite and the friction 0.
  t.roughness_limit_reynolds = 51.0 * std::pow(t.relative_roughness, -1.039);
  t.rough_friction = 0.032 * std::pow(t.relative_roughness, 0.2);
  return t;
}

// Turbulent skin friction with a roughness limit and compressibility corrections.
double friction_coefficient(double reynolds, double mach, bool roughness_limited, double rough_friction) {
  // Below Re 1e4 the log term is not used, so log(0) does no harm there.
  const double log_term = 1.5 * std::log(reynolds) - 5.6;
  // At Re 1e6 the log term is 15.12, so the smooth coefficient is 1/228.7 ≈ 0.0044.
  const double smooth = reynolds < 1e4 ? 0.0148 : 1.0 / (log_term * log_term);
  const double rough = roughness_limited ? rough_friction : 0.0;
  // Below Mach 1 either the rough or the smooth value is used, lowered by 1 − 0.1M². Above it both
  // are reduced, and the larger one is kept.
  if (mach < 1.0) return (1.0 - 0.1 * (mach * mach)) * (roughness_limited ? rough : smooth);
  const double cf = smooth / std::pow(1.0 + 0.15 * (mach * mach), 0.58);
  return roughness_limited ? std::max(rough / (1.0 + 0.18 * (mach * mach)), cf) : cf;
}

}  // namespace

// ---- Conditions ----

std::expected<void, AeroError> DragConditions::validate() const {
  QEL_TRY_VOID(require(finite_non_negative(reynolds_per_m), "Reynolds number per meter", reynolds_per_m));
  QEL_TRY_VOID(
      require(finite_non_negative(thrusting_motor_area_m2), "thrusting motor area", thrusting_motor_area_m2));
  for (const double area : pod_motor_areas_m2) {
    QEL_TRY_VOID(require(finite_non_negative(area), "thrusting pod motor area", area));
  }
  if (thrusting) return {};
  // This test passes zero. Together with the non-negative check above, it means a coasting flight
  // has no motor area at all.
  QEL_TRY_VOID(require(!(thrusting_motor_area_m2 > 0.0), "thrusting motor area while coasting",
                       thrusting_motor_area_m2));
  for (const double area : pod_motor_areas_m2) {
    QEL_TRY_VOID(require(!(area > 0.0), "thrusting motor area while coasting", area));
  }
  return {};
}

double Tail::remaining() const {
  // A zero diameter drop leaves nothing. Otherwise, with a drop of 0.02 m and 0.005 m used, 0.75
  // remains, scaled by weight and share.
  const double unused = diameter_drop_m > 0.0 ? std::clamp(1.0 - used_m / diameter_drop_m, 0.0, 1.0) : 0.0;
  return weight * unused * share;
}

// ---- Coefficients ----

std::expected<double, AeroError> stagnation_drag_coefficient(double mach) {
  QEL_TRY_VOID(check_mach(mach));
  return nose_drag::stagnation(mach).value;
}

double base_pressure_coefficient(double mach) {
  // The two branches meet at 0.25 at Mach 1. At Mach 0.5 the result is 0.1525.
  return mach < 1.0 ? 0.12 + 0.13 * (mach * mach) : 0.25 / mach;
}

std::expected<double, AeroError> fin_pressure_drag_coefficient(FinCrossSection section, double sweep,
                                                               double mach) {
  QEL_TRY_VOID(check_mach(mach));
  QEL_TRY_VOID(require(std::fabs(sweep) < pi / 2.0, "fin leading-edge sweep", sweep));
  double leading;
  // Square edges are as blunt as a stagnation face. The rounded and other sections follow a
  // subsonic, a transonic and a supersonic formula, which meet near 1.0 at Mach 0.9 and at 0.8215
  // at Mach 1.
  if (section == FinCrossSection::Square) {
    leading = nose_drag::stagnation(mach).value;
  } else if (mach < 0.9) {
    leading = std::pow(1.0 - mach * mach, -0.417) - 1.0;
  } else if (mach < 1.0) {
    leading = 1.0 - 1.785 * (mach - 0.9);
  } else {
    const double m2 = mach * mach;
    leading = 1.214 - 0.502 / m2 + 0.1095 / (m2 * m2);
  }
  const double base = base_pressure_coefficient(mach);
  // Square edges carry the full base pressure and rounded ones half of it. Any other section has
  // no trailing term.
  const double trailing = section == FinCrossSection::Square    ? base
                          : section == FinCrossSection::Rounded ? base / 2.0
                                                                : 0.0;
  const double c = std::cos(sweep);
  // Sweep scales only the leading edge, by cos².
  return trailing + c * c * leading;
}

// ---- Constructors ----

std::expected<ComponentDragTerms, AeroError> ComponentDragTerms::body(
    const qel_design::tree::PlacedComponent& component, const body::BodyGeometry& g,
    std::optional<qel_design::shapes::NoseShape> shape, std::optional<double> covered_area_m2,
    double form_factor, double rocket_length_m, double aref) {
  QEL_TRY(t, terms_of(component, rocket_length_m));
  // π times the planform area ∫2r dz is ∫2πr dz, the wetted area of the body of revolution.
  t.wetted_ratio = form_factor * pi * g.planform_area_m2 / aref;

  double base_area = 0.0;
  // The area covered by the body ahead is taken off the fore face. The part left over faces
  // forward; a negative value is a face looking aft.
  const double exposed = g.fore_area_m2 - covered_area_m2.value_or(0.0);
  if (exposed > 0.0) {
    t.fore_curve = WeightedCurve{PressureDragCurve::blunt_face(), exposed / aref};
  } else if (exposed < 0.0) {
    // A step down from the body ahead: its face looks aft.
    base_area += -exposed;
    t.step_ratio = -exposed / aref;
  }

  const double fore_diameter = 2.0 * std::sqrt(g.fore_area_m2 / pi);
  const double aft_diameter = 2.0 * std::sqrt(g.aft_area_m2 / pi);
  const double widening = g.aft_area_m2 - g.fore_area_m2;
  // Both tests are needed, so rounding of the diameters cannot let a shoulder through with a zero
  // length-to-rise.
  if (widening > 0.0 && aft_diameter - fore_diameter > 0.0) {
    if (!shape) return std::unexpected(AeroError::layout("a body that widens needs a profile shape"));
    auto curve = PressureDragCurve::create(shape->kind(), shape->parameter(),
                                           g.length_m / (aft_diameter - fore_diameter),
                                           std::max(g.aft_angle_rad, 0.0));
    if (curve) {
      // The curve's weight is the added disc area over the reference area.
      t.shoulder_curve = WeightedCurve{*std::move(curve), widening / aref};
    } else if (const auto* unmodelled = curve.error().as<error::Unmodelled>()) {
      // Only a drag query fails: the normal force of the rocket stays available.
      t.unmodelled = unmodelled->text;
    } else {
      return std::unexpected(std::move(curve).error());
    }
  } else if (widening < 0.0) {
    // A narrowing with length becomes the component's own boattail, weighted by its fore area,
    // with a full share that couple_afterbody may lower. A narrowing without length is a flat drop
    // and counts as base.
    if (fore_diameter > aft_diameter && g.length_m > 0.0) {
      QEL_TRY(own, Boattail::create(g.length_m, fore_diameter, aft_diameter));
      t.afterbody = Afterbody{{}, own, g.fore_area_m2 / aref, 1.0};
    } else {
      base_area += -widening;
    }
  }
  // This ratio is later multiplied by the base pressure coefficient as pressure drag. It is not
  // the relieved base_area_m2.
  t.base_coefficient_ratio = base_area / aref;
  return t;
}

std::expected<ComponentDragTerms, AeroError> ComponentDragTerms::fins(
    const qel_design::tree::PlacedComponent& component, const qel_design::fins::FinSet& set,
    const fins::FinGeometry& g, double rocket_length_m, double aref) {
  QEL_TRY(t, terms_of(component, rocket_length_m));
  const double thickness = set.thickness_m;
  QEL_TRY_VOID(require(finite_non_negative(thickness), "fin thickness", thickness));
  QEL_TRY_VOID(require(finite_positive(g.mac_m), "fin mean aerodynamic chord", g.mac_m));
  QEL_TRY_VOID(require(std::fabs(g.leading_edge_sweep_rad) < pi / 2.0, "fin leading-edge sweep",
                       g.leading_edge_sweep_rad));
  const double count = static_cast<double>(set.count);
  // Both faces of each fin are wetted, thickened by 1 + 2t/MAC.
  t.wetted_ratio = (1.0 + 2.0 * thickness / g.mac_m) * 2.0 * count * g.area_m2 / aref;
  // The edge's frontal area is thickness × span for each fin.
  t.fin_edges = FinEdges{set.cross_section, g.leading_edge_sweep_rad, thickness * count * g.span_m / aref};
  return t;
}

std::expected<ComponentDragTerms, AeroError> ComponentDragTerms::tube_fins(
    const qel_design::tree::PlacedComponent& component, const qel_design::fins::TubeFinSet& set,
    double rocket_length_m, double aref) {
  QEL_TRY(t, terms_of(component, rocket_length_m));
  const double length = set.length_m, outer = set.outer_radius_m, wall = set.thickness_m;
  QEL_TRY_VOID(require(finite_positive(length), "tube fin length", length));
  QEL_TRY_VOID(require(finite_positive(outer), "tube fin outer radius", outer));
  QEL_TRY_VOID(require(finite_non_negative(wall), "tube fin thickness", wall));
  const double inner = outer - wall;
  QEL_TRY_VOID(require(finite_positive(inner), "tube fin inner radius", inner));
  const double count = static_cast<double>(set.count);
  // The outer and inner walls are both wetted: 2πL(ro + ri) for each tube.
  t.wetted_ratio = 2.0 * pi * length * (outer + inner) * count / aref;
  // The annular front is treated as a square, unswept edge.
  t.fin_edges = FinEdges{FinCrossSection::Square, 0.0, pi * (outer * outer - inner * inner) * count / aref};
  // evaluate refuses Mach 0.8 and above for these terms.
  t.mach_limit = MachLimit{0.8, "the tube-fin model"};
  return t;
}

std::expected<ComponentDragTerms, AeroError> ComponentDragTerms::launch_lugs(
    const qel_design::tree::PlacedComponent& component, const qel_design::parts::LaunchLug& lug,
    double rocket_length_m, double aref) {
  QEL_TRY(t, terms_of(component, rocket_length_m));
  const double length = lug.length_m, outer = lug.outer_radius_m;
  QEL_TRY_VOID(require(finite_non_negative(length), "launch lug length", length));
  QEL_TRY_VOID(require(finite_positive(outer), "launch lug outer radius", outer));
  const double inner = outer - lug.thickness_m;
  QEL_TRY_VOID(require(finite_non_negative(inner) && inner <= outer, "launch lug inner radius", inner));
  // A short lug's bore is partly blocked; a long one's frontal area counts in full.
  const double lambda = length / (2.0 * outer);
  // For outer 5 mm, inner 4 mm and length 5 mm, λ = 0.5. That gives (78.5 − 50.3·0.5) mm² × 1.15 ≈
  // 61 mm² for each lug. From λ = 1 on, the bore adds nothing and the factor stays 1.
  t.stagnation_ratio = (pi * (outer * outer) - pi * (inner * inner) * std::max(1.0 - lambda, 0.0)) *
                       std::max(1.3 - 0.3 * lambda, 1.0) * static_cast<double>(lug.count) / aref;
  return t;
}

std::expected<ComponentDragTerms, AeroError> ComponentDragTerms::rail_buttons(
    const qel_design::tree::PlacedComponent& component, const qel_design::parts::RailButton& button,
    double rocket_length_m, double aref) {
  QEL_TRY(t, terms_of(component, rocket_length_m));
  const double outer = button.outer_diameter_m, inner = button.inner_diameter_m;
  QEL_TRY_VOID(require(finite_positive(outer), "rail button outer diameter", outer));
  QEL_TRY_VOID(require(finite_non_negative(inner), "rail button inner diameter", inner));
  const double flanges = button.base_height_m + button.flange_height_m;
  QEL_TRY_VOID(require(finite_non_negative(flanges), "rail button base and flange height", flanges));
  const double waist = button.height_m - flanges;
  QEL_TRY_VOID(require(finite_non_negative(waist), "rail button waist height", waist));
  // The flanges present the outer diameter and the waist the inner one, each times its height.
  t.stagnation_ratio = (outer * flanges + inner * waist) * static_cast<double>(button.count) / aref;
  return t;
}

// ---- Evaluation ----

std::expected<DragBreakdown, AeroError> ComponentDragTerms::evaluate(const DragConditions& conditions,
                                                                     double reynolds, double mach,
                                                                     double aref) const {
  const double n = static_cast<double>(copies);
  DragBreakdown out;
  // A stated coefficient replaces the whole build-up. Only the base pressure on a step face is
  // added to it, and this test runs before the unmodelled check.
  if (stated_coefficient) {
    QEL_TRY_VOID(check_mach(mach));
    out.stated = *stated_coefficient * n;
    out.pressure = base_pressure_coefficient(mach) * step_ratio * n;
    out.total = out.stated + out.pressure;
    out.axial = out.total;
    return out;
  }
  if (unmodelled) return std::unexpected(AeroError::context(id, AeroError::unmodelled(*unmodelled)));
  // The negated test also rejects NaN, and the error carries the component's id.
  if (mach_limit && !(finite_non_negative(mach) && mach < mach_limit->limit)) {
    return std::unexpected(
        AeroError::context(id, AeroError::mach_range(mach, mach_limit->model, mach_limit->limit)));
  }
  QEL_TRY_VOID(check_mach(mach));

  double friction = 0.0;
  if (wetted_ratio > 0.0) {
    QEL_TRY_VOID(require(finite_non_negative(reynolds), "Reynolds number", reynolds));
    bool roughness_limited = false;
    // Below Re 1e4 the fixed smooth value is used and the roughness is not read.
    if (reynolds >= 1e4) {
      QEL_TRY_VOID(
          require(finite_non_negative(relative_roughness), "relative roughness", relative_roughness));
      // A mirror (no roughness) never reaches the limit: the power is infinite.
      roughness_limited = reynolds >= roughness_limit_reynolds;
    }
    friction = wetted_ratio * friction_coefficient(reynolds, mach, roughness_limited, rough_friction);
  }

  const double cb = base_pressure_coefficient(mach);
  double pressure = cb * base_coefficient_ratio;
  if (afterbody) {
    double p = 0.0;
    for (const MergedBoattail& m : afterbody->merged) {
      QEL_TRY(whole, m.whole.pressure_drag_coefficient(mach));
      QEL_TRY(upstream, m.upstream.pressure_drag_coefficient(mach));
      // Each merged boattail adds its whole coefficient less that of its upstream part, weighted
      // by area ratio and weight.
      p += m.area_ratio * (whole - upstream) * m.weight;
    }
    if (afterbody->share > 0.0) {
      QEL_TRY(own, afterbody->own.pressure_drag_coefficient(mach));
      // A share below one leaves the rest of the own boattail to a merged one.
      p += afterbody->share * afterbody->area_ratio * own;
    }
    pressure += p;
  }
  if (fore_curve) {
    QEL_TRY(c, fore_curve->curve.coefficient(mach));
    // The curve share taken by couple_afterbody is removed from the fore or shoulder curve.
    pressure += (curve_shares ? 1.0 - curve_shares->fore : 1.0) * fore_curve->weight * c;
  }
  if (shoulder_curve) {
    QEL_TRY(c, shoulder_curve->curve.coefficient(mach));
    pressure += (curve_shares ? 1.0 - curve_shares->shoulder : 1.0) * shoulder_curve->weight * c;
  }
  if (fin_edges) {
    QEL_TRY(c, fin_pressure_drag_coefficient(fin_edges->section, fin_edges->leading_edge_sweep_rad, mach));
    pressure += fin_edges->area_ratio * c;
  }

  double stagnation = 0.0;
  if (stagnation_ratio > 0.0) stagnation = stagnation_ratio * nose_drag::stagnation(mach).value;

  double relief = 1.0;
  for (const ReliefSource& source : relief_sources) {
    QEL_TRY(ratio, afterbody::boattail_base_pressure_ratio(mach, source.area_ratio));
    const double k = source.boattail.steepness();
    // A steepness of 1 gives no relief, since a steep boattail acts as a base. For weight 1, k =
    // 0.25 and ratio 0.6, relief falls to 0.7.
    relief -= source.weight * (1.0 - (k + ratio * (1.0 - k)));
  }
  // Several sources can push the relief below zero, so it is held at zero.
  if (relief < 0.0) relief = 0.0;

  double motor_area = conditions.thrusting_motor_area_m2;
  // A pod ignores the core motor and reads its own set's motor area by place, split among its
  // copies. A pod with no place gets none.
  if (in_pod) {
    motor_area = 0.0;
    if (pod_place && copies != 0) {
      QEL_TRY_VOID(require(*pod_place < conditions.pod_motor_areas_m2.size(),
                           "pod set holding motor mounts, by its place", static_cast<double>(*pod_place)));
      motor_area = conditions.pod_motor_areas_m2[*pod_place] / n;
    }
  }
  // The base loses the nozzle's area, never going below zero. For example, 0.002 m² less 0.0005 m²
  // leaves 0.0015 m².
  const double base = cb * relief * std::max(base_area_m2 - motor_area, 0.0) / aref;

  out.friction = friction * n;
  out.pressure = pressure * n;
  out.base = base * n;
  out.stagnation = stagnation * n;
  // Every part is already scaled by the copies, so the total and the axial force equal their sum.
  out.total = out.stagnation + ((out.friction + out.pressure) + out.base);
  out.axial = out.total;
  return out;
}

}  // namespace qel_aero::drag
