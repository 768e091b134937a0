#pragma once
// The flight metrics: the observer that sums a flight up while it is flown (peaks, stability
// margins, the angle of attack, the launch height), the stability margins of an aerodynamic
// model, and the summary of a flown flight.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_core/earth.hpp"
#include "qel_sim/error.hpp"
#include "qel_sim/flight.hpp"
#include "qel_sim/metrics/lifts.hpp"
#include "qel_sim/recorder.hpp"
#include "qel_sim/recovery.hpp"

namespace qel_json::writer {
class Sink;
}  // namespace qel_json::writer

namespace qel_sim::envelope {
struct EnvelopeFlag;
}  // namespace qel_sim::envelope

namespace qel_sim::metrics {

using error::SimError;

// An extreme of one quantity, in the unit its holder's name says.
struct Peak {
  double value = 0;
  double time_s = 0;
  double height_above_ground_m = 0;  // the centre of gravity's, above the launch site
  friend bool operator==(const Peak&, const Peak&) = default;
};

struct Apogee {
  double time_s = 0;
  double height_above_ground_m = 0;
  std::optional<double> gain_m;  // above the launch height, when that is known
  friend bool operator==(const Apogee&, const Apogee&) = default;
};

// One stability evaluation at a flow. Slopes are per radian on the model's reference area.
struct Margin {
  double mach = 0;
  double angle_of_attack_rad = 0;
  double roll_rad = 0;
  double normal_force_slope_per_rad = 0;
  double slope_magnitude_sum_per_rad = 0;  // Σ |CNα| over the aerodynamic components
  // About the centre of gravity; negative is restoring.
  double pitch_moment_slope_per_rad = 0;
  // Both present only where the centre of pressure means something.
  std::optional<double> cp_station_m;  // aft of the nose tip
  std::optional<double> margin_cal;    // (x_cp − x_cg) / d
  friend bool operator==(const Margin&, const Margin&) = default;
};

// The vehicle's stability at one time, both margins at the weakest roll and zero angle of attack.
struct Stability {
  double time_s = 0;
  double height_above_ground_m = 0;
  double dynamic_pressure_pa = 0;
  double cg_station_m = 0;  // aft of the nose tip
  double reference_diameter_m = 0;
  Margin static_margin;  // at Mach 0
  Margin flight_margin;  // at the Mach number flown
  friend bool operator==(const Stability&, const Stability&) = default;
};

// Where the vehicle or a separated body came down.
struct Landing {
  std::optional<std::size_t> body;  // none for the vehicle itself; else the body's leader piece
  double time_s = 0;
  double latitude_deg = 0;
  double longitude_deg = 0;
  double east_m = 0;
  double north_m = 0;
  double distance_m = 0;  // horizontal, from the pad
  double ground_hit_speed_m_s = 0;
  double descent_rate_m_s = 0;  // positive when coming down

  // A separated body's landing at its final sample.
  static std::expected<Landing, SimError> at(std::optional<std::size_t> body,
                                             const recovery::BodySample& sample,
                                             const qel_core::earth::Earth& earth);
  friend bool operator==(const Landing&, const Landing&) = default;
};

struct FlightSummary {
  flight::Termination termination = flight::Termination::GroundHit;
  // At the start of the first step, when it was on the pad or the rail; not 0 on a rail.
  std::optional<double> launch_height_m;
  std::optional<Peak> rail_exit_speed_m_s;
  std::optional<Apogee> apogee;
  std::optional<Peak> max_speed_m_s;
  std::optional<Peak> max_mach;
  std::optional<Peak> max_dynamic_pressure_pa;
  std::optional<Peak> max_acceleration_m_s2;          // rail and free flight
  std::optional<Peak> max_descent_acceleration_m_s2;  // under a device
  std::optional<Peak> min_static_margin_cal;
  std::optional<Peak> min_flight_margin_cal;
  std::optional<Peak> min_powered_static_margin_cal;
  // Where no static margin could be given under thrust.
  std::optional<Peak> max_powered_moment_slope_per_rad;
  std::optional<Stability> rail_exit_stability;
  std::optional<Peak> max_angle_of_attack_rad;
  std::optional<Landing> landing;
  std::vector<Landing> body_landings;  // in the order of the result's body flights

  // The vehicle's landing, else body 0's (the body that holds the nose).
  std::optional<Landing> nose_landing() const;
  // Where the flight left the range its numbers can be trusted in (envelope.hpp).
  std::vector<envelope::EnvelopeFlag> envelope_flags() const;

  friend bool operator==(const FlightSummary&, const FlightSummary&) = default;
};

// The margin at one flow; the model's query errors are passed up.
std::expected<Margin, SimError> margin(const qel_aero::model::AeroModel& model,
                                       const qel_aero::model::Flow& flow, double cg_station_m);

// The weakest margin over roll at zero angle of attack. Without roll dependence it is the margin
// at roll 0; otherwise the weakest of roll 0 and the rolls where the centre of pressure or the
// lift's spread is stationary on a fit over three rolls.
std::expected<Margin, SimError> weakest_margin(const qel_aero::model::AeroModel& model, double mach,
                                               double cg_station_m);
// The same from the lifts at its Mach number; never fails.
Margin weakest_margin(const qel_aero::model::AeroModel& model, const MarginLifts& lifts, double cg_station_m);

// The stability at one time: the weakest margins at Mach 0 and at the Mach number flown.
std::expected<Stability, SimError> stability(const qel_aero::model::AeroModel& model, double time_s,
                                             double height_above_ground_m, double dynamic_pressure_pa,
                                             double cg_station_m, double mach);
// The same with the lifts at Mach 0 worked out before (margin_lifts(model, 0)).
std::expected<Stability, SimError> stability(const qel_aero::model::AeroModel& model,
                                             const MarginLifts& static_lifts, double time_s,
                                             double height_above_ground_m, double dynamic_pressure_pa,
                                             double cg_station_m, double mach);

// Whether a lowest margin c takes the place of the kept one: a lower value by more than a
// relative hair, or one that turns the sign. A kept NaN stays; a NaN candidate only fills a gap.
bool lower_margin(const std::optional<Peak>& kept, double candidate);

// The powered static margin: a NaN seen under power stays; otherwise the step's lowest.
void keep_powered(std::optional<Peak>& kept, const Stability& start, const Stability& middle,
                  const Stability& end, const std::optional<Peak>& step_lowest);
// The largest static pitch-moment slope where no static margin is defined.
void keep_moment_without_margin(std::optional<Peak>& kept, const Stability& start, const Stability& middle,
                                const Stability& end);

class FlightMetrics final : public recorder::Observer {
 public:
  FlightMetrics() = default;

  std::expected<void, SimError> step(const recorder::FlightStep& step) override;
  void event(const flight::FlightEvent& event) override;

  // The summary of the flight these metrics watched, every step of it.
  std::expected<FlightSummary, SimError> summary(const flight::FlightResult& result,
                                                 const qel_core::earth::Earth& earth) const;

  const std::optional<double>& launch_height_m() const { return launch_height_m_; }
  const std::optional<Peak>& max_speed_m_s() const { return max_speed_m_s_; }
  const std::optional<Peak>& max_mach() const { return max_mach_; }
  const std::optional<Peak>& max_dynamic_pressure_pa() const { return max_dynamic_pressure_pa_; }
  const std::optional<Peak>& max_acceleration_m_s2() const { return max_acceleration_m_s2_; }
  const std::optional<Peak>& max_descent_acceleration_m_s2() const { return max_descent_acceleration_m_s2_; }
  const std::optional<double>& last_step_end_s() const { return last_step_end_s_; }
  const std::optional<Peak>& min_static_margin_cal() const { return min_static_margin_cal_; }
  const std::optional<Peak>& min_flight_margin_cal() const { return min_flight_margin_cal_; }
  const std::optional<Peak>& min_powered_static_margin_cal() const { return min_powered_static_margin_cal_; }
  const std::optional<Peak>& max_powered_moment_slope_per_rad() const {
    return max_powered_moment_slope_per_rad_;
  }
  const std::optional<double>& free_flight_start_s() const { return free_flight_start_s_; }
  const std::optional<Peak>& max_angle_of_attack_rad() const { return max_angle_of_attack_rad_; }
  const std::optional<Stability>& rail_exit_stability() const { return rail_exit_stability_; }
  // The highest Mach number of each flown vehicle: the launch stack, then the vehicle left
  // after each separation.
  const std::vector<std::optional<Peak>>& vehicle_max_mach() const { return vehicle_max_mach_; }
  // The stability last evaluated in free flight; only the last is ever needed.
  const std::optional<Stability>& last_stability() const { return last_stability_; }
  std::uint64_t steps_seen() const { return steps_seen_; }
  bool rail_seen() const { return rail_seen_; }
  bool apogee_passed() const { return apogee_passed_; }
  bool separated() const { return separated_; }

 private:
  std::expected<void, SimError> free_flight_step(const recorder::FlightStep& step, const recorder::Sample& s0,
                                                 const recorder::Sample& sm, const recorder::Sample& s1);
  void count_angle_of_attack(const recorder::Sample& s, const Stability& stability);

  std::optional<double> launch_height_m_;
  std::optional<Peak> max_speed_m_s_;
  std::optional<Peak> max_mach_;
  std::optional<Peak> max_dynamic_pressure_pa_;
  std::optional<Peak> max_acceleration_m_s2_;
  std::optional<Peak> max_descent_acceleration_m_s2_;
  std::optional<double> last_step_end_s_;
  std::optional<Peak> min_static_margin_cal_;
  std::optional<Peak> min_flight_margin_cal_;
  std::optional<Peak> min_powered_static_margin_cal_;
  std::optional<Peak> max_powered_moment_slope_per_rad_;
  std::optional<double> free_flight_start_s_;
  std::optional<Peak> max_angle_of_attack_rad_;
  std::optional<Stability> rail_exit_stability_;
  std::vector<std::optional<Peak>> vehicle_max_mach_;
  std::optional<Stability> last_stability_;
  std::uint64_t steps_seen_ = 0;
  bool rail_seen_ = false;
  bool apogee_passed_ = false;
  bool separated_ = false;
};

// Compact JSON; an absent peak, margin or landing is null.
void write_json(qel_json::writer::Sink& sink, const Peak& peak);
void write_json(qel_json::writer::Sink& sink, const Apogee& apogee);
void write_json(qel_json::writer::Sink& sink, const Margin& margin);
void write_json(qel_json::writer::Sink& sink, const Stability& stability);
void write_json(qel_json::writer::Sink& sink, const Landing& landing);
void write_json(qel_json::writer::Sink& sink, const FlightSummary& summary);

}  // namespace qel_sim::metrics
