/*
 * Reads a .rse XML text into engines with their thrust points, collecting warnings with line
 * numbers. parse_within strips a UTF-8 byte-order mark and indexes line feeds with Lines. When
 * limits.scan_first is set, it also bounds nesting and node counts with a byte scan and refuses
 * UTF-16 text and NUL bytes before expat runs. read_xml then drives expat, whose callbacks build a
 * flat vector of Node records in document order while enforcing the same limits. EngineReader
 * turns each outermost engine element into an RseEngine; an engine that fails becomes a skipped
 * warning when another engine succeeds, and all warnings are finally sorted by line.
 */
#include "qel_motor/rse.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "qel_motor/delay.hpp"
#include "qel_motor/rse/internal.hpp"
#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_motor::rse {

using error::MotorError;
using text::ParseWarning;
using text::WarningKind;

namespace {

constexpr std::string_view format = ".rse";

// Every error raised here is tied to the .rse format and a 1-based line.
MotorError located(std::string message, std::size_t line) {
  return error::Located{std::move(message), format, line};
}

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Namespace prefixes are ignored, so "x:engine" matches "engine"; the last colon is where the name
// is split.
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// ---- Nesting and node pre-scan ----

MotorError too_many_nodes(const Limits& limits, std::size_t line) {
  return located("more than " + qel_text::number::integer(limits.nodes) +
                     " XML nodes (elements, attributes, comments and processing instructions)",
                 line);
}

MotorError too_deep(const Limits& limits, std::size_t line) {
  return located("elements nested more than " + qel_text::number::integer(limits.depth) + " deep", line);
}

// Bounds the nesting and the number of nodes before the XML reader sees the text, so that no
// depth or count of elements, attributes, comments or instructions can make the reader build
// a tree that exhausts anything; what the scan cannot make sense of is left to the XML reader.
std::expected<void, MotorError> prescan(std::string_view s, const Lines& lines, const Limits& limits) {
  std::size_t pos = 0;
  std::size_t depth = 0;
  std::uint64_t nodes = 0;
  // Adds to the running node count and refuses as soon as it passes limits.nodes, placing the
  // error on the construct's line.
  const auto count = [&](std::uint64_t more, std::size_t at) -> std::expected<void, MotorError> {
    nodes += more;
    if (nodes <= limits.nodes) return {};
    return std::unexpected(too_many_nodes(limits, lines.line_of(at)));
  };
  // Moves past the next `close`. When none follows, the caller returns success and leaves the
  // unterminated construct for expat to refuse.
  const auto skip_to = [&](std::size_t from, std::string_view close) -> bool {
    const std::size_t end = s.find(close, from);
    if (end == std::string_view::npos) return false;
    pos = end + close.size();
    return true;
  };
  while (true) {
    const std::size_t lt = s.find('<', pos);
    if (lt == std::string_view::npos) return {};
    const std::string_view rest = s.substr(lt);
    // A comment counts as one node. A CDATA section counts as none, matching the builder, which
    // counts no text.
    if (rest.starts_with("<!--")) {
      QEL_TRY_VOID(count(1, lt));
      if (!skip_to(lt + 4, "-->")) return {};
    } else if (rest.starts_with("<![CDATA[")) {
      if (!skip_to(lt + 9, "]]>")) return {};
    } else if (rest.starts_with("<?")) {
      // The XML declaration makes no node.
      const bool declaration =
          lt == 0 && rest.size() > 5 && rest.starts_with("<?xml") && is_xml_space(rest[5]);
      if (!declaration) {
        QEL_TRY_VOID(count(1, lt));
      }
      if (!skip_to(lt + 2, "?>")) return {};
    } else if (rest.starts_with("<!")) {
      if (!skip_to(lt + 2, ">")) return {};
    } else if (rest.starts_with("</")) {
      // An end tag closes one level; a stray one at depth 0 leaves the depth at 0.
      if (!skip_to(lt + 2, ">")) return {};
      if (depth > 0) --depth;
    } else {
      // A start tag is read up to the first `>` outside quotes, counting one node for the element
      // and one per `=` outside quotes. Example: `<point t="1" f="2"/>` counts 3 nodes and, being
      // self-closing, adds no depth.
      char quote = 0;
      char previous = 0;
      bool closed = false;
      std::uint64_t attributes = 0;  // each is one "=" outside quotes
      std::size_t i = lt + 1;
      for (; i < s.size(); ++i) {
        const char c = s[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          closed = true;
          break;
        } else if (c == '=') {
          ++attributes;
        }
        previous = c;
      }
      QEL_TRY_VOID(count(1 + attributes, lt));
      const bool self_closing = closed && previous == '/';
      if (!self_closing) {
        // At most limits.depth elements may be open at once. With a depth limit of 2, `<a><b><c>`
        // is refused at `<c>`.
        if (depth == limits.depth) return std::unexpected(too_deep(limits, lines.line_of(lt)));
        ++depth;
      }
      // A tag that runs to the end of the text has already been counted and is left for expat to
      // refuse.
      if (!closed) return {};
      pos = i + 1;
    }
  }
}

// The line expat gives a byte: LF, CR and CR LF each end a line there, where `Lines` counts
// LF only.
std::size_t xml_line_of(std::string_view s, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < s.size(); ++i) {
    if (s[i] == '\n' || (s[i] == '\r' && !(i + 1 < offset && s[i + 1] == '\n'))) ++line;
  }
  return line;
}

// expat reads a text as UTF-16 when it begins with a UTF-16 byte-order mark or has a zero byte
// among its first two, whatever it is told, and then the scan above has not seen what it reads.
// A UTF-8 XML text holds neither (XML allows no U+0000), so both are refused before it runs; a
// NUL is refused where expat places a byte it refuses.
std::expected<void, MotorError> check_bytes(std::string_view s) {
  if (s.starts_with("\xFF\xFE") || s.starts_with("\xFE\xFF")) {
    return std::unexpected(
        located("not well-formed XML: a UTF-16 byte-order mark; the text must be UTF-8", 1));
  }
  if (qel_text::unicode::is_utf16_markup_start(s)) {
    return std::unexpected(located("not well-formed XML: a text saved as UTF-16; the text must be UTF-8", 1));
  }
  if (const std::size_t nul = s.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(
        located("not well-formed XML: a NUL byte, which XML does not allow", xml_line_of(s, nul)));
  }
  return {};
}

// ---- The document tree ----

struct Node {
  bool is_text = false;
  bool in_engine = false;                                       // an `engine` element is among its ancestors
  std::string name;                                             // elements
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::string text;                                             // text nodes
  // Indices into the same node vector, in document order.
  std::vector<std::size_t> children;
  // SIZE_MAX marks a top-level element; text outside every element is never stored.
  std::size_t parent = SIZE_MAX;
  std::size_t offset = 0;  // byte offset of the start tag
};

// Any namespace prefix is ignored, and the match is case-sensitive.
bool is_engine(const Node& node) { return !node.is_text && local_name(node.name) == "engine"; }

// Builds the tree from expat's events, counting nodes and depth as the scan before it does, so
// that the limits hold however expat reads the text; once it has failed, later events are let go.
struct Builder {
  XML_Parser parser = nullptr;
  const Lines* lines = nullptr;
  Limits limits;
  std::vector<Node> nodes;  // in document order
  // Indices of the elements whose start tag has been seen but whose end tag has not; its size is
  // the current depth.
  std::vector<std::size_t> open;
  // How many of the open elements are engines, so that each new node knows whether it lies inside
  // one.
  std::size_t engines_open = 0;
  // Counts elements, attributes, comments and instructions so far; text is not counted.
  std::uint64_t counted = 0;
  // Holds the first limit or doctype refusal, which read_xml reports in place of expat's own stop
  // error.
  std::optional<MotorError> failure;

  std::size_t offset() const {
    const XML_Index index = XML_GetCurrentByteIndex(parser);
    // A negative index is read as offset 0.
    return index < 0 ? 0 : static_cast<std::size_t>(index);
  }

  // The reader's refusals of the XML itself are placed where expat places its own.
  std::size_t xml_line() const {
    return std::max<std::size_t>(1, static_cast<std::size_t>(XML_GetCurrentLineNumber(parser)));
  }

  // Keeps the error and halts expat with no option to resume, so XML_Parse returns an error status
  // that read_xml replaces with this error.
  void fail(MotorError error) {
    failure = std::move(error);
    XML_StopParser(parser, XML_FALSE);
  }

  // Whether `more` nodes fit; the parser is stopped when they don't.
  bool count(std::uint64_t more) {
    counted += more;
    if (counted <= limits.nodes) return true;
    fail(too_many_nodes(limits, lines->line_of(offset())));
    return false;
  }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* b = static_cast<Builder*>(data);
  if (b->failure) return;
  std::uint64_t attribute_count = 0;
  // expat passes attributes as a null-terminated array of name/value pairs, so stepping by two
  // counts one attribute per pair.
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) ++attribute_count;
  if (!b->count(1 + attribute_count)) return;
  // The scan lets an empty element stand below the deepest open ones; one level below that is
  // past what any text it passed can reach.
  if (b->open.size() > b->limits.depth) return b->fail(too_deep(b->limits, b->lines->line_of(b->offset())));
  // The node records its start-tag offset, and whether an engine is open around it, before it is
  // pushed. A nested engine is still stored, marked in_engine, and parse skips it.
  Node node;
  node.name = name;
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) node.attributes.emplace_back(a[0], a[1]);
  node.offset = b->offset();
  node.in_engine = b->engines_open > 0;
  const std::size_t id = b->nodes.size();
  if (!b->open.empty()) {
    node.parent = b->open.back();
    b->nodes[node.parent].children.push_back(id);
  }
  // engines_open is raised only after this node's in_engine was set, so the outermost engine is
  // not marked as inside itself.
  if (is_engine(node)) ++b->engines_open;
  b->nodes.push_back(std::move(node));
  b->open.push_back(id);
}

void XMLCALL on_end(void* data, const XML_Char*) {
  auto* b = static_cast<Builder*>(data);
  // Closes the innermost open element, first lowering engines_open when that element is an engine.
  if (b->failure || b->open.empty()) return;
  if (is_engine(b->nodes[b->open.back()])) --b->engines_open;
  b->open.pop_back();
}

// expat may split one run of character data over several calls. A run that directly follows a text
// sibling is appended to it, so the text between two child elements stays one node, and text
// outside every element is dropped.
void XMLCALL on_text(void* data, const XML_Char* s, int length) {
  auto* b = static_cast<Builder*>(data);
  if (b->failure || b->open.empty() || length <= 0) return;
  const std::size_t parent = b->open.back();
  auto& siblings = b->nodes[parent].children;
  if (!siblings.empty() && b->nodes[siblings.back()].is_text) {
    b->nodes[siblings.back()].text.append(s, static_cast<std::size_t>(length));
    return;
  }
  Node node;
  node.is_text = true;
  node.text.assign(s, static_cast<std::size_t>(length));
  node.parent = parent;
  siblings.push_back(b->nodes.size());
  b->nodes.push_back(std::move(node));
}

// Comments and processing instructions make no part of the tree, but count as nodes.
void XMLCALL on_comment(void* data, const XML_Char*) {
  auto* b = static_cast<Builder*>(data);
  if (!b->failure) b->count(1);
}

void XMLCALL on_instruction(void* data, const XML_Char*, const XML_Char*) {
  auto* b = static_cast<Builder*>(data);
  if (!b->failure) b->count(1);
}

// A document type declaration could declare entities: it is refused before anything of it
// is read.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* b = static_cast<Builder*>(data);
  if (b->failure) return;
  b->fail(located("not well-formed XML: a document type declaration is not allowed", b->xml_line()));
}

// Stops the parser without recording a failure, so the result is reported through expat's own
// error code.
void XMLCALL on_entity_declaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                   const XML_Char*, const XML_Char*, const XML_Char*) {
  auto* b = static_cast<Builder*>(data);
  XML_StopParser(b->parser, XML_FALSE);
}

std::expected<std::vector<Node>, MotorError> read_xml(std::string_view s, const Lines& lines,
                                                      const Limits& limits) {
  Builder b;
  b.parser = XML_ParserCreate(nullptr);
  // If the parser cannot be created, std::bad_alloc is thrown rather than a MotorError returned.
  if (b.parser == nullptr) throw std::bad_alloc();
  // Frees the parser on every return path.
  struct Free {
    XML_Parser p;
    ~Free() { XML_ParserFree(p); }
  } free_parser{b.parser};
  b.lines = &lines;
  b.limits = limits;
  XML_SetUserData(b.parser, &b);
  XML_SetElementHandler(b.parser, on_start, on_end);
  XML_SetCharacterDataHandler(b.parser, on_text);
  XML_SetCommentHandler(b.parser, on_comment);
  XML_SetProcessingInstructionHandler(b.parser, on_instruction);
  XML_SetStartDoctypeDeclHandler(b.parser, on_doctype);
  XML_SetEntityDeclHandler(b.parser, on_entity_declaration);
  // Parameter entities, and with them any external subset, are never parsed.
  XML_SetParamEntityParsing(b.parser, XML_PARAM_ENTITY_PARSING_NEVER);

  // Chunks of 2^28 bytes keep each length within the int that XML_Parse takes. Example: a 600 MiB
  // text goes in three calls (256, 256 and 88 MiB), the last marked final. The loop runs at least
  // once, so even an empty text reaches expat as a final buffer.
  constexpr std::size_t chunk = std::size_t{1} << 28;
  std::size_t at = 0;
  XML_Status status = XML_STATUS_OK;
  do {
    const std::size_t n = std::min(chunk, s.size() - at);
    const bool last = at + n == s.size();
    status = XML_Parse(b.parser, s.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    at += n;
  } while (status == XML_STATUS_OK && at < s.size());

  // A failure recorded by a handler is reported first, because stopping the parser also turns the
  // status into an error.
  if (b.failure) return std::unexpected(std::move(*b.failure));
  if (status != XML_STATUS_OK) {
    const XML_Error code = XML_GetErrorCode(b.parser);
    const XML_LChar* description = XML_ErrorString(code);
    return std::unexpected(located(
        "not well-formed XML: " + std::string(description ? description : "unknown error"), b.xml_line()));
  }
  return std::move(b.nodes);
}

// ---- Engines ----

constexpr std::array<std::string_view, 20> known_attributes{
    "code",           "mfg",          "dia",       "len",        "initWt",
    "initMass",       "propWt",       "propMass",  "Type",       "delays",
    "auto-calc-mass", "auto-calc-cg", "avgThrust", "peakThrust", "throatDia",
    "exitDia",        "Itot",         "burn-time", "massFrac",   "Isp"};

// Matches exactly the twelve pairings of t, f, m or cg with div, fix or step, in any ASCII case.
// `tDiv` and `CGSTEP` match; `tdivx` does not.
bool is_scale_attribute(std::string_view name) {
  // The plot settings RockSim writes beside the data: t, f, m or cg with div, fix or step.
  for (std::string_view head : {"t", "f", "m", "cg"}) {
    for (std::string_view tail : {"div", "fix", "step"}) {
      if (name.size() == head.size() + tail.size() &&
          text::equals_ascii_nocase(name.substr(0, head.size()), head) &&
          text::equals_ascii_nocase(name.substr(head.size()), tail)) {
        return true;
      }
    }
  }
  return false;
}

// Reads one engine element from the tree that read_xml built. It borrows the nodes and the line
// index, so both must outlive it. Any missing or unreadable required value refuses the whole
// engine, while what is ignored or doubtful only adds warnings.
class EngineReader {
 public:
  EngineReader(const std::vector<Node>& nodes, const Lines& lines) : nodes_(nodes), lines_(lines) {}

  std::expected<RseEngine, MotorError> read(std::size_t id, std::vector<ParseWarning>& warnings);

 private:
  std::size_t line_of(std::size_t id) const { return lines_.line_of(nodes_[id].offset); }

  // The attribute by its exact local name, then by its alias, then by either in any ASCII case.
  const std::string* attr(std::size_t id, std::string_view name, std::string_view alias = {}) const {
    // Three passes: an exact name beats an exact alias, which beats a case-insensitive match on
    // either, and among equals the first in document order wins. Example: with both `initMass` and
    // `INITWT` present, asking for initWt with the alias initMass returns the initMass value.
    const auto& attributes = nodes_[id].attributes;
    for (const auto& [n, v] : attributes) {
      if (local_name(n) == name) return &v;
    }
    if (!alias.empty()) {
      for (const auto& [n, v] : attributes) {
        if (local_name(n) == alias) return &v;
      }
    }
    for (const auto& [n, v] : attributes) {
      const std::string_view l = local_name(n);
      if (text::equals_ascii_nocase(l, name) || (!alias.empty() && text::equals_ascii_nocase(l, alias)))
        return &v;
    }
    return nullptr;
  }

  std::expected<double, MotorError> number(std::string_view name, const std::string& value,
                                           std::size_t line) const {
    // text::finite decides what counts as a number; any refusal becomes an error that names the
    // attribute and quotes the raw value.
    auto v = text::finite(value, name);
    if (!v) {
      return std::unexpected(
          located("can't read `" + std::string(name) + "` from " + qel_text::quote::quoted(value), line));
    }
    return *v;
  }

  std::expected<double, MotorError> required(std::size_t id, std::string_view name,
                                             std::string_view alias = {}) const {
    // A missing attribute and an unreadable one both refuse, on the element's start-tag line.
    const std::string* value = attr(id, name, alias);
    if (value == nullptr)
      return std::unexpected(located("missing the `" + std::string(name) + "` attribute", line_of(id)));
    return number(name, *value, line_of(id));
  }

  std::expected<std::optional<double>, MotorError> optional(std::size_t id, std::string_view name) const {
    // An absent attribute gives an empty optional, but one that is present and unreadable still
    // refuses; no alias is consulted.
    const std::string* value = attr(id, name);
    if (value == nullptr) return std::optional<double>{};
    QEL_TRY(v, number(name, *value, line_of(id)));
    return std::optional<double>{v};
  }

  // Concatenates the text of every descendant in document order, without recursion. Children are
  // pushed in reverse so the first is popped first, and each element's children take its place on
  // the stack. Example: `<c>a<b>x</b>z</c>` gives "axz".
  std::string all_text(std::size_t id) const {
    std::string out;
    std::vector<std::size_t> stack(nodes_[id].children.rbegin(), nodes_[id].children.rend());
    while (!stack.empty()) {
      const Node& node = nodes_[stack.back()];
      stack.pop_back();
      if (node.is_text) {
        out += node.text;
      } else {
        stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
      }
    }
    return out;
  }

  std::expected<std::vector<RsePoint>, MotorError> points(std::size_t data, const std::string& code,
                                                          std::vector<ParseWarning>& warnings) const;
  void summary_warnings(const RseEngine& engine, std::size_t line, std::vector<ParseWarning>& warnings) const;

  const std::vector<Node>& nodes_;
  const Lines& lines_;
};

std::expected<std::vector<RsePoint>, MotorError> EngineReader::points(
    std::size_t data, const std::string& code, std::vector<ParseWarning>& warnings) const {
  std::vector<RsePoint> out;
  const std::string quoted_code = qel_text::quote::quoted(code);
  for (std::size_t child : nodes_[data].children) {
    const Node& node = nodes_[child];
    if (node.is_text) continue;
    const std::string_view name = local_name(node.name);
    const std::size_t line = line_of(child);
    // Only eng-data and point children are read as points; other elements are warned about, and
    // text between them is skipped.
    if (name != "eng-data" && name != "point") {
      warnings.push_back(
          {"unknown element <" + node.name + "> in <data> ignored", line, WarningKind::ignored});
      continue;
    }
    RsePoint p;
    QEL_TRY(t, required(child, "t"));
    QEL_TRY(f, required(child, "f"));
    // Each time is checked against the previous point's time; any problem refuses the engine on
    // that point's line.
    const std::optional<double> previous = out.empty() ? std::nullopt : std::optional<double>(out.back().t);
    if (auto problem = text::point_time_problem(t, previous))
      return std::unexpected(located(std::move(*problem), line));
    p.t = t;
    p.f = f;
    QEL_TRY(m, optional(child, "m"));
    QEL_TRY(cg, optional(child, "cg"));
    p.m = m;
    p.cg = cg;
    out.push_back(p);
  }
  const std::size_t line = line_of(data);
  // Fewer than two points refuses the engine on the data element's line.
  if (out.size() < 2) {
    return std::unexpected(located("engine " + quoted_code + " needs at least two points", line));
  }
  // A per-point value given on only some points is dropped from all of them. Example: m on two of
  // three points clears m everywhere, with one warning; m on none or on all points is kept as
  // read.
  const auto drop_partial = [&](std::optional<double> RsePoint::* field, std::string_view name) {
    const auto given =
        std::count_if(out.begin(), out.end(), [&](const RsePoint& p) { return (p.*field).has_value(); });
    if (given == 0 || static_cast<std::size_t>(given) == out.size()) return;
    warnings.push_back(
        {"engine " + quoted_code + " gives `" + std::string(name) + "` on only some points; all dropped",
         line, WarningKind::ignored});
    for (auto& p : out) p.*field = std::nullopt;
  };
  drop_partial(&RsePoint::m, "m");
  drop_partial(&RsePoint::cg, "cg");
  return out;
}

void EngineReader::summary_warnings(const RseEngine& e, std::size_t line,
                                    std::vector<ParseWarning>& warnings) const {
  using qel_text::number::plain;
  // None of these warnings refuse the engine. Each carries the engine's start-tag line and a
  // prefix naming its code.
  const std::string prefix = "engine " + qel_text::quote::quoted(e.code) + ": ";
  const auto warn = [&](std::string message, WarningKind kind) {
    warnings.push_back({prefix + message, line, kind});
  };
  // An absent delays attribute is parsed as an empty list, and only the warnings from that parse
  // are used.
  for (const auto& w : delay::DelayList::parse(e.delays.value_or("")).warnings) warn(w.message, w.kind);
  if (e.is_hybrid()) {
    warn(
        "a hybrid motor: QEL Sim models solid motors only, and a `SolidMotor` built from this curve would be "
        "wrong",
        WarningKind::doubtful);
  }
  if (e.points.back().f != 0.0)
    warn("the curve ends at " + plain(e.points.back().f) + " N, not zero", WarningKind::doubtful);
  // Negative thrust ends the checks early, before any curve is built to compare against.
  if (std::any_of(e.points.begin(), e.points.end(), [](const RsePoint& p) { return p.f < 0.0; })) {
    warn("the curve has negative thrust", WarningKind::doubtful);
    return;
  }
  // A curve that is refused gets no warning here: the caller meets its error when asking for it.
  const auto curve = e.thrust_curve();
  if (!curve) return;
  const auto compare = [&](const std::optional<double>& given, std::string_view name, double actual) {
    // The tolerance is 1% of the curve's value. Example: Itot given as 101 against 100 N·s differs
    // by exactly 1 and passes, while 101.5 warns.
    if (given && std::abs(*given - actual) > 0.01 * std::abs(actual)) {
      warn("`" + std::string(name) + "` " + plain(*given) + " differs from the curve's " + plain(actual) +
               " by more than 1%",
           WarningKind::doubtful);
    }
  };
  compare(e.total_impulse, "Itot", curve->total_impulse_ns());
  compare(e.peak_thrust, "peakThrust", curve->peak_thrust_n());
}

std::expected<RseEngine, MotorError> EngineReader::read(std::size_t id, std::vector<ParseWarning>& warnings) {
  using qel_text::number::plain;
  const Node& node = nodes_[id];
  const std::size_t line = line_of(id);
  RseEngine e;

  // Each attribute is matched against the known list by local name, in any ASCII case. Scale
  // attributes pass silently; any other unknown attribute is warned about and not stored.
  for (const auto& [name, value] : node.attributes) {
    const std::string_view l = local_name(name);
    const bool known = std::any_of(known_attributes.begin(), known_attributes.end(),
                                   [&](std::string_view k) { return text::equals_ascii_nocase(l, k); });
    if (!known && !is_scale_attribute(l)) {
      warnings.push_back({"unknown <engine> attribute `" + name + "` ignored", line, WarningKind::ignored});
    }
  }
  const std::string* code = attr(id, "code");
  if (code == nullptr) return std::unexpected(located("missing the `code` attribute", line));
  e.code = *code;
  const std::string quoted_code = qel_text::quote::quoted(e.code);
  if (const std::string* mfg = attr(id, "mfg")) {
    e.manufacturer = *mfg;
  } else {
    warnings.push_back(
        {"engine " + quoted_code + " has no `mfg`; read as empty", line, WarningKind::doubtful});
  }
  QEL_TRY(dia, required(id, "dia"));
  QEL_TRY(len, required(id, "len"));
  // Diameter and length must be above zero. The Domain error is turned into text so that the
  // refusal carries this element's line.
  if (!(dia > 0.0))
    return std::unexpected(located(MotorError(error::Domain{"diameter (mm)", dia}).to_string(), line));
  if (!(len > 0.0))
    return std::unexpected(located(MotorError(error::Domain{"length (mm)", len}).to_string(), line));
  e.diameter_mm = dia;
  e.length_mm = len;
  QEL_TRY(loaded, required(id, "initWt", "initMass"));
  QEL_TRY(propellant, required(id, "propWt", "propMass"));
  if (loaded < 0.0) return std::unexpected(located("negative `initWt` " + plain(loaded), line));
  if (propellant < 0.0) return std::unexpected(located("negative `propWt` " + plain(propellant), line));
  // A loaded mass of 0 skips this comparison. Otherwise the loaded mass should exceed the
  // propellant mass, and when it does not, the result is only a warning.
  if (loaded > 0.0 && !(loaded > propellant)) {
    warnings.push_back({"engine " + quoted_code + ": propellant mass " + plain(propellant) +
                            " g is not below the loaded mass " + plain(loaded) + " g",
                        line, WarningKind::doubtful});
  }
  e.loaded_mass_g = loaded;
  e.propellant_mass_g = propellant;
  // Only the exact strings "0" and "1" set these flags; any other value is warned about and leaves
  // the field as it was.
  for (auto [name, field] : {std::pair{std::string_view("auto-calc-mass"), &e.auto_calc_mass},
                             std::pair{std::string_view("auto-calc-cg"), &e.auto_calc_cg}}) {
    const std::string* value = attr(id, name);
    if (value == nullptr) continue;
    if (*value == "0") {
      *field = false;
    } else if (*value == "1") {
      *field = true;
    } else {
      warnings.push_back(
          {"`" + std::string(name) + "` is " + qel_text::quote::quoted(*value) + ", not 0 or 1; ignored",
           line, WarningKind::ignored});
    }
  }

  std::optional<std::size_t> data;
  bool seen_comments = false;
  // Each warning about a repeated child quotes the code: past the first few repeats of an
  // element the rest are read without one, so that a long code repeated does not make the
  // warnings grow with the square of the text.
  constexpr std::size_t max_repeat_warnings = 10;
  std::size_t data_repeats = 0;
  std::size_t comments_repeats = 0;
  for (std::size_t child : node.children) {
    const Node& c = nodes_[child];
    if (c.is_text) continue;
    const std::string_view name = local_name(c.name);
    // A repeated data or comments child replaces the earlier one. Example: three data children
    // give two warnings, and the third is the one read.
    if (name == "data" || name == "comments") {
      const bool again = name == "data" ? data.has_value() : seen_comments;
      std::size_t& repeats = name == "data" ? data_repeats : comments_repeats;
      if (again && ++repeats <= max_repeat_warnings) {
        warnings.push_back({"engine " + quoted_code + " has more than one <" + c.name + ">; the last is read",
                            line_of(child), WarningKind::ignored});
      }
      if (name == "data") {
        data = child;
      } else {
        seen_comments = true;
        e.comments = all_text(child);
      }
    } else {
      warnings.push_back(
          {"unknown element <" + c.name + "> in an engine ignored", line_of(child), WarningKind::ignored});
    }
  }
  if (!data) return std::unexpected(located("engine " + quoted_code + " has no <data>", line));
  // Points are read only after every child has been seen, so only the last data child's points are
  // checked.
  QEL_TRY(points, this->points(*data, e.code, warnings));
  e.points = std::move(points);
  if (const std::string* type = attr(id, "Type")) e.motor_type = *type;
  if (const std::string* delays = attr(id, "delays")) e.delays = *delays;
  // These summary attributes are optional, but one that is present and unreadable still refuses
  // the whole engine.
  QEL_TRY(avg, optional(id, "avgThrust"));
  QEL_TRY(peak, optional(id, "peakThrust"));
  QEL_TRY(throat, optional(id, "throatDia"));
  QEL_TRY(exit, optional(id, "exitDia"));
  QEL_TRY(itot, optional(id, "Itot"));
  QEL_TRY(burn, optional(id, "burn-time"));
  QEL_TRY(frac, optional(id, "massFrac"));
  QEL_TRY(isp, optional(id, "Isp"));
  e.avg_thrust = avg;
  e.peak_thrust = peak;
  e.throat_dia = throat;
  e.exit_dia = exit;
  e.total_impulse = itot;
  e.burn_time = burn;
  e.mass_frac = frac;
  e.isp = isp;
  // Warnings run on the finished engine so they can compare its summary values with the curve
  // built from its points.
  summary_warnings(e, line, warnings);
  return e;
}

}  // namespace

namespace {

// Small enough that counting within a block costs little per message, large enough that the
// counts cost under one percent of the text.
constexpr std::size_t line_block = 1024;

// Eight bytes at a time, whatever the density of line feeds: each byte that is a line feed
// leaves 1 in its lane of `sums`, and the lanes are added up before any can pass 255.
std::size_t feeds_in(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t low_bits = ones * 0x7F;
  constexpr std::uint64_t even_lanes = 0x00FF00FF00FF00FF;
  std::size_t feeds = 0;
  std::size_t i = 0;
  while (i + 8 <= text.size()) {
    std::uint64_t sums = 0;
    // At most 255 words are read per round, so no byte lane of sums can pass 255.
    for (int k = 0; k < 255 && i + 8 <= text.size(); ++k, i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, 8);
      const std::uint64_t x = word ^ (ones * '\n');  // a zero byte where a line feed was
      // For each byte of x, adding 0x7F to its low seven bits sets the high bit unless those bits
      // are all zero, and it never carries into the next lane. OR-ing in x and the low bits, then
      // inverting, leaves only the high bit of the zero bytes, and >> 7 moves it to the lane's
      // lowest bit.
      sums += ~(((x & low_bits) + low_bits) | x | low_bits) >> 7;
    }
    // Adjacent lanes are added into four 16-bit lanes of at most 510 each, and multiplying by
    // 0x0001000100010001 gathers their sum into the top 16 bits. Example: the word "ab\ncd\n\nx"
    // adds 3.
    const std::uint64_t pairs = (sums & even_lanes) + ((sums >> 8) & even_lanes);
    feeds += static_cast<std::size_t>((pairs * 0x0001000100010001) >> 48);
  }
  // The last one to seven bytes are counted one at a time.
  for (; i < text.size(); ++i) feeds += text[i] == '\n' ? 1 : 0;
  return feeds;
}

}  // namespace

// feeds_before_block_[k] holds the number of line feeds before byte k·1024. The loop includes
// start == text.size(), so an offset at the very end has its block: a 2048-byte text stores
// entries for 0, 1024 and 2048.
Lines Lines::of(std::string_view text) {
  Lines lines;
  lines.text_ = text;
  lines.feeds_before_block_.reserve(text.size() / line_block + 1);
  std::size_t feeds = 0;
  for (std::size_t start = 0; start <= text.size(); start += line_block) {
    lines.feeds_before_block_.push_back(feeds);
    feeds += feeds_in(text.substr(start, line_block));
  }
  return lines;
}

std::size_t Lines::line_of(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const std::size_t block = offset / line_block;
  const std::size_t start = block * line_block;
  return 1 + feeds_before_block_[block] + feeds_in(text_.substr(start, offset - start));
}

// The curve is built afresh from the points on each call, and ThrustCurve::create decides whether
// they form a valid one.
std::expected<curve::ThrustCurve, MotorError> RseEngine::thrust_curve() const {
  std::vector<double> times;
  std::vector<double> thrusts;
  times.reserve(points.size());
  thrusts.reserve(points.size());
  for (const RsePoint& p : points) {
    times.push_back(p.t);
    thrusts.push_back(p.f);
  }
  return curve::ThrustCurve::create(std::move(times), std::move(thrusts));
}

// Surrounding white space and ASCII case are ignored, so " Hybrid " counts.
bool RseEngine::is_hybrid() const {
  return motor_type && text::equals_ascii_nocase(qel_text::unicode::trim_white_space(*motor_type), "hybrid");
}

std::expected<text::Parsed<RseFile>, MotorError> parse(std::string_view text) {
  // Uses the default limits, with whatever scan setting Limits{} carries.
  return parse_within(text, Limits{});
}

std::expected<text::Parsed<RseFile>, MotorError> parse_within(std::string_view text, const Limits& limits) {
  // A UTF-8 byte-order mark is removed first, so Lines and every node offset index the text
  // without it.
  if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const Lines lines = Lines::of(text);
  if (limits.scan_first) {
    // A UTF-16 text hides its markup from a byte scan behind zero bytes: the scan stops at the
    // first one, and the byte checks say what the text is.
    QEL_TRY_VOID(prescan(text.substr(0, text.find('\0')), lines, limits));
    // The scan runs before the byte checks, so a limit broken before the first NUL is reported
    // ahead of the NUL itself.
    QEL_TRY_VOID(check_bytes(text));
  }
  // Even without scan_first, the builder's own counts still enforce the limits.
  QEL_TRY(nodes, read_xml(text, lines, limits));

  std::vector<ParseWarning> warnings;
  std::vector<RseEngine> engines;
  std::vector<MotorError> errors;
  std::vector<std::size_t> error_lines;
  EngineReader reader(nodes, lines);
  // Nodes are in document order, so engines are read, and their errors collected, in the order
  // they appear.
  for (std::size_t id = 0; id < nodes.size(); ++id) {
    const Node& node = nodes[id];
    if (!is_engine(node)) continue;
    const std::size_t line = lines.line_of(node.offset);
    if (node.in_engine) {
      warnings.push_back({"an <engine> inside another engine is ignored", line, WarningKind::ignored});
      continue;
    }
    // An engine's warnings are kept only when it is read successfully; a refused engine
    // contributes just its error.
    std::vector<ParseWarning> own;
    auto engine = reader.read(id, own);
    if (engine) {
      engines.push_back(std::move(*engine));
      warnings.insert(warnings.end(), std::make_move_iterator(own.begin()),
                      std::make_move_iterator(own.end()));
    } else {
      const auto* where = engine.error().get_if<error::Located>();
      // The skip warning goes on the line the error names, or on the engine's own line when the
      // error carries none.
      error_lines.push_back(where != nullptr ? where->line : line);
      errors.push_back(std::move(engine.error()));
    }
  }
  // When no engine is read, the first engine's error is the result; a text with no engine element
  // at all reports NoMotor.
  if (engines.empty()) {
    if (!errors.empty()) return std::unexpected(std::move(errors.front()));
    return std::unexpected(error::NoMotor{format, "no <engine> elements"});
  }
  for (std::size_t i = 0; i < errors.size(); ++i) {
    warnings.push_back({"engine skipped: " + errors[i].to_string(), error_lines[i], WarningKind::skipped});
  }
  // The stable sort orders warnings by line while keeping the order in which they were raised
  // within a line.
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const ParseWarning& a, const ParseWarning& b) { return a.line < b.line; });
  return text::Parsed<RseFile>{RseFile{std::move(engines)}, std::move(warnings)};
}

}  // namespace qel_motor::rse
