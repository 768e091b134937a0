// A rocket's JSON form: read from a `.json` file's bytes and from a parsed value, written as
// pretty text by design_json and as a value. Throughput is per byte of the pretty text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "qel_design/tree.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/value.hpp"
#include "qel_motor/catalog.hpp"
#include "support/rockets.hpp"

namespace {

using qel_design::tree::Rocket;

// The two-stage reference rocket with its cluster lit by the bundled F52C, a RASP curve.
const Rocket& rocket() {
  static const Rocket r = [] {
    Rocket two = support::rockets::two_stage();
    const auto catalog = qel_motor::catalog::Catalog::bundled().value();
    auto search = catalog.find("F52C");
    const qel_motor::catalog::CatalogMotor* record = search.next();
    if (record == nullptr) throw std::runtime_error("the bundled catalog has no F52C");
    auto& cluster = two.configurations.at(0).motors.at(0);
    cluster.designation = "F52C";
    cluster.motor = std::make_shared<const qel_motor::motor::SolidMotor>(record->bundled_motor().value());
    return two;
  }();
  return r;
}

const std::string& pretty() {
  static const std::string text = qel_design::tree::design_json(rocket()).value();
  return text;
}

void bytes_of_pretty(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pretty().size()));
}

void BM_ReadJson(benchmark::State& state) {
  const std::string& text = pretty();
  for (auto _ : state) {
    auto r = qel_design::tree::read_json(text);
    benchmark::DoNotOptimize(r);
  }
  bytes_of_pretty(state);
}
BENCHMARK(BM_ReadJson);

void BM_FromValue(benchmark::State& state) {
  const qel_json::Value value = qel_json::value::parse(pretty()).value();
  for (auto _ : state) {
    auto r = qel_json::typed::from_value<Rocket>(value);
    benchmark::DoNotOptimize(r);
  }
  bytes_of_pretty(state);
}
BENCHMARK(BM_FromValue);

void BM_DesignJson(benchmark::State& state) {
  for (auto _ : state) {
    auto text = qel_design::tree::design_json(rocket());
    benchmark::DoNotOptimize(text);
  }
  bytes_of_pretty(state);
}
BENCHMARK(BM_DesignJson);

// The pretty writer without the checks, for what they cost.
void BM_ToPrettyUnchecked(benchmark::State& state) {
  for (auto _ : state) {
    auto text = qel_json::typed::to_pretty(rocket());
    benchmark::DoNotOptimize(text);
  }
  bytes_of_pretty(state);
}
BENCHMARK(BM_ToPrettyUnchecked);

void BM_ToValue(benchmark::State& state) {
  for (auto _ : state) {
    auto value = qel_json::typed::to_value(rocket());
    benchmark::DoNotOptimize(value);
  }
  bytes_of_pretty(state);
}
BENCHMARK(BM_ToValue);

}  // namespace
