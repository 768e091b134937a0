/*
 * Checks the JSON writer: how TextWriter formats floats, escapes strings and lays out compact and
 * pretty text; how ValueWriter builds a Value tree; and how CheckedTextWriter writes the same text
 * as the plain writers while reporting the first value a reader could not take back. Most cases
 * drive a writer call by call, then compare the taken text with an exact string, so any change in
 * spacing, separators or number form shows up as a byte difference.
 */
#include "qel_json/writer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qel_json/value.hpp"
#include "support/numbers.hpp"

namespace qel_json::writer {
namespace {

// A fresh compact writer per number means the text holds that number alone, with no separator or
// indentation around it.
std::string compact_float(double f) {
  TextWriter w(Layout::compact);
  w.f64(f);
  return w.take();
}

TEST(Writer, Floats) {
  struct Case {
    double value;
    std::string expected;
  };
  // The cases mark where the form switches: 1e15 is still plain with a trailing .0 but 1e16 uses
  // an exponent, and 0.00001 is plain but 1e-6 is not. Negative zero keeps its sign, and
  // infinities and NaN become null because JSON has no token for them.
  const Case cases[] = {
      {0.1, "0.1"},
      {100.0, "100.0"},
      {1.0, "1.0"},
      {250.0, "250.0"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},
      {1e23, "1e+23"},
      {0.00001, "0.00001"},
      {0.00001234, "0.00001234"},
      {1e-6, "1e-6"},
      {2.5e-7, "2.5e-7"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_float(c.value), c.expected) << c.expected;
}

TEST(Writer, StringEscapes) {
  std::string out;
  append_string(out, std::string("tab\t\x01\x1f\"\\/\b\f\n\r\x7f\xC3\xA9") + std::string(1, '\0'));
  EXPECT_EQ(out, "\"tab\\t\\u0001\\u001f\\\"\\\\/\\b\\f\\n\\r\x7f\xC3\xA9\\u0000\"");
}

// Pretty layout indents two spaces per level, puts each member and element on its own line with ":
// " after keys, and writes an empty array or object as [] or {} on a single line.
TEST(Writer, PrettyLayout) {
  TextWriter w(Layout::pretty);
  w.begin_object();
  w.key("name");
  w.string("");
  w.key("stages");
  w.begin_array();
  w.end_array();
  w.key("reference_diameter");
  w.begin_object();
  w.key("kind");
  w.string("maximum");
  w.end_object();
  w.key("configurations");
  w.begin_array();
  w.end_array();
  w.key("nested");
  w.begin_object();
  w.key("cg_xy_m");
  w.begin_array();
  w.f64(0.0);
  w.f64(0.01);
  w.end_array();
  w.key("empty");
  w.begin_object();
  w.end_object();
  w.key("lists");
  w.begin_array();
  w.begin_array();
  w.end_array();
  w.begin_object();
  w.key("n");
  w.u64(3);
  w.end_object();
  w.i64(-4);
  w.boolean(true);
  w.null();
  w.end_array();
  w.end_object();
  w.end_object();
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"name\": \"\",\n"
            "  \"stages\": [],\n"
            "  \"reference_diameter\": {\n"
            "    \"kind\": \"maximum\"\n"
            "  },\n"
            "  \"configurations\": [],\n"
            "  \"nested\": {\n"
            "    \"cg_xy_m\": [\n"
            "      0.0,\n"
            "      0.01\n"
            "    ],\n"
            "    \"empty\": {},\n"
            "    \"lists\": [\n"
            "      [],\n"
            "      {\n"
            "        \"n\": 3\n"
            "      },\n"
            "      -4,\n"
            "      true,\n"
            "      null\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST(Writer, ValuesRoundTripThroughBothLayouts) {
  // The input is already in the writer's compact form (no spaces, 1e+16, 0.0), so compact output
  // must match it byte for byte; the pretty text is only checked by parsing it back to an equal
  // value.
  const std::string text = R"({"a":[1,-2,3.5,"x\n",true,false,null,{},[]],"b":{"c":1e+16,"d":0.0}})";
  auto v = value::parse(text);
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(to_compact(*v), text);
  auto again = value::parse(to_pretty(*v));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *v);
  // A top-level empty array or a lone scalar gets no line breaks, even in pretty layout.
  EXPECT_EQ(to_pretty(Value::array()), "[]");
  EXPECT_EQ(to_pretty(Value::string("s")), "\"s\"");
}

// ValueWriter takes the same calls as TextWriter but builds a Value; writing it out shows keys
// sorted (a, m, z) whatever the insertion order, and the infinity stored as null.
TEST(Writer, ValueWriterOrdersKeysAndWritesNonFiniteAsNull) {
  ValueWriter w;
  w.begin_object();
  w.key("z");
  w.f64(std::numeric_limits<double>::infinity());
  w.key("a");
  w.begin_array();
  w.i64(-1);
  w.i64(2);
  w.u64(3);
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("m");
  w.string("t");
  w.end_object();
  Value v = w.take();
  EXPECT_EQ(to_compact(v), R"({"a":[-1,2,3,{}],"m":"t","z":null})");
  // i64(2) comes back equal to an unsigned integer 2, so a non-negative signed value is stored in
  // unsigned form.
  EXPECT_EQ(v.as_object()->find("a")->as_array()->at(1), Value::unsigned_integer(2));
}

// The checked writer writes the pretty text byte for byte and names the first value that
// would not read back by its path.
TEST(Writer, CheckedWriterNamesWhatWouldNotReadBack) {
  using support::inf;
  using support::quiet_nan;
  // Returns the fault text or "(none)". Each call also checks that the text equals to_pretty, so
  // noticing a fault never changes what gets written.
  auto checked = [](const Value& v) {
    CheckedTextWriter w;
    write_value(w, v);
    std::optional<Unwritable> fault = w.fault();
    EXPECT_EQ(w.take(), to_pretty(v));
    return fault ? fault->to_string() : std::string("(none)");
  };
  // Both helpers move the given members or elements into a new object or array.
  auto obj = [](std::vector<std::pair<std::string, Value>> members) {
    Value o = Value::object();
    for (auto& [k, m] : members) o.as_object()->insert_or_assign(k, std::move(m));
    return o;
  };
  auto arr = [](std::vector<Value> elements) {
    Value a = Value::array();
    for (auto& e : elements) a.as_array()->push_back(std::move(e));
    return a;
  };
  const Value fine = obj({{"a", arr({Value::floating(1.5), obj({}), arr({})})}, {"b", Value::string("é")}});
  EXPECT_EQ(checked(fine), "(none)");

  const Value nested =
      obj({{"a", arr({Value::unsigned_integer(1),
                      obj({{"b", arr({Value::floating(0.5), Value::floating(quiet_nan)})}})})},
           {"c", Value::floating(inf)}});
  // Only the first fault is named: the NaN under a comes before the infinity under c. Paths join
  // keys with dots and indices in brackets.
  EXPECT_EQ(checked(nested), "a[1].b[1] is NaN, not a finite number");
  EXPECT_EQ(checked(arr({Value::floating(-inf)})), "[0] is -inf, not a finite number");
  // A top-level value has no path, so the message says "the value".
  EXPECT_EQ(checked(Value::floating(inf)), "the value is inf, not a finite number");
  EXPECT_EQ(checked(obj({{"k", arr({Value::string("ok"), Value::string("\xC3")})}})),
            "k[1] is not UTF-8 text");

  // 127 arrays open at once read back; a 128th does not.
  Value deep = Value::array();
  // One empty array wrapped 126 times gives 127 nested arrays. Wrapping once more makes 128, and
  // the fault path has 127 [0] steps, which points at the innermost array.
  for (int i = 1; i < 127; ++i) deep = arr({std::move(deep)});
  EXPECT_EQ(checked(deep), "(none)");
  std::string path;
  for (int i = 0; i < 127; ++i) path += "[0]";
  EXPECT_EQ(checked(arr({std::move(deep)})), path + " nests more than 127 arrays and objects");

  // Compact, for a reader that takes null for a missing number: only what it can't read faults.
  auto for_null_reader = [](const Value& v) {
    // With compact layout and NonFinite::null, NaN and the infinities are accepted, so only the
    // bad UTF-8 byte faults.
    CheckedTextWriter w(Layout::compact, CheckedTextWriter::NonFinite::null);
    write_value(w, v);
    std::optional<Unwritable> fault = w.fault();
    EXPECT_EQ(w.take(), to_compact(v));
    return fault ? fault->to_string() : std::string("(none)");
  };
  EXPECT_EQ(for_null_reader(nested), "(none)");
  EXPECT_EQ(for_null_reader(arr({Value::floating(quiet_nan), Value::string("\xC3")})),
            "[1] is not UTF-8 text");
}

}  // namespace
}  // namespace qel_json::writer
