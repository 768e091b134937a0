/*
 * Checks the debug names of flight terminations, and the names, optional indices and variant order
 * of event kinds.
 */
#include "qel_sim/flight.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qel_sim::flight {
namespace {

TEST(Termination, DebugNames) {
  const std::pair<Termination, std::string> cases[] = {
      {Termination::GroundHit, "GroundHit"},         {Termination::NoLiftoff, "NoLiftoff"},
      {Termination::StalledOnRail, "StalledOnRail"}, {Termination::TimeCap, "TimeCap"},
      {Termination::StepLimit, "StepLimit"},         {Termination::Separated, "Separated"},
  };
  // Each termination must print exactly its enumerator's name.
  for (const auto& [t, name] : cases) EXPECT_EQ(to_string(t), name);
}

TEST(EventKind, NamesAndIndices) {
  struct Case {
    EventKind kind;
    std::string name;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {EventKind::Liftoff{}, "liftoff", std::nullopt},
      {EventKind::RailExit{}, "rail_exit", std::nullopt},
      {EventKind::Burnout{}, "burnout", std::nullopt},
      {EventKind::Apogee{}, "apogee", std::nullopt},
      {EventKind::GroundHit{}, "ground_hit", std::nullopt},
      {EventKind::Trigger{1}, "trigger", 1},
      {EventKind::Deployment{2}, "deployment", 2},
      {EventKind::Release{3}, "release", 3},
      {EventKind::Separation{}, "separation", std::nullopt},
      {EventKind::Ejection{4}, "ejection", 4},
      {EventKind::Shift{5}, "shift", 5},
      {EventKind::MassRelease{6}, "mass_release", 6},
      {EventKind::User{7}, "user", 7},
      {EventKind::Ignition{0}, "ignition", 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // The case table follows the variant's alternatives in order, so any kind added or moved
    // changes these indices.
    EXPECT_EQ(c.kind.variant().index(), i);  // the kinds' order
    EXPECT_EQ(c.kind.name(), c.name);
    // Only the kinds that carry a number report an index; the rest give nullopt.
    EXPECT_EQ(c.kind.index(), c.index) << c.name;
  }
  // Kinds are told apart by alternative as well as index: Trigger 1 and Deployment 1 are unequal.
  EXPECT_NE(EventKind(EventKind::Trigger{1}), EventKind(EventKind::Deployment{1}));
}

}  // namespace
}  // namespace qel_sim::flight
