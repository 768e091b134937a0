/*
 * Tests AnalysisError's messages. Each kind names its subject and value, numbers print in plain
 * decimal even at 1e21, and configuration names are quoted with quotes, backslashes and newlines
 * escaped.
 */
#include "qel_analysis/error.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qel_analysis::error {
namespace {

TEST(AnalysisError, Messages) {
  struct Case {
    AnalysisError error;
    std::string text;
  };
  const std::vector<Case> cases = {
      {AnalysisError::OutOfRange{"impulse factor", -0.2}, "impulse factor out of range: -0.2"},
      {AnalysisError::OutOfRange{"entry of a draw", std::numeric_limits<double>::infinity()},
       "entry of a draw out of range: inf"},
      {AnalysisError::OutOfRange{"burn-time factor", 1e21},
       "burn-time factor out of range: 1000000000000000000000"},
      {AnalysisError::CountMismatch{"dry-mass factors, against the stages", 3, 2},
       "dry-mass factors, against the stages: 3 given, 2 expected"},
      {AnalysisError::NoConfiguration{"x"}, "no configuration \"x\" in the design"},
      {AnalysisError::NoConfiguration{"a\"b\\c\n"}, "no configuration \"a\\\"b\\\\c\\n\" in the design"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.to_string(), c.text);
}

TEST(AnalysisError, ComponentErrorsShowTheirOwnMessage) {
  const qel_sim::error::SimError sim = qel_sim::error::SimError::domain("recorder interval", -1.0);
  // A SimError converts implicitly into the Sim alternative and keeps the SimError's own message
  // rather than adding a prefix.
  const AnalysisError wrapped = sim;
  ASSERT_TRUE(wrapped.is<AnalysisError::Sim>());
  EXPECT_EQ(wrapped.to_string(), sim.to_string());
}

}  // namespace
}  // namespace qel_analysis::error
