#include "qel_design/materials.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <span>
#include <string>

#include "qel_text/embedded.hpp"

namespace qel_design::materials_data {
// The table's source, data/materials.tsv, compiled into the program at build time.
std::span<const qel_text::embedded::File> embedded_files();
}  // namespace qel_design::materials_data

namespace qel_design::materials {

namespace {

constexpr std::size_t kRows = 49;
constexpr std::size_t kColumns = 7;

struct Table {
  std::array<BuiltinMaterial, kRows> rows{};
  std::size_t count = 0;
};

bool parse_density(std::string_view kind, std::string_view text, material::Density& out) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (kind == "bulk") {
    out = material::Bulk{v};
  } else if (kind == "surface") {
    out = material::Surface{v};
  } else if (kind == "line") {
    out = material::Line{v};
  } else {
    return false;
  }
  return true;
}

// One line of tab-separated fields: id, display name, density kind, density, source kind,
// citation, source link. The views point into the embedded bytes, which never move.
bool parse_row(std::string_view line, BuiltinMaterial& row) {
  std::array<std::string_view, kColumns> fields;
  std::size_t n = 0;
  while (true) {
    const std::size_t tab = line.find('\t');
    if (n == kColumns) return false;
    fields[n++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (n != kColumns || fields[0].empty()) return false;
  if (!parse_density(fields[2], fields[3], row.density)) return false;
  if (fields[4].size() != 1 || fields[4][0] < '0' || fields[4][0] > '3') return false;
  row.id = fields[0];
  row.display_name = fields[1];
  row.source_kind = static_cast<std::uint8_t>(fields[4][0] - '0');
  row.citation = fields[5];
  row.source_link = fields[6];
  return true;
}

// The rows are read once from the embedded text; a text that does not hold exactly the
// table's rows leaves the table empty, which the tests catch at build time.
Table read_table() {
  Table table;
  const auto files = materials_data::embedded_files();
  if (files.empty()) return table;
  std::string_view text = files[0].bytes;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (table.count == kRows || !parse_row(line, table.rows[table.count])) return Table{};
    ++table.count;
  }
  if (table.count != kRows) return Table{};
  return table;
}

const Table& the_table() {
  static const Table table = read_table();
  return table;
}

}  // namespace

material::Material BuiltinMaterial::material() const {
  return material::Material{std::string(display_name), density};
}

std::span<const BuiltinMaterial> table() {
  const Table& t = the_table();
  return std::span<const BuiltinMaterial>(t.rows.data(), t.count);
}

const BuiltinMaterial* find(std::string_view id) {
  for (const BuiltinMaterial& row : table()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace qel_design::materials
