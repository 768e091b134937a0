#pragma once
// The road of one flight: the builder checks the rocket, the rail and its angles, makes the
// self-contained flight inputs, flies them with the flight metrics and the caller's observer,
// sums the flight up and runs the known-issue tests in their fixed order. The builder borrows
// the rocket and the environment; neither is changed by a flight.
#include <concepts>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qel/environment.hpp"
#include "qel/error.hpp"
#include "qel/rocket.hpp"
#include "qel_aero/custom.hpp"
#include "qel_aero/table.hpp"
#include "qel_sim/envelope.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/flight/inputs.hpp"
#include "qel_sim/issues.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_sim/rail.hpp"
#include "qel_sim/recorder.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel::flight {

using error::Error;
using qel_sim::flight::FlightInputs;

// A flown flight. Nothing of it is partial: a flight that failed anywhere is an error instead.
struct Flight {
  qel_sim::flight::FlightResult result;
  qel_sim::metrics::FlightSummary summary;
  std::vector<qel_sim::issues::IssueWarning> issue_warnings;  // in the order the tests gave them

  std::vector<qel_sim::envelope::EnvelopeFlag> envelope_flags() const { return summary.envelope_flags(); }
  // {"result":…,"summary":…,"issue_warnings":[…]}, without white space.
  std::string to_json() const;

  friend bool operator==(const Flight&, const Flight&) = default;
};

void write_json(qel_json::writer::Sink& sink, const Flight& flight);

class FlightBuilder {
 public:
  // `inclination_deg` (degrees above the horizon) and `heading_deg` (degrees clockwise from true
  // north), when given, replace the rail's elevation and azimuth. The rocket and the environment
  // are borrowed and must outlive the builder; what a flight needs of them, it copies.
  FlightBuilder(const rocket::Rocket& rocket, const environment::Environment& environment,
                qel_sim::rail::Rail rail, std::optional<double> inclination_deg,
                std::optional<double> heading_deg, qel_sim::flight::FlightSettings settings,
                std::vector<qel_sim::recovery::Separation> separations = {});

  // At most one drag source is held: each drops the other.
  FlightBuilder drag_table(qel_aero::table::DragTable table) &&;
  // A null model means none.
  FlightBuilder shared_drag_model(std::shared_ptr<const qel_aero::custom::DragModel> model) &&;
  template <class M>
    requires std::derived_from<std::remove_cvref_t<M>, qel_aero::custom::DragModel>
  FlightBuilder drag_model(M&& model) && {
    return std::move(*this).shared_drag_model(
        std::make_shared<const std::remove_cvref_t<M>>(std::forward<M>(model)));
  }

  // The checked, self-contained inputs of the flight: a motor first, then the inclination, the
  // heading and the rail.
  std::expected<FlightInputs, Error> inputs() const;
  // The prepared simulation of those inputs.
  std::expected<qel_sim::flight::Simulation, Error> simulation() const;
  // The whole flight; every step and event reaches `observer` after the flight metrics.
  std::expected<Flight, Error> fly_with(qel_sim::recorder::Observer& observer) const;
  std::expected<Flight, Error> fly() const;

 private:
  const rocket::Rocket* rocket_;
  const environment::Environment* environment_;
  qel_sim::rail::Rail rail_;
  std::optional<double> inclination_deg_;
  std::optional<double> heading_deg_;
  qel_sim::flight::FlightSettings settings_;
  std::optional<qel_aero::table::DragTable> drag_table_;
  std::shared_ptr<const qel_aero::custom::DragModel> drag_model_;
  std::vector<qel_sim::recovery::Separation> separations_;
};

}  // namespace qel::flight
