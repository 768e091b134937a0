// The model's supersonic run, its shared body, the blend toward it and the fallback reasons.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model_support.hpp"
#include "qel_aero/model.hpp"
#include "qel_aero/shock_expansion.hpp"
#include "support/design.hpp"
#include "support/rockets.hpp"

namespace qel_aero::model {
namespace {

namespace design = qel_design;
using design::tree::Component;
using design::tree::Rocket;
using support::component;
using support::nose;
using support::rocket;
using support::stage;
using support::transition;
using support::tube;
using test_support::laid_out;
using test_support::model_of;
using test_support::placed;

constexpr double pi = std::numbers::pi;

Rocket body_stack(std::vector<Component> components) { return rocket({stage("s", std::move(components))}); }

// A nose, a tube and a boattail from 40 mm to 30 mm, then a tube that steps out to 34 mm, within
// the boattail's wake but for a part of its face.
Rocket lipped(double lip_length_m) {
  return body_stack({component("nose", nose(0.3, 0.04)), component("tube", tube(0.9, 0.04)),
                     component("boattail", transition(0.1, 0.04, 0.03)),
                     component("lip", tube(lip_length_m, 0.034))});
}

TEST(SupersonicRun, FallbackReasons) {
  struct Case {
    std::string name;
    Rocket rocket;
    std::optional<SupersonicFallback> fallback;
  };
  const double steep = 0.04 / std::tan(31.0 * pi / 180.0);
  const Case cases[] = {
      {"a tube first", body_stack({component("tube", tube(0.5, 0.04)), component("nose", nose(0.2, 0.04))}),
       SupersonicFallback{SupersonicFallback::Other{}}},
      {"a step out behind the nose",
       body_stack({component("nose", nose(0.2, 0.03)), component("tube", tube(0.6, 0.04))}),
       SupersonicFallback{SupersonicFallback::RadiusStep{"tube"}}},
      {"a long lip behind a boattail", lipped(0.3), SupersonicFallback{SupersonicFallback::LongLip{"lip"}}},
      {"a steep tip", body_stack({component("nose", nose(steep, 0.04)), component("tube", tube(0.6, 0.04))}),
       SupersonicFallback{SupersonicFallback::SteepTip{}}},
      {"the reference rocket", support::rockets::aero_reference(), std::nullopt},
      {"a short lip behind a boattail", lipped(0.01), std::nullopt},
  };
  for (const auto& c : cases) {
    const AeroModel m = model_of(c.rocket);
    EXPECT_EQ(m.supersonic_fallback(), c.fallback) << c.name;
    EXPECT_EQ(m.supersonic_body() != nullptr, !c.fallback) << c.name;
  }
  EXPECT_FALSE(model_of(cases[0].rocket).supersonic_run());
  // A radius step drops the run; a steep tip keeps it and fails to build its body.
  EXPECT_FALSE(model_of(cases[1].rocket).supersonic_run());
  EXPECT_TRUE(model_of(cases[3].rocket).supersonic_run());
}

TEST(SupersonicRun, SteepTipFromThirtyDegrees) {
  const auto cone = [](double degrees) {
    const double r = 0.04;
    const auto profile =
        design::shapes::Profile::nose(design::shapes::Conical{}, r / std::tan(degrees * pi / 180.0), r);
    const std::vector<BodySegment> segments{shock_expansion::Curved{profile.value()}};
    return shock_expansion::ShockExpansionBody::create(segments, 10).value();
  };
  EXPECT_FALSE(steep_tip(cone(30.0)));
  EXPECT_FALSE(steep_tip(cone(29.0)));
  EXPECT_TRUE(steep_tip(cone(30.00001)));
}

TEST(SupersonicRun, Recording) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  ASSERT_TRUE(m.supersonic_run());
  const SupersonicRun& run = *m.supersonic_run();
  ASSERT_EQ(run.segments.size(), 3u);
  EXPECT_EQ(run.stations_m, (std::vector<double>{0.0, 0.3, 1.2}));
  EXPECT_EQ(run.start_station_m, 0.0);
  EXPECT_TRUE(run.bounds[0].bounded);
  EXPECT_TRUE(run.bounds[1].bounded);
  EXPECT_EQ(run.bounds[1].fore_m, 0.3);
  EXPECT_EQ(run.bounds[1].aft_m, 1.2);
  EXPECT_FALSE(run.bounds[2].bounded);  // the boattail's own load moves aft of it
  ASSERT_TRUE(run.boattails[2]);
  EXPECT_FALSE(run.boattails[0]);
  const RunBoattail& tail = *run.boattails[2];
  EXPECT_EQ(tail.fore_radius_m, 0.04);
  EXPECT_EQ(tail.aft_radius_m, 0.03);
  ASSERT_EQ(tail.segments.size(), 3u);
  EXPECT_EQ(tail.segments[2], BodySegment(shock_expansion::Cylinder{0.1, 0.04}));
  EXPECT_EQ(run.trailing, 0u);
  EXPECT_EQ(run.weight, 1.0);

  // A conical flare ends the run; the tube behind it, of equal radius, lifts nothing.
  const AeroModel flared = model_of(
      body_stack({component("nose", nose(0.3, 0.03)), component("tube", tube(0.5, 0.03)),
                  component("flare", transition(0.05, 0.03, 0.04)), component("aft", tube(0.4, 0.04))}));
  ASSERT_TRUE(flared.supersonic_run());
  ASSERT_TRUE(flared.supersonic_run()->flare);
  EXPECT_EQ(flared.supersonic_run()->segments.size(), 3u);
  const RunFlare& flare = *flared.supersonic_run()->flare;
  EXPECT_EQ(flare.segment, 2u);
  EXPECT_EQ(flare.segments.size(), 2u);
  EXPECT_EQ(flare.fore_radius_m, 0.03);
  EXPECT_EQ(flare.aft_radius_m, 0.04);
  EXPECT_NE(flared.supersonic_body(), nullptr);

  // A short lip in the boattail's wake trails the run, at the share of its face the wake takes.
  const AeroModel lip = model_of(lipped(0.01));
  ASSERT_TRUE(lip.supersonic_run());
  EXPECT_EQ(lip.supersonic_run()->segments.size(), 3u);
  EXPECT_EQ(lip.supersonic_run()->trailing, 1u);
  const auto& shares = lip.drag_terms()[3].curve_shares;
  ASSERT_TRUE(shares);
  EXPECT_EQ(lip.supersonic_run()->weight, std::min(shares->fore, 1.0));
  EXPECT_GT(lip.supersonic_run()->weight, 0.0);
  EXPECT_LT(lip.supersonic_run()->weight, 1.0);
}

TEST(SupersonicBodyTable, GridAndStartMach) {
  for (const Rocket& r : {support::rockets::aero_reference(), support::rockets::two_stage()}) {
    const AeroModel m = model_of(r);
    const SupersonicBody* body = m.supersonic_body();
    ASSERT_NE(body, nullptr) << r.name;
    const int h0 = body->first_grid_index();
    EXPECT_EQ(body->grid().size(), static_cast<std::size_t>(100 - h0 + 1));
    EXPECT_EQ(body->covered_count(), m.supersonic_run()->segments.size());
    EXPECT_EQ(body->grid().front().size(), body->covered_count());
    if (h0 == 24) {
      EXPECT_EQ(body->start_mach(), 1.2);
      EXPECT_FALSE(body->edge_shares());
    } else {
      // The method works from the start Mach number up, and not a hair below it.
      EXPECT_GT(body->start_mach(), (h0 - 1) / 20.0);
      EXPECT_LE(body->start_mach(), h0 / 20.0);
      const double aref = m.reference_area_m2();
      EXPECT_TRUE(run_shares(*m.supersonic_run(), body->start_mach(), aref));
      EXPECT_FALSE(run_shares(*m.supersonic_run(), body->start_mach() - 1e-9, aref));
    }
    // The grid's own points read back exactly; beyond the covered bodies there is nothing.
    EXPECT_EQ(body->share(0, 2.0), body->grid()[40 - h0][0]);
    EXPECT_FALSE(body->share(body->covered_count(), 2.0));
  }
}

TEST(SupersonicBlend, NormalForceAndStation) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  const auto slope = [&](std::size_t j, double mach) {
    return m.component_normal_force(j, {mach, 0, 0}).value().normal_slope;
  };
  const SupersonicBody* body = m.supersonic_body();
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->start_mach(), 1.2);
  for (std::size_t j = 0; j < m.bodies().size(); ++j) {
    const double slender = m.bodies()[j].normal_slope;
    EXPECT_EQ(slope(j, 1.0), slender) << j;
    EXPECT_EQ(slope(j, 1.2), slender) << j;
    // Half-way through the 0.3 of Mach over which the share grows, then all of it.
    const double half = body->share(j, 1.35)->normal_force_slope;
    EXPECT_NEAR(slope(j, 1.35), slender + 0.5 * (half - slender), 1e-12) << j;
    EXPECT_DOUBLE_EQ(slope(j, 2.0), body->share(j, 2.0)->normal_force_slope) << j;
    EXPECT_DOUBLE_EQ(slope(j, 4.9), body->share(j, 4.9)->normal_force_slope) << j;
  }
  // The tube's station follows its share; the boattail's, whose own load lies aft, does not.
  const auto tube = body->share(1, 2.0).value();
  EXPECT_EQ(m.component_station_m(1, 2.0).value(), tube.moment_m / tube.normal_force_slope);
  EXPECT_EQ(m.component_station_m(2, 2.0).value(), m.component_station_m(2, 0.5).value());

  // Below the start Mach number the slender-body terms stand.
  const AeroModel ogive = model_of(support::rockets::two_stage());
  const double start = ogive.supersonic_body()->start_mach();
  ASSERT_GT(start, 1.25);
  EXPECT_EQ(ogive.component_normal_force(0, {1.25, 0, 0})->normal_slope, ogive.bodies()[0].normal_slope);

  // A trailing body is drawn toward no lift, by the run's weight.
  const AeroModel lip = model_of(lipped(0.01));
  const double w = lip.supersonic_run()->weight;
  const double lip_slender = lip.bodies()[3].normal_slope;
  EXPECT_EQ(lip.component_normal_force(3, {3.0, 0, 0})->normal_slope, lip_slender + w * (0.0 - lip_slender));
}

TEST(SupersonicSlotSharing, CopiesAndEqualRuns) {
  const auto layout = laid_out(support::rockets::aero_reference());
  const AeroModel a = model_of(layout);
  const AeroModel copy = a;
  EXPECT_EQ(copy.supersonic_body(), a.supersonic_body());

  AeroModel same = model_of(layout);
  EXPECT_TRUE(same.share_supersonic_table(a));
  EXPECT_EQ(same.supersonic_body(), a.supersonic_body());

  // Runs that differ only in a body's station, by however little, do not share.
  auto moved = layout;
  placed(moved, "boattail").station_m += 1e-12;
  AeroModel shifted = model_of(moved);
  EXPECT_FALSE(shifted.share_supersonic_table(a));
  EXPECT_NE(shifted.supersonic_body(), a.supersonic_body());

  auto wider = layout;
  wider.reference_diameter_m *= 1.5;
  EXPECT_FALSE(model_of(wider).share_supersonic_table(a));

  AeroModel no_run =
      model_of(body_stack({component("tube", tube(0.5, 0.04)), component("nose", nose(0.2, 0.04))}));
  EXPECT_FALSE(no_run.share_supersonic_table(a));
  EXPECT_FALSE(AeroModel(a).share_supersonic_table(no_run));
}

TEST(SupersonicSlotSharing, RefusedQueriesDoNotBuildTheBody) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  EXPECT_FALSE(m.normal_force({5.0, 0, 0}));
  EXPECT_FALSE(m.component_normal_force(0, {5.0, 0, 0}));
  EXPECT_FALSE(m.component_station_m(0, 5.0));
  EXPECT_FALSE(m.supersonic_body_built());
  EXPECT_TRUE(m.normal_force({1.2, 0, 0}));
  EXPECT_FALSE(m.supersonic_body_built());
  EXPECT_TRUE(m.normal_force({1.21, 0, 0}));
  EXPECT_TRUE(m.supersonic_body_built());
}

TEST(SupersonicSlotSharing, ConcurrentFirstUse) {
  const AeroModel m = model_of(support::rockets::aero_reference());
  std::vector<const SupersonicBody*> seen(8, nullptr);
  std::vector<double> slopes(8, 0.0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&, i, copy = m] {
        slopes[i] = copy.normal_force({2.0, 0.05, 0}).value().normal_slope;
        seen[i] = copy.supersonic_body();
      });
    }
  }
  ASSERT_NE(seen[0], nullptr);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]) << i;
    EXPECT_EQ(slopes[i], slopes[0]) << i;
  }
  EXPECT_EQ(m.supersonic_body(), seen[0]);
}

}  // namespace
}  // namespace qel_aero::model
