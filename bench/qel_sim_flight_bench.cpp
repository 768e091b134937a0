// Whole flights. The reference flight (the 127 mm "Calisto" on an M1670, tests/support/calisto.hpp)
// flown as a Monte Carlo sample flies it, timed with and without its set-up, recorded, and in a
// wind; before timing, its figures are printed, and after, the time per flight of the first two.
// Also the small single-stage rocket's set-up and run, and the two-stage reference rocket, staged
// at its booster's burnout, with the booster's point-mass descent and that descent's derivative.
//
//   qel_sim_flight_bench [--drag-csv PATH] [--json] [--count-flights N] [benchmark options]
//
// --drag-csv flies every Calisto case on the power-off drag curve read from PATH (Mach, C_D0
// rows) in place of the built-in drag; --json prints the flights' results and summaries as
// JSON, one line per case, and times nothing (to show that a change leaves every bit alone);
// --count-flights flies `calisto_flight` N more times after the first and times nothing, for an
// instruction counter that collects only inside `counted_flights` (scripts/bench-flight
// --instructions).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qel_aero/table.hpp"
#include "qel_json/writer.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/flight/internal.hpp"
#include "qel_sim/flight/json.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_sim/recorder.hpp"
#include "qel_text/number.hpp"
#include "support/calisto.hpp"
#include "support/counting_new.hpp"
#include "support/rockets.hpp"

namespace {

using qel_sim::environment::Environment;
using qel_sim::flight::FlightResult;
using qel_sim::flight::Simulation;
using qel_sim::metrics::FlightMetrics;
using qel_sim::metrics::FlightSummary;

// ---- The small single-stage rocket ----

struct Inputs {
  qel_design::config::LaidOut laid_out;
  Environment environment;
  qel_sim::rail::Rail rail;
  std::vector<qel_sim::recovery::Device> devices;
};

const Inputs& inputs() {
  static const Inputs s = [] {
    const auto rocket = support::rockets::single_stage();
    qel_sim::recovery::Device chute;
    chute.drag = qel_sim::recovery::DeviceDrag::Canopy{0.6, 0.8, std::nullopt};
    chute.trigger = qel_sim::recovery::Trigger::Apogee{};
    chute.lag_s = 1.0;
    return Inputs{rocket.lay_out().value(),
                  Environment::with_wind(*Environment::standard(0.55, -1.85, 1400.0),
                                         *qel_atmos::wind::ConstantWind::create(4.0, 2.2)),
                  qel_sim::rail::Rail{1.5, 0.05, 1.45, 0.3, 0.0},
                  {chute}};
  }();
  return s;
}

Simulation prepare() {
  const Inputs& in = inputs();
  return Simulation::from_laid_out(in.laid_out, "F52C", in.environment, in.rail, {})
      .value()
      .with_recovery(in.devices)
      .value();
}

void BM_FlightSetUp(benchmark::State& bench) {
  for (auto _ : bench) {
    auto simulation = prepare();
    benchmark::DoNotOptimize(simulation);
  }
}
BENCHMARK(BM_FlightSetUp)->Unit(benchmark::kMicrosecond);

void BM_FlightRun(benchmark::State& bench) {
  const Simulation simulation = prepare();
  std::uint64_t steps = 0;
  for (auto _ : bench) {
    qel_sim::metrics::FlightMetrics metrics;
    auto result = simulation.run(metrics);
    steps = result->stats.accepted_steps;
    benchmark::DoNotOptimize(result);
  }
  bench.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_FlightRun)->Unit(benchmark::kMillisecond);

// The sustainer lights 1 s after the separation at the booster's burnout; the booster falls
// under a streamer opened at once, the sustainer under a canopy from its apogee.
Simulation prepare_two_stage() {
  static const auto laid_out = [] {
    auto rocket = support::rockets::two_stage();
    rocket.configurations.at(0).motors.at(1).ignition = qel_design::config::Ignition::Separation{1.0};
    return rocket.lay_out().value();
  }();
  const Inputs& in = inputs();
  qel_sim::flight::FlightSettings settings;
  settings.allow_design_errors = true;  // its motors are a little wider than their mounts
  auto devices = in.devices;
  qel_sim::recovery::Device streamer;
  streamer.drag = qel_sim::recovery::DeviceDrag::Streamer{1.5, 0.1, std::nullopt};
  streamer.trigger = qel_sim::recovery::Trigger::Time{0.0};
  streamer.body = 1;
  devices.push_back(streamer);
  return Simulation::from_laid_out(laid_out, "c", in.environment, in.rail, settings)
      .value()
      .with_recovery(std::move(devices))
      .value()
      .with_separations(
          {qel_sim::recovery::Separation{qel_sim::recovery::Trigger::Burnout{0, 0.0}, 0, false}})
      .value();
}

void BM_TwoStageFlightRun(benchmark::State& bench) {
  const Simulation simulation = prepare_two_stage();
  std::uint64_t steps = 0;
  std::uint64_t body_steps = 0;
  for (auto _ : bench) {
    qel_sim::metrics::FlightMetrics metrics;
    auto result = simulation.run(metrics);
    steps = result->stats.accepted_steps;
    body_steps = result->bodies.at(0).stats.accepted_steps;
    benchmark::DoNotOptimize(result);
  }
  bench.counters["steps"] = static_cast<double>(steps);
  bench.counters["body_steps"] = static_cast<double>(body_steps);
}
BENCHMARK(BM_TwoStageFlightRun)->Unit(benchmark::kMillisecond);

// One derivative of a separated body falling under its streamer.
void BM_PointMassDerivative(benchmark::State& bench) {
  const Simulation simulation = prepare_two_stage();
  const qel_sim::integrator::Vector<6> y{30.0, -20.0, 400.0, 3.0, 1.0, -12.0};
  for (auto _ : bench) {
    auto rate = qel_sim::flight::point_mass_derivative(simulation.environment(), y, 0.4, 0.02);
    benchmark::DoNotOptimize(rate);
  }
}
BENCHMARK(BM_PointMassDerivative);

// ---- The reference flight ----

// What the Calisto cases fly, made before any timing.
struct Calisto {
  qel_design::tree::Rocket rocket = support::calisto::rocket();
  Environment calm = support::calisto::environment();
  Environment windy = support::calisto::environment_with_west_wind();
  qel_sim::rail::Rail rail = support::calisto::rail();
  qel_sim::flight::FlightSettings settings = support::calisto::settings();
  std::vector<qel_sim::recovery::Device> devices = support::calisto::devices();
  std::optional<qel_aero::table::DragTable> drag_table;  // from --drag-csv
};

Calisto& calisto() {
  static Calisto c;
  return c;
}

// The set-up of one flight from the design tree, as a user's single flight makes it.
Simulation set_up(const Calisto& c, const Environment& environment) {
  auto laid_out = c.rocket.lay_out();
  if (!laid_out) throw std::runtime_error(laid_out.error().to_string());
  auto simulation = Simulation::from_laid_out(*std::move(laid_out), support::calisto::configuration_id,
                                              environment, c.rail, c.settings);
  if (!simulation) throw std::runtime_error(simulation.error().to_string());
  if (c.drag_table) simulation = std::move(*simulation).with_drag_table(*c.drag_table);
  auto prepared = std::move(*simulation).with_recovery(c.devices);
  if (!prepared) throw std::runtime_error(prepared.error().to_string());
  return *std::move(prepared);
}

const Simulation& prepared_calm() {
  static const Simulation s = set_up(calisto(), calisto().calm);
  return s;
}

const Simulation& prepared_windy() {
  static const Simulation s = set_up(calisto(), calisto().windy);
  return s;
}

struct Flown {
  FlightResult result;
  FlightSummary summary;
};

// One flight with the metrics as its only observer (or paired before `other`), and its summary.
Flown fly(const Simulation& simulation, qel_sim::recorder::Observer* other = nullptr) {
  FlightMetrics metrics;
  std::expected<FlightResult, qel_sim::error::SimError> result;
  if (other != nullptr) {
    qel_sim::recorder::PairObserver pair(metrics, *other);
    result = simulation.run(pair);
  } else {
    result = simulation.run(metrics);
  }
  if (!result) throw std::runtime_error(result.error().to_string());
  auto summary = metrics.summary(*result, simulation.environment().earth());
  if (!summary) throw std::runtime_error(summary.error().to_string());
  return Flown{*std::move(result), *std::move(summary)};
}

qel_sim::recorder::Recorder all_channels_every_step() {
  auto recorder = qel_sim::recorder::Recorder::create(qel_sim::recorder::all_channels, std::nullopt);
  if (!recorder) throw std::runtime_error(recorder.error().to_string());
  return *std::move(recorder);
}

// The integrator's work and the heap allocations of one flight, as the case's counters.
void count(benchmark::State& bench, const FlightResult& last, std::size_t allocations_before) {
  const auto flights = static_cast<double>(bench.iterations());
  const auto allocations = static_cast<double>(support::allocations.load() - allocations_before);
  const auto evaluations = static_cast<double>(last.stats.evaluations);
  bench.counters["evaluations"] = evaluations;
  bench.counters["accepted_steps"] = static_cast<double>(last.stats.accepted_steps);
  bench.counters["rejected_steps"] = static_cast<double>(last.stats.rejected_steps);
  // Seconds per evaluation: the inverse of evaluations per second.
  bench.counters["s_per_evaluation"] = benchmark::Counter(
      evaluations, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  bench.counters["allocations_per_flight"] = flights > 0 ? allocations / flights : 0.0;
}

// The flight's case: the prepared simulation flown, with a fresh recorder when `recorded`.
void time_flights(benchmark::State& bench, const Simulation& simulation, bool recorded) {
  FlightResult last;
  const std::size_t before = support::allocations.load();
  for (auto _ : bench) {
    if (recorded) {
      auto recorder = all_channels_every_step();
      Flown f = fly(simulation, &recorder);
      benchmark::DoNotOptimize(f);
      last = std::move(f.result);
    } else {
      Flown f = fly(simulation);
      benchmark::DoNotOptimize(f);
      last = std::move(f.result);
    }
  }
  count(bench, last, before);
}

void calisto_flight(benchmark::State& bench) { time_flights(bench, prepared_calm(), false); }

void calisto_setup_and_flight(benchmark::State& bench) {
  const Calisto& c = calisto();
  FlightResult last;
  const std::size_t before = support::allocations.load();
  for (auto _ : bench) {
    Flown f = fly(set_up(c, c.calm));
    benchmark::DoNotOptimize(f);
    last = std::move(f.result);
  }
  count(bench, last, before);
}

void calisto_flight_recorded(benchmark::State& bench) { time_flights(bench, prepared_calm(), true); }

void calisto_flight_wind(benchmark::State& bench) { time_flights(bench, prepared_windy(), false); }

constexpr int repetitions = 10;
BENCHMARK(calisto_flight)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
BENCHMARK(calisto_setup_and_flight)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
BENCHMARK(calisto_flight_recorded)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);
BENCHMARK(calisto_flight_wind)->Unit(benchmark::kMillisecond)->Repetitions(repetitions);

// Prints as the console does, and keeps each repetition's time per flight of the named cases.
class KeepingReporter final : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved run reads plainly.
  KeepingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      const auto flights = static_cast<double>(run.iterations);
      Kept& kept = kept_[run.run_name.function_name];
      kept.wall_s.push_back(run.real_accumulated_time / flights);
      kept.cpu_s.push_back(run.cpu_accumulated_time / flights);
    }
  }
  // Each repetition's wall and CPU seconds per flight.
  struct Kept {
    std::vector<double> wall_s;
    std::vector<double> cpu_s;
  };
  const Kept* seconds_per_flight(const std::string& name) const {
    const auto found = kept_.find(name);
    return found == kept_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Kept> kept_;
};

std::string two_decimals(double x) { return qel_text::number::fixed(x, 2); }

void print_figures(const FlightSummary& s) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::printf(
      "calisto apogee_agl_m %s apogee_time_s %s max_speed_m_s %s max_speed_time_s %s max_mach %s "
      "rail_exit_speed_m_s %s landing_time_s %s\n",
      two_decimals(s.apogee ? s.apogee->height_above_ground_m : nan).c_str(),
      two_decimals(s.apogee ? s.apogee->time_s : nan).c_str(),
      two_decimals(s.max_speed_m_s ? s.max_speed_m_s->value : nan).c_str(),
      two_decimals(s.max_speed_m_s ? s.max_speed_m_s->time_s : nan).c_str(),
      two_decimals(s.max_mach ? s.max_mach->value : nan).c_str(),
      two_decimals(s.rail_exit_speed_m_s ? s.rail_exit_speed_m_s->value : nan).c_str(),
      two_decimals(s.landing ? s.landing->time_s : nan).c_str());
  std::fflush(stdout);
}

// The median and the least of the repetitions' times, in that order.
std::pair<double, double> median_and_min(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  const std::size_t n = t.size();
  return {n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2, t.front()};
}

// Wall time first; CPU time after it, the better guide on a shared machine.
void print_times(const KeepingReporter& reporter, const char* name, const char* label) {
  const KeepingReporter::Kept* kept = reporter.seconds_per_flight(name);
  if (kept == nullptr || kept->wall_s.empty()) return;
  const auto [wall_median, wall_min] = median_and_min(kept->wall_s);
  const auto [cpu_median, cpu_min] = median_and_min(kept->cpu_s);
  std::printf("calisto %s median_s_per_flight %s min %s cpu_median_s_per_flight %s cpu_min %s\n", label,
              qel_text::number::fixed(wall_median, 4).c_str(), qel_text::number::fixed(wall_min, 4).c_str(),
              qel_text::number::fixed(cpu_median, 4).c_str(), qel_text::number::fixed(cpu_min, 4).c_str());
}

// Out of line and by a name of its own, so that an instruction counter can collect in it alone.
[[gnu::noinline]] void counted_flights(const Simulation& simulation, long flights) {
  for (long i = 0; i < flights; ++i) {
    Flown f = fly(simulation);
    benchmark::DoNotOptimize(f);
  }
}

// One compact line: {"result":…,"summary":…}, and for a recorded flight "recording", its rows.
std::string flight_json(const Flown& f, const qel_sim::recorder::Recorder* recording) {
  qel_json::writer::TextWriter sink(qel_json::writer::Layout::compact);
  sink.begin_object();
  sink.key("result");
  qel_sim::flight::write_json(sink, f.result);
  sink.key("summary");
  qel_sim::metrics::write_json(sink, f.summary);
  if (recording != nullptr) {
    sink.key("recording");
    sink.begin_array();
    for (std::uint64_t row = 0; row < recording->row_count(); ++row) {
      sink.begin_array();
      for (const double x : recording->row(row)) sink.f64(x);
      sink.end_array();
    }
    sink.end_array();
  }
  sink.end_object();
  return sink.take();
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

}  // namespace

int main(int argc, char** argv) {
  // Our own options come out of argv before the library reads the rest.
  std::optional<std::string> drag_csv;
  bool json = false;
  long count_flights = 0;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--drag-csv" && i + 1 < argc) {
      drag_csv = argv[++i];
    } else if (arg.starts_with("--drag-csv=")) {
      drag_csv = std::string(arg.substr(std::string_view("--drag-csv=").size()));
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--count-flights" && i + 1 < argc) {
      count_flights = std::strtol(argv[++i], nullptr, 10);
      if (count_flights < 1) {
        std::fprintf(stderr, "qel_sim_flight_bench: --count-flights needs a whole number above 0\n");
        return 1;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  try {
    if (drag_csv) {
      const auto text = read_file(*drag_csv);
      if (!text) {
        std::fprintf(stderr, "qel_sim_flight_bench: cannot read %s\n", drag_csv->c_str());
        return 1;
      }
      auto table = qel_aero::table::DragTable::from_csv(*text);
      if (!table) {
        std::fprintf(stderr, "qel_sim_flight_bench: %s: %s\n", drag_csv->c_str(),
                     table.error().to_string().c_str());
        return 1;
      }
      calisto().drag_table = *std::move(table);
    }

    if (json) {
      auto recorder = all_channels_every_step();
      std::printf("%s\n", flight_json(fly(prepared_calm(), &recorder), &recorder).c_str());
      std::printf("%s\n", flight_json(fly(prepared_windy()), nullptr).c_str());
      return 0;
    }

    print_figures(fly(prepared_calm()).summary);
    if (count_flights > 0) {
      // The flight above has made everything a first flight makes once.
      counted_flights(prepared_calm(), count_flights);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qel_sim_flight_bench: %s\n", e.what());
    return 1;
  }

  int count = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_times(reporter, "calisto_flight", "flight_only");
  print_times(reporter, "calisto_setup_and_flight", "setup_and_flight");
  benchmark::Shutdown();
  return 0;
}
