/*
 * Exercises the Mach-indexed CSV reader and the drag table built on it. `parse_mach_csv` turns
 * text into a linearly interpolated `Table1D` that holds its end values, or into an error naming
 * the line; `split_fields` is its field splitter and is tested alone. `DragTable::from_csv` reads
 * a power-off table and an optional power-on one, `lookup` chooses between them by thrust and
 * reports coverage, and `with_reference_diameter_m` returns a copy that carries a checked
 * diameter.
 */
#include "qel_aero/table.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/numbers.hpp"

namespace qel_aero::table {
namespace {

using qel_core::interp::Coverage;

using support::inf;
using support::quiet_nan;

// A header row followed by three increasing data rows, shared by the parse and drag-table tests.
const char* const plain_text = "mach,cd\n0.1,0.5\n0.9,0.6\n1.2,0.7\n";

// Every table read from CSV is expected to be piecewise linear (not a spline) and to hold its end
// values past its range.
void expect_rows(const Table1D& table, const std::vector<double>& machs, const std::vector<double>& values) {
  EXPECT_EQ(table.knots(), machs);
  EXPECT_EQ(table.values(), values);
  EXPECT_FALSE(table.spline());
  EXPECT_EQ(table.beyond(), qel_core::interp::Beyond::Hold);
}

TEST(ParseMachCsv, ReadsTheSameTableThroughByteOrderMarkLineEndsBlanksAndSpaces) {
  const std::vector<double> machs = {0.1, 0.9, 1.2};
  const std::vector<double> values = {0.5, 0.6, 0.7};
  const auto plain = parse_mach_csv(plain_text);
  ASSERT_TRUE(plain.has_value()) << plain.error().to_string();
  expect_rows(*plain, machs, values);

  // The same three rows as `plain_text`, with a byte order mark, CRLF endings, blank lines and
  // padding around fields, must give an identical table.
  const auto messy =
      parse_mach_csv("\xEF\xBB\xBFmach,cd  \r\n\r\n0.1,0.5 \r\n  \r\n\t0.9 , 0.6\u00A0\r\n\r\n1.2,0.7");
  ASSERT_TRUE(messy.has_value()) << messy.error().to_string();
  expect_rows(*messy, machs, values);
  // The blank lines still count.
  const auto bad = parse_mach_csv("\xEF\xBB\xBFmach,cd\r\n\r\n0.1,0.5\r\n\r\n0.9,0.6,1\r\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().to_string(), "CSV line 5: expected 2 columns, found 3");
}

TEST(ParseMachCsv, Rows) {
  struct Case {
    const char* text;
    std::vector<double> machs;
    std::vector<double> values;
  };
  // An exact duplicate row is dropped, but a repeated Mach with a different value is refused (see
  // Failures); -0 and 0 count as the same Mach, and the first one read is kept.
  const Case cases[] = {
      {"0.3,0.4\n0.3,0.4\n0.5,0.45", {0.3, 0.5}, {0.4, 0.45}},     // a repeated row reads once
      {"\" 0.3 \",\"0.4  \"\n0.5,0.45", {0.3, 0.5}, {0.4, 0.45}},  // quoted, inner spaces
      {"0.3,0.4,\n0.5,0.45,,", {0.3, 0.5}, {0.4, 0.45}},           // trailing commas
      {"inf_header,x\n-0,2\n+.5,1E+3\n", {-0.0, 0.5}, {2, 1000}},  // a header of no numbers
      {"-0,0\n0,0\n1,0", {-0.0, 1}, {0, 0}},                       // -0 and 0 are one row
      {"\"0\"1,1\n2,3", {1, 2}, {1, 3}},                           // a quote mid-field
  };
  // Each case has at least two distinct rows, which the linear table needs.
  for (const auto& c : cases) {
    const auto table = parse_mach_csv(c.text);
    ASSERT_TRUE(table.has_value()) << c.text << ": " << table.error().to_string();
    expect_rows(*table, c.machs, c.values);
  }
}

TEST(ParseMachCsv, Failures) {
  struct Case {
    const char* text;
    std::string message;
  };
  const Case cases[] = {
      {"0.1,0.5\n0.2,0.6\n0.3,0.7,0.8\n", "CSV line 3: expected 2 columns, found 3"},
      {"mach,cd\n", "CSV line 0: no rows"},
      {"", "CSV line 0: no rows"},
      {"\n  \r\n\t\n", "CSV line 0: no rows"},
      {"\xEF\xBB\xBF", "CSV line 0: no rows"},
      {"Mach,0.3\n0.4,0.5\n", "CSV line 1: not a row of numbers: `Mach,0.3`"},
      {"  Mach , 0.3  \n", "CSV line 1: not a row of numbers: `Mach , 0.3`"},
      {"inf,nan\n", "CSV line 1: not finite: Mach inf, value NaN"},
      {"0.2,0.1\n0.5,inf\n", "CSV line 2: not finite: Mach 0.5, value inf"},
      {"0.2,0.1\n0.5,1e400\n", "CSV line 2: not finite: Mach 0.5, value inf"},
      {"0.3,0.4\n0.3,0.5\n", "CSV line 2: Mach 0.3 doesn't increase from the previous row's 0.3"},
      {"0.3,0.4\n0.2,0.5\n", "CSV line 2: Mach 0.2 doesn't increase from the previous row's 0.3"},
      {"0.3,,0.4\n", "CSV line 1: not a row of numbers: `0.3,,0.4`"},
      {"mach,cd\n0.3\n", "CSV line 2: expected 2 columns, found 1"},
      {"mach,cd\nmach,cd\n", "CSV line 2: not a row of numbers: `mach,cd`"},
      {"0.1,0.2\n# comment\n", "CSV line 2: not a row of numbers: `# comment`"},
      {"0.1,0.2\n,,\n", "CSV line 2: not a row of numbers: `,,`"},
      {"0.1,\"1\"\"2\"\n", "CSV line 1: not a row of numbers: `0.1,\"1\"\"2\"`"},
      {"0.1,0.2\n0.3;0.4\n", "CSV line 2: not a row of numbers: `0.3;0.4`"},
      {"mach,cd\n0.3,0.4\n",
       qel_core::error::CoreError(qel_core::error::CoreError::TooFewKnots{2, 1}).to_string()},
  };
  for (const auto& c : cases) {
    const auto table = parse_mach_csv(c.text);
    ASSERT_FALSE(table.has_value()) << c.text;
    EXPECT_EQ(table.error().to_string(), c.message) << c.text;
  }
  // The single-row refusal keeps its core error kind and is not turned into a CSV error.
  EXPECT_TRUE(parse_mach_csv("mach,cd\n0.3,0.4\n").error().is<error::Core>());
  EXPECT_EQ(parse_mach_csv("").error(), AeroError::csv(0, "no rows"));
}

TEST(SplitFields, FieldsAndNumbers) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  };
  // Fields are trimmed, and empty trailing fields are dropped, though at least one field always
  // remains (`,,` gives one empty field). A leading empty field is kept. Quotes are removed, a
  // doubled quote inside quotes stands for one quote, and an unclosed quote runs to the end of the
  // line.
  const Case cases[] = {
      {"1.0,0.5,,", {"1.0", "0.5"}},
      {",,", {""}},
      {"", {""}},
      {"a, b ,c", {"a", "b", "c"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"1\"\"2\"", {"1\"2"}},
      {"\"1\"2", {"12"}},
      {"\"open", {"open"}},
      {"\"\"", {""}},
      {"\" 0.3 \",x", {"0.3", "x"}},
      {",a", {"", "a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_fields(c.line), c.fields) << c.line;

  // As single data fields: which read as numbers.
  struct Number {
    const char* field;
    bool number;
  };
  // Hex floats, embedded spaces and truncated words are not numbers; signed, exponent, infinity
  // and NaN spellings are.
  const Number numbers[] = {
      {"1e", false},    {".", false},       {"+", false},        {"0x1p3", false},
      {"1.5.2", false}, {"infinit", false}, {"1\u00A00", false}, {"1 0", false},
      {"+.5", true},    {"-INF", true},     {"Infinity", true},  {"NaN", true},
      {"1E+3", true},   {"5.", true},       {"-0", true},        {"1e-3", true},
  };
  for (const auto& n : numbers) {
    // A lone number is a data row that fails the column count; a lone non-number is a header.
    const auto result = parse_mach_csv(std::string("0,0\n") + n.field + "\n");
    ASSERT_FALSE(result.has_value());
    const bool not_numbers = result.error().to_string().find("not a row of numbers") != std::string::npos;
    EXPECT_EQ(not_numbers, !n.number) << n.field << ": " << result.error().to_string();
  }
}

TEST(DragTable, FromCsv) {
  // The power-off text is parsed first, so when both tables are bad, its error is the one
  // reported.
  const auto bad_both = DragTable::from_csv("0.1,x\n", std::string_view("0.1,0.2,0.3\n"));
  ASSERT_FALSE(bad_both.has_value());
  EXPECT_EQ(bad_both.error().to_string(), "CSV line 1: not a row of numbers: `0.1,x`");
  const auto bad_on = DragTable::from_csv(plain_text, std::string_view("0.1,0.2,0.3\n"));
  ASSERT_FALSE(bad_on.has_value());
  EXPECT_EQ(bad_on.error().to_string(), "CSV line 1: expected 2 columns, found 3");

  // A table from CSV starts with no reference diameter; the power-on table is optional.
  const auto both = DragTable::from_csv(plain_text, std::string_view("0,0.8\n2,0.9\n"));
  ASSERT_TRUE(both.has_value());
  EXPECT_FALSE(both->reference_diameter_m().has_value());
  EXPECT_EQ(both->power_off().knots(), (std::vector<double>{0.1, 0.9, 1.2}));
  ASSERT_TRUE(both->power_on().has_value());
  EXPECT_EQ(both->power_on()->knots(), (std::vector<double>{0, 2}));
  const auto off_only = DragTable::from_csv(plain_text);
  ASSERT_TRUE(off_only.has_value());
  EXPECT_FALSE(off_only->power_on().has_value());
}

TEST(DragTable, Lookup) {
  const auto both = DragTable::from_csv(plain_text, std::string_view("0,0.8\n2,0.9\n"));
  const auto off_only = DragTable::from_csv(plain_text);
  ASSERT_TRUE(both.has_value() && off_only.has_value());
  struct Case {
    const DragTable* table;
    bool thrusting;
    double mach;
    double value;
    Coverage coverage;
  };
  // Lookups are linear between knots. For example, Mach 0.5 lies halfway from 0.1 (0.5) to 0.9
  // (0.6), giving 0.55, and thrusting at 1.0 lies halfway from 0 (0.8) to 2 (0.9), giving 0.85.
  // Past either end the end value is held and flagged Below or Above. When there is no power-on
  // table, a thrusting lookup falls back to power-off.
  const Case cases[] = {
      {&*both, false, 0.05, 0.5, Coverage::Below},    {&*both, false, -0.0, 0.5, Coverage::Below},
      {&*both, false, 0.5, 0.55, Coverage::Inside},   {&*both, false, 1.2, 0.7, Coverage::Inside},
      {&*both, false, 3.0, 0.7, Coverage::Above},     {&*both, true, 1.0, 0.85, Coverage::Inside},
      {&*both, true, 2.5, 0.9, Coverage::Above},      {&*off_only, true, 0.05, 0.5, Coverage::Below},
      {&*off_only, true, 1.2, 0.7, Coverage::Inside},
  };
  for (const auto& c : cases) {
    const auto found = c.table->lookup(c.thrusting, c.mach);
    ASSERT_TRUE(found.has_value()) << c.mach;
    EXPECT_DOUBLE_EQ(found->value, c.value) << c.mach;
    EXPECT_EQ(found->coverage, c.coverage) << c.mach;
  }
  // Negative, NaN and infinite Mach are domain errors, while -0.0 is looked up like 0 (see above).
  for (const double mach : {-0.1, quiet_nan, inf, -inf}) {
    const auto found = both->lookup(false, mach);
    ASSERT_FALSE(found.has_value()) << mach;
    EXPECT_TRUE(found.error().is<error::Domain>());
    EXPECT_EQ(found.error().to_string(), AeroError::domain("Mach number", mach).to_string());
  }
}

TEST(DragTable, ReferenceDiameter) {
  const auto table = DragTable::from_csv(plain_text);
  ASSERT_TRUE(table.has_value());
  // `with_reference_diameter_m` returns a new table and leaves the source without a diameter. It
  // also works on a temporary copy.
  const auto scaled = table->with_reference_diameter_m(0.1);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->reference_diameter_m(), 0.1);
  EXPECT_EQ(scaled->power_off().knots(), table->power_off().knots());
  EXPECT_FALSE(table->reference_diameter_m().has_value());
  const auto moved = DragTable(*table).with_reference_diameter_m(0.05);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->reference_diameter_m(), 0.05);
  // The diameter has to be finite and strictly positive, so -0.0 is refused just as 0 is.
  for (const double d : {0.0, -0.0, -0.1, inf, quiet_nan}) {
    const auto refused = table->with_reference_diameter_m(d);
    ASSERT_FALSE(refused.has_value()) << d;
    EXPECT_EQ(refused.error().to_string(), AeroError::domain("drag table reference diameter", d).to_string());
  }
  EXPECT_EQ(table->with_reference_diameter_m(0).error().to_string(),
            "drag table reference diameter is outside its domain: 0");
}

}  // namespace
}  // namespace qel_aero::table
