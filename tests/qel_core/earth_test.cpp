/*
 * Checks `Earth`, which combines normal gravity, a launch site (latitude, longitude, height), a
 * gravity model and a rotation switch. It gives gravity and the rotation-induced acceleration in
 * the launch east-north-up frame. The four gravity models differ in how they treat distance from
 * the pad: Constant ignores position, VerticalTaylor and Vertical use only height, and Ellipsoidal
 * gives a full vector that tilts. The second namespace block checks how `GravityModel` is read
 * from and written to JSON, both as a tagged object and as an array.
 */
#include "qel_core/earth.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "qel_json/convert.hpp"
#include "support/numbers.hpp"

namespace qel_core::earth {
namespace {

using support::inf;
using support::quiet_nan;
constexpr double pi = std::numbers::pi;

// The helper fixes the longitude at 0.3 rad and the height at 0 so that only latitude, model and
// rotation vary.
Earth make(double lat, const GravityModel& model, EarthRotation rotation = EarthRotation::On) {
  auto earth = Earth::create(NormalGravity::wgs84(), lat, 0.3, 0.0, model, rotation);
  EXPECT_TRUE(earth.has_value());
  return *earth;
}

TEST(Earth, NormalGravityModelsAgreeOnThePad) {
  struct Case {
    double lat;
    double g;
  };
  // At the pad, all three normal-gravity models give the WGS 84 equatorial and polar normal
  // gravity, pointing straight down.
  const Case cases[] = {{0, 9.7803253359}, {pi / 2, 9.8321849379}, {-pi / 2, 9.8321849379}};
  const GravityModel models[] = {GravityModel::Ellipsoidal{}, GravityModel::Vertical{},
                                 GravityModel::VerticalTaylor{}};
  for (const auto& c : cases) {
    for (const auto& model : models) {
      const auto g = make(c.lat, model).gravity_enu_mps2(Eigen::Vector3d::Zero());
      ASSERT_TRUE(g.has_value());
      EXPECT_NEAR((*g)[0], 0.0, 1e-12) << model.to_string();
      EXPECT_NEAR((*g)[1], 0.0, 1e-12) << model.to_string();
      EXPECT_NEAR((*g)[2], -c.g, 1e-9) << model.to_string() << " at " << c.lat;
    }
  }
}

TEST(Earth, Wgs84IsEllipsoidalWithRotation) {
  const auto earth = Earth::wgs84(0.5, -1.0, 120.0);
  ASSERT_TRUE(earth.has_value());
  EXPECT_TRUE(earth->gravity().is<GravityModel::Ellipsoidal>());
  EXPECT_EQ(earth->rotation(), EarthRotation::On);
  EXPECT_EQ(earth->frame().height_m(), 120.0);
  const double w = 7.292115e-5;
  // At latitude φ the earth rate in ENU is ω·(0, cos φ, sin φ), with no east component.
  EXPECT_EQ(earth->earth_rate_enu(), Eigen::Vector3d(0, w * std::cos(0.5), w * std::sin(0.5)));
}

TEST(Earth, ConstructionChecks) {
  struct Case {
    GravityModel model;
    double lat, lon, h;
    std::string text;  // empty when accepted
  };
  // A constant gravity of 0 and −0.0 is accepted, and so is latitude exactly π/2. In the fourth
  // case the gravity error wins over the NaN latitude, so the gravity model is checked first.
  const Case cases[] = {
      {GravityModel::Constant{0.0}, 0, 0, 0, ""},
      {GravityModel::Constant{-0.0}, 0, 0, 0, ""},
      {GravityModel::Constant{9.81}, pi / 2, 0, 0, ""},
      {GravityModel::Constant{-1.0}, quiet_nan, 0, 0,
       "constant gravity magnitude (m/s²), which must be finite and not negative is outside its "
       "domain: -1"},
      {GravityModel::Constant{quiet_nan}, 0, 0, 0,
       "constant gravity magnitude (m/s²), which must be finite and not negative is outside its "
       "domain: NaN"},
      {GravityModel::Constant{inf}, 0, 0, 0,
       "constant gravity magnitude (m/s²), which must be finite and not negative is outside its "
       "domain: inf"},
      {GravityModel::Ellipsoidal{}, 1.5707963267948968, 0, 0,
       "geodetic latitude (rad) is outside its domain: 1.5707963267948968"},
      {GravityModel::Vertical{}, -2, 0, 0, "geodetic latitude (rad) is outside its domain: -2"},
      {GravityModel::Ellipsoidal{}, 0, inf, 0, "longitude (rad) is outside its domain: inf"},
      {GravityModel::VerticalTaylor{}, 0, 0, -inf, "ellipsoidal height (m) is outside its domain: -inf"},
  };
  for (const auto& c : cases) {
    const auto e = Earth::create(NormalGravity::wgs84(), c.lat, c.lon, c.h, c.model, EarthRotation::Off);
    if (c.text.empty()) {
      EXPECT_TRUE(e.has_value()) << c.model.to_string();
    } else {
      ASSERT_FALSE(e.has_value()) << c.text;
      EXPECT_EQ(e.error().to_string(), c.text);
    }
  }
}

TEST(Earth, GravityAwayFromThePad) {
  const Earth constant = make(0.6, GravityModel::Constant{9.81});
  // Constant gravity ignores position entirely.
  EXPECT_EQ(*constant.gravity_enu_mps2({1e4, -3e3, 5e4}), Eigen::Vector3d(0, 0, -9.81));

  // The height series ignores horizontal displacement and falls by about 3.08e-6 per metre.
  const Earth taylor = make(0.6, GravityModel::VerticalTaylor{});
  const Eigen::Vector3d t0 = *taylor.gravity_enu_mps2({0, 0, 1000});
  EXPECT_EQ(*taylor.gravity_enu_mps2({5e4, -2e4, 1000}), t0);
  const double pad = (*taylor.gravity_enu_mps2({0, 0, 0}))[2];
  // About 3.08e-6 m/s² per metre: over the 1000 m climb, the magnitude drops by roughly 0.00308.
  EXPECT_NEAR((t0[2] - pad) / 1000.0, 3.08e-6, 0.01e-6);

  // Exact normal gravity along the vertical is close to the series near the ground.
  const Earth vertical = make(0.6, GravityModel::Vertical{});
  const Eigen::Vector3d v0 = *vertical.gravity_enu_mps2({0, 0, 1000});
  EXPECT_EQ(v0[0], 0.0);
  EXPECT_EQ(v0[1], 0.0);
  // Vertical and VerticalTaylor agree to 1e-6 at 1 km, and Vertical also ignores horizontal
  // offset.
  EXPECT_NEAR(v0[2], t0[2], 1e-6);
  EXPECT_EQ(*vertical.gravity_enu_mps2({7e3, 7e3, 1000}), v0);

  // The full vector tilts back toward the pad as the point moves away from it.
  const Earth ellipsoidal = make(0.6, GravityModel::Ellipsoidal{});
  const Eigen::Vector3d east = *ellipsoidal.gravity_enu_mps2({1e4, 0, 0});
  const Eigen::Vector3d north = *ellipsoidal.gravity_enu_mps2({0, 1e4, 0});
  const Eigen::Vector3d west_south = *ellipsoidal.gravity_enu_mps2({-1e4, -1e4, 0});
  // The thresholds of 0.01 are below the expected tilt of about 0.0154 m/s² at 10 km, and the
  // signs show the horizontal part pointing back toward the pad.
  EXPECT_LT(east[0], -0.01);
  EXPECT_LT(north[1], -0.01);
  EXPECT_GT(west_south[0], 0.01);
  EXPECT_GT(west_south[1], 0.01);
  // About g·d/R: 9.8 · 1e4 / 6.37e6.
  EXPECT_NEAR(east[0], -9.8 * 1e4 / 6.37e6, 2e-3);
}

TEST(Earth, NonFinitePositionIsRefused) {
  const Earth earth = make(0.2, GravityModel::Ellipsoidal{});
  struct Case {
    Eigen::Vector3d p;
    std::string text;
  };
  // The reported value is the first non-finite component in east, north, up order: {NaN, inf, 0}
  // reports NaN and {0, −inf, NaN} reports −inf.
  const Case cases[] = {
      {{quiet_nan, inf, 0}, "launch-frame position component (m) is outside its domain: NaN"},
      {{0, -inf, quiet_nan}, "launch-frame position component (m) is outside its domain: -inf"},
      {{0, 0, inf}, "launch-frame position component (m) is outside its domain: inf"},
  };
  for (const auto& c : cases) {
    const auto g = earth.gravity_enu_mps2(c.p);
    ASSERT_FALSE(g.has_value());
    EXPECT_EQ(g.error().to_string(), c.text);
  }
  const Earth taylor = make(0.2, GravityModel::VerticalTaylor{});
  const auto high = taylor.gravity_enu_mps2({0, 0, 1.7e308});
  ASSERT_TRUE(high.has_value());  // 1.7e308 + 0 is finite
}

TEST(Earth, CoriolisAcceleration) {
  const Earth off = make(0.0, GravityModel::Ellipsoidal{}, EarthRotation::Off);
  EXPECT_EQ(off.rotation_acceleration_enu_mps2({100, -50, 300}), Eigen::Vector3d::Zero());

  const Earth on = make(0.0, GravityModel::Ellipsoidal{}, EarthRotation::On);
  const double w = 7.292115e-5;
  const Eigen::Vector3d up = on.rotation_acceleration_enu_mps2({0, 0, 100});
  // The results match −2Ω×v with Ω = (0, ω, 0) at the equator: v = (0, 0, 100) gives (−2ω·100, 0,
  // 0), and v = (100, 0, 0) gives (0, 0, 2ω·100).
  EXPECT_NEAR(up[0], -2 * w * 100, 1e-15);  // toward the west
  EXPECT_EQ(up[1], 0.0);
  EXPECT_EQ(up[2], 0.0);
  // Moving east at the equator pushes up (the Eötvös effect).
  const Eigen::Vector3d east = on.rotation_acceleration_enu_mps2({100, 0, 0});
  EXPECT_NEAR(east[2], 2 * w * 100, 1e-15);
}

TEST(GravityModel, Tags) {
  EXPECT_EQ(GravityModel(GravityModel::Constant{9.5}).kind(), "constant");
  EXPECT_EQ(GravityModel(GravityModel::VerticalTaylor{}).kind(), "vertical_taylor");
  EXPECT_EQ(GravityModel(GravityModel::Vertical{}).kind(), "vertical");
  // A default-constructed model is Ellipsoidal.
  EXPECT_EQ(GravityModel().kind(), "ellipsoidal");
  EXPECT_EQ(GravityModel(GravityModel::Constant{9.5}).to_string(), "Constant { g_mps2: 9.5 }");
}

}  // namespace
}  // namespace qel_core::earth

namespace qel_core::earth {
namespace {

TEST(GravityModelJson, Reads) {
  struct Case {
    std::string json;
    GravityModel model;
  };
  // Field order is free, unknown fields are skipped, and a payload field on a variant without one
  // is ignored even when it has the wrong type; the array form lists the tag and then the fields
  // in order.
  const Case cases[] = {
      {R"({"kind": "constant", "g_mps2": 9.81})", GravityModel::Constant{9.81}},
      {R"({"g_mps2": 9, "note": {"a": [1, 2]}, "kind": "constant"})", GravityModel::Constant{9}},
      {R"({"kind": "vertical_taylor", "g_mps2": "ignored"})", GravityModel::VerticalTaylor{}},
      {R"({"kind": "vertical"})", GravityModel::Vertical{}},
      {R"({"kind": "ellipsoidal"})", GravityModel::Ellipsoidal{}},
      {R"(["constant", 9.5])", GravityModel::Constant{9.5}},
      {R"(["constant", 0])", GravityModel::Constant{0}},
      {R"(["vertical"])", GravityModel::Vertical{}},
      {R"(["ellipsoidal"])", GravityModel::Ellipsoidal{}},
  };
  for (const auto& c : cases) {
    const auto m = qel_json::typed::from_text<GravityModel>(c.json);
    ASSERT_TRUE(m.has_value()) << c.json << ": " << m.error().to_string();
    EXPECT_EQ(*m, c.model) << c.json;
  }
  // The Python module's form: a parsed object holding only the tag.
  const auto value = qel_json::typed::from_text<qel_json::Value>(R"({"kind": "vertical_taylor"})");
  ASSERT_TRUE(value.has_value());
  const auto from_value = qel_json::typed::from_value<GravityModel>(*value);
  ASSERT_TRUE(from_value.has_value());
  EXPECT_EQ(*from_value, GravityModel(GravityModel::VerticalTaylor{}));
}

TEST(GravityModelJson, Refusals) {
  struct Case {
    const char* json;
    std::string text;
  };
  // Columns point just past the offending token: in the first case, `{"kind": "constant"}` is 20
  // characters, so column 20 is the closing brace. Duplicate fields are refused even when both
  // values are equal, numbers given as strings are not converted, and array forms with too few or
  // too many elements are refused.
  const Case cases[] = {
      {R"({"kind": "constant"})", "missing field `g_mps2` at line 1 column 20"},
      {R"({"g_mps2": 9.81})", "missing field `kind` at line 1 column 16"},
      {R"({"kind": "flat"})",
       "unknown variant `flat`, expected one of `constant`, `vertical_taylor`, `vertical`, "
       "`ellipsoidal` at line 1 column 15"},
      {R"({"kind": "constant", "g_mps2": 1, "g_mps2": 2})", "duplicate field `g_mps2` at line 1 column 46"},
      {R"({"kind": "constant", "g_mps2": "9.81"})",
       "invalid type: string \"9.81\", expected f64 at line 1 column 38"},
      {R"({"kind": "vertical", "kind": "vertical"})", "duplicate field `kind` at line 1 column 27"},
      {R"("ellipsoidal")",
       "invalid type: string \"ellipsoidal\", expected internally tagged enum GravityModel at "
       "line 1 column 13"},
      {"9.81",
       "invalid type: floating point `9.81`, expected internally tagged enum GravityModel at line "
       "1 column 4"},
      {"true",
       "invalid type: boolean `true`, expected internally tagged enum GravityModel at line 1 "
       "column 4"},
      {"null", "invalid type: null, expected internally tagged enum GravityModel at line 1 column 4"},
      {R"(["constant"])",
       "invalid length 0, expected struct variant GravityModel::Constant with 1 element at line 1 "
       "column 12"},
      {"[]", "missing field `kind` at line 1 column 2"},
      {R"(["vertical", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 15"},
      {R"(["constant", 9.8, 2])", "invalid length 2, expected 1 element in sequence at line 1 column 20"},
  };
  for (const auto& c : cases) {
    const auto m = qel_json::typed::from_text<GravityModel>(c.json);
    ASSERT_FALSE(m.has_value()) << c.json;
    EXPECT_EQ(m.error().to_string(), c.text);
  }
}

TEST(GravityModelJson, WritesTagFirst) {
  // Output is compact, puts the `kind` tag first, and gives tag-only variants no other fields.
  EXPECT_EQ(qel_json::typed::to_compact(GravityModel(GravityModel::Constant{9.81})),
            R"({"kind":"constant","g_mps2":9.81})");
  EXPECT_EQ(qel_json::typed::to_compact(GravityModel()), R"({"kind":"ellipsoidal"})");
}

}  // namespace
}  // namespace qel_core::earth
