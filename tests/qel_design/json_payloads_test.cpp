/*
 * Tests the JSON forms of the payload parts: pod sets, packings, mass components, parachutes,
 * streamers and shock cords. Each type reads from an object whose keys may come in any order, or
 * from an array whose elements follow the field order; a short array fills its later fields with
 * zero. Writing always gives the object form with every field, and `to_compact` prints whole
 * doubles with a trailing `.0`. Each `check_cases` entry pairs a refused input with two messages:
 * the text reader's message, which ends with a line and column, and a second message without a
 * position.
 */
#include <gtest/gtest.h>

#include <string>

#include "qel_design/material.hpp"
#include "qel_design/parts.hpp"
#include "qel_json/convert.hpp"
#include "support/json_cases.hpp"

namespace qel_design::parts {
namespace {

using json_cases::check_cases;
using json_cases::expect_round_trip;
using json_cases::read_all;
using qel_json::typed::to_compact;

// The two materials are given in different JSON forms, so a parachute text built from both takes
// the object form and the array form of `Material` in one read.
const material::Material nylon{"Nylon", material::Surface{0.04}};
const material::Material kevlar{"Kevlar", material::Line{0.002}};
// The density is an internally tagged union: `kind` chooses the variant, and the remaining keys
// are its fields.
const std::string nylon_json = R"({"name": "Nylon", "density": {"kind": "surface", "kg_m2": 0.04}})";
const std::string kevlar_json = R"(["Kevlar", ["line", 0.002]])";

TEST(PodSetAndPackingJson, ReadAndRefuse) {
  // Two of the three elements are given, so `angle_rad` falls back to 0.
  const PodSet pods = read_all<PodSet>("[4, 0.05]");
  EXPECT_EQ(pods, (PodSet{4, 0.05, 0}));
  EXPECT_EQ(read_all<PodSet>(R"({"radial_offset_m": 0.05, "count": 4})"), pods);
  // The written form names every field, including the defaulted angle as `0.0`, so it does not
  // match the shorter array it was read from.
  EXPECT_EQ(to_compact(pods), R"({"count":4,"radial_offset_m":0.05,"angle_rad":0.0})");
  // Reading checks only types, so a zero count and a negative offset are both accepted here.
  EXPECT_EQ(read_all<PodSet>(R"({"count": 0, "radial_offset_m": -1})"), (PodSet{0, -1, 0}));

  const Packing packing = read_all<Packing>("[0.1, 0.02]");
  EXPECT_EQ(packing, (Packing{0.1, 0.02, 0, 0}));
  EXPECT_EQ(read_all<Packing>(R"({"radius_m": 0.02, "length_m": 0.1})"), packing);
  // A third element fills `radial_offset_m`, and only `angle_rad` keeps its default.
  EXPECT_EQ(read_all<Packing>("[0.1, 0.02, 0.01]"), (Packing{0.1, 0.02, 0.01, 0}));
  EXPECT_EQ(to_compact(packing), R"({"length_m":0.1,"radius_m":0.02,"radial_offset_m":0.0,"angle_rad":0.0})");

  // One element is refused even though two are enough, so the first two fields are required. The
  // text message's column falls on the closing bracket.
  check_cases<PodSet>({
      {"[4]", "invalid length 1, expected struct PodSet with 3 elements at line 1 column 3",
       "invalid length 1, expected struct PodSet with 3 elements"},
      {R"({"count": 2.5, "radial_offset_m": 0})",
       "invalid type: floating point `2.5`, expected u32 at line 1 column 13",
       "invalid type: floating point `2.5`, expected u32"},
      {R"({"count": 4, "radial_offset_m": 0.05, "angle_rad": null})",
       "invalid type: null, expected f64 at line 1 column 55", "invalid type: null, expected f64"},
      {R"({"count": 4, "offset_m": 0.05})",
       "unknown field `offset_m`, expected one of `count`, `radial_offset_m`, `angle_rad` at line 1 column "
       "23",
       "unknown field `offset_m`, expected one of `count`, `radial_offset_m`, `angle_rad`"},
  });
  // A fifth element is too many. The text reader reports it as trailing characters at that
  // element, and the value reader reports it as an array length. A missing `radius_m` is reported
  // at the object's closing brace, column 17 of `{"length_m": 0.1}`.
  check_cases<Packing>({
      {"[0.1]", "invalid length 1, expected struct Packing with 4 elements at line 1 column 5",
       "invalid length 1, expected struct Packing with 4 elements"},
      {"[0.1, 0.02, 0, 0, 0]", "trailing characters at line 1 column 19",
       "invalid length 5, expected fewer elements in array"},
      {R"({"length_m": 0.1})", "missing field `radius_m` at line 1 column 17", "missing field `radius_m`"},
  });
}

TEST(MassComponentJson, ReadsAndRefuses) {
  // The inner `[0.1, 0.02]` is a `Packing` in array form nested inside the outer array form.
  const MassComponent mass = read_all<MassComponent>("[0.25, [0.1, 0.02]]");
  EXPECT_EQ(mass, (MassComponent{0.25, Packing{0.1, 0.02, 0, 0}}));
  EXPECT_EQ(
      to_compact(mass),
      R"({"mass_kg":0.25,"packing":{"length_m":0.1,"radius_m":0.02,"radial_offset_m":0.0,"angle_rad":0.0}})");
  // The short inner array is reported at its own closing bracket, column 12 of `[0.25, [0.1]]`,
  // with the inner struct named in the message.
  check_cases<MassComponent>({
      {R"({"mass_kg": 0.25, "packing": null})",
       "invalid type: null, expected struct Packing at line 1 column 33",
       "invalid type: null, expected struct Packing"},
      {R"({"mass_kg": 0.25})", "missing field `packing` at line 1 column 17", "missing field `packing`"},
      {R"({"mass_kg": null, "packing": [1, 1]})", "invalid type: null, expected f64 at line 1 column 16",
       "invalid type: null, expected f64"},
      {"[0.25]", "invalid length 1, expected struct MassComponent with 2 elements at line 1 column 6",
       "invalid length 1, expected struct MassComponent with 2 elements"},
      {"[0.25, [0.1]]", "invalid length 1, expected struct Packing with 4 elements at line 1 column 12",
       "invalid length 1, expected struct Packing with 4 elements"},
  });
}

TEST(RecoveryJson, ReadsAndRefuses) {
  // The text is split around the count so that each case can slot in a different count and still
  // predict the column.
  const std::string chute_head =
      R"({"diameter_m": 0.9, "canopy_material": )" + nylon_json + R"(, "line_count": )";
  const std::string chute_tail =
      R"(, "line_length_m": 0.8, "line_material": )" + kevlar_json + R"(, "packing": [0.1, 0.03]})";
  EXPECT_EQ(read_all<Parachute>(chute_head + "0" + chute_tail),
            (Parachute{0.9, nylon, 0, 0.8, kevlar, Packing{0.1, 0.03, 0, 0}}));
  // A refused count stands after its last digit.
  const auto count_at = [&](const std::string& count) {
    // Columns start at 1, so a count that follows a head of n characters ends at column n plus its
    // own length. For example, `-1` after a 60-character head ends at column 62.
    return " at line 1 column " + std::to_string(chute_head.size() + count.size());
  };
  // `-1` and `4294967296`, which is one more than the largest u32, are refused as values. `2.5` is
  // refused as a type.
  check_cases<Parachute>({
      {chute_head + "-1" + chute_tail, "invalid value: integer `-1`, expected u32" + count_at("-1"),
       "invalid value: integer `-1`, expected u32"},
      {chute_head + "2.5" + chute_tail, "invalid type: floating point `2.5`, expected u32" + count_at("2.5"),
       "invalid type: floating point `2.5`, expected u32"},
      {chute_head + "4294967296" + chute_tail,
       "invalid value: integer `4294967296`, expected u32" + count_at("4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"diameter_m": 0.9, "line_count": 8})", "missing field `canopy_material` at line 1 column 36",
       "missing field `canopy_material`"},
      {R"({"diameter_m": 0.9, "canopy_material": 7})",
       "invalid type: integer `7`, expected struct Material at line 1 column 40",
       "invalid type: integer `7`, expected struct Material"},
      {R"({"diameter_m": 0.9, "position": null})",
       "unknown field `position`, expected one of `diameter_m`, `canopy_material`, `line_count`, "
       "`line_length_m`, "
       "`line_material`, `packing` at line 1 column 30",
       "unknown field `position`, expected one of `diameter_m`, `canopy_material`, `line_count`, "
       "`line_length_m`, `line_material`, `packing`"},
  });
  // Three elements are refused, so a streamer's fourth field, its packing, is required.
  check_cases<Streamer>({
      {R"([1, 0.05, ["N", ["surface", 0.04]]])",
       "invalid length 3, expected struct Streamer with 4 elements at line 1 column 35",
       "invalid length 3, expected struct Streamer with 4 elements"},
  });
  // A shock cord's material cannot be null, even though the cord has only three fields.
  check_cases<ShockCord>({
      {"[]", "invalid length 0, expected struct ShockCord with 3 elements at line 1 column 2",
       "invalid length 0, expected struct ShockCord with 3 elements"},
      {R"({"length_m": 2, "material": null})",
       "invalid type: null, expected struct Material at line 1 column 32",
       "invalid type: null, expected struct Material"},
  });

  // Material kinds are the mass model's concern: a bulk canopy reads and is refused there.
  const material::Material wood{"Birch", material::Bulk{680}};
  // A bulk canopy material passes reading, because reading checks only that `canopy_material` has
  // the shape of a `Material`.
  const Parachute bulk_canopy =
      read_all<Parachute>(R"({"diameter_m": 0.9, "canopy_material": ["Birch", ["bulk", 680]], )"
                          R"("line_count": 6, "line_length_m": 0.8, "line_material": )" +
                          kevlar_json + R"(, "packing": [0.1, 0.03]})");
  EXPECT_EQ(bulk_canopy.canopy_material, wood);
  const auto mass = bulk_canopy.mass_properties();
  // `mass_properties` returns an error value instead of throwing, and the test checks its message.
  ASSERT_FALSE(mass);
  EXPECT_EQ(mass.error().to_string(),
            "parachute canopy needs a surface material, but Birch is a bulk material");
}

// Each value sets its optional fields to nonzero numbers, and one angle is negative, so the round
// trip covers more than the defaults.
TEST(PayloadJson, RoundTrips) {
  expect_round_trip(PodSet{3, 0.07, 0.25});
  expect_round_trip(Packing{0.1, 0.02, 0.005, 1.5});
  expect_round_trip(MassComponent{0.125, Packing{0.05, 0.02, 0.01, -0.3}});
  expect_round_trip(Parachute{0.9, nylon, 8, 0.75, kevlar, Packing{0.1, 0.03, 0, 0}});
  expect_round_trip(Streamer{1.2, 0.05, nylon, Packing{0.04, 0.02, 0.001, 0.2}});
  expect_round_trip(ShockCord{2.5, kevlar, Packing{0.06, 0.025, 0, 0}});
}

}  // namespace
}  // namespace qel_design::parts
