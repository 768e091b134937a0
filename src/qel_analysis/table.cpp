/*
 * Turns a Monte Carlo run into named columns of one entry per sample and writes them out as CSV.
 * RunTable::create first records, for each sample, its summary, its nose landing and the highest
 * part number seen. It then passes these Outcomes, with the samples, to a Builder that appends
 * columns in a fixed order: identity and outcome text, the scalar draws, the per-item draws from
 * item_groups, termination and the results from the peak and landing tables, the per-part
 * landings, and last the flags. The constexpr tables hold member pointers, so one loop produces
 * many similar columns. csv walks row by row and formats each cell by its column's variant.
 */
#include "qel_analysis/table.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "qel_sim/flight/kinds.hpp"
#include "qel_text/number.hpp"
#include "qel_text/unicode.hpp"

namespace qel_analysis::table {

namespace {

using montecarlo::Draw;
using montecarlo::Sample;
using qel_sim::metrics::FlightSummary;
using qel_sim::metrics::Landing;
using qel_sim::metrics::Peak;

// Text with no comma, double quote, CR or LF is copied unchanged. Any other text is wrapped in
// double quotes and each inner quote is written twice, so say "hi" becomes "say ""hi""".
void append_quoted(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The summary-derived values of one sample that several columns read, found once.
struct Outcome {
  // The summary stays owned by the sample, so an Outcome is valid only while the run it came from
  // lives. nose is filled only for a flown sample, and even then it may be empty.
  const FlightSummary* summary = nullptr;  // null for a failed sample
  std::optional<Landing> nose;
};

// Builds the columns in order, each filled over every sample.
class Builder {
 public:
  // samples_ is held by reference, so the run must outlive the builder. outcomes must line up with
  // samples index for index, because text reads outcomes_[i] for samples_[i].
  Builder(const std::vector<Sample>& samples, std::vector<Outcome> outcomes)
      : samples_(samples), outcomes_(std::move(outcomes)) {}

  // Each column method calls its callback once per sample, in order, and pushes exactly one entry.
  // Entry i is therefore row i, and every column ends with as many entries as there are samples.
  void u64(std::string name, const std::function<std::uint64_t(const Sample&)>& value) {
    Values::U64 column;
    column.values.reserve(samples_.size());
    for (const Sample& s : samples_) column.values.push_back(value(s));
    columns_.push_back({std::move(name), std::move(column)});
  }
  // The callback runs immediately, inside this call, so create's lambdas may capture its locals by
  // reference.
  void text(std::string name, const std::function<std::string(const Sample&, const Outcome&)>& value) {
    Values::Text column;
    column.values.reserve(samples_.size());
    for (std::size_t i = 0; i < samples_.size(); ++i)
      column.values.push_back(value(samples_[i], outcomes_[i]));
    columns_.push_back({std::move(name), std::move(column)});
  }
  // A drawn quantity: present for every sample, flown or failed.
  void drawn(std::string name, const std::function<std::optional<double>(const Draw&)>& value) {
    // A failed sample keeps its draw, so drawn columns call the callback for every row without
    // checking the outcome.
    Values::F64 column;
    column.values.reserve(samples_.size());
    for (const Sample& s : samples_) column.values.push_back(value(s.draw));
    columns_.push_back({std::move(name), std::move(column)});
  }
  // A result: absent for a failed sample.
  void result(std::string name, const std::function<std::optional<double>(const Outcome&)>& value) {
    Values::F64 column;
    column.values.reserve(samples_.size());
    // The callback is reached only when the summary is non-null. That is why create's result
    // lambdas dereference o.summary unchecked; failed rows get an absent entry.
    for (const Outcome& o : outcomes_) column.values.push_back(o.summary ? value(o) : std::nullopt);
    columns_.push_back({std::move(name), std::move(column)});
  }

  // This moves the columns out, so call it once, after the last column has been added.
  std::vector<Column> take() { return std::move(columns_); }

 private:
  const std::vector<Sample>& samples_;
  std::vector<Outcome> outcomes_;
  std::vector<Column> columns_;
};

// An item past the list's end gives an absent entry rather than an out-of-range read. A sample
// whose list is shorter than the first sample's therefore gets empty cells in the extra item
// columns.
std::optional<double> entry(const std::vector<double>& list, std::size_t item) {
  if (item < list.size()) return list[item];
  return std::nullopt;
}

std::optional<double> value_of(const std::optional<Peak>& peak) {
  if (peak) return peak->value;
  return std::nullopt;
}

// Returns the first landing whose optional body number equals body. A landing with no body number
// never matches.
const Landing* body_landing(const FlightSummary& summary, std::size_t body) {
  for (const Landing& l : summary.body_landings) {
    if (l.body == body) return &l;
  }
  return nullptr;
}

struct ItemField {
  std::string_view name;
  // A pointer to one of Draw's per-item lists, read with .* on each sample's draw.
  std::vector<double> Draw::* list;
};

struct ItemGroup {
  std::string_view name;
  std::array<ItemField, 3> fields;
  // Only the first field_count entries of fields are read. The rest stay value-initialised and are
  // never touched.
  std::size_t field_count;
};

// The first field of each group also sets how many items the group has. With two stage items this
// yields stage_1_dry_mass_scale, stage_1_cg_shift_m, stage_2_dry_mass_scale, stage_2_cg_shift_m,
// in that order.
constexpr std::array<ItemGroup, 3> item_groups{{
    {"stage", {{{"dry_mass_scale", &Draw::dry_mass_scale}, {"cg_shift_m", &Draw::cg_shift_m}}}, 2},
    {"motor",
     {{{"impulse_scale", &Draw::impulse_scale},
       {"burn_time_scale", &Draw::burn_time_scale},
       {"ejection_delay_offset_s", &Draw::ejection_delay_offset_s}}},
     3},
    {"device", {{{"deployment_lag_offset_s", &Draw::deployment_lag_offset_s}}}, 1},
}};

struct PeakColumn {
  std::string_view name;
  std::optional<Peak> FlightSummary::* peak;
};

// Each entry reads one optional Peak from the summary. A peak the flight never reached leaves an
// empty cell.
constexpr std::array<PeakColumn, 8> peak_columns{{
    {"rail_exit_speed_m_s", &FlightSummary::rail_exit_speed_m_s},
    {"max_speed_m_s", &FlightSummary::max_speed_m_s},
    {"max_mach", &FlightSummary::max_mach},
    {"max_dynamic_pressure_pa", &FlightSummary::max_dynamic_pressure_pa},
    {"max_acceleration_m_s2", &FlightSummary::max_acceleration_m_s2},
    {"min_static_margin_cal", &FlightSummary::min_static_margin_cal},
    {"min_flight_margin_cal", &FlightSummary::min_flight_margin_cal},
    {"max_angle_of_attack_rad", &FlightSummary::max_angle_of_attack_rad},
}};

struct LandingColumn {
  std::string_view name;
  double Landing::* field;
};

// These read the nose landing. part_columns below reads the body landings with a shorter set of
// fields.
constexpr std::array<LandingColumn, 7> landing_columns{{
    {"landing_time_s", &Landing::time_s},
    {"landing_east_m", &Landing::east_m},
    {"landing_north_m", &Landing::north_m},
    {"landing_distance_m", &Landing::distance_m},
    {"landing_latitude_deg", &Landing::latitude_deg},
    {"landing_longitude_deg", &Landing::longitude_deg},
    {"ground_hit_speed_m_s", &Landing::ground_hit_speed_m_s},
}};

constexpr std::array<LandingColumn, 4> part_columns{{
    {"landing_time_s", &Landing::time_s},
    {"landing_east_m", &Landing::east_m},
    {"landing_north_m", &Landing::north_m},
    {"ground_hit_speed_m_s", &Landing::ground_hit_speed_m_s},
}};

// For example, group "motor", number 2 and field "impulse_scale" give "motor_2_impulse_scale".
std::string numbered(std::string_view group, std::size_t number, std::string_view field) {
  std::string name(group);
  name += '_';
  qel_text::number::append_integer(name, number);
  name += '_';
  name += field;
  return name;
}

}  // namespace

std::size_t Values::size() const noexcept {
  // The count comes from whichever of the three vectors the variant holds.
  return std::visit([](const auto& v) { return v.values.size(); }, variant_);
}

RunTable RunTable::create(const montecarlo::Run& run) {
  using qel_sim::flight::Termination;
  const std::vector<Sample>& samples = run.samples;

  std::vector<Outcome> outcomes;
  outcomes.reserve(samples.size());
  // parts ends as the highest body number among all flown samples' landings. Every row then gets
  // the same part columns, even a row whose flight dropped fewer parts. It stays 0 when no landing
  // has a body number.
  std::size_t parts = 0;
  for (const Sample& s : samples) {
    Outcome o;
    o.summary = s.summary();
    if (o.summary) {
      o.nose = o.summary->nose_landing();
      for (const Landing& l : o.summary->body_landings) {
        if (l.body) parts = std::max(parts, *l.body);
      }
    }
    outcomes.push_back(std::move(o));
  }

  Builder b(samples, std::move(outcomes));
  b.u64("index", [](const Sample& s) { return s.index; });
  b.text("outcome",
         [](const Sample& s, const Outcome&) { return std::string(s.flown() ? "flown" : "failed"); });
  b.text("failed_at", [](const Sample& s, const Outcome&) {
    return s.flown() ? std::string() : std::string(montecarlo::to_string(s.failed_at));
  });
  b.text("reason", [](const Sample& s, const Outcome&) {
    const std::string* reason = s.reason();
    return reason ? *reason : std::string();
  });

  b.drawn("drag_scale", [](const Draw& d) { return d.drag_scale; });
  b.drawn("wind_speed_scale", [](const Draw& d) { return d.wind_speed_scale; });
  b.drawn("wind_turn_rad", [](const Draw& d) { return d.wind_turn_rad; });
  b.drawn("rail_elevation_offset_rad", [](const Draw& d) { return d.rail_elevation_offset_rad; });
  b.drawn("rail_azimuth_offset_rad", [](const Draw& d) { return d.rail_azimuth_offset_rad; });

  // A group's item count is that of its first list in the first sample's draw.
  for (const ItemGroup& group : item_groups) {
    // An empty run produces no item columns. A group whose list is empty in the first draw also
    // produces none.
    const std::size_t items = samples.empty() ? 0 : (samples.front().draw.*(group.fields[0].list)).size();
    for (std::size_t item = 0; item < items; ++item) {
      for (std::size_t f = 0; f < group.field_count; ++f) {
        const ItemField& field = group.fields[f];
        b.drawn(numbered(group.name, item + 1, field.name),
                [&field, item](const Draw& d) { return entry(d.*(field.list), item); });
      }
    }
  }

  // Named once per kind, not once per row; Separated is the last kind.
  std::array<std::string, static_cast<std::size_t>(Termination::Separated) + 1> termination_names;
  // Each kind's text is converted to snake case once here, so the per-row lambda only copies a
  // stored string.
  for (std::size_t t = 0; t < termination_names.size(); ++t) {
    termination_names[t] = snake_name(qel_sim::flight::to_string(static_cast<Termination>(t)));
  }
  b.text("termination", [&termination_names](const Sample&, const Outcome& o) {
    // A failed sample gets empty text.
    return o.summary ? termination_names[static_cast<std::size_t>(o.summary->termination)] : std::string();
  });
  // A flown sample with no apogee still gets an empty cell.
  b.result("apogee_m", [](const Outcome& o) -> std::optional<double> {
    if (o.summary->apogee) return o.summary->apogee->height_above_ground_m;
    return std::nullopt;
  });
  b.result("apogee_time_s", [](const Outcome& o) -> std::optional<double> {
    if (o.summary->apogee) return o.summary->apogee->time_s;
    return std::nullopt;
  });
  for (const PeakColumn& column : peak_columns) {
    b.result(std::string(column.name),
             [&column](const Outcome& o) { return value_of(o.summary->*(column.peak)); });
  }
  for (const LandingColumn& column : landing_columns) {
    b.result(std::string(column.name), [&column](const Outcome& o) -> std::optional<double> {
      // These columns stay empty for a flown sample whose summary reports no nose landing.
      if (o.nose) return (*o.nose).*(column.field);
      return std::nullopt;
    });
  }
  // Part N's columns search that row's body landings by number. A sample without that part gets
  // empty cells.
  for (std::size_t body = 1; body <= parts; ++body) {
    for (const LandingColumn& column : part_columns) {
      b.result(numbered("part", body, column.name),
               [&column, body](const Outcome& o) -> std::optional<double> {
                 if (const Landing* l = body_landing(*o.summary, body)) return l->*(column.field);
                 return std::nullopt;
               });
    }
  }
  // Flag names are joined with ";", for example "a;b". A failed sample, or one with no flags, gets
  // empty text.
  b.text("flags", [](const Sample&, const Outcome& o) {
    std::string names;
    if (!o.summary) return names;
    for (const auto& flag : o.summary->envelope_flags()) {
      if (!names.empty()) names += ';';
      names += flag_name(flag);
    }
    return names;
  });

  // rows equals the sample count, and every column holds exactly that many entries.
  return RunTable{b.take(), samples.size()};
}

const Column* RunTable::column(std::string_view name) const {
  // The search projects each column to its name, so when two columns share a name the earlier one
  // is returned.
  const auto it = std::ranges::find(columns, name, &Column::name);
  return it == columns.end() ? nullptr : &*it;
}

std::string RunTable::csv() const {
  std::string out;
  // Most cells are numbers of up to twenty characters; growing beyond costs amortised copies.
  out.reserve(static_cast<std::size_t>(rows + 1) * (columns.size() * 20 + 2));
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out += ',';
    append_quoted(out, columns[c].name);
  }
  out += "\r\n";
  for (std::uint64_t row = 0; row < rows; ++row) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // The comma is written even before an empty cell, so every line has the same number of
      // fields.
      if (c > 0) out += ',';
      const Values::Variant& values = columns[c].values.variant();
      if (const auto* u = std::get_if<Values::U64>(&values)) {
        // Rows past this column's end stay as empty cells.
        if (row < u->values.size()) qel_text::number::append_integer(out, u->values[row]);
      } else if (const auto* f = std::get_if<Values::F64>(&values)) {
        // NaN and the infinities are written as words that spreadsheets and Python read back,
        // so that one odd flight does not cost the whole run its export.
        if (row < f->values.size() && f->values[row]) qel_text::number::append_debug(out, *f->values[row]);
      } else if (const auto* t = std::get_if<Values::Text>(&values)) {
        // Text cells are quoted only when they contain a comma, double quote, CR or LF.
        if (row < t->values.size()) append_quoted(out, t->values[row]);
      }
    }
    out += "\r\n";
  }
  return out;
}

// The first pass decodes UTF-8 so that multi-byte white space ends the name. The second pass works
// byte by byte, so every capital after the first byte gets its own underscore, as "ABC" → "a_b_c".
// Non-ASCII bytes are copied unchanged.
std::string snake_name(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && text[end] != '(' && text[end] != '{') {
    const auto decoded = qel_text::unicode::decode(text, end);
    if (!decoded) {
      ++end;  // an ill-formed byte is no white space
      continue;
    }
    if (qel_text::unicode::is_white_space(decoded->code_point)) break;
    end += decoded->length;
  }
  std::string out;
  // The extra 4 bytes cover four inserted underscores. Names with more capitals let the string
  // grow.
  out.reserve(end + 4);
  for (std::size_t i = 0; i < end; ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// This is the public form of append_quoted and follows the same rule.
std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string_view flag_name(const qel_sim::envelope::EnvelopeFlag& flag) {
  // The name depends only on the flag's kind.
  return qel_sim::envelope::name(flag.kind);
}

}  // namespace qel_analysis::table
