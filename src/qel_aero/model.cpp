/*
 * Evaluates a built aerodynamic model's drag, normal force, component stations and roll
 * coefficients. Components share one flat index: main bodies first, then pod bodies, then fin
 * sets, then tube-fin sets, and `add_component` dispatches on that index into a `Sums` accumulator
 * that `terms` turns into normal-force terms. Drag comes from a shared drag model if set, else a
 * drag table, else the component buildup; it is then scaled and shaped by angle of attack. The
 * checked entry points validate the flow and Mach range first, and the `_taken` variants assume
 * that has been done.
 */
#include "qel_aero/model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "qel_aero/crossflow.hpp"
#include "qel_aero/custom.hpp"
#include "qel_core/angles.hpp"
#include "qel_text/try.hpp"

namespace qel_aero::model {

namespace {

constexpr double pi = std::numbers::pi;

using error::finite_non_negative;
using error::finite_positive;
using error::require;

std::expected<void, AeroError> check_roll(const Flow& flow) {
  return require(std::isfinite(flow.roll_rad), "flow roll angle", flow.roll_rad);
}

// Any angle from 0 to π passes, so a rocket flying backwards is valid; NaN fails because both
// comparisons are false.
std::expected<void, AeroError> check_angle_of_attack(double alpha) {
  return require(alpha >= 0.0 && alpha <= pi, "angle of attack", alpha);
}

// Negated comparisons, so that NaN fails.
std::expected<void, AeroError> check_mach_below_5(double mach, std::string_view model) {
  if (mach >= 0.0 && mach < 5.0) return {};
  return std::unexpected(AeroError::mach_range(mach, model, 5.0));
}

}  // namespace

std::expected<void, AeroError> Flow::validate() const {
  // Only when the quick test fails are the checks run one by one, so the error reports Mach first,
  // then angle of attack, then roll.
  if (valid()) return {};
  QEL_TRY_VOID(check_mach_below_5(mach, "the normal force"));
  QEL_TRY_VOID(check_angle_of_attack(angle_of_attack_rad));
  return check_roll(*this);
}

// ---- Builder operations ----

std::expected<AeroModel, AeroError> AeroModel::with_drag_scale(double factor) && {
  // Zero is accepted and removes all drag; a negative or non-finite factor is refused and the
  // model is not returned.
  QEL_TRY_VOID(require(finite_non_negative(factor), "drag scale", factor));
  drag_scale_ = factor;
  return std::move(*this);
}

AeroModel AeroModel::with_drag_table(table::DragTable table) && {
  drag_table_ = std::move(table);
  // A table and a shared drag model exclude each other: setting one clears the other, so `drag`
  // never sees both.
  drag_model_.reset();
  return std::move(*this);
}

AeroModel AeroModel::with_shared_drag_model(std::shared_ptr<const custom::DragModel> model) && {
  drag_model_ = std::move(model);
  drag_table_.reset();
  return std::move(*this);
}

// ---- Drag ----

std::expected<DragBreakdown, AeroError> AeroModel::drag(const Flow& flow,
                                                        const DragConditions& conditions) const {
  // Conditions are checked before the angle, so a bad condition is the error reported when both
  // are wrong.
  QEL_TRY_VOID(conditions.validate());
  const double alpha = flow.angle_of_attack_rad;
  QEL_TRY_VOID(check_angle_of_attack(alpha));

  // The axial force rises to 1.3 times the zero-lift drag at 17° and falls to none broadside.
  const double degrees = qel_core::angles::degrees(alpha);
  // Angles past 90° fold back to their mirror image, e.g. 120° reads as 60° with the sign below
  // turned negative.
  const double folded = degrees > 90.0 ? 180.0 - degrees : degrees;
  double k;
  if (folded <= 17.0) {
    const double s = folded / 17.0;
    // Smoothstep from 1 at 0° to 1.3 at 17°: at 8.5°, s = 0.5 gives k = 1 + 0.3·0.25·2 = 1.15.
    k = 1.0 + 0.3 * (s * s) * (3.0 - 2.0 * s);
  } else {
    const double t = (folded - 17.0) / 73.0;
    // Smoothstep from 1.3 at 17° down to 0 at 90°: at 53.5°, t = 0.5 gives k = 1.3·0.5 = 0.65.
    k = 1.3 * (1.0 - (t * t) * (3.0 - 2.0 * t));
  }
  const double sign = degrees > 90.0 ? -1.0 : 1.0;

  const double mach = flow.mach;
  DragBreakdown out;
  if (drag_model_) {
    QEL_TRY_VOID(check_roll(flow));
    // A drag model is held to no Mach limit, only a finite, non-negative Mach number.
    QEL_TRY_VOID(require(finite_non_negative(mach), "Mach number for a drag model", mach));
    auto c = drag_model_->zero_lift_drag(custom::DragQuery{flow, conditions, *this});
    if (!c) return std::unexpected(AeroError::drag_model(std::move(c).error()));
    QEL_TRY_VOID(require(finite_non_negative(*c), "zero-lift drag coefficient from a drag model", *c));
    out.total = *c;
  } else if (drag_table_) {
    QEL_TRY_VOID(check_roll(flow));
    QEL_TRY(found, drag_table_->lookup(conditions.thrusting, mach));
    QEL_TRY_VOID(require(!(found.value < 0.0), "zero-lift drag coefficient from a drag table", found.value));
    out.total = found.value;
    // The table's coefficient is rescaled from the table's own reference area π·d²/4 to the
    // model's.
    if (const auto& d = drag_table_->reference_diameter_m()) {
      QEL_TRY_VOID(require(finite_positive(*d), "drag table reference diameter", *d));
      out.total = found.value * *d * (*d * pi / 4.0) / reference_area_m2_;
    }
    // The raw table value and its coverage are recorded before any rescaling or scaling.
    out.table = drag::TablePosition{found.value, found.coverage};
  } else {
    // Only the buildup carries the Mach 5 limit and the tube-fin limit of Mach 0.8.
    QEL_TRY_VOID(check_mach_below_5(mach, "the drag buildup"));
    QEL_TRY_VOID(check_roll(flow));
    QEL_TRY_VOID(check_tube_fin_mach(mach));
    // Reynolds number per metre times the model's length, shared by every component's terms.
    const double reynolds = conditions.reynolds_per_m * length_m_;
    for (const drag::ComponentDragTerms& terms : drag_terms_) {
      QEL_TRY(part, terms.evaluate(conditions, reynolds, mach, reference_area_m2_));
      out.friction += part.friction;
      out.pressure += part.pressure;
      out.base += part.base;
      out.stagnation += part.stagnation;
      out.stated += part.stated;
    }
    out.total = ((out.friction + out.pressure) + out.base) + out.stagnation + out.stated;
  }

  // The scale is applied to the total and to every part alike, so the breakdown still sums to the
  // total.
  if (drag_scale_ != 1.0) {
    out.total *= drag_scale_;
    out.friction *= drag_scale_;
    out.pressure *= drag_scale_;
    out.base *= drag_scale_;
    out.stagnation *= drag_scale_;
    out.stated *= drag_scale_;
  }
  // Axial coefficient: the zero-lift total times the angle factor, negative when flying backwards.
  out.axial = sign * k * out.total;
  // Catches overflow or NaN from any of the three sources, after scaling.
  if (!std::isfinite(out.total) || !std::isfinite(out.axial)) {
    return std::unexpected(AeroError::domain("drag coefficient", out.total));
  }
  return out;
}

// ---- Normal force ----

struct AeroModel::Sums {
  double slope = 0;
  double moment = 0;
  double side = 0;
  double side_moment = 0;
  double scale = 0;  // of the parts, for the test of a negligible slope

  // Another sum's parts added to these, as if its components had been added here.
  void add(const Sums& other) {
    slope += other.slope;
    moment += other.moment;
    side += other.side;
    side_moment += other.side_moment;
    scale += other.scale;
  }

  NormalForceTerms terms(double alpha) const {
    // A slope within 1e-12 of the parts' magnitudes counts as no lift, e.g. parts +2 and −2 that
    // leave a rounding residue.
    const bool lift = std::fabs(slope) <= 1e-12 * scale ? false : slope != 0.0;
    // Centre of pressure as moment over slope, then the slope, moment and side sums each alone and
    // times alpha.
    return {lift,           moment / slope, alpha * slope, slope,
            alpha * moment, moment,         alpha * side,  alpha * side_moment};
  }
};

std::expected<void, AeroError> AeroModel::check_tube_fin_mach(double mach) const {
  // Tube fins limit the whole model to Mach below 0.8, but only when the model has any.
  if (tube_fin_sets_.empty() || mach < 0.8) return {};
  return std::unexpected(AeroError::mach_range(mach, "the tube-fin model", 0.8));
}

// Walks the pod sets, subtracting each set's body count: with sets of 2 and 3 bodies, index 3 is
// the second set's body 1; out of range gives an empty pair.
AeroModel::PodBody AeroModel::pod_body(std::size_t index) const {
  for (const PodSetAero& pod : pod_sets_) {
    if (index < pod.bodies.size()) return {&pod, &pod.bodies[index]};
    index -= pod.bodies.size();
  }
  return {};
}

AeroModel::BodyLift AeroModel::body_lift(const Flow& flow) const {
  const double alpha = flow.angle_of_attack_rad;
  const double s = std::sin(alpha);
  // The sine and scale are computed once per flow and reused for every body; the main bodies' lift
  // uses the model's eta.
  const double k = crossflow::lift_scale(alpha, s);
  return {s, k, crossflow::body_lift_with(s, k, flow.mach, eta_)};
}

void AeroModel::add_component(Sums& sums, std::size_t i, const Flow& flow, const BodyLift& lift_terms) const {
  const double mach = flow.mach;
  const double k = lift_terms.scale;
  const std::size_t main = bodies_.size();
  const std::size_t fins_start = main + pod_body_count_;
  if (i < main) {
    const BodyAero& b = bodies_[i];
    const SegmentSlope p = body_potential(i, mach);
    // The main body's crossflow lift is shared by planform ratio and acts at the body's planform
    // station.
    const double lift = lift_terms.main * b.planform_ratio;
    sums.slope += k * p.normal_force_slope + lift;
    sums.moment += k * p.moment_m + lift * b.planform_station_m;
    sums.scale += std::fabs(k * p.normal_force_slope) + std::fabs(lift);
  } else if (i < fins_start) {
    const auto [pod, b] = pod_body(i - main);
    // Each pod set's body counts once per pod, so its slope, moment and scale are all multiplied
    // by the pod count.
    const double m = static_cast<double>(pod->pod_count);
    // Pod bodies take their crossflow lift with the pod's own eta rather than the model's.
    const double lift = crossflow::body_lift_with(lift_terms.sine, k, mach, pod->eta) * b->planform_ratio;
    sums.slope += m * (k * b->normal_slope + lift);
    sums.moment += m * (k * b->slope_moment_m + lift * b->planform_station_m);
    sums.scale += m * (std::fabs(k * b->normal_slope) + std::fabs(lift));
  } else if (i < fins_start + fin_sets_.size()) {
    const FinSetAero& set = fin_sets_[i - fins_start];
    const fins::FinSetTerms& t = set.terms;
    double normal, side, cp_x;
    if (!set.pod) {
      const fins::SetLoading loading = t.loading_at(mach, flow.roll_rad);
      normal = loading.normal_slope;
      side = loading.side_slope;
      cp_x = loading.cp_x_m;
    } else {
      // Each pod turns its fins by its own roll.
      const fins::Loading one = t.fin.loading_at(mach);
      const double factor = one.normal_slope * t.count_factor * t.normal_interference;
      double sum = 0.0, side_sum = 0.0;
      // With three or more fins each pod adds n/2 whatever the roll: 2 pods of 4 fins give a sum
      // of 4.
      if (t.count >= 3) {
        sum = static_cast<double>(set.pod->pod_roll_rad.size()) * static_cast<double>(t.count) / 2.0;
      } else {
        const double n = static_cast<double>(t.count);
        for (const double psi : set.pod->pod_roll_rad) {
          for (std::uint32_t f = 0; f < t.count; ++f) {
            // Each fin's angle adds the pod's roll ψ to the set's base angle and its even spacing,
            // less the flow roll.
            const double theta =
                t.base_angle_rad + psi + 2.0 * pi * static_cast<double>(f) / n - flow.roll_rad;
            const double s = std::sin(theta);
            const double c = std::cos(theta);
            sum += s * s;
            side_sum -= s * c;
          }
        }
      }
      normal = factor * sum;
      side = factor * side_sum;
      cp_x = one.cp_x_m;
    }
    // The set's centre of pressure is measured from its station, so the moment arm is station plus
    // cp.
    const double x = set.station_m + cp_x;
    sums.slope += normal;
    sums.moment += normal * x;
    sums.side += side;
    sums.side_moment += side * x;
    // Only the normal slope feeds the scale; side force plays no part in the negligible-lift test.
    sums.scale += std::fabs(normal);
  } else {
    // Tube-fin loadings give their cp directly, with no station added.
    const fins::Loading loading = tube_fin_sets_[i - fins_start - fin_sets_.size()].loading_at(mach);
    sums.slope += loading.normal_slope;
    sums.moment += loading.normal_slope * loading.cp_x_m;
    sums.scale += std::fabs(loading.normal_slope);
  }
}

std::expected<NormalForceTerms, AeroError> AeroModel::normal_force(const Flow& flow) const {
  // Drops the magnitude sum and keeps only the combined terms.
  QEL_TRY(spread, normal_force_spread(flow));
  return spread.terms;
}

std::expected<NormalForceSpread, AeroError> AeroModel::normal_force_spread(const Flow& flow) const {
  QEL_TRY_VOID(flow.validate());
  QEL_TRY_VOID(check_tube_fin_mach(flow.mach));
  const BodyLift lift = body_lift(flow);
  Sums sums;
  double magnitude_sum = 0;
  for (std::size_t i = 0, n = component_count(); i < n; ++i) {
    // A component's own sums start from zero; added whole to the running sums (which never hold
    // −0) they give the bits of adding its parts there.
    Sums own;
    add_component(own, i, flow, lift);
    sums.add(own);
    // Sum of each component's absolute slope, so cancellation between components can be judged by
    // the caller.
    magnitude_sum += std::fabs(own.slope);
  }
  return NormalForceSpread{sums.terms(flow.angle_of_attack_rad), magnitude_sum};
}

std::expected<std::vector<ComponentNormalForce>, AeroError> AeroModel::components(const Flow& flow) const {
  QEL_TRY_VOID(flow.validate());
  QEL_TRY_VOID(check_tube_fin_mach(flow.mach));
  const BodyLift lift = body_lift(flow);
  std::vector<ComponentNormalForce> out;
  out.reserve(component_count());
  const std::size_t fins_start = fin_set_start();
  for (std::size_t i = 0, n = component_count(); i < n; ++i) {
    Sums sums;
    add_component(sums, i, flow, lift);
    // The id is chosen by the same index ranges that `add_component` uses.
    const std::string& id = i < bodies_.size() ? bodies_[i].id
                            : i < fins_start   ? pod_body(i - bodies_.size()).body->id
                            : i < fins_start + fin_sets_.size()
                                ? fin_sets_[i - fins_start].id
                                : tube_fin_set_ids_[i - fins_start - fin_sets_.size()];
    out.push_back({id, sums.terms(flow.angle_of_attack_rad)});
  }
  return out;
}

std::size_t AeroModel::component_count() const {
  return fin_set_start() + fin_sets_.size() + tube_fin_sets_.size();
}

std::size_t AeroModel::fin_set_start() const { return bodies_.size() + pod_body_count_; }

std::expected<NormalForceTerms, AeroError> AeroModel::component_normal_force(std::size_t i,
                                                                             const Flow& flow) const {
  QEL_TRY_VOID(flow.validate());
  const std::size_t tube_start = fin_set_start() + fin_sets_.size();
  // The index is checked before the tube-fin Mach limit, which applies only to tube-fin indices.
  if (i >= component_count())
    return std::unexpected(AeroError::domain("component index", static_cast<double>(i)));
  if (i >= tube_start) {
    QEL_TRY_VOID(check_tube_fin_mach(flow.mach));
  }
  return component_normal_force_taken(i, flow);
}

NormalForceTerms AeroModel::component_normal_force_taken(std::size_t i, const Flow& flow) const {
  // Only a body needs the body lift; a fin set's query skips its trigonometry and lookups.
  const BodyLift lift = i < fin_set_start() ? body_lift(flow) : BodyLift{};
  Sums sums;
  add_component(sums, i, flow, lift);
  return sums.terms(flow.angle_of_attack_rad);
}

// ---- Stations ----

double AeroModel::fin_set_station_m(const FinSetAero& set, double mach) const {
  return set.station_m + set.terms.fin.loading_at(mach).cp_x_m;
}

namespace {

// A body's centre of pressure: its planform centroid where it has no slope to speak of.
double body_station_m(const BodyAero& b, double aref) {
  // A body's slope is compared against its two parts, twice the area step over the reference area
  // and the rest, so a slope left by their cancelling falls back to the planform centroid.
  const double step = 2.0 * b.area_step_m2 / aref;
  const double slope = b.normal_slope;
  if (std::fabs(slope) <= (std::fabs(step) + std::fabs(slope - step)) * 1e-12) return b.planform_station_m;
  return b.slope_moment_m / slope;
}

}  // namespace

std::expected<double, AeroError> AeroModel::component_station_m(std::size_t i, double mach) const {
  QEL_TRY_VOID(check_mach_below_5(mach, "the normal force"));
  const std::size_t tube_start = fin_set_start() + fin_sets_.size();
  if (i >= component_count())
    return std::unexpected(AeroError::domain("component index", static_cast<double>(i)));
  if (i >= tube_start) {
    QEL_TRY_VOID(check_tube_fin_mach(mach));
  }
  return component_station_m_taken(i, mach);
}

double AeroModel::component_station_m_taken(std::size_t i, double mach) const {
  const std::size_t main = bodies_.size();
  const std::size_t fins_start = fin_set_start();
  if (i < main) {
    double x = body_station_m(bodies_[i], reference_area_m2_);
    // Above Mach 1.2, with a supersonic run built, a flagged body's station moves toward the
    // supersonic share's cp.
    if (mach > 1.2 && run_) {
      const SupersonicBody* body = built_body();
      if (body != nullptr && i < body->covered_count() && body->station_flags()[i] &&
          mach > body->start_mach()) {
        if (const auto share = body->share(i, mach)) {
          // The pull ramps over 0.3 Mach from the start Mach: start 1.5 and Mach 1.65 give 0.5,
          // moving x half the weight's way.
          x += body->weight() * std::clamp((mach - body->start_mach()) / 0.3, 0.0, 1.0) *
               (share->moment_m / share->normal_force_slope - x);
        }
      }
    }
    return x;
  }
  // Pod bodies use the plain body station, without the supersonic correction.
  if (i < fins_start) return body_station_m(*pod_body(i - main).body, reference_area_m2_);
  if (i < fins_start + fin_sets_.size()) return fin_set_station_m(fin_sets_[i - fins_start], mach);
  return tube_fin_sets_[i - fins_start - fin_sets_.size()].loading_at(mach).cp_x_m;
}

// ---- Roll ----

std::expected<RollCoefficients, AeroError> AeroModel::roll(double mach) const {
  QEL_TRY_VOID(check_mach_below_5(mach, "the roll moment"));
  RollCoefficients out;
  for (const FinSetAero& set : fin_sets_) {
    const fins::FinSetTerms& t = set.terms;
    // Fin sets on the main body give both forcing and damping through their set terms.
    if (!set.pod) {
      const fins::Roll r = t.roll_at(mach);
      out.forcing += r.forcing;
      out.damping += r.damping;
    } else {
      // Fins on pods roll about the rocket's axis, not their own body's: damping only.
      const double outer = t.fin.roll_with(set.pod->outer, mach).damping;
      const double inner = t.fin.roll_with(set.pod->inner, mach).damping;
      // Damping averaged over the outer and inner roll terms: outer −0.4 and inner −0.2 with 3
      // fins give 3·(−0.3)·Kd.
      out.damping += t.damping_interference * static_cast<double>(set.pod->fin_count) * (outer + inner) / 2.0;
    }
  }
  const double d = reference_diameter_m_;
  for (const PodSetAero& pod : pod_sets_) {
    for (const BodyAero& b : pod.bodies) {
      // Each pod body adds damping of −2·Σoffset²·slope/d², from its lift acting at the pods'
      // offsets.
      out.damping -= 2.0 * pod.offset_square_sum_m2 * b.normal_slope / (d * d);
    }
  }
  // Tube-fin damping needs a positive reference diameter, checked only when tube fins exist.
  if (!tube_fin_sets_.empty()) {
    QEL_TRY_VOID(check_tube_fin_mach(mach));
    QEL_TRY_VOID(require(finite_positive(d), "reference diameter", d));
    for (const tube_fins::TubeFinSetAero& set : tube_fin_sets_) out.damping += set.roll_damping_at(mach, d);
  }
  return out;
}

bool AeroModel::rolls() const {
  for (const FinSetAero& set : fin_sets_) {
    // One or two fins make the normal and side sums depend on the flow roll angle; pod sets count
    // too.
    if (set.terms.count == 1 || set.terms.count == 2) return true;
  }
  return false;
}

}  // namespace qel_aero::model
