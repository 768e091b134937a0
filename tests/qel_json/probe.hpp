#pragma once
// Test-only types that exercise every rule: a record with required, defaulted and optional
// keys, a count, an index, a pair, a list, an externally tagged union with unit, newtype and
// struct variants, an internally tagged union and an enumeration. The records' rules are
// compiled once (probe.cpp), as a component compiles its own; the unions' rules are built by
// the tests that read through them.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel_json/message.hpp"
#include "qel_json/rule.hpp"
#include "qel_json/typed.hpp"

namespace probe {

using namespace qel_json::typed;
using qel_json::JsonError;
using qel_json::Result;

struct Inner {
  double a = 0.0;
  bool on = false;
  bool operator==(const Inner&) const = default;
};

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

enum class Color { red, green, blue };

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

// Optional keys that need their place in the array form, and an array form that must be
// complete.
struct Nozzle {
  double exit_m = 0.0;
  std::optional<double> throat_m;
  std::optional<double> pressure_pa;
  bool operator==(const Nozzle&) const = default;
};

struct Pair2 {
  double a = 0.0;
  double b = 1.0;
  bool operator==(const Pair2&) const = default;
};

// Keys that are not the record's are skipped.
struct Loose {
  double g = 0.0;
  bool operator==(const Loose&) const = default;
};

// Only an object.
struct Bag {
  std::optional<double> mass_kg;
  bool operator==(const Bag&) const = default;
};

// A tree of records of any depth.
struct Node {
  std::string id;
  std::vector<Node> children;
  bool operator==(const Node&) const = default;
};

// A document that holds a gadget: read through the document's own text.
struct Doc {
  std::string format;
  Gadget gadget;
  bool operator==(const Doc&) const = default;
};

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

enum class Gloss { mirror, polished };

enum class License { pd, unknown };

// A wrapper around a union, and a checked value made from a record.
struct Wrapper {
  Trigger trigger;
  bool operator==(const Wrapper&) const = default;
};
struct Ratio {
  double value = 0.0;
  bool operator==(const Ratio&) const = default;
};

// A delay, read by a rule written by hand.
struct Delay {
  bool plugged = false;
  double seconds = 0.0;
  bool operator==(const Delay&) const = default;
};

}  // namespace probe

QEL_JSON_RULE(probe::Inner);
QEL_JSON_RULE(probe::Color);
QEL_JSON_RULE(probe::Gadget);
QEL_JSON_RULE(probe::Nozzle);
QEL_JSON_RULE(probe::Pair2);
QEL_JSON_RULE(probe::Loose);
QEL_JSON_RULE(probe::Bag);
QEL_JSON_RULE(probe::Node);
QEL_JSON_RULE(probe::Doc);
QEL_JSON_RULE(probe::License);

// The unions' rules, built where they are used, and a rule written by hand.
namespace probe {

inline auto trigger_rule() {
  return externally_tagged<Trigger>(
      unit_variant<Off>("off"), newtype_variant<Inner>("inner"),
      struct_variant<Timed>(
          "timed", record<Timed>("struct variant Trigger::Timed", required("time_s", &Timed::time_s))),
      struct_variant<After>("after",
                            record<After>("struct variant Trigger::After", required("mount", &After::mount),
                                          required("delay_s", &After::delay_s))));
}

inline auto place_rule() {
  return internally_tagged<Place>(
      "internally tagged enum Place", "from",
      variant_of<Fixed>("fixed",
                        record<Fixed>("struct variant Place::Fixed", required("value_m", &Fixed::value_m))),
      variant_of<Offset>("offset", record<Offset>("struct variant Place::Offset",
                                                  defaulted("aft_offset_m", &Offset::aft_offset_m))),
      variant_of<Auto>("auto", record<Auto>("struct variant Place::Auto")));
}

inline auto gravity_rule() {
  return internally_tagged<Gravity>(
      "internally tagged enum Gravity", "kind",
      variant_of<Constant>("constant",
                           record<Constant>("struct variant Gravity::Constant", required("g", &Constant::g))
                               .lenient()
                               .exact_array()),
      variant_of<Vertical>("vertical", record<Vertical>("struct variant Gravity::Vertical").lenient()));
}

inline auto gloss_rule() {
  return internally_tagged<Gloss>(
      "internally tagged enum Gloss", "kind",
      fieldless_value("mirror", "struct variant Gloss::Mirror", Gloss::mirror),
      fieldless_value("polished", "struct variant Gloss::Polished", Gloss::polished));
}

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
