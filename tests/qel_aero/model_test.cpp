/*
 * Tests for AeroModel: how it checks a Flow, which layouts it refuses to build, the terms it
 * builds for fins, pods and drag overrides, the builder calls that swap drag sources, and the
 * normal-force, drag and roll queries. Each test builds a rocket with the support helpers below
 * and passes it to model_of, which throws on any layout or build error, so a failed build fails
 * that test. Most checks compare exact numbers or exact error text. A change to a message, a Mach
 * limit or the order of components breaks these tests on purpose.
 */
#include "qel_aero/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model_support.hpp"
#include "qel_aero/custom.hpp"
#include "qel_core/interp.hpp"
#include "support/design.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"
#include "support/rockets.hpp"

namespace qel_aero::model {
namespace {

namespace design = qel_design;
using design::tree::Component;
using design::tree::Layout;
using design::tree::Position;
using design::tree::Rocket;
using support::component;
using support::error_of;
using support::nose;
using support::pod_set;
using support::rocket;
using support::stage;
using support::trapezoidal_fins;
using support::tube;
using test_support::laid_out;
using test_support::model_of;
using test_support::placed;

// Used to turn degrees into radians, to set angles of attack and roll, and to build areas such as
// π·r².
constexpr double pi = std::numbers::pi;
using support::inf;
using support::quiet_nan;

// ---- Flow ----

TEST(Flow, Validate) {
  // One Flow, the error it must raise (empty when the flow is valid), and that error's exact text.
  struct Case {
    Flow flow;
    std::optional<AeroError> error;  // none: valid
    std::string text;
  };
  // The cases mark the limits. Mach lies in [0, 5), so 5 is refused and −0.0 passes. Angle of
  // attack must be in [0, π], so π passes and π + 1e-12 does not. Roll only has to be finite, so
  // −7 passes. The checks run in the order Mach, then angle, then roll: an all-NaN flow reports
  // Mach, and {1, NaN, inf} reports the angle.
  const Case cases[] = {
      {{0, 0, 0}, std::nullopt, ""},
      {{-0.0, 0, 0}, std::nullopt, ""},
      {{4.999, std::numbers::pi, -7.0}, std::nullopt, ""},
      {{5, 0, 0},
       AeroError::mach_range(5, "the normal force", 5),
       "Mach 5 is outside the normal force's range [0, 5)"},
      {{-0.1, 0, 0},
       AeroError::mach_range(-0.1, "the normal force", 5),
       "Mach -0.1 is outside the normal force's range [0, 5)"},
      {{inf, 0, 0},
       AeroError::mach_range(inf, "the normal force", 5),
       "Mach inf is outside the normal force's range [0, 5)"},
      {{quiet_nan, quiet_nan, quiet_nan},
       AeroError::mach_range(quiet_nan, "the normal force", 5),
       "Mach NaN is outside the normal force's range [0, 5)"},
      {{1, -0.25, 0},
       AeroError::domain("angle of attack", -0.25),
       "angle of attack is outside its domain: -0.25"},
      {{1, quiet_nan, inf},
       AeroError::domain("angle of attack", quiet_nan),
       "angle of attack is outside its domain: NaN"},
      {{1, std::numbers::pi + 1e-12, 0},
       AeroError::domain("angle of attack", std::numbers::pi + 1e-12),
       "angle of attack is outside its domain: 3.141592653590793"},
      {{1, 0.1, inf},
       AeroError::domain("flow roll angle", inf),
       "flow roll angle is outside its domain: inf"},
      {{1, 0.1, -inf},
       AeroError::domain("flow roll angle", -inf),
       "flow roll angle is outside its domain: -inf"},
  };
  // A valid case only needs a value. An invalid one must match both its text and its error kind.
  for (const auto& c : cases) {
    const auto result = c.flow.validate();
    if (!c.error) {
      EXPECT_TRUE(result.has_value()) << c.flow.mach;
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().to_string(), c.text);
    // NaN fields make the values unequal; the kind still must match.
    EXPECT_EQ(result.error().variant().index(), c.error->variant().index()) << c.text;
  }
}

// ---- Rockets ----

design::fins::TubeFinSet tube_fin_set() {
  // Six tube fins, 0.1 long with an outer radius of 0.02. The model answers for tube fins only
  // below Mach 0.8, which the refusal tests below depend on.
  design::fins::TubeFinSet t;
  t.count = 6;
  t.length_m = 0.1;
  t.outer_radius_m = 0.02;
  t.thickness_m = 0.001;
  return t;
}

// Trapezoidal fins with fixed shape and thickness; only the count changes. The tests use 2, 3, 4,
// 8 and 9 fins.
design::fins::FinSet fins_of(std::uint32_t count) {
  return trapezoidal_fins(count, {0.1, 0.05, 0.06, 0.04}, 0.003);
}

// A nose and a body tube of radius 0.04 holding `children`.
Rocket nose_and_body(std::vector<Component> children, double body_length_m = 0.6) {
  // The nose is components[0] and the body components[1]. The tests reach a child through
  // stages[0].components[1].children[i].
  return rocket(
      {stage("s", {component("nose", nose(0.2, 0.04)),
                   component("body", tube(body_length_m, 0.04), std::nullopt, std::move(children))})});
}

// `count` pods of a short nose and a tube, each tube holding `children`.
Component pods(std::string id, std::uint32_t count, std::vector<Component> children = {}) {
  // A pod set 0.07 from the axis, each pod a 0.06 nose and a 0.25 tube of radius 0.02. Its
  // children go inside the pod tube, which is therefore the pod set's children[1].
  return component(id, pod_set(count, 0.07), Position::Middle{0.0},
                   {component(id + "_nose", nose(0.06, 0.02)),
                    component(id + "_tube", tube(0.25, 0.02), std::nullopt, std::move(children))});
}

// A motor tube in a pod's body tube.
Component motor_tube(std::string id) {
  // Marking the tube as a motor mount turns its pod set into a motor pod set. Each such set takes
  // one slot, and the model refuses more than 4.
  Component c = component(std::move(id), support::inner(0.1, 0.015), Position::Bottom{0.0});
  c.motor_mount = design::config::MotorMount{};
  return c;
}

// ---- Building ----

TEST(AeroModelBuild, Refusals) {
  // Each case holds a factory, so the layout is built and edited only when the case runs. A build
  // error then belongs to that case.
  struct Case {
    std::string name;
    std::function<Layout()> layout;
    std::string text;
  };
  // Lays out the rocket, then edits the Layout. This lets a case set fields such as reference
  // diameter, length or station straight on the Layout that AeroModel::create checks.
  const auto edited = [](Rocket r, std::function<void(Layout&)> edit) {
    return [r = std::move(r), edit = std::move(edit)] {
      Layout l = laid_out(r);
      edit(l);
      return l;
    };
  };
  // Nose, body and four fins at the body's bottom: the base for the numeric domain cases.
  const Rocket plain = nose_and_body({component("fins", fins_of(4), Position::Bottom{0.0})});
  Rocket override_pods = nose_and_body({pods("pods", 2)});
  // The true flag means the override covers the component's children, as the drag-override test
  // below shows. Over a stage holding pods, that is refused.
  override_pods.stages[0].drag_override = design::tree::DragOverride{0.3, true};
  Rocket override_in_pod = nose_and_body({pods("pods", 2)});
  // components[1] is the body, its children[0] the pod set, and that set's children[1] the pod
  // tube.
  override_in_pod.stages[0].components[1].children[0].children[1].drag_override =
      design::tree::DragOverride{0.1};
  Rocket override_on_pods = nose_and_body({pods("pods", 2)});
  override_on_pods.stages[0].components[1].children[0].drag_override = design::tree::DragOverride{0.1};
  Rocket override_tube_fins = nose_and_body({component("tubes", tube_fin_set(), Position::Bottom{0.0})});
  override_tube_fins.stages[0].components[1].children[0].drag_override = design::tree::DragOverride{0.1};
  Rocket override_negative = plain;
  override_negative.stages[0].drag_override = design::tree::DragOverride{-1.0};
  // In this rocket stages[1] is the parallel stage named "booster". In the next rocket stages[0]
  // is "sustainer", the stage it hangs on, as the error texts show.
  Rocket override_parallel = support::rockets::two_stage_with_parallel_booster();
  override_parallel.stages[1].drag_override = design::tree::DragOverride{0.2};
  Rocket override_carrier = support::rockets::two_stage_with_parallel_booster();
  override_carrier.stages[0].drag_override = design::tree::DragOverride{0.2, true};
  // Five pod sets, each with a motor mount: one more than the four motor areas the drag can tell
  // apart.
  std::vector<Component> five_motor_pods;
  for (int i = 0; i < 5; ++i) {
    const std::string id = "p" + std::to_string(i);
    five_motor_pods.push_back(pods(id, 2, {motor_tube(id + "_mmt")}));
  }
  // Cant is allowed on the main body's fins (see RollAndSideForce) but refused on a pod's fins.
  Component canted = component("pod_fins", fins_of(3), Position::Bottom{0.0});
  std::get<design::fins::FinSet>(canted.part.value).cant_rad = 0.01;

  // Notable cases: with every component erased the maximum radius is 0; a length of 1e308 over a
  // small diameter overflows the fineness ratio to inf; 1 to 8 fins have a normal-force model, so
  // 9 are refused.
  const Case cases[] = {
      {"reference diameter", edited(plain, [](Layout& l) { l.reference_diameter_m = 0.0; }),
       "reference diameter is outside its domain: 0"},
      {"rocket length", edited(plain, [](Layout& l) { l.length_m = quiet_nan; }),
       "rocket length is outside its domain: NaN"},
      {"maximum radius",
       edited(plain, [](Layout& l) { l.components.erase(l.components.begin(), l.components.end()); }),
       "maximum body radius is outside its domain: 0"},
      {"fineness", edited(plain, [](Layout& l) { l.length_m = 1e308; }),
       "body fineness ratio is outside its domain: inf"},
      {"station", edited(plain, [](Layout& l) { placed(l, "fins").station_m = inf; }),
       "fins: component station is outside its domain: inf"},
      {"main tube of no length",
       edited(
           plain,
           [](Layout& l) { std::get<design::parts::BodyTube>(placed(l, "body").part.value).length_m = 0; }),
       "body: body length is outside its domain: 0"},
      {"nine fins",
       edited(nose_and_body({component("fins", fins_of(9), Position::Bottom{0.0})}), [](Layout&) {}),
       "fins: fin count (1 to 8 have a normal-force model) is outside its domain: 9"},
      {"five motor pod sets", edited(nose_and_body(five_motor_pods, 1.5), [](Layout&) {}),
       "no aerodynamic model: motor mounts in 5 pod sets; the drag tells apart the thrusting motors' areas "
       "of at "
       "most 4"},
      {"tube fins on a pod",
       edited(nose_and_body({pods("pods", 2, {component("tubes", tube_fin_set(), Position::Bottom{0.0})})}),
              [](Layout&) {}),
       "tubes: no aerodynamic model: tube fins on a pod"},
      {"flat disc in a pod",
       edited(nose_and_body({pods("pods", 2)}),
              [](Layout& l) {
                // A pod tube with no length but a radius is refused as a flat disc. PodSets below
                // shows that zero length with zero radius is skipped instead.
                std::get<design::parts::BodyTube>(placed(l, "pods_tube").part.value).length_m = 0;
              }),
       "pods_tube: no aerodynamic model: a pod's tube of no length with a radius: a flat disc, which the "
       "drag "
       "buildup has no term for"},
      {"pod body before its pod set",
       edited(nose_and_body({pods("pods", 2)}),
              [](Layout& l) {
                // Copies the pod set to the end as "late" and moves the pod nose under that copy.
                // The nose now comes before its pod set in layout order, which the builder rejects
                // as inconsistent.
                l.components.push_back(l.components[l.find("pods").first]);
                l.components.back().id = "late";
                placed(l, "pods_nose").parent = l.components.size() - 1;
              }),
       "pods_nose: inconsistent layout: a pod's body component before its pod set"},
      {"pod without fineness",
       edited(nose_and_body({pods("pods", 2)}), [](Layout& l) { placed(l, "pods").length_m = 0; }),
       "pods_nose: pod fineness is outside its domain: 0"},
      {"cant on pod fins", edited(nose_and_body({pods("pods", 2, {canted})}), [](Layout&) {}),
       "pod_fins: no aerodynamic model: cant on a pod's fins, whose roll forcing about the rocket's axis "
       "isn't "
       "modeled"},
      {"negative stated drag", edited(override_negative, [](Layout&) {}),
       "s: stated drag coefficient is outside its domain: -1"},
      {"override on a parallel stage", edited(override_parallel, [](Layout&) {}),
       "booster: no aerodynamic model: a drag override on a parallel stage"},
      {"override over a carrier stage", edited(override_carrier, [](Layout&) {}),
       "sustainer: no aerodynamic model: a drag override covering a stage a parallel stage hangs on"},
      {"stage override covering pods", edited(override_pods, [](Layout&) {}),
       "pods: no aerodynamic model: a drag override covering a pod set"},
      {"override in a pod", edited(override_in_pod, [](Layout&) {}),
       "pods_tube: no aerodynamic model: a drag override on a pod set or in a pod"},
      {"override on a pod set", edited(override_on_pods, [](Layout&) {}),
       "pods: no aerodynamic model: a drag override on a pod set or in a pod"},
      {"override on tube fins", edited(override_tube_fins, [](Layout&) {}),
       "tubes: no aerodynamic model: a drag override on a tube fin set"},
  };
  // error_of gives the error's text, or "accepted" when a value came back.
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(AeroModel::create(c.layout())), c.text) << c.name;
  }
}

// Eight fins get a count factor of exactly 0.81.
TEST(AeroModelBuild, FinCountFactor) {
  const AeroModel m = model_of(nose_and_body({component("fins", fins_of(8), Position::Bottom{0.0})}));
  ASSERT_EQ(m.fin_sets().size(), 1u);
  EXPECT_EQ(m.fin_sets()[0].terms.count_factor, 0.81);
}

TEST(AeroModelBuild, PodSets) {
  Component fins = component("pod_fins", fins_of(3), Position::Bottom{0.0});
  Component lugs = component("pod_lugs", support::launch_lug(0.05, 0.005, 0.001, 2), Position::Top{0.0});
  // Laid out once and reused below for the variant whose pod tube is flat.
  const Layout with_body = laid_out(nose_and_body({pods("pods", 3, {fins, lugs})}));
  const AeroModel m = model_of(with_body);
  ASSERT_EQ(m.pod_sets().size(), 1u);
  const PodSetAero& p = m.pod_sets()[0];
  EXPECT_EQ(p.pod_count, 3u);
  ASSERT_EQ(p.bodies.size(), 2u);
  // Three pods at 0.07 m each: 3 · 0.0049 = 0.0147 m².
  EXPECT_NEAR(p.offset_square_sum_m2, 3 * 0.07 * 0.07, 1e-15);
  // The pod is 0.06 + 0.25 = 0.31 long over a diameter of 0.04, so the fineness is 7.75 and the
  // form factor 1 + 0.5/7.75 ≈ 1.0645.
  EXPECT_EQ(p.fineness, 0.31 / (2 * 0.02));
  EXPECT_EQ(p.form_factor, 1.0 + 0.5 / p.fineness);
  // The components are nose, body, pod nose, pod tube and pod fins. The lugs appear only among the
  // drag terms. Fin sets follow the four bodies, so they start at index 4.
  EXPECT_EQ(m.component_count(), 2u + 2u + 1u);
  EXPECT_EQ(m.fin_set_start(), 4u);
  ASSERT_TRUE(m.fin_sets()[0].pod);
  // Three fins per pod times three pods gives 9 fins, with one roll angle per pod.
  EXPECT_EQ(m.fin_sets()[0].pod->fin_count, 9u);
  EXPECT_EQ(m.fin_sets()[0].pod->pod_roll_rad.size(), 3u);
  // The pod tube's aft end is its base; the pods' bodies carry three copies.
  for (const auto& t : m.drag_terms()) {
    if (t.id == "pods_tube" || t.id == "pods_nose" || t.id == "pod_fins" || t.id == "pod_lugs") {
      EXPECT_EQ(t.copies, 3u) << t.id;
      EXPECT_TRUE(t.in_pod) << t.id;
    }
    if (t.id == "pods_tube") {
      // The pod tube's base is its full cross-section: π · 0.02² ≈ 0.00126 m².
      EXPECT_EQ(t.base_area_m2, pi * (0.02 * 0.02));
    }
  }

  // A pod whose tube has no length and no radius: the tube is skipped, so there is no pod body,
  // but its fins and lugs still stand once per pod.
  Layout flat = with_body;
  // Removes the pod nose, which sits just after the pod set. Any parent index past the pod set's
  // index then points one slot too far, so it is shifted down.
  flat.components.erase(flat.components.begin() + static_cast<std::ptrdiff_t>(flat.find("pods_nose").first));
  for (auto& c : flat.components) {
    if (c.parent && *c.parent > flat.find("pods").first) --*c.parent;
  }
  // Zero length and zero radius together make the builder skip the tube without an error, unlike
  // the flat-disc refusal.
  auto& pod_tube = std::get<design::parts::BodyTube>(placed(flat, "pods_tube").part.value);
  pod_tube.length_m = 0;
  pod_tube.outer_radius_m = 0;
  const AeroModel bare = model_of(flat);
  EXPECT_TRUE(bare.pod_sets().empty());
  // Nose, body and pod fins. With no pod body there is no pod set, yet the fins keep one copy per
  // pod.
  EXPECT_EQ(bare.component_count(), 3u);
  std::vector<std::string> ids;
  for (const auto& t : bare.drag_terms()) {
    ids.push_back(t.id);
    if (t.id == "pod_fins" || t.id == "pod_lugs") {
      EXPECT_EQ(t.copies, 3u);
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"nose", "body", "pod_fins", "pod_lugs"}));
}

// Motor pod sets take slots in layout order: b gets 0 and c gets 1. Pod a has no motor and gets no
// slot.
TEST(AeroModelBuild, MotorPodSetsTakeTheirSlots) {
  const AeroModel m = model_of(nose_and_body(
      {pods("a", 2), pods("b", 2, {motor_tube("b_mmt")}), pods("c", 2, {motor_tube("c_mmt")})}, 1.2));
  for (const auto& t : m.drag_terms()) {
    // Pod ids are one letter, so "x_..." marks pod x. "nose" and "body" have no '_' in second
    // place and map to no pod.
    const char pod = t.id[1] == '_' ? t.id[0] : ' ';
    const std::optional<std::size_t> place = pod == 'b'   ? std::optional<std::size_t>(0)
                                             : pod == 'c' ? std::optional<std::size_t>(1)
                                                          : std::nullopt;
    EXPECT_EQ(t.pod_place, place) << t.id;
  }
}

TEST(AeroModelBuild, DragOverrides) {
  const drag::DragConditions still{};
  // Drag at Mach 0.3, zero angle, with default conditions.
  const auto stated = [&](const AeroModel& m) { return m.drag({0.3, 0, 0}, still).value(); };
  // Returns a copy of the drag terms with this id, and throws if there are none so the test fails
  // plainly.
  const auto terms_of = [](const AeroModel& m, std::string_view id) {
    for (const auto& t : m.drag_terms()) {
      if (t.id == id) return t;
    }
    throw std::runtime_error("no drag terms for " + std::string(id));
  };

  // A fin set's own statement stands for each fin; a body's for itself.
  Rocket r = nose_and_body({component("fins", fins_of(3), Position::Bottom{0.0})});
  r.stages[0].components[1].children[0].drag_override = design::tree::DragOverride{0.05};
  r.stages[0].components[0].drag_override = design::tree::DragOverride{0.2};
  AeroModel m = model_of(r);
  // An override of 0.05 on the fin set counts once per fin: 3 · 0.05 = 0.15.
  EXPECT_EQ(terms_of(m, "fins").stated_coefficient, 0.05 * 3);
  EXPECT_EQ(terms_of(m, "nose").stated_coefficient, 0.2);
  EXPECT_FALSE(terms_of(m, "body").stated_coefficient);

  // A body's statement that includes its children covers them with nothing of their own.
  r.stages[0].components[1].drag_override = design::tree::DragOverride{0.4, true};
  m = model_of(r);
  EXPECT_EQ(terms_of(m, "body").stated_coefficient, 0.4);
  // The covered fins keep a term, but with a stated coefficient of 0.0 rather than none. Their own
  // modeled drag is therefore not added.
  EXPECT_EQ(terms_of(m, "fins").stated_coefficient, 0.0);

  // A stage's statement adds one term of its own; including its children, it covers them all.
  Rocket staged = nose_and_body({component("fins", fins_of(3), Position::Bottom{0.0})});
  // The stage term "s" comes after nose, body and fins, making four terms. Everything it covers is
  // 0, so the total is exactly its 0.5.
  staged.stages[0].drag_override = design::tree::DragOverride{0.5, true};
  m = model_of(staged);
  ASSERT_EQ(m.drag_terms().size(), 4u);
  EXPECT_EQ(m.drag_terms().back().id, "s");
  EXPECT_EQ(m.drag_terms().back().stated_coefficient, 0.5);
  for (std::size_t i = 0; i + 1 < m.drag_terms().size(); ++i)
    EXPECT_EQ(m.drag_terms()[i].stated_coefficient, 0.0);
  EXPECT_EQ(stated(m).total, 0.5);
  EXPECT_EQ(stated(m).stated, 0.5);

  // The step down behind a body of stated drag adds no base pressure of its own.
  Rocket stepped =
      rocket({stage("s", {component("nose", nose(0.2, 0.05)), component("body", tube(0.6, 0.04))})});
  EXPECT_GT(terms_of(model_of(stepped), "body").step_ratio, 0.0);
  stepped.stages[0].components[0].drag_override = design::tree::DragOverride{0.2};
  m = model_of(stepped);
  EXPECT_EQ(terms_of(m, "body").step_ratio, 0.0);
  EXPECT_EQ(terms_of(m, "body").base_coefficient_ratio, 0.0);
}

// ---- Builder operations ----

class FixedDrag final : public custom::DragModel {
 public:
  // Returns a fixed coefficient or error and records the Mach number and thrust flag it was asked
  // with. The records are mutable because zero_lift_drag is const.
  explicit FixedDrag(std::expected<double, AeroError> c) : c_(std::move(c)) {}
  std::string debug_description() const override { return "fixed"; }
  std::expected<double, AeroError> zero_lift_drag(const custom::DragQuery& q) const override {
    last_mach = q.flow.mach;
    last_thrusting = q.conditions.thrusting;
    return c_;
  }
  mutable double last_mach = 0;
  mutable bool last_thrusting = false;

 private:
  std::expected<double, AeroError> c_;
};

// A drag table that holds its end values beyond its Mach range. Tables {0, 2} → {0.3, 0.5} read
// 0.4 at Mach 1, midway.
table::DragTable table_of(std::vector<double> mach, std::vector<double> cd) {
  return table::DragTable::create(
      qel_core::interp::Table1D::create(std::move(mach), std::move(cd), false, qel_core::interp::Beyond::Hold)
          .value());
}

TEST(AeroModelBuilders, DragScale) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  // Zero and −0.0 are accepted as scales. Negative, infinite and NaN scales are refused below.
  for (const double ok : {0.0, -0.0, 1.5}) {
    // Each builder call works on a fresh copy, so m itself stays unscaled for the later
    // comparisons.
    const auto scaled = AeroModel(m).with_drag_scale(ok);
    ASSERT_TRUE(scaled) << ok;
    EXPECT_EQ(scaled->drag_scale(), ok);
  }
  for (const double bad : {-1.0, inf, quiet_nan}) {
    EXPECT_EQ(error_of(AeroModel(m).with_drag_scale(bad)), AeroError::domain("drag scale", bad).to_string());
  }

  const Flow flow{0.6, 0.1, 0};
  const drag::DragConditions c{2e6, 0.0, {}, false};
  const DragBreakdown plain = m.drag(flow, c).value();
  // Exactly 1 leaves every number as it was, bit for bit; 2 doubles each part.
  EXPECT_EQ(AeroModel(m).with_drag_scale(1.0)->drag(flow, c).value(), plain);
  const DragBreakdown doubled = AeroModel(m).with_drag_scale(2.0)->drag(flow, c).value();
  // Exact equality holds because doubling a double is exact in binary floating point.
  EXPECT_EQ(doubled.total, 2.0 * plain.total);
  EXPECT_EQ(doubled.friction, 2.0 * plain.friction);
  EXPECT_EQ(doubled.pressure, 2.0 * plain.pressure);
  EXPECT_EQ(doubled.base, 2.0 * plain.base);
  EXPECT_EQ(AeroModel(m).with_drag_scale(0.0)->drag(flow, c)->total, 0.0);
}

TEST(AeroModelBuilders, TheLastDragSourceWins) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  const auto user = std::make_shared<const FixedDrag>(0.42);
  // Setting a user model after a table clears the table. Setting a table after a user model clears
  // the model. Only the last source is kept.
  const AeroModel model_last =
      AeroModel(m).with_drag_table(table_of({0, 2}, {0.3, 0.5})).with_shared_drag_model(user);
  EXPECT_FALSE(model_last.drag_table());
  EXPECT_EQ(model_last.drag_model(), user);
  // The user model's 0.42 is passed straight through as the total.
  EXPECT_EQ(model_last.drag({1, 0, 0}, {})->total, 0.42);
  const AeroModel table_last =
      AeroModel(m).with_shared_drag_model(user).with_drag_table(table_of({0, 2}, {0.3, 0.5}));
  EXPECT_FALSE(table_last.drag_model());
  // The table read at Mach 1 gives 0.4.
  EXPECT_EQ(table_last.drag({1, 0, 0}, {})->total, 0.4);
  // Copies share the user drag model.
  const AeroModel copy = model_last;
  EXPECT_EQ(copy.drag_model().get(), user.get());
}

// ---- Queries ----

// The classical sum for a conical nose, a tube, four trapezoidal fins and a conical boattail.
TEST(AeroModelQueries, ClassicalMethodAtMachZero) {
  // The reference rocket has diameter 0.08, a conical nose 0.3 long, a tube ending at 1.2, and a
  // 0.1 boattail narrowing from 0.08 to 0.06 diameter.
  const AeroModel m = model_of(support::rockets::aero_reference());
  const double d = 0.08, r = 0.04;
  const double cr = 0.12, ct = 0.06, s = 0.08, sweep = 0.05, n = 4;
  // A conical nose has slope 2 and acts at 2/3 of its length, which is 0.2 m here.
  const double nose_slope = 2.0, nose_x = 2.0 * 0.3 / 3.0;
  const double df = 0.08, da = 0.06;
  // A boattail lifts negatively: 2·(0.5625 − 1) = −0.875.
  const double tail_slope = 2.0 * ((da / d) * (da / d) - (df / d) * (df / d));
  // With df/da = 4/3 the bracket is 1 + (−1/3)/(−7/9) ≈ 1.4286, so the station is 1.2 + 0.0333 ·
  // 1.4286 ≈ 1.2476.
  const double tail_x = 1.2 + 0.1 / 3.0 * (1.0 + (1.0 - df / da) / (1.0 - (df / da) * (df / da)));
  // The mid-chord line length: √(0.0064 + 0.02²) ≈ 0.0825.
  const double mid_chord = std::sqrt(s * s + (sweep + ct / 2.0 - cr / 2.0) * (sweep + ct / 2.0 - cr / 2.0));
  // 16·(0.08/0.08)² / (1 + √(1 + 0.9162²)) ≈ 6.790, times the interference factor 1 + 0.04/0.12,
  // gives ≈ 9.054.
  const double fin_slope =
      4.0 * n * (s / d) * (s / d) /
      (1.0 + std::sqrt(1.0 + (2.0 * mid_chord / (cr + ct)) * (2.0 * mid_chord / (cr + ct)))) *
      (1.0 + r / (s + r));
  // The mean aerodynamic chord: 2/3 · 0.0252/0.18 ≈ 0.0933.
  const double mac = 2.0 / 3.0 * (cr * cr + cr * ct + ct * ct) / (cr + ct);
  // Its leading edge lies 0.05 · 0.24/0.54 ≈ 0.0222 aft of the root's leading edge.
  const double mac_le = sweep * (cr + 2.0 * ct) / (3.0 * (cr + ct));
  // The fin root starts at 1.2 − 0.12, so the fins act at ≈ 1.1256.
  const double fin_x = 1.2 - cr + mac_le + mac / 4.0;
  const double slope = nose_slope + tail_slope + fin_slope;
  // The slope is 2 − 0.875 + 9.054 ≈ 10.18, and the slope-weighted station is ≈ 9.499/10.18 ≈
  // 0.933.
  const double x = (nose_slope * nose_x + tail_slope * tail_x + fin_slope * fin_x) / slope;

  // At zero angle the slope is still full while the coefficient and moment are zero. Only the
  // slope and station are compared, to 1e-12 relative.
  const NormalForceTerms t = m.normal_force({0, 0, 0}).value();
  EXPECT_NEAR(t.normal_slope, slope, 1e-12 * slope);
  EXPECT_NEAR(t.cp_station_m, x, 1e-12 * x);
  EXPECT_TRUE(t.lift);
  EXPECT_EQ(t.normal_coefficient, 0.0);
  EXPECT_EQ(t.normal_moment_m, 0.0);
  // Component 2 is the boattail and component 3 the fin set.
  EXPECT_NEAR(m.component_station_m(2, 0).value(), tail_x, 1e-12 * tail_x);
  EXPECT_NEAR(m.component_station_m(3, 0).value(), fin_x, 1e-12 * fin_x);
}

TEST(AeroModelQueries, ComponentsAddUpToTheWhole) {
  const AeroModel m = model_of(support::rockets::two_stage_with_parallel_booster());
  for (const Flow flow : {Flow{0.4, 0.2, 0.3}, Flow{2.5, 0.05, 0}}) {
    const auto whole = m.normal_force(flow).value();
    const auto parts = m.components(flow).value();
    ASSERT_EQ(parts.size(), m.component_count());
    std::vector<std::string> ids;
    double slope = 0, moment = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      ids.push_back(parts[i].id);
      EXPECT_EQ(parts[i].terms, m.component_normal_force(i, flow).value()) << i;
      slope += parts[i].terms.normal_slope;
      moment += parts[i].terms.slope_moment_m;
    }
    // Bodies come first in layout order, then the fin sets of both stages.
    EXPECT_EQ(ids, (std::vector<std::string>{"nose", "body", "booster_body", "fins", "bfins"}));
    EXPECT_NEAR(whole.normal_slope, slope, 1e-12 * slope);
    EXPECT_NEAR(whole.slope_moment_m, moment, 1e-12 * std::fabs(moment));
    // The whole coefficient is the angle times the whole slope, exactly.
    EXPECT_EQ(whole.normal_coefficient, flow.angle_of_attack_rad * whole.normal_slope);
  }
}

// The whole with its components' spread, in one pass: bit for bit the whole and the sum of the
// components' |CNα| taken one by one.
TEST(AeroModelQueries, NormalForceSpreadIsTheWholeAndItsComponentsSlopes) {
  const AeroModel models[] = {model_of(support::rockets::two_stage_with_parallel_booster()),
                              model_of(support::rockets::aero_reference_two_fins()),
                              model_of(support::rockets::motor_pods(2))};
  for (const AeroModel& m : models) {
    for (const Flow flow : {Flow{0, 0, 0}, Flow{0.4, 0.2, 0.3}, Flow{0.9, 0.05, 2.0}, Flow{2.5, 0.05, 0}}) {
      const NormalForceSpread spread = m.normal_force_spread(flow).value();
      EXPECT_EQ(spread.terms, m.normal_force(flow).value());
      double magnitude_sum = 0;
      for (std::size_t i = 0; i < m.component_count(); ++i) {
        // Some component slopes are negative, such as a boattail's, so this sum of magnitudes can
        // exceed the signed total slope.
        magnitude_sum += std::fabs(m.component_normal_force(i, flow)->normal_slope);
      }
      EXPECT_EQ(spread.slope_magnitude_sum, magnitude_sum);
    }
  }
}

TEST(AeroModelQueries, AngleOfAttack) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  const drag::DragConditions c{1e6, 0.0, {}, false};
  const DragBreakdown ahead = m.drag({0.5, 0, 0}, c).value();
  // Axial drag is not a plain cosine of the total. It equals the total head-on, is exactly 0
  // broadside, flips sign at π, and is 1.3 times the total at 17°.
  EXPECT_EQ(ahead.axial, ahead.total);
  EXPECT_EQ(m.drag({0.5, pi, 0}, c)->axial, -ahead.total);
  EXPECT_EQ(m.drag({0.5, pi / 2.0, 0}, c)->axial, 0.0);
  EXPECT_NEAR(m.drag({0.5, 17.0 * pi / 180.0, 0}, c)->axial, 1.3 * ahead.total, 1e-12);

  // With no angle of attack the slope is the potential slope alone, and no force follows.
  const NormalForceTerms at_zero = m.normal_force({0.5, 0, 0}).value();
  // The potential slope is each body's slope plus the fin set's slope, the fin set being component
  // 3.
  double potential = 0;
  for (const BodyAero& b : m.bodies()) potential += b.normal_slope;
  potential += m.component_normal_force(3, {0.5, 0, 0})->normal_slope;
  EXPECT_EQ(at_zero.normal_slope, potential);
  EXPECT_EQ(at_zero.normal_coefficient, 0.0);
  // At an angle, body lift adds to the slope at the body's planform centroid.
  const auto body = m.component_normal_force(1, {0.5, 0.3, 0}).value();
  EXPECT_GT(body.normal_slope, m.bodies()[1].normal_slope);
  EXPECT_EQ(body.normal_coefficient, 0.3 * body.normal_slope);
}

TEST(AeroModelQueries, Refusals) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  const AeroModel tubes =
      model_of(nose_and_body({component("tubes", tube_fin_set(), Position::Bottom{0.0})}));
  const drag::DragConditions c{};
  struct Case {
    std::string name;
    std::string result;
    std::string text;
  };
  // Tube fins come after the bodies, so the tube fin set is the last component.
  const std::size_t tube_index = tubes.component_count() - 1;
  // Each query names its own range: normal force, drag buildup or roll moment. Index 4 is out of
  // range, since the reference rocket has components 0 to 3. With tube fins every query stops at
  // 0.8, except a body component, which still answers there.
  const Case cases[] = {
      {"normal force", error_of(m.normal_force({5, 0, 0})),
       "Mach 5 is outside the normal force's range [0, 5)"},
      {"spread", error_of(m.normal_force_spread({1, 4, 0})), "angle of attack is outside its domain: 4"},
      {"components", error_of(m.components({5, 0, 0})), "Mach 5 is outside the normal force's range [0, 5)"},
      {"drag", error_of(m.drag({5, 0, 0}, c)), "Mach 5 is outside the drag buildup's range [0, 5)"},
      {"roll", error_of(m.roll(5)), "Mach 5 is outside the roll moment's range [0, 5)"},
      {"station", error_of(m.component_station_m(0, 5)), "Mach 5 is outside the normal force's range [0, 5)"},
      {"roll NaN", error_of(m.roll(quiet_nan)), "Mach NaN is outside the roll moment's range [0, 5)"},
      {"drag conditions", error_of(m.drag({1, 0, 0}, {-1, 0, {}, false})),
       "Reynolds number per meter is outside its domain: -1"},
      {"drag angle", error_of(m.drag({1, -0.1, 0}, c)), "angle of attack is outside its domain: -0.1"},
      {"drag roll", error_of(m.drag({1, 0, quiet_nan}, c)), "flow roll angle is outside its domain: NaN"},
      {"index", error_of(m.component_normal_force(4, {1, 0, 0})), "component index is outside its domain: 4"},
      {"station index", error_of(m.component_station_m(4, 1)), "component index is outside its domain: 4"},
      {"tube fins: normal force", error_of(tubes.normal_force({0.8, 0, 0})),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {"tube fins: spread", error_of(tubes.normal_force_spread({0.8, 0, 0})),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {"tube fins: components", error_of(tubes.components({0.8, 0, 0})),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {"tube fins: drag", error_of(tubes.drag({0.8, 0, 0}, c)),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {"tube fins: station", error_of(tubes.component_station_m(tube_index, 0.8)),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {"tube fins: component", error_of(tubes.component_normal_force(tube_index, {0.8, 0, 0})),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {"tube fins: roll", error_of(tubes.roll(0.8)),
       "Mach 0.8 is outside the tube-fin model's range [0, 0.8)"},
      {"tube fins: a body", error_of(tubes.component_normal_force(0, {0.8, 0, 0})), "accepted"},
      {"tube fins below", error_of(tubes.normal_force({0.79, 0, 0})), "accepted"},
  };
  for (const auto& k : cases) EXPECT_EQ(k.result, k.text) << k.name;
}

TEST(AeroModelQueries, DragSources) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  const drag::DragConditions coasting{1e6, 0.0, {}, false};

  // A table on its own reference diameter is rescaled to the model's area; the parts stay 0.
  auto table = table_of({0.5, 1.5}, {0.4, 0.6}).with_reference_diameter_m(0.16).value();
  const AeroModel tabled = AeroModel(m).with_drag_table(table);
  const DragBreakdown d = tabled.drag({1.0, 0, 0}, coasting).value();
  EXPECT_NEAR(d.total, 0.5 * 4.0, 1e-12);
  EXPECT_EQ(d.friction + d.pressure + d.base + d.stagnation + d.stated, 0.0);
  ASSERT_TRUE(d.table);
  EXPECT_EQ(d.table->coefficient, 0.5);
  EXPECT_EQ(d.table->coverage, qel_core::interp::Coverage::Inside);
  // Mach 0.1 is below the table's first point at 0.5, so the read is marked Below.
  EXPECT_EQ(tabled.drag({0.1, 0, 0}, coasting)->table->coverage, qel_core::interp::Coverage::Below);
  // This table reads exactly −0.1 at Mach 1, which the drag query refuses.
  EXPECT_EQ(error_of(AeroModel(m).with_drag_table(table_of({0, 1}, {0.4, -0.1})).drag({1, 0, 0}, coasting)),
            "zero-lift drag coefficient from a drag table is outside its domain: -0.1");
  EXPECT_EQ(error_of(tabled.drag({-1, 0, 0}, coasting)), "Mach number is outside its domain: -1");

  // A user drag model sets no upper Mach limit, and its failure is named as its own.
  const auto user = std::make_shared<const FixedDrag>(0.35);
  const AeroModel custom = AeroModel(m).with_shared_drag_model(user);
  // Mach 7.5, above the buildup's limit of 5, still reaches the user model. So does the thrusting
  // flag.
  EXPECT_EQ(custom.drag({7.5, 0, 0}, {1e6, 0.001, {}, true})->total, 0.35);
  EXPECT_EQ(user->last_mach, 7.5);
  EXPECT_TRUE(user->last_thrusting);
  struct Case {
    std::expected<double, AeroError> returns;
    Flow flow;
    std::string text;
  };
  // Errors from the user model carry a "drag model: " prefix. Negative or infinite coefficients,
  // an infinite Mach and an infinite roll are refused; −0.0 Mach passes.
  const Case cases[] = {
      {std::unexpected(AeroError::unmodelled("the Python drag function raised at Mach 0.5")),
       {0.5, 0, 0},
       "drag model: no aerodynamic model: the Python drag function raised at Mach 0.5"},
      {-0.25, {0.5, 0, 0}, "zero-lift drag coefficient from a drag model is outside its domain: -0.25"},
      {inf, {0.5, 0, 0}, "zero-lift drag coefficient from a drag model is outside its domain: inf"},
      {0.3, {inf, 0, 0}, "Mach number for a drag model is outside its domain: inf"},
      {0.3, {0.5, 0, inf}, "flow roll angle is outside its domain: inf"},
      {0.3, {-0.0, 0, 0}, "accepted"},
  };
  for (const auto& c : cases) {
    const AeroModel with = AeroModel(m).with_shared_drag_model(std::make_shared<const FixedDrag>(c.returns));
    EXPECT_EQ(error_of(with.drag(c.flow, coasting)), c.text);
  }
}

// A tube of the same radius as the body ahead lifts nothing. Its station stays at its midpoint: it
// starts at 0.5 and is 0.5 long, giving 0.75.
TEST(AeroModelQueries, EqualRadiiLiftNothing) {
  const AeroModel m =
      model_of(rocket({stage("s", {component("nose", nose(0.2, 0.04)), component("front", tube(0.3, 0.04)),
                                   component("rear", tube(0.5, 0.04))})}));
  const BodyAero& rear = m.bodies()[2];
  EXPECT_EQ(rear.normal_slope, 0.0);
  EXPECT_EQ(m.component_station_m(2, 0.5).value(), 0.5 + 0.25);
  EXPECT_FALSE(m.component_normal_force(2, {0.5, 0, 0})->lift);
  // A step out lifts at the step.
  const AeroModel stepped = model_of(
      rocket({stage("s", {component("nose", nose(0.2, 0.03)), component("tube", tube(0.5, 0.04))})}));
  // A tube stepping out from 0.03 to 0.04 lifts at the step, which is at 0.2, where the nose ends.
  EXPECT_GT(stepped.bodies()[1].normal_slope, 0.0);
  EXPECT_DOUBLE_EQ(stepped.component_station_m(1, 0.5).value(), 0.2);
}

TEST(AeroModelQueries, RollAndSideForce) {
  Component canted = component("fins", fins_of(3), Position::Bottom{0.0});
  std::get<design::fins::FinSet>(canted.part.value).cant_rad = 0.02;
  const AeroModel three = model_of(nose_and_body({canted}));
  // rolls() is false for this rocket of three canted fins, while the two-fin rocket below gives
  // true.
  EXPECT_FALSE(three.rolls());
  // With one fin set, the rocket's roll equals that set's roll at Mach 0.5. For a cant of 0.02
  // both forcing and damping are negative.
  const RollCoefficients r = three.roll(0.5).value();
  const fins::Roll set = three.fin_sets()[0].terms.roll_at(0.5);
  EXPECT_EQ(r.forcing, set.forcing);
  EXPECT_EQ(r.damping, set.damping);
  EXPECT_LT(r.forcing, 0.0);
  EXPECT_LT(r.damping, 0.0);
  for (const double roll : {0.0, 0.7}) EXPECT_EQ(three.normal_force({0.5, 0.1, roll})->side_coefficient, 0.0);

  // Two fins lift only across the flow, and push sideways between.
  const AeroModel two = model_of(nose_and_body({component("fins", fins_of(2), Position::Bottom{0.0})}));
  EXPECT_TRUE(two.rolls());
  const std::size_t fins = two.fin_set_start();
  // With two fins, roll 0 gives no lift, π/2 gives lift, and π/4 adds a side force.
  EXPECT_NEAR(two.component_normal_force(fins, {0.5, 0.1, 0})->normal_slope, 0.0, 1e-15);
  EXPECT_GT(two.component_normal_force(fins, {0.5, 0.1, pi / 2})->normal_slope, 0.0);
  EXPECT_NE(two.component_normal_force(fins, {0.5, 0.1, pi / 4})->side_coefficient, 0.0);

  // Pods roll about the rocket's axis: their bodies and fins only damp.
  const AeroModel podded =
      model_of(nose_and_body({pods("pods", 2, {component("pod_fins", fins_of(3), Position::Bottom{0.0})})}));
  const RollCoefficients p = podded.roll(0.5).value();
  EXPECT_EQ(p.forcing, 0.0);
  // Each pod body damps by −2·Σr²·slope/d², with Σr² = 2·0.07² and d = 0.08. The pod fins add
  // damping beyond this, so the total lies below it.
  double bodies = 0;
  for (const BodyAero& b : podded.pod_sets()[0].bodies)
    bodies -= 2.0 * (2 * 0.07 * 0.07) * b.normal_slope / (0.08 * 0.08);
  EXPECT_LT(p.damping, bodies);

  // Tube fins damp too.
  const AeroModel tubes =
      model_of(nose_and_body({component("tubes", tube_fin_set(), Position::Bottom{0.0})}));
  // The rocket's damping is the tube fin set's own damping at Mach 0.5, taken with the 0.08
  // reference diameter.
  EXPECT_EQ(tubes.roll(0.5)->damping, tubes.tube_fin_sets()[0].roll_damping_at(0.5, 0.08));
}

}  // namespace
}  // namespace qel_aero::model
