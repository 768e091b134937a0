#include "qel_io/ork/document.hpp"

#include <expat.h>

#include <climits>
#include <cstring>
#include <memory>

#include "qel_io/ork/document/internal.hpp"
#include "qel_io/ork/reads.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"
#include "qel_text/unicode.hpp"

namespace qel_io::ork::document {

namespace {

using warning::Warning;

constexpr std::uint32_t newest_minor = 11;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_white_space(std::string_view text) { return qel_text::unicode::trim_white_space(text).empty(); }

std::optional<std::uint32_t> decimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Expat names a namespaced element or attribute "{uri}\xFF{local}": the byte 0xFF is never
// part of UTF-8, so it cannot stand in a namespace name.
constexpr char namespace_separator = '\xFF';

std::string_view local_name(const XML_Char* name) {
  std::string_view n(name);
  const auto cut = n.rfind(namespace_separator);
  return cut == std::string_view::npos ? n : n.substr(cut + 1);
}

std::string shown_position(std::uint64_t line, std::uint64_t column) {
  return " (line " + qel_text::number::integer(line) + ", column " + qel_text::number::integer(column) + ")";
}

// The position expat gives a byte of a UTF-8 text: LF, CR and CR LF each end a line, and
// columns count characters from 1.
std::string position_of(std::string_view text, std::size_t offset) {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < offset && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return shown_position(line, column);
}

// expat reads a text as UTF-16 when it has a zero byte among its first two, whatever it is
// told, and then the markup scan has not seen what it reads. A UTF-8 XML text holds no zero
// byte (XML allows no U+0000), so one is refused before expat runs.
std::expected<void, error::OrkError> check_bytes(std::string_view text) {
  if (qel_text::unicode::is_utf16_markup_start(text)) return std::unexpected(error::NotUtf8{});
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return {};
  return std::unexpected(error::NotXml{"a NUL byte, which XML does not allow" + position_of(text, nul)});
}

void append_text(Element& element, std::string_view text) {
  if (!element.children.empty()) {
    if (auto* last = std::get_if<Node::Text>(&element.children.back().value)) {
      last->text += text;
      return;
    }
  }
  element.children.emplace_back(Node::Text{std::string(text)});
}

// Builds the owned tree from expat's events. A piece of text is all the character data
// between two pieces of markup, however expat splits it; in an element that holds elements,
// pieces of white space only are indentation and go, so pieces met before the element's first
// child element wait until it is known whether one comes. Nodes and depth are counted as the
// markup scan counts them, so that the limits hold however expat reads the text; once it has
// failed, later events are let go.
class Builder {
 public:
  Builder(XML_Parser parser, const Limits& limits) : parser_(parser), limits_(limits) {}

  static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** atts) {
    auto& b = *static_cast<Builder*>(self);
    if (!b.failure_) b.start(name, atts);
  }
  static void XMLCALL on_end(void* self, const XML_Char*) {
    auto& b = *static_cast<Builder*>(self);
    if (!b.failure_) b.end();
  }
  static void XMLCALL on_text(void* self, const XML_Char* s, int length) {
    auto& b = *static_cast<Builder*>(self);
    if (!b.failure_) b.piece_.append(s, static_cast<std::size_t>(length));
  }
  static void XMLCALL on_comment(void* self, const XML_Char*) {
    auto& b = *static_cast<Builder*>(self);
    if (!b.failure_ && b.count(1))
      b.dropped("an XML comment was dropped; `.ork` carries no meaning in comments");
  }
  static void XMLCALL on_instruction(void* self, const XML_Char*, const XML_Char*) {
    auto& b = *static_cast<Builder*>(self);
    if (!b.failure_ && b.count(1)) b.dropped("an XML processing instruction was dropped");
  }
  static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& b = *static_cast<Builder*>(self);
    if (!b.failure_) b.fail(error::NotXml{"a document type declaration is not accepted" + b.position()});
  }
  static void XMLCALL on_namespace(void* self, const XML_Char*, const XML_Char*) {
    static_cast<Builder*>(self)->namespaces_ = true;
  }

  std::string position() const {
    return shown_position(XML_GetCurrentLineNumber(parser_),
                          std::uint64_t{XML_GetCurrentColumnNumber(parser_)} + 1);
  }

  std::optional<error::OrkError> failure_;
  std::optional<Element> root_;
  std::vector<Warning> warnings_;
  bool namespaces_ = false;

 private:
  struct Frame {
    Element element;
    bool holds_elements = false;
    std::vector<std::string> waiting;  // pieces before the first child element
  };

  void fail(error::OrkError error) {
    failure_ = std::move(error);
    XML_StopParser(parser_, XML_FALSE);
  }

  // Whether `more` nodes fit; the parser is stopped when they don't.
  bool count(std::uint64_t more) {
    counted_ += more;
    if (counted_ <= limits_.nodes) return true;
    fail(error::TooManyNodes{limits_.nodes});
    return false;
  }

  void start(const XML_Char* name, const XML_Char** atts) {
    flush();
    std::uint64_t attribute_count = 0;
    for (const XML_Char** a = atts; *a != nullptr; a += 2) ++attribute_count;
    if (!count(1 + attribute_count)) return;
    // This also keeps the tree's recursive copies and destructors bounded.
    if (frames_.size() >= limits_.depth) return fail(error::TooDeep{frames_.size() + 1, limits_.depth});
    if (!frames_.empty()) {
      Frame& parent = frames_.back();
      if (!parent.holds_elements) {
        parent.holds_elements = true;
        for (const std::string& piece : parent.waiting) {
          if (!is_white_space(piece)) append_text(parent.element, piece);
        }
        parent.waiting = {};
      }
    }
    Frame frame;
    frame.element.name = local_name(name);
    if (std::string_view(name).find(namespace_separator) != std::string_view::npos) namespaces_ = true;
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
      frame.element.attributes.push_back({std::string(local_name(a[0])), std::string(a[1])});
    }
    frames_.push_back(std::move(frame));
  }

  void end() {
    flush();
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    for (const std::string& piece : frame.waiting) append_text(frame.element, piece);
    if (frames_.empty()) {
      root_ = std::move(frame.element);
    } else {
      frames_.back().element.children.emplace_back(std::move(frame.element));
    }
  }

  void flush() {
    if (piece_.empty()) return;
    if (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (!frame.holds_elements) {
        frame.waiting.push_back(std::move(piece_));
      } else if (!is_white_space(piece_)) {
        append_text(frame.element, piece_);
      }
    }
    piece_.clear();
  }

  // Comments and instructions outside the root are no part of the tree and raise nothing.
  void dropped(const char* message) {
    flush();
    if (frames_.empty()) return;
    std::string path;
    for (const Frame& f : frames_) {
      if (!path.empty()) path += '/';
      path += f.element.name;
    }
    warnings_.push_back(Warning::create(std::move(path), warning::kind::ignored, message));
  }

  XML_Parser parser_;
  Limits limits_;
  std::uint64_t counted_ = 0;
  std::vector<Frame> frames_;
  std::string piece_;
};

struct ParserDeleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

std::expected<Builder, error::OrkError> build_tree(std::string_view text, const Limits& limits) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(
      XML_ParserCreateNS("UTF-8", namespace_separator));
  if (!parser) throw std::bad_alloc();
  Builder builder(parser.get(), limits);
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), Builder::on_start, Builder::on_end);
  XML_SetCharacterDataHandler(parser.get(), Builder::on_text);
  XML_SetCommentHandler(parser.get(), Builder::on_comment);
  XML_SetProcessingInstructionHandler(parser.get(), Builder::on_instruction);
  XML_SetStartDoctypeDeclHandler(parser.get(), Builder::on_doctype);
  XML_SetStartNamespaceDeclHandler(parser.get(), Builder::on_namespace);
  // No external entity handler: nothing outside the text is ever read.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  // Expat counts in int; only a text past 1 GiB goes in more than one call.
  constexpr std::size_t largest_call = std::size_t{1} << 30;
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(text.size() - at, largest_call);
    const bool last = at + length == text.size();
    if (XML_Parse(parser.get(), text.data() + at, static_cast<int>(length), last) != XML_STATUS_OK) {
      if (builder.failure_) return std::unexpected(std::move(*builder.failure_));
      if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
      return std::unexpected(
          error::NotXml{XML_ErrorString(XML_GetErrorCode(parser.get())) + builder.position()});
    }
    at += length;
  } while (at < text.size());
  // Expat refuses a text without a root; it is checked again so that no path leads on without one.
  if (!builder.root_) return std::unexpected(error::NotXml{"the document holds no element"});
  return builder;
}

}  // namespace

std::string Element::text() const {
  std::string out;
  for (const Node& node : children) {
    if (const auto* t = std::get_if<Node::Text>(&node.value)) out += t->text;
  }
  return out;
}

const Element* Element::child(std::string_view tag) const {
  for (const Node& node : children) {
    if (const auto* e = std::get_if<Element>(&node.value); e != nullptr && e->name == tag) return e;
  }
  return nullptr;
}

std::optional<std::string_view> Element::attribute(std::string_view name) const {
  reads::note_attribute(*this, name);
  for (const Attribute& a : attributes) {
    if (a[0] == name) return std::string_view(a[1]);
  }
  return std::nullopt;
}

std::expected<SchemaVersion, error::OrkError> SchemaVersion::parse(std::string_view text) {
  const auto dot = text.find('.');
  if (dot != std::string_view::npos) {
    const auto major = decimal(text.substr(0, dot));
    const auto minor = decimal(text.substr(dot + 1));
    if (major && minor) return SchemaVersion{*major, *minor};
  }
  return std::unexpected(error::BadVersion{std::string(text)});
}

std::string SchemaVersion::to_string() const {
  return qel_text::number::integer(major) + "." + qel_text::number::integer(minor);
}

Markup scan_markup(std::string_view t) {
  Markup m;
  std::uint64_t depth = 0;
  const std::size_t n = t.size();
  std::size_t i = 0;
  const auto skip_to = [&](std::size_t from, std::string_view closer) {
    const auto at = t.find(closer, from);
    return at == std::string_view::npos ? n : at + closer.size();
  };
  while (i < n) {
    const void* found = std::memchr(t.data() + i, '<', n - i);
    if (found == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(found) - t.data());
    const std::size_t left = n - i;
    const std::string_view rest = t.substr(i);
    if (rest.starts_with("<!--")) {
      if (left < 7) break;
      ++m.nodes;
      i = skip_to(i + 4, "-->");
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      if (left < 12) break;
      i = skip_to(i + 9, "]]>");
      continue;
    }
    if (rest.starts_with("<?")) {
      if (left < 4) break;
      const bool declaration = i == 0 && left > 5 && rest.starts_with("<?xml") && is_ascii_space(rest[5]);
      if (!declaration) ++m.nodes;
      i = skip_to(i + 2, "?>");
      continue;
    }
    const bool end_tag = rest.starts_with("</");
    const bool declaration = rest.starts_with("<!");
    std::uint64_t equals = 0;
    char quote = 0;
    std::size_t j = i + 1;
    for (; j < n; ++j) {
      const char c = t[j];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      } else if (c == '=') {
        ++equals;
      }
    }
    if (j >= n) break;  // a tag never closed
    if (end_tag) {
      if (depth > 0) --depth;
    } else if (!declaration) {
      std::size_t k = j;
      while (k > i && is_ascii_space(t[k - 1])) --k;
      const bool closes_itself = t[k - 1] == '/';
      m.deepest = std::max(m.deepest, depth + 1);
      m.nodes += 1 + equals;
      if (!closes_itself) ++depth;
    }
    i = j + 1;
  }
  return m;
}

Markup measure(const Element& root) {
  Markup m{1, 1 + root.attributes.size()};
  for (const Node& node : root.children) {
    if (const auto* e = std::get_if<Element>(&node.value)) {
      const Markup inner = measure(*e);
      m.deepest = std::max(m.deepest, inner.deepest + 1);
      m.nodes += inner.nodes;
    }
  }
  return m;
}

std::expected<warning::Imported<Document>, error::OrkError> Document::parse(std::string_view text) {
  return parse_within(text, Limits{});
}

std::expected<warning::Imported<Document>, error::OrkError> parse_within(std::string_view text,
                                                                         const Limits& limits) {
  if (limits.scan_first) {
    // A UTF-16 text hides its markup from a byte scan behind zero bytes: the scan stops at the
    // first one, and the byte check says what the text is.
    const Markup markup = scan_markup(text.substr(0, text.find('\0')));
    if (markup.deepest > limits.depth) return std::unexpected(error::TooDeep{markup.deepest, limits.depth});
    if (markup.nodes > limits.nodes) return std::unexpected(error::TooManyNodes{limits.nodes});
    QEL_TRY_VOID(check_bytes(text));
  }
  QEL_TRY(built, build_tree(text, limits));
  Element& root = *built.root_;
  if (root.name != "openrocket") return std::unexpected(error::WrongRoot{root.name});
  // Read outside any recording: these asks are the document's own, not a mapper's.
  const auto version_text = root.attribute("version");
  QEL_TRY(version, SchemaVersion::parse(version_text.value_or("")));
  std::optional<std::string> creator;
  if (const auto c = root.attribute("creator")) creator = std::string(*c);

  std::vector<Warning> warnings;
  const std::string known = qel_text::number::integer(newest_minor);
  if (version.major != 1) {
    warnings.push_back(Warning::create("openrocket", 2,
                                       "schema version " + version.to_string() +
                                           " is not one this reader knows (1.0 to 1." + known +
                                           "); it was read as far as it is understood"));
  } else if (version.minor > newest_minor) {
    warnings.push_back(
        Warning::create("openrocket", 2,
                        "schema version " + version.to_string() + " is newer than 1." + known +
                            ", the newest this reader knows; it was read as far as it is understood"));
  }
  if (!creator) {
    warnings.push_back(Warning::create(
        "openrocket", 2,
        "the root element has no `creator` attribute, so the program that wrote this design is unknown"));
  }
  if (built.namespaces_) {
    warnings.push_back(Warning::create(
        "openrocket", 1,
        "this document declares XML namespaces; prefixes and declarations are dropped, and two "
        "attributes that differ only by prefix become one. No `.ork` OpenRocket writes uses them"));
  }
  warnings.insert(warnings.end(), std::make_move_iterator(built.warnings_.begin()),
                  std::make_move_iterator(built.warnings_.end()));
  return warning::Imported<Document>{Document{std::move(root), std::move(creator), version},
                                     std::move(warnings)};
}

}  // namespace qel_io::ork::document
