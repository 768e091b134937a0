#pragma once
// Design documents for the tests: the smallest valid one, with members replaced by JSON texts.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"

namespace qel_format::documents {

inline qel_json::Value parsed(const std::string& text) {
  auto v = qel_json::value::parse(text);
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().to_string()) << "\n" << text;
  return v ? *v : qel_json::Value();
}

inline const std::string minimal =
    R"({"format":"qel-design","version":"0.2","provenance":{"tool":"t","tool_version":"1"},)"
    R"("rocket":{"stages":[]},"motors":{"configurations":[]},)"
    R"("recovery":{"devices":[],"separations":[],"unread":[],"unread_separations":[]},)"
    R"("simulations":[],"extensions":{},"source_files":[]})";

// The minimal document with each (key, JSON text) set at the top level; a key may be a path
// of object keys joined by full stops ("provenance.source").
inline std::string with(const std::vector<std::pair<std::string, std::string>>& members,
                        const std::string& base = minimal) {
  qel_json::Value doc = parsed(base);
  for (const auto& [path, json] : members) {
    qel_json::value::Object* at = doc.as_object();
    std::string rest = path;
    for (auto stop = rest.find('.'); stop != std::string::npos; stop = rest.find('.')) {
      at = at->find(rest.substr(0, stop))->as_object();
      rest = rest.substr(stop + 1);
    }
    at->insert_or_assign(rest, parsed(json));
  }
  return qel_json::writer::to_compact(doc);
}

// A small checked motor: 100 N s from 50 g of propellant.
inline const std::string motor_json =
    R"({"curve":{"times_s":[0,1,2],"thrusts_n":[0,100,0]},)"
    R"("propellant":{"model":"column","mass_kg":0.05,"center_m":0.062,"outer_radius_m":0.0145,)"
    R"("inner_radius_m":0,"length_m":0.124},)"
    R"("dry":{"mass_kg":0.05,"cg_m":0.062,"axial_inertia_kg_m2":1e-5,"transverse_inertia_kg_m2":1e-4}})";

// A rocket of one stage whose body tube, "m", holds a body tube "inner": the mounts that the
// kept configurations below name.
inline const std::string rocket_with_mounts =
    R"({"stages":[{"id":"s","name":"","components":[{"id":"m","name":"","part":{"body_tube":)"
    R"({"length_m":0.5,"outer_radius_m":0.05,"thickness_m":0.0015,"material":{"name":"Cardboard",)"
    R"("density":{"kind":"bulk","kg_m3":680.0}}}},"children":[{"id":"inner","name":"","part":{"body_tube":)"
    R"({"length_m":0.2,"outer_radius_m":0.02,"thickness_m":0.0015,"material":{"name":"Cardboard",)"
    R"("density":{"kind":"bulk","kg_m3":680.0}}}},"position":{"from":"top","aft_offset_m":0.0}}]}]}]})";

// A kept configuration holding one motor with this curve (its "source" and members).
inline std::string configuration_with_curve(const std::string& id, const std::string& curve,
                                            const std::string& mount = "m") {
  return R"({"id":")" + id +
         R"(","name":"","default":false,"declared":true,"inactive_stages":[],"motors":[{"mount":")" + mount +
         R"(","stage":0,)"
         R"("kind":null,"manufacturer":"","designation":"H1","digest":null,"diameter_m":null,"length_m":null,)"
         R"("delay":null,"ignition":{"event":"launch","delay_s":0},"curve":)" +
         curve + R"(}],"unread":[],"left_out":null,"staging":null})";
}

inline std::string embedded(const std::string& entry) {
  return R"({"source":"embedded","entry":")" + entry + R"(","motor":)" + motor_json + "}";
}

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qel_format::documents
