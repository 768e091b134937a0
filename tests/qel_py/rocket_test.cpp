/*
 * Tests the layer that turns Python-style keyword arguments into rocket parts: motor files, nose
 * shapes, placements, noses, transitions, fins, motor tubes, masses and parachutes, plus the reprs
 * that quote names. Each builder takes an argument record whose unset fields keep their defaults,
 * and returns the part or the first error message. Several tests pin the order of checks by giving
 * two bad arguments and expecting the message of the earlier check. Keywords are normalised as by
 * key(), while refusals quote the caller's text as written.
 */
#include "qel_py/rocket.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "qel_design/fins.hpp"
#include "qel_py/file.hpp"
#include "support/numbers.hpp"

// The argument records are written with designated initializers that name only the arguments
// a call gives, as a Python caller would; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qel_py::rocket {
namespace {

namespace fs = std::filesystem;

// Joins a fixture's relative path onto QEL_FIXTURES_DIR. Fixtures are read from there, not from
// the scratch directory.
std::string fixture_path(const std::string& relative) {
  return std::string(QEL_FIXTURES_DIR) + "/" + relative;
}

// A scratch directory of its own for each test, removed afterwards.
class Files : public ::testing::Test {
 protected:
  // The test name plus the process id make the directory unique, so two processes running the same
  // test do not share files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qel_py_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
            std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Removes the directory and everything written into it once the test is over.
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    // The ofstream is a temporary, destroyed at the end of this statement, so the bytes are
    // flushed and the file closed before the path is returned. Binary mode writes the bytes
    // unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  fs::path dir_;
};

TEST_F(Files, ReadsTheWholeFileBeforeLookingAtItsName) {
  // The fixture is read as text first, so the same bytes can be written again under other names.
  const std::string eng = read_text_file(fixture_path("motors/Loki_K830-SF.eng")).value();
  // An upper-case .ENG is accepted, because the extension is compared in lower case.
  const auto upper = motor_from_file(write("X.ENG", eng));
  ASSERT_TRUE(upper) << upper.error();
  // Reading the file gives the same motor as parsing its text directly.
  EXPECT_EQ(*upper, *qel::motor::Motor::from_eng(eng));

  const std::string txt = write("x.txt", eng);
  // The same valid content under .txt, or with no extension at all, is refused by name alone, and
  // the message begins with the path.
  EXPECT_EQ(motor_from_file(txt).error(), txt + ": a motor file is a RASP .eng or a RockSim .rse");
  const std::string bare = write("eng", eng);
  EXPECT_EQ(motor_from_file(bare).error(), bare + ": a motor file is a RASP .eng or a RockSim .rse");

  // A missing or unreadable file fails on reading, whatever its extension.
  for (const std::string name : {"missing.eng", "missing.txt"}) {
    // Both names fail with the system's no-such-file text, which shows the file is read before its
    // extension is judged.
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(motor_from_file(path).error(), path + ": No such file or directory");
  }
  // A directory is refused as not a regular file.
  EXPECT_EQ(motor_from_file(dir_.string()).error(), dir_.string() + ": not a regular file");
  // The file is "; caf" followed by one byte that is not valid UTF-8. The five bytes before it put
  // that byte at offset 5, counting from 0.
  const std::string latin1 = write("latin1.eng", "; caf\xe9\n");
  EXPECT_EQ(motor_from_file(latin1).error(), latin1 + ": invalid UTF-8 at byte 5");
  // The constructor that takes a length keeps the embedded NUL, which a C string would cut off,
  // and the error shows the path with the NUL still in it.
  EXPECT_EQ(motor_from_file(std::string("a\0b.eng", 7)).error(),
            std::string("a\0b.eng", 7) + ": the path holds a NUL byte");

  // The readers' own errors don't carry the path.
  EXPECT_EQ(motor_from_file(write("empty.eng", "")).error(), "the motor file holds 0 motors, not one");
  // A .rse fixture goes through the RockSim reader instead.
  const auto rse = motor_from_file(fixture_path("motors/rse_motor_example_file.rse"));
  ASSERT_TRUE(rse) << rse.error();
}

TEST(Extension, IsTheLastOfTheFileName) {
  struct Case {
    const char* path;
    const char* extension;
  };
  // The extension comes from the last path component only and is lowered. The component needs a
  // dot that is not its first character and has text after it: ".eng" and "a/.eng" have no
  // extension, and "x." has an empty one, while "..eng" gives "eng".
  const Case cases[] = {{"a/b/X.ENG", "eng"}, {"m.tar.RsE", "rse"}, {"dir.eng/file", ""}, {".eng", ""},
                        {"a/.eng", ""},       {"x.", ""},           {"..eng", "eng"},     {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(extension(c.path), c.extension) << c.path;
}

TEST(MotorRepr, QuotesTheDesignation) {
  // The catalog is searched with the lower-case "h54", and the repr quotes the full designation
  // the catalog holds.
  const auto motor = *qel::motor::Motor::from_catalog("h54");
  EXPECT_EQ(motor_repr(motor), "Motor(\"168H54-10A\")");
  // A designation holding a quote, a backslash and a tab shows how the repr escapes each of them.
  const auto quoted = *qel::motor::Motor::create("H\"5\\4\t", *motor.motor(), 0.029, 0.187);
  EXPECT_EQ(motor_repr(quoted), "Motor(\"H\\\"5\\\\4\\t\")");
}

TEST(RocketRepr, QuotesTheName) {
  EXPECT_EQ(rocket_repr(*qel::rocket::Rocket::create("Alpha", 0.054)), "Rocket(\"Alpha\")");
  // A newline in a rocket name is escaped as \n, and quotes get a backslash.
  EXPECT_EQ(rocket_repr(*qel::rocket::Rocket::create("say \"hi\"\n", 0.054)),
            "Rocket(\"say \\\"hi\\\"\\n\")");
}

namespace shapes = qel_design::shapes;
using qel_design::tree::Position;
using qel_sim::recovery::CanopyType;
using qel_sim::recovery::DeviceDrag;
using qel_sim::recovery::Trigger;

// This is the tail of every unknown-nose-shape message, which reads "no nose shape `", then the
// text as written, then this list.
const std::string no_shape_list =
    "`: \"conical\", \"ogive\", \"elliptical\", \"power_series\", \"parabolic_series\" or \"haack\"";

TEST(NoseShape, KeywordAndParameter) {
  struct Case {
    std::string text;
    std::optional<double> parameter;
    std::expected<shapes::NoseShape, std::string> expected;
  };
  // Haack defaults to 0.0 and ogive to 1.0 when no parameter is given. power_series and
  // parabolic_series have no default and are refused without one. conical and elliptical refuse
  // any parameter, even 0.0, because what counts is whether one was passed. Unknown names, the
  // empty text included, get the full keyword list.
  const std::vector<Case> cases = {
      {"HAACK", std::nullopt, shapes::Haack{0.0}},
      {" haack ", std::nullopt, shapes::Haack{0.0}},
      {"haack", 0.333, shapes::Haack{0.333}},
      {"ogive", std::nullopt, shapes::Ogive{1.0}},
      {"Ogive", 2.5, shapes::Ogive{2.5}},
      {"conical", std::nullopt, shapes::Conical{}},
      {"ELLIPTICAL", std::nullopt, shapes::Elliptical{}},
      {"Power Series", 0.5, shapes::PowerSeries{0.5}},
      {"parabolic-series", 0.75, shapes::ParabolicSeries{0.75}},
      // The shape messages name the keyword as matched; the unknown-shape one as written.
      {"Power Series", std::nullopt, std::unexpected("a power_series shape needs its parameter")},
      {"parabolic_series", std::nullopt, std::unexpected("a parabolic_series shape needs its parameter")},
      {" Conical", 0.0, std::unexpected("a conical shape takes no parameter")},
      {"elliptical", 1.0, std::unexpected("a elliptical shape takes no parameter")},
      {"Von Karman", std::nullopt, std::unexpected("no nose shape `Von Karman" + no_shape_list)},
      {"", std::nullopt, std::unexpected("no nose shape `" + no_shape_list)},
  };
  for (const auto& c : cases) EXPECT_EQ(nose_shape(c.text, c.parameter), c.expected) << c.text;
}

TEST(Placed, KeywordAndOffset) {
  using support::quiet_nan;
  struct Case {
    std::optional<std::string_view> position;
    double offset_m;
    std::expected<std::optional<Position>, std::string> expected;
  };
  // Without a position, an offset of 0.0 or -0.0 means no placement at all, and any other offset
  // is refused, NaN included. With a position, the offset goes into it unchanged, negative values
  // included.
  const std::vector<Case> cases = {
      {std::nullopt, 0.0, std::nullopt},
      {std::nullopt, -0.0, std::nullopt},
      {std::nullopt, 0.01, std::unexpected("an offset_m needs its position")},
      {std::nullopt, quiet_nan, std::unexpected("an offset_m needs its position")},
      {"Bottom", 0.0, Position(Position::Bottom{0.0})},
      {" top", -0.02, Position(Position::Top{-0.02})},
      {"MIDDLE", 0.5, Position(Position::Middle{0.5})},
      {"after", 0.0, Position(Position::After{0.0})},
      {"aft", 0.0, std::unexpected("no position `aft`: \"top\", \"middle\", \"bottom\" or \"after\"")},
  };
  // value_or("none") only labels the failure output.
  for (const auto& c : cases)
    EXPECT_EQ(placed(c.position, c.offset_m), c.expected) << c.position.value_or("none");
}

TEST(Nose, ShoulderNeedsBothLengths) {
  const std::string refused = "a shoulder needs both shoulder_length_m and shoulder_wall_m";
  struct Case {
    std::optional<double> length_m;
    std::optional<double> wall_m;
    bool capped;
    std::expected<std::optional<qel::rocket::Shoulder>, std::string> expected;
  };
  // A shoulder needs both lengths. capped_shoulder on its own, or either length on its own, is
  // refused with the same message. A built shoulder has a radius of 0.0 and keeps the capped flag.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, false, std::nullopt},
      {0.05, 0.002, false, qel::rocket::Shoulder{0.05, 0.0, 0.002, false}},
      {0.05, 0.002, true, qel::rocket::Shoulder{0.05, 0.0, 0.002, true}},
      {std::nullopt, std::nullopt, true, std::unexpected(refused)},
      {std::nullopt, 0.002, false, std::unexpected(refused)},
      {0.05, std::nullopt, false, std::unexpected(refused)},
  };
  for (const auto& c : cases) {
    // The shape, length and material are set here, and the shoulder fields are set per case.
    NoseArgs args{.shape = "ogive", .length_m = 0.25, .material = "abs"};
    args.shoulder_length_m = c.length_m;
    args.shoulder_wall_m = c.wall_m;
    args.capped_shoulder = c.capped;
    const auto made = nose(args);
    if (!c.expected) {
      EXPECT_EQ(made.error(), c.expected.error());
      continue;
    }
    ASSERT_TRUE(made) << made.error();
    ASSERT_EQ(made->shoulder.has_value(), c.expected->has_value());
    if (!made->shoulder) continue;
    // Compares the four shoulder fields one by one.
    const auto fields = [](const qel::rocket::Shoulder& s) {
      return std::tuple(s.length_m, s.radius_m, s.wall_m, s.capped);
    };
    EXPECT_EQ(fields(*made->shoulder), fields(**c.expected));
  }
}

TEST(Nose, CarriesEveryArgument) {
  const auto made =
      nose({.shape = "haack", .length_m = 0.25, .material = "abs", .wall_m = 0.002, .name = "Tip"});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->shape, shapes::NoseShape(shapes::Haack{0.0}));
  EXPECT_EQ(made->length_m, 0.25);
  EXPECT_EQ(made->wall_m, 0.002);
  EXPECT_EQ(made->diameter_m, std::nullopt);
  EXPECT_EQ(made->material, *qel::rocket::material("abs"));
  EXPECT_EQ(made->name, "Tip");
  // Without a name, the nose takes the name a default-built Nose has; without wall_m, the wall
  // stays unset.
  EXPECT_EQ(nose({.shape = "conical", .length_m = 0.2, .material = "abs"})->name, qel::rocket::Nose{}.name);
  EXPECT_EQ(nose({.shape = "conical", .length_m = 0.2, .material = "abs"})->wall_m, std::nullopt);
  // The shape is matched before the material is looked up.
  EXPECT_EQ(nose({.shape = "cone", .length_m = 0.2, .material = "unobtainium"}).error(),
            "no nose shape `cone" + no_shape_list);
  // An unknown shape that comes with a parameter still reports the unknown shape, not a parameter
  // rule.
  EXPECT_EQ(nose({.shape = "cone", .length_m = 0.2, .material = "abs", .parameter = 1.0}).error(),
            "no nose shape `cone" + no_shape_list);
  // Once the shape is known, an unknown material is reported with a pointer to the built-in list.
  EXPECT_EQ(nose({.shape = "conical", .length_m = 0.2, .material = "unobtainium"}).error(),
            "no built-in material `unobtainium` (`qel_design::materials` lists them)");
}

TEST(Transition, ShapeParameterAndSolid) {
  // Without a shape, a transition is conical, and its fore diameter stays unset.
  const auto plain =
      transition({.length_m = 0.1, .aft_diameter_m = 0.04, .wall_m = 0.002, .material = "abs"});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->shape, shapes::NoseShape(shapes::Conical{}));
  EXPECT_EQ(plain->wall_m, 0.002);
  EXPECT_EQ(plain->aft_diameter_m, 0.04);
  EXPECT_EQ(plain->fore_diameter_m, std::nullopt);
  EXPECT_EQ(plain->name, qel::rocket::Transition{}.name);

  // With solid=true, the wall of -1.0 causes no refusal and comes back unset. An aft diameter of
  // 0.0 is accepted here as well.
  const auto solid = transition({.length_m = 0.1,
                                 .aft_diameter_m = 0.0,
                                 .wall_m = -1.0,
                                 .material = "abs",
                                 .shape = "ogive",
                                 .solid = true});
  ASSERT_TRUE(solid) << solid.error();
  EXPECT_EQ(solid->shape, shapes::NoseShape(shapes::Ogive{1.0}));
  EXPECT_EQ(solid->wall_m, std::nullopt);

  // A parameter given without a shape is refused rather than applied to the default conical shape.
  EXPECT_EQ(
      transition(
          {.length_m = 0.1, .aft_diameter_m = 0.04, .wall_m = 0.002, .material = "abs", .parameter = 0.5})
          .error(),
      "a transition's parameter needs its shape");
  // The shape keyword is normalised, so "power series" reaches the power_series rule and needs its
  // parameter.
  EXPECT_EQ(transition({.length_m = 0.1,
                        .aft_diameter_m = 0.04,
                        .wall_m = 0.002,
                        .material = "abs",
                        .shape = "power series"})
                .error(),
            "a power_series shape needs its parameter");
  // The material comes first.
  EXPECT_EQ(
      transition(
          {.length_m = 0.1, .aft_diameter_m = 0.04, .wall_m = 0.002, .material = "gold", .parameter = 0.5})
          .error(),
      "no built-in material `gold` (`qel_design::materials` lists them)");
}

// A valid trapezoidal fin set in birch plywood; each fins test starts from it and changes some
// fields.
FinsArgs some_fins() {
  return {.count = 3,
          .root_chord_m = 0.1,
          .tip_chord_m = 0.05,
          .span_m = 0.06,
          .sweep_m = 0.03,
          .thickness_m = 0.003,
          .material = "birch_plywood"};
}

TEST(Fins, CarriesEveryArgument) {
  FinsArgs args = some_fins();
  // A cant of 90 degrees is stored in radians, as pi/2.
  args.cant_deg = 90;
  args.cross_section = "Rounded ";
  args.name = "Fin can";
  const auto made = fins(args);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->fins.count, 3u);
  EXPECT_EQ(made->fins.planform,
            qel_design::fins::FinPlanform(qel_design::fins::Trapezoidal{0.1, 0.05, 0.06, 0.03}));
  EXPECT_EQ(made->fins.thickness_m, 0.003);
  EXPECT_EQ(made->fins.cross_section, qel_design::fins::FinCrossSection::Rounded);
  EXPECT_EQ(made->fins.cant_rad, 1.5707963267948966);
  EXPECT_EQ(made->fins.material, *qel::rocket::material("birch_plywood"));
  // Without a position, the fins sit at the bottom with zero offset.
  EXPECT_EQ(made->position, Position(Position::Bottom{0.0}));
  EXPECT_EQ(made->name, "Fin can");
}

TEST(Fins, PlacementAndRefusals) {
  struct Case {
    std::optional<std::string> position;
    double offset_m;
    std::string cross_section;
    std::string material;
    std::expected<Position, std::string> expected;
  };
  // Cross-section keywords are normalised, as "SQUARE" shows. An offset without a position is
  // refused, as for the other parts.
  const std::vector<Case> cases = {
      {std::nullopt, 0.0, "square", "balsa", Position(Position::Bottom{0.0})},
      {"Bottom", -0.01, "airfoil", "balsa", Position(Position::Bottom{-0.01})},
      {"top", 0.02, "SQUARE", "balsa", Position(Position::Top{0.02})},
      {std::nullopt, 0.01, "square", "balsa", std::unexpected("an offset_m needs its position")},
      {std::nullopt, 0.0, "ROUNDED-X", "balsa", std::unexpected("no fin cross-section `ROUNDED-X`")},
      // The cross-section first, then the material, then the placement.
      {"nowhere", 0.0, "diamond", "gold", std::unexpected("no fin cross-section `diamond`")},
      {"nowhere", 0.0, "square", "gold",
       std::unexpected("no built-in material `gold` (`qel_design::materials` lists them)")},
  };
  for (const auto& c : cases) {
    FinsArgs args = some_fins();
    args.position = c.position;
    args.offset_m = c.offset_m;
    args.cross_section = c.cross_section;
    args.material = c.material;
    const auto made = fins(args);
    if (c.expected) {
      ASSERT_TRUE(made) << made.error();
      EXPECT_EQ(made->position, *c.expected);
    } else {
      EXPECT_EQ(made.error(), c.expected.error()) << c.cross_section;
    }
  }
}

TEST(MotorTube, CarriesEveryArgument) {
  // inner_diameter_m is stored as bore_m, and the top position carries the 0.05 offset.
  const auto made = motor_tube({.length_m = 0.2,
                                .inner_diameter_m = 0.029,
                                .wall_m = 0.001,
                                .material = "kraft_phenolic",
                                .overhang_m = 0.01,
                                .position = "top",
                                .offset_m = 0.05,
                                .name = "MMT"});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->length_m, 0.2);
  EXPECT_EQ(made->bore_m, 0.029);
  EXPECT_EQ(made->wall_m, 0.001);
  EXPECT_EQ(made->overhang_m, 0.01);
  EXPECT_EQ(made->material, *qel::rocket::material("kraft_phenolic"));
  EXPECT_EQ(made->position, Position(Position::Top{0.05}));
  EXPECT_EQ(made->name, "MMT");
  // Without a position or a name, the tube sits at the bottom with zero offset and takes the
  // default name.
  const auto flush =
      motor_tube({.length_m = 0.2, .inner_diameter_m = 0.029, .wall_m = 0.001, .material = "abs"});
  EXPECT_EQ(flush->position, Position(Position::Bottom{0.0}));
  EXPECT_EQ(flush->name, qel::rocket::MotorTube{}.name);
  // An offset with no position is refused.
  EXPECT_EQ(
      motor_tube(
          {.length_m = 0.2, .inner_diameter_m = 0.029, .wall_m = 0.001, .material = "abs", .offset_m = 0.01})
          .error(),
      "an offset_m needs its position");
}

TEST(Mass, PackingNeedsBoth) {
  const std::string refused = "a packed mass needs both packed_length_m and packed_diameter_m";
  // A mass given only its weight sits at the top with zero offset and zero packed size, unlike
  // fins and motor tubes, which default to the bottom.
  const auto point = mass({.mass_kg = 0.05});
  ASSERT_TRUE(point) << point.error();
  EXPECT_EQ(point->mass_kg, 0.05);
  EXPECT_EQ(point->position, Position(Position::Top{0.0}));
  EXPECT_EQ(point->packed_length_m, 0.0);
  EXPECT_EQ(point->packed_diameter_m, 0.0);
  const auto packed = mass({.mass_kg = 0.05,
                            .position = "Middle",
                            .offset_m = 0.1,
                            .packed_length_m = 0.04,
                            .packed_diameter_m = 0.03,
                            .name = "Tracker"});
  ASSERT_TRUE(packed) << packed.error();
  EXPECT_EQ(packed->position, Position(Position::Middle{0.1}));
  EXPECT_EQ(packed->packed_length_m, 0.04);
  EXPECT_EQ(packed->packed_diameter_m, 0.03);
  EXPECT_EQ(packed->name, "Tracker");
  // Either packed dimension on its own is refused.
  EXPECT_EQ(mass({.mass_kg = 0.05, .packed_length_m = 0.04}).error(), refused);
  EXPECT_EQ(mass({.mass_kg = 0.05, .packed_diameter_m = 0.03}).error(), refused);
  // The placement is checked first.
  EXPECT_EQ(mass({.mass_kg = 0.05, .position = "side", .packed_length_m = 0.04}).error(),
            "no position `side`: \"top\", \"middle\", \"bottom\" or \"after\"");
}

TEST(Parachute, NominalCoefficientsInCanopyOrder) {
  // The rows follow the canopy enum's order, which the loop relies on when it casts each index to
  // a CanopyType.
  const std::pair<const char*, double> table[] = {
      {"flat_circular", 0.775},
      {"conical", 0.825},
      {"biconical", 0.835},
      {"triconical", 0.88},
      {"extended_skirt10_flat", 0.825},
      {"extended_skirt14_full", 0.825},
      {"hemispherical", 0.6950000000000001},
      {"annular", 0.8999999999999999},
      {"cross", 0.725},
      {"flat_ribbon", 0.475},
      {"conical_ribbon", 0.525},
      {"ringslot", 0.605},
      {"ringsail", 0.8},
  };
  // These two coefficients sit one last-bit step from 0.695 and 0.9, so the table holds the exact
  // doubles instead of the rounded decimals.
  EXPECT_EQ(0.6950000000000001, std::nextafter(0.695, 1.0));
  EXPECT_EQ(0.8999999999999999, std::nextafter(0.9, 0.0));
  for (std::size_t i = 0; i < std::size(table); ++i) {
    const auto type = static_cast<CanopyType>(i);
    EXPECT_EQ(to_string(type), table[i].first);
    EXPECT_EQ(nominal_drag_coefficient(type), table[i].second) << table[i].first;
    // Through the keyword, as a parachute gets it.
    const auto device = parachute({.name = "p", .diameter_m = 1.0, .canopy = table[i].first});
    ASSERT_TRUE(device) << device.error();
    // A parachute given only a diameter and a canopy gets that canopy's nominal coefficient.
    EXPECT_EQ(device->drag, DeviceDrag(DeviceDrag::Canopy{1.0, table[i].second, type}));
  }
}

TEST(Parachute, DragCombinations) {
  const std::string refused =
      "a parachute takes diameter_m (and optionally canopy and drag_coefficient) or cd_s_m2 alone";
  struct Case {
    std::optional<double> diameter_m;
    std::optional<std::string> canopy;
    std::optional<double> drag_coefficient;
    std::optional<double> cd_s_m2;
    std::expected<DeviceDrag, std::string> expected;
  };
  // A diameter alone means a flat circular canopy at 0.775. A canopy name sets its nominal
  // coefficient, and drag_coefficient overrides it; a coefficient with no canopy leaves the canopy
  // type unset. cd_s_m2 must stand alone, and combining it with a diameter, canopy or coefficient
  // is refused. A canopy or coefficient without a diameter is refused too, as is giving no drag at
  // all.
  const std::vector<Case> cases = {
      {1.2, std::nullopt, std::nullopt, std::nullopt,
       DeviceDrag::Canopy{1.2, 0.775, CanopyType::FlatCircular}},
      {1.2, "Hemispherical", std::nullopt, std::nullopt,
       DeviceDrag::Canopy{1.2, 0.6950000000000001, CanopyType::Hemispherical}},
      {1.2, "cross", 0.6, std::nullopt, DeviceDrag::Canopy{1.2, 0.6, CanopyType::Cross}},
      {1.2, std::nullopt, 0.6, std::nullopt, DeviceDrag::Canopy{1.2, 0.6, std::nullopt}},
      {1.2, " Extended-Skirt14-Full", std::nullopt, std::nullopt,
       DeviceDrag::Canopy{1.2, 0.825, CanopyType::ExtendedSkirt14Full}},
      {std::nullopt, std::nullopt, std::nullopt, 0.8, DeviceDrag::DragArea{0.8}},
      {1.2, "ring sail", std::nullopt, std::nullopt, std::unexpected("no canopy type `ring sail`")},
      {std::nullopt, "cross", std::nullopt, 0.8, std::unexpected(refused)},
      {std::nullopt, std::nullopt, 0.6, 0.8, std::unexpected(refused)},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::unexpected(refused)},
      {std::nullopt, std::nullopt, 0.6, std::nullopt, std::unexpected(refused)},
      {1.2, std::nullopt, std::nullopt, 0.8, std::unexpected(refused)},
      // Both drag refusals come before the canopy name is looked up.
      {1.2, "ring sail", std::nullopt, 0.8, std::unexpected(refused)},
  };
  for (const auto& c : cases) {
    const auto device = parachute({.name = "p",
                                   .diameter_m = c.diameter_m,
                                   .canopy = c.canopy,
                                   .drag_coefficient = c.drag_coefficient,
                                   .cd_s_m2 = c.cd_s_m2});
    if (c.expected) {
      ASSERT_TRUE(device) << device.error();
      EXPECT_EQ(device->drag, *c.expected);
    } else {
      EXPECT_EQ(device.error(), c.expected.error()) << c.canopy.value_or("");
    }
  }
}

TEST(Parachute, TriggerCombinations) {
  // Builds the refusal message, which quotes the trigger as written, as the "Time" case shows.
  const auto refused = [](const std::string& text) {
    return std::unexpected("trigger `" + text +
                           "`: \"apogee\", \"altitude\" with altitude_m, \"time\" with time_s, or "
                           "\"motor_delay\" with an optional motor, and nothing else");
  };
  struct Case {
    std::string trigger;
    std::optional<double> altitude_m;
    std::optional<double> time_s;
    std::optional<std::size_t> motor;
    std::expected<Trigger, std::string> expected;
  };
  // Each trigger takes only its own extra argument: altitude needs altitude_m, time needs time_s,
  // motor_delay takes an optional motor that defaults to 0, and apogee takes none. A missing
  // required extra, or an extra that belongs to another trigger, is refused.
  const std::vector<Case> cases = {
      {"apogee", std::nullopt, std::nullopt, std::nullopt, Trigger::Apogee{}},
      {" APOGEE", std::nullopt, std::nullopt, std::nullopt, Trigger::Apogee{}},
      {"altitude", 300.0, std::nullopt, std::nullopt, Trigger::Height{300.0}},
      {"time", std::nullopt, 12.5, std::nullopt, Trigger::Time{12.5}},
      {"Motor Delay", std::nullopt, std::nullopt, std::nullopt, Trigger::MotorDelay{0}},
      {"motor-delay", std::nullopt, std::nullopt, 2, Trigger::MotorDelay{2}},
      {"altitude", std::nullopt, std::nullopt, std::nullopt, refused("altitude")},
      {"apogee", std::nullopt, 3.0, std::nullopt, refused("apogee")},
      {"apogee", std::nullopt, std::nullopt, 0, refused("apogee")},
      {"altitude", 300.0, 3.0, std::nullopt, refused("altitude")},
      {"altitude", 300.0, std::nullopt, 1, refused("altitude")},
      {"time", std::nullopt, std::nullopt, std::nullopt, refused("time")},
      {"Time", 300.0, 3.0, std::nullopt, refused("Time")},
      {"time", std::nullopt, 3.0, 0, refused("time")},
      {"motor_delay", 300.0, std::nullopt, std::nullopt, refused("motor_delay")},
      {"motor_delay", std::nullopt, 3.0, 1, refused("motor_delay")},
      {"burnout", std::nullopt, std::nullopt, std::nullopt, refused("burnout")},
  };
  for (const auto& c : cases) {
    // cd_s_m2 supplies a valid drag, so only the trigger decides each case.
    const auto device = parachute({.name = "p",
                                   .cd_s_m2 = 0.5,
                                   .trigger = c.trigger,
                                   .altitude_m = c.altitude_m,
                                   .time_s = c.time_s,
                                   .motor = c.motor});
    if (c.expected) {
      ASSERT_TRUE(device) << device.error();
      EXPECT_EQ(device->trigger, *c.expected) << c.trigger;
    } else {
      EXPECT_EQ(device.error(), c.expected.error());
    }
  }
  // The drag is checked before the trigger.
  EXPECT_EQ(parachute({.name = "p", .trigger = "never"}).error(),
            "a parachute takes diameter_m (and optionally canopy and drag_coefficient) or cd_s_m2 alone");
}

TEST(Parachute, DeviceFields) {
  // A diameter alone gives the flat circular coefficient of 0.775, as the expected device shows,
  // and released_by is carried through.
  const auto device = parachute({.name = "Main",
                                 .diameter_m = 1.5,
                                 .trigger = "altitude",
                                 .altitude_m = 250.0,
                                 .lag_s = 1.25,
                                 .released_by = 3});
  ASSERT_TRUE(device) << device.error();
  qel_sim::recovery::Device expected;
  expected.name = "Main";
  expected.drag = DeviceDrag::Canopy{1.5, 0.775, CanopyType::FlatCircular};
  expected.trigger = Trigger::Height{250.0};
  expected.lag_s = 1.25;
  expected.released_by = 3;
  EXPECT_EQ(*device, expected);
  // Nothing else is set: a fill, a growth exponent and a body are a flight's own.
  EXPECT_TRUE(device->fill.is<qel_sim::recovery::Fill::Instant>());
  EXPECT_EQ(device->growth_exponent, 1.0);
  EXPECT_EQ(device->body, 0u);
  // released_by stays unset when it is not given.
  EXPECT_EQ(parachute({.name = "Drogue", .cd_s_m2 = 0.3})->released_by, std::nullopt);
}

}  // namespace
}  // namespace qel_py::rocket
