// The JSON forms of components, the part union, stages and the rocket, and a rocket's `.json`
// entry points.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qel_design/config.hpp"
#include "qel_design/tree.hpp"
#include "qel_design/tree/layout.hpp"
#include "qel_json/typed.hpp"  // the test-only document record that holds a rocket
#include "qel_json/writer.hpp"
#include "support/json_cases.hpp"
#include "support/rockets.hpp"

namespace qel_design::tree {
namespace {

using namespace json_cases;
using qel_json::typed::to_compact;

// The file is read in binary mode so that its bytes stay unchanged; the last rocket test compares
// the written design with this text byte for byte.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/rocket/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The array forms of a bulk material, a four-element body tube and a six-element inner tube, which
// the tests below reuse.
const std::string wood = R"(["Wood", ["bulk", 600]])";
const std::string tube = R"({"body_tube": [0.5, 0.05, 0.001, )" + wood + "]}";
const std::string inner = R"({"inner_tube": [0.1, 0.02, 0.001, 0, 0, )" + wood + "]}";

// A rocket of one stage holding `components` (the inside of a JSON array).
std::string rocket_with(const std::string& components) {
  // The stage id is always `s`, and no rocket name is given, so every built rocket depends on the
  // defaults.
  return R"({"stages": [{"id": "s", "components": [)" + components + "]}]}";
}

// This is the pretty layout with two-space indents. Unlike stages and components, a rocket writes
// its defaulted keys: the empty name, the `maximum` reference diameter and the empty
// configurations.
const std::string empty_rocket_text =
    "{\n"
    "  \"name\": \"\",\n"
    "  \"stages\": [],\n"
    "  \"reference_diameter\": {\n"
    "    \"kind\": \"maximum\"\n"
    "  },\n"
    "  \"configurations\": []\n"
    "}";

// These are the 14 part tags in the order the refusal messages list them.
const std::string part_names =
    "one of `nose_cone`, `body_tube`, `transition`, `inner_tube`, `centering_ring`, `fin_set`, "
    "`tube_fin_set`, "
    "`launch_lug`, `rail_button`, `pod_set`, `mass_component`, `parachute`, `streamer`, `shock_cord`";

// ---------------------------------------------------------------------------------------
// The rocket and its file

TEST(RocketJson, EmptyRocketReadsWithDefaultsAndIsWrittenWhole) {
  // Only `stages` is required; the other rocket fields take their defaults.
  const Rocket r = read_all<Rocket>(R"({"stages": []})");
  EXPECT_EQ(r, Rocket{});
  EXPECT_TRUE(std::holds_alternative<ReferenceDiameter::Maximum>(r.reference_diameter.value));
  auto text = design_json(r);
  ASSERT_TRUE(text) << text.error().to_string();
  EXPECT_EQ(*text, empty_rocket_text);
  // `to_pretty` on a default rocket gives the same text as `design_json`.
  EXPECT_EQ(qel_json::typed::to_pretty(Rocket{}), empty_rocket_text);
  // Layout refuses a rocket with no stages. Only the end of the message is compared, so any prefix
  // that layout puts in front still passes.
  auto laid = r.layout();
  ASSERT_FALSE(laid);
  const std::string message = laid.error().to_string();
  const std::string tail = "a rocket needs at least one stage";
  ASSERT_GE(message.size(), tail.size());
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;

  // Two of the four array elements are enough, and the reference diameter and configurations take
  // their defaults.
  EXPECT_EQ(read_all<Rocket>(R"(["R", []])"), (Rocket{"R", {}, {}, {}}));
}

TEST(RocketJson, Refusals) {
  // Every rocket key is checked for type, so a null name or a null `stages` is refused rather than
  // defaulted. A fifth array element is refused in the same two ways as a fifth `Packing` element.
  check_cases<Rocket>({
      {R"({"name": "x"})", "missing field `stages` at line 1 column 13", "missing field `stages`"},
      {R"({"nam": 1})",
       "unknown field `nam`, expected one of `name`, `stages`, `reference_diameter`, `configurations` at "
       "line 1 "
       "column 6",
       "unknown field `nam`, expected one of `name`, `stages`, `reference_diameter`, `configurations`"},
      {"{}", "missing field `stages` at line 1 column 2", "missing field `stages`"},
      {R"({"name": null, "stages": []})", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
      {R"(["R"])", "invalid length 1, expected struct Rocket with 4 elements at line 1 column 5",
       "invalid length 1, expected struct Rocket with 4 elements"},
      {"[]", "invalid length 1, expected struct Rocket with 4 elements at line 1 column 2",
       "invalid length 1, expected struct Rocket with 4 elements"},
      {R"({"stages": [], "stages": []})", "duplicate field `stages` at line 1 column 23", "(read)"},
      {R"({"stages": null})", "invalid type: null, expected a sequence at line 1 column 15",
       "invalid type: null, expected a sequence"},
      {R"({"stages": [], "reference_diameter": null})",
       "invalid type: null, expected internally tagged enum ReferenceDiameter at line 1 column 41",
       "invalid type: null, expected internally tagged enum ReferenceDiameter"},
      {R"("R")", R"(invalid type: string "R", expected struct Rocket at line 1 column 3)",
       R"(invalid type: string "R", expected struct Rocket)"},
      {R"(["R", [], ["maximum"], [], 1])", "trailing characters at line 1 column 28",
       "invalid length 5, expected fewer elements in array"},
  });
}

// The file's edges: white space may follow the rocket, nothing else; no byte-order mark.
TEST(RocketJson, FileEdges) {
  const std::string r = R"({"stages": []})";
  // White space of any of the four JSON kinds, including `\r`, may follow the value.
  EXPECT_TRUE(read_json(r + " \n\t\r\n"));
  EXPECT_EQ(read_json(r + "\n,").error().to_string(), "trailing characters at line 2 column 1");
  // The rocket text takes 14 columns and the space is column 15, so the second rocket's `{` is
  // reported at column 16.
  EXPECT_EQ(read_json(r + " " + r).error().to_string(), "trailing characters at line 1 column 16");
  // The three bytes before the rocket are a UTF-8 byte-order mark, which the reader refuses like
  // any other non-JSON character.
  EXPECT_EQ(read_json("\xEF\xBB\xBF" + r).error().to_string(), "expected value at line 1 column 1");
  // Empty input is reported at column 0, because nothing has been read yet.
  EXPECT_EQ(read_json("").error().to_string(), "EOF while parsing a value at line 1 column 0");
  // `\xFF` never appears in UTF-8, so a string that holds it is refused.
  EXPECT_EQ(read_json("{\"name\": \"\xFF\", \"stages\": []}").error().to_string(),
            "invalid unicode code point at line 1 column 12");
}

// A design document that holds a rocket under `rocket`, read by the rocket's rule at the
// document's reading place.
struct Document {
  std::string format;
  Rocket rocket;
  // The defaulted equality lets `read_all` results be compared whole.
  bool operator==(const Document&) const = default;
};

// Both fields are required. The rule is passed explicitly to `check_cases`, `read_all` and
// `from_text`, which read `Document` through it.
auto document_rule() {
  using namespace qel_json::typed;
  return record<Document>("struct Document", required("format", &Document::format),
                          required("rocket", &Document::rocket));
}

TEST(RocketJson, WithinADocumentPositionsAndNestingRunOn) {
  const auto rule = document_rule();
  check_cases<Document>({{"{\"format\": \"qel\",\n \"rocket\": {\"name\": \"x\"}}",
                          "missing field `stages` at line 2 column 24", "missing field `stages`"}},
                        rule);
  // Keys in any order, and a rocket in array form, also read inside the document.
  EXPECT_EQ(read_all<Document>(R"({"rocket": ["R", []], "format": "qel"})", rule),
            (Document{"qel", Rocket{"R", {}, {}, {}}}));

  // Components nested 59 deep in `children`: the deepest bracket (the last component's
  // material density) is the 127th open alone, the 128th inside the document.
  std::string components = R"({"id": "c", "part": )" + tube + "}";
  // There are 60 components in all. Each wrapping adds a component brace and a `children` bracket.
  // The innermost component's `["bulk"` opens at level 10 + 2×59 = 128 inside the document, and at
  // level 127 on its own.
  for (int i = 0; i < 59; ++i)
    components = R"({"id": "c", "part": )" + tube + R"(, "children": [)" + components + "]}";
  const std::string rocket = rocket_with(components);
  // On its own, the rocket stays within the 127-level limit.
  auto alone = read_json(rocket);
  ASSERT_TRUE(alone) << alone.error().to_string();
  const std::string document = R"({"format": "qel", "rocket": )" + rocket + "}";
  auto inside = qel_json::typed::from_text(document, rule);
  ASSERT_FALSE(inside);
  // Each component's tube comes before its children in the text, so the last `["bulk"` belongs to
  // the innermost component. Its index plus one is its column, because the document is one line.
  const std::size_t deepest = document.rfind("[\"bulk\"");
  EXPECT_EQ(inside.error().to_string(),
            "recursion limit exceeded at line 1 column " + std::to_string(deepest + 1));
}

// ---------------------------------------------------------------------------------------
// Stages and parallel stages

TEST(StageJson, DefaultsAreNotWrittenBack) {
  // Nulls and empty objects or arrays for the optional keys read as their defaults.
  const Stage s = read_all<Stage>(R"({"components": [], "overrides": {}, "parallel": null, "id": "s1",
                                      "drag_override": null})");
  EXPECT_EQ(s, (Stage{"s1", "", {}, {}, std::nullopt, std::nullopt}));
  // The defaulted `overrides`, `drag_override` and `parallel` are left out, but `id`, `name` and
  // `components` are always written.
  EXPECT_EQ(to_compact(s), R"({"id":"s1","name":"","components":[]})");
  EXPECT_EQ(read_all<Stage>(R"(["s1", "Sustainer", []])"),
            (Stage{"s1", "Sustainer", {}, {}, std::nullopt, std::nullopt}));

  // Every optional stage field is set, so each one appears in the written text.
  Stage full{"s2",
             "Booster",
             {},
             {},
             DragOverride{0.4, false},
             ParallelStage{"b", Position::After{0.1}, parts::PodSet{2, 0.1, 0.0}}};
  full.overrides.mass_kg = 1.5;
  // `DragOverride{0.4, false}` is written with only its coefficient. The `After` position is
  // written with its `from` tag.
  EXPECT_EQ(
      to_compact(full),
      R"({"id":"s2","name":"Booster","components":[],"overrides":{"mass_kg":1.5},)"
      R"("drag_override":{"coefficient":0.4},"parallel":{"on":"b","position":{"from":"after","aft_offset_m":0.1},)"
      R"("pods":{"count":2,"radial_offset_m":0.1,"angle_rad":0.0}}})");
  expect_round_trip(full);
}

TEST(StageJson, Refusals) {
  const std::string stage_keys =
      "one of `id`, `name`, `components`, `overrides`, `drag_override`, `parallel`";
  // `overrides` must be an object even though `drag_override` and `parallel` accept null. A stage
  // array needs its first three elements.
  check_cases<Stage>({
      {R"({"id": "s", "components": [], "overrides": null})",
       "invalid type: null, expected an object at line 1 column 47",
       "invalid type: null, expected an object"},
      {R"({"id": "s", "components": [], "overrides": []})",
       "invalid type: sequence, expected an object at line 1 column 43",
       "invalid type: sequence, expected an object"},
      {R"({"name": "x"})", "missing field `id` at line 1 column 13", "missing field `id`"},
      {R"({"id": "s"})", "missing field `components` at line 1 column 11", "missing field `components`"},
      {R"(["s1", "Sustainer"])",
       "invalid length 2, expected struct Stage with 6 elements at line 1 column 19",
       "invalid length 2, expected struct Stage with 6 elements"},
      {R"(["s1"])", "invalid length 2, expected struct Stage with 6 elements at line 1 column 6",
       "invalid length 2, expected struct Stage with 6 elements"},
      {"[]", "invalid length 0, expected struct Stage with 6 elements at line 1 column 2",
       "invalid length 0, expected struct Stage with 6 elements"},
      {"5", "invalid type: integer `5`, expected struct Stage at line 1 column 1",
       "invalid type: integer `5`, expected struct Stage"},
      // Of two unknown keys, text names the first in the document, a parsed value the first by bytes.
      {R"({"zeta": 1, "alpha": 2})", "unknown field `zeta`, expected " + stage_keys + " at line 1 column 7",
       "unknown field `alpha`, expected " + stage_keys},
  });
  // `position` is an internally tagged union that may be written as an array such as `["top"]`,
  // but it cannot be null. `pods` is required.
  check_cases<ParallelStage>({
      {R"({"on": "b", "position": null, "pods": [1, 0]})",
       "invalid type: null, expected internally tagged enum Position at line 1 column 28",
       "invalid type: null, expected internally tagged enum Position"},
      {R"({"on": "b", "position": ["top"]})", "missing field `pods` at line 1 column 32",
       "missing field `pods`"},
      {R"(["b", ["top"]])",
       "invalid length 2, expected struct ParallelStage with 3 elements at line 1 column 14",
       "invalid length 2, expected struct ParallelStage with 3 elements"},
      {R"({"on": "b", "position": ["top"], "pods": null})",
       "invalid type: null, expected struct PodSet at line 1 column 45",
       "invalid type: null, expected struct PodSet"},
  });
}

// ---------------------------------------------------------------------------------------
// Components and the part union

TEST(ComponentJson, MinimalComponentAndDefaultsNotWrittenBack) {
  // The smallest accepted component is an id and a part.
  const std::string minimal = R"({"id": "c1", "part": )" + tube + "}";
  const Component c = read_all<Component>(minimal);
  EXPECT_EQ(c.id, "c1");
  EXPECT_EQ(c.name, "");
  EXPECT_EQ(c.part.kind(), PartKind::BodyTube);
  // Each optional member is empty, false or unset after this minimal read.
  EXPECT_FALSE(c.position || c.motor_mount || c.finish || c.drag_override || c.overrides.any() ||
               c.overrides_include_children);
  EXPECT_TRUE(c.auto_dimensions.empty() && c.children.empty());
  // Only `id`, `name` and `part` are written. The material is expanded to its object form with
  // `kg_m3` as `600.0`.
  const std::string written =
      R"({"id":"c1","name":"","part":{"body_tube":{"length_m":0.5,"outer_radius_m":0.05,"thickness_m":0.001,)"
      R"("material":{"name":"Wood","density":{"kind":"bulk","kg_m3":600.0}}}}})";
  EXPECT_EQ(to_compact(c), written);

  // Explicitly given defaults read the same as absent keys and are dropped again on writing.
  const std::string with_defaults =
      R"({"id": "c1", "part": )" + tube +
      R"(, "children": [], "auto": [], "overrides": {}, "overrides_include_children": false,
                                        "position": null, "finish": null, "motor_mount": null, "drag_override": null})";
  EXPECT_EQ(read_all<Component>(with_defaults), c);
  EXPECT_EQ(to_compact(read_all<Component>(with_defaults)), written);
  // The array order is the key order listed in `component_keys`. Three elements are enough, and
  // all eleven with default values read the same.
  EXPECT_EQ(read_all<Component>(R"(["c1", "", )" + tube + "]"), c);
  EXPECT_EQ(read_all<Component>(R"(["c1", "", )" + tube + ", null, [], null, null, {}, false, null, []]"), c);
}

TEST(ComponentJson, EveryKeyRoundTrips) {
  Component child;
  child.id = "mmt";
  child.part = read_all<Part>(inner);
  child.position = Position::Bottom{0.0};
  // The repeated entry must survive the round trip, so `auto` is read as a list and not as a set.
  child.auto_dimensions = {AutoDimension::OuterRadius, AutoDimension::OuterRadius};
  child.motor_mount = config::MotorMount{0.01};
  child.finish = finish::Finish(finish::FinishKind::Polished);
  child.overrides.cg_xy_m = std::array<double, 2>{0.0, 0.01};
  child.overrides.inertia = InertiaOverride{1, 2, 3, 0, 0, 0};
  child.overrides_include_children = true;
  child.drag_override = DragOverride{0.3, true};
  Component c;
  c.id = "body";
  c.name = "Body";
  c.part = read_all<Part>(tube);
  // Two identical children are kept as two entries.
  c.children = {child, child};
  expect_round_trip(c);
  const std::string text = qel_json::typed::to_pretty(child);
  const std::vector<std::string> keys = {"id",           "name",      "part",
                                         "position",     "auto",      "motor_mount",
                                         "finish",       "overrides", "overrides_include_children",
                                         "drag_override"};
  // Each key is searched for from the previous key's position, so the loop passes only when the
  // keys appear at the top indent in this order. `children` is left out because the child has
  // none, and an empty list is not written.
  std::size_t at = 0;
  for (const auto& k : keys) {
    const std::size_t found = text.find("\n  \"" + k + "\": ", at);
    ASSERT_NE(found, std::string::npos) << k << " in\n" << text;
    at = found;
  }
}

TEST(ComponentJson, Refusals) {
  const std::string component_keys =
      "one of `id`, `name`, `part`, `position`, `auto`, `motor_mount`, `finish`, `overrides`, "
      "`overrides_include_children`, `drag_override`, `children`";
  const std::string id_part = R"("id": "c", "part": )" + tube;
  // `children`, `auto`, `overrides`, `overrides_include_children` and `name` refuse null, while
  // `position`, `finish`, `motor_mount` and `drag_override` accept it. The nine-element array
  // fails at its eighth element, `[]`, where `overrides` must be an object.
  check_cases<Component>({
      {"{" + id_part + R"(, "children": null})",
       "invalid type: null, expected a sequence at line 1 column 96",
       "invalid type: null, expected a sequence"},
      {"{" + id_part + R"(, "auto": null})", "invalid type: null, expected a sequence at line 1 column 92",
       "invalid type: null, expected a sequence"},
      {"{" + id_part + R"(, "overrides": null})",
       "invalid type: null, expected an object at line 1 column 97",
       "invalid type: null, expected an object"},
      {"{" + id_part + R"(, "overrides_include_children": null})",
       "invalid type: null, expected a boolean at line 1 column 114",
       "invalid type: null, expected a boolean"},
      {"{" + id_part + R"(, "name": null})", "invalid type: null, expected a string at line 1 column 92",
       "invalid type: null, expected a string"},
      {R"({"name": "x"})", "missing field `id` at line 1 column 13", "missing field `id`"},
      {R"({"id": "c",
          "name": "x"
         })",
       "missing field `part` at line 3 column 10", "missing field `part`"},
      {R"({"id": "c", "prt": 1})", "unknown field `prt`, expected " + component_keys + " at line 1 column 17",
       "unknown field `prt`, expected " + component_keys},
      {R"(["c1", "Body"])",
       "invalid length 2, expected struct Component with 11 elements at line 1 column 14",
       "invalid length 2, expected struct Component with 11 elements"},
      {R"(["c1"])", "invalid length 2, expected struct Component with 11 elements at line 1 column 6",
       "invalid length 2, expected struct Component with 11 elements"},
      {"[]", "invalid length 0, expected struct Component with 11 elements at line 1 column 2",
       "invalid length 0, expected struct Component with 11 elements"},
      {R"(["c1", "", )" + tube + R"(, null, [], null, null, [], false])",
       "invalid type: sequence, expected an object at line 1 column 93",
       "invalid type: sequence, expected an object"},
      {"true", "invalid type: boolean `true`, expected struct Component at line 1 column 4",
       "invalid type: boolean `true`, expected struct Component"},
  });
}

TEST(PartJson, FormsAndRefusals) {
  const std::string body = R"([0.5, 0.05, 0.001, )" + wood + "]";
  // A part is externally tagged: a one-key object whose key is the tag. A bare tag string is
  // refused because the variant needs its data. For null, numbers, arrays, empty objects or a
  // second key, the text reader only says `expected value`, while the value reader names what it
  // found.
  check_cases<Part>({
      {R"("body_tube")", "invalid type: unit variant, expected newtype variant at line 1 column 11",
       "invalid type: unit variant, expected newtype variant"},
      {R"("bodytube")", "unknown variant `bodytube`, expected " + part_names + " at line 1 column 10",
       "unknown variant `bodytube`, expected " + part_names},
      {R"({"bodytube": )" + body + "}",
       "unknown variant `bodytube`, expected " + part_names + " at line 1 column 11",
       "unknown variant `bodytube`, expected " + part_names},
      {R"({"Body_Tube": )" + body + "}",
       "unknown variant `Body_Tube`, expected " + part_names + " at line 1 column 12",
       "unknown variant `Body_Tube`, expected " + part_names},
      {R"({"body_tube": )" + body + R"(, "transition": 1})", "expected value at line 1 column 57",
       "invalid value: map, expected map with a single key"},
      {"{}", "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {"null", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
      {"5", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
      {"[]", "expected value at line 1 column 1", "invalid type: sequence, expected string or map"},
      {R"({"body_tube": null})", "invalid type: null, expected struct BodyTube at line 1 column 18",
       "invalid type: null, expected struct BodyTube"},
      {R"({"body_tube": )" + body, "EOF while parsing an object at line 1 column 57",
       "(no value: EOF while parsing an object at line 1 column 57)"},
  });
  // The bare tag's fault takes the component's place.
  check_cases<Component>({{R"({"id": "c", "part": "body_tube" })",
                           "invalid type: unit variant, expected newtype variant at line 1 column 33",
                           "invalid type: unit variant, expected newtype variant"}});
}

// Every kind reads in object and array form and is written under its tag.
TEST(PartJson, EveryKindByItsTag) {
  // The fixture is expected to hold every part kind somewhere in its component trees.
  const Rocket r = read_all<Rocket>(fixture("all_kinds.json"));
  // There is one flag for each of the 14 part kinds, indexed by the `PartKind` value.
  std::vector<bool> seen(14, false);
  auto visit = [&](const Component& c, auto&& self) -> void {
    seen[static_cast<std::size_t>(c.part.kind())] = true;
    const std::string compact = to_compact(c.part);
    // Two characters `{"` plus the tag plus three characters `":{` make the prefix. For
    // `body_tube` that is the 14 characters `{"body_tube":{`.
    EXPECT_EQ(compact.substr(0, tag(c.part.kind()).size() + 5),
              "{\"" + std::string(tag(c.part.kind())) + "\":{");
    expect_round_trip(c.part);
    // The lambda passes itself in as `self` so that it can recurse into children.
    for (const Component& child : c.children) self(child, self);
  };
  for (const Stage& s : r.stages)
    for (const Component& c : s.components) visit(c, visit);
  for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_TRUE(seen[k]) << tag(static_cast<PartKind>(k));
}

// Reading tests the shape only: a tree nested 40 deep reads, and the layout refuses it.
TEST(ComponentJson, DeepTreeReadsAndTheLayoutRefusesIt) {
  // The innermost component, `c39`, is built first and wrapped by `c38` down to `c1`, each an
  // inner tube at the top of its parent. A body tube `c0` then roots the 40-level tree.
  std::string components = R"({"id": "c39", "part": )" + inner + R"(, "position": ["top"]})";
  for (int i = 38; i >= 1; --i)
    components = R"({"id": "c)" + std::to_string(i) + R"(", "part": )" + inner +
                 R"(, "position": ["top"], "children": [)" + components + "]}";
  components = R"({"id": "c0", "part": )" + tube + R"(, "children": [)" + components + "]}";
  // Reading accepts the 40 levels; only layout limits the depth.
  const Rocket r = read_all<Rocket>(rocket_with(components));
  auto laid = r.layout();
  ASSERT_FALSE(laid);
  EXPECT_EQ(laid.error().to_string(), "c32: components nest more than 32 deep");
}

// ---------------------------------------------------------------------------------------
// Writing fails where the text would not read back

// A transition with equal radii is a cylinder; its shape is never consulted, so a NaN ogive
// ratio lays out, but `null` in its place would not read back.
TEST(DesignJson, NonFiniteNumbersAreNamedNotWrittenAsNull) {
  // The fore and aft radii are equal, which makes this transition a cylinder.
  const std::string cylinder =
      R"({"transition": {"shape": {"kind": "ogive", "radius_ratio": 1}, "length_m": 0.1, "fore_radius_m": 0.05,
                         "aft_radius_m": 0.05, "wall": {"kind": "filled"}, "material": )" +
      wood + "}}";
  Rocket r = read_all<Rocket>(rocket_with(R"({"id": "nose", "part": {"nose_cone": [["conical"], 0.2, 0.05,
                                                ["filled"], null, )" +
                                          wood + R"(]}}, {"id": "adapter", "part": )" + cylinder + "}"));
  // The adapter is the stage's second component, after the nose cone.
  auto& transition = std::get<parts::Transition>(r.stages[0].components[1].part.value);
  transition.shape = shapes::Ogive{std::numeric_limits<double>::quiet_NaN()};
  // Layout succeeds even with the NaN ratio, so writing is the first place the value is refused.
  ASSERT_TRUE(r.layout()) << r.layout().error().to_string();
  auto text = design_json(r);
  // `design_json` refuses the NaN and names the value's path within the rocket.
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().to_string(),
            "the design can't be written as JSON: stages[0].components[1].part.transition.shape.radius_ratio "
            "is NaN, "
            "not a finite number");
  // `to_value` does not refuse the NaN; it turns it into null, and that null would not read back
  // as a number.
  const qel_json::Value value = qel_json::typed::to_value(r);
  const qel_json::Value& ratio = *value.as_object()
                                      ->find("stages")
                                      ->as_array()
                                      ->at(0)
                                      .as_object()
                                      ->find("components")
                                      ->as_array()
                                      ->at(1)
                                      .as_object()
                                      ->find("part")
                                      ->as_object()
                                      ->find("transition")
                                      ->as_object()
                                      ->find("shape")
                                      ->as_object()
                                      ->find("radius_ratio");
  EXPECT_TRUE(ratio.is_null());

  Rocket custom;
  // A rocket with no stages still reaches the check on non-finite numbers, and infinity is named
  // as `inf`.
  custom.reference_diameter = ReferenceDiameter::Custom{std::numeric_limits<double>::infinity()};
  EXPECT_EQ(design_json(custom).error().to_string(),
            "the design can't be written as JSON: reference_diameter.diameter_m is inf, not a finite number");
  EXPECT_TRUE(qel_json::typed::to_value(custom)
                  .as_object()
                  ->find("reference_diameter")
                  ->as_object()
                  ->find("diameter_m")
                  ->is_null());
  custom.reference_diameter = ReferenceDiameter::Custom{-std::numeric_limits<double>::infinity()};
  // With a configuration added, the refusal still names `reference_diameter`, now as `-inf`.
  custom.configurations = {config::Configuration{"c", "", {}}};
  EXPECT_EQ(
      design_json(custom).error().to_string(),
      "the design can't be written as JSON: reference_diameter.diameter_m is -inf, not a finite number");
}

// Text that is not UTF-8, and a tree nested deeper than a reader takes, would not read back
// either.
TEST(DesignJson, TextThatIsNotUtf8AndTreesTooDeepAreNamed) {
  Rocket r;
  r.stages = {Stage{"s", "ok", {}, {}, std::nullopt, std::nullopt},
              Stage{"t", "bad \xFF", {}, {}, std::nullopt, std::nullopt}};
  // Only the second stage's name holds the non-UTF-8 byte, and the path names that stage.
  EXPECT_EQ(design_json(r).error().to_string(),
            "the design can't be written as JSON: stages[1].name is not UTF-8 text");

  // 60 levels of children put the last component's material at the 128th level.
  Component c;
  c.id = "c";
  c.part = read_all<Part>(tube);
  Component deep = c;
  // Each pass wraps the current tree in a copy of `c`, giving 61 components and 60 levels of
  // children. Counted from the rocket's brace, the innermost material object opens at level 8 +
  // 2×60 = 128.
  for (int i = 0; i < 60; ++i) {
    Component parent = c;
    parent.children = {std::move(deep)};
    deep = std::move(parent);
  }
  r.stages = {Stage{"s", "", {deep}, {}, std::nullopt, std::nullopt}};
  std::string path = "stages[0].components[0]";
  for (int i = 0; i < 60; ++i) path += ".children[0]";
  path += ".part.body_tube.material";
  EXPECT_EQ(design_json(r).error().to_string(),
            "the design can't be written as JSON: " + path + " nests more than 127 arrays and objects");
  // Replacing the top component with its only child removes one level, so the deepest object sits
  // at level 126 and writing succeeds.
  r.stages[0].components[0] = std::move(r.stages[0].components[0].children[0]);
  auto text = design_json(r);
  ASSERT_TRUE(text) << text.error().to_string();
  // What `design_json` wrote reads back equal, so its depth limit fits the reader's.
  auto back = read_json(*text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, r);
}

// ---------------------------------------------------------------------------------------
// A rocket with every kind and every optional key

TEST(RocketJson, AllKindsReadsAlikeAndIsWrittenBackByteForByte) {
  const std::string file = fixture("all_kinds.json");
  const Rocket r = read_all<Rocket>(file);
  // `read_all` and `read_json` agree on the fixture.
  auto read = read_json(file);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, r);
  ASSERT_EQ(r.stages.size(), 3u);
  ASSERT_EQ(r.configurations.size(), 2u);
  EXPECT_TRUE(r.stages[2].parallel);

  auto text = design_json(r);
  ASSERT_TRUE(text) << text.error().to_string();
  // The written text must equal the fixture byte for byte, including its layout and key order.
  EXPECT_EQ(*text, file);
  auto parsed = value::parse(*text);
  ASSERT_TRUE(parsed);
  // The written text parses to the same value that `to_value` builds directly.
  EXPECT_EQ(*parsed, qel_json::typed::to_value(r));
  expect_round_trip(r);

  // Records and internally tagged unions in array form, and the ignitions' data too.
  EXPECT_EQ(read_all<Rocket>(fixture("all_kinds_arrays.json")), r);
}

// The reference rockets, written and read back by every reader, assemble to the same masses,
// bit for bit.
TEST(RocketJson, NothingLostThroughTheFile) {
  for (const Rocket& r :
       {support::rockets::two_stage(), support::rockets::two_stage_with_parallel_booster()}) {
    // Each reference rocket is written with `design_json` and read back with `read_all`.
    auto text = design_json(r);
    ASSERT_TRUE(text) << text.error().to_string();
    const Rocket back = read_all<Rocket>(*text);
    EXPECT_EQ(back, r);
    // Both rockets are assembled in configuration `c`, and their mass properties are compared at
    // times that span the flight.
    auto before = r.assemble("c");
    auto after = back.assemble("c");
    ASSERT_TRUE(before && after) << (before ? after.error().to_string() : before.error().to_string());
    for (double t_s : {0.0, 0.05, 0.9, 1.8, 2.3, 3.1, 10.0}) {
      const auto m0 = before->mass_properties(t_s);
      const auto m1 = after->mass_properties(t_s);
      // `bit_cast` compares the exact bits, so even a last-bit difference or a change in the sign
      // of zero fails the test.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(m0.mass_kg), std::bit_cast<std::uint64_t>(m1.mass_kg)) << t_s;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(m0.cg_m[i]), std::bit_cast<std::uint64_t>(m1.cg_m[i])) << t_s;
        for (int j = 0; j < 3; ++j)
          EXPECT_EQ(std::bit_cast<std::uint64_t>(m0.inertia_kg_m2(i, j)),
                    std::bit_cast<std::uint64_t>(m1.inertia_kg_m2(i, j)))
              << t_s;
      }
    }
  }
}

}  // namespace
}  // namespace qel_design::tree
