// The queries a flight asks at every derivative evaluation allocate nothing.
#include <gtest/gtest.h>

#include <cstddef>

#include "model_support.hpp"
#include "qel_aero/model.hpp"
#include "support/counting_new.hpp"
#include "support/rockets.hpp"

namespace qel_aero::model {
namespace {

using support::allocations;

TEST(AeroModelHotPath, EvaluationQueriesAllocateNothing) {
  for (const auto& rocket :
       {support::rockets::single_stage(), support::rockets::two_stage_with_parallel_booster()}) {
    const AeroModel m = test_support::model_of(rocket);
    for (const double mach : {0.3, 0.95, 1.6, 2.0, 4.5}) {
      const Flow flow{mach, 0.05, 0.3};
      const drag::DragConditions conditions{4e6, 0.0005, {}, true};
      ASSERT_TRUE(m.normal_force(flow)) << mach;  // the supersonic body is built once, here
      const std::size_t before = allocations;
      bool ok = m.drag(flow, conditions).has_value() && m.roll(mach).has_value();
      for (std::size_t i = 0; i < m.component_count(); ++i) {
        ok =
            ok && m.component_station_m(i, mach).has_value() && m.component_normal_force(i, flow).has_value();
      }
      ok = ok && m.normal_force(flow).has_value();
      const std::size_t during = allocations - before;
      EXPECT_TRUE(ok) << rocket.name << " at Mach " << mach;
      EXPECT_EQ(during, 0u) << rocket.name << " at Mach " << mach;
      // The list of components is the one result that needs the heap: the count sees it.
      ASSERT_TRUE(m.components(flow));
      EXPECT_GT(allocations - before, during);
    }
  }
}

}  // namespace
}  // namespace qel_aero::model
