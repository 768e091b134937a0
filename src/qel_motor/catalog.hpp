#pragma once
// The built-in motor catalog: a JSON document of commercial solid motors and the thrust-curve
// text of each, all held in the program, with lookup by the names people write and the
// construction of a motor from a catalog record and its curve.
//
// The document is parsed anew by every `Catalog::bundled` call; nothing is cached.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qel_motor/class.hpp"
#include "qel_motor/curve.hpp"
#include "qel_motor/error.hpp"
#include "qel_motor/motor.hpp"
#include "qel_text/embedded.hpp"

namespace qel_motor::catalog {

// The texts embedded at build time (generated from data/ by qel_embed).
namespace curve_table {
std::span<const qel_text::embedded::File> embedded_files();
}
namespace document_table {
std::span<const qel_text::embedded::File> embedded_files();
}

// The enumerations keep the motor-data archive's own names ("SU", "RASP", "PD"; letter case
// counts); the code of a value is its position.
enum class MotorType : std::uint8_t { SingleUse, Reload, Hybrid };
enum class CurveFormat : std::uint8_t { Rasp, RockSim };
enum class CurveSource : std::uint8_t { Cert, Mfr, User };
enum class CurveLicense : std::uint8_t { Pd, Free, Other, Unknown };

// The archive's name of each value ("SU", "reload", "hybrid", "RASP", "RockSim", ...).
std::string_view to_string(MotorType value);
std::string_view to_string(CurveFormat value);
std::string_view to_string(CurveSource value);
std::string_view to_string(CurveLicense value);

struct Snapshot {
  std::string files_url;  // the archive's listing of data files
  std::string captured;   // YYYY-MM-DD
  bool operator==(const Snapshot&) const = default;
};

// One curve file of a motor. Two records are equal when all nine fields are.
struct CatalogCurve {
  std::string simfile_id;
  CurveFormat format = CurveFormat::Rasp;
  CurveSource source = CurveSource::Cert;
  CurveLicense license = CurveLicense::Unknown;
  std::string file;    // the path of its text in the curve table
  std::string sha256;  // digest of the text as held; carried, never checked
  std::string url;
  std::optional<std::string> info_url;
  std::string retrieved;
  bool operator==(const CatalogCurve&) const = default;
};

// One motor. Sizes and masses are in millimetres and grams, as the curve files state them.
struct CatalogMotor {
  std::string motor_id;
  std::string manufacturer;
  std::string manufacturer_abbrev;
  std::string designation;
  std::string common_name;
  class_::ImpulseClass impulse_class;
  MotorType motor_type = MotorType::SingleUse;
  std::optional<std::string> case_info;
  std::optional<std::string> prop_info;
  std::optional<std::string> delays;
  double diameter_mm = 0.0;
  double length_mm = 0.0;
  double total_impulse_ns = 0.0;
  double average_thrust_n = 0.0;
  std::optional<double> max_thrust_n;
  double burn_time_s = 0.0;
  std::optional<double> propellant_mass_g;
  std::optional<double> total_mass_g;
  std::vector<CatalogCurve> curves;

  // One of its curve records and the text the program holds for it.
  struct BundledCurve {
    const CatalogCurve* curve;  // one of `curves`
    std::string_view text;
  };
  // Its first curve whose text the program holds; none when the program holds none of them.
  std::optional<BundledCurve> bundled_curve() const;
  // The motor built from `bundled_curve()`.
  std::expected<motor::SolidMotor, error::MotorError> bundled_motor() const;
  // The motor built from one of its own curve records and that record's text; the record's
  // masses win over the file's, each on its own.
  std::expected<motor::SolidMotor, error::MotorError> motor(const CatalogCurve& curve,
                                                            std::string_view text) const;
  // Succeeds when the record equals one of this motor's curves.
  std::expected<void, error::MotorError> check_own(const CatalogCurve& curve) const;

  bool operator==(const CatalogMotor&) const = default;
};

struct Catalog;

// A lookup in progress: yields the matching motors in document order, one at a time, as
// references into the catalog it searches, which must outlive it.
class Search {
 public:
  // The next match, or null when there are no more.
  const CatalogMotor* next();

  class iterator {
   public:
    using value_type = CatalogMotor;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const CatalogMotor& operator*() const { return *current_; }
    const CatalogMotor* operator->() const { return current_; }
    iterator& operator++() {
      current_ = search_->next();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return current_ == nullptr; }

   private:
    friend class Search;
    explicit iterator(Search* search) : search_(search), current_(search->next()) {}
    Search* search_ = nullptr;
    const CatalogMotor* current_ = nullptr;
  };
  // Single pass: begin() continues from wherever the search stands.
  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() const { return {}; }

 private:
  friend struct Catalog;
  Search(const Catalog& catalog, std::string key) : catalog_(&catalog), key_(std::move(key)) {}
  const Catalog* catalog_;
  std::string key_;
  std::size_t position_ = 0;
};

struct Catalog {
  std::string source;
  Snapshot snapshot;
  std::string selection;
  std::vector<CatalogMotor> motors;  // document order, which lookups keep

  // The catalog held in the program, parsed anew.
  static std::expected<Catalog, error::MotorError> bundled();
  // Any JSON text of the catalog's structure; keys that name no field are skipped.
  static std::expected<Catalog, error::MotorError> from_json(std::string_view text);

  // The motors whose designation, or else common name, equals the name once both are
  // normalized.
  Search find(std::string_view name) const;

  bool operator==(const Catalog&) const = default;
};

// A curve text read as the catalog reads it: its thrust curve and the file's own masses.
struct CurveFile {
  curve::ThrustCurve curve;
  double propellant_mass_kg = 0.0;
  double total_mass_kg = 0.0;
};

// Reads a curve text by the record's format; the text must hold exactly one motor.
std::expected<CurveFile, error::MotorError> read_curve_file(const CatalogCurve& curve, std::string_view text);

// The catalog document as held in the program.
std::string_view bundled_document();

// The curve table: every held curve text under its path ("curves/<simfile_id>.eng" or
// ".rse"), in ascending byte order of the paths.
std::span<const qel_text::embedded::File> bundled_curves();

// The curve text held under exactly this path (letter case counts), or nothing.
std::optional<std::string_view> bundled_curve_text(std::string_view path);

// A motor name as the catalog compares it: Unicode white space and hyphen-minus dropped,
// A to Z lowered; every other character (other dashes, non-ASCII letters) kept as it is.
std::string normalize(std::string_view text);

}  // namespace qel_motor::catalog
