// Hot paths of the aerodynamics: what each drag and normal-force query of a flight asks.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qel_aero/afterbody.hpp"
#include "qel_aero/crossflow.hpp"
#include "qel_aero/drag.hpp"
#include "qel_aero/fins.hpp"
#include "qel_aero/table.hpp"
#include "qel_aero/tube_fins.hpp"
#include "qel_text/number.hpp"
#include "support/design.hpp"

namespace {

using qel_aero::table::DragTable;

// A header and `rows` rows, or more rows until the text is at least `bytes` long.
std::string csv_rows(std::size_t rows, std::size_t bytes = 0) {
  // The text always opens with this header row, even when `rows` and `bytes` are both zero.
  std::string text = "mach,cd\n";
  // The loop runs while either limit is unmet: `csv_rows(20)` stops after 20 rows, while
  // `csv_rows(0, 10'000'000)` keeps adding rows until the text reaches 10 MB.
  for (std::size_t i = 0; i < rows || text.size() < bytes; ++i) {
    // Mach steps by 0.001, so 20 rows span Mach 0 to 0.019, and 5000 rows span Mach 0 to 4.999.
    const double mach = static_cast<double>(i) * 0.001;
    // The drag coefficient rises from 0.45 toward 0.55 as Mach grows: at Mach 1 it is 0.45 + 0.1 ×
    // 1/2 = 0.5.
    text += qel_text::number::plain(mach) + "," + qel_text::number::plain(0.45 + 0.1 * mach / (1.0 + mach)) +
            "\n";
  }
  return text;
}

void BM_DragTableLookup(benchmark::State& state) {
  // The parse happens once, outside the timed loop, and its result is dereferenced on the
  // assumption that the generated text always parses.
  const DragTable table = *DragTable::from_csv(csv_rows(static_cast<std::size_t>(state.range(0))));
  double mach = 0.0;
  for (auto _ : state) {
    auto found = table.lookup(false, mach);
    benchmark::DoNotOptimize(found);
    // A step of 0.0137 is not a multiple of the 0.001 row spacing, so most queries land between
    // rows.
    mach += 0.0137;
    // The sweep restarts at zero above Mach 4.9, so the 20- and 200-row tables, which end at Mach
    // 0.019 and 0.199, are mostly asked beyond their last row.
    if (mach > 4.9) mach = 0.0;
  }
}
// Three table sizes show how lookup time grows with the row count.
BENCHMARK(BM_DragTableLookup)->Arg(20)->Arg(200)->Arg(5000);

// Outside text: linear in its length; a 10 MB table reads in well under a second.
void BM_DragCsvRead10MB(benchmark::State& state) {
  // With `rows` set to 0 only the size limit counts, and the text is built once so that only
  // parsing is timed.
  const std::string text = csv_rows(0, 10'000'000);
  for (auto _ : state) {
    auto table = qel_aero::table::parse_mach_csv(text);
    benchmark::DoNotOptimize(table);
  }
  // Bytes processed per iteration equal the whole text length, so the report gives the parse
  // throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // Reports the actual size, which runs slightly past 10 MB because the last row is added whole.
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_DragCsvRead10MB)->Unit(benchmark::kMillisecond);

// ---- Fins, tube fins, body lift ----

constexpr double bench_aref = 0.00785398;

// Kind 0 gives the trapezoidal planform, and any other value gives the elliptical one.
qel_aero::fins::FinAero bench_fin(std::int64_t kind) {
  using namespace qel_design::fins;
  const FinPlanform planform =
      kind == 0 ? FinPlanform(Trapezoidal{0.12, 0.05, 0.09, 0.06}) : FinPlanform(Elliptical{0.12, 0.07});
  return *qel_aero::fins::FinAero::create(planform, bench_aref);
}

// Argument 0: trapezoidal or elliptical; argument 1: Mach number in hundredths.
void BM_FinLoading(benchmark::State& state) {
  const auto fin = bench_fin(state.range(0));
  // For example, argument 250 gives Mach 2.5.
  const double mach = static_cast<double>(state.range(1)) / 100.0;
  for (auto _ : state) {
    auto loading = fin.loading_at(mach);
    benchmark::DoNotOptimize(loading);
  }
}
// The product gives six cases: two planforms at Mach 0.5, 1 and 2.5.
BENCHMARK(BM_FinLoading)->ArgsProduct({{0, 1}, {50, 100, 250}});

void BM_FinRoll(benchmark::State& state) {
  const auto fin = bench_fin(state.range(0));
  // The roll terms are computed once, outside the timing, so each iteration times only `roll_with`
  // for the given Mach.
  const auto terms = *fin.roll_terms_about(0.05, 0.1);
  const double mach = static_cast<double>(state.range(1)) / 100.0;
  for (auto _ : state) {
    auto roll = fin.roll_with(terms, mach);
    benchmark::DoNotOptimize(roll);
  }
}
BENCHMARK(BM_FinRoll)->ArgsProduct({{0, 1}, {50, 100, 250}});

void BM_TubeFinLoading(benchmark::State& state) {
  qel_design::tree::PlacedComponent component;
  component.station_m = 0.9;
  component.body_radius_m = 0.05;
  qel_design::fins::TubeFinSet set;
  set.count = 6;
  set.length_m = 0.06;
  set.outer_radius_m = 0.012;
  set.thickness_m = 0.001;
  // Six tubes on a body of radius 0.05 m, with the same reference area as the fins.
  const auto tubes = *qel_aero::tube_fins::TubeFinSetAero::create(component, set, bench_aref);
  double mach = 0.0;
  for (auto _ : state) {
    auto loading = tubes.loading_at(mach);
    benchmark::DoNotOptimize(loading);
    mach += 0.01;
    // Mach sweeps from 0 to 0.79 in steps of 0.01, so every query is subsonic.
    if (mach > 0.79) mach = 0.0;
  }
}
BENCHMARK(BM_TubeFinLoading);

void BM_CrossflowFactor(benchmark::State& state) {
  double mach = 0.0;
  for (auto _ : state) {
    // The first argument stays fixed at 0.68 while Mach sweeps from 0 to 4.9.
    auto factor = qel_aero::crossflow::crossflow_factor_from_eta_low(0.68, mach);
    benchmark::DoNotOptimize(factor);
    mach += 0.013;
    if (mach > 4.9) mach = 0.0;
  }
}
BENCHMARK(BM_CrossflowFactor);

// ---- Zero-lift drag ----

// Nose, body tube, boattail, fins, launch lugs and rail buttons of a 0.1 m rocket 1.5 m long.
std::vector<qel_aero::drag::ComponentDragTerms> six_components() {
  using namespace qel_design;
  using qel_aero::drag::ComponentDragTerms;
  // π/4 × 0.01 is the frontal area of a 0.1 m diameter, about 0.00785398 m², the same as
  // `bench_aref`.
  const double aref = 3.141592653589793 / 4.0 * 0.01;
  const double length = 1.5;
  std::vector<ComponentDragTerms> terms;
  std::vector<qel_aero::afterbody::BodyElement> run;
  tree::PlacedComponent c;
  // Each body passes the aft area of the body before it as `covered`, so the nose, added first,
  // gets none.
  const auto add_body = [&](const shapes::Profile& profile, std::optional<shapes::NoseShape> shape) {
    const auto g = *qel_aero::body::BodyGeometry::from_profile(profile);
    std::optional<double> covered;
    if (!run.empty()) covered = run.back().geometry.aft_area_m2;
    // The index `terms.size()` is taken before the push, so it matches the position the new drag
    // term will occupy.
    run.push_back({terms.size(), g});
    terms.push_back(*ComponentDragTerms::body(c, g, shape, covered, 1.05, length, aref));
  };
  const shapes::NoseShape ogive = shapes::Ogive{1.0};
  add_body(*shapes::Profile::nose(ogive, 0.3, 0.05), ogive);
  // A transition with equal 0.05 m radii at both ends, 1.1 m long, serves as the body tube.
  add_body(*shapes::Profile::transition(shapes::Conical{}, false, 1.1, 0.05, 0.05), std::nullopt);
  add_body(*shapes::Profile::transition(shapes::Conical{}, false, 0.1, 0.05, 0.04),
           shapes::NoseShape{shapes::Conical{}});
  // The boattail's aft area becomes the base area of the last body term.
  terms.back().base_area_m2 = run.back().geometry.aft_area_m2;
  (void)qel_aero::afterbody::couple_afterbody(terms, run, aref);

  fins::FinSet set;
  set.count = 4;
  set.thickness_m = 0.003;
  set.cross_section = fins::FinCrossSection::Rounded;
  set.planform = fins::Trapezoidal{0.12, 0.05, 0.09, 0.06};
  terms.push_back(*ComponentDragTerms::fins(c, set, *qel_aero::fins::FinGeometry::from_planform(set.planform),
                                            length, aref));
  terms.push_back(*ComponentDragTerms::launch_lugs(c, support::launch_lug(0.05, 0.005, 0.001), length, aref));
  terms.push_back(*ComponentDragTerms::rail_buttons(
      c, support::rail_buttons(0.01, 0.006, 0.008, 0.002, 0.002, 2), length, aref));
  // Six terms in order: nose, tube, boattail, fins, lugs, rail buttons.
  return terms;
}

// Argument: Mach number in tenths.
void BM_DragBuildUp(benchmark::State& state) {
  const auto terms = six_components();
  const double aref = 3.141592653589793 / 4.0 * 0.01;
  const double mach = static_cast<double>(state.range(0)) / 10.0;
  const qel_aero::drag::DragConditions conditions{2e6, 0.0, {}, false};
  for (const auto& t : terms) {
    // Each term is evaluated once before timing, so the timed loop's dereference runs only after
    // every term has succeeded at this Mach.
    if (!t.evaluate(conditions, 3e6, mach, aref)) {
      state.SkipWithError("a component's drag failed");
      return;
    }
  }
  for (auto _ : state) {
    double total = 0.0;
    for (const auto& t : terms) total += t.evaluate(conditions, 3e6, mach, aref)->total;
    benchmark::DoNotOptimize(total);
  }
}
// Mach 0.3 and 2.0.
BENCHMARK(BM_DragBuildUp)->Arg(3)->Arg(20);

}  // namespace
