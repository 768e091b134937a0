#pragma once
// A Monte Carlo run: one rocket flown many times, each sample's inputs scattered about the
// nominal flight's. A sample depends only on the seed, its index and the prepared run, so a run
// gives the same samples, bit for bit, on any number of threads.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qel_analysis/error.hpp"
#include "qel_analysis/montecarlo/dispersion.hpp"
#include "qel_analysis/montecarlo/draw.hpp"
#include "qel_sim/flight/inputs.hpp"
#include "qel_sim/metrics.hpp"

namespace qel_analysis::montecarlo {

class Pool;

// Where a failed sample failed.
enum class FailedAt : std::uint8_t {
  Inputs,  // its inputs could not be made from its draw
  Flight,  // setting it up or flying it failed
};
// "inputs" or "flight"
std::string_view to_string(FailedAt at);

struct Sample {
  struct Flown {
    std::unique_ptr<const qel_sim::metrics::FlightSummary> summary;  // never null
  };
  struct Failed {
    std::string reason;  // the message of the error that stopped it
  };

  std::uint64_t index = 0;
  Draw draw;  // kept whether the sample flew or not
  std::variant<Flown, Failed> outcome;
  FailedAt failed_at = FailedAt::Inputs;  // meaningful only for a failed sample

  bool flown() const { return std::holds_alternative<Flown>(outcome); }
  // The summary of a flown sample, else null.
  const qel_sim::metrics::FlightSummary* summary() const;
  // The reason of a failed sample, else null.
  const std::string* reason() const;
};

struct Run {
  std::vector<Sample> samples;  // in index order
  std::uint64_t seed = 0;
};

class MonteCarlo {
 public:
  // Checks the dispersion, finds the configuration flown and the nominal stage masses, proves
  // that the motors can be rebuilt when they are to be scattered, and shares the nominal layout
  // and aerodynamic model when both can be built.
  static std::expected<MonteCarlo, error::AnalysisError> create(qel_sim::flight::FlightInputs nominal,
                                                                Dispersion dispersion);

  // Samples 0 to runs − 1, flown on `pool` (the process's own when null) and kept in index order.
  Run run_parallel(std::uint64_t seed, std::uint64_t runs, Pool* pool = nullptr) const;
  // One sample; a sample that cannot be made or flown comes back failed, never dropped.
  Sample sample(std::uint64_t seed, std::uint64_t index) const;

  // The sample's draw: every value from its own stream, nothing drawn where the spread is 0.
  Draw draw(std::uint64_t seed, std::uint64_t index) const;
  // The nominal inputs changed by a draw.
  std::expected<qel_sim::flight::FlightInputs, error::AnalysisError> inputs(const Draw& draw) const;

  const qel_sim::flight::FlightInputs& nominal() const { return nominal_; }
  const std::optional<qel_sim::flight::Shared>& shared() const { return shared_; }
  // Per stage: the nominal dry mass (kg) and centre of mass as a stage's override states it (m).
  const std::vector<std::pair<double, double>>& stages() const { return stages_; }
  const Dispersion& dispersion() const { return dispersion_; }
  std::size_t configuration_index() const { return configuration_index_; }

 private:
  MonteCarlo(qel_sim::flight::FlightInputs nominal, std::optional<qel_sim::flight::Shared> shared,
             std::vector<std::pair<double, double>> stages, Dispersion dispersion,
             std::size_t configuration_index);

  qel_sim::flight::FlightInputs nominal_;
  std::optional<qel_sim::flight::Shared> shared_;
  std::vector<std::pair<double, double>> stages_;
  Dispersion dispersion_;
  std::size_t configuration_index_ = 0;
};

}  // namespace qel_analysis::montecarlo
