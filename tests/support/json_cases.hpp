#pragma once
// Runs JSON texts through the three readers (a file's bytes, a UTF-8 text, a parsed value)
// from one table of cases, so every rule's tests see the readers agree or differ as stated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_json/convert.hpp"
#include "qel_json/value.hpp"
#include "support/error_of.hpp"

namespace json_cases {

using qel_json::typed::Default;
using qel_json::typed::from_bytes;
using qel_json::typed::from_text;
using qel_json::typed::from_value;
using qel_json::typed::to_pretty;
using qel_json::typed::to_value;
namespace value = qel_json::value;

struct Errors {
  std::string bytes;
  std::string text;
  std::string value;
};

template <class T, class R = Default<T>>
Errors errors_of(const std::string& json, const R& rule = R{}) {
  Errors out;
  out.bytes = support::error_of(from_bytes(json, rule), "(read)");
  out.text = support::error_of(from_text(json, rule), "(read)");
  auto parsed = value::parse(json);
  if (!parsed) {
    out.value = "(no value: " + parsed.error().to_string() + ")";
  } else {
    out.value = support::error_of(from_value(*parsed, rule), "(read)");
  }
  return out;
}

struct Case {
  std::string json;
  std::string text;   // the byte and text readers
  std::string value;  // the parsed-value reader
};

template <class T, class R = Default<T>>
void check_cases(const std::vector<Case>& cases, const R& rule = R{}) {
  for (const auto& c : cases) {
    Errors e = errors_of<T>(c.json, rule);
    EXPECT_EQ(e.bytes, c.text) << "bytes: " << c.json;
    EXPECT_EQ(e.text, c.text) << "text: " << c.json;
    EXPECT_EQ(e.value, c.value) << "value: " << c.json;
  }
}

// Reads through all three readers, expecting the same value from each.
template <class T, class R = Default<T>>
T read_all(const std::string& json, const R& rule = R{}) {
  auto b = from_bytes(json, rule);
  auto t = from_text(json, rule);
  auto parsed = value::parse(json);
  EXPECT_TRUE(b) << json << ": " << (b ? "" : b.error().to_string());
  EXPECT_TRUE(t) << json;
  EXPECT_TRUE(parsed) << json;
  if (!b || !t || !parsed) return T{};
  auto v = from_value(*parsed, rule);
  EXPECT_TRUE(v) << json << ": " << (v ? "" : v.error().to_string());
  if (!v) return T{};
  EXPECT_EQ(*b, *t) << json;
  EXPECT_EQ(*b, *v) << json;
  return *b;
}

// The value writer's value of `x` as compact text, to compare a written form whole.
template <class T>
std::string written(const T& x) {
  return qel_json::typed::to_compact(to_value(x));
}

// Writes `x` by both writers and reads each back through every reader that takes it,
// expecting `x` each time; the pretty text, parsed, is the value writer's value.
template <class T>
void expect_round_trip(const T& x) {
  const std::string pretty = to_pretty(x);
  const qel_json::Value written = to_value(x);
  auto parsed = value::parse(pretty);
  ASSERT_TRUE(parsed) << pretty;
  EXPECT_EQ(*parsed, written) << pretty;
  auto b = from_bytes<T>(pretty);
  auto t = from_text<T>(pretty);
  auto v = from_value<T>(*parsed);
  auto w = from_value<T>(written);
  ASSERT_TRUE(b && t && v && w) << pretty << ": " << (b ? "" : b.error().to_string());
  EXPECT_TRUE(*b == x) << pretty << "\nread back:\n" << to_pretty(*b);
  EXPECT_TRUE(*t == x) << pretty << "\nread back:\n" << to_pretty(*t);
  EXPECT_TRUE(*v == x) << pretty << "\nread back:\n" << to_pretty(*v);
  EXPECT_TRUE(*w == x) << pretty << "\nread back:\n" << to_pretty(*w);
}

}  // namespace json_cases
