// Compact JSON of the flight's summary, its peaks, margins and landings.
#include "qel_sim/metrics.hpp"

#include "qel_sim/flight/json.hpp"
#include "qel_sim/json/write.hpp"

namespace qel_sim::metrics {

using json::field;
using qel_json::writer::Sink;

// A peak records its value together with the time and height above ground where it happened.
void write_json(Sink& sink, const Peak& peak) {
  sink.begin_object();
  field(sink, "value", peak.value);
  field(sink, "time_s", peak.time_s);
  field(sink, "height_above_ground_m", peak.height_above_ground_m);
  sink.end_object();
}

// gain_m is written null unless the summary knew the launch height, since summary fills it in only
// then.
void write_json(Sink& sink, const Apogee& apogee) {
  sink.begin_object();
  field(sink, "time_s", apogee.time_s);
  field(sink, "height_above_ground_m", apogee.height_above_ground_m);
  field(sink, "gain_m", apogee.gain_m);
  sink.end_object();
}

// cp_station_m and margin_cal come out null where margin_of found the forces too cancelling to
// place a centre of pressure.
void write_json(Sink& sink, const Margin& m) {
  sink.begin_object();
  field(sink, "mach", m.mach);
  field(sink, "angle_of_attack_rad", m.angle_of_attack_rad);
  field(sink, "roll_rad", m.roll_rad);
  field(sink, "normal_force_slope_per_rad", m.normal_force_slope_per_rad);
  field(sink, "slope_magnitude_sum_per_rad", m.slope_magnitude_sum_per_rad);
  field(sink, "pitch_moment_slope_per_rad", m.pitch_moment_slope_per_rad);
  field(sink, "cp_station_m", m.cp_station_m);
  field(sink, "margin_cal", m.margin_cal);
  sink.end_object();
}

// Both margins are nested Margin objects. static_margin comes from the mach-0 lifts, flight_margin
// from the sample's own Mach number.
void write_json(Sink& sink, const Stability& s) {
  sink.begin_object();
  field(sink, "time_s", s.time_s);
  field(sink, "height_above_ground_m", s.height_above_ground_m);
  field(sink, "dynamic_pressure_pa", s.dynamic_pressure_pa);
  field(sink, "cg_station_m", s.cg_station_m);
  field(sink, "reference_diameter_m", s.reference_diameter_m);
  field(sink, "static_margin", s.static_margin);
  field(sink, "flight_margin", s.flight_margin);
  sink.end_object();
}

// body is null for the main vehicle's landing and holds the body's index for a separated body's
// landing.
void write_json(Sink& sink, const Landing& l) {
  sink.begin_object();
  field(sink, "body", l.body);
  field(sink, "time_s", l.time_s);
  field(sink, "latitude_deg", l.latitude_deg);
  field(sink, "longitude_deg", l.longitude_deg);
  field(sink, "east_m", l.east_m);
  field(sink, "north_m", l.north_m);
  field(sink, "distance_m", l.distance_m);
  field(sink, "ground_hit_speed_m_s", l.ground_hit_speed_m_s);
  field(sink, "descent_rate_m_s", l.descent_rate_m_s);
  sink.end_object();
}

// Every key is always written: absent peaks become null and body_landings becomes [] when empty.
// This differs from the flight result, which omits its empty lists.
void write_json(Sink& sink, const FlightSummary& s) {
  sink.begin_object();
  field(sink, "termination", s.termination);
  field(sink, "launch_height_m", s.launch_height_m);
  field(sink, "rail_exit_speed_m_s", s.rail_exit_speed_m_s);
  field(sink, "apogee", s.apogee);
  field(sink, "max_speed_m_s", s.max_speed_m_s);
  field(sink, "max_mach", s.max_mach);
  field(sink, "max_dynamic_pressure_pa", s.max_dynamic_pressure_pa);
  field(sink, "max_acceleration_m_s2", s.max_acceleration_m_s2);
  field(sink, "max_descent_acceleration_m_s2", s.max_descent_acceleration_m_s2);
  field(sink, "min_static_margin_cal", s.min_static_margin_cal);
  field(sink, "min_flight_margin_cal", s.min_flight_margin_cal);
  field(sink, "min_powered_static_margin_cal", s.min_powered_static_margin_cal);
  field(sink, "max_powered_moment_slope_per_rad", s.max_powered_moment_slope_per_rad);
  field(sink, "rail_exit_stability", s.rail_exit_stability);
  field(sink, "max_angle_of_attack_rad", s.max_angle_of_attack_rad);
  field(sink, "landing", s.landing);
  field(sink, "body_landings", s.body_landings);
  sink.end_object();
}

}  // namespace qel_sim::metrics
