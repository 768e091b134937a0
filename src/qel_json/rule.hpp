#pragma once
// What a type's header says of its JSON form: only that it has one. The rule itself is
// built once, in its component's json.cpp (or json/<module>.cpp), from the builders of
// typed.hpp; headers and their many includers never instantiate it.
//
//   // material.hpp, at file scope after the type's namespace:
//   QEL_JSON_RULE(qel_design::material::Material);
//   // qel_design/json/material.cpp, beside `static auto json_rule(For<Material>) {…}` in
//   // the type's own namespace:
//   QEL_JSON_RULE_DEFINE(qel_design::material::Material)
//
// Callers read and write through convert.hpp (from_bytes<Material>(…), to_value(m), …).
// A type without a declared rule (one only its own json.cpp reads) keeps the primary
// template, which asks `json_rule` by argument-dependent lookup where it is instantiated.
#include "qel_json/error.hpp"

namespace qel_json::source {
class Source;
}
namespace qel_json::writer {
class Sink;
}

namespace qel_json::typed {

using source::Source;
using writer::Sink;

template <class T>
struct For {};

// Only to make `json_rule` a name here; the rules are found by argument-dependent lookup.
void json_rule() = delete;

template <class T>
struct Rule {
  static Result<T> read(Source& s) { return json_rule(For<T>{}).read(s); }
  static void write(Sink& k, const T& v) { json_rule(For<T>{}).write(k, v); }
};

}  // namespace qel_json::typed

// Declares that T's rule is compiled elsewhere (use at file scope).
#define QEL_JSON_RULE(T)                                             \
  template <>                                                        \
  struct qel_json::typed::Rule<T> {                                  \
    static ::qel_json::Result<T> read(::qel_json::typed::Source& s); \
    static void write(::qel_json::typed::Sink& k, const T& v);       \
  }
