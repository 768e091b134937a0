/*
 * Checks the builtin material table against a copy of every row kept here, in order, comparing id,
 * display name, kind, density, source kind and citation, with densities compared bit for bit.
 * Further tests pin how the table is used: wood densities are derived from specific gravity, and
 * lookup by id matches exact bytes only and returns the row's address. A row's material takes the
 * display name rather than the id. The two paper rows differ in kind, so only one serves where a
 * surface density is needed.
 */
#include "qel_design/materials.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qel_design::materials {
namespace {

enum class Kind { Bulk, Surface, Line };

// One expected table row; the string views point at literals, so the array owns no strings.
struct Row {
  // Compared byte for byte with the table's id and also checked to be lower-case letters, digits
  // and underscores.
  std::string_view id;
  // Display name; it becomes the material's name, not the id.
  std::string_view name;
  // Must match the alternative held by the table row's density.
  Kind kind;
  // Density in the unit of its kind, kg/m³, kg/m² or kg/m. Some literals carry many digits, such
  // as 414.40000000000003, because the test compares bits and the wood test needs that exact
  // product.
  double value;
  // Compared as a plain integer; this test gives no meaning to its values.
  int source_kind;
  // Compared as the whole string, so any change in wording shows.
  std::string_view citation;
};

// The table as published, row by row.
const Row expected[] = {
    {"cardboard", "Cardboard (spiral kraft tube)", Kind::Bulk, 790, 1,
     "LOC Precision cardboard airframe weights and sizes (3.0 x 3.1 x 34 in, 7.8 oz; 5.38 x 5.54 x 24 in, 15 "
     "oz; 5.38 x 5.54 x 34 in, 20.4 oz): 828, 788, 756 kg/m3, mean"},
    {"kraft_phenolic", "Kraft phenolic tube", Kind::Bulk, 950, 1,
     "Public Missiles phenolic tubing weight table, PT-1.1 to PT-7.5 (909 to 974 kg/m3), as published in LOC "
     "Precision's product data"},
    {"blue_tube", "Blue Tube 2.0 (vulcanized fibre)", Kind::Bulk, 1250, 0,
     "Always Ready Rocketry, BTRSData.zip, MATERIAL.CSV: Vulcanized Fiber, 1.25 g/cm3"},
    {"quantum_tube", "Quantum tube", Kind::Bulk, 1090, 1,
     "Public Missiles Quantum Airframe Tubing weight table, QT-2.1 to QT-3.9 (1051 to 1173 kg/m3, walls "
     "approximate), mean, as published in LOC Precision's product data"},
    {"fiberglass_g10", "Fiberglass laminate (G10/FR-4)", Kind::Bulk, 1800, 0,
     "Norplex-Micarta NP130 (NEMA LI 1 grade FR-4) data sheet, 2022, p. 1: specific gravity (ASTM D792) "
     "1.80"},
    {"fiberglass_filament_wound", "Filament-wound E-glass/epoxy (G12)", Kind::Bulk, 1990, 0,
     "Comptec Inc., filament wound technical data: density 0.072 lb/in3; consistent with MIL-HDBK-17 rule of "
     "mixtures at 59% fibre (E-glass 2.54 g/cm3)"},
    {"carbon_fiber", "Carbon fibre/epoxy laminate", Kind::Bulk, 1580, 0,
     "Hexcel HexPly 8552 product data sheet (AS4 unidirectional, 57.4% fibre volume): nominal laminate "
     "density 1.58 g/cm3"},
    {"aluminum_6061", "Aluminium 6061", Kind::Bulk, 2700, 0,
     "Kaiser Aluminum, 6061 Sheet, Coil and Plate data sheet, rev. 05/06: 2.70 Mg/m3"},
    {"aluminum_7075", "Aluminium 7075", Kind::Bulk, 2800, 0,
     "Kaiser Aluminum, 7075 Sheet, Coil and Plate data sheet, rev. 05/06: 2.80 Mg/m3"},
    {"steel", "Steel (plain carbon)", Kind::Bulk, 7850, 0,
     "MIL-HDBK-5J (2003), Table 2.2.1.0(b), AISI 1025, p. 2-8: 0.284 lb/in3 (7847 to 7875 kg/m3 at the "
     "printed rounding)"},
    {"titanium_6al4v", "Titanium Ti-6Al-4V", Kind::Bulk, 4430, 0,
     "TIMET, TIMETAL 6-4 properties, p. 1: 0.160 lb/in3 (4.43 g/cm3)"},
    {"brass", "Brass (C36000)", Kind::Bulk, 8500, 0,
     "Copper Development Association, alloy C36000: specific gravity 8.5"},
    {"balsa", "Balsa", Kind::Bulk, 180, 0,
     "Forest Products Laboratory, Wood Handbook, FPL-GTR-190 (2010), p. 2-21: about 180 kg/m3 when dry, "
     "often as little as 100"},
    {"basswood", "Basswood (American)", Kind::Bulk, 414.40000000000003, 1,
     "Forest Products Laboratory, Wood Handbook, FPL-GTR-190 (2010), Table 5-3a"},
    {"birch", "Birch (yellow)", Kind::Bulk, 694.4000000000001, 1,
     "Forest Products Laboratory, Wood Handbook, FPL-GTR-190 (2010), Table 5-3a"},
    {"spruce", "Spruce (Sitka)", Kind::Bulk, 448.00000000000006, 1,
     "Forest Products Laboratory, Wood Handbook, FPL-GTR-190 (2010), Table 5-3a"},
    {"pine", "Pine (eastern white)", Kind::Bulk, 392.00000000000006, 1,
     "Forest Products Laboratory, Wood Handbook, FPL-GTR-190 (2010), Table 5-3a"},
    {"maple", "Maple (sugar)", Kind::Bulk, 705.6, 1,
     "Forest Products Laboratory, Wood Handbook, FPL-GTR-190 (2010), Table 5-3a"},
    {"oak", "Oak (northern red)", Kind::Bulk, 705.6, 1,
     "Forest Products Laboratory, Wood Handbook, FPL-GTR-190 (2010), Table 5-3a"},
    {"birch_plywood", "Birch plywood", Kind::Bulk, 680, 0,
     "Riga Wood, Plywood Handbook (2022), section 3.2, p. 62: birch plywood density (EN 323, 20 C and 65% "
     "RH), 680 kg/m3 +-50"},
    {"pla", "PLA", Kind::Bulk, 1240, 0,
     "NatureWorks, Ingeo 4043D technical data sheet, p. 1: density 1.24 g/cc (ASTM D1505)"},
    {"abs", "ABS", Kind::Bulk, 1040, 0,
     "SABIC, Cycolac MG47 technical data sheet, p. 1: density 1.04 g/cm3 (ISO 1183)"},
    {"petg", "PETG", Kind::Bulk, 1270, 0,
     "Eastman, Eastar 6763 technical data sheet (2021): density 1.27 g/cm3 (ISO 1183)"},
    {"nylon", "Nylon 6/6", Kind::Bulk, 1140, 0,
     "Celanese, Zytel 101L NC010 data sheet (2023), p. 3: density 1140 kg/m3 (ISO 1183)"},
    {"polycarbonate", "Polycarbonate", Kind::Bulk, 1200, 0,
     "Covestro, Makrolon 2405 ISO data sheet (2015), p. 3: density 1200 kg/m3 (ISO 1183-1)"},
    {"acrylic", "Acrylic (PMMA)", Kind::Bulk, 1190, 0,
     "Roehm, ACRYLITE cast sheet physical properties (1235G, 2024), p. 6: specific gravity 1.19 (ASTM D792)"},
    {"acetal", "Acetal (POM, Delrin)", Kind::Bulk, 1420, 0,
     "Delrin 100P NC010 data sheet, p. 1: density 1.42 g/cm3 (ISO 1183)"},
    {"polystyrene", "Polystyrene", Kind::Bulk, 1040, 0,
     "AmSty, STYRON 685D product information (2015), p. 1: specific gravity 1.04 (ASTM D792)"},
    {"pvc", "PVC (rigid)", Kind::Bulk, 1400, 0,
     "Charlotte Pipe, PVC Schedule 40 DWV submittal, p. 5: specific gravity 1.40 (ASTM D792)"},
    {"hdpe", "Polyethylene (HDPE)", Kind::Bulk, 955, 0,
     "Chevron Phillips, Marlex HHM 5502BN technical data sheet (2020), p. 1: density 0.955 g/cm3 (ASTM "
     "D1505)"},
    {"epoxy", "Epoxy (cured laminating resin)", Kind::Bulk, 1180, 0,
     "Gougeon Brothers, West System 105/205 technical data sheet (2014), p. 1: cured specific gravity 1.18"},
    {"depron", "Depron foam (3 mm)", Kind::Bulk, 40, 0,
     "Depron insulation tiles technical data sheet (2013): foam density 40 kg/m3 at 3 mm (DIN EN ISO 845)"},
    {"paper_bulk", "Paper (office, bulk)", Kind::Bulk, 755, 1,
     "HP Office paper product data sheet (2023), p. 1: 80 g/m2 (ISO 536) at 106 um (ISO 534)"},
    {"ripstop_nylon", "Ripstop nylon (1.1 oz/yd2)", Kind::Surface, 0.03729627, 2,
     "MIL-C-7020H (1992), Table I, p. 5, types I and Ia: 1.1 oz/yd2 maximum"},
    {"ripstop_nylon_heavy", "Ripstop nylon (1.6 oz/yd2)", Kind::Surface, 0.05424912, 2,
     "MIL-C-7020H (1992), Table I, p. 5, types III and IIIa: 1.6 oz/yd2 maximum"},
    {"silnylon", "Silicone-coated nylon", Kind::Surface, 0.042, 3,
     "Ripstop by the Roll, 1.1 oz silnylon listing: finished weight about 42 g/m2"},
    {"mylar", "Mylar (polyester film, 1 mil)", Kind::Surface, 0.035306000000000004, 1,
     "DuPont Teijin Films, Mylar physical-thermal properties H-37232-3 (2003), Table 1: density 1.390 g/cm3 "
     "(ASTM D1505), at 25.4 um"},
    {"polyethylene_film", "Polyethylene film (LDPE, 1 mil)", Kind::Surface, 0.023495000000000002, 1,
     "Dow LDPE 352E data sheet (2011): specific gravity 0.925 (ASTM D792), at 25.4 um"},
    {"paper", "Paper (office, 80 g/m2)", Kind::Surface, 0.08, 0,
     "HP Office paper product data sheet (2023), p. 1: 80 g/m2 (ISO 536)"},
    {"nomex_cloth", "Nomex cloth (6 oz/yd2)", Kind::Surface, 0.20343419999999998, 2,
     "MIL-C-83429B (1990), Table III, p. 7: 4.7 to 6.0 oz/yd2 for the aramid cloth types; 6.0 taken"},
    {"nylon_cord_type_i", "Nylon cord, type I (shroud line)", Kind::Line, 0.0015664884210526316, 2,
     "MIL-C-5040H (1994), Table II, p. 6, type I: at least 950 ft/lb"},
    {"paracord_type_iii", "Nylon cord, type III (550 paracord)", Kind::Line, 0.006614062222222223, 2,
     "MIL-C-5040H (1994), Table II, p. 6, type III: at least 225 ft/lb"},
    {"tubular_nylon_half_inch", "Tubular nylon webbing, 1/2 in", Kind::Line, 0.0155017, 2,
     "MIL-W-5625K (1991), Table I, p. 4: 1/2 in, 0.50 oz/yd maximum"},
    {"tubular_nylon_9_16_inch", "Tubular nylon webbing, 9/16 in", Kind::Line, 0.01860204, 2,
     "MIL-W-5625K (1991), Table I, p. 4: 9/16 in, 0.60 oz/yd maximum"},
    {"tubular_nylon_1_inch", "Tubular nylon webbing, 1 in", Kind::Line, 0.05270578, 2,
     "MIL-W-5625K (1991), Table I, p. 4: 1 in, 1.70 oz/yd maximum"},
    {"kevlar_cord_eighth_inch", "Kevlar cord, 1/8 in", Kind::Line, 0.004691601049868766, 3,
     "Giant Leap Rocketry, Weights and Measures (2017), p. 3: 1/8 in Kevlar, 1.43 g/ft"},
    {"kevlar_cord_quarter_inch", "Kevlar cord, 1/4 in", Kind::Line, 0.009678477690288713, 3,
     "Giant Leap Rocketry, Weights and Measures (2017), p. 3: 1/4 in Kevlar, 2.95 g/ft"},
    {"elastic_cord_quarter_inch", "Elastic shock cord (bungee), 1/4 in", Kind::Line, 0.03571593464566929, 0,
     "MIL-C-5651D (1985), Table III, p. 16: 1/4 in, 2.4 lb/100 ft"},
    {"kevlar_thread", "Kevlar thread (Tex 80)", Kind::Line, 9.921100000000001e-05, 2,
     "A-A-55220 (1995), Table I, p. 2: Tex 80, at least 5000 yd/lb"},
};

// Row i of the table is checked against row i here, so order as well as content is pinned.
TEST(Materials, TableHoldsEveryRowExactly) {
  const auto rows = table();
  // ASSERT stops the test on a count mismatch before the loop could index past the end of
  // expected.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& want = expected[i];
    const BuiltinMaterial& got = rows[i];
    // Adds the id to every failure message in this iteration.
    SCOPED_TRACE(want.id);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.display_name, want.name);
    EXPECT_EQ(got.citation, want.citation);
    EXPECT_EQ(got.source_kind, want.source_kind);
    // The integer casts compare the variant index against the Kind order.
    EXPECT_EQ(static_cast<int>(got.density.index()), static_cast<int>(want.kind));
    // Bit for bit: 414.40000000000003 must not read as 414.4.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(material::value(got.density)),
              std::bit_cast<std::uint64_t>(want.value));
    // Ids are lower-case letters, digits and underscores.
    for (char c : got.id) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  }
}

// For each wood row the density must equal specific gravity × 1000 × 1.12 exactly in double
// arithmetic, evaluated left to right. For example, 0.37 × 1000, then × 1.12, must give
// 414.40000000000003, the literal in the table above.
TEST(Materials, WoodIsSpecificGravityTimesThousandTimesMoistureFactor) {
  struct Case {
    std::string_view id;
    double specific_gravity;
  };
  const Case cases[] = {{"basswood", 0.37}, {"birch", 0.62}, {"spruce", 0.40},
                        {"pine", 0.35},     {"maple", 0.63}, {"oak", 0.63}};
  for (const auto& c : cases) {
    // find returns null for an unknown id; ASSERT_NE stops before the dereference.
    const BuiltinMaterial* row = find(c.id);
    ASSERT_NE(row, nullptr) << c.id;
    // std::get throws std::bad_variant_access if the row is not bulk, which fails the test.
    EXPECT_EQ(std::get<material::Bulk>(row->density).kg_m3, c.specific_gravity * 1000 * 1.12) << c.id;
  }
}

// Lookup compares whole ids byte for byte: changed case, a leading or trailing space, a hyphen for
// an underscore, an empty id and a prefix all miss.
TEST(Materials, FindMatchesExactBytesOnly) {
  // The result is the address of the row inside the table, so pointers compare equal; index 48 is
  // the last of the 49 rows.
  ASSERT_EQ(find("cardboard"), &table()[0]);
  EXPECT_EQ(find("kevlar_thread"), &table()[48]);
  for (std::string_view id : {"Cardboard", " cardboard", "cardboard ", "kraft-phenolic", "", "cardboar"}) {
    EXPECT_EQ(find(id), nullptr) << id;
  }
  // The view holds ten bytes, the id plus a NUL, so the lookup must compare lengths and not stop
  // at the NUL.
  EXPECT_EQ(find(std::string_view("cardboard\0", 10)), nullptr);
}

// material() takes the display name, not the id, together with the row's density.
TEST(Materials, RowMaterialCarriesTheDisplayName) {
  const material::Material m = find("fiberglass_g10")->material();
  EXPECT_EQ(m.name, "Fiberglass laminate (G10/FR-4)");
  // Density compares as a variant, so kind and value must both match.
  EXPECT_EQ(m.density, material::Density(material::Bulk{1800}));
}

// The surface paper yields 0.08 kg/m² for a streamer; the bulk paper is refused by kind, and the
// message names the part and the display name.
TEST(Materials, PaperKindsDiffer) {
  const material::Material paper = find("paper")->material();
  const material::Material bulk = find("paper_bulk")->material();
  ASSERT_TRUE(paper.surface_kg_m2("streamer").has_value());
  EXPECT_EQ(*paper.surface_kg_m2("streamer"), 0.08);
  const auto refused = bulk.surface_kg_m2("streamer");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(),
            "streamer needs a surface material, but Paper (office, bulk) is a bulk material");
  // Any bulk row asked for a surface density fails the same way.
  EXPECT_EQ(find("cardboard")->material().surface_kg_m2("streamer").error().to_string(),
            "streamer needs a surface material, but Cardboard (spiral kraft tube) is a bulk material");
}

}  // namespace
}  // namespace qel_design::materials
