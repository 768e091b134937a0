#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qel_design/material.hpp"

namespace qel_design::material {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Ask { Bulk, Surface, Line };

std::expected<double, error::DesignError> ask(const Material& m, Ask a, std::string_view what) {
  switch (a) {
    case Ask::Bulk:
      return m.bulk_kg_m3(what);
    case Ask::Surface:
      return m.surface_kg_m2(what);
    case Ask::Line:
      return m.line_kg_m(what);
  }
  return m.bulk_kg_m3(what);
}

TEST(Material, AccessorsCheckKindThenValue) {
  struct Case {
    Density density;
    Ask ask;
    std::string what;
    std::string error;  // empty: passes with the value
  };
  const Case cases[] = {
      {Bulk{790}, Ask::Bulk, "body tube", ""},
      {Bulk{0.0}, Ask::Bulk, "body tube", ""},
      {Bulk{-0.0}, Ask::Bulk, "body tube", ""},
      {Surface{0.08}, Ask::Surface, "streamer", ""},
      {Line{0.0155017}, Ask::Line, "shock cord", ""},
      {Bulk{-5}, Ask::Bulk, "body tube", "material density is outside its domain: -5"},
      {Bulk{-0.0001}, Ask::Bulk, "nose cone", "material density is outside its domain: -0.0001"},
      {Surface{kInf}, Ask::Surface, "streamer", "material density is outside its domain: inf"},
      {Line{kNaN}, Ask::Line, "shroud line", "material density is outside its domain: NaN"},
      // The kind is checked first: a negative value of the wrong kind reports the kind.
      {Line{-1}, Ask::Surface, "parachute canopy",
       "parachute canopy needs a surface material, but X is a line material"},
      {Surface{0.08}, Ask::Bulk, "nose cone", "nose cone needs a bulk material, but X is a surface material"},
      {Bulk{790}, Ask::Line, "shock cord", "shock cord needs a line material, but X is a bulk material"},
  };
  for (const auto& c : cases) {
    const Material m{"X", c.density};
    const auto got = ask(m, c.ask, c.what);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().to_string();
      EXPECT_EQ(std::signbit(*got), std::signbit(value(c.density)));
      EXPECT_EQ(*got, value(c.density));
    } else {
      ASSERT_FALSE(got.has_value()) << c.error;
      EXPECT_EQ(got.error().to_string(), c.error);
    }
  }
}

TEST(Material, KindNames) {
  EXPECT_EQ(kind_name(Bulk{1}), "bulk");
  EXPECT_EQ(kind_name(Surface{1}), "surface");
  EXPECT_EQ(kind_name(Line{1}), "line");
}

}  // namespace
}  // namespace qel_design::material
