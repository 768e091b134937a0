/*
 * Checks the mass properties that the parts report against hand-worked expectations, exact sums
 * and word-for-word error texts. Small helpers rebuild each expected result. tube and frustum give
 * a piece's mass, station and own inertias from the shared 1000 kg/m³ density. combine_on_axis
 * merges such pieces with the parallel-axis theorem, and body packs the result. expect_near then
 * compares it with tolerances scaled to the expected values. Later tests pin which check wins when
 * inputs break several rules, and cover the pod, cluster and profile helpers the parts expose.
 */
#include "qel_design/parts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_design::parts {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using mass::MassProperties;

constexpr double pi = std::numbers::pi;
using support::quiet_nan;
// The hand formulas multiply each volume by this value so that they agree with the bulk material
// below.
constexpr double density_kg_m3 = 1000.0;

const material::Material bulk{"Test", material::Bulk{density_kg_m3}};
// The parachute case shows how these values are read: the surface value is mass per area and the
// line value is mass per length. A 0.5 m canopy weighs pi·0.25·0.05/4, and six 0.4 m lines weigh
// 0.002·0.4·6.
const material::Material nylon{"Nylon", material::Surface{0.05}};
const material::Material cord{"Cord", material::Line{0.002}};

// Every expected tensor in these tests is diagonal, so only the three principal values are given
// and the products of inertia stay zero.
MassProperties body(double m, Vector3d c, Vector3d diagonal) {
  MassProperties p;
  p.mass_kg = m;
  p.cg_m = c;
  p.inertia_kg_m2 = diagonal.asDiagonal();
  return p;
}

// Bodies on a common line parallel to the axis, combined by hand: (mass, z, transverse, axial).
struct OnAxis {
  double m, z, transverse, axial;
};
// Weights each z by its mass to find the combined centre. Each piece then adds its own transverse
// inertia plus m·(z − zc)² to both x and y, while axial inertias simply add because the pieces
// share one line. For example, two 1 kg points at z = 0 and z = −2 give zc = −1 and a transverse
// sum of 2. The optional x moves that line off the axis.
MassProperties combine_on_axis(const std::vector<OnAxis>& parts, double x = 0) {
  double total = 0, moment = 0;
  for (const auto& p : parts) total += p.m, moment += p.m * p.z;
  const double z = moment / total;
  double t = 0, a = 0;
  for (const auto& p : parts) t += p.transverse + p.m * (p.z - z) * (p.z - z), a += p.axial;
  return body(total, Vector3d(x, 0, z), Vector3d(t, t, a));
}

// A hollow cylinder's (mass, transverse, axial) by hand.
OnAxis tube(double length, double r, double t, double z_centre) {
  // The inner radius is r − t. The terms L²/12 + (r² + ri²)/4 and (r² + ri²)/2 are the
  // thick-walled cylinder's transverse and axial inertias per unit mass about its own centre.
  const double ri = r - t, m = density_kg_m3 * length * pi * (r * r - ri * ri);
  return {m, z_centre, m * (length * length / 12 + (r * r + ri * ri) / 4), m * (r * r + ri * ri) / 2};
}

// A conical frustum from radius a (fore) to b (aft) over L, per unit density then times density_kg_m3.
OnAxis frustum(double l, double a, double b) {
  // k is the radius gained per metre of length. r4 below is ∫r⁴dz taken as (b⁵ − a⁵)/(5k), so this
  // helper is only called with a ≠ b.
  const double k = (b - a) / l;
  const double v = pi * l * (a * a + a * b + b * b) / 3;
  // xbar is the centroid's distance aft of the fore end. With a = 0 it reduces to 3L/4, so the 0.3
  // m conical nose has its centre at z = −0.225.
  const double xbar = l * (a * a + 2 * a * b + 3 * b * b) / (4 * (a * a + a * b + b * b));
  const double r4 = (std::pow(b, 5) - std::pow(a, 5)) / (5 * k);
  // z2r2 is ∫z²r²dz with r = a + kz, expanded term by term. fore = π∫(r²/4 + z²)r²dz is then the
  // transverse inertia about the fore-end plane per unit density.
  const double z2r2 = a * a * l * l * l / 3 + 2 * a * k * std::pow(l, 4) / 4 + k * k * std::pow(l, 5) / 5;
  const double fore = pi * (r4 / 4 + z2r2);
  // Subtracting xbar²·v moves that inertia to the centroid. The negative station puts the frustum
  // aft of z = 0, where the part's fore end sits.
  return {density_kg_m3 * v, -xbar, density_kg_m3 * (fore - xbar * xbar * v), density_kg_m3 * pi / 2 * r4};
}

void expect_near(const MassProperties& got, const MassProperties& want, const std::string& what) {
  // The inertia tolerance is relative to the largest expected element. The 1e-300 floor makes an
  // all-zero expectation, such as a tube of no length, an effectively exact match; the mass
  // tolerance likewise falls to zero there.
  const double scale = std::max(1e-300, want.inertia_kg_m2.cwiseAbs().maxCoeff());
  EXPECT_NEAR(got.mass_kg, want.mass_kg, 1e-12 * want.mass_kg) << what;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.cg_m[i], want.cg_m[i], 1e-12) << what << " cg " << i;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got.inertia_kg_m2(j, k), want.inertia_kg_m2(j, k), 1e-10 * scale) << what << " I" << j << k;
}

TEST(Parts, MassAgainstHandComputation) {
  // From the mass component's expected values, this packing is a solid cylinder 0.05 long and 0.02
  // in radius, offset 0.01 from the axis at angle pi/2. Its centre therefore lands at y = 0.01 and
  // z = −0.025.
  const Packing packing{0.05, 0.02, 0.01, pi / 2};
  // Canopy area pi·d²/4 times the surface value, plus six shroud lines of 0.4 m times the line
  // value.
  const double chute_mass = pi * 0.5 * 0.5 * 0.05 / 4 + 0.002 * 0.4 * 6;

  // Rail button pieces: (mass, radial centre, own transverse, own axial).
  const auto piece = [](double d, double h, double x) {
    // Each piece is a solid cylinder standing radially, so its own axis runs along x. Here x is
    // the centre's distance from the body axis, and the last two entries are the cylinder's
    // transverse and axial inertias about its own centre.
    const double m = density_kg_m3 * h * pi * (d / 2) * (d / 2);
    return std::array<double, 4>{m, x, m * (h * h + 3 * (d / 2) * (d / 2)) / 12, m * (d / 2) * (d / 2) / 2};
  };
  const auto button = [&](double rb, double screw) {
    // Base, waist and flange are stacked outward from the body surface rb. Their heights 0.002 +
    // 0.004 + 0.002 fill the 0.008 height, putting their centres at rb + 0.001, rb + 0.004 and rb
    // + 0.007.
    std::vector<std::array<double, 4>> pieces{piece(0.01, 0.002, rb + 0.001), piece(0.006, 0.004, rb + 0.004),
                                              piece(0.01, 0.002, rb + 0.007)};
    if (screw > 0) {
      // The screw head is half a spheroid with base radius 0.005 and height screw, sitting on the
      // flange. Its volume is 2/3·π·r²·h and its centre is 3h/8 above rb + 0.008. Its axial
      // inertia is 0.4·m·r², and its transverse inertia about its own centre is m(r²/5 +
      // 19h²/320).
      const double m = density_kg_m3 * 2.0 / 3 * pi * 0.005 * 0.005 * screw;
      pieces.push_back({m, rb + 0.008 + 3 * screw / 8, m * (0.005 * 0.005 / 5 + 19 * screw * screw / 320),
                        0.4 * m * 0.005 * 0.005});
    }
    double total = 0, mx = 0;
    for (const auto& p : pieces) total += p[0], mx += p[0] * p[1];
    const double x = mx / total;
    double ix = 0, side = 0;
    // Ixx runs along the button's own axis and so just sums. The y and z inertias each gain m·(x −
    // xc)² from the radial spread of the pieces.
    for (const auto& p : pieces) ix += p[3], side += p[2] + p[0] * (p[1] - x) * (p[1] - x);
    return body(total, Vector3d(x, 0, -0.005), Vector3d(ix, side, side));
  };

  const OnAxis lug = tube(0.05, 0.005, 0.001, 0);
  const OnAxis inner = tube(0.2, 0.02, 0.001, -0.1);
  const OnAxis nose = frustum(0.3, 0, 0.05);
  // The 0.04 m shoulder runs from the cone's base at −0.3 to −0.34, which puts its centre at
  // −0.32.
  const OnAxis shoulder = tube(0.04, 0.048, 0.002, -0.32);
  const OnAxis cap_shoulder_tube = tube(0.04, 0.048, 0.002, -0.32);
  // The cap is a disc as thick as the shoulder wall and as wide as its bore (0.048 − 0.002). It is
  // centred half its thickness inside the aft end at −0.34. The tube keeps its full length, so
  // cap_shoulder_tube is the same tube as shoulder.
  const double cap_r = 0.046, cap_m = density_kg_m3 * 0.002 * pi * cap_r * cap_r;
  const OnAxis cap{cap_m, -0.34 + 0.001, cap_m * (0.002 * 0.002 / 12 + cap_r * cap_r / 4),
                   cap_m * cap_r * cap_r / 2};
  const OnAxis cone_transition = frustum(0.1, 0.02, 0.04);
  // The fore shoulder projects ahead of the transition and is centred at +0.01. The aft shoulder
  // sits behind the 0.1 m length and is centred at −0.115.
  const OnAxis fore_shoulder = tube(0.02, 0.02, 0.001, 0.01);
  const OnAxis aft_shoulder = tube(0.03, 0.04, 0.001, -0.115);
  const double disc_m = density_kg_m3 * 0.003 * pi * 0.04 * 0.04;

  const struct {
    const char* name;
    std::function<MassResult()> mass;
    MassProperties expected;
  } cases[] = {
      {"body tube", [] { return BodyTube{0.5, 0.05, 0.002, bulk}.mass_properties(); },
       combine_on_axis({tube(0.5, 0.05, 0.002, -0.25)})},
      {"body tube of no length", [] { return BodyTube{0, 0.05, 0.002, bulk}.mass_properties(); },
       MassProperties{}},
      {"conical nose cone",
       [] { return NoseCone{shapes::Conical{}, 0.3, 0.05, solids::Filled{}, {}, bulk}.mass_properties(); },
       combine_on_axis({nose})},
      {"nose cone with a shoulder",
       [] {
         // The shoulder here is uncapped, so only its tube adds to the cone. The next case adds
         // the aft disc as well.
         return NoseCone{
             shapes::Conical{}, 0.3, 0.05, solids::Filled{}, Shoulder{0.04, 0.048, 0.002, false}, bulk}
             .mass_properties();
       },
       combine_on_axis({nose, shoulder})},
      {"nose cone with a capped shoulder",
       [] {
         return NoseCone{
             shapes::Conical{}, 0.3, 0.05, solids::Filled{}, Shoulder{0.04, 0.048, 0.002, true}, bulk}
             .mass_properties();
       },
       combine_on_axis({nose, cap_shoulder_tube, cap})},
      {"transition with both shoulders",
       [] {
         // The false flag leaves the conical profile unclipped, and the expected value treats that
         // profile as a straight frustum from 0.02 to 0.04.
         return Transition{shapes::Conical{},
                           false,
                           0.1,
                           0.02,
                           0.04,
                           solids::Filled{},
                           Shoulder{0.02, 0.02, 0.001},
                           Shoulder{0.03, 0.04, 0.001},
                           bulk}
             .mass_properties();
       },
       combine_on_axis({cone_transition, fore_shoulder, aft_shoulder})},
      {"inner tube, offset, turned and clustered",
       [] {
         // The expected values put the 0.01 offset on y and the ±0.03 cluster spread on x. Each
         // tube therefore adds m·0.03² = m·0.0009 to the y and z inertias and nothing to x.
         return InnerTube{0.2, 0.02, 0.001, 0.01, pi / 2, bulk, {{0.03, 0}, {-0.03, 0}}}.mass_properties();
       },
       body(2 * inner.m, Vector3d(0, 0.01, -0.1),
            Vector3d(2 * inner.transverse, 2 * (inner.transverse + inner.m * 0.0009),
                     2 * (inner.axial + inner.m * 0.0009)))},
      {"centering ring as a solid disc", [] { return CenteringRing{0.003, 0.04, 0, bulk}.mass_properties(); },
       body(disc_m, Vector3d(0, 0, -0.0015),
            Vector3d(disc_m * (0.003 * 0.003 / 12 + 0.04 * 0.04 / 4),
                     disc_m * (0.003 * 0.003 / 12 + 0.04 * 0.04 / 4), disc_m * 0.04 * 0.04 / 2))},
      {"three launch lugs",
       [] { return LaunchLug{0.05, 0.005, 0.001, 0, 3, 0.1, bulk}.mass_properties(0.05); },
       body(3 * lug.m, Vector3d(0.055, 0, -0.125),
            Vector3d(3 * lug.transverse + lug.m * 0.02, 3 * lug.transverse + lug.m * 0.02, 3 * lug.axial))},
      {"rail button",
       [] { return RailButton{0.01, 0.006, 0.008, 0.002, 0.002, 0, 0, 1, 0, bulk}.mass_properties(0.05); },
       button(0.05, 0)},
      {"rail button with a screw head",
       [] {
         // The 0.003 screw height adds the half-spheroid head on top of the three stacked pieces.
         return RailButton{0.01, 0.006, 0.008, 0.002, 0.002, 0.003, 0, 1, 0, bulk}.mass_properties(0.05);
       },
       button(0.05, 0.003)},
      {"pod set", [] { return PodSet{4, 0.1, 0}.mass_properties(); }, MassProperties{}},
      {"mass component", [&] { return MassComponent{0.1, packing}.mass_properties(); },
       body(0.1, Vector3d(0, 0.01, -0.025),
            Vector3d(0.1 * (0.0025 + 3 * 0.0004) / 12, 0.1 * (0.0025 + 3 * 0.0004) / 12, 0.1 * 0.0004 / 2))},
      {"parachute",
       [] { return Parachute{0.5, nylon, 6, 0.4, cord, Packing{0.06, 0.02, 0, 0}}.mass_properties(); },
       body(chute_mass, Vector3d(0, 0, -0.03),
            Vector3d(chute_mass * (0.0036 + 0.0012) / 12, chute_mass * (0.0036 + 0.0012) / 12,
                     chute_mass * 0.0004 / 2))},
      {"streamer",
       [] {
         // The strip is 0.6 by 0.05 of 0.08 surface material, giving 0.0024 kg. It is packed as a
         // 0.02 by 0.01 cylinder centred at z = −0.01.
         return Streamer{0.6, 0.05, material::Material{"Paper", material::Surface{0.08}},
                         Packing{0.02, 0.01, 0, 0}}
             .mass_properties();
       },
       body(0.0024, Vector3d(0, 0, -0.01),
            Vector3d(0.0024 * (0.0004 + 0.0003) / 12, 0.0024 * (0.0004 + 0.0003) / 12, 0.0024 * 0.0001 / 2))},
      {"shock cord", [] { return ShockCord{1.5, cord, Packing{0.02, 0.01, 0, 0}}.mass_properties(); },
       body(0.003, Vector3d(0, 0, -0.01),
            Vector3d(0.003 * (0.0004 + 0.0003) / 12, 0.003 * (0.0004 + 0.0003) / 12, 0.003 * 0.0001 / 2))},
  };
  for (const auto& c : cases) {
    const auto got = c.mass();
    // The assertion stops at the first refusal and prints its message, before the result is
    // dereferenced.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().to_string();
    expect_near(*got, c.expected, c.name);
  }
}

// The masses of the recovery parts are their formulas evaluated as written, squares first, so
// that a design's mass does not hang on the order of the multiplications.
TEST(Parts, RecoveryMassesAsWritten) {
  const struct {
    const char* name;
    std::function<MassResult()> mass;
    double expected;
  } cases[] = {
      {"parachute", [] { return Parachute{0.7, nylon, 5, 0.45, cord, Packing{}}.mass_properties(); },
       pi * (0.7 * 0.7) * 0.05 / 4 + 0.002 * 0.45 * 5},
      {"streamer", [] { return Streamer{1.3, 0.07, nylon, Packing{}}.mass_properties(); }, 0.07 * 1.3 * 0.05},
      {"shock cord", [] { return ShockCord{2.7, cord, Packing{}}.mass_properties(); }, 2.7 * 0.002},
  };
  // EXPECT_EQ demands bit-for-bit equality, so each expected expression groups its factors exactly
  // as the part must. For example, the canopy's (0.7 * 0.7) is squared before it meets pi.
  for (const auto& c : cases) {
    const auto got = c.mass();
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->mass_kg, c.expected) << c.name;
  }
}

// Moving the button from a 0.05 m to a 0.15 m body radius must leave the mass unchanged and shift
// the radial station by the 0.1 m difference.
TEST(Parts, RailButtonMassDoesNotDependOnTheBody) {
  const RailButton b{0.01, 0.006, 0.008, 0.002, 0.002, 0, 0, 1, 0, bulk};
  const auto near = *b.mass_properties(0.05);
  const auto far = *b.mass_properties(0.15);
  EXPECT_EQ(near.mass_kg, far.mass_kg);
  EXPECT_NEAR(far.cg_m[0] - near.cg_m[0], 0.1, 1e-15);
}

// Texts must match exactly. Where an input breaks several rules, the cases fix which check wins: a
// zero-length tube still reports its thick wall, and a surface-material nose cone reports its
// material before its zero radius.
TEST(Parts, Refusals) {
  const std::string bad_wall =
      "inconsistent geometry: body tube: wall thickness 0.06 m exceeds the outer radius 0.05 m";
  const struct {
    const char* name;
    std::function<MassResult()> mass;
    std::string error;
  } cases[] = {
      {"thick body tube wall", [] { return BodyTube{0.5, 0.05, 0.06, bulk}.mass_properties(); }, bad_wall},
      {"thick wall, no length", [] { return BodyTube{0, 0.05, 0.06, bulk}.mass_properties(); }, bad_wall},
      {"body tube of surface material", [] { return BodyTube{0.5, 0.05, 0.002, nylon}.mass_properties(); },
       "body tube needs a bulk material, but Nylon is a surface material"},
      {"negative length", [] { return BodyTube{-0.5, 0.05, 0.002, bulk}.mass_properties(); },
       "length is outside its domain: -0.5"},
      {"nose cone material before its radius",
       [] { return NoseCone{shapes::Conical{}, 0.3, 0, solids::Filled{}, {}, nylon}.mass_properties(); },
       "nose cone needs a bulk material, but Nylon is a surface material"},
      {"nose cone base radius",
       [] { return NoseCone{shapes::Conical{}, 0.3, 0, solids::Filled{}, {}, bulk}.mass_properties(); },
       "nose cone base radius is outside its domain: 0"},
      {"nose cone wall",
       [] { return NoseCone{shapes::Conical{}, 0.3, 0.05, solids::Shell{-1}, {}, bulk}.mass_properties(); },
       "wall thickness is outside its domain: -1"},
      {"capped shoulder thicker than long",
       [] {
         // A capped shoulder 0.002 long with a 0.003 wall is refused, because the tube must be at
         // least as long as the wall is thick.
         return NoseCone{
             shapes::Conical{}, 0.3, 0.05, solids::Filled{}, Shoulder{0.002, 0.048, 0.003, true}, bulk}
             .mass_properties();
       },
       "inconsistent geometry: a capped shoulder needs a hollow tube at least as long as its wall is thick"},
      {"shoulder wall",
       [] {
         // Only the aft shoulder is bad here: its 0.05 wall exceeds its 0.04 radius. The message
         // names the shoulder, not the transition.
         return Transition{shapes::Conical{},          false, 0.1, 0.02, 0.04, solids::Filled{}, {},
                           Shoulder{0.03, 0.04, 0.05}, bulk}
             .mass_properties();
       },
       "inconsistent geometry: shoulder: wall thickness 0.05 m exceeds the outer radius 0.04 m"},
      {"ring bore", [] { return CenteringRing{0.003, 0.02, 0.02, bulk}.mass_properties(); },
       "inconsistent geometry: a centering ring's bore (0.02 m) reaches its outer radius (0.02 m), leaving "
       "no ring"},
      {"ring inner radius", [] { return CenteringRing{0.003, 0.02, -0.001, bulk}.mass_properties(); },
       "ring inner radius is outside its domain: -0.001"},
      {"inner tube cluster",
       [] { return InnerTube{0.2, 0.02, 0.001, 0, 0, bulk, {{0.03, quiet_nan}}}.mass_properties(); },
       "inner tube cluster offset (m) is outside its domain: NaN"},
      {"inner tube offset", [] { return InnerTube{0.2, 0.02, 0.001, -0.01, 0, bulk, {}}.mass_properties(); },
       "inner tube radial offset is outside its domain: -0.01"},
      {"no lugs", [] { return LaunchLug{0.05, 0.005, 0.001, 0, 0, 0.1, bulk}.mass_properties(0.05); },
       "instance count (1 to 64) is outside its domain: 0"},
      {"65 lugs", [] { return LaunchLug{0.05, 0.005, 0.001, 0, 65, 0.1, bulk}.mass_properties(0.05); },
       "instance count (1 to 64) is outside its domain: 65"},
      {"lug spacing", [] { return LaunchLug{0.05, 0.005, 0.001, 0, 2, -0.1, bulk}.mass_properties(0.05); },
       "instance spacing is outside its domain: -0.1"},
      {"lug body radius",
       [] { return LaunchLug{0.05, 0.005, 0.001, 0, 1, 0, bulk}.mass_properties(quiet_nan); },
       "body radius is outside its domain: NaN"},
      {"rail button waist",
       [] { return RailButton{0.006, 0.01, 0.008, 0.002, 0.002, 0, 0, 1, 0, bulk}.mass_properties(0.05); },
       "inconsistent geometry: a rail button's base and flange must fit in its height, and its waist in its "
       "flange"},
      {"rail button heights",
       [] { return RailButton{0.01, 0.006, 0.003, 0.002, 0.002, 0, 0, 1, 0, bulk}.mass_properties(0.05); },
       "inconsistent geometry: a rail button's base and flange must fit in its height, and its waist in its "
       "flange"},
      {"rail button screw",
       [] { return RailButton{0.01, 0.006, 0.008, 0.002, 0.002, -1, 0, 1, 0, bulk}.mass_properties(0.05); },
       "rail button screw height is outside its domain: -1"},
      {"pod count", [] { return PodSet{65, 0.1, 0}.mass_properties(); },
       "pod count (1 to 64) is outside its domain: 65"},
      {"bulk canopy", [] { return Parachute{0.5, bulk, 6, 0.4, cord, Packing{}}.mass_properties(); },
       "parachute canopy needs a surface material, but Test is a bulk material"},
      {"surface shroud lines",
       [] { return Parachute{0.5, nylon, 6, 0.4, nylon, Packing{}}.mass_properties(); },
       "shroud line needs a line material, but Nylon is a surface material"},
      {"streamer width", [] { return Streamer{0.6, -0.05, nylon, Packing{}}.mass_properties(); },
       "streamer width is outside its domain: -0.05"},
      {"shock cord material", [] { return ShockCord{1, nylon, Packing{}}.mass_properties(); },
       "shock cord needs a line material, but Nylon is a surface material"},
      {"negative mass", [] { return MassComponent{-1, Packing{}}.mass_properties(); },
       "mass is outside its domain: -1"},
      {"packing angle",
       [] {
         // Non-finite inputs are refused too, and the message prints the value as "inf".
         return MassComponent{1, Packing{0.1, 0.02, 0, std::numeric_limits<double>::infinity()}}
             .mass_properties();
       },
       "packing angle is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    const auto got = c.mass();
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().to_string(), c.error) << c.name;
  }
}

TEST(Parts, ZeroThicknessCappedShoulderWeighsNothing) {
  // With a zero wall, the 0.04 m length passes the length-versus-thickness check, and the capped
  // shoulder comes out at exactly zero mass instead of a refusal.
  const auto s =
      Shoulder{0.04, 0.048, 0.0, true}.mass_properties(ShoulderDirection::Aft, density_kg_m3, -0.3);
  ASSERT_TRUE(s.has_value()) << s.error().to_string();
  EXPECT_EQ(s->mass_kg, 0.0);
}

TEST(Parts, PodsAndTubes) {
  // Four pods at radius 0.1 with starting angle 0 are a quarter turn apart. Pod i sits at roll
  // i·pi/2 and at 0.1·(cos, sin) of that roll.
  const auto pods = *PodSet{4, 0.1, 0}.pods();
  ASSERT_EQ(pods.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(pods[i].roll_rad, i * pi / 2, 1e-15);
    EXPECT_NEAR(pods[i].x_m, 0.1 * std::cos(i * pi / 2), 1e-15);
    EXPECT_NEAR(pods[i].y_m, 0.1 * std::sin(i * pi / 2), 1e-15);
  }
  // pods() applies the same 1 to 64 count rule as mass_properties, and it also refuses a NaN
  // angle.
  EXPECT_EQ((PodSet{0, 0.1, 0}.pods().error().to_string()), "pod count (1 to 64) is outside its domain: 0");
  EXPECT_EQ((PodSet{2, 0.1, quiet_nan}.pods().error().to_string()), "pod angle is outside its domain: NaN");

  InnerTube t{0.2, 0.02, 0.001, 0, 0, bulk, {}};
  // With no cluster, tubes_m yields one zero offset. With a cluster, it returns the cluster's
  // offsets unchanged.
  EXPECT_EQ(*t.tubes_m(), (std::vector<std::array<double, 2>>{{0, 0}}));
  t.cluster_m = {{0.03, 0}, {-0.03, 0}};
  EXPECT_EQ(*t.tubes_m(), t.cluster_m);

  // A single [0, 0] offset gives the one tube unchanged.
  InnerTube single{0.2, 0.02, 0.001, 0.01, 0.3, bulk, {{0, 0}}};
  // Clearing the cluster must give identical properties, so a lone zero offset adds not even
  // rounding.
  InnerTube bare = single;
  bare.cluster_m.clear();
  EXPECT_EQ(*single.mass_properties(), *bare.mass_properties());
}

TEST(Parts, Profiles) {
  const NoseCone nose{shapes::Ogive{1}, 0.3, 0.05, solids::Filled{}, {}, bulk};
  // A part's profile must equal the one Profile builds from the same shape, length and radii.
  EXPECT_EQ(*nose.profile(), *shapes::Profile::nose(shapes::Ogive{1}, 0.3, 0.05));
  const Transition boattail{shapes::Conical{}, true, 0.1, 0.05, 0.03, solids::Shell{0.002}, {}, {}, bulk};
  EXPECT_EQ(*boattail.profile(), *shapes::Profile::transition(shapes::Conical{}, true, 0.1, 0.05, 0.03));
  // A shell weighs less than the filled part and keeps its centre behind the fore end.
  const auto shell = *boattail.mass_properties();
  // The copy differs only in its wall, which isolates the shell's effect on mass.
  Transition filled = boattail;
  filled.wall = solids::Filled{};
  EXPECT_LT(shell.mass_kg, filled.mass_properties()->mass_kg);
  EXPECT_LT(shell.cg_m[2], 0.0);
}

}  // namespace
}  // namespace qel_design::parts
