#pragma once
// The aerodynamic model of one laid-out rocket: built once from the layout, then asked for
// zero-lift and axial drag, normal force and centre of pressure (of the whole rocket and of each
// aerodynamic component) and roll forcing and damping at flow states below Mach 5. Above Mach
// 1.2 the bodies near the nose lean toward the second-order shock-expansion body, which is built
// on first use and shared by every copy of the model.
//
// Stations are metres aft of the nose tip; coefficients are on the reference area π·d²/4.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qel_aero/afterbody.hpp"
#include "qel_aero/body.hpp"
#include "qel_aero/drag.hpp"
#include "qel_aero/error.hpp"
#include "qel_aero/fins.hpp"
#include "qel_aero/shock_expansion.hpp"
#include "qel_aero/table.hpp"
#include "qel_aero/tube_fins.hpp"
#include "qel_design/tree.hpp"
#include "qel_design/tree/layout.hpp"

namespace qel_aero::custom {
class DragModel;
}  // namespace qel_aero::custom

namespace qel_aero::model {

using drag::DragBreakdown;
using drag::DragConditions;
using error::AeroError;
using shock_expansion::BodySegment;
using shock_expansion::SegmentSlope;

struct Flow {
  double mach = 0;
  double angle_of_attack_rad = 0;  // between the body axis and the air velocity, 0 … π
  double roll_rad = 0;             // roll of the crossflow plane about the body axis

  // Mach finite in [0, 5), the angle of attack in [0, π], the roll angle finite; checked in
  // that order.
  std::expected<void, AeroError> validate() const;
  // Whether validate passes.
  bool valid() const {
    return mach >= 0.0 && mach < 5.0 && angle_of_attack_rad >= 0.0 &&
           angle_of_attack_rad <= std::numbers::pi && std::isfinite(roll_rad);
  }

  friend bool operator==(const Flow&, const Flow&) = default;
};

// One body component (nose cone, body tube or transition) of the main body or of a pod.
struct BodyAero {
  std::string id;
  double station_m = 0;
  body::BodyGeometry geometry;
  double area_step_m2 = 0;        // fore area less the aft area of the body ahead
  double normal_slope = 0;        // CNα, per radian
  double slope_moment_m = 0;      // CNα·xcp about the nose tip
  double planform_ratio = 0;      // planform area over the reference area
  double planform_station_m = 0;  // the planform centroid

  friend bool operator==(const BodyAero&, const BodyAero&) = default;
};

// What a fin set in a pod set keeps of its pods: their roll, and its fins' roll damping about
// the mean fin root offset from the rocket's axis plus and minus its spread.
struct PodFins {
  std::vector<double> pod_roll_rad;
  fins::FinRollTerms outer;
  fins::FinRollTerms inner;
  std::uint32_t fin_count = 0;  // over all pods

  friend bool operator==(const PodFins&, const PodFins&) = default;
};

struct FinSetAero {
  std::string id;
  fins::FinSetTerms terms;
  std::optional<PodFins> pod;  // absent on the main body
  double station_m = 0;        // the fins' root leading edge
};

// A pod set with at least one body component.
struct PodSetAero {
  std::string id;
  std::optional<double> form_factor;  // absent when the pod has no fineness
  std::vector<BodyAero> bodies;
  double offset_square_sum_m2 = 0;  // Σ over the pods of the squared distance from the axis
  double fineness = 0;
  double eta = 0;  // crossflow efficiency at the pod fineness; 0 without one
  std::uint32_t pod_count = 0;

  friend bool operator==(const PodSetAero&, const PodSetAero&) = default;
};

// Why the supersonic bodies fall back to slender-body theory alone.
struct SupersonicFallback {
  // A body that steps out from the one ahead and lifts.
  struct RadiusStep {
    std::string id;
    friend bool operator==(const RadiusStep&, const RadiusStep&) = default;
  };
  // A body longer than the wake of the boattail ahead of it shields.
  struct LongLip {
    std::string id;
    friend bool operator==(const LongLip&, const LongLip&) = default;
  };
  // A pointed tip steeper than 30°.
  struct SteepTip {
    friend bool operator==(const SteepTip&, const SteepTip&) = default;
  };
  struct Other {
    friend bool operator==(const Other&, const Other&) = default;
  };
  using Variant = std::variant<RadiusStep, LongLip, SteepTip, Other>;

  Variant value = Other{};

  friend bool operator==(const SupersonicFallback&, const SupersonicFallback&) = default;
};

// A boattail of the supersonic run: the run up to it with the boattail made a cylinder at its
// fore radius, whose last segment carries the boattail's correlation.
struct RunBoattail {
  std::vector<BodySegment> segments;
  double fore_radius_m = 0;
  double aft_radius_m = 0;
  double length_m = 0;
  friend bool operator==(const RunBoattail&, const RunBoattail&) = default;
};

// The conical flare that ends a supersonic run, with the run ahead of it.
struct RunFlare {
  std::vector<BodySegment> segments;
  std::size_t segment = 0;
  double fore_radius_m = 0;
  double aft_radius_m = 0;
  double length_m = 0;
  bool clipped = false;
  friend bool operator==(const RunFlare&, const RunFlare&) = default;
};

// Where a segment's centre of pressure must lie for the method's result to be believed.
struct PressureCentreBound {
  bool bounded = false;
  double fore_m = 0;
  double aft_m = 0;
};

// The contiguous run of main bodies from the nose that the shock-expansion method handles.
struct SupersonicRun {
  std::vector<BodySegment> segments;  // one per body, fore to aft
  std::vector<PressureCentreBound> bounds;
  std::vector<double> stations_m;
  std::vector<std::optional<RunBoattail>> boattails;
  std::optional<RunFlare> flare;
  double start_station_m = 0;
  std::size_t trailing = 0;  // bodies behind the run, in its boattails' wake, that it also covers
  double weight = 1;         // of the supersonic share

  // Every field equal, floats exactly; a bound's stations only where it is bounded.
  friend bool operator==(const SupersonicRun&, const SupersonicRun&);
};

// The shock-expansion shares of the covered bodies, tabulated over Mach numbers once.
class SupersonicBody {
 public:
  // None when the method fails for the run at Mach 4.7 or above.
  static std::optional<SupersonicBody> create(const SupersonicRun& run, double reference_area_m2);

  // The (CNα, CNα·xcp about the nose tip) of covered body `body` at a Mach number; none for a
  // body beyond the covered ones. Allocates nothing.
  std::optional<SegmentSlope> share(std::size_t body, double mach) const;

  // At the Mach numbers h/20, h = first_grid_index() … 100.
  const std::vector<std::vector<SegmentSlope>>& grid() const { return grid_; }
  const std::vector<bool>& station_flags() const { return station_flags_; }
  // At the start Mach, when it lies below the first grid Mach number.
  const std::optional<std::vector<SegmentSlope>>& edge_shares() const { return edge_shares_; }
  std::size_t covered_count() const { return covered_count_; }
  double start_mach() const { return start_mach_; }
  int first_grid_index() const { return first_grid_index_; }
  double weight() const { return weight_; }

 private:
  SupersonicBody() = default;

  std::vector<std::vector<SegmentSlope>> grid_;
  std::vector<bool> station_flags_;
  std::optional<std::vector<SegmentSlope>> edge_shares_;
  std::size_t covered_count_ = 0;
  double start_mach_ = 0;
  int first_grid_index_ = 0;
  double weight_ = 1;
};

// The shares of a run at one Mach number: one (CNα, moment about the nose tip) per covered
// body, or none where the method fails there.
std::optional<std::vector<SegmentSlope>> run_shares(const SupersonicRun& run, double mach,
                                                    double reference_area_m2);

// Whether a pointed body's tip is steeper than 30° (with a hair of slack for rounding).
bool steep_tip(const shock_expansion::ShockExpansionBody& body);

// A once-filled cell, shared by every copy of a model and by models whose runs are equal.
struct SupersonicSlot {
  std::once_flag once;
  std::atomic<bool> filled{false};  // lets the filled cell be read without the once-call
  std::optional<SupersonicBody> body;
};

struct NormalForceTerms {
  bool lift = false;        // the slope is not negligible against its parts
  double cp_station_m = 0;  // meaningful only with lift
  double normal_coefficient = 0;
  double normal_slope = 0;  // per radian
  double normal_moment_m = 0;
  double slope_moment_m = 0;  // per radian
  double side_coefficient = 0;
  double side_moment_m = 0;

  friend bool operator==(const NormalForceTerms&, const NormalForceTerms&) = default;
};

// The whole rocket's normal force with Σ |CNα| of its components, each taken alone.
struct NormalForceSpread {
  NormalForceTerms terms;
  double slope_magnitude_sum = 0;
};

struct ComponentNormalForce {
  std::string id;
  NormalForceTerms terms;
  friend bool operator==(const ComponentNormalForce&, const ComponentNormalForce&) = default;
};

struct RollCoefficients {
  double forcing = 0;  // per radian of cant
  double damping = 0;
  friend bool operator==(const RollCoefficients&, const RollCoefficients&) = default;
};

class ModelBuilder;

class AeroModel {
 public:
  // The model of a laid-out rocket; the first failure, named by the component or stage at fault.
  static std::expected<AeroModel, AeroError> create(const qel_design::tree::Layout& layout);

  // With the zero-lift drag multiplied by a factor (finite, not negative; 1 is no scaling).
  std::expected<AeroModel, AeroError> with_drag_scale(double factor) &&;
  // With the zero-lift drag from a drag table; a user drag model is dropped.
  AeroModel with_drag_table(table::DragTable table) &&;
  // With the zero-lift drag from a user drag model; a drag table is dropped.
  AeroModel with_shared_drag_model(std::shared_ptr<const custom::DragModel> model) &&;

  // Takes the other model's supersonic body slot when both runs and reference areas are equal;
  // whether it did.
  bool share_supersonic_table(const AeroModel& other);
  // The supersonic body, built on first use; null without a run or where it could not be built.
  const SupersonicBody* supersonic_body() const;
  // Whether the supersonic body slot has been filled (by this model or one sharing its slot).
  bool supersonic_body_built() const;
  // Why the shock-expansion method is not available; none when it is.
  std::optional<SupersonicFallback> supersonic_fallback() const;

  // ---- Queries: they allocate nothing but the list of `components`. ----

  std::expected<DragBreakdown, AeroError> drag(const Flow& flow, const DragConditions& conditions) const;
  std::expected<NormalForceTerms, AeroError> normal_force(const Flow& flow) const;
  // The same, and in the same pass the sum of |CNα| that component_normal_force would give
  // component by component.
  std::expected<NormalForceSpread, AeroError> normal_force_spread(const Flow& flow) const;
  std::expected<std::vector<ComponentNormalForce>, AeroError> components(const Flow& flow) const;
  // The main body's components, then every pod set's bodies, then the fin sets, then the
  // tube-fin sets.
  std::size_t component_count() const;
  std::size_t fin_set_start() const;
  std::expected<NormalForceTerms, AeroError> component_normal_force(std::size_t component,
                                                                    const Flow& flow) const;
  std::expected<double, AeroError> component_station_m(std::size_t component, double mach) const;
  // Whether component_normal_force takes every component at this flow (and component_station_m
  // at its Mach number): a valid flow, and with tube-fin sets a Mach number below 0.8.
  bool takes(const Flow& flow) const { return flow.valid() && (tube_fin_sets_.empty() || flow.mach < 0.8); }
  // The two per-component queries without their checks and error path, for the flight's
  // derivative, which asks them for every component at every evaluation: only for a component
  // below component_count() and a flow the model `takes`.
  NormalForceTerms component_normal_force_taken(std::size_t component, const Flow& flow) const;
  double component_station_m_taken(std::size_t component, double mach) const;
  std::expected<RollCoefficients, AeroError> roll(double mach) const;
  // Whether the normal force depends on the flow roll angle: some fin set has one or two fins.
  bool rolls() const;

  // ---- What the model holds ----

  const std::optional<table::DragTable>& drag_table() const { return drag_table_; }
  const std::shared_ptr<const custom::DragModel>& drag_model() const { return drag_model_; }
  double drag_scale() const { return drag_scale_; }
  const std::vector<BodyAero>& bodies() const { return bodies_; }
  const std::vector<PodSetAero>& pod_sets() const { return pod_sets_; }
  const std::vector<FinSetAero>& fin_sets() const { return fin_sets_; }
  const std::vector<tube_fins::TubeFinSetAero>& tube_fin_sets() const { return tube_fin_sets_; }
  const std::vector<drag::ComponentDragTerms>& drag_terms() const { return drag_terms_; }
  const std::optional<SupersonicRun>& supersonic_run() const { return run_; }
  double reference_area_m2() const { return reference_area_m2_; }
  double reference_diameter_m() const { return reference_diameter_m_; }
  double length_m() const { return length_m_; }
  double max_body_radius_m() const { return max_body_radius_m_; }
  double fineness_ratio() const { return fineness_ratio_; }
  double eta() const { return eta_; }

 private:
  friend class ModelBuilder;
  AeroModel() = default;

  struct Sums;
  // sin α, sin α/α and the main body's crossflow lift term at one flow.
  struct BodyLift {
    double sine = 0;
    double scale = 1;
    double main = 0;
  };
  struct PodBody {
    const PodSetAero* pod = nullptr;
    const BodyAero* body = nullptr;
  };

  const SupersonicBody* built_body() const;
  // CNα and CNα·xcp of main body j at Mach M, blended toward the supersonic share above 1.2.
  SegmentSlope body_potential(std::size_t j, double mach) const;
  PodBody pod_body(std::size_t index) const;
  std::expected<void, AeroError> check_tube_fin_mach(double mach) const;
  BodyLift body_lift(const Flow& flow) const;
  void add_component(Sums& sums, std::size_t component, const Flow& flow, const BodyLift& lift) const;
  double fin_set_station_m(const FinSetAero& set, double mach) const;

  std::optional<table::DragTable> drag_table_;
  SupersonicFallback fallback_;
  std::vector<BodyAero> bodies_;
  std::vector<PodSetAero> pod_sets_;
  std::vector<FinSetAero> fin_sets_;
  std::vector<tube_fins::TubeFinSetAero> tube_fin_sets_;
  std::vector<std::string> tube_fin_set_ids_;
  std::vector<drag::ComponentDragTerms> drag_terms_;
  std::optional<SupersonicRun> run_;
  std::shared_ptr<SupersonicSlot> slot_;
  double reference_area_m2_ = 0;
  double reference_diameter_m_ = 0;
  double length_m_ = 0;
  double max_body_radius_m_ = 0;
  double fineness_ratio_ = 0;
  double eta_ = 0;
  std::shared_ptr<const custom::DragModel> drag_model_;
  double drag_scale_ = 1.0;
  std::size_t pod_body_count_ = 0;
};

}  // namespace qel_aero::model
