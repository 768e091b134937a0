// Reading and writing JSON: not on the flight's hot path, measured so that a design or a
// catalog of any size stays cheap to read.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qel_json/typed.hpp"
#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"
#include "qel_text/number.hpp"

namespace bench_probe {

using namespace qel_json::typed;

// Two plain doubles, read and written under the keys "t" and "f".
struct Point {
  double t = 0.0;
  double f = 0.0;
};
// The rule the typed functions use for Point, chosen by its For<Point> tag: both keys are
// required, and "struct Point" is the record's label.
inline auto json_rule(For<Point>) {
  return record<Point>("struct Point", required("t", &Point::t), required("f", &Point::f));
}

struct Curve {
  std::string name;
  std::vector<Point> points;
  std::vector<Curve> children;
};
// children is the one defaulted field and is marked skip_if_empty, which the ten leaves of
// sample() exercise, since none of them has children.
inline auto json_rule(For<Curve>) {
  return record<Curve>("struct Curve", required("name", &Curve::name), required("points", &Curve::points),
                       defaulted("children", &Curve::children).skip_if_empty());
}

// One root of 200 points and ten children that each copy them, 2200 points in all; point i has t =
// 0.01 i and f = 100 + 0.37 i, so the last is t 1.99, f 173.63.
Curve sample() {
  Curve c;
  c.name = "root";
  for (int i = 0; i < 200; ++i) c.points.push_back(Point{0.01 * i, 100.0 + 0.37 * i});
  for (int k = 0; k < 10; ++k) {
    Curve child;
    child.name = "child " + qel_text::number::integer(k);
    child.points = c.points;
    c.children.push_back(child);
  }
  return c;
}

}  // namespace bench_probe

namespace {

void BM_ParseValue(benchmark::State& state) {
  // The text is built once, outside the timed loop, so only parsing into an untyped value is
  // measured.
  const std::string text = qel_json::typed::to_pretty(bench_probe::sample());
  for (auto _ : state) benchmark::DoNotOptimize(qel_json::value::parse_bytes(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseValue);

void BM_TypedFromBytes(benchmark::State& state) {
  const std::string text = qel_json::typed::to_pretty(bench_probe::sample());
  for (auto _ : state) benchmark::DoNotOptimize(qel_json::typed::from_bytes<bench_probe::Curve>(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TypedFromBytes);

void BM_TypedFromValue(benchmark::State& state) {
  // The value is built beforehand, so no text is read and only the mapping onto Curve is timed.
  const auto value = qel_json::typed::to_value(bench_probe::sample());
  for (auto _ : state) benchmark::DoNotOptimize(qel_json::typed::from_value<bench_probe::Curve>(value));
}
BENCHMARK(BM_TypedFromValue);

void BM_WritePretty(benchmark::State& state) {
  const auto curve = bench_probe::sample();
  for (auto _ : state) benchmark::DoNotOptimize(qel_json::typed::to_pretty(curve));
}
BENCHMARK(BM_WritePretty);

}  // namespace
