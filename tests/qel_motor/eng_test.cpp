/*
 * Tests eng::parse, which reads .eng motor text into EngFile entries plus ParseWarnings tagged
 * with line and kind. Each entry holds its header fields, its comment lines and its time-thrust
 * points. An entry that fails is skipped with a warning as long as another entry survives. Only
 * when none survives does the first recorded error become the result. Parsing does not build
 * curves: EngEntry::thrust_curve passes the raw points to ThrustCurve's own checks. Fixture files
 * on disk cover real motors, refused real files and the catalog's curve texts.
 */
#include "qel_motor/eng.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "printers.hpp"

namespace qel_motor::eng {
namespace {

using text::ParseWarning;
using text::WarningKind;

std::string fixture(const std::string& name) {
  // The file is read in binary mode so CR LF endings and a byte-order mark reach the parser
  // unchanged. A file that cannot be opened records a failure and yields an empty string.
  std::ifstream in(std::string(QEL_FIXTURES_DIR) + "/motors/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return ss.str();
}

const std::string ambiguous =
    " is ambiguous: the RASP spec means an ejection charge with no delay, but files mostly mean plugged";

TEST(Eng, Failures) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Each error names the line it comes from. Reading failures (text that is not a number,
  // including inf and nan) are worded differently from domain failures (zero or negative sizes and
  // masses). The offending value is quoted as written, so -0 stays -0.
  const Case cases[] = {
      {"; only a comment\n\n;\n", ".eng line 1: no motor entries"},
      {"", ".eng line 1: no motor entries"},
      {"\n\n0 0\n",
       ".eng line 3: a header needs 7 fields (name, diameter, length, delays, propellant mass, total "
       "mass, manufacturer); found 2"},
      {"H1 29 124 6 0.1 0.2 AT\n", ".eng line 1: the entry \"H1\" has no points"},
      {"H1 29 124 6 0.1 0.2 AT\n0 0\n1 2 3 4 5 6 7\n",
       ".eng line 3: expected `time thrust` or a header, found \"1 2 3 4 5 6 7\""},
      {"H1 29 124 6 0.1 0.2 AT\n0 0\n1 2 3\n",
       ".eng line 3: expected `time thrust` or a header, found \"1 2 3\""},
      {"H1 29 124 6 0.1 0.2 AT\n1 1\n0.5 2\n", ".eng line 3: time 0.5 s is before the previous point's 1 s"},
      {"H1 29 124 6 0.1 0.2 AT\n-0.5 2\n", ".eng line 2: negative time -0.5"},
      {"H1 29 124 6 0.1 0.2 AT\n0.5 x\n", ".eng line 2: can't read the thrust \"x\""},
      {"H1 29 124 6 0.1 0.2 AT\ninf 1\n", ".eng line 2: can't read the time \"inf\""},
      {"H1 0 124 6 0.1 0.2 AT\n", ".eng line 1: diameter (mm) is outside its domain: 0"},
      {"H1 -0 124 6 0.1 0.2 AT\n", ".eng line 1: diameter (mm) is outside its domain: -0"},
      {"H1 29 0 6 0.1 0.2 AT\n", ".eng line 1: length (mm) is outside its domain: 0"},
      {"H1 29 124 6 -0.1 0.2 AT\n", ".eng line 1: propellant mass (kg) is outside its domain: -0.1"},
      {"H1 29 124 6 0.1 -1 AT\n", ".eng line 1: total mass (kg) is outside its domain: -1"},
      {"H1 29mm 1x 6 0.1 0.2 AT\n", ".eng line 1: can't read the diameter \"29mm\""},
      {"H1 29 124 6 nan 0.2 AT\n", ".eng line 1: can't read the propellant mass \"nan\""},
      // The first recorded error wins when nothing survives.
      {"X 1\n;\nH1 29 124 6 0.1 0.2 AT\n",
       ".eng line 1: a header needs 7 fields (name, diameter, length, delays, propellant mass, total "
       "mass, manufacturer); found 2"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.error) << c.text;
  }
}

TEST(Eng, ByteOrderMarkAndLineEndsReadAlike) {
  // The same text is turned into CR LF and bare CR copies, with and without a leading byte-order
  // mark. Every copy must give the same entries and warnings, line numbers included.
  const std::string lf =
      ";c1\nH1 29 124 6-8 0.1 0.2 AT\n0 0\n1 5\n;\nbad\n;\nH2 29 124 P 0.1 0.2 AT\n0.5 1\n";
  std::string crlf;
  std::string cr;
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  auto base = parse(lf);
  ASSERT_TRUE(base.has_value());
  for (const std::string& variant : {"\xEF\xBB\xBF" + crlf, cr, "\xEF\xBB\xBF" + lf}) {
    auto r = parse(variant);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->value, base->value);
    EXPECT_EQ(r->warnings, base->warnings);
  }
  // Line numbers count text lines whatever the line ending, so a CR LF or CR file points at the
  // same lines as the LF one.
  ASSERT_EQ(base->warnings.size(), 3u);
  EXPECT_EQ(base->warnings[0].line, 2u);  // H1 ends at 5 N
  EXPECT_EQ(base->warnings[1].line, 6u);  // "bad" read as a header
  EXPECT_EQ(base->warnings[2].line, 8u);  // H2 ends at 1 N
}

TEST(Eng, EntriesCommentsAndWarnings) {
  // One file runs through most warning paths. The trailing numbers give each line's number for the
  // expectations below.
  const std::string text =
      "; first\n"                                  // 1
      ";\n"                                        // 2: empty comment adds nothing
      "; Written by QEL Sim 0.1.0 motor export\n"  // 3: a stamp adds nothing
      ";  two blanks\n"                            // 4
      "G80 29 124 0,7 0.2 0.1 AT x y\n"            // 5: nine fields
      "0 0\n"                                      // 6
      "0.5 -3\n"                                   // 7
      "0.5 10\n"                                   // 8: equal time kept
      "1 4\n"                                      // 9: does not end at zero
      "H2 38 200 P 0.1 0.2 CTI\n"                  // 10: header without a comment line
      "0.1 5\n"                                    // 11
      "1 0\n"                                      // 12
      "; after\n"                                  // 13
      "X 1 2 3 4 5 6\n"                            // 14: seven fields, one not a number
      "0 1\n"                                      // 15
      "0 x\n"                                      // 16: fails X
      "H3 1 1 1 1 1 1\n"                           // 17: ignored while skipping
      ";tail one\n"                                // 18
      "; tail two\n";                              // 19
  auto r = parse(text);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  const EngFile& file = r->value;
  ASSERT_EQ(file.entries.size(), 2u);
  const EngEntry& g = file.entries[0];
  EXPECT_EQ(g.name, "G80");
  EXPECT_EQ(g.diameter_mm, 29.0);
  EXPECT_EQ(g.length_mm, 124.0);
  EXPECT_EQ(g.delays, "0,7");
  EXPECT_EQ(g.propellant_mass_kg, 0.2);
  EXPECT_EQ(g.total_mass_kg, 0.1);
  // The manufacturer takes the rest of the header from the seventh field on, so the extra fields x
  // and y land in it.
  EXPECT_EQ(g.manufacturer, "AT x y");
  // Comment text keeps everything after the semicolon, leading blanks included. Comments before a
  // header go to that entry, and comments after the last entry go to the file.
  EXPECT_EQ(g.comments, (std::vector<std::string>{" first", "  two blanks"}));
  // Points are stored as read. An equal time and a negative thrust do not stop parsing; they are
  // judged later by thrust_curve.
  EXPECT_EQ(g.points, (std::vector<std::pair<double, double>>{{0, 0}, {0.5, -3}, {0.5, 10}, {1, 4}}));
  const EngEntry& h = file.entries[1];
  EXPECT_EQ(h.name, "H2");
  EXPECT_TRUE(h.comments.empty());
  EXPECT_EQ(file.comments, (std::vector<std::string>{"tail one", " tail two"}));

  const std::vector<ParseWarning> expected{
      {"the header has 9 fields; fields 7 onward are read as the manufacturer", 5, WarningKind::doubtful},
      {"G80: propellant mass 0.2 kg is not below the total mass 0.1 kg", 5, WarningKind::doubtful},
      {"G80: delay 0 in \"0,7\"" + ambiguous, 5, WarningKind::doubtful},
      {"G80: the curve ends at 4 N, not zero", 5, WarningKind::doubtful},
      {"G80: the curve has negative thrust", 5, WarningKind::doubtful},
      {"a new header with no comment line before it", 10, WarningKind::doubtful},
      {"entry skipped: .eng line 16: can't read the thrust \"x\"", 16, WarningKind::skipped},
  };
  EXPECT_EQ(r->warnings, expected);
  // Curves come from the points through the curve's own checks.
  EXPECT_EQ(g.thrust_curve().error().to_string(), "thrust-curve thrust (N) is outside its domain: -3");
  auto hc = h.thrust_curve();
  ASSERT_TRUE(hc.has_value());
  EXPECT_EQ(hc->size(), 3u);  // (0, 0) put in front
}

TEST(Eng, SkippedWarningsFollowOthersOfTheirLine) {
  // A data line before any header fails as a header; a later good entry keeps the file.
  const std::string text = "1 2\n;\nA 1 1 P 0 1 M\n1 1\n";
  auto r = parse(text);
  ASSERT_TRUE(r.has_value());
  const std::vector<ParseWarning> expected{
      {"entry skipped: .eng line 1: a header needs 7 fields (name, diameter, length, delays, "
       "propellant mass, total mass, manufacturer); found 2",
       1, WarningKind::skipped},
      {"A: the curve ends at 1 N, not zero", 3, WarningKind::doubtful},
  };
  EXPECT_EQ(r->warnings, expected);
  // Propellant mass 0 raises no warning and no error, unlike a zero diameter or length.
  EXPECT_EQ(r->value.entries[0].propellant_mass_kg, 0.0);  // propellant mass 0 is accepted

  // Same line: the header's own warning first, then the skip of a failing later entry.
  auto same = parse("A 1 1 P 0 1 M\n0 1\n1 0\nB 1 1 P 0 1 M N\n");
  ASSERT_TRUE(same.has_value());
  ASSERT_EQ(same->warnings.size(), 3u);
  EXPECT_EQ(same->warnings[0].message, "a new header with no comment line before it");
  EXPECT_EQ(same->warnings[1].message,
            "the header has 8 fields; fields 7 onward are read as the manufacturer");
  EXPECT_EQ(same->warnings[2].message, "entry skipped: .eng line 4: the entry \"B\" has no points");
  EXPECT_EQ(same->warnings[2].line, 4u);
}

// Each real file must give exactly one entry with the expected header fields and point count. Its
// curve's total impulse must be within 0.1% of the expected figure.
TEST(Eng, RealFiles) {
  struct Case {
    std::string file;
    std::string name;
    double diameter_mm, length_mm, propellant_kg, total_kg;
    std::string manufacturer;
    std::size_t points;
    double impulse_ns;  // from the file name where it carries one, else the curve's own sum
  };
  const Case cases[] = {
      {"AMW_1791K710-P.eng", "K710-BB", 54, 491, 0.902, 1.812, "AMW/ProX", 16, 1791},
      {"AeroTech_K828FJ.eng", "K828FJ", 54, 579, 1.45, 2.255, "AT", 27, 2072.1023},
      {"AeroTech_M750W.eng", "M750W", 98, 732, 5.3, 8.776, "AT", 19, 9255.91},
      {"Cesaroni_1281K360-13A.eng", "1281-K360-WH-13A", 54, 236, 0.747, 1.232, "CTI", 11, 1281},
      {"Cesaroni_4895L1395-P.eng", "L1395-BS", 75, 621, 2.475, 4.323, "CTI", 13, 4895},
      {"Cesaroni_7579M1520-P.eng", "M1520-BS", 98, 548, 3.737, 6.718, "CTI", 11, 7579},
      {"Cesaroni_M1670.eng", "M1670-BS", 75, 757, 3.101, 5.231, "CTI", 15, 6026.35},
      {"Loki_K830-SF.eng", "K830-SF", 54, 726, 1.4, 2.4, "Loki", 7, 2446.07149},
  };
  for (const auto& c : cases) {
    auto r = parse(fixture(c.file));
    ASSERT_TRUE(r.has_value()) << c.file << ": " << r.error().to_string();
    ASSERT_EQ(r->value.entries.size(), 1u) << c.file;
    const EngEntry& e = r->value.entries[0];
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.diameter_mm, c.diameter_mm) << c.file;
    EXPECT_EQ(e.length_mm, c.length_mm) << c.file;
    EXPECT_EQ(e.propellant_mass_kg, c.propellant_kg) << c.file;
    EXPECT_EQ(e.total_mass_kg, c.total_kg) << c.file;
    EXPECT_EQ(e.manufacturer, c.manufacturer) << c.file;
    EXPECT_EQ(e.points.size(), c.points) << c.file;
    auto curve = e.thrust_curve();
    ASSERT_TRUE(curve.has_value()) << c.file;
    EXPECT_NEAR(curve->total_impulse_ns(), c.impulse_ns, c.impulse_ns * 0.001) << c.file;
  }
  auto m750 = parse(fixture("AeroTech_M750W.eng"));
  // Comment lines keep their inner spacing. This file's last point brings thrust to zero at 16 s.
  EXPECT_EQ(m750->value.entries[0].comments,
            (std::vector<std::string>{"98-10240 case", "  Greg Gardner - 10/25/07"}));
  EXPECT_EQ(m750->value.entries[0].points.back(), (std::pair<double, double>{16.0, 0.0}));
}

TEST(Eng, RealFilesRefused) {
  // A byte-order mark and no header: the first data line is read as a header.
  auto m1101 = parse(fixture("Cesaroni_M1101.eng"));
  ASSERT_FALSE(m1101.has_value());
  // With no entry surviving, the header error is returned outright rather than as a skipped
  // warning.
  EXPECT_EQ(m1101.error().to_string(),
            ".eng line 1: a header needs 7 fields (name, diameter, length, delays, propellant mass, "
            "total mass, manufacturer); found 2");
  // A comment after the last point makes a six-field line.
  auto shifted = parse(fixture("Cesaroni_M1670_shifted.eng"));
  ASSERT_FALSE(shifted.has_value());
  EXPECT_EQ(shifted.error().to_string(),
            ".eng line 16: expected `time thrust` or a header, found \"4.0 0; this is a comment\"");
}

TEST(Eng, CatalogCurveTextsEachHoldOneMotor) {
  // The catalog's RASP curve texts (CR LF, no final line break), checked into data/.
  const std::string dir = std::string(QEL_FIXTURES_DIR) + "/../../data/motor-curves/";
  std::size_t read = 0;
  // Every .eng file in the directory must hold one motor whose curve is accepted. The final count
  // makes a directory with fewer files fail instead of passing with less checked.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".eng") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto r = parse(ss.str());
    ASSERT_TRUE(r.has_value()) << entry.path();
    ASSERT_EQ(r->value.entries.size(), 1u) << entry.path();
    EXPECT_TRUE(r->value.entries[0].thrust_curve().has_value()) << entry.path();
    ++read;
  }
  EXPECT_EQ(read, 29u);
}

}  // namespace
}  // namespace qel_motor::eng
