#pragma once
// Small hand-written designs for the airframe walk's tests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "qel_io/ork/component.hpp"
#include "qel_io/ork/document.hpp"
#include "qel_io/ork/warning.hpp"

namespace qel_io::ork::walk_support {

using warning::Warning;

inline std::string listed(const std::vector<Warning>& warnings) {
  std::string out;
  for (const Warning& w : warnings) out += w.at + " [" + std::to_string(w.kind) + "] " + w.message + "\n";
  return out;
}

inline std::string listed(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& r : rows) out += r.at(0) + " [" + r.at(1) + "] " + r.at(2) + "\n";
  return out;
}

// The document whose root holds `inside`; kept whole so that its elements stay put.
inline document::Document document_of(const std::string& inside) {
  auto d =
      document::Document::parse(R"(<openrocket version="1.11" creator="test">)" + inside + "</openrocket>");
  EXPECT_TRUE(d) << (d ? "" : d.error().to_string());
  return d ? std::move(d->value) : document::Document{};
}

// The first element of the root of that document.
inline const document::Element& first_element(const document::Document& d) {
  for (const auto& n : d.root.children)
    if (const auto* e = std::get_if<document::Element>(&n.value)) return *e;
  static const document::Element none;
  ADD_FAILURE() << "no element";
  return none;
}

// A rocket of one stage "s" whose stack is `stack`.
inline std::string one_stage(const std::string& stack) {
  return "<rocket><subcomponents><stage><id>s</id><subcomponents>" + stack +
         "</subcomponents></stage></subcomponents></rocket>";
}

// A body tube "tube" of radius 0.03 m holding `parts`.
inline std::string tube_with(const std::string& parts, const std::string& more = "") {
  return "<bodytube><id>tube</id><length>0.5</length><radius>0.03</radius><thickness>0.001</thickness>" +
         more + "<subcomponents>" + parts + "</subcomponents></bodytube>";
}

inline constexpr const char* tube_at = "openrocket/rocket/stage[0]/bodytube[0]";

inline component::Walked walk_of(const std::string& rocket) {
  const document::Document d = document_of(rocket);
  return component::walk(d.root);
}

}  // namespace qel_io::ork::walk_support
