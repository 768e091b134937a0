#pragma once
// The simulations an OpenRocket file stored, kept as the file had them so that a converted
// design loses nothing: their launch conditions, summary results and recorded flight data.
// Nothing flies them or reads them after a file has been read.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_json/rule.hpp"

namespace qel_io::ork::simulations {

// One row of a table of wind levels.
struct WindLevel {
  std::optional<double> altitude_m;
  std::optional<double> speed_m_s;
  std::optional<double> from_rad;  // where the wind comes from, as written
  std::optional<double> standard_deviation_m_s;
  bool operator==(const WindLevel&) const = default;
};

// The atmosphere model of a stored simulation.
struct Atmosphere {
  struct Isa {
    bool operator==(const Isa&) const = default;
  };
  // The standard atmosphere from another base.
  struct Extended {
    std::optional<double> temperature_k;
    std::optional<double> pressure_pa;
    bool operator==(const Extended&) const = default;
  };
  // A model known only by its name, empty when the file names none.
  struct Other {
    std::string name;
    bool operator==(const Other&) const = default;
  };
  using Variant = std::variant<Isa, Extended, Other>;

  Variant value = Isa{};

  Atmosphere() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  Atmosphere(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit from each case

  bool operator==(const Atmosphere&) const = default;
};

// What a stored simulation was set up with; every number as the file wrote it but the rod's
// two angles, which the file gives in degrees.
struct LaunchConditions {
  std::optional<std::string> configuration;  // the motor configuration's id
  std::optional<double> rod_length_m;
  std::optional<double> rod_angle_rad;
  std::optional<double> rod_direction_rad;
  std::optional<bool> into_wind;
  std::optional<double> wind_speed_m_s;
  std::optional<double> wind_turbulence;
  std::optional<double> wind_from_rad;
  std::optional<std::string> wind_model;
  std::vector<WindLevel> wind_levels;
  std::optional<std::string> wind_levels_above;  // what the levels' altitudes count from
  std::optional<double> launch_altitude_m;
  std::optional<double> latitude_deg;
  std::optional<double> longitude_deg;
  std::optional<std::string> geodetic_method;
  std::optional<Atmosphere> atmosphere;
  std::optional<double> time_step_s;
  std::optional<double> max_time_s;
  bool operator==(const LaunchConditions&) const = default;
};

// One event of a branch of recorded data.
struct StoredEvent {
  double time_s = 0.0;
  std::string kind;  // OpenRocket's event type
  std::optional<std::string> source;
  bool operator==(const StoredEvent&) const = default;
};

// A table of named columns; a row's value j belongs to the column named types[j], none where
// it was not computed.
struct StoredBranch {
  std::string name;
  std::vector<std::string> types;
  std::vector<std::vector<std::optional<double>>> rows;
  std::vector<StoredEvent> events;
  bool operator==(const StoredBranch&) const = default;
};

struct StoredResults {
  std::optional<double> max_altitude_m;
  std::optional<double> max_speed_m_s;
  std::optional<double> max_acceleration_m_s2;
  std::optional<double> max_mach;
  std::optional<double> time_to_apogee_s;
  std::optional<double> flight_time_s;
  std::optional<double> ground_hit_speed_m_s;
  std::optional<double> rod_exit_speed_m_s;
  std::optional<double> deployment_speed_m_s;
  std::optional<double> optimum_delay_s;
  std::vector<StoredBranch> branches;
  std::vector<std::string> warnings;  // OpenRocket's own warnings of the run
  bool operator==(const StoredResults&) const = default;
};

struct StoredSimulation {
  std::string name;
  std::optional<std::string> status;
  std::optional<std::string> simulator;
  std::optional<std::string> calculator;
  std::optional<LaunchConditions> conditions;
  std::optional<StoredResults> results;
  bool parser_warnings = false;  // reading it added at least one warning
  bool operator==(const StoredSimulation&) const = default;
};

}  // namespace qel_io::ork::simulations

// JSON: every record an object of all its fields, a none as null (or an array of them in
// order, an optional one needing its null); the atmosphere tagged by "model".
QEL_JSON_RULE(qel_io::ork::simulations::WindLevel);
QEL_JSON_RULE(qel_io::ork::simulations::Atmosphere);
QEL_JSON_RULE(qel_io::ork::simulations::LaunchConditions);
QEL_JSON_RULE(qel_io::ork::simulations::StoredEvent);
QEL_JSON_RULE(qel_io::ork::simulations::StoredBranch);
QEL_JSON_RULE(qel_io::ork::simulations::StoredResults);
QEL_JSON_RULE(qel_io::ork::simulations::StoredSimulation);
