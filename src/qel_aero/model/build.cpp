// Building the aerodynamic model from a layout: one walk over the placed components in layout
// order, then the afterbody coupling of each run of bodies, the drag overrides and the end of
// the supersonic run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel_aero/crossflow.hpp"
#include "qel_aero/model.hpp"
#include "qel_aero/model/internal.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel_aero::model {

namespace {

// Reused below to form the reference area π·d²/4 and the angles of fin roots spread around a pod.
constexpr double pi = std::numbers::pi;
// Counts land in std::uint32_t fields, so each count is checked to be strictly below 2³² before it
// is narrowed.
constexpr std::uint64_t count_limit = std::uint64_t{1} << 32;

using afterbody::BodyElement;
using drag::ComponentDragTerms;
using error::finite_non_negative;
using error::finite_positive;
using error::require;
using qel_design::tree::Layout;
using qel_design::tree::Part;
using qel_design::tree::PartKind;
using qel_design::tree::PlacedComponent;

// Lets any builder step return a refusal for a layout the model cannot represent straight from a
// QEL_TRY chain.
std::unexpected<AeroError> unmodelled(std::string text) {
  return std::unexpected(AeroError::unmodelled(std::move(text)));
}

// Only these three kinds become BodyAero entries and body drag terms; every other kind goes
// through the switch in ModelBuilder::component.
bool is_body(PartKind kind) {
  return kind == PartKind::NoseCone || kind == PartKind::BodyTube || kind == PartKind::Transition;
}

// The nearest ancestor that is a pod set. Parents stand before their children, so a walk longer
// than the list is a malformed layout and ends.
std::optional<std::size_t> pod_ancestor(const Layout& layout, std::size_t index) {
  const std::size_t n = layout.components.size();
  std::optional<std::size_t> at = layout.components[index].parent;
  // Both the index bound and the step bound end the walk with no pod, so a parent index out of
  // range or a cycle of parents cannot loop forever.
  for (std::size_t steps = 0; at && *at < n && steps < n; ++steps) {
    if (layout.components[*at].part.kind() == PartKind::PodSet) return at;
    at = layout.components[*at].parent;
  }
  return std::nullopt;
}

// A body component's geometry, with the profile and shape of a nose cone or transition.
struct BodyShape {
  body::BodyGeometry geometry;
  // Set only for a nose cone or transition; a body tube leaves both fields empty.
  std::optional<qel_design::shapes::Profile> profile;
  std::optional<qel_design::shapes::NoseShape> shape;
};

std::expected<BodyShape, AeroError> body_shape(const Part& part) {
  if (const auto* nose = part.as<qel_design::parts::NoseCone>()) {
    QEL_TRY(profile, nose->profile());
    QEL_TRY(geometry, body::BodyGeometry::from_profile(profile));
    return BodyShape{geometry, std::move(profile), nose->shape};
  }
  if (const auto* transition = part.as<qel_design::parts::Transition>()) {
    QEL_TRY(profile, transition->profile());
    QEL_TRY(geometry, body::BodyGeometry::from_profile(profile));
    return BodyShape{geometry, std::move(profile), transition->shape};
  }
  // Callers reach here only for is_body kinds, so anything not a nose cone or transition is a body
  // tube.
  const auto& tube = std::get<qel_design::parts::BodyTube>(part.value);
  const double length = tube.length_m;
  const double r = tube.outer_radius_m;
  QEL_TRY_VOID(require(finite_positive(length), "body length", length));
  QEL_TRY_VOID(require(finite_positive(r), "body radius", r));
  const double area = pi * (r * r);
  // A tube is a cylinder: equal fore and aft areas πr², volume πr²·L, planform 2r·L centred at
  // L/2; e.g. r = 0.05 m, L = 1 m gives areas ≈ 0.00785 m² and planform 0.1 m².
  return BodyShape{{length, area, area, length * pi * (r * r), 2.0 * r * length, length / 2.0, 0.0},
                   std::nullopt,
                   std::nullopt};
}

BodyAero body_aero(const PlacedComponent& component, const body::BodyGeometry& g, double area_step_m2,
                   double aref) {
  // Slender-body CNα: twice the area growth over the body plus twice the step up from the body
  // ahead, both over Aref; a cylinder flush with the body ahead gets 0, and a nose whose base area
  // equals Aref gets 2 per radian.
  const double slope = 2.0 * (g.aft_area_m2 - g.fore_area_m2) / aref + 2.0 * area_step_m2 / aref;
  // The moment term 2(A_aft·L − V)/Aref puts the body's own centre of pressure behind its station;
  // a cylinder adds nothing, while a cone with base area Aref has V = Aref·L/3, so CNα = 2, moment
  // = 2·station + 4L/3 and xcp = station + 2L/3.
  return BodyAero{component.id,
                  component.station_m,
                  g,
                  area_step_m2,
                  slope,
                  component.station_m * slope + 2.0 * (g.aft_area_m2 * g.length_m - g.volume_m3) / aref,
                  g.planform_area_m2 / aref,
                  component.station_m + g.planform_centroid_m};
}

// A pod set while the model is being built.
struct PodBuild {
  PodSetAero aero;
  // The pod set's position in motor_pod_sets_, copied onto each pod body's drag terms as
  // pod_place.
  std::optional<std::size_t> motor_slot;
  // Aft area of the pod's previous body, for the next body's step; empty until its first body.
  std::optional<double> previous_aft_area_m2;
  std::vector<BodyElement> elements;
};

// How many of a component's drag terms its own override stands for.
double multiplicity(const Part& part) {
  // The override is stated per fin, lug or button, so it is multiplied by the count the set's
  // single drag term stands for.
  if (const auto* f = part.as<qel_design::fins::FinSet>()) return static_cast<double>(f->count);
  if (const auto* l = part.as<qel_design::parts::LaunchLug>()) return static_cast<double>(l->count);
  if (const auto* b = part.as<qel_design::parts::RailButton>()) return static_cast<double>(b->count);
  return 1.0;
}

std::expected<void, AeroError> check_stated(double coefficient) {
  return require(finite_non_negative(coefficient), "stated drag coefficient", coefficient);
}

}  // namespace

// Writes straight into the model's private fields, so the layout and the model must outlive it;
// build may be called only once, since it appends to the model's vectors.
class ModelBuilder {
 public:
  // The supersonic run recorder is given the rocket length before any body is added.
  ModelBuilder(const Layout& layout, AeroModel& model) : layout_(layout), m_(model), run_(layout.length_m) {}

  std::expected<void, AeroError> build();

 private:
  std::expected<void, AeroError> component(std::size_t index);
  std::expected<void, AeroError> main_body(const PlacedComponent& c);
  std::expected<void, AeroError> pod_body(const PlacedComponent& c, std::size_t pod_set);
  std::expected<void, AeroError> fin_set(const PlacedComponent& c, const qel_design::fins::FinSet& set,
                                         std::optional<std::size_t> pod_set);
  std::expected<PodFins, AeroError> pod_fins(const fins::FinSetTerms& terms,
                                             const PlacedComponent& pod_set) const;
  std::expected<PodBuild, AeroError> pod_build(std::size_t index) const;
  std::expected<void, AeroError> apply_drag_overrides();

  const Layout& layout_;
  AeroModel& m_;
  RunRecorder run_;
  double form_factor_ = 1;
  std::vector<std::size_t> motor_pod_sets_;
  std::vector<PodBuild> pods_;
  std::vector<std::optional<std::size_t>> pod_of_component_;  // a pod set's build
  std::vector<BodyElement> main_elements_;
};

std::expected<void, AeroError> ModelBuilder::build() {
  const double dref = layout_.reference_diameter_m;
  // The reference diameter is checked first because every coefficient below, the fineness checks
  // included, divides by the reference area.
  QEL_TRY_VOID(require(finite_positive(dref), "reference diameter", dref));
  m_.reference_diameter_m_ = dref;
  m_.reference_area_m2_ = dref * (dref * pi / 4.0);
  const double length = layout_.length_m;
  QEL_TRY_VOID(require(finite_positive(length), "rocket length", length));
  m_.length_m_ = length;

  double rmax = 0.0;
  for (const PlacedComponent& c : layout_.components) {
    // Only top-level components count toward the largest radius; parts with no radius are skipped.
    if (c.parent) continue;
    QEL_TRY(radius, c.part.max_radius_m());
    // A radius that is not a number spoils the largest one, so that the check below refuses it.
    if (radius && !(*radius <= rmax) && !std::isnan(rmax)) rmax = *radius;
  }
  QEL_TRY_VOID(require(finite_positive(rmax), "maximum body radius", rmax));
  m_.max_body_radius_m_ = rmax;
  // Fineness and form factor must be set before the component walk, which uses form_factor_ for
  // every main-body drag term; e.g. L = 2 m and rmax = 0.05 m give fineness 20 and form factor
  // 1.025.
  const double fineness = length / (2.0 * rmax);
  QEL_TRY_VOID(require(finite_positive(fineness), "body fineness ratio", fineness));
  m_.fineness_ratio_ = fineness;
  form_factor_ = 1.0 + 0.5 / fineness;

  motor_pod_sets_ = layout_.motor_pod_sets();
  // A layout with more than four pod sets holding motors is refused.
  if (motor_pod_sets_.size() > 4) {
    return unmodelled("motor mounts in " + qel_text::number::integer(std::uint64_t{motor_pod_sets_.size()}) +
                      " pod sets; the drag tells apart the thrusting motors' areas of at most " +
                      qel_text::number::integer(4));
  }

  // Sized before the walk; a pod set's entry is filled when the walk reaches it, so its bodies,
  // which come later in layout order, can find their build.
  pod_of_component_.assign(layout_.components.size(), std::nullopt);
  for (std::size_t i = 0; i < layout_.components.size(); ++i) {
    auto handled = component(i);
    if (!handled)
      return std::unexpected(AeroError::context(layout_.components[i].id, std::move(handled).error()));
  }

  auto& terms = m_.drag_terms_;
  if (!main_elements_.empty()) {
    // The last main body's aft area becomes the base area of its drag term before the afterbody
    // coupling reads the elements.
    terms[main_elements_.back().terms_index].base_area_m2 = m_.bodies_.back().geometry.aft_area_m2;
  }
  QEL_TRY_VOID(afterbody::couple_afterbody(terms, main_elements_, m_.reference_area_m2_));
  for (PodBuild& pod : pods_) {
    if (!pod.elements.empty()) {
      terms[pod.elements.back().terms_index].base_area_m2 = pod.aero.bodies.back().geometry.aft_area_m2;
    }
    QEL_TRY_VOID(afterbody::couple_afterbody(terms, pod.elements, m_.reference_area_m2_));
    // A pod set with no body components is left out of pod_sets_, though its fins stay in
    // fin_sets_ and their terms stay in drag_terms_.
    if (!pod.aero.bodies.empty()) {
      m_.pod_body_count_ += pod.aero.bodies.size();
      m_.pod_sets_.push_back(std::move(pod.aero));
    }
  }
  QEL_TRY_VOID(apply_drag_overrides());

  // Yields either a run or the reason for falling back; exactly one of run_ and fallback_ is set
  // from it.
  auto finished = run_.finish(m_.bodies_, terms, main_elements_);
  if (auto* run = std::get_if<SupersonicRun>(&finished)) {
    m_.run_ = std::move(*run);
  } else {
    m_.fallback_ = std::get<SupersonicFallback>(std::move(finished));
  }
  m_.eta_ = crossflow::eta_low(fineness);
  // Each built model starts with its own empty slot; share_supersonic_table may later swap in
  // another model's.
  m_.slot_ = std::make_shared<SupersonicSlot>();
  return {};
}

std::expected<void, AeroError> ModelBuilder::component(std::size_t index) {
  const PlacedComponent& c = layout_.components[index];
  // Checked before routing, so every body, fin set and drag term is built from a finite station.
  QEL_TRY_VOID(require(std::isfinite(c.station_m), "component station", c.station_m));
  const std::optional<std::size_t> pod = pod_ancestor(layout_, index);
  const PartKind kind = c.part.kind();
  if (is_body(kind)) return pod ? pod_body(c, *pod) : main_body(c);

  // Marks where this component's drag terms start, so that the pod loop below touches only terms
  // this component added.
  const std::size_t terms_before = m_.drag_terms_.size();
  const double aref = m_.reference_area_m2_;
  const double length = m_.length_m_;
  auto& terms = m_.drag_terms_;
  switch (kind) {
    case PartKind::FinSet: {
      QEL_TRY_VOID(fin_set(c, std::get<qel_design::fins::FinSet>(c.part.value), pod));
      break;
    }
    case PartKind::TubeFinSet: {
      if (pod) return unmodelled("tube fins on a pod");
      const auto& set = std::get<qel_design::fins::TubeFinSet>(c.part.value);
      QEL_TRY(aero, tube_fins::TubeFinSetAero::create(c, set, aref));
      QEL_TRY(drag_terms, ComponentDragTerms::tube_fins(c, set, length, aref));
      m_.tube_fin_sets_.push_back(std::move(aero));
      m_.tube_fin_set_ids_.push_back(c.id);
      terms.push_back(std::move(drag_terms));
      break;
    }
    case PartKind::LaunchLug: {
      QEL_TRY(drag_terms, ComponentDragTerms::launch_lugs(
                              c, std::get<qel_design::parts::LaunchLug>(c.part.value), length, aref));
      terms.push_back(std::move(drag_terms));
      break;
    }
    case PartKind::RailButton: {
      QEL_TRY(drag_terms, ComponentDragTerms::rail_buttons(
                              c, std::get<qel_design::parts::RailButton>(c.part.value), length, aref));
      terms.push_back(std::move(drag_terms));
      break;
    }
    case PartKind::PodSet: {
      QEL_TRY(build, pod_build(index));
      // The motor slot is the pod set's position in motor_pod_sets_, so at most four slots exist
      // after the check in build.
      const auto slot = std::find(motor_pod_sets_.begin(), motor_pod_sets_.end(), index);
      if (slot != motor_pod_sets_.end()) {
        build.motor_slot = static_cast<std::size_t>(slot - motor_pod_sets_.begin());
      }
      // Index into pods_ before the push, i.e. the position the build is about to take.
      pod_of_component_[index] = pods_.size();
      pods_.push_back(std::move(build));
      break;
    }
    default:
      // Returns before the pod marking, so these components add no drag terms.
      return {};  // inner tubes, rings, masses and recovery parts have no aerodynamics
  }

  if (pod) {
    // Fin sets, lugs and buttons inside a pod take their own copy count and are flagged in_pod; a
    // pod set adds no terms, so the loop does nothing for it.
    const std::size_t copies = c.copies.size();
    QEL_TRY_VOID(require(copies < count_limit, "copies of a component", static_cast<double>(copies)));
    for (std::size_t t = terms_before; t < terms.size(); ++t) {
      terms[t].copies = static_cast<std::uint32_t>(copies);
      terms[t].in_pod = true;
    }
  }
  return {};
}

std::expected<void, AeroError> ModelBuilder::main_body(const PlacedComponent& c) {
  QEL_TRY(shape, body_shape(c.part));
  const body::BodyGeometry& g = shape.geometry;
  std::optional<double> previous;
  if (!m_.bodies_.empty()) previous = m_.bodies_.back().geometry.aft_area_m2;
  // The first main body has no step; a tube behind a nose whose aft area matches its own gets step
  // 0.
  const double step = previous ? g.fore_area_m2 - *previous : 0.0;
  QEL_TRY(terms, ComponentDragTerms::body(c, g, shape.shape, previous, form_factor_, m_.length_m_,
                                          m_.reference_area_m2_));
  // Records the index the drag term is about to take, before it is pushed.
  main_elements_.push_back({m_.drag_terms_.size(), g});
  m_.drag_terms_.push_back(std::move(terms));
  const BodyAero aero = body_aero(c, g, step, m_.reference_area_m2_);
  // The run recorder sees each main body in layout order, with its part and profile.
  run_.add(c.part, aero, shape.profile);
  m_.bodies_.push_back(aero);
  return {};
}

std::expected<void, AeroError> ModelBuilder::pod_body(const PlacedComponent& c, std::size_t pod_set) {
  // A pod body whose pod set has not been walked yet is a malformed layout.
  if (!pod_of_component_[pod_set]) {
    return std::unexpected(AeroError::layout("a pod's body component before its pod set"));
  }
  PodBuild& pod = pods_[*pod_of_component_[pod_set]];
  if (const auto* tube = c.part.as<qel_design::parts::BodyTube>(); tube && tube->length_m == 0.0) {
    // A zero-length, zero-radius tube is skipped entirely and adds no terms or bodies.
    if (tube->outer_radius_m == 0.0) return {};  // nothing there
    return unmodelled(
        "a pod's tube of no length with a radius: a flat disc, which the drag buildup has no term for");
  }
  QEL_TRY(shape, body_shape(c.part));
  // A pod body needs the pod's form factor, which pod_build leaves empty when the pod has no
  // usable fineness.
  if (!pod.aero.form_factor) return std::unexpected(AeroError::domain("pod fineness", pod.aero.fineness));
  const body::BodyGeometry& g = shape.geometry;
  const double step = pod.previous_aft_area_m2 ? g.fore_area_m2 - *pod.previous_aft_area_m2 : 0.0;
  QEL_TRY(terms, ComponentDragTerms::body(c, g, shape.shape, pod.previous_aft_area_m2, *pod.aero.form_factor,
                                          m_.length_m_, m_.reference_area_m2_));
  // One term stands for the body on every pod of the set.
  terms.copies = pod.aero.pod_count;
  terms.in_pod = true;
  terms.pod_place = pod.motor_slot;
  pod.elements.push_back({m_.drag_terms_.size(), g});
  m_.drag_terms_.push_back(std::move(terms));
  pod.previous_aft_area_m2 = g.aft_area_m2;
  pod.aero.bodies.push_back(body_aero(c, g, step, m_.reference_area_m2_));
  return {};
}

std::expected<void, AeroError> ModelBuilder::fin_set(const PlacedComponent& c,
                                                     const qel_design::fins::FinSet& set,
                                                     std::optional<std::size_t> pod_set) {
  QEL_TRY(terms,
          fins::FinSetTerms::create(set, c.body_radius_m, m_.reference_area_m2_, m_.reference_diameter_m_));
  std::optional<PodFins> pod;
  if (pod_set) {
    // Fins in a pod also take their roll damping about the rocket's axis from the pod set's
    // copies.
    QEL_TRY(pod_terms, pod_fins(terms, layout_.components[*pod_set]));
    pod = std::move(pod_terms);
  }
  QEL_TRY(drag_terms,
          ComponentDragTerms::fins(c, set, terms.fin.geometry(), m_.length_m_, m_.reference_area_m2_));
  m_.drag_terms_.push_back(std::move(drag_terms));
  m_.fin_sets_.push_back(FinSetAero{c.id, std::move(terms), std::move(pod), c.station_m});
  return {};
}

std::expected<PodFins, AeroError> ModelBuilder::pod_fins(const fins::FinSetTerms& terms,
                                                         const PlacedComponent& pod_set) const {
  // Only uncanted fins are taken in a pod; any nonzero cant is refused.
  if (terms.cant_rad != 0.0) {
    return unmodelled("cant on a pod's fins, whose roll forcing about the rocket's axis isn't modeled");
  }
  QEL_TRY(pods, pod_set.contents_copies());
  const std::uint32_t n = terms.count;
  // Multiplied in 64 bits so that the product of pods and fins per pod cannot wrap before the
  // limit check.
  const std::uint64_t total = std::uint64_t{pods.size()} * n;
  QEL_TRY_VOID(require(total < count_limit, "fins over a pod set's pods", static_cast<double>(total)));

  // Each fin root's distance from the rocket's axis, as the pod's offset turns it.
  const auto each_root = [&](auto&& visit) {
    for (const auto& p : pods) {
      for (std::uint32_t k = 0; k < n; ++k) {
        const double angle =
            p.roll_rad + terms.base_angle_rad + 2.0 * pi * static_cast<double>(k) / static_cast<double>(n);
        // Each root sits at the fin set's body radius plus the pod offset projected on the fin's
        // direction; one pod at x = 0.2 m with four fins on a 0.03 m body gives 0.23, 0.03, −0.17
        // and 0.03.
        visit(terms.body_radius_m + p.x_m * std::cos(angle) + p.y_m * std::sin(angle));
      }
    }
  };
  double mean = 0.0, spread = 0.0;
  // Two passes: the mean first, then the population spread about it; the four roots above give
  // mean 0.03 and spread √0.02 ≈ 0.141. With no fins, both stay 0.
  if (total > 0) {
    double sum = 0.0;
    each_root([&](double rho) { sum += rho; });
    mean = sum / static_cast<double>(total);
    double squares = 0.0;
    each_root([&](double rho) { squares += (rho - mean) * (rho - mean); });
    spread = std::sqrt(squares / static_cast<double>(total));
  }
  PodFins out;
  for (const auto& p : pods) out.pod_roll_rad.push_back(p.roll_rad);
  // Damping is taken about radii one spread outside and inside the mean, 0.171 and −0.111 m in the
  // example.
  QEL_TRY(outer, terms.fin.roll_terms_about(mean + spread, m_.reference_diameter_m_));
  QEL_TRY(inner, terms.fin.roll_terms_about(mean - spread, m_.reference_diameter_m_));
  out.outer = outer;
  out.inner = inner;
  out.fin_count = static_cast<std::uint32_t>(total);
  return out;
}

std::expected<PodBuild, AeroError> ModelBuilder::pod_build(std::size_t index) const {
  const PlacedComponent& c = layout_.components[index];
  QEL_TRY(pods, c.contents_copies());
  PodBuild build;
  build.aero.id = c.id;
  // Σ(x² + y²) over the pods, each pod's squared distance from the rocket's axis.
  for (const auto& p : pods) build.aero.offset_square_sum_m2 += p.x_m * p.x_m + p.y_m * p.y_m;

  double radius = 0.0;
  // The pod's radius is the largest of its direct children only.
  for (const PlacedComponent& child : layout_.components) {
    if (child.parent != index) continue;
    QEL_TRY(r, child.part.max_radius_m());
    if (r && *r > radius) radius = *r;
  }
  // Fineness is taken only when both radius and length are positive; an infinite one is refused,
  // and any other non-positive or non-finite value leaves form_factor empty, so a body in this pod
  // fails in pod_body.
  if (radius > 0.0 && c.length_m > 0.0) {
    const double fineness = c.length_m / (2.0 * radius);
    QEL_TRY_VOID(require(!std::isinf(fineness), "body fineness ratio", fineness));
    if (finite_positive(fineness)) {
      build.aero.fineness = fineness;
      build.aero.form_factor = 1.0 + 0.5 / fineness;
      build.aero.eta = crossflow::eta_low(fineness);
    }
  }
  QEL_TRY_VOID(require(pods.size() < count_limit, "pods in a pod set", static_cast<double>(pods.size())));
  build.aero.pod_count = static_cast<std::uint32_t>(pods.size());
  return build;
}

std::expected<void, AeroError> ModelBuilder::apply_drag_overrides() {
  const auto& stages = layout_.stages;
  const auto& components = layout_.components;
  const std::size_t n = components.size();

  // Stage overrides are checked before any component so that a stage's fault is reported with the
  // stage's id.
  for (std::size_t s = 0; s < stages.size(); ++s) {
    const auto& stage = stages[s];
    if (!stage.drag_override) continue;
    const auto checked = [&]() -> std::expected<void, AeroError> {
      QEL_TRY_VOID(check_stated(stage.drag_override->coefficient));
      // A stage that hangs on a carrier stage may not state its drag, nor may a stage with
      // children that carries one.
      if (stage.carrier_stage) return unmodelled("a drag override on a parallel stage");
      const bool carries = std::any_of(stages.begin(), stages.end(),
                                       [&](const auto& other) { return other.carrier_stage == s; });
      if (stage.drag_override->include_children && carries) {
        return unmodelled("a drag override covering a stage a parallel stage hangs on");
      }
      return {};
    }();
    if (!checked) return std::unexpected(AeroError::context(stage.id, checked.error()));
  }

  // Whether each component is covered by an override above it, or has its own.
  std::vector<char> covered(n, 0), own(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const PlacedComponent& c = components[i];
    // A component is covered by its own stage's override or by an ancestor's that includes
    // children; the ancestor walk is bounded like pod_ancestor.
    bool cover = c.stage < stages.size() && stages[c.stage].drag_override &&
                 stages[c.stage].drag_override->include_children;
    std::optional<std::size_t> at = c.parent;
    for (std::size_t steps = 0; !cover && at && *at < n && steps < n; ++steps) {
      const auto& above = components[*at].drag_override;
      cover = above && above->include_children;
      at = components[*at].parent;
    }
    covered[i] = cover;
    own[i] = c.drag_override.has_value();
    const auto checked = [&]() -> std::expected<void, AeroError> {
      if (c.drag_override) {
        QEL_TRY_VOID(check_stated(c.drag_override->coefficient));
      }
      // No override may stand on or cover a pod set or anything inside a pod.
      if (pod_ancestor(layout_, i) || c.part.kind() == PartKind::PodSet) {
        if (own[i]) return unmodelled("a drag override on a pod set or in a pod");
        if (cover) return unmodelled("a drag override covering a pod set");
      }
      if (own[i] && c.part.kind() == PartKind::TubeFinSet)
        return unmodelled("a drag override on a tube fin set");
      return {};
    }();
    if (!checked) return std::unexpected(AeroError::context(c.id, checked.error()));
  }

  auto& terms = m_.drag_terms_;
  std::vector<char> replaced(terms.size(), 0);
  for (std::size_t t = 0; t < terms.size(); ++t) {
    // Terms are matched to components by id; a term no component owns is left alone.
    const auto [i, found] = layout_.find(terms[t].id);
    if (found == nullptr) continue;
    // A covered component contributes 0, since the covering statement stands for it; covering
    // takes precedence over the component's own override.
    if (covered[i]) {
      terms[t].stated_coefficient = 0.0;
    } else if (own[i]) {
      terms[t].stated_coefficient = found->drag_override->coefficient * multiplicity(found->part);
    } else {
      continue;
    }
    replaced[t] = 1;
  }
  // The step down behind a body of stated drag is in that statement already.
  for (std::size_t e = 0; e + 1 < main_elements_.size(); ++e) {
    if (!replaced[main_elements_[e].terms_index]) continue;
    ComponentDragTerms& next = terms[main_elements_[e + 1].terms_index];
    next.base_coefficient_ratio -= next.step_ratio;
    next.step_ratio = 0.0;
  }
  // Each stage override adds one term, carrying only the stage id and the stated coefficient.
  for (const auto& stage : stages) {
    if (!stage.drag_override) continue;
    ComponentDragTerms stated;
    stated.id = stage.id;
    stated.stated_coefficient = stage.drag_override->coefficient;
    terms.push_back(std::move(stated));
  }
  return {};
}

std::expected<AeroModel, AeroError> AeroModel::create(const Layout& layout) {
  AeroModel model;
  ModelBuilder builder(layout, model);
  // On failure the half-built model is discarded and only the error is returned.
  QEL_TRY_VOID(builder.build());
  return model;
}

}  // namespace qel_aero::model
