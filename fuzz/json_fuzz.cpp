// component: qel_json
// Reads arbitrary bytes as JSON, as a parsed value and through typed rules of every kind.
// Reading must end in a value or an error, never a crash. Whatever reads must survive the
// writers: written pretty, compact or as a value, it reads back the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qel_json/typed.hpp"
#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "qel_text/unicode.hpp"

namespace fuzz_probe {

using namespace qel_json::typed;

// The unit alternative of `Outer`; `outer_rule` names it with the bare tag "unit".
struct Unit {
  bool operator==(const Unit&) const = default;
};
// The struct alternative of `Outer`, under tag "timed"; its record requires `time_s`.
struct Timed {
  double time_s = 0.0;
  bool operator==(const Timed&) const = default;
};
// The newtype alternative of `Outer`, under tag "leaf".
struct Leaf {
  std::string mount;
  std::optional<double> delay_s;
  bool operator==(const Leaf&) const = default;
};
// Found through the `For<Leaf>` tag. "mount" must be present, while "delay_s" may be absent and
// then stays empty.
inline auto json_rule(For<Leaf>) {
  return record<Leaf>("struct Leaf", required("mount", &Leaf::mount), optional("delay_s", &Leaf::delay_s));
}
using Outer = std::variant<Unit, Timed, Leaf>;

struct Fixed {
  double value_m = 0.0;
  bool operator==(const Fixed&) const = default;
};
struct Loose {
  std::uint32_t n = 0;
  bool operator==(const Loose&) const = default;
};
struct None {
  bool operator==(const None&) const = default;
};
using Inner = std::variant<Fixed, Loose, None>;

// Each field goes through a different kind of rule, so one input can exercise strings, integers of
// two widths, a fixed array, optionals, both tagging styles, a raw `Value` and recursion through
// `children`. The defaulted `==` is what the round trips compare.
struct Probe {
  std::string name;
  std::uint32_t count = 0;
  std::uint64_t index = 0;
  std::array<double, 2> xy{};
  std::optional<double> mass_kg;
  std::vector<Outer> outer;
  std::optional<Inner> inner;
  bool flag = false;
  qel_json::Value extra;
  std::vector<Probe> children;
  bool operator==(const Probe&) const = default;
};

// Externally tagged, with one alternative of each shape: unit, struct and newtype.
inline auto outer_rule() {
  return externally_tagged<Outer>(
      unit_variant<Unit>("unit"),
      struct_variant<Timed>("timed",
                            record<Timed>("struct variant Outer::Timed", required("time_s", &Timed::time_s))),
      newtype_variant<Leaf>("leaf"));
}

// Internally tagged: the alternative's name is read from the member "kind" inside the object, next
// to the alternative's own fields.
inline auto inner_rule() {
  return internally_tagged<Inner>(
      "internally tagged enum Inner", "kind",
      variant_of<Fixed>(
          "fixed",
          record<Fixed>("struct variant Inner::Fixed", required("value_m", &Fixed::value_m)).exact_array()),
      variant_of<Loose>("loose",
                        record<Loose>("struct variant Inner::Loose", defaulted("n", &Loose::n)).lenient()),
      variant_of<None>("none", record<None>("struct variant Inner::None")));
}

// Only "name" is required. Every other field has a default, so `{"name": ""}` is already a valid
// `Probe`.
inline auto json_rule(For<Probe>) {
  return record<Probe>("struct Probe", required("name", &Probe::name), defaulted("count", &Probe::count),
                       defaulted("index", &Probe::index), defaulted("xy", &Probe::xy),
                       defaulted("mass_kg", &Probe::mass_kg).skip_if_none(),
                       defaulted("outer", &Probe::outer).with(list_of(outer_rule())),
                       defaulted("inner", &Probe::inner).with(optional_of(inner_rule())),
                       defaulted("flag", &Probe::flag).skip_if_default(), defaulted("extra", &Probe::extra),
                       defaulted("children", &Probe::children).skip_if_empty());
}

}  // namespace fuzz_probe

namespace {

// Aborting makes the fuzzing engine report any broken property as a crash, together with its
// input.
void check(bool ok) {
  if (!ok) std::abort();
}

// Checks each writer against a different reader: pretty text through the byte reader, compact text
// through the text reader, and a `Value` through the value reader. Each must give back a value
// equal to `read`.
template <class T>
void round_trip(const T& read) {
  using namespace qel_json::typed;
  auto pretty = from_bytes<T>(to_pretty(read));
  check(pretty && *pretty == read);
  auto compact = from_text<T>(to_compact(read));
  check(compact && *compact == read);
  auto value = from_value<T>(to_value(read));
  check(value && *value == read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel_json;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // The untyped parse; below, it also decides whether the typed reader may have succeeded.
  auto parsed = value::parse_bytes(input);
  if (parsed) {
    // Both layouts must parse back to the same value, so layout changes only whitespace.
    for (auto layout : {writer::Layout::pretty, writer::Layout::compact}) {
      writer::TextWriter w(layout);
      writer::write_value(w, *parsed);
      auto again = value::parse_bytes(w.text());
      check(again && *again == *parsed);
    }
  } else {
    // A failure on text must say where in the text it happened.
    check(parsed.error().has_position());
  }

  auto typed_bytes = typed::from_bytes<fuzz_probe::Probe>(input);
  if (typed_bytes)
    round_trip(*typed_bytes);
  else
    check(typed_bytes.error().has_position());
  // What the typed reader takes is JSON text.
  if (typed_bytes) check(parsed.has_value());
  // The text reader reads the same as the byte reader wherever the input is UTF-8, and
  // fails the same way too.
  auto typed_text = typed::from_text<fuzz_probe::Probe>(input);
  // If the byte reader succeeded, the text reader must succeed on the same input with the same
  // result.
  if (typed_bytes) check(typed_text && *typed_text == *typed_bytes);
  // On input that is not UTF-8 the two readers may differ, so the stronger check is made only on
  // valid UTF-8.
  if (qel_text::unicode::is_valid_utf8(input)) {
    check(typed_text.has_value() == typed_bytes.has_value());
    // On valid UTF-8 the two errors must be equal, position included.
    if (!typed_bytes) check(typed_text.error() == typed_bytes.error());
  }

  // A parsed value must read into `Probe` like the text did. An error here has no text to point
  // into, so it must carry no position.
  if (parsed) {
    auto from_value = typed::from_value<fuzz_probe::Probe>(*parsed);
    if (from_value)
      round_trip(*from_value);
    else
      check(!from_value.error().has_position());
  }
  return 0;
}
