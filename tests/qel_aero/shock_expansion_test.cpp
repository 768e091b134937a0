#include "qel_aero/shock_expansion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "qel_aero/blunt_tip.hpp"
#include "qel_text/number.hpp"
#include "support/error_of.hpp"

namespace qel_aero::shock_expansion {
namespace {

using qel_design::shapes::Conical;
using qel_design::shapes::Elliptical;
using qel_design::shapes::NoseShape;
using qel_design::shapes::Ogive;
using qel_design::shapes::Profile;
using qel_text::number::plain;
using support::error_of;

constexpr double pi = std::numbers::pi;
constexpr double radius = 0.05;
constexpr double base_area = pi * radius * radius;

double rad(double deg) { return deg * pi / 180.0; }

Curved nose(const NoseShape& shape, double length) { return Curved{*Profile::nose(shape, length, radius)}; }
Curved conical(double length, double fore, double aft) {
  return Curved{*Profile::transition(Conical{}, false, length, fore, aft)};
}
// A pointed cone of this half-angle ending on the body's radius.
Curved cone(double half_angle) { return nose(Conical{}, radius / std::tan(half_angle)); }

ShockExpansionBody build(const std::vector<BodySegment>& segments, std::size_t n = 10) {
  auto body = ShockExpansionBody::create(segments, n);
  EXPECT_TRUE(body.has_value()) << error_of(body);
  return *body;
}

double total_lift(const std::vector<Window>& windows) {
  double sum = 0.0;
  for (const Window& w : windows) sum += w.integrals[0];
  return sum;
}

TEST(ShockExpansionBody, LoneCone) {
  // The tangent-cone chain of a cone is the cone: its slope is the table's, at two thirds of
  // its length. The body's end closes the one window.
  const BodySegment tip = cone(rad(10.0));
  const double length = std::get<Curved>(tip).profile.length_m();
  const ShockExpansionBody body = build({tip});
  EXPECT_FALSE(body.blunt());
  ASSERT_EQ(body.elements().size(), 1u);
  const auto windows = *body.windows(3.0, base_area);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].left_m, 0.0);
  const auto slopes = body.segment_slopes(3.0, base_area);
  ASSERT_TRUE(slopes.has_value()) << error_of(slopes);
  ASSERT_EQ(slopes->size(), 1u);
  EXPECT_NEAR((*slopes)[0].normal_force_slope, 1.82, 1.82e-9);
  const double centre = (*slopes)[0].moment_m / (*slopes)[0].normal_force_slope;
  EXPECT_NEAR(centre, 2.0 * length / 3.0, 2.0 * length / 3.0 * 1e-9);
}

TEST(ShockExpansionBody, ConeThenCylinder) {
  const double cylinder = 0.5;
  const BodySegment tip = cone(rad(10.0));
  const double cone_length = std::get<Curved>(tip).profile.length_m();
  const ShockExpansionBody body = build({tip, Cylinder{cylinder, radius}});
  ASSERT_EQ(body.elements().size(), 2u);
  EXPECT_NEAR(body.elements()[1].station_m, cone_length, 1e-12);
  EXPECT_NEAR(body.elements()[1].radius_m, radius, 1e-12);
  EXPECT_EQ(body.elements()[1].half_angle_rad, 0.0);

  const double mach = 3.0;
  const BodyFlows flows = *body.flows(mach);
  ASSERT_EQ(flows.elements.size(), 2u);
  const ElementFlow& shoulder = flows.elements[1];
  // No tangent cone on the cylinder: its pressure relaxes up from the overexpansion behind the
  // shoulder toward the free stream's, and its loading decays toward 0.
  EXPECT_EQ(shoulder.cone_pressure, 1.0);
  EXPECT_EQ(shoulder.cone_slope, 2.0);
  EXPECT_LT(shoulder.pressure, 1.0);
  EXPECT_GT(shoulder.pressure_gradient, 0.0);
  EXPECT_GT(shoulder.loading, 0.0);
  const double rate = shoulder.pressure_gradient / (1.0 - shoulder.pressure);
  const double run = body.length_m() - shoulder.station_m;
  const double decay = std::exp(-rate * run);

  // The cylinder's share is the integral of R·λ2·e^(−ηx) to the body's end.
  const auto slopes = *body.segment_slopes(mach, base_area);
  ASSERT_EQ(slopes.size(), 2u);
  EXPECT_NEAR(slopes[0].normal_force_slope, 1.82, 1e-6);
  const double cylinder_share = 2.0 * pi / base_area * radius * shoulder.loading * (1.0 - decay) / rate;
  EXPECT_GT(cylinder_share, 0.1);
  EXPECT_NEAR(slopes[1].normal_force_slope, cylinder_share, 1e-9 * cylinder_share);

  const AftFlow aft = *body.aft_flow(mach);
  EXPECT_EQ(aft.half_angle_rad, 0.0);
  EXPECT_EQ(aft.radius_m, radius);
  EXPECT_EQ(aft.free_stream_mach, mach);
  EXPECT_NEAR(aft.loading, shoulder.loading * decay, 1e-12);
  EXPECT_LT(aft.loading, shoulder.loading);
  EXPECT_NEAR(aft.surface_pressure, 1.0 - (1.0 - shoulder.pressure) * decay, 1e-12);
  EXPECT_NEAR(aft.pressure_gradient, shoulder.pressure_gradient * decay, 1e-12);
  const double pressure_ratio = flows.total_pressure / aft.surface_pressure;
  EXPECT_NEAR(aft.surface_mach, std::sqrt((std::pow(pressure_ratio, 2.0 / 7.0) - 1.0) / 0.2), 1e-12);
}

TEST(ShockExpansionBody, OgiveCylinderBoattail) {
  const std::vector<BodySegment> segments{nose(Ogive{1.0}, 0.25), Cylinder{0.8, radius},
                                          conical(0.06, radius, 0.04)};
  const ShockExpansionBody coarse = build(segments, 10);
  const ShockExpansionBody fine = build(segments, 200);
  EXPECT_EQ(coarse.elements().size(), 12u);  // tip, 10 corners, the shoulder of the boattail
  const auto a = *coarse.segment_slopes(2.0, base_area);
  const auto b = *fine.segment_slopes(2.0, base_area);
  // The nose and the cylinder lift, the boattail pulls down, each at a centre of pressure on
  // itself; ten elements a curve already come within a percent of two hundred.
  const double fronts[] = {0.0, 0.25, 1.05, 1.11};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(a[i].normal_force_slope, b[i].normal_force_slope, 0.01 * std::fabs(b[i].normal_force_slope))
        << i;
    const double centre = a[i].moment_m / a[i].normal_force_slope;
    EXPECT_GT(centre, fronts[i]) << i;
    EXPECT_LT(centre, fronts[i + 1]) << i;
  }
  EXPECT_GT(a[0].normal_force_slope, 2.0);
  EXPECT_GT(a[1].normal_force_slope, 0.0);
  EXPECT_LT(a[2].normal_force_slope, 0.0);
  // The slopes are the windows, scaled to the reference area and shared out by segment.
  double sum = 0.0;
  for (const SegmentSlope& s : a) sum += s.normal_force_slope;
  EXPECT_NEAR(sum, 2.0 * pi / base_area * total_lift(*coarse.windows(2.0, base_area)), 1e-12 * sum);
  const auto doubled = *coarse.segment_slopes(2.0, 2.0 * base_area);
  EXPECT_NEAR(doubled[0].normal_force_slope, a[0].normal_force_slope / 2.0, 1e-15);
}

TEST(ShockExpansionBody, SphericalCap) {
  const ShockExpansionBody body = build({SphericalCap{radius, radius}, Cylinder{0.5, radius}});
  EXPECT_TRUE(body.blunt());
  EXPECT_TRUE(body.elements().empty());
  EXPECT_EQ(body.handover_slope_cap_rad(), rad(24.0));

  // On a hemisphere the surface slope is θ where x = R(1 − sin θ). The handover slope is the
  // largest deflection of an attached oblique shock, 22.97° at Mach 2 and 12.11° at 1.5, held
  // to 24°.
  const auto handover_deg = [&](double mach) {
    return std::asin(1.0 - **body.handover_m(mach) / radius) * 180.0 / pi;
  };
  EXPECT_NEAR(handover_deg(2.0), 22.97, 0.01);
  EXPECT_NEAR(handover_deg(1.5), 12.11, 0.01);
  EXPECT_NEAR(**body.handover_m(4.0), radius * (1.0 - std::sin(rad(24.0))), 1e-12);

  const double mach = 3.0;
  const BodyFlows flows = *body.flows(mach);
  ASSERT_TRUE(flows.handover.has_value());
  const double xh = flows.handover->station_m;
  const double k = *blunt_tip::newtonian_pressure_coefficient_max(mach);
  EXPECT_EQ(xh, **body.handover_m(mach));
  EXPECT_EQ(flows.handover->newtonian_k, k);
  EXPECT_EQ(flows.elements.front().station_m, xh);
  EXPECT_NEAR(flows.elements.front().half_angle_rad, rad(24.0), 1e-9);

  // Ahead of the handover the loading is K·sin φ·cos φ: on a sphere r·λ = K(R − x)(2Rx − x²)/R².
  const auto windows = *body.windows(mach, base_area);
  ASSERT_GE(windows.size(), 2u);
  EXPECT_EQ(windows[0].left_m, 0.0);
  EXPECT_EQ(windows[1].left_m, xh);
  const double r2 = 2.0 * radius * xh - xh * xh;
  const double lift = k * r2 * r2 / (4.0 * radius * radius);
  const double moment = k / (radius * radius) *
                        (2.0 * radius * radius * std::pow(xh, 3) / 3.0 -
                         3.0 * radius * std::pow(xh, 4) / 4.0 + std::pow(xh, 5) / 5.0);
  EXPECT_NEAR(windows[0].integrals[0], lift, 1e-10 * lift);
  EXPECT_NEAR(windows[0].integrals[1], moment, 1e-10 * moment);
  const auto slopes = *body.segment_slopes(mach, base_area);
  EXPECT_GT(slopes[0].normal_force_slope, 0.0);
  EXPECT_GT(slopes[1].normal_force_slope, 0.0);
}

TEST(ShockExpansionBody, BluntAndPointedNoses) {
  // An elliptical nose has a vertical front: blunt, one nose segment. A pointed body has no
  // handover.
  const ShockExpansionBody elliptical = build({nose(Elliptical{}, 0.2), Cylinder{0.5, radius}});
  EXPECT_TRUE(elliptical.blunt());
  EXPECT_TRUE(elliptical.segment_slopes(2.0, base_area).has_value());
  EXPECT_EQ(nose_segments(elliptical.segments()), 1u);
  const ShockExpansionBody ogive = build({nose(Ogive{1.0}, 0.25)});
  EXPECT_EQ(*ogive.handover_m(2.0), std::nullopt);

  // Behind a cap, the widening curved segments belong to the nose too, up to the first other.
  const double cap_length = 0.01;
  const double cap_end = std::sqrt(cap_length * (2.0 * radius - cap_length));
  const Curved widening{*Profile::transition(Ogive{1.0}, false, 0.1, cap_end, radius)};
  const ShockExpansionBody capped =
      build({SphericalCap{radius, cap_length}, widening, Cylinder{0.3, radius}});
  EXPECT_EQ(nose_segments(capped.segments()), 2u);
  EXPECT_EQ(nose_segments({}), 1u);
}

TEST(ShockExpansionBody, Refusals) {
  struct Case {
    std::vector<BodySegment> segments;
    std::size_t n;
    std::string text;
  };
  const std::string open_nose =
      "no aerodynamic model: the second-order shock-expansion method needs a nose that closes to a point at "
      "its "
      "front, pointed or blunt";
  const Case cases[] = {
      {{}, 10, "number of body segments is outside its domain: 0"},
      {{cone(rad(10.0))}, 0, "elements per curved segment is outside its domain: 0"},
      {{cone(rad(10.0))}, 1001, "elements per curved segment is outside its domain: 1001"},
      {{SphericalCap{0.0, 0.01}}, 10, "spherical cap radius is outside its domain: 0"},
      {{SphericalCap{radius, 0.0}}, 10, "spherical cap length is outside its domain: 0"},
      {{SphericalCap{radius, 0.06}}, 10, "spherical cap length is outside its domain: 0.06"},
      {{Cylinder{-1.0, radius}}, 10, "cylinder length is outside its domain: -1"},
      {{Cylinder{1.0, 0.0}}, 10, "cylinder radius is outside its domain: 0"},
      {{Cylinder{1.0, radius}}, 10, open_nose},
      {{conical(0.2, 0.01, radius)}, 10, open_nose},
      {{nose(Conical{}, 0.3), Cylinder{0.5, -1.0}}, 10, "cylinder radius is outside its domain: -1"},
      {{nose(Conical{}, 0.3), SphericalCap{-1.0, 0.01}},
       10,
       "spherical cap radius is outside its domain: -1"},
      {{nose(Conical{}, 0.3), SphericalCap{radius, radius}},
       10,
       "no aerodynamic model: a spherical cap can only be the body's first segment"},
      {{nose(Conical{}, 0.3), SphericalCap{radius, 0.07}},
       10,
       "spherical cap length is outside its domain: 0.07"},
      {{nose(Conical{}, 0.3), Cylinder{0.5, 0.06}},
       10,
       "no aerodynamic model: the second-order shock-expansion method needs a continuous profile; the radius "
       "steps "
       "from 0.05 m to 0.06 m at 0.3 m"},
      // Within the joint tolerance, but two level elements apart.
      {{nose(Conical{}, 0.3), Cylinder{0.2, radius}, Cylinder{0.1, radius * (1.0 + 5e-7)}},
       10,
       "no aerodynamic model: the tangent body's elements at 0.3 m and 0.5 m are parallel but apart"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(ShockExpansionBody::create(c.segments, c.n)), c.text);

  // A tail that closes with a vertical end has no corner to turn on.
  const std::vector<BodySegment> closing{nose(Conical{}, 0.3),
                                         Curved{*Profile::transition(Elliptical{}, false, 0.1, radius, 0.0)}};
  const std::string closed = error_of(ShockExpansionBody::create(closing, 10));
  EXPECT_TRUE(closed.starts_with("no aerodynamic model: the tangent body's corner at ")) << closed;
  EXPECT_TRUE(closed.ends_with(" m: the profile turns too quickly for its elements")) << closed;

  // Laid out from the body's end there is nothing left.
  const ShockExpansionBody lone = build({nose(Conical{}, 0.3)});
  EXPECT_EQ(error_of(lay_out(lone.segments(), 10, 0.3, 0.3)),
            "no aerodynamic model: a blunt tip's cap reaches the body's end at 0.3 m");
}

TEST(ShockExpansionBody, MachAndAreaRefusals) {
  const ShockExpansionBody pointed = build({nose(Ogive{1.0}, 0.25)});
  const ShockExpansionBody blunt = build({SphericalCap{radius, radius}, Cylinder{0.5, radius}});
  const std::string mach_text =
      "Mach number of the second-order shock-expansion method is outside its domain: ";
  for (const double mach : {1.0, 0.5, std::numeric_limits<double>::quiet_NaN()}) {
    const std::string text = mach_text + plain(mach);
    for (const ShockExpansionBody* body : {&pointed, &blunt}) {
      EXPECT_EQ(error_of(body->segment_slopes(mach, base_area)), text);
      EXPECT_EQ(error_of(body->windows(mach, base_area)), text);
      EXPECT_EQ(error_of(body->aft_flow(mach)), text);
      EXPECT_EQ(error_of(body->handover_m(mach)), text);
    }
  }
  EXPECT_EQ(error_of(pointed.segment_slopes(2.0, 0.0)), "reference area is outside its domain: 0");
  EXPECT_EQ(error_of(pointed.windows(2.0, -1.0)), "reference area is outside its domain: -1");
}

TEST(ShockExpansionBody, FlowRefusals) {
  // The tip of a tangent ogive is a 22.6° cone: at Mach 1.3 its shock stands, but the flow
  // behind it is subsonic.
  const std::string subsonic = error_of(build({nose(Ogive{1.0}, 0.25)}).segment_slopes(1.3, base_area));
  EXPECT_TRUE(subsonic.starts_with("no aerodynamic model: the flow on the tip's cone is subsonic (Mach 0."))
      << subsonic;
  EXPECT_TRUE(subsonic.ends_with(") at Mach 1.3")) << subsonic;

  // A blunt nose steeper than the handover slope all the way: a 35° cone behind a tangent cap.
  const double shoulder = radius * std::cos(rad(35.0));
  const ShockExpansionBody steep = build({SphericalCap{radius, radius * (1.0 - std::sin(rad(35.0)))},
                                          conical(0.1, shoulder, shoulder + 0.1 * std::tan(rad(35.0)))});
  EXPECT_EQ(error_of(steep.handover_m(4.0)),
            "no aerodynamic model: the nose is steeper than the blunt tip's handover slope, 24°, all the way "
            "to its "
            "end at Mach 4");
}

TEST(ShockExpansionBody, Corners) {
  // A flare compresses the flow; a turn past what a Prandtl–Meyer expansion can reach, or a
  // compression beyond what the flow's own expansion angle leaves, is refused.
  const BodySegment tip = cone(rad(10.0));
  const double flare_length = 0.05;
  const BodySegment flare = conical(flare_length, radius, radius + flare_length * std::tan(rad(15.0)));
  const ShockExpansionBody flared = build({tip, flare});
  const auto compressed = flared.flows(3.0);
  ASSERT_TRUE(compressed.has_value()) << error_of(compressed);
  EXPECT_GT(compressed->elements[1].pressure, compressed->elements[0].pressure);
  EXPECT_TRUE(flared.segment_slopes(3.0, base_area).has_value());

  // `turn` starts the turn's text: a compression turns through a negative angle.
  const auto check_turn_refused = [](const ShockExpansionBody& body, double mach, const std::string& turn) {
    const std::string text = error_of(body.flows(mach));
    EXPECT_TRUE(text.starts_with("no aerodynamic model: the flow at Mach ")) << text;
    EXPECT_NE(text.find(" can't turn through " + turn), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" rad supersonically at " + plain(body.elements()[1].station_m) + " m"))
        << text;
  };
  const BodySegment steep_flare = conical(flare_length, radius, radius + flare_length * std::tan(rad(25.0)));
  check_turn_refused(build({tip, steep_flare}), 1.5, "-0.26");

  const BodySegment wide_tip = cone(rad(20.0));
  const BodySegment cut = conical(0.009, radius, radius - 0.009 * 5.0);
  const ShockExpansionBody cut_off = build({wide_tip, cut});
  check_turn_refused(cut_off, 4.9, "1.72");
  EXPECT_TRUE(cut_off.flows(1.5).has_value());  // slower, the same turn is within reach
}

}  // namespace
}  // namespace qel_aero::shock_expansion
