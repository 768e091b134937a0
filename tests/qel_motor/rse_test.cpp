#include "qel_motor/rse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "printers.hpp"
#include "qel_motor/rse/internal.hpp"
#include "support/utf16.hpp"

namespace qel_motor::rse {
namespace {

using text::ParseWarning;
using text::WarningKind;
using namespace std::string_literals;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// An engine element with the given attributes and data children, on one line each.
std::string engine(const std::string& attributes, const std::string& data = R"(<eng-data t="0" f="10"/>
<eng-data t="1" f="0"/>)") {
  return "<engine " + attributes + ">\n<data>\n" + data + "\n</data>\n</engine>";
}

const std::string basic = R"(code="E1" mfg="AT" dia="24" len="70" initWt="50" propWt="20")";

std::string document(const std::string& body) {
  return "<engine-database>\n" + body + "\n</engine-database>\n";
}

std::string nested(int levels) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return open + close;
}

TEST(Rse, DocumentFailures) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"\n" + nested(33), ".rse line 2: elements nested more than 32 deep"},
      {"<r>\n" + nested(32) + "</r>", ".rse line 2: elements nested more than 32 deep"},
      {"<r>\n<!-- <a><a> -->\n" + nested(31) + "\n<b x='>'\n></b></r>", ".rse line 1: no <engine> elements"},
      {"<r><a></r>", ".rse line 1: not well-formed XML: mismatched tag"},
      {"<r>\n\n<a", ".rse line 3: not well-formed XML: unclosed token"},
      {"not xml", ".rse line 1: not well-formed XML: syntax error"},
      {"", ".rse line 1: not well-formed XML: no element found"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x \"y\">]>\n<r>&x;</r>",
       ".rse line 2: not well-formed XML: a document type declaration is not allowed"},
      {"<r>&lol;</r>", ".rse line 1: not well-formed XML: undefined entity"},
      {"<r/>", ".rse line 1: no <engine> elements"},
      {document(engine(R"(mfg="AT")")), ".rse line 2: missing the `code` attribute"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.error) << c.text;
  }
  // 32 levels read, and a self-closing element at level 33 is not counted.
  // <r>, 29 levels, then <engine> and <data> make 32; the points are self-closing.
  const std::string deep = "<r>\n" + nested(29).insert(29 * 3, "<b/>" + engine(basic)) + "</r>";
  auto r = parse(deep);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->value.engines.size(), 1u);
}

// Elements, attributes ("=" outside quotes), comments and processing instructions count, the XML
// declaration does not; a text at the limit reads, and one node more of any kind fails before
// the XML reader runs, at the line of the node that passes the limit.
TEST(Rse, NodeLimit) {
  // The root, the engine with its six attributes, <data>, and two points of three nodes: 15.
  const std::string head = "<?xml version=\"1.0\"?>\n<engine-database>\n" + engine(basic) + "\n";
  const std::uint64_t fill = node_limit - 15 - 1;  // all but the last element
  ASSERT_EQ(fill % 5, 0u);
  const std::string group = "<x a='=' b=\"2\"/><!-- c --><?p x?>";  // 5 nodes
  std::string groups;
  groups.reserve(fill / 5 * group.size());
  for (std::uint64_t i = 0; i < fill / 5; ++i) groups += group;
  const std::string before_last = head + groups + "\n";
  const std::size_t last_line =
      static_cast<std::size_t>(std::count(before_last.begin(), before_last.end(), '\n')) + 1;
  const std::string tail = "</engine-database>\n";

  auto read = parse(before_last + "<x/>\n" + tail);
  ASSERT_TRUE(read.has_value()) << read.error().to_string();
  EXPECT_EQ(read->value.engines.size(), 1u);
  EXPECT_TRUE(read->warnings.empty());

  const auto refused = [](std::size_t line) {
    return ".rse line " + std::to_string(line) +
           ": more than 1048576 XML nodes (elements, attributes, comments and processing instructions)";
  };
  struct Case {
    std::string last;
    std::size_t line;
  };
  const Case cases[] = {
      {"<x c='1'/>\n", last_line},       {"<x/>\n<y/>", last_line + 1},  {"<x/>\n<y></y>", last_line + 1},
      {"<x/>\n<!-- -->", last_line + 1}, {"<x/>\n<?p?>", last_line + 1},
  };
  for (const auto& c : cases) {
    auto r = parse(before_last + c.last + tail);
    ASSERT_FALSE(r.has_value()) << c.last;
    EXPECT_EQ(r.error().to_string(), refused(c.line)) << c.last;
  }
}

TEST(Rse, EngineFailures) {
  struct Case {
    std::string engine;
    std::string error;
  };
  const Case cases[] = {
      {engine(R"(code="E1" mfg="AT" len="70" initWt="50" propWt="20")"),
       ".rse line 2: missing the `dia` attribute"},
      {engine(R"(code="E1" mfg="AT" dia="24mm" len="70" initWt="50" propWt="20")"),
       ".rse line 2: can't read `dia` from \"24mm\""},
      {engine(R"(code="E1" mfg="AT" dia="0" len="-1" initWt="50" propWt="20")"),
       ".rse line 2: diameter (mm) is outside its domain: 0"},
      {engine(R"(code="E1" mfg="AT" dia="24" len="-1" initWt="50" propWt="20")"),
       ".rse line 2: length (mm) is outside its domain: -1"},
      {engine(R"(code="E1" mfg="AT" dia="24" len="70" propWt="20")"),
       ".rse line 2: missing the `initWt` attribute"},
      {engine(R"(code="E1" mfg="AT" dia="24" len="70" initMass="50")"),
       ".rse line 2: missing the `propWt` attribute"},
      {engine(R"(code="E1" mfg="AT" dia="24" len="70" initWt="-1" propWt="-2")"),
       ".rse line 2: negative `initWt` -1"},
      {engine(R"(code="E1" mfg="AT" dia="24" len="70" initWt="1" propWt="-2")"),
       ".rse line 2: negative `propWt` -2"},
      {engine(basic + R"( Itot="x")"), ".rse line 2: can't read `Itot` from \"x\""},
      {"<engine " + basic + "/>", ".rse line 2: engine \"E1\" has no <data>"},
      {engine(basic, R"(<eng-data t="0" f="10"/>)"), ".rse line 3: engine \"E1\" needs at least two points"},
      {engine(basic, "<eng-data f=\"10\"/>\n<eng-data t=\"1\" f=\"0\"/>"),
       ".rse line 4: missing the `t` attribute"},
      {engine(basic, "<eng-data t=\"0\"/>"), ".rse line 4: missing the `f` attribute"},
      {engine(basic, "<eng-data t=\"-1\" f=\"1\"/>"), ".rse line 4: negative time -1"},
      {engine(basic, "<eng-data t=\"1\" f=\"1\"/>\n<eng-data t=\"0.5\" f=\"1\"/>"),
       ".rse line 5: time 0.5 s is before the previous point's 1 s"},
      {engine(basic, "<eng-data t=\"0\" f=\"1\" m=\"?\"/>"), ".rse line 4: can't read `m` from \"?\""},
  };
  for (const auto& c : cases) {
    auto r = parse(document(c.engine));
    ASSERT_FALSE(r.has_value()) << c.engine;
    EXPECT_EQ(r.error().to_string(), c.error) << c.engine;
  }
}

TEST(Rse, AttributesAndWarnings) {
  const std::string text = document(
      engine(
          R"(CODE="E2" dia="24" len="70" initMass="10" propWt="20" tDiv="1" TSTEP="2" cgFix="3" colour="red" )"
          R"(auto-calc-mass="true" auto-calc-cg="1" delays="0,x" Type=" HYBRID " Itot="10.2" peakThrust="10")",
          "<eng-data t=\"0\" f=\"10\" m=\"1\" cg=\"2\"/>\n<point t=\"1\" f=\"1\" "
          "cg=\"3\"/>\n<bad/>\n<eng-data t=\"1\" f=\"1\" cg=\"4\"/>") +
      "\n" +
      engine(R"(code="E3" mfg="X" dia="1" len="1" initWt="0" propWt="5")",
             "<eng-data t=\"0\" f=\"1\"/>\n<eng-data t=\"1\" f=\"-1\"/>"));
  auto r = parse(text);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  ASSERT_EQ(r->value.engines.size(), 2u);
  const RseEngine& e = r->value.engines[0];
  EXPECT_EQ(e.code, "E2");
  EXPECT_EQ(e.manufacturer, "");
  EXPECT_EQ(e.loaded_mass_g, 10.0);
  EXPECT_EQ(e.propellant_mass_g, 20.0);
  EXPECT_EQ(e.auto_calc_mass, std::nullopt);
  EXPECT_EQ(e.auto_calc_cg, true);
  EXPECT_EQ(e.motor_type, " HYBRID ");
  EXPECT_EQ(e.points, (std::vector<RsePoint>{
                          {0, 10, std::nullopt, 2}, {1, 1, std::nullopt, 3}, {1, 1, std::nullopt, 4}}));
  // Engine E3: loaded mass 0 gives no mass warning; negative thrust stops the comparisons.
  EXPECT_EQ(r->value.engines[1].loaded_mass_g, 0.0);

  const std::vector<ParseWarning> expected{
      {"unknown <engine> attribute `colour` ignored", 2, WarningKind::ignored},
      {"engine \"E2\" has no `mfg`; read as empty", 2, WarningKind::doubtful},
      {"engine \"E2\": propellant mass 20 g is not below the loaded mass 10 g", 2, WarningKind::doubtful},
      {"`auto-calc-mass` is \"true\", not 0 or 1; ignored", 2, WarningKind::ignored},
      {"engine \"E2\": delay 0 in \"0,x\" is ambiguous: the RASP spec means an ejection charge with no "
       "delay, "
       "but files mostly mean plugged",
       2, WarningKind::doubtful},
      {"engine \"E2\": unreadable delay \"x\" in \"0,x\" ignored", 2, WarningKind::ignored},
      {"engine \"E2\": a hybrid motor: QEL Sim models solid motors only, and a `SolidMotor` built from this "
       "curve "
       "would be wrong",
       2, WarningKind::doubtful},
      {"engine \"E2\": the curve ends at 1 N, not zero", 2, WarningKind::doubtful},
      {"engine \"E2\": `Itot` 10.2 differs from the curve's 5.5 by more than 1%", 2, WarningKind::doubtful},
      {"engine \"E2\" gives `m` on only some points; all dropped", 3, WarningKind::ignored},
      {"unknown element <bad> in <data> ignored", 6, WarningKind::ignored},
      {"engine \"E3\": the curve ends at -1 N, not zero", 10, WarningKind::doubtful},
      {"engine \"E3\": the curve has negative thrust", 10, WarningKind::doubtful},
  };
  EXPECT_EQ(r->warnings, expected);
}

TEST(Rse, HybridByType) {
  const struct {
    std::optional<std::string> type;
    bool hybrid;
  } cases[] = {
      {std::nullopt, false},
      {"hybrid", true},
      {"HyBrId", true},
      {" \thybrid\n", true},
      {"\xe2\x80\x83hybrid", true},
      {"hybrids", false},
      {"hy brid", false},
      {"single-use", false},
      {"", false},
  };
  for (const auto& c : cases) {
    RseEngine engine;
    engine.motor_type = c.type;
    EXPECT_EQ(engine.is_hybrid(), c.hybrid) << c.type.value_or("(none)");
  }
}

TEST(Rse, ImpulseWithinOnePercent) {
  // The curve's impulse is 5 N·s: 5.05 is exactly 1 % away, 5.0501 just beyond.
  for (const auto& [itot, warned] :
       {std::pair{"5.05", false}, std::pair{"4.95", false}, std::pair{"5.0501", true}}) {
    auto r = parse(document(engine(basic + " Itot=\"" + itot + "\"")));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->warnings.size(), warned ? 1u : 0u) << itot;
  }
}

TEST(Rse, ChildrenNestingAndSkippedEngines) {
  const std::string text =
      "<db>\n" +                                                                              // 1
      engine(R"(CODE="upper" code="E0" mfg="AT" dia="24" len="70" initWt="50" propWt="20")",  // 2..
             "<eng-data t=\"0\" f=\"1\"/>\n<eng-data t=\"1\" f=\"0\"/>") +                    // ..7
      "\n<engine " +
      basic +
      ">\n<comments>a<b>b</b><![CDATA[c]]></comments>\n<data>\n"             // 8, 9, 10
      "<eng-data t=\"0\" f=\"1\"/>\n<eng-data t=\"1\" f=\"0\"/>\n</data>\n"  // 11, 12, 13
      "<comments>second</comments>\n<data><point t=\"0\" f=\"2\"/><point t=\"2\" f=\"0\"/></data>\n"  // 14,
                                                                                                      // 15
      "<x/>\n<engine code=\"inner\"/>\n</engine>\n"                                     // 16, 17, 18
      "<engine code=\"E9\" mfg=\"M\" dia=\"1\" len=\"1\" initWt=\"2\" propWt=\"1\">\n"  // 19
      "<data><eng-data t=\"0\" f=\"1\"/></data>\n</engine>\n</db>";                     // 20
  auto r = parse(text);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  ASSERT_EQ(r->value.engines.size(), 2u);
  // The exact name wins over a name in other letter case, wherever it stands.
  EXPECT_EQ(r->value.engines[0].code, "E0");
  const RseEngine& e = r->value.engines[1];
  EXPECT_EQ(e.comments, "second");
  EXPECT_EQ(e.points,
            (std::vector<RsePoint>{{0, 2, std::nullopt, std::nullopt}, {2, 0, std::nullopt, std::nullopt}}));
  const std::vector<ParseWarning> expected{
      {"engine \"E1\" has more than one <comments>; the last is read", 14, WarningKind::ignored},
      {"engine \"E1\" has more than one <data>; the last is read", 15, WarningKind::ignored},
      {"unknown element <x> in an engine ignored", 16, WarningKind::ignored},
      {"unknown element <engine> in an engine ignored", 17, WarningKind::ignored},
      {"an <engine> inside another engine is ignored", 17, WarningKind::ignored},
      {"engine skipped: .rse line 20: engine \"E9\" needs at least two points", 20, WarningKind::skipped},
  };
  EXPECT_EQ(r->warnings, expected);
}

// Whether an engine lies inside another is carried down the tree as it is built: at any depth
// below an engine, and never past the engine's end.
TEST(Rse, EngineInsideAnotherAtAnyDepth) {
  const auto one_line = [](const std::string& code, const std::string& inside = "") {
    return "<engine code=\"" + code + R"(" mfg="AT" dia="24" len="70" initWt="50" propWt="20"><data>)" +
           R"(<eng-data t="0" f="1"/><eng-data t="1" f="0"/></data>)" + inside + "</engine>";
  };
  const std::string text =
      "<db>\n" +  // 1
      one_line("E1", "<x><y>\n" + one_line("deep", "\n" + one_line("deeper")) + "\n</y></x>") +
      "\n" +                               // 2 to 5
      "<x>" + one_line("E2") + "</x>\n" +  // 6
      one_line("E3") + "\n</db>";          // 7
  auto r = parse(text);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  std::vector<std::string> codes;
  for (const auto& e : r->value.engines) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"E1", "E2", "E3"}));
  const std::vector<ParseWarning> expected{
      {"unknown element <x> in an engine ignored", 2, WarningKind::ignored},
      {"an <engine> inside another engine is ignored", 3, WarningKind::ignored},
      {"an <engine> inside another engine is ignored", 4, WarningKind::ignored},
  };
  EXPECT_EQ(r->warnings, expected);
}

TEST(Rse, RepeatedChildrenWarnAFewTimes) {
  // Each warning quotes the code: a long code with many repeated children must not give a
  // warning per child. Ten are given for each element; the last of each is still read.
  const std::string code(300, 'c');
  std::string children;
  for (int i = 0; i < 3000; ++i) children += "<comments>" + std::to_string(i) + "</comments><data/>\n";
  const std::string text =
      document("<engine code=\"" + code + R"(" mfg="AT" dia="24" len="70" initWt="50" propWt="20">)" + "\n" +
               children + R"(<data><eng-data t="0" f="1"/><eng-data t="1" f="0"/></data></engine>)");
  auto r = parse(text);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->value.engines[0].comments, "2999");
  EXPECT_EQ(r->value.engines[0].points.size(), 2u);
  ASSERT_EQ(r->warnings.size(), 20u);
  const std::string prefix = "engine \"" + code + "\" has more than one <";
  // Line 3 holds the first of each; lines 4 to 13 the first ten repeats.
  for (std::size_t i = 0; i < 20; ++i) {
    const ParseWarning expected{prefix + (i % 2 == 0 ? "comments" : "data") + ">; the last is read",
                                4 + i / 2, WarningKind::ignored};
    EXPECT_TRUE(r->warnings[i] == expected) << i << ": line " << r->warnings[i].line;
  }
}

TEST(Rse, CommentsGatherAllText) {
  auto r = parse(document("<engine " + basic +
                          ">\n<comments>a<b>b</b><![CDATA[c<]]>&amp;</comments>\n<data>\n"
                          "<eng-data t=\"0\" f=\"1\"/><eng-data t=\"1\" f=\"0\"/></data></engine>"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value.engines[0].comments, "abc<&");
}

TEST(Rse, ByteOrderMarkAndCarriageReturns) {
  const std::string plain = document(engine(basic + R"( delays="x")"));
  std::string crlf;
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto a = parse(plain);
  auto b = parse("\xEF\xBB\xBF" + crlf);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->value, b->value);
  EXPECT_EQ(a->warnings, b->warnings);
  // Only LF ends a line: lone CRs keep everything on line 1.
  std::string cr;
  for (char c : plain) cr += c == '\n' ? '\r' : c;
  auto c = parse(cr);
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(c->warnings.size(), 1u);
  EXPECT_EQ(c->warnings[0].line, 1u);
}

TEST(Rse, RealFile) {
  auto r = parse(read_file(std::string(QEL_FIXTURES_DIR) + "/motors/rse_motor_example_file.rse"));
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_TRUE(r->warnings.empty());
  ASSERT_EQ(r->value.engines.size(), 1u);
  const RseEngine& e = r->value.engines[0];
  EXPECT_EQ(e.code, "E18");
  EXPECT_EQ(e.manufacturer, "Aerotech");
  EXPECT_EQ(e.diameter_mm, 24.0);
  EXPECT_EQ(e.length_mm, 70.0);
  EXPECT_EQ(e.loaded_mass_g, 57.0);
  EXPECT_EQ(e.propellant_mass_g, 20.7);
  EXPECT_EQ(e.motor_type, "reloadable");
  EXPECT_EQ(e.delays, "4,8");
  EXPECT_EQ(e.auto_calc_mass, true);
  EXPECT_EQ(e.total_impulse, 39.78);
  EXPECT_EQ(e.peak_thrust, 31.0);
  EXPECT_EQ(e.isp, 195.96);
  ASSERT_EQ(e.points.size(), 8u);
  EXPECT_EQ(e.points[1], (RsePoint{0.04, 31.0, 20.3774, 35.0}));
  auto curve = e.thrust_curve();
  ASSERT_TRUE(curve.has_value());
  EXPECT_NEAR(curve->total_impulse_ns(), 39.78, 1e-9);
  EXPECT_EQ(curve->peak_thrust_n(), 31.0);
}

TEST(Rse, CatalogCurveTextsEachHoldOneMotor) {
  const std::string dir = std::string(QEL_FIXTURES_DIR) + "/../../data/motor-curves/";
  std::size_t read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".rse") continue;
    auto r = parse(read_file(entry.path()));
    ASSERT_TRUE(r.has_value()) << entry.path();
    ASSERT_EQ(r->value.engines.size(), 1u) << entry.path();
    EXPECT_TRUE(r->value.engines[0].thrust_curve().has_value()) << entry.path();
    ++read;
  }
  EXPECT_EQ(read, 3u);
}

TEST(Rse, Lines) {
  // Lines start at 0, 2, 5 and 9: only LF ends one, and an offset past the end is on the last.
  const Lines lines = Lines::of("a\nb\r\nc\rd\n");
  const std::size_t expected[] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 4};
  for (std::size_t offset = 0; offset < std::size(expected); ++offset) {
    EXPECT_EQ(lines.line_of(offset), expected[offset]) << offset;
  }
  EXPECT_EQ(lines.line_of(100), 4u);
  EXPECT_EQ(Lines::of("").line_of(0), 1u);
}

// Lines are counted block by block: every offset of a text of a few blocks, line feeds on and
// beside the blocks' edges among them, is on the line a plain count gives.
TEST(Rse, LinesAcrossBlocks) {
  std::string text(3 * 4096 + 100, 'x');
  for (std::size_t i = 0; i < text.size(); i += 37) text[i] = '\n';
  for (std::size_t i : {1023, 1024, 2047, 2048, 2049, 4095, 4096, 8191, 8192, 8193, 12287}) text[i] = '\n';
  // A stretch of line feeds only, and one without any.
  std::fill(text.begin() + 5000, text.begin() + 7500, '\n');
  std::fill(text.begin() + 9000, text.begin() + 11500, 'y');
  const Lines lines = Lines::of(text);
  std::size_t line = 1;
  std::size_t wrong = 0;
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    if (lines.line_of(offset) != line && wrong++ == 0)
      ADD_FAILURE() << "offset " << offset << ": " << lines.line_of(offset) << ", not " << line;
    if (offset < text.size() && text[offset] == '\n') ++line;
  }
  EXPECT_EQ(wrong, 0u);
}

// expat reads a text beginning with a UTF-16 byte-order mark, or with a zero byte among its first
// two, as UTF-16 whatever it is told, past the byte scan's view of the text: such a text is
// refused before expat runs, and a NUL anywhere is refused at its line. The same texts in UTF-8
// read as before, and the scan refuses them at its limits.
TEST(Rse, RefusesTextsExpatWouldReadAsUtf16) {
  namespace u = support::utf16;
  const std::u16string flat = u::in_quote_named(u::repeated(u"<b/>", 300));
  const std::u16string deep =
      u::in_quote_named(u::repeated(u"<a>", 40) + u::repeated(u"<engine/>", 40) + u::repeated(u"</a>", 40));
  const std::string utf16 =
      ".rse line 1: not well-formed XML: a text saved as UTF-16; the text must be UTF-8";
  const std::string mark =
      ".rse line 1: not well-formed XML: a UTF-16 byte-order mark; the text must be UTF-8";
  const Limits lowered{200, nesting_limit, true};
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"many elements, UTF-16LE", u::le(flat), utf16},
      {"deep, UTF-16LE", u::le(deep), utf16},
      {"many elements, UTF-16BE", u::be(flat), utf16},
      {"UTF-16LE after white space", u::le(u"\r\n " + flat), utf16},
      {"a byte-order mark, UTF-16LE", "\xFF\xFE" + u::le(flat), mark},
      {"a byte-order mark, UTF-16BE", "\xFE\xFF" + u::be(flat), mark},
      {"a NUL on line 3", document("<a/>\n<b>\0</b>"s),
       ".rse line 3: not well-formed XML: a NUL byte, which XML does not allow"},
      {"many elements, UTF-8", u::utf8(flat),
       ".rse line 1: more than 200 XML nodes (elements, attributes, comments and processing instructions)"},
      {"deep, UTF-8", u::utf8(deep), ".rse line 1: elements nested more than 32 deep"},
  };
  for (const Case& c : cases) {
    auto r = parse_within(c.text, lowered);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().to_string(), c.error) << c.name;
  }
  // Within the limits the UTF-8 text reads as it always has.
  auto r = parse(u::utf8(flat));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), ".rse line 1: no <engine> elements");
}

// An engine of `points` points, one to a line, as RockSim writes them.
std::string engine_of(int points) {
  std::string data;
  for (int i = 0; i < points; ++i) {
    if (i > 0) data += '\n';
    data += "<eng-data t=\"" + std::to_string(i) + "\" f=\"" + (i + 1 < points ? "10" : "0") + "\"/>";
  }
  return document(engine(basic, data));
}

// Read as bytes, UTF-16 hides every "/>" and "</", so each tag seems to open an element: an
// engine saved as UTF-16 is still refused as not UTF-8 at any size, not as nested too deep.
TEST(Rse, RefusesUtf16EnginesOfAnySizeAsNotUtf8) {
  namespace u = support::utf16;
  const std::string utf16 =
      ".rse line 1: not well-formed XML: a text saved as UTF-16; the text must be UTF-8";
  const std::string mark =
      ".rse line 1: not well-formed XML: a UTF-16 byte-order mark; the text must be UTF-8";
  struct Form {
    std::string name;
    std::string (*encode)(std::u16string_view);
    std::u16string mark;
    std::string error;
  };
  const Form forms[] = {
      {"UTF-16LE", u::le, u"", utf16},
      {"UTF-16LE with its byte-order mark", u::le, u"\uFEFF", mark},
      {"UTF-16BE", u::be, u"", utf16},
      {"UTF-16BE with its byte-order mark", u::be, u"\uFEFF", mark},
  };
  for (const int points : {20, 200}) {
    const std::string text = engine_of(points);
    auto utf8 = parse(text);
    ASSERT_TRUE(utf8.has_value()) << utf8.error().to_string();
    ASSERT_EQ(utf8->value.engines.at(0).points.size(), static_cast<std::size_t>(points));
    for (const Form& form : forms) {
      auto r = parse(form.encode(form.mark + u::widened(text)));
      ASSERT_FALSE(r.has_value()) << form.name << ", " << points << " points";
      EXPECT_EQ(r.error().to_string(), form.error) << form.name << ", " << points << " points";
    }
  }
}

// expat ends a line at LF, CR or CR LF; its refusals of the XML, and a NUL refused where expat
// would refuse a byte, are on the line it counts, whichever ends the text's lines.
TEST(Rse, XmlFaultsAreOnTheXmlReadersLine) {
  // The fault on line 16, after a first line and fourteen of filler.
  const auto on_line_16 = [](std::string first, std::string filler, std::string fault, std::string last) {
    std::vector<std::string> lines{std::move(first)};
    lines.insert(lines.end(), 14, filler);
    lines.push_back(std::move(fault));
    lines.push_back(std::move(last));
    return lines;
  };
  struct Case {
    std::vector<std::string> lines;
    std::string error;
  };
  const Case cases[] = {
      {on_line_16("<engine-database>", "<x/>", "</wrong>", "</engine-database>"),
       ".rse line 16: not well-formed XML: mismatched tag"},
      {on_line_16("<engine-database>", "<x/>", "<b>\x01</b>", "</engine-database>"),
       ".rse line 16: not well-formed XML: not well-formed (invalid token)"},
      {on_line_16("<engine-database>", "<x/>", "<b>\0</b>"s, "</engine-database>"),
       ".rse line 16: not well-formed XML: a NUL byte, which XML does not allow"},
      {on_line_16("<?xml version=\"1.0\"?>", "<!-- -->", "<!DOCTYPE engine-database>", "<engine-database/>"),
       ".rse line 16: not well-formed XML: a document type declaration is not allowed"},
  };
  for (const std::string end : {"\n", "\r", "\r\n"}) {
    for (const Case& c : cases) {
      std::string text;
      for (const std::string& line : c.lines) text += line + end;
      auto r = parse(text);
      ASSERT_FALSE(r.has_value()) << c.error;
      EXPECT_EQ(r.error().to_string(), c.error) << (end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    }
  }
}

// Past the checks before it, expat's own count holds the limits, at the line of the node that
// passes them, and lets a text within them through.
TEST(Rse, TheXmlReaderCountsNodesAndDepthItself) {
  namespace u = support::utf16;
  const Limits unscanned{200, nesting_limit, false};
  struct Case {
    std::u16string text;
    std::string result;
  };
  const Case cases[] = {
      // The quote-named element is node 1 and the 200th <b/> node 201, on line 201.
      {u::in_quote_named(u"\n" + u::repeated(u"<b/>\n", 300)),
       ".rse line 201: more than 200 XML nodes (elements, attributes, comments and processing instructions)"},
      {u::in_quote_named(u"\n" + u::repeated(u"<b x='1'/><!-- --><?p?>\n", 100)),
       ".rse line 51: more than 200 XML nodes (elements, attributes, comments and processing instructions)"},
      // An empty element may stand below 32 open ones; the 33rd <a> opens a 34th level.
      {u::in_quote_named(u"\n" + u::repeated(u"<a>\n", 40) + u::repeated(u"</a>", 40)),
       ".rse line 34: elements nested more than 32 deep"},
      {u::in_quote_named(u::repeated(u"<a>", 31) + u"<b/>" + u::repeated(u"</a>", 31)),
       ".rse line 1: no <engine> elements"},
      {u::in_quote_named(u::repeated(u"<b/>", 199)), ".rse line 1: no <engine> elements"},
  };
  for (const Case& c : cases) {
    auto r = parse_within(u::le(c.text), unscanned);
    ASSERT_FALSE(r.has_value()) << c.result;
    EXPECT_EQ(r.error().to_string(), c.result);
  }
}

}  // namespace
}  // namespace qel_motor::rse
