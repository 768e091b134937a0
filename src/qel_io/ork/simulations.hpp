#pragma once
// The simulations an OpenRocket file stored with its design, as the import keeps them: each
// run's launch conditions, its summary and its recorded data. Nothing flies or reads them
// after the file is read; a design document carries them so that a conversion loses nothing.
// Every value is the file's as written, in the unit its name ends with; only the two rod
// angles were turned from degrees to radians.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_io/ork/document.hpp"
#include "qel_io/ork/warning.hpp"
#include "qel_json/rule.hpp"

namespace qel_io::ork::simulations {

// One row of a table of wind levels.
struct WindLevel {
  std::optional<double> altitude_m;
  std::optional<double> speed_m_s;
  std::optional<double> from_rad;  // where the wind comes from
  std::optional<double> standard_deviation_m_s;
  bool operator==(const WindLevel&) const = default;
};

// The atmosphere model a simulation was set up with.
struct Atmosphere {
  struct Isa {
    bool operator==(const Isa&) const = default;
  };
  // The standard atmosphere moved to another base temperature and pressure.
  struct Extended {
    std::optional<double> temperature_k;
    std::optional<double> pressure_pa;
    bool operator==(const Extended&) const = default;
  };
  // A model the import does not know, kept by its name (empty when the file names none).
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

struct LaunchConditions {
  std::optional<std::string> configuration;  // the id of the motor configuration flown
  std::optional<double> rod_length_m;
  std::optional<double> rod_angle_rad;
  std::optional<double> rod_direction_rad;
  std::optional<bool> into_wind;
  std::optional<double> wind_speed_m_s;
  std::optional<double> wind_turbulence;  // no unit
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

// One event of a branch.
struct StoredEvent {
  double time_s = 0.0;
  std::string kind;  // OpenRocket's event type
  std::optional<std::string> source;
  bool operator==(const StoredEvent&) const = default;
};

// One value per column of its branch, by position; none for a value not computed.
using Row = std::vector<std::optional<double>>;

// One branch of recorded data: a table of named columns, with the branch's events.
struct StoredBranch {
  std::string name;
  std::vector<std::string> types;  // the column names
  std::vector<Row> rows;
  std::vector<StoredEvent> events;
  bool operator==(const StoredBranch&) const = default;
};

// The flight's summary and its recorded data.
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
  std::vector<std::string> warnings;  // OpenRocket's own, of that run
  bool operator==(const StoredResults&) const = default;
};

struct StoredSimulation {
  std::string name;  // empty when the file gives none
  std::optional<std::string> status;
  std::optional<std::string> simulator;
  std::optional<std::string> calculator;
  std::optional<LaunchConditions> conditions;
  std::optional<StoredResults> results;
  bool parser_warnings = false;  // reading it from the file raised a warning
  bool operator==(const StoredSimulation&) const = default;
};

// ---- Reading them ----
// Inside a recording, so that what these records do not take is kept with the extensions.
// Never fails: a doubtful value is none, or a row or event left out, with a located warning.

// Every `simulation` of the root's first `simulations`, in order.
std::vector<StoredSimulation> read(const document::Element& root, std::vector<warning::Warning>& warnings);
StoredSimulation simulation(const document::Element& element, std::string_view at,
                            std::vector<warning::Warning>& warnings);
// The attribute as a finite number; none when absent, or with a warning when it is no number.
std::optional<double> attribute_number(const document::Element& element, std::string_view name,
                                       std::string_view at, std::vector<warning::Warning>& warnings);
// The same, and a refused value is kept as written with the extensions.
std::optional<double> kept_number(const document::Element& element, std::string_view name,
                                  std::string_view at, std::vector<warning::Warning>& warnings);

}  // namespace qel_io::ork::simulations

// JSON: every record an object of all its keys, a none as null (or an array of its values in
// order); the atmosphere internally tagged by "model", {"model": "isa"} or ["isa"] included.
QEL_JSON_RULE(qel_io::ork::simulations::WindLevel);
QEL_JSON_RULE(qel_io::ork::simulations::Atmosphere);
QEL_JSON_RULE(qel_io::ork::simulations::LaunchConditions);
QEL_JSON_RULE(qel_io::ork::simulations::StoredEvent);
QEL_JSON_RULE(qel_io::ork::simulations::StoredBranch);
QEL_JSON_RULE(qel_io::ork::simulations::StoredResults);
QEL_JSON_RULE(qel_io::ork::simulations::StoredSimulation);
