#include "qel_json/typed.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "support/json_cases.hpp"

// Test-only types that exercise every rule: a record with required, defaulted and optional
// keys, a count, an index, a pair, a list, an externally tagged union with unit, newtype and
// struct variants, an internally tagged union and an enumeration.
namespace probe {

using namespace qel_json::typed;
using qel_json::JsonError;
using qel_json::Result;

struct Inner {
  double a = 0.0;
  bool on = false;
  bool operator==(const Inner&) const = default;
};
inline auto json_rule(For<Inner>) {
  return record<Inner>("struct Inner", required("a", &Inner::a),
                       defaulted("on", &Inner::on).skip_if_default());
}

struct Off {
  bool operator==(const Off&) const = default;
};
struct Timed {
  double time_s = 0.0;
  bool operator==(const Timed&) const = default;
};
struct After {
  std::string mount;
  double delay_s = 0.0;
  bool operator==(const After&) const = default;
};
using Trigger = std::variant<Off, Inner, Timed, After>;

inline auto trigger_rule() {
  return externally_tagged<Trigger>(
      unit_variant<Off>("off"), newtype_variant<Inner>("inner"),
      struct_variant<Timed>("timed", record<Timed>("struct variant Trigger::Timed",
                                                   required("time_s", &Timed::time_s))),
      struct_variant<After>("after", record<After>("struct variant Trigger::After",
                                                   required("mount", &After::mount),
                                                   required("delay_s", &After::delay_s))));
}

struct Fixed {
  double value_m = 0.0;
  bool operator==(const Fixed&) const = default;
};
struct Offset {
  double aft_offset_m = 0.0;
  bool operator==(const Offset&) const = default;
};
struct Auto {
  bool operator==(const Auto&) const = default;
};
using Place = std::variant<Fixed, Offset, Auto>;

inline auto place_rule() {
  return internally_tagged<Place>(
      "internally tagged enum Place", "from",
      variant_of<Fixed>("fixed", record<Fixed>("struct variant Place::Fixed",
                                               required("value_m", &Fixed::value_m))),
      variant_of<Offset>("offset", record<Offset>("struct variant Place::Offset",
                                                  defaulted("aft_offset_m", &Offset::aft_offset_m))),
      variant_of<Auto>("auto", record<Auto>("struct variant Place::Auto")));
}

enum class Color { red, green, blue };
inline auto json_rule(For<Color>) {
  return unit_enum<Color>(unit_value("red", Color::red), unit_value("green", Color::green),
                          unit_value("blue", Color::blue));
}

struct Gadget {
  std::string name;
  std::uint32_t count = 0;
  std::uint64_t index = 0;
  std::array<double, 2> xy{};
  std::vector<double> samples;
  std::optional<double> mass_kg;
  Trigger trigger = Off{};
  Place place = Auto{};
  Color color = Color::red;
  bool operator==(const Gadget&) const = default;
};

inline auto json_rule(For<Gadget>) {
  return record<Gadget>(
      "struct Gadget", required("name", &Gadget::name), required("count", &Gadget::count),
      defaulted("index", &Gadget::index), defaulted("xy", &Gadget::xy),
      defaulted("samples", &Gadget::samples).skip_if_empty(),
      defaulted("mass_kg", &Gadget::mass_kg),
      defaulted("trigger", &Gadget::trigger).with(trigger_rule()).skip_if_default(),
      defaulted("place", &Gadget::place).with(place_rule()),
      defaulted("color", &Gadget::color, Color::green).skip_if_default());
}

// Optional keys that need their place in the array form, and an array form that must be
// complete.
struct Nozzle {
  double exit_m = 0.0;
  std::optional<double> throat_m;
  std::optional<double> pressure_pa;
  bool operator==(const Nozzle&) const = default;
};
inline auto json_rule(For<Nozzle>) {
  return record<Nozzle>("struct Nozzle", required("exit_m", &Nozzle::exit_m),
                        optional("throat_m", &Nozzle::throat_m),
                        required("pressure_pa", &Nozzle::pressure_pa))
      .exact_array();
}

struct Pair2 {
  double a = 0.0;
  double b = 1.0;
  bool operator==(const Pair2&) const = default;
};
inline auto json_rule(For<Pair2>) {
  return record<Pair2>("struct Pair2", optional("a", &Pair2::a), defaulted("b", &Pair2::b));
}

// Keys that are not the record's are skipped.
struct Loose {
  double g = 0.0;
  bool operator==(const Loose&) const = default;
};
inline auto json_rule(For<Loose>) {
  return record<Loose>("struct Loose", required("g", &Loose::g)).lenient();
}

// Only an object.
struct Bag {
  std::optional<double> mass_kg;
  bool operator==(const Bag&) const = default;
};
inline auto json_rule(For<Bag>) {
  return record<Bag>("an object", defaulted("mass_kg", &Bag::mass_kg).skip_if_none()).object_only();
}

// A tree of records of any depth.
struct Node {
  std::string id;
  std::vector<Node> children;
  bool operator==(const Node&) const = default;
};
inline auto json_rule(For<Node>) {
  return record<Node>("struct Node", required("id", &Node::id),
                      defaulted("children", &Node::children).skip_if_empty());
}

// A document that holds a gadget: read through the document's own text.
struct Doc {
  std::string format;
  Gadget gadget;
  bool operator==(const Doc&) const = default;
};
inline auto json_rule(For<Doc>) {
  return record<Doc>("struct Doc", required("format", &Doc::format),
                     required("gadget", &Doc::gadget));
}

// A lenient internally tagged union whose variants ignore keys they do not know, one of
// them an exact array form; variants of a plain enumeration.
struct Constant {
  double g = 0.0;
  bool operator==(const Constant&) const = default;
};
struct Vertical {
  bool operator==(const Vertical&) const = default;
};
using Gravity = std::variant<Constant, Vertical>;
inline auto gravity_rule() {
  return internally_tagged<Gravity>(
      "internally tagged enum Gravity", "kind",
      variant_of<Constant>("constant", record<Constant>("struct variant Gravity::Constant",
                                                        required("g", &Constant::g))
                                           .lenient()
                                           .exact_array()),
      variant_of<Vertical>("vertical", record<Vertical>("struct variant Gravity::Vertical").lenient()));
}

enum class Gloss { mirror, polished };
inline auto gloss_rule() {
  return internally_tagged<Gloss>("internally tagged enum Gloss", "kind",
                                  fieldless_value("mirror", "struct variant Gloss::Mirror", Gloss::mirror),
                                  fieldless_value("polished", "struct variant Gloss::Polished", Gloss::polished));
}

enum class License { pd, unknown };
inline auto json_rule(For<License>) {
  return unit_enum<License>(unit_value("PD", License::pd), alias_value("", License::unknown),
                            unit_value("unknown", License::unknown));
}

// A wrapper around a union, and a checked value made from a record.
struct Wrapper {
  Trigger trigger;
  bool operator==(const Wrapper&) const = default;
};
struct Ratio {
  double value = 0.0;
  bool operator==(const Ratio&) const = default;
};
inline auto ratio_rule() {
  return converted<Ratio>(
      Default<Pair2>{},
      [](Pair2 p) -> std::expected<Ratio, std::string> {
        if (p.b == 0.0) return std::unexpected(std::string("the divisor must not be zero"));
        return Ratio{p.a / p.b};
      },
      [](const Ratio& r) { return Pair2{r.value, 1.0}; });
}

// A hand-written rule with messages of its own, over the Source operations.
struct Delay {
  bool plugged = false;
  double seconds = 0.0;
  bool operator==(const Delay&) const = default;
};
struct DelayRule {
  Result<Delay> read(Source& s) const {
    auto shape = s.open("a delay", Forms::object);
    if (!shape) return std::unexpected(std::move(shape).error());
    auto members = read_members(s);
    if (!members) return std::unexpected(s.close_after(std::move(members).error()));
    auto closed = s.close();
    if (!closed) return std::unexpected(std::move(closed).error());
    return members;
  }
  Result<Delay> read_members(Source& s) const {
    static constexpr std::string_view keys[] = {"kind", "value"};
    std::optional<std::string> kind;
    bool value_given = false;
    std::optional<double> value;
    for (;;) {
      auto key = s.next_key();
      if (!key) return std::unexpected(std::move(key).error());
      if (!*key) break;
      if (**key == "kind" && !kind) {
        auto k = s.string();
        if (!k) return std::unexpected(std::move(k).error());
        if (*k != "seconds" && *k != "plugged") return std::unexpected(s.here("unknown kind " + *k));
        kind = *k;
      } else if (**key == "value" && !value_given) {
        auto is_null = s.null();
        if (!is_null) return std::unexpected(std::move(is_null).error());
        value_given = true;
        if (!*is_null) {
          auto v = s.f64("the seconds, a number");
          if (!v) return std::unexpected(std::move(v).error());
          value = *v;
        }
      } else if (**key == "kind" || **key == "value") {
        return std::unexpected(JsonError{qel_json::message::duplicate_field(**key)});
      } else {
        return std::unexpected(JsonError{qel_json::message::unknown_variant(**key, keys)});
      }
    }
    if (!kind) return std::unexpected(JsonError{qel_json::message::missing_field("kind")});
    if (*kind == "plugged") {
      if (value_given) return std::unexpected(JsonError{"a value is given to a plugged delay"});
      return Delay{true, 0.0};
    }
    if (!value) return std::unexpected(JsonError{"a seconds delay needs its value"});
    return Delay{false, *value};
  }
  void write(Sink& k, const Delay& d) const {
    k.begin_object();
    k.key("kind");
    k.string(d.plugged ? "plugged" : "seconds");
    if (!d.plugged) {
      k.key("value");
      k.f64(d.seconds);
    }
    k.end_object();
  }
};

}  // namespace probe

namespace qel_json::typed {
namespace {

using probe::Gadget;

// The error of each of the three readers, or "(read)".
using namespace json_cases;

const std::string gadget_keys =
    "one of `name`, `count`, `index`, `xy`, `samples`, `mass_kg`, `trigger`, `place`, `color`";

TEST(Typed, RecordReadsObjectFormInAnyOrderWithDefaults) {
  Gadget g = read_all<Gadget>(R"({"count": 3, "name": "x"})");
  Gadget expected;
  expected.name = "x";
  expected.count = 3;
  expected.color = probe::Color::green;
  EXPECT_EQ(g, expected);

  g = read_all<Gadget>(
      R"({"color": "blue", "place": {"value_m": 2, "from": "fixed"}, "trigger": {"timed": {"time_s": 2.5}},
          "mass_kg": null, "samples": [1, 2.5], "xy": [0, 0.01], "index": 18446744073709551615,
          "count": 4294967295, "name": "y"})");
  EXPECT_EQ(g.count, 4294967295u);
  EXPECT_EQ(g.index, 18446744073709551615ull);
  EXPECT_EQ(g.xy, (std::array<double, 2>{0.0, 0.01}));
  EXPECT_EQ(g.samples, (std::vector<double>{1.0, 2.5}));
  EXPECT_FALSE(g.mass_kg);
  EXPECT_EQ(g.trigger, probe::Trigger(probe::Timed{2.5}));
  EXPECT_EQ(g.place, probe::Place(probe::Fixed{2.0}));
  EXPECT_EQ(g.color, probe::Color::blue);

  // A float key takes any number; an integer becomes the nearest float.
  g = read_all<Gadget>(R"({"name": "", "count": 0, "mass_kg": 9007199254740993})");
  EXPECT_EQ(*g.mass_kg, 9007199254740992.0);
  g = read_all<Gadget>(R"({"name": "", "count": 0, "mass_kg": 1e-400})");
  EXPECT_EQ(*g.mass_kg, 0.0);
}

TEST(Typed, RecordArrayForm) {
  Gadget g = read_all<Gadget>(R"(["x", 3])");
  EXPECT_EQ(g.name, "x");
  EXPECT_EQ(g.color, probe::Color::green);
  g = read_all<Gadget>(R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset", 0.25], "blue"])");
  EXPECT_EQ(g.index, 7u);
  EXPECT_EQ(*g.mass_kg, 2.5);
  EXPECT_EQ(g.place, probe::Place(probe::Offset{0.25}));

  check_cases<Gadget>({
      {R"([])", "invalid length 0, expected struct Gadget with 9 elements at line 1 column 2",
       "invalid length 0, expected struct Gadget with 9 elements"},
      {R"(["x"] )", "invalid length 1, expected struct Gadget with 9 elements at line 1 column 5",
       "invalid length 1, expected struct Gadget with 9 elements"},
      {R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset"], "blue", 5])",
       "trailing characters at line 1 column 57",
       "invalid length 10, expected fewer elements in array"},
      {R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset"], "blue",])",
       "trailing comma at line 1 column 56", "(no value: trailing comma at line 1 column 56)"},
      {R"(["x", 3,])", "trailing comma at line 1 column 9",
       "(no value: trailing comma at line 1 column 9)"},
      // A byte after the last element that is neither a comma nor the closing bracket is
      // no surplus element.
      {R"(["x", 3, 7, [1, 2], [], 2.5, "off", ["offset"], "blue" 5])",
       "expected `,` or `]` at line 1 column 56",
       "(no value: expected `,` or `]` at line 1 column 56)"},
  });
  // Optional keys need their place in the array form unless they are defaulted; an exact
  // array form needs every key.
  EXPECT_EQ(read_all<probe::Nozzle>(R"([0.1, null, 101325])"),
            (probe::Nozzle{0.1, std::nullopt, 101325.0}));
  EXPECT_EQ(read_all<probe::Nozzle>(R"({"exit_m": 0.1, "pressure_pa": null})"),
            (probe::Nozzle{0.1, std::nullopt, std::nullopt}));
  check_cases<probe::Nozzle>({
      {R"([0.1, null])", "invalid length 2, expected struct Nozzle with 3 elements at line 1 column 11",
       "invalid length 2, expected struct Nozzle with 3 elements"},
      {R"({"exit_m": 0.1})", "missing field `pressure_pa` at line 1 column 15",
       "missing field `pressure_pa`"},
  });
  check_cases<probe::Pair2>({
      {R"([])", "invalid length 0, expected struct Pair2 with 2 elements at line 1 column 2",
       "invalid length 0, expected struct Pair2 with 2 elements"},
  });
  EXPECT_EQ(read_all<probe::Pair2>(R"([5])"), (probe::Pair2{5.0, 1.0}));
  EXPECT_EQ(read_all<probe::Pair2>(R"({})"), (probe::Pair2{0.0, 1.0}));
}

TEST(Typed, RecordKeyFaults) {
  check_cases<Gadget>({
      {R"({"nam": 1})", "unknown field `nam`, expected " + gadget_keys + " at line 1 column 6",
       "unknown field `nam`, expected " + gadget_keys},
      {"{\"n\\u0061m\" :\n 1}", "unknown field `nam`, expected " + gadget_keys + " at line 1 column 12",
       "unknown field `nam`, expected " + gadget_keys},
      // Unknown keys fail before their value is read.
      {R"({"zz": nul, "aa": 1})", "unknown field `zz`, expected " + gadget_keys + " at line 1 column 5",
       "(no value: expected ident at line 1 column 11)"},
      // The parsed-value reader meets the keys in their byte order.
      {R"({"zz": 1, "aa": 1})", "unknown field `zz`, expected " + gadget_keys + " at line 1 column 5",
       "unknown field `aa`, expected " + gadget_keys},
      {R"({"name": "x", "count": 1, "name": "y"})", "duplicate field `name` at line 1 column 32",
       "(read)"},
      {R"({"name": "x"})", "missing field `count` at line 1 column 13", "missing field `count`"},
      {"{\"count\": 1\n}", "missing field `name` at line 2 column 1", "missing field `name`"},
      {R"({})", "missing field `name` at line 1 column 2", "missing field `name`"},
      {R"({"name": null, "count": 1})", "invalid type: null, expected a string at line 1 column 13",
       "invalid type: null, expected a string"},
      {R"({"name": "x", "count": 1, "samples": null})",
       "invalid type: null, expected a sequence at line 1 column 41",
       "invalid type: null, expected a sequence"},
      {R"({"name": "x", "count": 1, "samples": {}})",
       "invalid type: map, expected a sequence at line 1 column 37",
       "invalid type: map, expected a sequence"},
      {R"({"name": "x", "count": 1, "samples": [1, "2"]})",
       "invalid type: string \"2\", expected f64 at line 1 column 44",
       "invalid type: string \"2\", expected f64"},
      {R"({"name": "x", "count": 1, "index": true})",
       "invalid type: boolean `true`, expected usize at line 1 column 39",
       "invalid type: boolean `true`, expected usize"},
      {R"("x")", "invalid type: string \"x\", expected struct Gadget at line 1 column 3",
       "invalid type: string \"x\", expected struct Gadget"},
      {R"(  7)", "invalid type: integer `7`, expected struct Gadget at line 1 column 3",
       "invalid type: integer `7`, expected struct Gadget"},
      {R"(null)", "invalid type: null, expected struct Gadget at line 1 column 4",
       "invalid type: null, expected struct Gadget"},
      {R"({"name": "x", "count": 1} 5)", "trailing characters at line 1 column 27",
       "(no value: trailing characters at line 1 column 27)"},
      {R"({"name": "x", "count": 1}  ,)", "trailing characters at line 1 column 28",
       "(no value: trailing characters at line 1 column 28)"},
  });
  check_cases<probe::Inner>({
      {R"({"b": 1})", "unknown field `b`, expected `a` or `on` at line 1 column 4",
       "unknown field `b`, expected `a` or `on`"},
  });
  check_cases<probe::Loose>({
      {R"({"g": 1, "g": 2})", "duplicate field `g` at line 1 column 12", "(read)"},
      {R"({"x": [1, {"q": nul}], "g": 1})", "expected ident at line 1 column 20",
       "(no value: expected ident at line 1 column 20)"},
      {R"({"x": 1})", "missing field `g` at line 1 column 8", "missing field `g`"},
  });
  EXPECT_EQ(read_all<probe::Loose>(R"({"x": {"deep": [1, 2]}, "g": 9.5, "x": 3})").g, 9.5);
}

TEST(Typed, CountsAndIndices) {
  check_cases<Gadget>({
      {R"({"name": "", "count": 3.0})",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 25",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"name": "", "count": 1e2})",
       "invalid type: floating point `100.0`, expected u32 at line 1 column 25",
       "invalid type: floating point `100.0`, expected u32"},
      {R"({"name": "", "count": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 24",
       "invalid value: integer `-1`, expected u32"},
      {R"({"name": "", "count": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 32",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"name": "", "count": -0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 24",
       "invalid type: floating point `-0.0`, expected u32"},
      {R"({"name": "", "count": 100000000000000000000})",
       "invalid type: floating point `1e+20`, expected u32 at line 1 column 43",
       "invalid type: floating point `1e+20`, expected u32"},
      {R"({"name": "", "count": "3"})", "invalid type: string \"3\", expected u32 at line 1 column 25",
       "invalid type: string \"3\", expected u32"},
      {R"({"name": "", "count": 1, "index": -1})",
       "invalid value: integer `-1`, expected usize at line 1 column 36",
       "invalid value: integer `-1`, expected usize"},
      {R"({"name": "", "count": 1, "index": 1.5})",
       "invalid type: floating point `1.5`, expected usize at line 1 column 37",
       "invalid type: floating point `1.5`, expected usize"},
      {R"({"name": "", "count": 1, "index": 18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize at line 1 column 54",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize"},
      {R"({"name": "", "count": 1, "mass_kg": 1e400})", "number out of range at line 1 column 41",
       "(no value: number out of range at line 1 column 41)"},
      {R"({"name": "", "count": 1, "mass_kg": nan})", "expected ident at line 1 column 38",
       "(no value: expected ident at line 1 column 38)"},
      {R"({"name": "", "count": 1, "mass_kg": true})",
       "invalid type: boolean `true`, expected f64 at line 1 column 40",
       "invalid type: boolean `true`, expected f64"},
  });
}

TEST(Typed, Pairs) {
  check_cases<Gadget>({
      {R"({"name": "", "count": 1, "xy": [1]})",
       "invalid length 1, expected an array of length 2 at line 1 column 34",
       "invalid length 1, expected an array of length 2"},
      {R"({"name": "", "count": 1, "xy": [1, 2, 3]})", "trailing characters at line 1 column 39",
       "invalid length 3, expected fewer elements in array"},
      {R"({"name": "", "count": 1, "xy": [1, 2 3]})", "expected `,` or `]` at line 1 column 38",
       "(no value: expected `,` or `]` at line 1 column 38)"},
      {R"({"name": "", "count": 1, "xy": [1 2]})", "expected `,` or `]` at line 1 column 35",
       "(no value: expected `,` or `]` at line 1 column 35)"},
      {R"({"name": "", "count": 1, "xy": 1})",
       "invalid type: integer `1`, expected an array of length 2 at line 1 column 32",
       "invalid type: integer `1`, expected an array of length 2"},
      {R"({"name": "", "count": 1, "xy": [1, null]})",
       "invalid type: null, expected f64 at line 1 column 39", "invalid type: null, expected f64"},
  });
}

TEST(Typed, ExternallyTaggedUnions) {
  using probe::Trigger;
  auto rule = probe::trigger_rule();
  EXPECT_EQ(read_all<Trigger>(R"("off")", rule), Trigger(probe::Off{}));
  EXPECT_EQ(read_all<Trigger>(R"({"off": null})", rule), Trigger(probe::Off{}));
  EXPECT_EQ(read_all<Trigger>(R"({"inner": {"a": 1}})", rule), Trigger(probe::Inner{1.0, false}));
  EXPECT_EQ(read_all<Trigger>(R"({"inner": [2, true]})", rule), Trigger(probe::Inner{2.0, true}));
  EXPECT_EQ(read_all<Trigger>(R"( { "after" : { "delay_s": 1, "mount": "m" } } )", rule),
            Trigger(probe::After{"m", 1.0}));
  // A struct variant's array form: text only.
  auto t = from_text(R"({"timed": [2.5]})", rule);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, Trigger(probe::Timed{2.5}));

  check_cases<Trigger>(
      {
          {R"("timed")", "invalid type: unit variant, expected struct variant at line 1 column 7",
           "invalid type: unit variant, expected struct variant"},
          {R"("inner")", "invalid type: unit variant, expected newtype variant at line 1 column 7",
           "invalid type: unit variant, expected newtype variant"},
          {R"("Off")", "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after` at line 1 column 5",
           "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after`"},
          {R"({"Off": null})",
           "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after` at line 1 column 6",
           "unknown variant `Off`, expected one of `off`, `inner`, `timed`, `after`"},
          {R"({"off": 1})", "invalid type: integer `1`, expected unit at line 1 column 9",
           "invalid type: integer `1`, expected unit"},
          {R"({"timed": [2.5]})", "(read)", "invalid type: sequence, expected struct variant"},
          {R"({"timed": 2.5})",
           "invalid type: floating point `2.5`, expected struct variant Trigger::Timed at line 1 column 13",
           "invalid type: floating point `2.5`, expected struct variant"},
          {R"({"timed": []})",
           "invalid length 0, expected struct variant Trigger::Timed with 1 element at line 1 column 12",
           "invalid type: sequence, expected struct variant"},
          {R"({"after": {"mount": "m"}})", "missing field `delay_s` at line 1 column 24",
           "missing field `delay_s`"},
          {R"({"after": ["m"]})",
           "invalid length 1, expected struct variant Trigger::After with 2 elements at line 1 column 15",
           "invalid type: sequence, expected struct variant"},
          {R"({})", "expected value at line 1 column 2",
           "invalid value: map, expected map with a single key"},
          {R"({"off": null, "timed": {"time_s": 1}})", "expected value at line 1 column 12",
           "invalid value: map, expected map with a single key"},
          {R"({"off": null )", "EOF while parsing an object at line 1 column 13",
           "(no value: EOF while parsing an object at line 1 column 13)"},
          {R"({1: null})", "key must be a string at line 1 column 2",
           "(no value: key must be a string at line 1 column 2)"},
          {R"({"off" null})", "expected `:` at line 1 column 8",
           "(no value: expected `:` at line 1 column 8)"},
          {R"({)", "EOF while parsing an object at line 1 column 1",
           "(no value: EOF while parsing an object at line 1 column 1)"},
          {R"(5)", "expected value at line 1 column 1",
           "invalid type: integer `5`, expected string or map"},
          {R"(null)", "expected value at line 1 column 1", "invalid type: null, expected string or map"},
          {R"(["off"])", "expected value at line 1 column 1",
           "invalid type: sequence, expected string or map"},
          {R"()", "EOF while parsing a value at line 1 column 0",
           "(no value: EOF while parsing a value at line 1 column 0)"},
      },
      rule);

  // Inside a record, a bare name of a variant with data is placed where the record closes.
  check_cases<Gadget>({
      {R"({"name": "", "count": 1, "trigger": "timed" })",
       "invalid type: unit variant, expected struct variant at line 1 column 45",
       "invalid type: unit variant, expected struct variant"},
      {R"({"name": "", "count": 1, "trigger": null})", "expected value at line 1 column 37",
       "invalid type: null, expected string or map"},
      {R"({"name": "", "count": 1, "color": "Red"})",
       "unknown variant `Red`, expected one of `red`, `green`, `blue` at line 1 column 39",
       "unknown variant `Red`, expected one of `red`, `green`, `blue`"},
      {R"({"name": "", "count": 1, "color": {"red": 1}})",
       "invalid type: integer `1`, expected unit at line 1 column 43",
       "invalid type: integer `1`, expected unit"},
  });
  EXPECT_EQ(read_all<Gadget>(R"({"name": "", "count": 1, "color": {"blue": null}})").color,
            probe::Color::blue);
}

TEST(Typed, InternallyTaggedUnions) {
  using probe::Place;
  auto rule = probe::place_rule();
  EXPECT_EQ(read_all<Place>(R"({"value_m": 3, "from": "fixed"})", rule), Place(probe::Fixed{3.0}));
  EXPECT_EQ(read_all<Place>(R"({"from": "offset"})", rule), Place(probe::Offset{0.0}));
  EXPECT_EQ(read_all<Place>(R"({"aft_offset_m": 0.25, "from": "offset"})", rule),
            Place(probe::Offset{0.25}));
  EXPECT_EQ(read_all<Place>(R"(["fixed", 1])", rule), Place(probe::Fixed{1.0}));
  EXPECT_EQ(read_all<Place>(R"(["offset"])", rule), Place(probe::Offset{0.0}));
  EXPECT_EQ(read_all<Place>(R"(["auto"])", rule), Place(probe::Auto{}));
  EXPECT_EQ(read_all<Place>(R"({"from": "auto"})", rule), Place(probe::Auto{}));

  const std::string names = "one of `fixed`, `offset`, `auto`";
  check_cases<Place>(
      {
          {R"("fixed")", "invalid type: string \"fixed\", expected internally tagged enum Place at line 1 column 7",
           "invalid type: string \"fixed\", expected internally tagged enum Place"},
          {R"(3)", "invalid type: integer `3`, expected internally tagged enum Place at line 1 column 1",
           "invalid type: integer `3`, expected internally tagged enum Place"},
          {R"({"from": 3})", "invalid type: integer `3`, expected variant identifier at line 1 column 10",
           "invalid type: integer `3`, expected variant identifier"},
          {R"({"from": "Fixed"})", "unknown variant `Fixed`, expected " + names + " at line 1 column 16",
           "unknown variant `Fixed`, expected " + names},
          {R"({"From": "fixed"})", "missing field `from` at line 1 column 17", "missing field `from`"},
          // The parsed value keeps the last tag given.
          {R"({"from": "fixed", "from": "auto"})", "duplicate field `from` at line 1 column 24",
           "(read)"},
          // Alone, a fault of the held members stands where the reading stopped.
          {R"({"from": "fixed"})", "missing field `value_m` at line 1 column 17", "missing field `value_m`"},
          {R"({"from": "fixed", "value_m": null})", "invalid type: null, expected f64 at line 1 column 34",
           "invalid type: null, expected f64"},
          {R"({"from": "fixed", "aft_offset_m": 1})",
           "unknown field `aft_offset_m`, expected `value_m` at line 1 column 36",
           "unknown field `aft_offset_m`, expected `value_m`"},
          {R"({"from": "auto", "x": 1})", "unknown field `x`, there are no fields at line 1 column 24",
           "unknown field `x`, there are no fields"},
          {R"({"value_m": 1, "value_m": 2, "from": "fixed"})",
           "duplicate field `value_m` at line 1 column 45", "(read)"},
          {R"([])", "missing field `from` at line 1 column 2", "missing field `from`"},
          {R"(["fixed"])",
           "invalid length 0, expected struct variant Place::Fixed with 1 element at line 1 column 9",
           "invalid length 0, expected struct variant Place::Fixed with 1 element"},
          {R"(["fixed", 1, 2])", "invalid length 2, expected 1 element in sequence at line 1 column 15",
           "invalid length 2, expected 1 element in sequence"},
          {R"(["auto", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 11",
           "invalid length 1, expected 0 elements in sequence"},
          {R"(["offset", 1, 2, 3])", "invalid length 3, expected 1 element in sequence at line 1 column 19",
           "invalid length 3, expected 1 element in sequence"},
          {R"(["fixed", "1"])", "invalid type: string \"1\", expected f64 at line 1 column 14",
           "invalid type: string \"1\", expected f64"},
          {R"([3])", "invalid type: integer `3`, expected variant identifier at line 1 column 2",
           "invalid type: integer `3`, expected variant identifier"},
          // Held members are checked as they are read, whatever the variant.
          {R"({"x": [1, }, "from": "auto"})", "expected value at line 1 column 11",
           "(no value: expected value at line 1 column 11)"},
      },
      rule);

  // Faults found while reading the held members are placed after the union, or at the
  // enclosing record's closing brace when the union is its last member.
  check_cases<Gadget>({
      {R"({"name": "", "place": {"from": "fixed"}  , "count": 1})",
       "missing field `value_m` at line 1 column 41", "missing field `value_m`"},
      {"{\"name\": \"\", \"count\": 1, \"place\": {\"from\": \"fixed\"}  \n}",
       "missing field `value_m` at line 2 column 1", "missing field `value_m`"},
      {R"({"name": "", "count": 1, "place": {"x": 1}})", "missing field `from` at line 1 column 42",
       "missing field `from`"},
      {R"({"name": "", "count": 1, "place": null})",
       "invalid type: null, expected internally tagged enum Place at line 1 column 38",
       "invalid type: null, expected internally tagged enum Place"},
  });
}

TEST(Typed, ObjectOnlyRecords) {
  EXPECT_EQ(read_all<probe::Bag>(R"({})"), probe::Bag{});
  EXPECT_EQ(read_all<probe::Bag>(R"({"mass_kg": 1})").mass_kg, 1.0);
  check_cases<probe::Bag>({
      {R"([1])", "invalid type: sequence, expected an object at line 1 column 0",
       "invalid type: sequence, expected an object"},
      {R"( null)", "invalid type: null, expected an object at line 1 column 5",
       "invalid type: null, expected an object"},
  });
}

TEST(Typed, OptionalAtTheTopAndLiteralFaults) {
  using Maybe = std::optional<probe::Inner>;
  EXPECT_EQ(read_all<Maybe>("null"), Maybe());
  EXPECT_EQ(read_all<Maybe>(R"({"a": 1})"), Maybe(probe::Inner{1.0, false}));
  check_cases<Maybe>({
      {"nul", "EOF while parsing a value at line 1 column 3",
       "(no value: EOF while parsing a value at line 1 column 3)"},
      {"nulL", "expected ident at line 1 column 4", "(no value: expected ident at line 1 column 4)"},
  });
}

TEST(Typed, NestingCountsEveryContainer) {
  // Each level of a tree of nodes takes two: the list and the node's object.
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += R"({"id": "n", "children": [)";
    s += R"({"id": "leaf"})";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
  };
  EXPECT_TRUE(from_bytes<probe::Node>(nested(63)));  // 127 open at the deepest
  auto deep = from_bytes<probe::Node>(nested(64));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().to_string(), "recursion limit exceeded at line 1 column 1600");
  // Held members count as they are read.
  std::string held = R"({"from": "auto", "x": )" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_FALSE(from_bytes(held, probe::place_rule()).error().to_string().starts_with("recursion"));
  held = R"({"from": "auto", "x": )" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(from_bytes(held, probe::place_rule()).error().to_string(),
            "recursion limit exceeded at line 1 column 149");
}

TEST(Typed, ReadingWithinADocument) {
  // A record read inside a document: lines and columns count from the document's first
  // byte, and the document's own object is the first level of nesting.
  const std::string doc = "{\n  \"format\": \"probe\",\n  \"gadget\": {\"name\": \"x\"}\n}";
  auto d = from_text<probe::Doc>(doc);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().to_string(), "missing field `count` at line 3 column 25");

  // The same reading driven by hand through the document's source.
  source::TextSource src("{\"gadget\": [\"y\", 2], \"rest\": 1}", reader::Input::text);
  ASSERT_TRUE(src.open("a document", source::Forms::object));
  auto key = src.next_key();
  ASSERT_TRUE(key && *key && **key == "gadget");
  auto g = read<Gadget>(src);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "y");
  key = src.next_key();
  ASSERT_TRUE(key && *key && **key == "rest");
  auto bad = read<std::string>(src);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "invalid type: integer `1`, expected a string at line 1 column 30");
}

TEST(Typed, ReadingFromHeldMembers) {
  // A rule reads held members as it reads anything else; surplus elements are counted
  // against what was read.
  auto held = value::parse(R"({"x": [1, 2, 3]})");
  ASSERT_TRUE(held);
  source::ValueSource src(*held->as_object()->find("x"), source::Mode::held);
  auto pair = read<std::array<double, 2>>(src);
  ASSERT_FALSE(pair);
  EXPECT_EQ(pair.error().to_string(), "invalid length 3, expected 2 elements in sequence");
  // A struct variant's array form is taken from held members.
  auto data = value::parse(R"({"timed": [4]})");
  source::ValueSource hs(*data, source::Mode::held);
  auto t = read<probe::Trigger>(hs, probe::trigger_rule());
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, probe::Trigger(probe::Timed{4.0}));
}

TEST(Typed, Writers) {
  Gadget g;
  g.name = "tab\tx";
  g.count = 2;
  g.index = 18446744073709551615ull;
  g.xy = {0.0, 0.01};
  g.samples = {1.0, 1e16};
  g.mass_kg = std::nullopt;
  g.trigger = probe::After{"m", 0.5};
  g.place = probe::Fixed{-0.0};
  g.color = probe::Color::blue;
  const std::string pretty = to_pretty(g);
  EXPECT_EQ(pretty,
            "{\n"
            "  \"name\": \"tab\\tx\",\n"
            "  \"count\": 2,\n"
            "  \"index\": 18446744073709551615,\n"
            "  \"xy\": [\n"
            "    0.0,\n"
            "    0.01\n"
            "  ],\n"
            "  \"samples\": [\n"
            "    1.0,\n"
            "    1e+16\n"
            "  ],\n"
            "  \"mass_kg\": null,\n"
            "  \"trigger\": {\n"
            "    \"after\": {\n"
            "      \"mount\": \"m\",\n"
            "      \"delay_s\": 0.5\n"
            "    }\n"
            "  },\n"
            "  \"place\": {\n"
            "    \"from\": \"fixed\",\n"
            "    \"value_m\": -0.0\n"
            "  },\n"
            "  \"color\": \"blue\"\n"
            "}");
  EXPECT_EQ(read_all<Gadget>(pretty), g);

  // Keys left out by their rules; a unit variant as its name.
  Gadget plain;
  plain.name = "p";
  plain.color = probe::Color::green;
  plain.trigger = probe::Inner{1.5, false};
  EXPECT_EQ(to_compact(plain),
            R"({"name":"p","count":0,"index":0,"xy":[0.0,0.0],"mass_kg":null,"trigger":{"inner":{"a":1.5}},"place":{"from":"auto"}})");
  plain.trigger = probe::Off{};
  EXPECT_EQ(to_compact(plain.trigger, probe::trigger_rule()), R"("off")");

  // The value writer: the same members, ordered by key, counts as unsigned integers,
  // floats that are not finite as null.
  g.mass_kg = std::numeric_limits<double>::infinity();
  Value v = to_value(g);
  EXPECT_EQ(writer::to_compact(v),
            R"({"color":"blue","count":2,"index":18446744073709551615,"mass_kg":null,"name":"tab\tx",)"
            R"("place":{"from":"fixed","value_m":-0.0},"samples":[1.0,1e+16],"trigger":{"after":{"delay_s":0.5,"mount":"m"}},"xy":[0.0,0.01]})");
  EXPECT_EQ(*v.as_object()->find("count"), Value::unsigned_integer(2));
  g.mass_kg = 2.0;
  EXPECT_EQ(from_value<Gadget>(to_value(g)), g);
}

TEST(Typed, LenientAndFieldlessVariants) {
  using probe::Gravity;
  auto rule = probe::gravity_rule();
  EXPECT_EQ(read_all<Gravity>(R"({"kind": "vertical", "anything": [1, {"x": null}]})", rule),
            Gravity(probe::Vertical{}));
  EXPECT_EQ(read_all<Gravity>(R"({"g": 9.81, "note": "x", "kind": "constant"})", rule),
            Gravity(probe::Constant{9.81}));
  EXPECT_EQ(read_all<Gravity>(R"(["constant", 9])", rule), Gravity(probe::Constant{9.0}));
  check_cases<Gravity>(
      {
          {R"({"kind": "constant", "g": 1, "g": 2})", "duplicate field `g` at line 1 column 36",
           "(read)"},
          {R"(["vertical", 1])", "invalid length 1, expected 0 elements in sequence at line 1 column 15",
           "invalid length 1, expected 0 elements in sequence"},
          {R"(["constant"])",
           "invalid length 0, expected struct variant Gravity::Constant with 1 element at line 1 column 12",
           "invalid length 0, expected struct variant Gravity::Constant with 1 element"},
      },
      rule);

  auto gloss = probe::gloss_rule();
  EXPECT_EQ(read_all<probe::Gloss>(R"({"kind": "polished"})", gloss), probe::Gloss::polished);
  EXPECT_EQ(read_all<probe::Gloss>(R"(["mirror"])", gloss), probe::Gloss::mirror);
  check_cases<probe::Gloss>(
      {{R"({"kind": "mirror", "roughness_m": 1})",
        "unknown field `roughness_m`, there are no fields at line 1 column 36",
        "unknown field `roughness_m`, there are no fields"}},
      gloss);
  EXPECT_EQ(to_compact(probe::Gloss::polished, gloss), R"({"kind":"polished"})");

  // An alias reads but is never written.
  EXPECT_EQ(read_all<probe::License>(R"("")"), probe::License::unknown);
  EXPECT_EQ(to_compact(probe::License::unknown), R"("unknown")");
  check_cases<probe::License>({{R"("pd")", "unknown variant `pd`, expected one of `PD`, ``, `unknown` at line 1 column 4",
                                "unknown variant `pd`, expected one of `PD`, ``, `unknown`"}});
}

TEST(Typed, WrappedConvertedAndAnyValue) {
  auto wrap = wrapped(&probe::Wrapper::trigger, probe::trigger_rule());
  EXPECT_EQ(read_all<probe::Wrapper>(R"({"timed": {"time_s": 1}})", wrap),
            (probe::Wrapper{probe::Timed{1.0}}));
  EXPECT_EQ(to_compact(probe::Wrapper{probe::Off{}}, wrap), R"("off")");

  auto ratio = probe::ratio_rule();
  EXPECT_EQ(read_all<probe::Ratio>(R"([3, 4])", ratio), (probe::Ratio{0.75}));
  check_cases<probe::Ratio>({{R"( {"a": 1, "b": 0} )", "the divisor must not be zero at line 1 column 17",
                              "the divisor must not be zero"}},
                            ratio);
  EXPECT_EQ(to_compact(probe::Ratio{2.5}, ratio), R"({"a":2.5,"b":1.0})");

  // Any JSON under a key: objects ordered by key, the last of a repeated key kept.
  auto v = from_text<Value>(R"({"b": [1, {"y": 1, "x": 2}], "a": null, "b": 2})");
  ASSERT_TRUE(v);
  EXPECT_EQ(writer::to_compact(*v), R"({"a":null,"b":2})");
}

TEST(Typed, HandWrittenRules) {
  probe::DelayRule rule;
  EXPECT_EQ(read_all<probe::Delay>(R"({"value": 5, "kind": "seconds"})", rule), (probe::Delay{false, 5.0}));
  EXPECT_EQ(read_all<probe::Delay>(R"({"kind": "plugged"})", rule), (probe::Delay{true, 0.0}));
  check_cases<probe::Delay>(
      {
          {R"({"kind": "plugged", "value": null})", "a value is given to a plugged delay at line 1 column 34",
           "a value is given to a plugged delay"},
          {R"({"kind": "seconds"} )", "a seconds delay needs its value at line 1 column 19",
           "a seconds delay needs its value"},
          {R"({"kind": "Plugged"})", "unknown kind Plugged at line 1 column 18", "unknown kind Plugged"},
          // The rule names what the value must be.
          {R"({"kind": "seconds", "value": "5"})",
           "invalid type: string \"5\", expected the seconds, a number at line 1 column 32",
           "invalid type: string \"5\", expected the seconds, a number"},
          {R"({"Kind": 1})", "unknown variant `Kind`, expected `kind` or `value` at line 1 column 7",
           "unknown variant `Kind`, expected `kind` or `value`"},
          {R"([])", "invalid type: sequence, expected a delay at line 1 column 0",
           "invalid type: sequence, expected a delay"},
      },
      rule);
  EXPECT_EQ(to_compact(probe::Delay{false, 2.0}, rule), R"({"kind":"seconds","value":2.0})");
}

}  // namespace
}  // namespace qel_json::typed
