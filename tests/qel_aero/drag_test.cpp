/*
 * Tests the component drag model. DragConditions::validate checks flight conditions, and the free
 * functions supply the stagnation, base and fin-edge coefficients. ComponentDragTerms constructors
 * turn bodies, fin sets, tube fins, launch lugs and rail buttons into area ratios over aref.
 * evaluate combines these with Reynolds number, Mach and conditions into a DragBreakdown. The
 * helpers build a cylinder whose fore face is fully covered, and wrap evaluate so a failure is
 * recorded and an all-zero breakdown is returned.
 */
#include "qel_aero/drag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/design.hpp"
#include "support/error_of.hpp"
#include "support/numbers.hpp"

namespace qel_aero::drag {
namespace {

using qel_design::finish::Finish;
using qel_design::finish::FinishKind;
using qel_design::fins::FinCrossSection;
using qel_design::tree::PlacedComponent;
using support::error_of;

constexpr double pi = std::numbers::pi;
using support::inf;
using support::quiet_nan;
constexpr double aref = pi / 4.0 * 0.01;  // a 0.1 m body
constexpr double rocket_length = 1.5;

PlacedComponent component(std::string id, Finish finish = Finish()) {
  PlacedComponent c;
  c.id = std::move(id);
  c.finish = finish;
  return c;
}

body::BodyGeometry tube(double length, double radius) {
  // The fields are length, fore area, aft area, volume, planform 2rL, planform centroid L/2, and
  // aft angle 0.
  const double area = pi * (radius * radius);
  return {length, area, area, length * area, 2.0 * radius * length, length / 2.0, 0.0};
}

ComponentDragTerms tube_terms(double length = 0.5, double radius = 0.05, Finish finish = Finish()) {
  // The covered fore area equals the tube's own area, so no open face is left. Relative roughness
  // is taken over rocket_length, as the friction test shows.
  auto t = ComponentDragTerms::body(component("tube", finish), tube(length, radius), std::nullopt,
                                    pi * (radius * radius), 1.0, rocket_length, aref);
  EXPECT_TRUE(t.has_value()) << error_of(t);
  return *std::move(t);
}

DragBreakdown eval(const ComponentDragTerms& t, double reynolds, double mach, DragConditions c = {}) {
  const auto d = t.evaluate(c, reynolds, mach, aref);
  EXPECT_TRUE(d.has_value()) << error_of(d);
  return d.value_or(DragBreakdown{});
}

// ---- Conditions ----

TEST(DragConditions, Validate) {
  struct Case {
    DragConditions conditions;
    std::string text;
  };
  // The fields are Reynolds number per meter, motor area, four pod motor slots, and whether
  // thrusting. Any motor or pod area while coasting is refused, and −0 counts as zero.
  const Case cases[] = {
      {{1e6, 0.0, {}, false}, "accepted"},
      {{-0.0, -0.0, {}, false}, "accepted"},
      {{1e6, 0.001, {}, true}, "accepted"},
      {{1e6, 0.0, {0, 0, 0.002, 0}, true}, "accepted"},
      {{1e6, 0.001, {}, false}, "thrusting motor area while coasting is outside its domain: 0.001"},
      {{1e6, 0.0, {0, 0, 0.002, 0}, false},
       "thrusting motor area while coasting is outside its domain: 0.002"},
      {{quiet_nan, 0.001, {}, false}, "Reynolds number per meter is outside its domain: NaN"},
      {{1e6, -1.0, {}, true}, "thrusting motor area is outside its domain: -1"},
      {{1e6, inf, {}, true}, "thrusting motor area is outside its domain: inf"},
      {{1e6, 0.0, {0, -0.5, 0, 0}, true}, "thrusting pod motor area is outside its domain: -0.5"},
  };
  for (const auto& c : cases) {
    const auto r = c.conditions.validate();
    // A successful check maps to the text "accepted", so one comparison covers both outcomes.
    EXPECT_EQ(r ? std::string("accepted") : r.error().to_string(), c.text);
  }
}

// ---- Coefficients ----

TEST(Coefficients, StagnationBaseAndFinEdges) {
  // The stagnation coefficient is 0.85 at rest. The base coefficient is 0.12 + 0.13M² below Mach 1
  // and 0.25/M from Mach 1, giving 0.125 at Mach 2.
  EXPECT_EQ(*stagnation_drag_coefficient(0.0), 0.85);
  EXPECT_EQ(error_of(stagnation_drag_coefficient(-1.0)), "Mach number is outside its domain: -1");
  EXPECT_DOUBLE_EQ(base_pressure_coefficient(0.5), 0.12 + 0.13 * 0.25);
  EXPECT_EQ(base_pressure_coefficient(1.0), 0.25);
  EXPECT_EQ(base_pressure_coefficient(2.0), 0.125);

  // At Mach 1 exactly the supersonic forms apply.
  EXPECT_DOUBLE_EQ(*fin_pressure_drag_coefficient(FinCrossSection::Rounded, 0.0, 1.0),
                   0.25 / 2.0 + (1.214 - 0.502 + 0.1095));
  EXPECT_DOUBLE_EQ(*fin_pressure_drag_coefficient(FinCrossSection::Airfoil, 0.0, 1.0),
                   1.214 - 0.502 + 0.1095);
  EXPECT_DOUBLE_EQ(*fin_pressure_drag_coefficient(FinCrossSection::Square, 0.0, 1.0),
                   0.25 + *stagnation_drag_coefficient(1.0));
  // Sweep reduces the leading edge by cos²Λ; the trailing edge stays.
  const double sweep = pi / 3.0;
  // With Λ = 60°, cos²Λ = 0.25 scales the subsonic leading-edge term (1 − M²)^−0.417 − 1, where 1
  // − M² = 0.75.
  EXPECT_DOUBLE_EQ(
      *fin_pressure_drag_coefficient(FinCrossSection::Rounded, sweep, 0.5),
      (0.12 + 0.13 * 0.25) / 2.0 + std::cos(sweep) * std::cos(sweep) * (std::pow(0.75, -0.417) - 1.0));
  EXPECT_DOUBLE_EQ(*fin_pressure_drag_coefficient(FinCrossSection::Airfoil, 0.0, 0.95), 1.0 - 1.785 * 0.05);
  // A sweep of π/2 is refused, with the message built by the same domain error helper.
  EXPECT_EQ(error_of(fin_pressure_drag_coefficient(FinCrossSection::Square, pi / 2.0, 0.5)),
            AeroError::domain("fin leading-edge sweep", pi / 2.0).to_string());
  EXPECT_EQ(error_of(fin_pressure_drag_coefficient(FinCrossSection::Square, 0.0, quiet_nan)),
            "Mach number is outside its domain: NaN");
}

// ---- Friction ----

TEST(Friction, SmoothRoughAndCompressible) {
  const ComponentDragTerms paint = tube_terms();
  // The wetted ratio of a cylinder is its side area, π·2r·L, over aref.
  const double wetted = pi * (2.0 * 0.05 * 0.5) / aref;
  EXPECT_DOUBLE_EQ(paint.wetted_ratio, wetted);
  EXPECT_EQ(paint.relative_roughness, 1.9999999999999998e-05 / rocket_length);

  // At rest: the smooth coefficient, whatever the roughness.
  ComponentDragTerms broken = paint;
  broken.relative_roughness = quiet_nan;
  // At Reynolds 0 the smooth coefficient 0.0148 is used and roughness is never read. At Reynolds
  // 1e6 a NaN roughness is refused.
  EXPECT_DOUBLE_EQ(eval(broken, 0.0, 0.0).friction, wetted * 0.0148);
  EXPECT_EQ(error_of(broken.evaluate({}, 1e6, 0.3, aref)), "relative roughness is outside its domain: NaN");

  // A mirror is never roughness-limited.
  const ComponentDragTerms mirror = tube_terms(0.5, 0.05, Finish(FinishKind::Mirror));
  const double re = 1e12;
  // The smooth turbulent form is 1/(1.5·ln Re − 5.6)². The subsonic compressibility factor is 1 −
  // 0.1M², with M² = 0.25.
  const double smooth = 1.0 / std::pow(1.5 * std::log(re) - 5.6, 2.0);
  EXPECT_DOUBLE_EQ(eval(mirror, re, 0.5).friction, wetted * (1.0 - 0.1 * 0.25) * smooth);
  // A rough surface at high Reynolds number is.
  const ComponentDragTerms concrete = tube_terms(0.5, 0.05, Finish(FinishKind::Concrete));
  const double rel = 1e-3 / rocket_length;
  // A roughness height of 1e-3 m over the 1.5 m rocket. The rough form 0.032·rel^0.2 applies once
  // Re reaches 51·rel^−1.039, which the assert confirms at 1e8.
  const double rough = 0.032 * std::pow(rel, 0.2);
  ASSERT_GE(1e8, 51.0 * std::pow(rel, -1.039));
  EXPECT_DOUBLE_EQ(eval(concrete, 1e8, 0.5).friction, wetted * (1.0 - 0.1 * 0.25) * rough);
  // From Mach 1 the supersonic forms.
  const double smooth_8 = 1.0 / std::pow(1.5 * std::log(1e8) - 5.6, 2.0);
  // From Mach 1 the smooth form is divided by (1 + 0.15M²)^0.58 and the rough one by 1.18, and the
  // larger of the two is used. A mirror finish gets the smooth one alone.
  const double cf_smooth = smooth_8 / std::pow(1.0 + 0.15, 0.58);
  EXPECT_DOUBLE_EQ(eval(concrete, 1e8, 1.0).friction, wetted * std::max(rough / 1.18, cf_smooth));
  EXPECT_DOUBLE_EQ(eval(mirror, 1e8, 1.0).friction, wetted * cf_smooth);

  // The checks of the inputs.
  EXPECT_EQ(error_of(paint.evaluate({}, -1.0, 0.3, aref)), "Reynolds number is outside its domain: -1");
  EXPECT_EQ(error_of(paint.evaluate({}, 1e6, -0.3, aref)), "Mach number is outside its domain: -0.3");
}

// ---- Constructors ----

TEST(Constructors, RoughnessIsCheckedFirst) {
  // A negative custom roughness is refused before anything else. The fin set's −1 thickness, for
  // example, never gets reported.
  const PlacedComponent bad = component("x", Finish::custom(-1.0));
  const std::string text = "roughness height is outside its domain: -1";
  qel_design::fins::FinSet fins;
  fins.thickness_m = -1.0;
  qel_design::fins::TubeFinSet tubes;
  qel_design::parts::LaunchLug lug;
  qel_design::parts::RailButton button;
  EXPECT_EQ(
      error_of(ComponentDragTerms::body(bad, tube(0.5, 0.05), std::nullopt, std::nullopt, 1.0, 1.0, aref)),
      text);
  EXPECT_EQ(error_of(ComponentDragTerms::fins(bad, fins, fins::FinGeometry{}, 1.0, aref)), text);
  EXPECT_EQ(error_of(ComponentDragTerms::tube_fins(bad, tubes, 1.0, aref)), text);
  EXPECT_EQ(error_of(ComponentDragTerms::launch_lugs(bad, lug, 1.0, aref)), text);
  const auto err = ComponentDragTerms::rail_buttons(bad, button, 1.0, aref);
  ASSERT_FALSE(err.has_value());
  // The rail buttons' refusal is a design error, and prints the same text.
  EXPECT_TRUE(err.error().is<error::Design>());
  EXPECT_EQ(err.error().to_string(), text);
  // Exact heights of the named finishes.
  EXPECT_EQ(tube_terms(0.5, 0.05, Finish(FinishKind::OptimumPaint)).relative_roughness,
            4.9999999999999996e-06 / rocket_length);
}

TEST(Constructors, DimensionChecks) {
  const PlacedComponent c = component("part");
  auto fin_set = [](double thickness) {
    qel_design::fins::FinSet s;
    s.count = 3;
    s.thickness_m = thickness;
    return s;
  };
  // The values used below are fin area 0.005, leading-edge sweep 0.3 and mean aerodynamic chord
  // 0.06.
  const fins::FinGeometry good{0.1, 0.005, 0.0, 0.3, 0.0, 0.06, 0.02, 0.04};
  fins::FinGeometry no_chord = good;
  no_chord.mac_m = 0.0;
  fins::FinGeometry swept = good;
  swept.leading_edge_sweep_rad = -pi / 2.0;
  auto tubes = [](double length, double outer, double wall) {
    qel_design::fins::TubeFinSet s;
    s.count = 4;
    s.length_m = length;
    s.outer_radius_m = outer;
    s.thickness_m = wall;
    return s;
  };
  auto lug = [](double length, double outer, double wall) {
    qel_design::parts::LaunchLug l;
    l.length_m = length;
    l.outer_radius_m = outer;
    l.thickness_m = wall;
    return l;
  };
  auto button = [](double outer, double inner, double height, double base, double flange) {
    qel_design::parts::RailButton b;
    b.outer_diameter_m = outer;
    b.inner_diameter_m = inner;
    b.height_m = height;
    b.base_height_m = base;
    b.flange_height_m = flange;
    return b;
  };
  struct Case {
    std::expected<ComponentDragTerms, AeroError> result;
    std::string text;
  };
  // Each constructor checks its fields in a fixed order, and these cases pin that order. Tube fins
  // and lugs check the inner radius outer − wall, so 0.005 + 0.001 = 0.006 exceeds the lug's outer
  // radius. Rail buttons check base + flange, then waist = height − (base + flange).
  const Case cases[] = {
      {ComponentDragTerms::fins(c, fin_set(-0.001), no_chord, 1.0, aref),
       "fin thickness is outside its domain: -0.001"},
      {ComponentDragTerms::fins(c, fin_set(0.003), no_chord, 1.0, aref),
       "fin mean aerodynamic chord is outside its domain: 0"},
      {ComponentDragTerms::fins(c, fin_set(0.003), swept, 1.0, aref),
       AeroError::domain("fin leading-edge sweep", -pi / 2.0).to_string()},
      {ComponentDragTerms::tube_fins(c, tubes(0.0, -1.0, -1.0), 1.0, aref),
       "tube fin length is outside its domain: 0"},
      {ComponentDragTerms::tube_fins(c, tubes(0.05, 0.0, -1.0), 1.0, aref),
       "tube fin outer radius is outside its domain: 0"},
      {ComponentDragTerms::tube_fins(c, tubes(0.05, 0.01, -1.0), 1.0, aref),
       "tube fin thickness is outside its domain: -1"},
      {ComponentDragTerms::tube_fins(c, tubes(0.05, 0.01, 0.01), 1.0, aref),
       "tube fin inner radius is outside its domain: 0"},
      {ComponentDragTerms::launch_lugs(c, lug(-0.1, 0.0, 0.0), 1.0, aref),
       "launch lug length is outside its domain: -0.1"},
      {ComponentDragTerms::launch_lugs(c, lug(0.1, 0.0, 0.0), 1.0, aref),
       "launch lug outer radius is outside its domain: 0"},
      {ComponentDragTerms::launch_lugs(c, lug(0.1, 0.005, 0.006), 1.0, aref),
       AeroError::domain("launch lug inner radius", 0.005 - 0.006).to_string()},
      {ComponentDragTerms::launch_lugs(c, lug(0.1, 0.005, -0.001), 1.0, aref),
       "launch lug inner radius is outside its domain: 0.006"},
      {ComponentDragTerms::rail_buttons(c, button(0.0, -1, 0, 0, 0), 1.0, aref),
       "rail button outer diameter is outside its domain: 0"},
      {ComponentDragTerms::rail_buttons(c, button(0.01, -1, 0, 0, 0), 1.0, aref),
       "rail button inner diameter is outside its domain: -1"},
      {ComponentDragTerms::rail_buttons(c, button(0.01, 0.005, 0.01, -0.003, 0.001), 1.0, aref),
       AeroError::domain("rail button base and flange height", -0.003 + 0.001).to_string()},
      {ComponentDragTerms::rail_buttons(c, button(0.01, 0.005, 0.002, 0.002, 0.001), 1.0, aref),
       AeroError::domain("rail button waist height", 0.002 - (0.002 + 0.001)).to_string()},
  };
  for (const auto& x : cases) EXPECT_EQ(error_of(x.result), x.text);
}

TEST(Constructors, Ratios) {
  const PlacedComponent c = component("part");
  qel_design::fins::FinSet set;
  set.count = 4;
  set.thickness_m = 0.003;
  set.cross_section = FinCrossSection::Airfoil;
  const fins::FinGeometry g{0.1, 0.005, 0.0, 0.3, 0.0, 0.06, 0.02, 0.04};
  const auto fins = ComponentDragTerms::fins(c, set, g, 1.0, aref);
  ASSERT_TRUE(fins.has_value());
  // Both faces of each of 4 fins, scaled by 1 + 2t/c for thickness over chord: (1 +
  // 2·0.003/0.06)·2·4·0.005/aref.
  EXPECT_DOUBLE_EQ(fins->wetted_ratio, (1.0 + 2.0 * 0.003 / 0.06) * 2.0 * 4.0 * 0.005 / aref);
  // The edge area ratio is thickness · count · the geometry's first value, over aref, with the
  // fins' 0.3 sweep.
  EXPECT_EQ(fins->fin_edges, (FinEdges{FinCrossSection::Airfoil, 0.3, 0.003 * 4.0 * 0.1 / aref}));

  qel_design::fins::TubeFinSet tubes;
  tubes.count = 6;
  tubes.length_m = 0.05;
  tubes.outer_radius_m = 0.01;
  tubes.thickness_m = 0.001;
  const auto t = ComponentDragTerms::tube_fins(c, tubes, 1.0, aref);
  ASSERT_TRUE(t.has_value());
  // Inside and outside surfaces of 6 tubes: 2π·L·(outer + inner), with inner = 0.01 − 0.001 =
  // 0.009.
  EXPECT_DOUBLE_EQ(t->wetted_ratio, 2.0 * pi * 0.05 * (0.01 + 0.009) * 6.0 / aref);
  EXPECT_EQ(t->mach_limit, (MachLimit{0.8, "the tube-fin model"}));
  ASSERT_TRUE(t->fin_edges.has_value());
  EXPECT_EQ(t->fin_edges->section, FinCrossSection::Square);

  // A lug as long as its diameter: its bore fully open, no blockage bonus below 1.
  auto lug = support::launch_lug(0.02, 0.01, 0.001, 2);
  const auto l = ComponentDragTerms::launch_lugs(c, lug, 1.0, aref);
  ASSERT_TRUE(l.has_value());
  EXPECT_DOUBLE_EQ(l->stagnation_ratio, pi * 0.0001 * 1.0 * 2.0 / aref);
  EXPECT_EQ(l->wetted_ratio, 0.0);
  // A short one: part of the bore blocks, and a blockage factor.
  lug.length_m = 0.005;
  // λ = 0.005/0.02, length over diameter. The bore's open part shrinks by 1 − λ, and the result is
  // scaled by 1.3 − 0.3λ.
  const double lambda = 0.25;
  EXPECT_DOUBLE_EQ(ComponentDragTerms::launch_lugs(c, lug, 1.0, aref)->stagnation_ratio,
                   (pi * 0.0001 - pi * (0.009 * 0.009) * (1.0 - lambda)) * (1.3 - 0.3 * lambda) * 2.0 / aref);

  const auto button = support::rail_buttons(0.01, 0.006, 0.008, 0.002, 0.002, 2);
  // Frontal area of 2 buttons: the outer diameter times 0.004 plus the inner diameter times the
  // 0.004 waist, where 0.008 − (0.002 + 0.002) = 0.004.
  EXPECT_DOUBLE_EQ(ComponentDragTerms::rail_buttons(c, button, 1.0, aref)->stagnation_ratio,
                   (0.01 * 0.004 + 0.006 * 0.004) * 2.0 / aref);
}

TEST(Constructors, BodyFacesShouldersAndBoattails) {
  const PlacedComponent c = component("body");
  const auto nose_geometry = *body::BodyGeometry::from_profile(
      *qel_design::shapes::Profile::nose(qel_design::shapes::Ogive{1.0}, 0.3, 0.05));
  const auto nose = ComponentDragTerms::body(c, nose_geometry,
                                             qel_design::shapes::NoseShape{qel_design::shapes::Ogive{1.0}},
                                             std::nullopt, 1.1, rocket_length, aref);
  ASSERT_TRUE(nose.has_value()) << error_of(nose);
  EXPECT_FALSE(nose->fore_curve.has_value());  // a pointed nose has no face
  ASSERT_TRUE(nose->shoulder_curve.has_value());
  // The nose's shoulder curve is weighted by its aft area over aref, and its fineness is length
  // over diameter, 0.3/0.1.
  EXPECT_DOUBLE_EQ(nose->shoulder_curve->weight, nose_geometry.aft_area_m2 / aref);
  EXPECT_EQ(nose->shoulder_curve->curve.fineness(), 0.3 / 0.1);
  // The fifth constructor argument scales the wetted ratio: 1.1·π·planform/aref.
  EXPECT_DOUBLE_EQ(nose->wetted_ratio, 1.1 * pi * nose_geometry.planform_area_m2 / aref);
  EXPECT_FALSE(nose->afterbody.has_value());

  // A widening without a shape, and a shape without a drag model.
  const auto flare = *body::BodyGeometry::from_profile(
      *qel_design::shapes::Profile::transition(qel_design::shapes::Conical{}, false, 0.1, 0.04, 0.05));
  EXPECT_EQ(error_of(ComponentDragTerms::body(c, flare, std::nullopt, std::nullopt, 1.0, 1.0, aref)),
            "inconsistent layout: a body that widens needs a profile shape");
  // A Haack shape is accepted at construction but marked unmodelled, so the failure surfaces only
  // when evaluate is called.
  const auto haack = ComponentDragTerms::body(
      c, flare, qel_design::shapes::NoseShape{qel_design::shapes::Haack{0.5}}, std::nullopt, 1.0, 1.0, aref);
  ASSERT_TRUE(haack.has_value());
  ASSERT_TRUE(haack->unmodelled.has_value());
  EXPECT_EQ(
      error_of(haack->evaluate({}, 1e6, 0.3, aref)),
      "body: no aerodynamic model: a Haack series nose of C = 0.5, above the L-V Haack's 1/3: Stoney's data "
      "stops there (Niskanen 2009 p. 103)");
  // An open fore face (nothing ahead, or a smaller body ahead) meets the blunt-face curve.
  ASSERT_TRUE(haack->fore_curve.has_value());
  EXPECT_DOUBLE_EQ(haack->fore_curve->weight, flare.fore_area_m2 / aref);
  const auto behind =
      ComponentDragTerms::body(c, flare, qel_design::shapes::NoseShape{qel_design::shapes::Conical{}},
                               pi * 0.03 * 0.03, 1.0, 1.0, aref);
  // Behind a smaller body, only the uncovered ring π·(0.05² − 0.03²) meets the face curve.
  EXPECT_DOUBLE_EQ(behind->fore_curve->weight, (flare.fore_area_m2 - pi * 0.03 * 0.03) / aref);

  // A boattail keeps its own; a step down and a flat base take the base coefficient.
  const auto boattail_geometry = *body::BodyGeometry::from_profile(
      *qel_design::shapes::Profile::transition(qel_design::shapes::Conical{}, false, 0.1, 0.05, 0.04));
  const auto boattail = ComponentDragTerms::body(c, boattail_geometry,
                                                 qel_design::shapes::NoseShape{qel_design::shapes::Conical{}},
                                                 boattail_geometry.fore_area_m2, 1.0, 1.0, aref);
  ASSERT_TRUE(boattail->afterbody.has_value());
  // Radii 0.05 → 0.04 become a Boattail with diameters 0.1 → 0.08. Its area ratio is the fore area
  // over aref, and it takes no base coefficient.
  EXPECT_EQ(boattail->afterbody->own, *afterbody::Boattail::create(0.1, 0.1, 0.08));
  EXPECT_DOUBLE_EQ(boattail->afterbody->area_ratio, boattail_geometry.fore_area_m2 / aref);
  EXPECT_EQ(boattail->base_coefficient_ratio, 0.0);
  const auto stepped =
      ComponentDragTerms::body(c, tube(0.3, 0.04), std::nullopt, pi * 0.0025, 1.0, 1.0, aref);
  // A radius 0.04 tube behind radius 0.05 exposes the ring π·(0.0025 − 0.0016). That ring's ratio
  // also becomes its base coefficient ratio.
  EXPECT_DOUBLE_EQ(stepped->step_ratio, (pi * 0.0025 - pi * 0.0016) / aref);
  EXPECT_DOUBLE_EQ(stepped->base_coefficient_ratio, stepped->step_ratio);
}

// ---- Evaluation ----

TEST(Evaluate, StatedCoefficient) {
  ComponentDragTerms flat = tube_terms();
  flat.stated_coefficient = 0.3;
  flat.copies = 2;
  const DragBreakdown d = eval(flat, 1e6, 0.5);
  // A stated coefficient of 0.3 on 2 copies is 0.6, and it replaces friction, pressure, base and
  // stagnation.
  EXPECT_EQ(d.total, 0.6);
  EXPECT_EQ(d.stated, 0.6);
  EXPECT_EQ(d.pressure, 0.0);
  EXPECT_EQ(d.axial, d.total);

  auto stepped =
      ComponentDragTerms::body(component("aft"), tube(0.3, 0.04), std::nullopt, pi * 0.0025, 1.0, 1.0, aref);
  ASSERT_TRUE(stepped.has_value());
  stepped->stated_coefficient = 0.3;
  stepped->unmodelled = "never read";
  const DragBreakdown s = eval(*stepped, 1e6, 2.0);
  EXPECT_EQ(s.stated, 0.3);
  // The step still adds pressure drag: at Mach 2 it is 0.125 times the step ratio. The unmodelled
  // note is ignored once a coefficient is stated.
  EXPECT_DOUBLE_EQ(s.pressure, 0.125 * stepped->step_ratio);
  EXPECT_EQ(s.total, s.stated + s.pressure);
  EXPECT_EQ(s.friction + s.base + s.stagnation, 0.0);
  // Mach is still checked even when a coefficient is stated.
  EXPECT_EQ(error_of(stepped->evaluate({}, 1e6, -1.0, aref)), "Mach number is outside its domain: -1");
}

TEST(Evaluate, TubeFinsStopAtTheirMachLimit) {
  qel_design::fins::TubeFinSet tubes;
  tubes.count = 6;
  tubes.length_m = 0.05;
  tubes.outer_radius_m = 0.01;
  tubes.thickness_m = 0.001;
  const auto t = ComponentDragTerms::tube_fins(component("tubes"), tubes, 1.0, aref);
  ASSERT_TRUE(t.has_value());
  const auto at_limit = t->evaluate({}, 1e6, 0.8, aref);
  ASSERT_FALSE(at_limit.has_value());
  // The range is half-open, so Mach 0.8 is refused. The error is wrapped with the component id.
  EXPECT_EQ(at_limit.error(),
            AeroError::context("tubes", AeroError::mach_range(0.8, "the tube-fin model", 0.8)));
  EXPECT_EQ(at_limit.error().to_string(), "tubes: Mach 0.8 is outside the tube-fin model's range [0, 0.8)");
  EXPECT_EQ(error_of(t->evaluate({}, 1e6, quiet_nan, aref)),
            "tubes: Mach NaN is outside the tube-fin model's range [0, 0.8)");
  const DragBreakdown below = eval(*t, 1e6, 0.79);
  EXPECT_GT(below.friction, 0.0);
  EXPECT_GT(below.pressure, 0.0);
}

TEST(Evaluate, BaseWithMotorsPodsAndRelief) {
  ComponentDragTerms last = tube_terms();
  last.base_area_m2 = pi * 0.0025;
  const double cb = 0.12 + 0.13 * 0.25;
  // The base drag is the base coefficient times the base area over aref.
  EXPECT_DOUBLE_EQ(eval(last, 1e6, 0.5).base, cb * pi * 0.0025 / aref);
  // A thrusting motor takes its area from the base, never more than the base.
  EXPECT_DOUBLE_EQ(eval(last, 1e6, 0.5, {1e6, 0.001, {}, true}).base, cb * (pi * 0.0025 - 0.001) / aref);
  // A motor larger than the base leaves a base drag of exactly 0.
  EXPECT_EQ(eval(last, 1e6, 0.5, {1e6, 0.1, {}, true}).base, 0.0);

  // In a pod set without motor mounts the main body's motors don't count.
  ComponentDragTerms pod = last;
  pod.in_pod = true;
  pod.copies = 2;
  const DragConditions burning{1e6, 0.001, {0.0004, 0, 0, 0}, true};
  // When in_pod is set and no pod_place is given, neither the main 0.001 motor nor the pod slots
  // are subtracted. The full base then counts once per copy.
  EXPECT_DOUBLE_EQ(eval(pod, 1e6, 0.5, burning).base, 2.0 * cb * pi * 0.0025 / aref);
  // With a motor slot its own motors do, shared over the copies.
  pod.pod_place = 0;
  // Slot 0 holds 0.0004, split over 2 copies as 0.0002 each.
  EXPECT_DOUBLE_EQ(eval(pod, 1e6, 0.5, burning).base, 2.0 * (cb * (pi * 0.0025 - 0.0002) / aref));
  // A slot of 4 or more fails only here.
  pod.pod_place = 4;
  EXPECT_EQ(error_of(pod.evaluate(burning, 1e6, 0.5, aref)),
            "pod set holding motor mounts, by its place is outside its domain: 4");
  pod.copies = 0;
  // Zero copies give a total of exactly 0, even though the slot is invalid.
  EXPECT_EQ(eval(pod, 1e6, 0.5, burning).total, 0.0);

  // Relief from a boattail ahead: J = 1 − w·(1 − s)·(1 − R), never below 0.
  const afterbody::Boattail b = *afterbody::Boattail::create(0.1, 0.1, 0.08);
  const double r = *afterbody::boattail_base_pressure_ratio(1.5, 0.64);
  ComponentDragTerms relieved = last;
  relieved.relief_sources = {{b, 0.64, 0.5}};
  const double full = eval(last, 1e6, 1.5).base;
  // With steepness s and chart ratio R, the base is scaled by 1 − w·(1 − (s + R·(1 − s))), using
  // weight w = 0.5.
  EXPECT_DOUBLE_EQ(eval(relieved, 1e6, 1.5).base,
                   full * (1.0 - 0.5 * (1.0 - (b.steepness() + r * (1.0 - b.steepness())))));
  // Two heavy sources with zero area ratio would push the factor below 0, and it is clamped to
  // exactly 0.
  relieved.relief_sources = {{b, 0.0, 2.0}, {b, 0.0, 2.0}};
  EXPECT_EQ(eval(relieved, 1e6, 1.5).base, 0.0);
}

TEST(Evaluate, TotalsAndCopies) {
  qel_design::fins::FinSet set;
  set.count = 3;
  set.thickness_m = 0.003;
  set.cross_section = FinCrossSection::Rounded;
  const fins::FinGeometry g{0.1, 0.005, 0.0, 0.3, 0.0, 0.06, 0.02, 0.04};
  auto fins = ComponentDragTerms::fins(component("fins"), set, g, rocket_length, aref);
  ASSERT_TRUE(fins.has_value());
  const DragBreakdown one = eval(*fins, 2e6, 1.5);
  // The pressure drag is the edge area ratio times the Rounded edge coefficient at the fins' 0.3
  // sweep.
  EXPECT_DOUBLE_EQ(one.pressure, fins->fin_edges->area_ratio *
                                     *fin_pressure_drag_coefficient(FinCrossSection::Rounded, 0.3, 1.5));
  // The exact comparison pins the order of summation: stagnation + ((friction + pressure) + base).
  EXPECT_EQ(one.total, one.stagnation + ((one.friction + one.pressure) + one.base));
  EXPECT_EQ(one.axial, one.total);
  EXPECT_FALSE(one.table.has_value());
  fins->copies = 3;
  const DragBreakdown three = eval(*fins, 2e6, 1.5);
  // Copies multiply each part.
  EXPECT_DOUBLE_EQ(three.friction, 3.0 * one.friction);
  EXPECT_DOUBLE_EQ(three.pressure, 3.0 * one.pressure);
}

}  // namespace
}  // namespace qel_aero::drag
